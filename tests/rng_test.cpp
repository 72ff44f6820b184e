#include "rng/rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace trellin;

TEST(Mt19937, PublishedAndSeedVectors) {
  struct Case {
    std::vector<uint32_t> key;
    uint32_t first[5];
  } cases[] = {
      {{0x123, 0x234, 0x345, 0x456},
       {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}},
      {{7777777}, {3052271351u, 2688086682u, 3287970539u, 4189591034u, 176218043u}},
      {{777777}, {3914836559u, 422862356u, 3983185124u, 3070841092u, 2454577779u}},
  };
  for (const Case& c : cases) {
    Mt19937 g;
    g.SeedArray(c.key.data(), static_cast<int>(c.key.size()));
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(g.Next(), c.first[i]) << "key[0]=" << c.key[0] << " i=" << i;
  }
  // Further on, across refills (every word of a block, the last one
  // included), one at a time and in bulk: Python's generator, the same
  // algorithm seeded by the same key array (random.seed(5489) and
  // random.getrandbits(32), CPython 3.11).
  const struct {
    int index;
    uint32_t output;
  } later[] = {{623, 2520172305u}, {624, 3103970926u}, {4999, 172927388u}, {9999, 2375762794u}};
  Mt19937 one, bulk;
  one.Seed(5489u);
  bulk.Seed(5489u);
  std::vector<uint32_t> singly(10000), outputs(10000);
  for (uint32_t& u : singly) u = one.Next();
  bulk.Next(outputs.data(), 10000);
  for (const auto& l : later) {
    EXPECT_EQ(singly[l.index], l.output) << l.index;
    EXPECT_EQ(outputs[l.index], l.output) << l.index;
  }
}

namespace {

const double kTwo32 = 4294967296.0;

// A stream and the bare generator it must follow, both seeded with seed.
struct Pair {
  explicit Pair(uint32_t seed) {
    vslNewStream(&stream, kBrngMT19937, seed);
    raw.Seed(seed);
  }
  ~Pair() { vslDeleteStream(&stream); }
  StreamHandle stream = nullptr;
  Mt19937 raw;
};

}  // namespace

// Every value consumes one output u: a double on [a, b) is
// a + u * ((b - a) * 2^-32), on [0, 1) exactly u / 2^32.
TEST(RandomStream, UniformDoublesAreOutputsOver2To32) {
  for (uint32_t seed : {7777777u, 777777u}) {
    Pair p(seed);
    for (int i = 0; i < 1000; i++) {
      double u = -1.0;
      ASSERT_EQ(vdRngUniform(kUniformStandard, p.stream, 1, &u, 0.0, 1.0), kRngOk);
      const uint32_t raw = p.raw.Next();
      ASSERT_EQ(u, raw / kTwo32) << "seed " << seed << " draw " << i;
      ASSERT_GE(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  }
  Pair p(7777777);
  double r[5];
  ASSERT_EQ(vdRngUniform(kUniformStandard, p.stream, 5, r, -2.0, 3.0), kRngOk);
  for (int i = 0; i < 5; i++) EXPECT_EQ(r[i], -2.0 + p.raw.Next() * (5.0 / kTwo32)) << i;
}

// An integer on [0, b) is floor(u * b / 2^32), computed here exactly in
// integers; on [a, b) it is a plus that for b - a.
TEST(RandomStream, UniformIntegersAreScaledOutputsRoundedDown) {
  for (int b : {1, 2, 3, 10, 11172, 1 << 20}) {
    Pair p(7777777);
    for (int i = 0; i < 500; i++) {
      int k = -1;
      ASSERT_EQ(viRngUniform(kUniformStandard, p.stream, 1, &k, 0, b), kRngOk);
      const int expected = static_cast<int>((static_cast<uint64_t>(p.raw.Next()) * b) >> 32);
      ASSERT_EQ(k, expected) << "b " << b << " draw " << i;
    }
  }
  Pair p(777777);
  int r[4];
  ASSERT_EQ(viRngUniform(kUniformStandard, p.stream, 4, r, -5, 5), kRngOk);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(r[i], -5 + static_cast<int>((static_cast<uint64_t>(p.raw.Next()) * 10) >> 32));
}

TEST(RandomStream, DoublesAndIntegersShareOneSequence) {
  Pair p(7777777);
  for (int i = 0; i < 20; i++) {
    if (i % 3 == 0) {
      int k = -1;
      viRngUniform(kUniformStandard, p.stream, 1, &k, 0, 7);
      EXPECT_EQ(k, static_cast<int>((static_cast<uint64_t>(p.raw.Next()) * 7) >> 32)) << i;
    } else {
      double u = -1.0;
      vdRngUniform(kUniformStandard, p.stream, 1, &u, 0.0, 1.0);
      EXPECT_EQ(u, p.raw.Next() / kTwo32) << i;
    }
  }
}

// Outputs taken many at a time continue the one sequence across the
// generator's refills, and UniformIndex maps them as viRngUniform does.
TEST(RandomStream, OutputsInBulkAreTheSequenceAndMapToTheIntegerDraws) {
  Pair p(7777777);
  double u = 0.0;
  vdRngUniform(kUniformStandard, p.stream, 1, &u, 0.0, 1.0);
  p.raw.Next();
  for (int n : {0, 1, 622, 624, 625, 1300}) {
    std::vector<uint32_t> got(n + 1, 0);
    ASSERT_EQ(RngOutputs(p.stream, n, got.data()), kRngOk);
    for (int i = 0; i < n; i++) ASSERT_EQ(got[i], p.raw.Next()) << "n " << n << " i " << i;
  }
  EXPECT_LT(RngOutputs(p.stream, -1, nullptr), 0);
  for (int b : {1, 2, 7, 11173, 1 << 20}) {
    for (uint32_t v : {0u, 1u, 2147483648u, 4294967295u, 2654435769u}) {
      EXPECT_EQ(UniformIndex(v, b), static_cast<int>((static_cast<uint64_t>(v) * b) >> 32))
          << v << " " << b;
    }
  }
  // Against the integer draws themselves, up to sizes whose products round.
  for (int b : {1, 3, 11173, (1 << 30) + 3, 2147483647}) {
    for (int i = 0; i < 2000; i++) {
      const uint32_t v = RngPeek(p.stream, 0);
      int k = -1;
      ASSERT_EQ(viRngUniform(kUniformStandard, p.stream, 1, &k, 0, b), kRngOk);
      ASSERT_EQ(UniformIndex(v, b), k) << v << " " << b;
    }
  }
}

TEST(RandomStream, EmptyIntegerRangeWritesNothingAndDeleteClearsTheHandle) {
  Pair p(7777777);
  int k = 12345;
  EXPECT_LT(viRngUniform(kUniformStandard, p.stream, 1, &k, 0, 0), 0);
  EXPECT_LT(viRngUniform(kUniformStandard, p.stream, 1, &k, 3, 2), 0);
  EXPECT_EQ(k, 12345);

  StreamHandle s = nullptr;
  ASSERT_EQ(vslNewStream(&s, kBrngMT19937, 1), kRngOk);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vslDeleteStream(&s), kRngOk);
  EXPECT_EQ(s, nullptr);
}

TEST(RandomStream, PeekShowsTheComingOutputsAndTakesNothing) {
  // Every position of the first blocks, so that peeks reach across the
  // refill between two blocks of 624 words.
  StreamHandle stream = nullptr;
  ASSERT_EQ(vslNewStream(&stream, kBrngMT19937, 7777777), kRngOk);
  Mt19937 reference;
  reference.Seed(7777777);
  std::vector<uint32_t> coming(3000);
  reference.Next(coming.data(), static_cast<int>(coming.size()));
  for (int taken = 0; taken + Mt19937::kPeekLimit < 2000; taken++) {
    for (int ahead : {0, 1, 2, 100, Mt19937::kPeekLimit - 1})
      ASSERT_EQ(RngPeek(stream, ahead), coming[taken + ahead]) << taken << " + " << ahead;
    uint32_t u = 0;
    ASSERT_EQ(RngOutputs(stream, 1, &u), kRngOk);
    ASSERT_EQ(u, coming[taken]);
  }
  vslDeleteStream(&stream);
}
