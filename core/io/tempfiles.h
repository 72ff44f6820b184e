// The temporary files a process has, for a termination signal to remove,
// and the sections that a termination waits for.
//
// A name is registered before its file is created and released once it
// has been renamed into place or removed, each step inside a
// DeferTermination section, so at every moment each temporary file of the
// process is in the table (a name in the table may not exist yet or any
// more). The table grows as needed: any number of runs on any number of
// threads may hold temporaries at once.
//
// A termination (RemoveTemporaries, from the signal handler) first stops
// new sections, then waits until none is running in any thread, then
// removes every temporary in the table: a file another thread creates,
// renames or removes is done whole before the removal or not begun.
#ifndef TRELLIN_CORE_IO_TEMPFILES_H
#define TRELLIN_CORE_IO_TEMPFILES_H

#include <csignal>
#include <string>

namespace trellin {

// Enters name in the table; returns its slot, or -1 when there is no
// memory for it (the file is then not removed by a signal). A section of
// its own; the caller's section makes the registration and the file's
// creation one.
int RegisterTemporary(const std::string& name);
// Takes the name of slot out of the table (nothing for -1); likewise a
// section of its own.
void ReleaseTemporary(int slot);
// Stops new sections, waits until no thread is inside one, and unlinks
// every name in the table; what it leaves running is only to be ended.
// Async-signal-safe.
void RemoveTemporaries();

// A section of the calling thread that a termination waits for: SIGINT
// and SIGTERM held back in this thread (delivered when the section ends),
// and in every other thread a termination waits until the section ends, so
// that what it guards (a file created and registered, a set of renames) is
// done whole or not begun. A section that would begin after a termination
// began waits for the process to end. Sections nest.
class DeferTermination {
 public:
  DeferTermination();
  ~DeferTermination();
  DeferTermination(const DeferTermination&) = delete;
  DeferTermination& operator=(const DeferTermination&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace trellin

#endif
