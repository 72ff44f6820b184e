// The sampler's alternative searches: draw counts on the degenerate
// settings, single decisions whose probabilities are worked out by hand,
// and the best score against an exhaustive enumeration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "rng/rng.h"

using namespace trellin;

namespace {

typedef double (CGibbsSampler::*Strategy)(int, CData&, int);

const double kTwoPow32 = 4294967296.0;

// A data set read from rows of numbers written to a temporary file.
std::unique_ptr<CData> MakeData(const std::vector<std::vector<double>>& rows) {
  static int counter = 0;
  const std::string path = testing::TempDir() + "strategies_" + std::to_string(getpid()) + "_" +
                           std::to_string(counter++) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  for (const std::vector<double>& row : rows) {
    for (double x : row) fprintf(f, "%.17g ", x);
    fprintf(f, "\n");
  }
  fclose(f);
  std::unique_ptr<CData> data(new CData);
  data->ReadData(path, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  data->Allocate();
  remove(path.c_str());
  return data;
}

// Values drawn from a sampler's stream since it was seeded with 7777777:
// the position of its next output in a fresh reference sequence. Takes one
// value from the stream.
int DrawsTaken(CGibbsSampler& gs) {
  const uint32_t next = gs.stream()->engine.Next();
  Mt19937 reference;
  reference.Seed(7777777);
  for (int i = 0; i < 1000000; i++)
    if (reference.Next() == next) return i;
  return -1;
}

// The first position i >= 1 of the seed-7777777 sequence whose uniform
// value u = output / 2^32 lies strictly between lo and hi.
int FirstUniformIn(double lo, double hi) {
  Mt19937 reference;
  reference.Seed(7777777);
  reference.Next();
  for (int i = 1;; i++) {
    const double u = reference.Next() / kTwoPow32;
    if (lo < u && u < hi) return i;
  }
}

void Skip(CGibbsSampler& gs, int count) {
  for (int i = 0; i < count; i++) gs.stream()->engine.Next();
}

// Fourteen observations; column 0 is the response, (y1, 0, ..., 0), and the
// candidates are columns of zeros. With a = 1 and delta = 2 a zero column
// leaves X'X + aI = 1 and y'X = 0, so adding it to the empty set changes the
// score by G - log(1 + y1^2)/2 with
//   exp(G) = Gamma(8.5) / (Gamma(8) Gamma(1.5)) = 4054050 / 1290240.
// Choosing 1 + y1^2 = (exp(G) / t)^2 makes that change exactly log t.
std::unique_ptr<CData> ZeroColumnData(double t, int zeroColumns) {
  const double expG = 4054050.0 / 1290240.0;
  std::vector<std::vector<double>> rows(14, std::vector<double>(1 + zeroColumns, 0.0));
  rows[0][0] = std::sqrt((expG / t) * (expG / t) - 1.0);
  return MakeData(rows);
}

// Twelve observations of seven columns; column 3 is the response, planted as
// 2 x1 - 1.5 x5 plus a little noise, the others are uniform on [-1, 1).
const int kPlantedResponse = 3;
std::unique_ptr<CData> PlantedData() {
  Mt19937 g;
  g.Seed(20240601);
  std::vector<std::vector<double>> rows(12, std::vector<double>(7));
  for (std::vector<double>& row : rows) {
    for (double& x : row) x = 2.0 * (g.Next() / kTwoPow32) - 1.0;
    row[kPlantedResponse] = 2.0 * row[1] - 1.5 * row[5] + 0.1 * row[kPlantedResponse];
  }
  return MakeData(rows);
}

// Only the response: the planted response column on its own.
std::unique_ptr<CData> ResponseOnlyData() {
  std::unique_ptr<CData> planted = PlantedData();
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < planted->samples(); i++) rows.push_back({planted->at(i, kPlantedResponse)});
  return MakeData(rows);
}

const struct {
  const char* name;
  Strategy run;
} kStrategies[] = {
    {"gibbs", &CGibbsSampler::gibbsSamplingReg},
    {"metropolis", &CGibbsSampler::metropolisReg},
    {"shotgun", &CGibbsSampler::shotgunReg},
    {"reduced-shotgun", &CGibbsSampler::reducedShotgunReg},
};

// What a run returns: the empty set's score (also where no chain moved the
// best from its start), the empty set's score plus log t (one variable
// added), or anything (not checked).
enum Outcome { kEmpty, kAdded, kAny };

}  // namespace

TEST(ChooseNextGene, RemovesTheDrawnPositionAndDrawsNothingWhenEmpty) {
  // Seed 7777777 starts 3052271351, 2688086682, 3287970539: on [0, 3) these
  // map to 2, 1, 2.
  CGibbsSampler gs;
  std::vector<int> list = {4, 7, 9};
  Skip(gs, 1);
  EXPECT_EQ(gs.ChooseNextGene(list), 7);
  EXPECT_EQ(list, std::vector<int>({4, 9}));
  // 3287970539 on [0, 2) is 1.
  EXPECT_EQ(gs.ChooseNextGene(list), 9);
  EXPECT_EQ(list, std::vector<int>({4}));
  EXPECT_EQ(gs.ChooseNextGene(list), 4);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(gs.ChooseNextGene(list), -1);
  EXPECT_EQ(DrawsTaken(gs), 4);
}

// chainReplicates = 2 and chainIterations = 3 unless a row says otherwise;
// the planted data has m = 6 candidates.
TEST(Strategies, DegenerateSettingsGiveFixedResultsAndDrawCounts) {
  struct Case {
    int strategy;  // index into kStrategies
    bool responseOnly;
    int replicates, iterations, maxRegressors;
    Outcome outcome;
    int draws;
  } cases[] = {
      // Gibbs: one integer draw per visit, one uniform unless the addition
      // is too many; an addition beyond the limit still updates best.
      {0, false, 0, 3, 3, kEmpty, 0},
      {0, true, 2, 3, 3, kEmpty, 0},
      {0, false, 2, 0, 3, kEmpty, 0},
      {0, false, 2, 3, 0, kEmpty, 2 * 3 * 6},
      {0, false, 2, 3, 6, kAny, 2 * 3 * 6 * 2},
      // Metropolis: the same draws per proposal, but a dropped proposal
      // updates nothing (the empty set's score is reported).
      {1, false, 0, 3, 3, kEmpty, 0},
      {1, true, 2, 3, 3, kEmpty, 0},
      {1, false, 2, 0, 3, kEmpty, 0},
      {1, false, 2, 3, 0, kEmpty, 2 * 3 * 6},
      {1, false, 2, 3, 6, kAny, 2 * 3 * 6 * 2},
      // Shotgun: m integer draws and one uniform in every sweep.
      {2, false, 0, 3, 3, kEmpty, 0},
      {2, true, 2, 3, 3, kEmpty, 2 * 3},
      {2, false, 2, 0, 3, kEmpty, 0},
      {2, false, 2, 3, 0, kEmpty, 2 * 3 * 7},
      {2, false, 2, 3, 2, kAny, 2 * 3 * 7},
      // Reduced shotgun: chainIterations x m steps; best moves only with a
      // move, so staying put reports the empty set's score.
      {3, false, 0, 3, 3, kEmpty, 0},
      {3, true, 2, 3, 3, kEmpty, 0},
      {3, false, 2, 0, 3, kEmpty, 0},
      {3, false, 2, 3, 0, kEmpty, 2 * 3 * 6},
  };
  std::unique_ptr<CData> planted = PlantedData();
  std::unique_ptr<CData> responseOnly = ResponseOnlyData();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kStrategies[c.strategy].name) +
                 (c.responseOnly ? " response only" : "") + " replicates " +
                 std::to_string(c.replicates) + " iterations " + std::to_string(c.iterations) +
                 " maxRegressors " + std::to_string(c.maxRegressors));
    CData& data = c.responseOnly ? *responseOnly : *planted;
    const int response = c.responseOnly ? 0 : kPlantedResponse;
    CGibbsSampler gs;
    gs.SetChains(c.iterations, c.replicates);
    const double best = (gs.*kStrategies[c.strategy].run)(response, data, c.maxRegressors);
    if (c.outcome == kEmpty) {
      EXPECT_EQ(best, gs.ymarginalZeroPredictors(response, data));
    }
    EXPECT_EQ(DrawsTaken(gs), c.draws);
    std::vector<int> expected;
    for (int i = 0; i < data.variables(); i++)
      if (i != response) expected.push_back(i);
    EXPECT_EQ(gs.candidates(), expected);
  }
}

// One chain, one sweep (one proposal, one step) over zero-column candidates
// whose addition to the empty set changes the score by log t; the stream is
// placed so that the uniform draw of the decision lies in (uLo, uHi).
TEST(Strategies, SingleDecisionFollowsTheWorkedProbabilities) {
  struct Case {
    const char* what;
    int strategy;
    double t;
    int zeroColumns, maxRegressors;
    double uLo, uHi;
    Outcome outcome;
    int draws;
  } cases[] = {
      // Gibbs, pIn = 1 / (exp(without - with) + 1). Equal scores give 0.5;
      // an inclusion fills the limit, so the second visit draws no uniform.
      {"pIn 0.5, included", 0, 1.0, 2, 1, 0.48, 0.495, kEmpty, 3},
      {"pIn 0.5, excluded", 0, 1.0, 2, 1, 0.505, 0.52, kEmpty, 4},
      {"pIn 0.75 (with - without = ln 3), included", 0, 3.0, 1, 1, 0.73, 0.745, kAdded, 2},
      {"pIn 0.75, excluded", 0, 3.0, 1, 1, 0.755, 0.77, kEmpty, 2},
      // Metropolis, acceptance min(1, exp(delta)).
      {"delta ln 0.25, accepted", 1, 0.25, 1, 1, 0.23, 0.245, kAdded, 2},
      {"delta ln 0.25, rejected", 1, 0.25, 1, 1, 0.255, 0.27, kEmpty, 2},
      {"delta ln 3, accepted whatever u", 1, 3.0, 1, 1, 0.99, 1.0, kAdded, 2},
      // Shotgun and reduced shotgun: stay (weight 1) or add (weight 0.25),
      // the addition taken with probability 0.2. Shotgun updates best after
      // every sweep; the reduced search only after a move.
      {"shotgun adds", 2, 0.25, 1, 1, 0.18, 0.195, kAdded, 2},
      {"shotgun stays", 2, 0.25, 1, 1, 0.205, 0.22, kEmpty, 2},
      {"reduced shotgun adds", 3, 0.25, 1, 1, 0.18, 0.195, kAdded, 2},
      {"reduced shotgun stays", 3, 0.25, 1, 1, 0.205, 0.22, kEmpty, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kStrategies[c.strategy].name) + ": " + c.what);
    std::unique_ptr<CData> data = ZeroColumnData(c.t, c.zeroColumns);
    CGibbsSampler gs;
    gs.SetChains(1, 1);
    const int skipped = FirstUniformIn(c.uLo, c.uHi) - 1;
    Skip(gs, skipped);
    const double best = (gs.*kStrategies[c.strategy].run)(0, *data, c.maxRegressors);
    const double emptyScore = gs.ymarginalZeroPredictors(0, *data);
    if (c.outcome == kEmpty) {
      EXPECT_NEAR(best, emptyScore, 1e-12);
    }
    if (c.outcome == kAdded) {
      EXPECT_NEAR(best, emptyScore + std::log(c.t), 1e-12);
    }
    EXPECT_EQ(DrawsTaken(gs) - skipped, c.draws);
  }
}

// Every strategy, run long enough, reaches the best score over all subsets
// within the size limit and never exceeds it. The planted model has two
// regressors, so a limit of one makes its score unreachable.
TEST(Strategies, BestScoreMatchesExhaustiveEnumeration) {
  std::unique_ptr<CData> data = PlantedData();
  std::vector<int> predictors;
  for (int i = 0; i < data->variables(); i++)
    if (i != kPlantedResponse) predictors.push_back(i);
  const int p = static_cast<int>(predictors.size());

  CGibbsSampler scorer;
  std::vector<double> exhaustive(4, -HUGE_VAL);  // best over sizes <= index
  RegressorSet bestSet;
  for (int mask = 0; mask < (1 << p); mask++) {
    RegressorSet set;
    for (int j = 0; j < p; j++)
      if (mask & (1 << j)) set.insert(predictors[j]);
    if (set.size() > 3) continue;
    const double score = scorer.scoreSet(kPlantedResponse, set, *data);
    for (int limit = set.size(); limit <= 3; limit++)
      exhaustive[limit] = std::max(exhaustive[limit], score);
    if (score == exhaustive[3]) bestSet = set;
  }
  RegressorSet planted;
  planted.insert(1);
  planted.insert(5);
  ASSERT_EQ(bestSet, planted);
  ASSERT_LT(exhaustive[1] + 1.0, exhaustive[2]);

  for (const auto& strategy : kStrategies) {
    for (int limit = 1; limit <= 3; limit++) {
      SCOPED_TRACE(std::string(strategy.name) + " maxRegressors " + std::to_string(limit));
      CGibbsSampler gs;
      gs.SetChains(20, 3);
      const double best = (gs.*strategy.run)(kPlantedResponse, *data, limit);
      EXPECT_NEAR(best, exhaustive[limit], 1e-9);
      EXPECT_LE(best, exhaustive[limit] + 1e-9);
    }
  }
}
