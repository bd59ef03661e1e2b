/*
 * Turns termination signals into the Qt signal Received: the handler writes the signal number to a
 * pipe, and a notifier reads it back in the event loop, where ordinary code may run.
 */
#include "app/ui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// -1 means nobody is watching.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[3];

// Runs in signal context, where little more than write() is allowed; errno is restored for the
// interrupted code.
void OnSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a signal to act on.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent) {
  if (g_pipe[0] >= 0) return;  // another object watches already
  // Non-blocking, so a full pipe cannot hang the handler and ReadPipe's loop ends once the pipe is
  // empty.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CTerminationSignals::ReadPipe);
}

CTerminationSignals::~CTerminationSignals() {
  if (notifier_ == nullptr) return;
  // Handlers are restored before the pipe they write to is closed.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void CTerminationSignals::ReadPipe() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) Q_EMIT Received(bytes[i]);
  }
}
