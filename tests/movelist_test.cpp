// The search's replacements for two linear walks give exactly the results of
// the structures they replace: MoveList harvests in CEquations order, and
// RankPool picks what indexing a RegressorSet and erasing the pick gives.
#include "core/search/movelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/equations.h"
#include "core/gibbssampler.h"
#include "core/regressorset.h"
#include "core/search/rankpool.h"
#include "rng/rng.h"

using namespace trellin;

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

// Equal streams make equal draws: a MoveList and a CEquations list of the
// same moves must select the same move, draw after draw.
void ExpectSameSelections(const std::vector<double>& scores, int draws) {
  CGibbsSampler a, b;
  DrawSource da(a.stream());
  MoveList moves;
  CEquations list;
  for (size_t i = 0; i < scores.size(); i++) {
    moves.Add(static_cast<int>(i) + 100, scores[i]);
    list.Add(static_cast<int>(i) + 100, scores[i]);
  }
  for (int d = 0; d < draws; d++)
    ASSERT_EQ(moves.Select(da), b.SelectEquation(static_cast<int>(scores.size()), &list)) << d;
  list.DeleteAll();
}

TEST(MoveList, SelectsAsSelectEquationDoes) {
  // Scores {-20, -1, 0}: table {0, 0, 0.2689.., 1}.
  ExpectSameSelections({-1.0, 0.0, -20.0, -1.0}, 50);
  // Most weights 0 (a sweep far from its best moves), ties among the
  // best, scores at the edge of weight 0, and the odd ones: an infinite
  // best, all -inf, NaN.
  Mt19937 g;
  g.Seed(11);
  std::vector<double> sweep;
  for (int i = 0; i < 3000; i++) sweep.push_back(-30.0 * (g.Next() / 4294967296.0));
  sweep.push_back(0.0);
  sweep.push_back(-0.5);
  sweep.push_back(-0.5);
  sweep.push_back(-13.8155105579643);
  sweep.push_back(-14.0);
  ExpectSameSelections(sweep, 200);
  ExpectSameSelections({-50.0, -40.0, 0.0}, 20);
  ExpectSameSelections({-1.0, kInf, -2.0, kInf}, 5);
  ExpectSameSelections({-kInf, -kInf}, 5);
  ExpectSameSelections({-1.0, kNaN, 0.0}, 5);
  ExpectSameSelections({0.0}, 3);

  MoveList moves;
  CGibbsSampler a;
  DrawSource da(a.stream());
  moves.Add(1, 0.0);
  EXPECT_EQ(moves.Select(da), 1);
  moves.Clear();
  EXPECT_EQ(moves.Select(da), -1);
}

// A list added in a scrambled order, with the true order supplied on
// demand, selects what the list added in the true order selects; so does
// the same list handed over as an array of scores (SelectSweep).
TEST(MoveList, SelectsUnorderedAsInTheTrueOrder) {
  const double values[] = {0.0, -0.0, -0.5, -1.0, -1.0, -3.0, -20.0, -13.8155105579643, kNaN, kInf};
  Mt19937 g;
  g.Seed(5);
  int asked = 0, rounds = 0;
  for (int n : {1, 2, 3, 5, 16, 17, 40, 300, 3000}) {
    for (int round = 0; round < 40; round++, rounds++) {
      // Ties in every list; a NaN or an infinity in some.
      const int kinds = round % 3 == 0 ? 10 : 8;
      std::vector<double> scores(n);
      for (int i = 0; i < n; i++) scores[i] = values[g.Next() % kinds];
      if (round % 5 == 1) {
        for (int i = 0; i < n; i++) scores[i] = -0.001 * static_cast<double>(g.Next() % 100000);
      }
      if (round % 5 == 2) {
        // Many of weight 0, the smallest tied.
        for (int i = 0; i < n; i++) scores[i] = -40.0 * (g.Next() / 4294967296.0);
        scores[g.Next() % n] = -50.0;
        scores[g.Next() % n] = -50.0;
      }
      if (round >= 30) {
        // Distinct scores closer together than a sweep's sort keys tell
        // apart (a few ulps to a millionth), some tied, around -2 or 1e6;
        // beside them the smallest doubles around zero and a far smallest.
        const double base = round % 2 ? -2.0 : 1e6;
        const double step = round % 4 < 2 ? 1e-9 : 2.3e-10;
        for (int i = 0; i < n; i++) scores[i] = base + step * static_cast<double>(g.Next() % 1000);
        if (round % 3 == 0) {
          scores[g.Next() % n] = 4.9e-324;
          scores[g.Next() % n] = -4.9e-324;
          scores[g.Next() % n] = -0.0;
          scores[g.Next() % n] = -1e300;
        }
      }
      std::vector<int> place(n);  // place[i]: the true position of the i-th added
      for (int i = 0; i < n; i++) place[i] = i;
      for (int i = n - 1; i > 0; i--) std::swap(place[i], place[g.Next() % (i + 1)]);
      CGibbsSampler a, b, c;
      DrawSource da(a.stream()), db(b.stream()), dc(c.stream());
      for (int d = 0; d < round % 4; d++) {
        a.DrawIndex(3);
        b.DrawIndex(3);
        c.DrawIndex(3);
      }
      MoveList inOrder, scrambled;
      std::vector<int> indexAt(n);
      for (int i = 0; i < n; i++) indexAt[place[i]] = 100 + i;
      for (int p = 0; p < n; p++) {
        int i = 0;
        while (place[i] != p) i++;
        inOrder.Add(indexAt[p], scores[i]);
      }
      for (int i = 0; i < n; i++) scrambled.Add(100 + i, scores[i]);
      const int want = inOrder.Select(db);
      const int got = scrambled.SelectUnordered(da, [&](int* position) {
        asked++;
        for (int i = 0; i < n; i++) position[i] = place[i];
      });
      ASSERT_EQ(got, want) << "n " << n << " round " << round;
      MoveList array;
      const int at = array.SelectSweep(dc, scores.data(), n, [&](int* position) {
        for (int i = 0; i < n; i++) position[i] = place[i];
      });
      ASSERT_EQ(100 + at, want) << "n " << n << " round " << round;
      // The streams advanced alike.
      const int next = b.DrawIndex(1000000);
      ASSERT_EQ(a.DrawIndex(1000000), next);
      ASSERT_EQ(c.DrawIndex(1000000), next);
    }
  }
  // Distinct scores never ask for the order; ties do, at times.
  EXPECT_GT(asked, 0);
  EXPECT_LT(asked, rounds);
}

// Local steps: the stay move, maybe an addition, the deletions. Runs of
// steps that keep their deletions (the kept order is reused), steps that
// change them and steps that return to the deletions of a few runs before
// (an order kept from then), with ties against the stay move and among
// deletions, weights at the edge of 0, additions above and below the best,
// and scores that are not finite; every draw as a MoveList of the same
// list makes it.
TEST(LocalStepMoves, SelectsAsAMoveListDoes) {
  const double values[] = {0.0, -0.0, 0.5, -0.5, -1.0, 2.0, -13.8155105579643, -14.0, -14.5, -30.0};
  Mt19937 g;
  g.Seed(9);
  CGibbsSampler a, b;
  DrawSource da(a.stream()), db(b.stream());
  LocalStepMoves steps;
  std::vector<double> d;
  std::vector<std::vector<double>> earlier;
  int picked[3] = {0, 0, 0};  // stay, addition, deletion
  for (int run = 0; run < 300; run++) {
    const int k = static_cast<int>(g.Next() % 14);
    d.resize(k);
    for (int i = 0; i < k; i++) d[i] = values[g.Next() % 10] + (g.Next() % 4) * 0.125;
    if (run % 25 == 3 && k > 0) d[g.Next() % k] = run % 2 ? kInf : kNaN;
    if (run % 25 == 7 && k > 0) d[g.Next() % k] = -kInf;
    if (run % 3 == 1 && earlier.size() >= 6) d = earlier[earlier.size() - 2 - g.Next() % 5];
    earlier.push_back(d);
    for (int step = 0; step < 8; step++) {
      const bool addition = g.Next() % 5 != 0;
      double add =
          g.Next() % 3 == 0 ? values[g.Next() % 10] : -20.0 + 24.0 * (g.Next() / 4294967296.0);
      if (run % 40 == 11 && step == 2) add = step % 2 ? kNaN : kInf;
      MoveList list;
      list.Add(0, 0.0);
      if (addition) list.Add(1, add);
      const int m = static_cast<int>(d.size());
      for (int i = 0; i < m; i++) list.Add((addition ? 2 : 1) + i, d[i]);
      const int want = list.Select(db);
      // Every other step of a run tells Select its deletions are kept.
      const int got = steps.Select(da, addition, add, d.data(), m, step % 2 == 1);
      ASSERT_EQ(got, want) << "run " << run << " step " << step;
      picked[want == 0 ? 0 : (addition && want == 1 ? 1 : 2)]++;
    }
  }
  ASSERT_EQ(a.DrawIndex(1000000), b.DrawIndex(1000000));
  for (int kind = 0; kind < 3; kind++) EXPECT_GT(picked[kind], 50) << kind;
}

TEST(RankPool, PicksAndTogglesLikeASortedSet) {
  // Spread-out indices, consecutive ones with one missing (computed
  // places), consecutive ones.
  RegressorSet spread, gapped, consecutive;
  for (int v = 3; v < 400; v += 3) spread.insert(v);
  for (int v = 0; v < 700; v++)
    if (v != 57) gapped.insert(v);
  for (int v = 5; v < 300; v++) consecutive.insert(v);
  for (const RegressorSet& universe : {spread, gapped, consecutive}) {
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
          for (int outside : {-1, 2, 57, 1000}) {
            if (universe.contains(outside)) continue;
            pool.Insert(outside);
            pool.Erase(outside);
          }
        }
      }
      EXPECT_TRUE(pool.empty());
    }
    // From full, a few out and back in: the list of absent places, then the
    // tree when they outgrow it.
    pool.Fill();
    RegressorSet left = universe;
    for (int i = 0; i < 60; i++) {
      const int v = left[static_cast<int>(g.Next() % left.size())];
      pool.Erase(v);
      left.erase(v);
      if (i % 3 == 0) {
        const int w = universe[static_cast<int>(g.Next() % universe.size())];
        pool.Insert(w);
        left.insert(w);
      }
      ASSERT_EQ(pool.size(), left.size());
      for (int k = 0; k < left.size(); k++) ASSERT_EQ(pool.At(k), left[k]) << i << " " << k;
    }
  }
}

}  // namespace
