/*
 * Computes SHA-256 digests of bytes given in pieces of any size. Add counts the bytes, completes a
 * block left over in buffer_, passes whole blocks straight from the caller's memory to Blocks and
 * keeps the rest; Hex pads through the same Add and prints the state. Blocks updates h_ either
 * with the processor's SHA instructions or with the portable Block, chosen once in the
 * constructor, and both give the same digest. Sha256File feeds a file through one such object.
 */
#include "core/io/sha256.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TRELLIN_SHA_X86 1
#endif

namespace trellin {

namespace {
// Block reads these one by one and ShaBlocks four at a time, so both paths depend on their order.
const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: for 0 the left shift would be by 32, which is undefined. The
// callers use 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef TRELLIN_SHA_X86
// Asks for SSSE3 and SSE4.1 besides SHA because ShaBlocks is compiled for all three, and an
// instruction the processor lacks would end the program. A cpuid leaf that is not supported counts
// as no.
bool ProcessorHasSha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// The 64 rounds of FIPS 180-4 on count blocks with the SHA extensions: the
// state as the instructions hold it (ABEF and CDGH), four rounds a step
// (two sha256rnds2), the message schedule's sigma sums by sha256msg1/2.
__attribute__((target("sha,sse4.1,ssse3"))) void ShaBlocks(uint32_t* h, const unsigned char* p,
                                                           size_t count) {
  // Reverses the bytes within each 32-bit word: message words are big-endian, while the loads are
  // little-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));          // DCBA
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));     // HGFE
  t = _mm_shuffle_epi32(t, 0xB1);                                            // CDAB
  s1 = _mm_shuffle_epi32(s1, 0x1B);                                          // EFGH
  __m128i s0 = _mm_alignr_epi8(t, s1, 8);                                    // ABEF
  s1 = _mm_blend_epi16(s1, t, 0xF0);                                         // CDGH
  for (; count > 0; count--, p += 64) {
    const __m128i save0 = s0, save1 = s1;
    __m128i w[4];
    for (int i = 0; i < 4; i++)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
    for (int i = 0; i < 16; i++) {
      if (i >= 4) {  // words 4i .. 4i+3 from the four before
        // w is a ring of the last 16 words. For i = 4, w[0] holds words 0 to 3 and is replaced by
        // words 16 to 19: msg1 adds the sigma terms of words 1 to 4, alignr supplies words 9 to
        // 12, and msg2 adds the sigma terms of words 14 to 17, the last two of which it has just
        // made.
        const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]),
                                          _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        w[i & 3] = _mm_sha256msg2_epu32(sum, w[(i + 3) & 3]);
      }
      __m128i m = _mm_add_epi32(
          w[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      // Two rounds return the new ABEF, and the old ABEF serves as the new CDGH. So s1 and s0
      // trade roles here, and the second call trades them back.
      s1 = _mm_sha256rnds2_epu32(s1, s0, m);
      // sha256rnds2 reads only the low two words of m, so the upper two are moved down for the
      // next two rounds.
      m = _mm_shuffle_epi32(m, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, m);
    }
    s0 = _mm_add_epi32(s0, save0);
    s1 = _mm_add_epi32(s1, save1);
  }
  t = _mm_shuffle_epi32(s0, 0x1B);                                           // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);                                          // DCHG
  s0 = _mm_blend_epi16(t, s1, 0xF0);                                         // DCBA
  s1 = _mm_alignr_epi8(s1, t, 8);                                            // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), s1);
}
#endif
}  // namespace

bool Sha256::HardwareAvailable() {
#ifdef TRELLIN_SHA_X86
  // The processor is asked once, on the first call; later calls reuse the answer.
  static const bool has = ProcessorHasSha();
  return has;
#else
  return false;
#endif
}

// hardware_ is true only when the instructions were both asked for and found, so Blocks can rely
// on it without another test.
Sha256::Sha256(bool hardware)
    : hardware_(hardware && HardwareAvailable()),
      h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
         0x5be0cd19} {}

void Sha256::Block(const unsigned char* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
           static_cast<uint32_t>(p[4 * i + 2]) << 8 | static_cast<uint32_t>(p[4 * i + 3]);
  for (int i = 16; i < 64; i++) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int i = 0; i < 64; i++) {
    const uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256::Blocks(const unsigned char* blocks, size_t count) {
#ifdef TRELLIN_SHA_X86
  if (hardware_) {
    ShaBlocks(h_, blocks, count);
    return;
  }
#endif
  for (size_t i = 0; i < count; i++) Block(blocks + 64 * i);
}

// With 10 bytes buffered and 200 added, 54 complete the first block, 128 are hashed in place as
// two blocks and 18 stay in buffer_. On return buffered_ is always below 64.
void Sha256::Add(const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  length_ += count;
  if (buffered_ > 0) {  // the block begun before
    const size_t take = count < 64 - buffered_ ? count : 64 - buffered_;
    memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    count -= take;
    if (buffered_ < 64) return;
    Blocks(buffer_, 1);
    buffered_ = 0;
  }
  Blocks(p, count / 64);  // whole blocks where they lie
  p += count / 64 * 64;
  count %= 64;
  memcpy(buffer_, p, count);
  buffered_ = count;
}

std::string Sha256::Hex() {
  // Taken before the padding, because Add counts the padding bytes in length_ too.
  const uint64_t bits = length_ * 8;
  const unsigned char one = 0x80, zero = 0;
  // Pads with 0x80 and zeros up to byte 56, leaving 8 bytes for the length. With 3 bytes buffered
  // that takes 52 zeros; with 60 the zeros fill this block and run on to byte 56 of another. The
  // length then completes the block, so Add hashes it and h_ is final.
  Add(&one, 1);
  while (buffered_ != 56) Add(&zero, 1);
  unsigned char tail[8];
  for (int i = 0; i < 8; i++) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Add(tail, 8);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : h_)
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 15];
  return hex;
}

bool Sha256File(const std::string& path, std::string* hex, long long* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  Sha256 sha;
  unsigned char chunk[1 << 16];
  size_t got;
  long long total = 0;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    sha.Add(chunk, got);
    total += static_cast<long long>(got);
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before fclose.
  const bool ok = !ferror(f);
  fclose(f);
  if (!ok) return false;
  *hex = sha.Hex();
  *bytes = total;
  return true;
}

}  // namespace trellin
