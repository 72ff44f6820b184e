// The search's replacements for two linear walks give exactly the results of
// the structures they replace: MoveList harvests in CEquations order, and
// RankPool picks what indexing a RegressorSet and erasing the pick gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/equations.h"
#include "core/gibbssampler.h"
#include "core/movelist.h"
#include "core/rankpool.h"
#include "core/regressorset.h"
#include "rng/rng.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Harvests of a MoveList and a CEquations list fed the same moves.
void ExpectSameHarvest(const std::vector<double>& scores) {
  MoveList moves;
  CEquations list;
  for (size_t i = 0; i < scores.size(); i++) {
    moves.Add(static_cast<int>(i), scores[i]);
    list.Add(static_cast<int>(i), scores[i]);
  }
  const size_t n = scores.size();
  std::vector<int> gotIndex(n + 1), wantIndex(n + 1);
  std::vector<double> gotScore(n + 1), wantScore(n + 1);
  ASSERT_EQ(moves.harvest(gotIndex.data(), gotScore.data()), static_cast<int>(n));
  ASSERT_EQ(list.harvest(wantIndex.data(), wantScore.data()), static_cast<int>(n));
  list.DeleteAll();
  EXPECT_EQ(gotIndex, wantIndex);
  for (size_t i = 0; i < n; i++) {
    // Bit for bit, so that -0.0 and 0.0 are told apart.
    EXPECT_EQ(std::signbit(gotScore[i]), std::signbit(wantScore[i])) << i;
    if (!std::isnan(wantScore[i])) {
      EXPECT_EQ(gotScore[i], wantScore[i]) << i;
    }
  }
}

TEST(MoveList, HarvestsInTheOrderOfTheLinkedList) {
  // Many ties, signed zeros and infinities; then the same with NaNs, which
  // the linked list's walk orders in its own way.
  const double values[] = {0.0, -0.0, 1.5, -2.0, 1.5, kInf, -kInf, -2.0, 0.0, 3.0};
  Mt19937 g;
  g.Seed(42);
  for (int round = 0; round < 40; round++) {
    std::vector<double> scores;
    const int n = 1 + static_cast<int>(g.Next() % 60);
    for (int i = 0; i < n; i++) scores.push_back(values[g.Next() % 10]);
    ExpectSameHarvest(scores);
    scores[g.Next() % n] = kNaN;
    scores[g.Next() % n] = kNaN;
    ExpectSameHarvest(scores);
  }
  ExpectSameHarvest({});
  ExpectSameHarvest({kNaN});
}

TEST(MoveList, SelectsAsSelectEquationDoes) {
  // Scores {-20, -1, 0}: table {0, 0, 0.2689.., 1}; equal draws pick the
  // same move from both, and a cleared list is reused.
  CGibbsSampler a, b;
  MoveList moves;
  for (int round = 0; round < 3; round++) {
    moves.Clear();
    CEquations list;
    const double scores[] = {-1.0, 0.0, -20.0, -1.0};
    for (int i = 0; i < 4; i++) {
      moves.Add(i + 10 * round, scores[i]);
      list.Add(i + 10 * round, scores[i]);
    }
    for (int draw = 0; draw < 50; draw++) EXPECT_EQ(moves.Select(a), b.SelectEquation(4, &list));
    list.DeleteAll();
  }
  moves.Clear();
  EXPECT_EQ(moves.Select(a), -1);
}

TEST(RankPool, PicksAndTogglesLikeASortedSet) {
  RegressorSet universe;
  for (int v = 3; v < 400; v += 3) universe.insert(v);
  RankPool pool(universe);
  Mt19937 g;
  g.Seed(7);
  for (int round = 0; round < 3; round++) {
    RegressorSet left = universe;
    pool.Fill();
    ASSERT_EQ(pool.size(), universe.size());
    while (!left.empty()) {
      const int k = static_cast<int>(g.Next() % left.size());
      EXPECT_EQ(pool.At(k), left[k]);
      const int v = pool.Take(k);
      EXPECT_EQ(v, left[k]);
      left.erase(v);
      EXPECT_EQ(pool.size(), left.size());
      if (g.Next() % 4 == 0 && !left.empty()) {
        // Out and back in again, and values outside the universe.
        const int w = left[static_cast<int>(g.Next() % left.size())];
        pool.Erase(w);
        pool.Erase(w);
        pool.Insert(w);
        pool.Insert(w);
        pool.Insert(4);
        pool.Erase(1000);
      }
    }
    EXPECT_TRUE(pool.empty());
  }
}

}  // namespace
