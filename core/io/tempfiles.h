// The temporary files a process has open, for a termination signal to
// remove: a fixed table that a signal handler may read at any moment.
//
// A name is registered before the file is created and released once it has
// been renamed into place or removed, so at every moment each temporary
// file of the process is in the table (a name in the table may not exist
// yet or any more). RemoveTemporaries is async-signal-safe.
#ifndef TRELLIN_CORE_IO_TEMPFILES_H
#define TRELLIN_CORE_IO_TEMPFILES_H

#include <csignal>
#include <string>

namespace trellin {

// Enters name in the table; returns its slot, or -1 when the table is full
// (the file is then not removed by a signal).
int RegisterTemporary(const std::string& name);
// Takes the name of slot out of the table (nothing for -1).
void ReleaseTemporary(int slot);
// Unlinks every name in the table. Async-signal-safe.
void RemoveTemporaries();

// SIGINT and SIGTERM held back in the calling thread for the life of the
// object: delivered when it goes, so that what it guards (a pair of
// renames) is done whole or not begun.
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
