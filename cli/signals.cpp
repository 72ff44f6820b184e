#include "cli/signals.h"

#include <unistd.h>

#include <csignal>

#include "core/io/tempfiles.h"
#include "core/run/progress.h"

namespace trellin {

namespace {
void Terminate(int signal) {
  RemoveTemporaries();
  // Ctrl-C: one line saying what was interrupted, what finished and how
  // to resume.
  if (signal == SIGINT) {
    const char clear[] = "\r\033[K";  // a meter's line on a terminal
    char line[1024];
    const size_t length = InterruptedLine(line, sizeof line);
    if (length > 0) {
      if (isatty(STDERR_FILENO) != 0 && write(STDERR_FILENO, clear, sizeof clear - 1) < 0) {
      }
      if (write(STDERR_FILENO, line, length) < 0) {
      }
    }
  }
  _exit(128 + signal);
}
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = Terminate;
  sigemptyset(&action.sa_mask);
  // Either signal waits while the other's handler runs.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // A signal the process was started with ignored (a background job of a
  // shell without job control ignores SIGINT) stays ignored.
  for (int s : {SIGINT, SIGTERM}) {
    struct sigaction old = {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace trellin
