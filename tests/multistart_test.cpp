// Merging the windows of several starts, and the diagnostic of their parting.
#include "core/search/multistart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "program_runner.h"

using namespace trellin;

namespace {

// A start's result from (members, score) pairs, offered in this order, then
// pruned, weighted and summed as a search leaves it.
SearchResult Start(const std::vector<std::pair<std::vector<int>, double>>& models, int n) {
  SearchResult r;
  r.retained.reset(new CRegression(ListBound{false, 0}));
  for (const auto& m : models) {
    RegressorSet set;
    for (int v : m.first) set.insert(v);
    r.retained->AddReg(m.second, set);
  }
  r.retained->Delete();
  r.retained->NormalizeWeights();
  r.probs.assign(n, 0.0);
  r.retained->MakeCovProbs(n, r.probs.data());
  r.report.cycles = 2;
  return r;
}

std::vector<std::pair<std::vector<int>, double>> Listed(const SearchResult& r) {
  std::vector<std::pair<std::vector<int>, double>> out;
  for (const CRegression* e = r.retained->next; e != nullptr; e = e->next)
    out.push_back({e->regressors.members(), e->weight});
  return out;
}

TEST(MergeStarts, TheUnionOfTheWindowsReWindowedAroundTheBest) {
  std::vector<SearchResult> starts;
  starts.push_back(Start({{{0}, -1.0}, {{0, 1}, -2.0}}, 4));
  starts.push_back(Start({{{2}, -0.5}, {{0}, -1.0}, {{2, 3}, -2.7}}, 4));
  // Alone, start 1 keeps {2, 3} (within log 10 of -0.5 is -2.80); merged it
  // stays, and {0, 1}, seen only by start 0, joins: exp(-1.5) > 0.1.
  StartsDiagnostic d;
  const SearchResult merged = MergeStarts(starts, ListBound{false, 0}, 4, &d);
  const double w[] = {1.0, std::exp(-0.5), std::exp(-1.5), std::exp(-2.2)};
  const double total = w[0] + w[1] + w[2] + w[3];
  const std::vector<std::pair<std::vector<int>, double>> want = {
      {{2}, w[0] / total}, {{0}, w[1] / total}, {{0, 1}, w[2] / total}, {{2, 3}, w[3] / total}};
  const auto got = Listed(merged);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-15) << i;
  }
  EXPECT_NEAR(merged.probs[0], (w[1] + w[2]) / total, 1e-15);
  EXPECT_NEAR(merged.probs[2], (w[0] + w[3]) / total, 1e-15);
  EXPECT_EQ(merged.best, -0.5);
  EXPECT_EQ(merged.report.cycles, 4);
  EXPECT_EQ(d.bestShare, 0.5);  // start 1 found {2}, start 0 did not
  // A model a better best pushes out of the window leaves.
  starts.push_back(Start({{{3}, 2.0}}, 4));
  const SearchResult pushed = MergeStarts(starts, ListBound{false, 0}, 4, nullptr);
  EXPECT_EQ(Listed(pushed).size(), 1u);
}

TEST(MergeStarts, TheDiagnosticFlagsTwoModesAndStaysQuietOnOne) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::pair<std::vector<int>, double>>> starts;
    double maxDifference;
    int disagreeing;
    double bestShare;
  } cases[] = {
      {"two modes", {{{{0}, -1.0}}, {{{1}, -1.2}}, {{{0}, -1.0}}}, 1.0, 2, 2.0 / 3.0},
      {"one mode", {{{{0}, -1.0}, {{0, 1}, -1.5}}, {{{0, 1}, -1.5}, {{0}, -1.0}}}, 0.0, 0, 1.0},
  };
  for (const Case& c : cases) {
    std::vector<SearchResult> starts;
    for (const auto& s : c.starts) starts.push_back(Start(s, 3));
    StartsDiagnostic d;
    MergeStarts(starts, ListBound{false, 0}, 3, &d);
    EXPECT_NEAR(d.maxDifference, c.maxDifference, 1e-15) << c.what;
    EXPECT_EQ(d.disagreeing, c.disagreeing) << c.what;
    EXPECT_NEAR(d.bestShare, c.bestShare, 1e-15) << c.what;
    for (int v = 0; v < 3; v++) EXPECT_LE(d.pipMin[v], d.pipMax[v]) << c.what;
  }
}

}  // namespace

namespace {

using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;

// The count of --stats's line ("PROGRAM: N scores in ..."), or -1.
long long StatsScores(const std::string& err) {
  const size_t at = err.find(" scores in ");
  if (at == std::string::npos) return -1;
  size_t from = err.rfind(": ", at);
  if (from == std::string::npos) return -1;
  return std::stoll(err.substr(from + 2, at - from - 2));
}

// End to end: the merged files do not depend on the threads the starts ran
// on, the starts' line is printed, --stats counts every start's scores
// (each start adds its own, whatever the threads), and --starts 0 is
// refused.
TEST(Starts, SameFilesOnEveryThreadCountAndALineOfTheirParting) {
  ScratchDir dir;
  const std::string data = TRELLIN_UNBOUNDED_DATA_FILE;
  std::string files[2];
  long long scores[2];
  for (int i = 0; i < 2; i++) {
    const std::string jobs = i == 0 ? "1" : "3";
    const ProgramRun run = RunProgram("trellin-unbounded",
                                      {data, "--starts", "3", "--jobs", jobs, "--max-regressors",
                                       "3", "--stats", "--output-prefix", "s" + jobs},
                                      dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("  starts: 3, largest PIP difference between them"), std::string::npos)
        << run.err;
    files[i] =
        ReadFile(dir / ("s" + jobs + ".10.3.reg")) + ReadFile(dir / ("s" + jobs + ".10.3.var"));
    scores[i] = StatsScores(run.err);
  }
  EXPECT_FALSE(files[0].empty());
  EXPECT_EQ(files[0], files[1]);
  EXPECT_GT(scores[0], 0);
  EXPECT_EQ(scores[0], scores[1]);
  const ProgramRun two = RunProgram("trellin-unbounded",
                                    {data, "--starts", "2", "--max-regressors", "3", "--stats",
                                     "--output-prefix", "two"},
                                    dir);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_GT(StatsScores(two.err), 0);
  EXPECT_LT(StatsScores(two.err), scores[0]);
  const ProgramRun refused = RunProgram("trellin-unbounded", {data, "--starts", "0"}, dir);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err.rfind("trellin-unbounded: --starts 0: accepted values are whole numbers", 0), 0u)
      << refused.err;
}

}  // namespace
