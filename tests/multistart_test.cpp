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
  EXPECT_EQ(merged.report.cycles, 2);  // the most of any start, not their sum
  EXPECT_EQ(merged.report.startCycles, std::vector<int>({2, 2}));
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

#include <algorithm>
#include <map>
#include <sstream>

#include "planted_data.h"
#include "test_support.h"

namespace {

using testing_support::PlantedData;
using testing_support::With;

// PlantedData as a plain data file in dir; its path.
std::string WritePlanted(const ScratchDir& dir, int n, int p, double rho, uint32_t seed) {
  const std::string path =
      dir / ("planted-" + std::to_string(p) + "-" + std::to_string(seed) + ".txt");
  testing_support::WriteFile(path, trellin_test::FormatMatrix(PlantedData(n, p, rho, seed)));
  return path;
}

// The key-value rows of a summary file.
std::map<std::string, std::string> SummaryOf(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

const std::vector<std::string> kPriorOptions = {"--intercept", "--standardize", "--model-prior",
                                                "beta-binomial", "--threads", "2"};

// After each start's completion the merged probabilities lie in the
// starts' range (on these data the range was taken before the completion,
// and up to 15 probabilities fell outside it).
TEST(Starts, EveryProbabilityLiesInTheStartsRangeAfterTheCompletion) {
  ScratchDir dir;
  for (uint32_t seed : {4u, 5u, 7u}) {
    const std::string data = WritePlanted(dir, 30, 60, 0.8, seed);
    const std::string prefix = "c" + std::to_string(seed);
    const ProgramRun run = RunProgram(
        "trellin-unbounded",
        With({data, "--starts", "3", "--complete-window", "--quiet", "--output-prefix", prefix},
             kPriorOptions),
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream pips(ReadFile(dir / (prefix + ".61.29.pip.tsv")));
    std::string line;
    std::getline(pips, line);
    ASSERT_EQ(line, "variable\tname\tpip\tpip_min\tpip_max");
    int rows = 0;
    while (std::getline(pips, line)) {
      std::istringstream fields(line);
      std::string variable, name;
      double pip = 0, lo = 0, hi = 0;
      fields >> variable >> name >> pip >> lo >> hi;
      EXPECT_LE(lo - 1e-12, pip) << "seed " << seed << ": " << line;
      EXPECT_LE(pip, hi + 1e-12) << "seed " << seed << ": " << line;
      rows++;
    }
    EXPECT_EQ(rows, 60);
  }
}

// The first start is the single search: its cycles are the single search's,
// the summary gives each start's cycles, and the merged best model is never
// below the single search's (on the second data set four starts with the
// swap pass once reported a best model below one search's).
TEST(Starts, TheFirstStartIsTheSingleSearchAndEachStartHasItsCycles) {
  struct Case {
    int n, p;
    double rho;
    uint32_t seed;
  } cases[] = {{30, 60, 0.8, 5}, {30, 300, 0.8, 60}};
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string data = WritePlanted(dir, c.n, c.p, c.rho, c.seed);
    const std::string stem = "." + std::to_string(c.p + 1) + "." + std::to_string(c.n - 1);
    std::map<std::string, std::string> summary[2];
    for (int i = 0; i < 2; i++) {
      const std::string prefix = "s" + std::to_string(c.seed) + (i == 0 ? "one" : "four");
      const ProgramRun run = RunProgram(
          "trellin-unbounded",
          With({data, "--swap-pass", "--starts", i == 0 ? "1" : "4", "--output-prefix", prefix},
               kPriorOptions),
          dir);
      ASSERT_EQ(run.status, 0) << run.err;
      summary[i] = SummaryOf(dir / (prefix + stem + ".summary.tsv"));
      if (i == 1) {
        std::string listed;
        for (char ch : summary[1]["cycles per start"]) listed += ch == ',' ? ", " : std::string(1, ch);
        EXPECT_NE(run.err.find("  cycles: " + listed + " (per start), "), std::string::npos)
            << run.err;
      }
    }
    const std::string perStart = summary[1]["cycles per start"];
    EXPECT_EQ(perStart.substr(0, perStart.find(',')), summary[0]["cycles"]) << perStart;
    EXPECT_EQ(std::count(perStart.begin(), perStart.end(), ','), 3) << perStart;
    EXPECT_GE(std::stod(summary[1]["best log score"]), std::stod(summary[0]["best log score"]))
        << "seed " << c.seed;
  }
}

// The verdict of disagreeing starts names the response as the summary does
// and comes after it, the run's last line.
TEST(Starts, TheVerdictNamesTheResponseAsTheSummaryDoesAndComesLast) {
  ScratchDir dir;
  const std::string data = WritePlanted(dir, 30, 60, 0.8, 5);
  const ProgramRun run = RunProgram(
      "trellin-unbounded", {data, "--starts", "3", "--threads", "1", "--max-regressors", "5"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t verdict = run.err.find("the starts disagree");
  ASSERT_NE(verdict, std::string::npos) << run.err;
  const std::string named = "trellin-unbounded: response V61 (column 61), maxRegressors 5: ";
  EXPECT_EQ(run.err.rfind(named, verdict), verdict - named.size()) << run.err;
  // and the summary's first line, which comes before it
  const size_t first = run.err.find(named);
  EXPECT_LT(first, verdict - named.size()) << run.err;
  EXPECT_NE(run.err.substr(first, run.err.find('\n', first) - first).find(" retained"),
            std::string::npos)
      << run.err;
  // Last, but for the classic settings' note that ends the process.
  const size_t note = run.err.find("trellin-unbounded: note: ");
  ASSERT_NE(note, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n', verdict), note - 1) << run.err;
  // Several starts: the window line claims no single search's estimate.
  EXPECT_EQ(run.err.find("one search's estimate"), std::string::npos) << run.err;
}

}  // namespace
