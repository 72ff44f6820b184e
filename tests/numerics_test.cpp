// Scores where a + y'y - y'X M^-1 X'y cancels: both scorers, every route of
// the fast one, against the score computed exactly in whole numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/Data.h"
#include "core/model/fastscore.h"
#include "core/model/reference.h"
#include "core/regressorset.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

typedef trellin_test::Matrix Matrix;

// 15 observations of 5 whole-numbered predictors of sd 1e8 and the
// response 2 x2 + whole-numbered noise of sd 1 (column 5): R of {x2} is
// about 20 where a + y'y is about 6e17, so S - Q keeps not one digit of it.
Matrix LargeScale(uint32_t seed) {
  std::mt19937 words(seed);
  auto gauss = [&words]() {
    const double u = (words() + 0.5) / 4294967296.0, v = (words() + 0.5) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  };
  Matrix rows(15);
  for (std::vector<double>& row : rows) {
    for (int j = 0; j < 5; j++) row.push_back(std::round(1e8 * gauss()));
    row.push_back(2 * row[1] + std::round(gauss()));
  }
  return rows;
}

// The score of {column x} for the response in column y, a = 1, delta = 2,
// from sums of whole numbers taken exactly: R = ((1 + y'y)(x'x + 1) -
// (x'y)^2) / (x'x + 1).
long double ExactSingleScore(const Matrix& rows, int x, int y) {
  __int128 xx = 0, xy = 0, yy = 0;
  for (const std::vector<double>& row : rows) {
    const __int128 a = static_cast<int64_t>(row[x]), b = static_cast<int64_t>(row[y]);
    xx += a * a;
    xy += a * b;
    yy += b * b;
  }
  const __int128 m = xx + 1;
  const long double R = static_cast<long double>((1 + yy) * m - xy * xy) / m;
  const long double n = rows.size(), k = 1, d = 2;
  return -0.5L * logl(static_cast<long double>(m)) - n / 2 * logl(3.141592653589793L) +
         lgammal((n + d + k) / 2) - lgammal((d + k) / 2) - (n + d + k) / 2 * logl(R);
}

RegressorSet Set(std::initializer_list<int> members) {
  RegressorSet s;
  for (int v : members) s.insert(v);
  return s;
}

TEST(CancellingScores, EveryRouteGivesTheExactScore) {
  for (uint32_t seed : {5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    const Matrix rows = LargeScale(seed);
    CData data;
    trellin_test::LoadData(data, rows);
    const int response = 5;
    const double exact = static_cast<double>(ExactSingleScore(rows, 1, response));
    // Residuals of values of 1e8 hold about 1e-8 each in double precision,
    // so R of about 20 holds some eight digits and the score some seven:
    // better than the five decimals written.
    const double tolerance = 1e-6;

    ReferenceScorer reference(data, ScorePrior());
    EXPECT_NEAR(reference.Score(response, Set({1})), exact, tolerance);

    FastScorer fast(data, response, ScorePrior(), TermSpace::MainEffects(), 5);
    FastScorer::Scratch scratch = fast.MakeScratch();
    EXPECT_NEAR(fast.ScoreSet(Set({1}), scratch), exact, tolerance);
    fast.SetCurrent(RegressorSet());
    EXPECT_NEAR(fast.ScoreAddition(1, scratch), exact, tolerance);  // an update of the empty set
    fast.SetCurrent(Set({1}));
    EXPECT_NEAR(fast.CurrentScore(), exact, tolerance);
    fast.SetCurrent(Set({1, 3}));
    EXPECT_NEAR(fast.ScoreDeletion(3, scratch), exact, tolerance);  // from the larger factor
    double deletions[2];
    fast.ScoreDeletions(deletions, scratch);
    EXPECT_NEAR(deletions[1], exact, tolerance);

    // Every other set has a finite score, never above the exact best.
    for (int v = 0; v < 5; v++) {
      for (int w = v; w < 5; w++) {
        const RegressorSet s = v == w ? Set({v}) : Set({v, w});
        for (double score : {reference.Score(response, s), fast.ScoreSet(s, scratch)}) {
          EXPECT_TRUE(std::isfinite(score)) << v << " " << w;
          if (v != 1 || w != 1) {
            EXPECT_LT(score, exact) << v << " " << w;
          }
        }
      }
    }
  }
}

}  // namespace
