#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "rng/rng.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

using trellin_test::LoadData;
using trellin_test::UlpDistance;

RegressorSet Set(std::vector<int> members) {
  RegressorSet s;
  for (int v : members) s.insert(v);
  return s;
}

TEST(SamplerConstruction, DefaultsAndTheSeededStream) {
  CGibbsSampler gs;
  EXPECT_EQ(gs.priorScale(), 1.0);
  EXPECT_EQ(gs.priorDegrees(), 2.0);
  EXPECT_EQ(gs.pi(), 3.141592653589793);
  EXPECT_TRUE(gs.candidates().empty());
  ASSERT_NE(gs.stream(), nullptr);
  // The stream is MT19937 seeded with 7777777: its first output is
  // 3052271351, so the first uniform is that over 2^32.
  double u = -1.0;
  vdRngUniform(kUniformStandard, gs.stream(), 1, &u, 0.0, 1.0);
  EXPECT_EQ(u, 3052271351.0 / 4294967296.0);
  gs.Cleanup();
  EXPECT_EQ(gs.stream(), nullptr);
  gs.Cleanup();  // the destructor calls it once more
}

// The worked values, to within 2 units in the last place (the C library's
// lgamma is not correctly rounded).
TEST(Score, WorkedValues) {
  CGibbsSampler gs;
  {
    CData one;
    LoadData(one, {{1.0}});
    EXPECT_LE(UlpDistance(gs.ymarginalZeroPredictors(0, one), -1.7328679513998635), 2u)
        << gs.ymarginalZeroPredictors(0, one);
  }
  CData two;  // columns: regressor (1, 0), response (1, 2)
  LoadData(two, {{1.0, 1.0}, {0.0, 2.0}});
  RegressorSet x = Set({0});
  const double with = gs.calculateLogPost(1, x, two);
  EXPECT_LE(UlpDistance(with, -5.347708598617271), 2u) << with;
  const double without = gs.ymarginalZeroPredictors(1, two);
  EXPECT_LE(UlpDistance(without, -4.72824882430551), 2u) << without;
  RegressorSet none;
  EXPECT_EQ(gs.scoreSet(1, none, two), without);
  EXPECT_EQ(gs.scoreSet(1, x, two), with);
}

// Hand-derived closed forms (40-digit values) for cases the worked values
// do not reach: two correlated regressors, other prior constants, a zero
// column, a response that is not the last column.
TEST(Score, ClosedFormCases) {
  // Columns 0..2: x1 = (1, 0, 1), y = (1, 2, 3), x2 = (0, 1, 1), z = 0.
  // {x1, x2}: X'X + I = [[3, 1], [1, 3]], det 8, X'y = (4, 5),
  // Q = 83/8, R = 15 - 83/8 = 37/8:
  //   -ln(8)/2 - 1.5 ln(pi) + lgamma(3.5) - lgamma(2) - 3.5 ln(37/8).
  CData three;
  LoadData(three, {{1, 1, 0, 0}, {0, 2, 1, 0}, {1, 3, 1, 0}});
  // Columns: x = (1, 0), y = (1, 2).
  CData two;
  LoadData(two, {{1, 1}, {0, 2}});

  struct Case {
    const char* what;
    CData* data;
    int response;
    std::vector<int> set;
    double a, delta;
    double expected;
  } cases[] = {
      {"two correlated regressors", &three, 1, {0, 2}, 1.0, 2.0, -6.916009295642303806932},
      // a = 2, delta = 3: S = 7, M = 3, Q = 1/3, R = 20/3:
      //   2.5 ln 2 - 0.5 ln 3 - ln pi + lgamma(3) - lgamma(2) - 3 ln(20/3).
      {"a = 2, delta = 3", &two, 1, {0}, 2.0, 3.0, -4.959380852881290343001},
      //   -ln pi + 1.5 ln 2 + lgamma(2.5) - lgamma(1.5) - 2.5 ln 7.
      {"a = 2, delta = 3, empty", &two, 1, {}, 2.0, 3.0, -4.564319379539601090803},
      // A zero column: L = 0, Q = 0, R = S = 1 + 14:
      //   -1.5 ln pi + lgamma(3) - lgamma(1.5) - 3 ln 15.
      {"zero column", &three, 1, {3}, 1.0, 2.0, -9.027316013885539927440},
  };
  for (const Case& c : cases) {
    CGibbsSampler gs;
    gs.SetPrior(c.a, c.delta);
    RegressorSet s = Set(c.set);
    const double score = gs.scoreSet(c.response, s, *c.data);
    EXPECT_NEAR(score, c.expected, 1e-13) << c.what;
  }
}

TEST(Score, StaleColumnsAndOrderOfInsertionDoNotMatter) {
  CGibbsSampler gs;
  CData data;  // five columns, the response last
  LoadData(data, {{0.3, -1.2, 2.0, 0.5, 1.0},
                  {1.1, 0.4, -0.7, 0.2, -0.5},
                  {-0.6, 0.9, 0.1, -1.4, 2.5},
                  {0.8, -0.3, 1.6, 0.7, 0.4}});
  RegressorSet a;
  a.insert(3);
  a.insert(0);
  const double first = gs.calculateLogPost(4, a, data);
  RegressorSet wide = Set({0, 1, 2, 3});
  gs.calculateLogPost(4, wide, data);  // fills every column of X
  RegressorSet b = Set({0, 3});
  EXPECT_EQ(gs.calculateLogPost(4, b, data), first);
  EXPECT_EQ(a, Set({0, 3}));  // the set itself is not changed
}

TEST(Score, SingularMatrixHasNoScore) {
  // Without a prior ridge (a = 0) two equal columns make X'X singular: no
  // score, not a sentinel that would rank first.
  CGibbsSampler gs;
  gs.SetPrior(0.0, gs.priorDegrees());
  CData data;
  LoadData(data, {{1, 1, 3}, {2, 2, 5}, {0, 0, 1}});
  RegressorSet s = Set({0, 1});
  EXPECT_EQ(gs.calculateLogPost(2, s, data), kFailedScore);
  EXPECT_FALSE(Scored(gs.calculateLogPost(2, s, data)));
}

}  // namespace
