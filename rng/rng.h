// Random-number streams: the four stream operations the sampler uses,
// backed by our own MT19937.
//
// What callers rely on, exactly:
//  - a stream is seeded by the MT19937 array initialisation with a one-word
//    key, the seed;
//  - every value drawn consumes one tempered 32-bit output u, in order,
//    whichever operation asks;
//  - a double on [a, b) is a + u * ((b - a) * 2^-32), so on [0, 1) it is
//    u / 2^32: 0 is possible, 1 is not;
//  - an integer on [a, b) is that double (a, b taken as doubles) rounded down.
#ifndef TRELLIN_RNG_RNG_H
#define TRELLIN_RNG_RNG_H

#include <cstdint>

namespace trellin {

// The MT19937 generator with the published array initialisation.
class Mt19937 {
 public:
  Mt19937() { SeedArray(nullptr, 0); }
  void SeedArray(const uint32_t* key, int length);
  void Seed(uint32_t seed) { SeedArray(&seed, 1); }
  uint32_t Next() {
    if (mti_ >= 624) Refill();
    return out_[mti_++];
  }
  // The next n outputs, as n calls of Next() would return them.
  void Next(uint32_t* out, int n);
  // The output that Next() would return after ahead further calls, without
  // taking it; 0 <= ahead < kPeekLimit.
  uint32_t Peek(int ahead) const {
    const int at = mti_ + ahead;
    return at < 624 ? out_[at] : PeekNextBlock(at - 624);
  }
  static const int kPeekLimit = 227;
  // The tempering of a state word into an output.
  static uint32_t Temper(uint32_t y) {
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= (y >> 18);
    return y;
  }

 private:
  void Seed32(uint32_t s);
  // Word j < kPeekLimit of the block after this one, as Refill will make it.
  uint32_t PeekNextBlock(int j) const;
  void Refill();
  uint32_t mt_[624];
  uint32_t out_[624];  // the block's outputs, mt_ tempered word by word at Refill
  int mti_;
};

// An approximately standard normal deviate: the Irwin-Hall sum of twelve
// uniforms u / 2^32 minus 6, plain arithmetic on twelve outputs, so the same
// on every machine. Callers: tools/make_example_data, tools/make_random_data
// and the tests' random data.
inline double IrwinHallNormal(Mt19937& g) {
  double s = 0.0;
  for (int i = 0; i < 12; i++) s += g.Next() / 4294967296.0;
  return s - 6.0;
}

struct RandomStream {
  Mt19937 engine;
};
typedef RandomStream* StreamHandle;

// Identifies the MT19937 basic generator; the only one there is.
const int kBrngMT19937 = 0x800000;
// The standard (and only) method of the uniform draws.
const int kUniformStandard = 0;

// Status results: 0 on success, negative on an argument error.
const int kRngOk = 0;
const int kRngBadArgument = -3;

int vslNewStream(StreamHandle* stream, int brng, uint32_t seed);
// A stream seeded by the array initialisation with the n words of key
// (n >= 1); with one word it is vslNewStream's stream of that seed.
int vslNewStreamEx(StreamHandle* stream, int brng, int n, const uint32_t* key);
int vdRngUniform(int method, StreamHandle stream, int n, double* r, double a, double b);
// Writes nothing and reports an argument error when b <= a.
int viRngUniform(int method, StreamHandle stream, int n, int* r, int a, int b);
int vslDeleteStream(StreamHandle* stream);

// Our own addition: the next n tempered outputs themselves, so that a caller
// can make many integer draws at once and map each to its range later with
// UniformIndex. Reports an argument error for a null stream or n < 0.
int RngOutputs(StreamHandle stream, int n, uint32_t* r);
// The output the stream's next draw but ahead would consume, without
// consuming anything (0 <= ahead < Mt19937::kPeekLimit): so that a caller
// can look at a draw it is about to make, to prepare for it.
uint32_t RngPeek(StreamHandle stream, int ahead);
// The integer on [0, b), b >= 1, that viRngUniform draws on [0, b) from the
// output u. Its 0.0 + u * ((b - 0.0) * 2^-32) with the zeros left out: b -
// 0.0 is b, and u * (b 2^-32) is +0 or above (u >= 0, b 2^-32 > 0), to
// which adding 0.0 changes nothing, so the same double is truncated.
inline int UniformIndex(uint32_t u, int b) {
  return static_cast<int>(static_cast<double>(u) *
                          (static_cast<double>(b) * (1.0 / 4294967296.0)));
}

}  // namespace trellin

#endif
