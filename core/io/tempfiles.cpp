#include "core/io/tempfiles.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace trellin {

namespace {
// The sections running in all threads, and whether a termination began.
// A section counts itself and then looks at the flag; a termination sets
// the flag and then looks at the count: one of the two sees the other.
std::atomic<int> sections(0);
std::atomic<bool> terminating(false);
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the count");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
thread_local int depth = 0;  // this thread's nested sections

// The table: changed only inside sections (by one thread at a time), read
// by a termination only once no section runs. Never freed, so a signal
// while the process ends still finds it.
std::mutex tableMutex;
std::vector<char*>* table = nullptr;
}  // namespace

int RegisterTemporary(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (copy == nullptr) return -1;
  DeferTermination section;
  std::lock_guard<std::mutex> lock(tableMutex);
  try {
    if (table == nullptr) table = new std::vector<char*>;
    for (size_t i = 0; i < table->size(); i++) {
      if ((*table)[i] == nullptr) {
        (*table)[i] = copy;
        return static_cast<int>(i);
      }
    }
    table->push_back(copy);
  } catch (const std::bad_alloc&) {
    free(copy);
    return -1;
  }
  return static_cast<int>(table->size() - 1);
}

void ReleaseTemporary(int slot) {
  if (slot < 0) return;
  DeferTermination section;
  std::lock_guard<std::mutex> lock(tableMutex);
  if (table == nullptr || static_cast<size_t>(slot) >= table->size()) return;
  free((*table)[slot]);
  (*table)[slot] = nullptr;
}

void RemoveTemporaries() {
  terminating.store(true);
  while (sections.load() != 0) {
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  if (table == nullptr) return;
  for (char* name : *table)
    if (name != nullptr) unlink(name);
}

DeferTermination::DeferTermination() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
  if (depth++ > 0) return;
  sections.fetch_add(1);
  if (terminating.load()) {
    // The termination removes the temporaries and ends the process.
    sections.fetch_sub(1);
    for (;;) pause();
  }
}

DeferTermination::~DeferTermination() {
  if (--depth == 0) sections.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace trellin
