// The window completion pass against an exhaustive enumeration of a small
// problem, and its independence of the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/reference.h"
#include "rng/rng.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

const int kPredictors = 12;
const int kMaxSize = 4;

// 15 observations of 12 predictors and a response of three of them.
trellin_test::Matrix Rows(uint32_t seed) {
  Mt19937 g;
  g.Seed(seed);
  trellin_test::Matrix rows(15, std::vector<double>(kPredictors + 1));
  for (std::vector<double>& row : rows) {
    for (int j = 0; j < kPredictors; j++) row[j] = IrwinHallNormal(g);
    row[kPredictors] = 1.5 * row[1] - row[4] + 0.5 * row[7] + 0.6 * IrwinHallNormal(g);
  }
  return rows;
}

// Every set of at most kMaxSize predictors within a factor of ten of the
// best, by the reference scorer: members -> score.
std::map<std::vector<int>, double> EnumeratedWindow(CData& data) {
  ReferenceScorer scorer(data, ScorePrior());
  std::map<std::vector<int>, double> all;
  for (int mask = 0; mask < (1 << kPredictors); mask++) {
    RegressorSet set;
    for (int v = 0; v < kPredictors; v++)
      if (mask & (1 << v)) set.insert(v);
    if (set.size() > kMaxSize) continue;
    all[set.members()] = scorer.Score(kPredictors, set);
  }
  double best = -INFINITY;
  for (const auto& e : all) best = std::max(best, e.second);
  std::map<std::vector<int>, double> window;
  for (const auto& e : all)
    if (std::exp(e.second - best) > 0.1) window.insert(e);
  return window;
}

struct Window {
  std::map<std::vector<int>, double> models;
  std::vector<double> weights;
  SearchReport report;
};

Window Search(CData& data, bool complete, int threads, long long budget = 0) {
  CGibbsSampler gs;
  SearchOptions options = trellin_test::OptionsOf(false, false, nullptr);
  options.scorer = ScorerKind::kFast;
  options.threads = threads;
  options.parallelMinWork = 0.0;
  options.completeWindow = complete;
  options.completeMaxScores = budget;
  gs.SetOptions(options);
  gs.SetChains(25, 4);
  SearchResult result = gs.hybridSearch(kPredictors, data, kMaxSize);
  Window w;
  for (CRegression* e = result.retained->next; e != nullptr; e = e->next) {
    w.models[e->regressors.members()] = e->logpost;
    w.weights.push_back(e->weight);
  }
  w.report = result.report;
  return w;
}

TEST(WindowCompletion, FindsTheWindowModelsTheSearchMissed) {
  CData data;
  trellin_test::LoadData(data, Rows(47));
  const std::map<std::vector<int>, double> truth = EnumeratedWindow(data);
  const Window plain = Search(data, false, 1);
  const Window completed = Search(data, true, 1);

  int missed = 0;
  for (const auto& e : truth) missed += plain.models.count(e.first) == 0;
  ASSERT_GT(missed, 0) << "the fixture no longer shows a miss";
  ASSERT_EQ(completed.models.size(), truth.size());
  for (const auto& e : truth) {
    ASSERT_EQ(completed.models.count(e.first), 1u);
    EXPECT_NEAR(completed.models.at(e.first), e.second, 1e-9 * std::fabs(e.second));
  }
  EXPECT_TRUE(completed.report.completed);
  EXPECT_FALSE(completed.report.completionCapped);
  EXPECT_EQ(completed.report.completionAdded, missed);
  EXPECT_GT(completed.report.completionMass, 0.0);
  double total = 0.0;
  for (double w : completed.weights) total += w;
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(WindowCompletion, SameListForEveryThreadCountAndAStopAtTheBudget) {
  CData data;
  trellin_test::LoadData(data, Rows(47));
  const Window one = Search(data, true, 1);
  const Window eight = Search(data, true, 8);
  EXPECT_EQ(one.models, eight.models);
  EXPECT_EQ(one.weights, eight.weights);
  EXPECT_EQ(one.report.completionScores, eight.report.completionScores);
  // A budget smaller than one model's neighbourhood stops after that model.
  const Window capped = Search(data, true, 1, 10);
  EXPECT_TRUE(capped.report.completionCapped);
  EXPECT_LT(capped.report.completionScores, one.report.completionScores);
}

}  // namespace

namespace {

// After the swap pass no add, drop or swap neighbour of the best model
// scores higher, by the reference scorer, even after a search too short to
// settle.
TEST(SwapPass, LeavesTheBestModelALocalOptimum) {
  int moved = 0;
  for (uint32_t seed : {3u, 47u, 66u}) {
    CData data;
    trellin_test::LoadData(data, Rows(seed));
    CGibbsSampler gs;
    SearchOptions options = trellin_test::OptionsOf(false, false, nullptr);
    options.scorer = ScorerKind::kFast;
    options.maxCycles = 1;
    options.swapPass = true;
    gs.SetOptions(options);
      gs.SetChains(1, 1);
    SearchResult result = gs.hybridSearch(kPredictors, data, kMaxSize);
    ASSERT_TRUE(result.report.climbed);
    moved += result.report.climbMoves;
    EXPECT_GE(result.report.climbAfter, result.report.climbBefore);
    const RegressorSet best = result.retained->next->regressors;
    const double score = result.retained->next->logpost;
    ReferenceScorer reference(data, ScorePrior());
    auto check = [&](RegressorSet set) {
      if (set.size() > kMaxSize) return;
      EXPECT_LE(reference.Score(kPredictors, set), score + 1e-9) << "seed " << seed;
    };
    for (int v = 0; v < kPredictors; v++) {
      RegressorSet toggled = best;
      if (!toggled.erase(v)) toggled.insert(v);
      check(toggled);
      for (int u : best) {
        if (best.contains(v)) continue;
        RegressorSet swapped = best;
        swapped.erase(u);
        swapped.insert(v);
        check(swapped);
      }
    }
  }
  EXPECT_GT(moved, 0) << "the short searches all ended on a local optimum already";
}

}  // namespace

#include "tests/program_runner.h"

namespace {

// A constant column is no candidate beside an intercept: neither the swap
// pass nor the completion (alone or in the starts) may put it in a model.
// On these data both once did ({V1, V3} in the window).
TEST(WindowCompletion, LeavesTheColumnsThatAreNoCandidatesOut) {
  testing_support::ScratchDir dir;
  trellin::Mt19937 g;
  g.Seed(3);
  std::vector<std::vector<double>> rows(40, std::vector<double>(7));
  for (std::vector<double>& x : rows) {
    for (int j = 0; j < 6; j++) x[j] = trellin::IrwinHallNormal(g);
    x[2] = 5.0;
    x[6] = x[0] + trellin::IrwinHallNormal(g);
  }
  testing_support::WriteFile(dir / "c.txt", trellin_test::FormatMatrix(rows));
  for (const char* starts : {"1", "2"}) {
    const testing_support::ProgramRun run = testing_support::RunProgram(
        "trellin-unbounded",
        {dir / "c.txt", "--intercept", "--complete-window", "--swap-pass", "--starts", starts,
         "--quiet", "--output-prefix", dir / "c"},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string models = testing_support::ReadFile(dir / "c.7.39.models.tsv");
    EXPECT_NE(models.find("V1"), std::string::npos) << models;
    EXPECT_EQ(models.find("V3"), std::string::npos) << "--starts " << starts << "\n" << models;
  }
}

}  // namespace
