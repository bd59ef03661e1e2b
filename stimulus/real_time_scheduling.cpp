#include "stimulus/real_time_scheduling.h"

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>

namespace {

int SetFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // On Linux, 0 names the calling thread, not the whole process.
  return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? 0 : errno;
}

}  // namespace

int RequestRealTimeScheduling(int priority) {
  const int error = SetFifo(priority);
  if (error != EPERM) return error;
  // Without the capability a user may still be granted a lower priority.
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0 ||
      limit.rlim_cur >= static_cast<rlim_t>(priority)) {
    return error;
  }
  return SetFifo(static_cast<int>(limit.rlim_cur));
}
