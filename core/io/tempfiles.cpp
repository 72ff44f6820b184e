#include "core/io/tempfiles.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace trellin {

namespace {
// A run holds at most two temporaries at a time (the .reg and the .var).
const int kSlots = 16;
std::atomic<char*> slots[kSlots];
static_assert(std::atomic<char*>::is_always_lock_free, "a signal handler reads the table");
}  // namespace

int RegisterTemporary(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (copy == nullptr) return -1;
  for (int i = 0; i < kSlots; i++) {
    char* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, copy)) return i;
  }
  free(copy);
  return -1;
}

void ReleaseTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  free(slots[slot].exchange(nullptr));
}

void RemoveTemporaries() {
  for (int i = 0; i < kSlots; i++) {
    const char* name = slots[i].load();
    if (name != nullptr) unlink(name);
  }
}

DeferTermination::DeferTermination() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

DeferTermination::~DeferTermination() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace trellin
