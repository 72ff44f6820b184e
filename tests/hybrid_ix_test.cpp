// The hierarchical search of trellin-ix: which moves a sweep offers, the
// hierarchy counts, the move capacity, and whole searches.
#include "core/search/hybrid_ix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/search/movelist.h"
#include "core/search/movescorer.h"
#include "rng/rng.h"
#include "tests/interaction_fixture.h"

using namespace trellin;

namespace {

// Checks the interaction search at two levels: single sweeps recorded from a hand-picked set, and
// complete hybridReg runs on small synthetic data. The Sweep fixture loads planted rows, starts a
// chain and records its moves, so tests can compare the offered terms, the score differences and
// the per-main-effect counts with values worked out by hand. Load has to come before Start and
// Record, which share its data set, sampler and predictor set. The IxSearch fixture builds
// everything afresh per run and returns the printed text with the probabilities. Random inputs
// come from seeded generators, with normals approximated by twelve uniforms less 6, which have
// variance 12 * 1/12 = 1.
double Normal(Mt19937& g) {
  double s = 0.0;
  for (int i = 0; i < 12; i++) s += g.Next() / 4294967296.0;
  return s - 6.0;
}

// rows observations of m N(0, 1) main effects and a response
// y = 2 x0 - 1.5 x2 + 1.5 x0 x2 + 0.2 noise.
std::vector<std::vector<double>> PlantedRows(int m, int rows, uint32_t seed) {
  // Needs m of at least 3, because the response uses columns 0 and 2. Each row draws its main
  // effects first and its noise last, so a given seed and shape reproduce the same data.
  Mt19937 g;
  g.Seed(seed);
  std::vector<std::vector<double>> out;
  for (int r = 0; r < rows; r++) {
    std::vector<double> row(m + 1);
    for (int j = 0; j < m; j++) row[j] = Normal(g);
    row[m] = 2.0 * row[0] - 1.5 * row[2] + 1.5 * row[0] * row[2] + 0.2 * Normal(g);
    out.push_back(row);
  }
  return out;
}

std::string ReadAll(FILE* f) {
  std::string s;
  // Besides going back to the start, rewind is the positioning call that C requires between
  // writing a stream and reading it.
  rewind(f);
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  return s;
}

// A sampler and data set of m main effects; sweeps are recorded from a
// chosen set.
class Sweep : public ::testing::Test {
 protected:
  // The predictor set is 0 to m - 1, which leaves out the response, column m.
  void Load(int m, int maxRegressors, int rows = 12) {
    this->m = m;
    LoadRows(data, PlantedRows(m, rows, 20261230), DriverWidth(maxRegressors));
    this->maxRegressors = maxRegressors;
    SetUpInteractionSampler(gs, 1, 1);
    for (int i = 0; i < m; i++) predictors.insert(i);
  }
  RegressorSet Set(std::initializer_list<int> terms) {
    RegressorSet s;
    for (int t : terms) s.insert(t);
    return s;
  }
  // Terms are numbered after the response, row by row with a <= b. For m = 3, (0,0) is 4, (0,1) is
  // 5, (1,1) is 7 and (2,2) is 9.
  int Term(int a, int b) { return gs.MakeInteractionIndex(m, a, b); }
  InteractionChain Start(const RegressorSet& s) {
    // scoreSet gets a copy, so the set the chain starts from stays as the caller gave it.
    RegressorSet copy = s;
    return StartInteractionChain(maxRegressors, data, s, gs.scoreSet(m, copy, data));
  }
  // Records one sweep; fills the main-effect moves (as a set: their order is
  // drawn) and the interaction moves (in slot order).
  int Record(InteractionChain& chain, std::set<int>& mainMoves, std::vector<int>& ixMoves) {
    DrawSource draws(gs.stream());
    // k counts the filled slots, including slot 0, the move that stays put and carries variable
    // -1.
    const int k =
        RecordInteractionSweep(maxRegressors, draws, data, predictors, chain, Scorer(), moves);
    mainMoves.clear();
    ixMoves.clear();
    EXPECT_EQ(chain.moveVariable[0], -1);
    for (int s = 1; s < k; s++) {
      const int t = chain.moveVariable[s];
      // Indices below m are main effects. Once an interaction has appeared, no main effect may
      // follow.
      if (t < m) {
        EXPECT_TRUE(ixMoves.empty()) << "main effect after an interaction in slot " << s;
        mainMoves.insert(t);
      } else {
        ixMoves.push_back(t);
      }
    }
    // Harvesting must return one score per recorded slot; the two arrays must therefore hold at
    // least k entries.
    EXPECT_EQ(moves.harvest(harvestIndex, harvestScore), k);
    return k;
  }
  // The scorer of the loaded data set, made on first use.
  MoveScorer& Scorer() {
    // Built from data, m and maxRegressors as they stand at the first call and kept afterwards, so
    // a test has to load its data before it records.
    if (!scorer) scorer.reset(new MoveScorer(data, m, gs.Settings(maxRegressors)));
    return *scorer;
  }

  int m = 0;
  int maxRegressors = 0;
  CData data;
  CGibbsSampler gs;
  RegressorSet predictors;
  std::unique_ptr<MoveScorer> scorer;
  MoveList moves;
  int harvestIndex[256];
  double harvestScore[256];
};

TEST(InteractionMoveCapacity, FitsTheSweepOrTheSizeRule) {
  struct Case {
    // The expected value is the larger of 5p(p + 3) + 1 and 1 + m + p(p + 1)/2. For p = 1, m = 35
    // these are 21 and 37; for p = 2, m = 35 they are 51 and 39, so the size rule wins again.
    int p, m, capacity;
  } cases[] = {
      // The size rule 5 p (p + 3) + 1 where it is larger.
      {1, 0, 21},
      {2, 0, 51},
      {3, 0, 91},
      {5, 0, 201},
      {10, 0, 651},
      {67, 0, 23451},
      {67, 35, 23451},
      {49, 500, 12741},
      // One slot per main effect and per pair, plus the stay move.
      {1, 35, 37},
      {1, 20, 22},
      {0, 35, 36},
      {2, 35, 51},
      {3, 500, 507},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InteractionMoveCapacity(c.p, c.m), c.capacity) << "p = " << c.p << ", m = " << c.m;
}

TEST_F(Sweep, FromASingleMainEffectOffersItsSquare) {
  Load(5, 3);
  InteractionChain chain = Start(Set({2}));
  std::set<int> mains;
  std::vector<int> ix;
  // Stay, five main effects (2 can be deleted, four can be added) and the square of 2.
  EXPECT_EQ(Record(chain, mains, ix), 1 + 5 + 1);
  EXPECT_EQ(mains, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ix, std::vector<int>{Term(2, 2)});
  // The square is scored against {2}.
  RegressorSet withSquare = Set({2, Term(2, 2)});
  // Slot 6 is the last of seven, the square. A move's delta is the new set's score less the
  // current one, and recording leaves the current set alone.
  EXPECT_DOUBLE_EQ(chain.moveDelta[6], gs.scoreSet(5, withSquare, data) - chain.currentScore);
  EXPECT_EQ(chain.current, Set({2}));
}

TEST_F(Sweep, MainEffectsOfAnInteractionStayAndPairsComeInOrder) {
  Load(5, 4);
  InteractionChain chain = Start(Set({1, 4, Term(1, 4)}));
  // One count per main effect plus one for the response. The interaction (1,4) adds one to each of
  // its parents.
  EXPECT_EQ(chain.nFirstOrderEffects, (std::vector<int>{0, 1, 0, 0, 1, 0}));
  std::set<int> mains;
  std::vector<int> ix;
  // 1 and 4 are held by their interaction, so 0, 2 and 3 remain as additions; the pairs come from
  // the main effects in the set, squares included.
  EXPECT_EQ(Record(chain, mains, ix), 1 + 3 + 3);
  EXPECT_EQ(mains, (std::set<int>{0, 2, 3}));
  EXPECT_EQ(ix, (std::vector<int>{Term(1, 1), Term(1, 4), Term(4, 4)}));

  // At the size limit only the deletion of the interaction remains.
  maxRegressors = 3;
  EXPECT_EQ(Record(chain, mains, ix), 2);
  EXPECT_TRUE(mains.empty());
  EXPECT_EQ(ix, std::vector<int>{Term(1, 4)});
}

TEST_F(Sweep, OneDrawPerMainEffectWhetherScoredOrSkipped) {
  Load(5, 3);
  // With three terms at maximum size 3, no main effect can be scored, yet each must still use up
  // its draw.
  InteractionChain chain = Start(Set({1, 4, Term(1, 4)}));  // full: 1 and 4 blocked too
  std::set<int> mains;
  std::vector<int> ix;
  Record(chain, mains, ix);
  Mt19937 g;
  g.Seed(7777777);
  // Steps a twin generator past five words. If the sweep drew more or fewer, the sampler's next
  // uniform would not equal the sixth word.
  for (int i = 0; i < 5; i++) g.Next();
  double u = 0.0;
  vdRngUniform(kUniformStandard, gs.stream(), 1, &u, 0.0, 1.0);
  EXPECT_EQ(u, g.Next() / 4294967296.0);
}

TEST_F(Sweep, DeletingASquareTakesTwoFromItsMainEffect) {
  Load(5, 3);
  const int square = Term(2, 2);
  InteractionChain chain = Start(Set({2, square}));
  // A square names its main effect twice, so it counts two.
  EXPECT_EQ(chain.nFirstOrderEffects[2], 2);
  std::set<int> mains;
  std::vector<int> ix;
  Record(chain, mains, ix);
  EXPECT_EQ(mains, (std::set<int>{0, 1, 3, 4}));
  EXPECT_EQ(ix, std::vector<int>{square});

  // Applying a term toggles it: this call removes the square, and the same call further down puts
  // it back. The 6 is m + 1.
  ApplyInteractionMove(6, chain, square);
  EXPECT_EQ(chain.nFirstOrderEffects[2], 0);
  EXPECT_EQ(chain.current, Set({2}));
  Record(chain, mains, ix);
  EXPECT_EQ(mains.count(2), 1u);

  ApplyInteractionMove(6, chain, square);
  EXPECT_EQ(chain.nFirstOrderEffects[2], 2);
  ApplyInteractionMove(6, chain, 3);
  EXPECT_EQ(chain.current, Set({2, 3, square}));
  // Adding main effect 3 leaves its count at zero, since counts track interactions, not the main
  // effects themselves.
  EXPECT_EQ(chain.nFirstOrderEffects[3], 0);
}

TEST_F(Sweep, ConstantInteractionColumnIsNotOffered) {
  // Main effect 1 turned into +-1: its square is constant.
  std::vector<std::vector<double>> rows = PlantedRows(4, 12, 7);
  // Rows 0, 3, 6 and 9 become -1, so the column itself varies while its square is 1 throughout.
  for (size_t r = 0; r < rows.size(); r++) rows[r][1] = r % 3 ? 1.0 : -1.0;
  m = 4;
  LoadRows(data, rows, DriverWidth(4));
  maxRegressors = 4;
  SetUpInteractionSampler(gs, 1, 1);
  for (int i = 0; i < m; i++) predictors.insert(i);

  InteractionChain chain = Start(Set({0, 1}));
  std::set<int> mains;
  std::vector<int> ix;
  // Stay, all four main effects, and two of the three pairs; (1,1) is dropped because its column
  // is constant.
  EXPECT_EQ(Record(chain, mains, ix), 1 + 4 + 2);
  EXPECT_EQ(ix, (std::vector<int>{Term(0, 0), Term(0, 1)}));
  for (int s = 0; s < 7; s++) EXPECT_TRUE(std::isfinite(chain.moveDelta[s])) << "slot " << s;
}

TEST_F(Sweep, CountsThatGoNegativeAreFatal) {
  Load(5, 4);
  InteractionChain chain = Start(Set({1, 4, Term(1, 4)}));
  // Zeroed counts contradict the interaction still in the set, so the first decrement goes below
  // zero.
  chain.nFirstOrderEffects.assign(6, 0);
  Error e = trellin_test::ErrorOf([&] { ApplyInteractionMove(6, chain, Term(1, 4)); });
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.kind(), ErrorKind::kInternal);
  EXPECT_EQ(std::string(e.what()), "Fatal error :: nFirstOrderEffects[1] = -1");
  // The second attempt is a deletion again, so it relies on the failed first one having left the
  // interaction in the set. With the count of 1 repaired, the error moves on to 4.
  chain.nFirstOrderEffects.assign(6, 0);
  chain.nFirstOrderEffects[1] = 1;
  e = trellin_test::ErrorOf([&] { ApplyInteractionMove(6, chain, Term(1, 4)); });
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(std::string(e.what()), "Fatal error :: nFirstOrderEffects[4] = -1");
}

TEST_F(Sweep, CapacityGuard) {
  // 35 main effects with maximum size 1: the first sweep from the empty set
  // fills 36 slots, beyond the size rule's 21.
  Load(35, 1, 8);
  InteractionChain chain = Start(RegressorSet());
  EXPECT_EQ(chain.maxCandidates, 37);
  std::set<int> mains;
  std::vector<int> ix;
  // Stay plus 35 additions; an empty set has no main effects to pair.
  EXPECT_EQ(Record(chain, mains, ix), 36);

  // Shrinks the limit under the 36 slots needed, so recording must stop once 21 are filled.
  chain.maxCandidates = 21;
  DrawSource draws(gs.stream());
  const Error e = trellin_test::ErrorOf([&] {
    RecordInteractionSweep(maxRegressors, draws, data, predictors, chain, Scorer(), moves);
  });
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(std::string(e.what()), "nCandidates = 21 and maximum number is 21 PROGRAM EXITS");
}

// Whole searches through hybridReg.
class IxSearch : public ::testing::Test {
 protected:
  struct Result {
    std::string progress, models;
    std::vector<double> probs;
    SearchReport report;
  };
  Result Run(const std::vector<std::vector<double>>& rows, int maxRegressors, int iterations,
             int replicates, int maxCycles = 0) {
    CData data;
    LoadRows(data, rows, DriverWidth(maxRegressors));
    CGibbsSampler gs;
    SetUpInteractionSampler(gs, iterations, replicates);
    FILE* progress = tmpfile();
    FILE* out = tmpfile();
    // Starts from the options the sampler already has, so that changing two fields keeps the
    // others.
    SearchOptions options = gs.options();
    options.maxCycles = maxCycles;
    options.progress = progress;
    gs.SetOptions(options);
    Result result;
    // -1 is no probability, so an entry the search failed to write would stand out, the response's
    // included.
    result.probs.assign(data.variables(), -1.0);
    gs.hybridReg(data.variables() - 1, data, result.probs.data(), out, maxRegressors);
    result.progress = ReadAll(progress);
    result.models = ReadAll(out);
    result.report = gs.lastSearch();
    fclose(progress);
    fclose(out);
    return result;
  }
};

TEST_F(IxSearch, NoReplicatesGiveTwoCycles) {
  const Result r = Run(PlantedRows(3, 10, 3), 2, 5, 0);
  EXPECT_EQ(r.progress, "Step [1]\ndiff = 3.00000\nStep [2]\ndiff = 0.00000\n");
  EXPECT_EQ(r.report.cycles, 2);
  EXPECT_EQ(r.probs, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  // Only the empty regression, with weight 1 and two filler fields.
  EXPECT_EQ(std::count(r.models.begin(), r.models.end(), '\n'), 1);
  EXPECT_NE(r.models.find("\t1.00000\t-1\t-1\n"), std::string::npos) << r.models;
}

TEST_F(IxSearch, FindsThePlantedTermsReproducibly) {
  const std::vector<std::vector<double>> rows = PlantedRows(6, 30, 20261231);
  const Result a = Run(rows, 5, 4, 2);
  EXPECT_TRUE(a.report.converged);
  EXPECT_GT(a.probs[0], 0.9);
  EXPECT_GT(a.probs[2], 0.9);
  EXPECT_EQ(a.probs[6], 0.0);
  // The best regression holds x0, x2 and their interaction (index 6 + 1 +
  // 0 + 2 = 9, written 1-based as 10), and no more than five terms.
  const std::string best = a.models.substr(0, a.models.find('\n'));
  // Terms are written in ascending order, so 1 and 3 are neighbours. The tab after 10 holds
  // because three terms leave filler fields behind them.
  EXPECT_NE(best.find("\t1\t3\t"), std::string::npos) << best;
  EXPECT_NE(best.find("\t10\t"), std::string::npos) << best;
  // One "diff" line per "Step" line.
  int steps = 0, diffs = 0;
  // Each find restarts one character past the last match.
  for (size_t at = 0; (at = a.progress.find("Step [", at)) != std::string::npos; at++) steps++;
  for (size_t at = 0; (at = a.progress.find("diff = ", at)) != std::string::npos; at++) diffs++;
  EXPECT_EQ(steps, a.report.cycles);
  EXPECT_EQ(diffs, a.report.cycles);

  // A new sampler with the same seed must repeat text and probabilities exactly.
  const Result b = Run(rows, 5, 4, 2);
  EXPECT_EQ(b.models, a.models);
  EXPECT_EQ(b.probs, a.probs);
  EXPECT_EQ(b.progress, a.progress);
}

TEST_F(IxSearch, MaximumSizeOneWithManyMainEffectsRuns) {
  // Here a sweep from the empty set needs 36 slots while the size rule gives 21, so finishing at
  // all shows the larger capacity is used.
  const Result r = Run(PlantedRows(35, 8, 11), 1, 1, 1, 3);
  EXPECT_GE(r.report.cycles, 1);
  EXPECT_EQ(r.probs[35], 0.0);
}

TEST_F(IxSearch, NoRetainedSetHoldsAConstantColumn) {
  // Every main effect +-1: every square is constant.
  std::vector<std::vector<double>> rows = PlantedRows(3, 16, 5);
  // Bit j of the row number sets the sign of column j, so 16 rows hold each of the eight sign
  // patterns twice and every column is balanced.
  for (size_t r = 0; r < rows.size(); r++)
    for (int j = 0; j < 3; j++) rows[r][j] = ((r >> j) & 1) ? 1.0 : -1.0;
  // The response is rebuilt without noise from x0 and the pair (0,1), which gives the search an
  // interaction to find that is not a square.
  for (size_t r = 0; r < rows.size(); r++) rows[r][3] = rows[r][0] + rows[r][0] * rows[r][1];
  const Result res = Run(rows, 4, 5, 2, 10);
  // Squares are 4, 7 and 9 (written 5, 8, 10).
  std::string fields = res.models;
  // Turning newlines into tabs lets one tab-enclosed pattern also match the last field of a line.
  std::replace(fields.begin(), fields.end(), '\n', '\t');
  for (const char* square : {"\t5\t", "\t8\t", "\t10\t"})
    EXPECT_EQ(fields.find(square), std::string::npos) << square << " in\n" << res.models;
  EXPECT_NE(fields.find("\t6\t"), std::string::npos) << res.models;  // (0, 1)
  for (double p : res.probs) EXPECT_TRUE(std::isfinite(p));
}

}  // namespace
