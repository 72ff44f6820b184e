// What the libFuzzer harnesses share: a file in memory that the readers
// open by name, and an abort with a message when an invariant fails.
#ifndef TRELLIN_TESTS_FUZZ_FUZZ_INPUT_H
#define TRELLIN_TESTS_FUZZ_FUZZ_INPUT_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace trellin_fuzz {

// A file in memory (memfd) under a path the readers can open; its contents
// replaced by every Fill.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("trellin-fuzz", 0)) {
    if (fd_ < 0) abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  void Fill(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t wrote = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0) abort();
      done += static_cast<size_t>(wrote);
    }
  }
  void Fill(const std::string& text) {
    Fill(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// Ends the run as a crash, naming the invariant that failed.
[[noreturn]] inline void Broken(const std::string& what) {
  fprintf(stderr, "invariant broken: %s\n", what.c_str());
  abort();
}

inline void Check(bool holds, const std::string& what) {
  if (!holds) Broken(what);
}

}  // namespace trellin_fuzz

#endif
