// SHA-256 (FIPS 180-4) of bytes and of files: the data file's digest that
// a run's summary records, so that a result can be traced to the very
// bytes it was computed from.
#ifndef TRELLIN_CORE_IO_SHA256_H
#define TRELLIN_CORE_IO_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace trellin {

class Sha256 {
 public:
  // hardware: the processor's SHA instructions where it has them (the
  // same digest, some ten times sooner); false: the portable rounds.
  explicit Sha256(bool hardware = true);
  void Add(const void* bytes, size_t count);
  // The digest as 64 lowercase hexadecimal digits; the object is spent.
  std::string Hex();
  // Whether this processor has the SHA instructions.
  static bool HardwareAvailable();

 private:
  void Blocks(const unsigned char* blocks, size_t count);
  void Block(const unsigned char* block);
  bool hardware_;
  uint32_t h_[8];
  unsigned char buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes added
};

// The digest and size of the file at path; false (nothing set) when it
// cannot be read to the end.
bool Sha256File(const std::string& path, std::string* hex, long long* bytes);

}  // namespace trellin

#endif
