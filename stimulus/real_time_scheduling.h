#pragma once

// The real-time priority asked for the plan executors' workers: above every
// ordinary thread, below the kernel's interrupt threads (50).
inline constexpr int kPlanWorkerPriority = 20;

// Moves the calling thread into the real-time class SCHED_FIFO at
// `priority`, or at the highest priority the process's RLIMIT_RTPRIO allows
// when that is lower. 0 when granted; otherwise the errno value (EPERM
// where the system does not allow it), and the thread keeps its class.
// Children forked by the thread start at normal priority.
int RequestRealTimeScheduling(int priority = kPlanWorkerPriority);
