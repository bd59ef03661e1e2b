#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs `work` in a child process and kills it (SIGKILL) once `work` has
// returned true: no destructor, no flush and no exit handler runs, as in a
// kill -9 or a crash. The parent waits for the child to be gone. True when
// the child got that far and was killed; false when `work` failed or the
// child could not be made. Call it before the test starts threads of its
// own.
inline bool RunThenKill(const std::function<bool()>& work) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(ready[0]);
    const char byte = 1;
    if (!work() || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  const bool got_ready = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (got_ready) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got_ready && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
