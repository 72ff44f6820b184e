#include "rng/rng.h"

#include <cmath>
#include <cstring>

namespace trellin {

namespace {
const int kN = 624;
const int kM = 397;
const uint32_t kMatrixA = 0x9908b0dfU;
const uint32_t kUpperMask = 0x80000000U;
const uint32_t kLowerMask = 0x7fffffffU;
const double kTwoPowMinus32 = 1.0 / 4294967296.0;
}  // namespace

// The refill (with its tempering) compiled twice, for the base x86-64
// instructions and for AVX2 (eight words a vector), the loader picking the
// second where the processor has it: integer operations, the same words.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TRELLIN_RNG_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TRELLIN_RNG_CLONES
#define TRELLIN_RNG_CLONES
#endif

void Mt19937::Seed32(uint32_t s) {
  mt_[0] = s;
  for (int i = 1; i < kN; i++) {
    mt_[i] = 1812433253U * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  mti_ = kN;
}

void Mt19937::SeedArray(const uint32_t* key, int length) {
  Seed32(19650218U);
  if (length <= 0) return;
  int i = 1, j = 0;
  for (int k = (kN > length ? kN : length); k; k--) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525U)) + key[j] +
             static_cast<uint32_t>(j);
    i++;
    j++;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = kN - 1; k; k--) {
    mt_[i] =
        (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941U)) - static_cast<uint32_t>(i);
    i++;
    if (i >= kN) {
      mt_[0] = mt_[kN - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000U;
}

namespace {
// The refill of a block mt and its tempered outputs out. A free function,
// so that the clones are declared with their first declaration (the member
// Refill is called inline from the header before this file defines it).
TRELLIN_RNG_CLONES void RefillBlock(uint32_t* mt, uint32_t* out) {
  // 0u - (y & 1) is all ones where y is odd: the matrix term without a
  // branch, so that both loops vectorise (each word reads words at least
  // kN - kM = 227 apart from those written in the same vector).
  int kk;
  for (kk = 0; kk < kN - kM; kk++) {
    uint32_t y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
    mt[kk] = mt[kk + kM] ^ (y >> 1) ^ ((0u - (y & 1U)) & kMatrixA);
  }
  for (; kk < kN - 1; kk++) {
    uint32_t y = (mt[kk] & kUpperMask) | (mt[kk + 1] & kLowerMask);
    mt[kk] = mt[kk + (kM - kN)] ^ (y >> 1) ^ ((0u - (y & 1U)) & kMatrixA);
  }
  uint32_t y = (mt[kN - 1] & kUpperMask) | (mt[0] & kLowerMask);
  mt[kN - 1] = mt[kM - 1] ^ (y >> 1) ^ ((y & 1U) ? kMatrixA : 0U);
  // Tempered once here (a loop the compiler vectorises), not at every
  // draw and again at every peek.
  for (int i = 0; i < kN; i++) out[i] = Mt19937::Temper(mt[i]);
}
}  // namespace

void Mt19937::Refill() {
  RefillBlock(mt_, out_);
  mti_ = 0;
}

uint32_t Mt19937::PeekNextBlock(int j) const {
  // Word j of the next block, as Refill makes it: for j < kN - kM it reads
  // words j, j + 1 and j + kM of this block, none of them refilled yet.
  const uint32_t y = (mt_[j] & kUpperMask) | (mt_[j + 1] & kLowerMask);
  return Temper(mt_[j + kM] ^ (y >> 1) ^ ((y & 1U) ? kMatrixA : 0U));
}

void Mt19937::Next(uint32_t* out, int n) {
  int i = 0;
  while (i < n) {
    if (mti_ >= kN) Refill();
    const int run = (n - i < kN - mti_) ? n - i : kN - mti_;
    std::memcpy(out + i, out_ + mti_, sizeof(uint32_t) * static_cast<size_t>(run));
    mti_ += run;
    i += run;
  }
}

int vslNewStream(StreamHandle* stream, int brng, uint32_t seed) {
  if (stream == nullptr || brng != kBrngMT19937) return kRngBadArgument;
  *stream = new RandomStream;
  (*stream)->engine.Seed(seed);
  return kRngOk;
}

int vslNewStreamEx(StreamHandle* stream, int brng, int n, const uint32_t* key) {
  if (stream == nullptr || brng != kBrngMT19937 || n < 1 || key == nullptr) return kRngBadArgument;
  *stream = new RandomStream;
  (*stream)->engine.SeedArray(key, n);
  return kRngOk;
}

int vdRngUniform(int method, StreamHandle stream, int n, double* r, double a, double b) {
  if (method != kUniformStandard || stream == nullptr || n < 0 || !(a < b)) return kRngBadArgument;
  const double scale = (b - a) * kTwoPowMinus32;
  for (int i = 0; i < n; i++) r[i] = a + static_cast<double>(stream->engine.Next()) * scale;
  return kRngOk;
}

int viRngUniform(int method, StreamHandle stream, int n, int* r, int a, int b) {
  if (method != kUniformStandard || stream == nullptr || n < 0 || b <= a) return kRngBadArgument;
  const double da = static_cast<double>(a);
  const double scale = (static_cast<double>(b) - da) * kTwoPowMinus32;
  if (a >= 0) {
    // The values are not negative: the conversion's truncation is the floor.
    for (int i = 0; i < n; i++)
      r[i] = static_cast<int>(da + static_cast<double>(stream->engine.Next()) * scale);
    return kRngOk;
  }
  for (int i = 0; i < n; i++) {
    r[i] = static_cast<int>(std::floor(da + static_cast<double>(stream->engine.Next()) * scale));
  }
  return kRngOk;
}

int RngOutputs(StreamHandle stream, int n, uint32_t* r) {
  if (stream == nullptr || n < 0) return kRngBadArgument;
  stream->engine.Next(r, n);
  return kRngOk;
}

uint32_t RngPeek(StreamHandle stream, int ahead) { return stream->engine.Peek(ahead); }

int vslDeleteStream(StreamHandle* stream) {
  if (stream == nullptr) return kRngBadArgument;
  delete *stream;
  *stream = nullptr;
  return kRngOk;
}

}  // namespace trellin
