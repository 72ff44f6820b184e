#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/equations.h"
#include "core/gibbssampler.h"
#include "core/run/programs.h"
#include "core/search/weights.h"
#include "rng/rng.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kTwo32 = 4294967296.0;

// The sampler's stream as a bare generator: the values its draws will take.
struct Reference {
  Reference() { g.Seed(7777777); }
  double Uniform() { return g.Next() / kTwo32; }
  int Below(int b) { return static_cast<int>((static_cast<uint64_t>(g.Next()) * b) >> 32); }
  Mt19937 g;
};

// The next uniform the sampler's stream gives.
double NextDraw(CGibbsSampler& gs) {
  double u = -1.0;
  vdRngUniform(kUniformStandard, gs.stream(), 1, &u, 0.0, 1.0);
  return u;
}

// The smallest slot i with u <= table[i + 1]; the last slot when none is.
int SlotFor(const std::vector<double>& table, double u) {
  const int n = static_cast<int>(table.size()) - 1;
  for (int i = 0; i < n; i++)
    if (u <= table[i + 1]) return i;
  return n - 1;
}

TEST(NormalizeWeights, WorkedTables) {
  struct Case {
    std::vector<double> scores, weights, table;
  } cases[] = {
      {{-20.0, -1.0, 0.0}, {0.0, 0.36787944117144233, 1.0}, {0.0, 0.0, 0.2689414213699951, 1.0}},
      // The last score is subtracted from every score, itself included.
      {{-17.0, 2.0, 3.0}, {0.0, 0.36787944117144233, 1.0}, {0.0, 0.0, 0.2689414213699951, 1.0}},
      {{1.0, 1.0}, {1.0, 1.0}, {0.0, 0.5, 1.0}},
      {{42.0}, {1.0}, {0.0, 1.0}},
      // exp(-14) is about 8.3e-07, not above 1e-06: zero weight.
      {{-14.0, -13.8, 0.0},
       {0.0, std::exp(-13.8), 1.0},
       {0.0, 0.0, std::exp(-13.8) / (1.0 + std::exp(-13.8)), 1.0}},
  };
  CGibbsSampler gs;
  for (const Case& c : cases) {
    std::vector<double> s = c.scores;
    const int n = static_cast<int>(s.size());
    double* table = gs.NormalizeWeights(s.data(), n);
    for (int i = 0; i < n; i++) EXPECT_DOUBLE_EQ(s[i], c.weights[i]) << "weight " << i;
    for (int i = 0; i <= n; i++) EXPECT_DOUBLE_EQ(table[i], c.table[i]) << "table " << i;
    EXPECT_EQ(table[0], 0.0);
    EXPECT_EQ(table[n], 1.0);
    delete[] table;
  }
}

TEST(NormalizeWeights, NonFiniteLastScoreZeroesEveryWeight) {
  CGibbsSampler gs;
  for (double last : {kNaN, kInf, -kInf}) {
    std::vector<double> s = {-1.0, 0.0, last};
    double* table = gs.NormalizeWeights(s.data(), 3);
    EXPECT_EQ(s, std::vector<double>(3, 0.0)) << last;
    EXPECT_EQ(table[0], 0.0);
    for (int i = 1; i <= 3; i++) EXPECT_TRUE(std::isnan(table[i])) << last << " " << i;
    delete[] table;
  }
}

// WeightedSampling draws one uniform u and returns the smallest slot i with
// u <= table[i + 1]. The u it draws is known from the raw stream.
TEST(WeightedSampling, PicksTheSlotOfTheDrawnUniform) {
  const std::vector<std::vector<double>> tables = {
      {0.0, 0.0, 0.2689414213699951, 1.0},
      {0.0, 0.5, 1.0},
      {0.0, 0.1, 0.1, 0.1, 0.35, 0.6, 0.6, 0.9, 1.0},
      {0.0, 0.0, 0.0, 0.0, 1.0},
  };
  for (const std::vector<double>& t : tables) {
    CGibbsSampler gs;
    Reference ref;
    const int n = static_cast<int>(t.size()) - 1;
    std::vector<double> table = t;
    for (int draw = 0; draw < 300; draw++) {
      const double u = ref.Uniform();
      ASSERT_EQ(gs.WeightedSampling(n, table.data()), SlotFor(t, u)) << "n=" << n << " u=" << u;
    }
  }
}

TEST(WeightedSampling, BoundariesSingleSlotAndNaN) {
  Reference ref;
  const double u0 = ref.Uniform();  // 3052271351 / 2^32, about 0.71
  const double u1 = ref.Uniform();
  {
    // u equal to a table entry selects the slot below it.
    CGibbsSampler gs;
    std::vector<double> table = {0.0, u0, 1.0};
    EXPECT_EQ(gs.WeightedSampling(2, table.data()), 0);
  }
  {
    CGibbsSampler gs;
    std::vector<double> table = {0.0, std::nextafter(u0, 0.0), 1.0};
    EXPECT_EQ(gs.WeightedSampling(2, table.data()), 1);
  }
  {
    // One slot: still one draw.
    CGibbsSampler gs;
    std::vector<double> table = {0.0, 1.0};
    EXPECT_EQ(gs.WeightedSampling(1, table.data()), 0);
    EXPECT_EQ(NextDraw(gs), u1);
  }
  for (int n : {2, 3, 5}) {
    // A table of NaN past entry 0 (non-finite last score) gives the last slot.
    CGibbsSampler gs;
    std::vector<double> table(n + 1, kNaN);
    table[0] = 0.0;
    EXPECT_EQ(gs.WeightedSampling(n, table.data()), n - 1) << n;
    EXPECT_EQ(NextDraw(gs), u1);
  }
}

// The doubles count steps from x (x >= 0; negative steps stop at 0).
double Step(double x, int count) {
  for (; count > 0; count--) x = std::nextafter(x, kInf);
  for (; count < 0 && x > 0.0; count++) x = std::nextafter(x, 0.0);
  return x;
}

// The draw's test by comparison with u * total gives the division's answer
// on the sums where the two could part: the doubles around u * total, one
// ulp apart, on both sides of a binade edge; zeros, NaN, the total itself;
// for totals from subnormal to the largest double and draws from 0 to the
// largest below 1.
TEST(DrawTest, DecidesAsTheDivisionDoes) {
  const double below1 = std::nextafter(1.0, 0.0);
  const double us[] = {0.0, 1.0 / kTwo32, 0.25, 0.5, 0.75, 1.0 / 3.0, 3052271351.0 / kTwo32,
                       1.0 - 1.0 / kTwo32, below1, DBL_MIN};
  std::vector<double> totals = {1.0, std::nextafter(1.0, 2.0), 1.5, 3.0, 13.37, 0x1p30, 1e308,
                                DBL_MAX, DBL_MIN, 0.75 * DBL_MIN, 4.9e-324, 3 * 4.9e-324, 1e-310};
  Mt19937 g;
  g.Seed(3);
  for (int i = 0; i < 20; i++) totals.push_back(1.0 + 13.0 * (g.Next() / kTwo32));
  int band = 0;
  for (double u : us) {
    // Totals that put u * total on a binade edge (1 or 2^-1050), and next to it.
    std::vector<double> forU = totals;
    if (u > 0.0) {
      for (double edge : {1.0, 0x1p-1050, 0x1p600}) {
        for (int d = -2; d <= 2; d++) {
          const double total = Step(edge / u, d);
          if (total <= DBL_MAX) forU.push_back(total);
        }
      }
    }
    for (double total : forU) {
      ASSERT_TRUE(DrawTest::Applies(u, total)) << u << " " << total;
      const DrawTest test(u, total);
      std::vector<double> sums = {0.0, -0.0, 4.9e-324, total, Step(total, 1), kNaN};
      for (int d = -8; d <= 8; d++) sums.push_back(Step(u * total, d));
      for (int i = 0; i < 10; i++) sums.push_back(total * (g.Next() / kTwo32));
      for (double s : sums) {
        const bool want = s / total >= u;
        ASSERT_EQ(test.Passes(s), want) << "u " << u << " total " << total << " sum " << s;
        band += s <= u * total && s >= Step(u * total, -2);
      }
    }
  }
  EXPECT_GT(band, 100);  // the sums the division decides were met
  // Totals the test does not stand for.
  EXPECT_FALSE(DrawTest::Applies(0.5, 0.0));
  EXPECT_FALSE(DrawTest::Applies(0.5, kInf));
  EXPECT_FALSE(DrawTest::Applies(0.5, kNaN));
  EXPECT_FALSE(DrawTest::Applies(4.9e-324, 1.0));
}

// Bisect decides as a bisection that divides every sum it looks at, on
// tables of equal sums, sums one ulp apart, zero weights and NaN, with u
// on and next to every normalised sum.
TEST(DrawTest, BisectStopsWhereTheDividingBisectionDoes) {
  auto dividing = [](const std::vector<double>& c, double u, double divisor) {
    int lo = 0, hi = static_cast<int>(c.size()) - 1;
    while (hi != lo + 1) {
      const int mid = (lo + hi) / 2;
      if (c[mid] / divisor >= u)
        hi = mid;
      else
        lo = mid;
    }
    return lo;
  };
  const double x = 0.7, y = 3.0;
  const std::vector<std::vector<double>> tables = {
      {0.0, 0.0, 0.0, x, x, Step(x, 1), Step(x, 2), y, Step(y, 1), Step(y, 1)},
      {0.0, 1.0, Step(1.0, 1), Step(1.0, 2), Step(1.0, 3), Step(1.0, 4)},
      {0.0, 1e-300, 2e-300, 1.0, 1.0},
      {0.0, 4.9e-324, 1e-310, 1e-310, 2e-310},
      {0.0, 0.5, kNaN, 1.5, 2.5},
      {0.0, 0.0},
  };
  for (const std::vector<double>& c : tables) {
    const int m = static_cast<int>(c.size()) - 1;
    for (double divisor : {c[m], 1.0}) {
      std::vector<double> us = {0.0, 1.0 / kTwo32, std::nextafter(1.0, 0.0)};
      for (double s : c) {
        const double v = s / divisor;
        if (!(v < 1.0)) continue;
        for (int d = -2; d <= 2; d++) us.push_back(Step(v, d));
      }
      for (double u : us) {
        if (!(u < 1.0)) continue;
        ASSERT_EQ(Bisect(c.data(), m, u, divisor), dividing(c, u, divisor))
            << "u " << u << " divisor " << divisor << " m " << m;
      }
    }
  }
}

TEST(SelectEquation, DrawsFromTheScoreOrderedList) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> added;  // in the order added
    std::vector<int> listOrder;                 // the list's order
    std::vector<double> table;
  } cases[] = {
      {"worked table",
       {{11, -1.0}, {12, 0.0}, {10, -20.0}},
       {10, 11, 12},
       {0.0, 0.0, 0.2689414213699951, 1.0}},
      // Equal scores: the later entry takes the lower half.
      {"ties", {{0, 0.0}, {1, 0.0}}, {1, 0}, {0.0, 0.5, 1.0}},
      {"wide slots", {{40000, 1.0}, {70000, 1.0}}, {70000, 40000}, {0.0, 0.5, 1.0}},
      {"NaN last", {{3, 0.0}, {5, 1.0}, {4, kNaN}}, {3, 5, 4}, {0.0, kNaN, kNaN, kNaN}},
  };
  for (const Case& c : cases) {
    CGibbsSampler gs;
    Reference ref;
    CEquations list;
    for (const auto& e : c.added) list.Add(e.first, e.second);
    const int n = static_cast<int>(c.added.size());
    for (int draw = 0; draw < 40; draw++) {
      const double u = ref.Uniform();
      ASSERT_EQ(gs.SelectEquation(n + 3, &list), c.listOrder[SlotFor(c.table, u)])
          << c.what << " u=" << u;
    }
    std::vector<int> indices(n);
    std::vector<double> scores(n);
    ASSERT_EQ(list.harvest(indices.data(), scores.data()), n);  // the list is not changed
    EXPECT_EQ(indices, c.listOrder) << c.what;
    list.DeleteAll();
  }
}

TEST(SelectEquation, SingleEntryDrawsOnceEmptyListNever) {
  Reference ref;
  const double u0 = ref.Uniform();
  const double u1 = ref.Uniform();
  CGibbsSampler gs;
  CEquations list;
  EXPECT_EQ(gs.SelectEquation(4, &list), -1);
  EXPECT_EQ(gs.SelectEquation(0, &list), -1);
  list.Add(9, -3.0);
  EXPECT_EQ(gs.SelectEquation(1, &list), 9);  // takes u0
  EXPECT_EQ(NextDraw(gs), u1);
  list.DeleteAll();
  (void)u0;
}

TEST(ChooseNextGeneSet, UniformPickByAscendingPosition) {
  CGibbsSampler gs;
  Reference ref;
  RegressorSet s;
  for (int v : {12, 3, 8}) s.insert(v);
  const int ascending[] = {3, 8, 12};
  for (int draw = 0; draw < 50; draw++) EXPECT_EQ(gs.ChooseNextGeneSet(s), ascending[ref.Below(3)]);
  EXPECT_EQ(s.size(), 3);

  RegressorSet empty;
  EXPECT_EQ(gs.ChooseNextGeneSet(empty), -1);  // and no draw
  EXPECT_EQ(NextDraw(gs), ref.Uniform());
}

TEST(ChooseNextGene, RemovesTheDrawnPosition) {
  CGibbsSampler gs;
  Reference ref;
  std::vector<int> list = {4, 7, 9, 13};
  std::vector<int> expected = list;
  while (!expected.empty()) {
    const int r = ref.Below(static_cast<int>(expected.size()));
    const int v = expected[r];
    expected.erase(expected.begin() + r);
    EXPECT_EQ(gs.ChooseNextGene(list), v);
    EXPECT_EQ(list, expected);
  }
  EXPECT_EQ(gs.ChooseNextGene(list), -1);  // and no draw
  EXPECT_EQ(NextDraw(gs), ref.Uniform());
}

// The L1 distance against the configuration's threshold: at or above it is
// not converged (0), below it converged (1).
TEST(ConvergenceReg, ThresholdsOfBothConfigurations) {
  struct Case {
    const char* what;
    std::vector<double> newer, older;
    int bounded, unbounded;
  } cases[] = {
      {"equal", {0.2, 0.7, 1.0}, {0.2, 0.7, 1.0}, 1, 1},
      {"3 x 0.004", {0.996, 0.996, 0.996}, {1.0, 1.0, 1.0}, 0, 1},
      {"3 x 0.003", {0.997, 0.997, 0.997}, {1.0, 1.0, 1.0}, 1, 1},
      {"exactly 0.01", {0.01, 0.0}, {0.0, 0.0}, 0, 1},
      {"opposite signs", {0.506, 0.494}, {0.5, 0.5}, 0, 1},
      {"exactly 0.05", {0.0, 0.05}, {0.0, 0.0}, 0, 0},
      {"0.049", {0.049}, {0.0}, 0, 1},
      {"NaN", {kNaN, 0.5}, {0.0, 0.0}, 1, 1},
      {"count 0", {}, {}, 1, 1},
  };
  for (const Case& c : cases) {
    const int count = static_cast<int>(c.newer.size());
    for (bool bounded : {true, false}) {
      CGibbsSampler gs;
      gs.SetOptions(trellin_test::OptionsOf(false, bounded, nullptr));
      std::vector<double> a = c.newer, b = c.older;
      EXPECT_EQ(gs.convergenceReg(count, a.data(), b.data()), bounded ? c.bounded : c.unbounded)
          << c.what << (bounded ? " bounded" : " unbounded");
      EXPECT_EQ(gs.convergenceReg(count, b.data(), a.data()), bounded ? c.bounded : c.unbounded)
          << c.what << " swapped";
      if (count > 0) {
        EXPECT_EQ(std::memcmp(a.data(), c.newer.data(), count * sizeof(double)), 0) << c.what;
      }
    }
  }
}

std::string ProgressOf(bool interactions, int count, std::vector<double> newer,
                       std::vector<double> older) {
  CGibbsSampler gs;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* progress = open_memstream(&buffer, &size);
  gs.SetOptions(trellin_test::OptionsOf(interactions, true, progress));
  gs.convergenceReg(count, newer.data(), older.data());
  fclose(progress);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(ConvergenceReg, InteractionProgramPrintsTheDistance) {
  EXPECT_EQ(ProgressOf(true, 3, {0.996, 0.996, 0.996}, {1.0, 1.0, 1.0}), "diff = 0.01200\n");
  EXPECT_EQ(ProgressOf(true, 0, {}, {}), "diff = 0.00000\n");
  EXPECT_EQ(ProgressOf(false, 3, {0.996, 0.996, 0.996}, {1.0, 1.0, 1.0}), "");
}

}  // namespace
