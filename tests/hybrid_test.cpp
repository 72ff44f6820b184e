// Small end-to-end runs of the hybrid search of trellin on data sets written
// in the tests, whose outcomes follow by hand from the search's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "rng/rng.h"
#include "tests/stream_text.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

const double kPi = 3.141592653589793;

// Number of values drawn from a stream seeded 7777777; takes one more.
int DrawsTaken(StreamHandle stream) {
  double next = 0.0;
  vdRngUniform(kUniformStandard, stream, 1, &next, 0.0, 1.0);
  StreamHandle fresh = nullptr;
  vslNewStream(&fresh, kBrngMT19937, 7777777);
  int taken = 0;
  for (;; taken++) {
    double u = 0.0;
    vdRngUniform(kUniformStandard, fresh, 1, &u, 0.0, 1.0);
    if (u == next || taken > 1000000) break;
  }
  vslDeleteStream(&fresh);
  return taken;
}

// One search on an in-code data set with a fresh sampler (trellin,
// bounded), its model list and progress lines captured.
struct SearchRun {
  SearchRun(const trellin_test::Matrix& rows, int response, int maxRegressors, int iterations,
            int replicates, int maxCycles = 0) {
    trellin_test::LoadData(data, rows);

    gs.SetChains(iterations, replicates);
    FILE* progress = tmpfile();
    FILE* out = tmpfile();
    SearchOptions options = gs.options();
    options.maxCycles = maxCycles;
    options.progress = progress;
    gs.SetOptions(options);
    probs.assign(data.variables(), -7.0);
    best = static_cast<double>(gs.hybridReg(response, data, probs.data(), out, maxRegressors));
    console = StreamText(progress);
    reg = StreamText(out);
    fclose(progress);
    fclose(out);
  }

  CData data;
  CGibbsSampler gs;
  std::vector<double> probs;
  double best;
  std::string console;
  std::string reg;
};

std::string Steps(int cycles) {
  std::string s;
  for (int c = 1; c <= cycles; c++) s += "Step [" + std::to_string(c) + "]\n";
  return s;
}

// The closed-form scores with a = 1, delta = 2: the empty regression and
// one regressor x.
double EmptyScore(const std::vector<double>& y) {
  const double n = static_cast<double>(y.size());
  double yy = 0.0;
  for (double v : y) yy += v * v;
  return -0.5 * n * std::log(kPi) + std::lgamma((n + 2) / 2) - std::lgamma(1.0) -
         (n + 2) / 2 * std::log(1 + yy);
}

double OneRegressorScore(const std::vector<double>& y, const std::vector<double>& x) {
  const double n = static_cast<double>(y.size());
  double yy = 0.0, xx = 0.0, xy = 0.0;
  for (size_t i = 0; i < y.size(); i++) {
    yy += y[i] * y[i];
    xx += x[i] * x[i];
    xy += x[i] * y[i];
  }
  const double R = 1 + yy - xy * xy / (xx + 1);
  return -0.5 * std::log(xx + 1) - 0.5 * n * std::log(kPi) + std::lgamma((n + 3) / 2) -
         std::lgamma(1.5) - (n + 3) / 2 * std::log(R);
}

std::string Fixed5(double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.5lf", v);
  return buffer;
}

// Four columns, five observations; column 1 is the response, all ones.
trellin_test::Matrix SmallRows() {
  return {{0.3, 1, -1.2, 2.0},
          {-0.7, 1, 0.4, 1.1},
          {1.9, 1, 0.8, -0.3},
          {0.2, 1, -2.2, 0.9},
          {-1.1, 1, 1.5, 0.6}};
}

}  // namespace

TEST(HybridSearch, OnlyTheResponseConvergesInOneCycleWithoutDrawing) {
  SearchRun run({{1.0}, {1.0}}, 0, 3, 25, 4);
  // -ln(pi) - 2 ln 3 for y = (1, 1).
  EXPECT_EQ(run.reg, "-3.34195\t1.00000\t-1\t-1\t-1\n");
  EXPECT_EQ(run.console, Steps(1));
  EXPECT_EQ(run.probs, std::vector<double>{0.0});
  EXPECT_NEAR(run.best, -std::log(kPi) - 2 * std::log(3.0), 1e-12);
  EXPECT_EQ(run.gs.lastSearch().cycles, 1);
  EXPECT_TRUE(run.gs.lastSearch().converged);
  EXPECT_EQ(run.gs.lastSearch().retained, 1);
  EXPECT_EQ(DrawsTaken(run.gs.stream()), 0);
}

TEST(HybridSearch, SettingsThatKeepTheChainOnTheEmptySet) {
  struct Case {
    const char* name;
    int maxRegressors, iterations, replicates, maxCycles;
    int cycles;
    bool converged;
    double predictorProb;
    const char* weight;  // never normalised when no chain runs
    int draws;
  } cases[] = {
      // Cycle 1 moves the probabilities from 1.0 to 0.0, cycle 2 keeps them.
      // Each sweep draws once per predictor and records nothing; each of the
      // 3 local steps of a pass draws its uniform: 2 * 3 * 2 * (3 + 3).
      {"maxRegressors0", 0, 2, 3, 0, 2, true, 0.0, "1.00000", 72},
      {"maxCycles1", 0, 2, 3, 1, 1, false, 0.0, "1.00000", 36},
      {"replicates0", 2, 5, 0, 0, 1, true, 1.0, "0.00000", 0},
      {"iterations0", 2, 0, 2, 0, 2, true, 0.0, "1.00000", 0},
  };
  const trellin_test::Matrix rows = SmallRows();
  std::vector<double> y;
  for (const std::vector<double>& r : rows) y.push_back(r[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchRun run(rows, 1, c.maxRegressors, c.iterations, c.replicates, c.maxCycles);
    std::string fillers;
    for (int i = 0; i < c.maxRegressors; i++) fillers += "\t-1";
    EXPECT_EQ(run.reg, Fixed5(EmptyScore(y)) + "\t" + c.weight + fillers + "\n");
    EXPECT_EQ(run.console, Steps(c.cycles));
    EXPECT_EQ(run.probs,
              (std::vector<double>{c.predictorProb, 0.0, c.predictorProb, c.predictorProb}));
    EXPECT_EQ(run.gs.lastSearch().cycles, c.cycles);
    EXPECT_EQ(run.gs.lastSearch().converged, c.converged);
    EXPECT_EQ(run.gs.lastSearch().retained, 1);
    EXPECT_EQ(DrawsTaken(run.gs.stream()), c.draws);
  }
}

TEST(HybridSearch, EqualMovesAreDrawnLaterRecordedFirst) {
  // Columns 0 and 1 are both copies of the response (column 2), so their
  // additions score the same, about 29 above staying (weight 0). Seed
  // 7777777 gives the outputs 3052271351, 2688086682, 3287970539: the sweep
  // scores column 1 (slot 1), then column 0 (slot 2); the moves stand as
  // stay, slot 2, slot 1, the table is {0, 0, 0.5, 1}, and u = 0.7655
  // selects slot 1. The chain moves to {1} and, at most one regressor
  // wide, never leaves it: phase 2 offers only the deletion, of weight 0.
  // Cycle 1 changes the probabilities by 1, cycle 2 by 0. Draws per cycle:
  // 2 picks and 1 uniform in the sweep, 1 uniform in each of 2 local steps.
  trellin_test::Matrix rows;
  std::vector<double> y;
  for (int i = 1; i <= 10; i++) {
    rows.push_back({double(i), double(i), double(i)});
    y.push_back(i);
  }
  SearchRun run(rows, 2, 1, 1, 1);
  EXPECT_EQ(run.reg, Fixed5(OneRegressorScore(y, y)) + "\t1.00000\t2\n");
  EXPECT_GT(OneRegressorScore(y, y) - EmptyScore(y), 14.0);
  EXPECT_EQ(run.console, Steps(2));
  EXPECT_EQ(run.probs, (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_NEAR(run.best, OneRegressorScore(y, y), 1e-9);
  EXPECT_EQ(DrawsTaken(run.gs.stream()), 10);
}

TEST(HybridSearch, RepeatableAndConsistentWithItsModelList) {
  // Twelve columns, nine observations; the last is 2 x3 - 1.5 x7 + noise.
  trellin_test::Matrix rows;
  unsigned state = 12345u;
  auto uniform = [&state]() {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65536.0 - 0.5;
  };
  for (int i = 0; i < 9; i++) {
    std::vector<double> row;
    for (int j = 0; j < 11; j++) row.push_back(4 * uniform());
    row.push_back(2 * row[3] - 1.5 * row[7] + 0.2 * uniform());
    rows.push_back(row);
  }
  const int w = 3, response = 11;
  SearchRun first(rows, response, w, 3, 2, 30);
  SearchRun second(rows, response, w, 3, 2, 30);
  EXPECT_EQ(first.reg, second.reg);
  EXPECT_EQ(first.console, second.console);
  EXPECT_EQ(first.probs, second.probs);
  EXPECT_EQ(first.console, Steps(first.gs.lastSearch().cycles));
  EXPECT_TRUE(first.gs.lastSearch().converged);
  EXPECT_GT(first.gs.lastSearch().retained, 3);

  // Every line: score, weight, the regressors and -1 fillers to w fields,
  // best first, within a factor of ten of the best; the score is the set's.
  std::istringstream lines(first.reg);
  std::string line;
  std::vector<double> summed(rows[0].size(), 0.0);
  double bestScore = 0.0, previous = 0.0, weights = 0.0;
  int count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    double score = 0.0, weight = 0.0;
    fields >> score >> weight;
    RegressorSet set;
    int index = 0, filled = 0;
    while (fields >> index) {
      filled++;
      if (index == -1) continue;
      ASSERT_GE(index, 1);
      ASSERT_NE(index - 1, response);
      EXPECT_TRUE(set.insert(index - 1));
      summed[index - 1] += weight;
    }
    EXPECT_EQ(filled, w);
    if (count == 0) bestScore = score;
    if (count > 0) {
      EXPECT_LE(score, previous);
    }
    EXPECT_GT(std::exp(score - bestScore), 0.1 - 1e-4);
    EXPECT_NEAR(first.gs.scoreSet(response, set, first.data), score, 1e-5);
    previous = score;
    weights += weight;
    count++;
  }
  EXPECT_EQ(count, first.gs.lastSearch().retained);
  EXPECT_NEAR(weights, 1.0, 1e-4);
  for (size_t v = 0; v < summed.size(); v++) EXPECT_NEAR(first.probs[v], summed[v], 1e-4) << v;
  EXPECT_GT(first.probs[3], 0.9);
  EXPECT_GT(first.probs[7], 0.9);
}

namespace {

// The score of a set (a = 1, delta = 2), computed in long double through a
// Cholesky factor of M = X'X + I, independently of the scorers.
double EnumeratedScore(const trellin_test::Matrix& rows, int response,
                       const std::vector<int>& set) {
  const int n = static_cast<int>(rows.size()), k = static_cast<int>(set.size());
  long double S = 1;
  for (int r = 0; r < n; r++) S += static_cast<long double>(rows[r][response]) * rows[r][response];
  std::vector<long double> L(static_cast<size_t>(k) * k, 0), w(k, 0);
  for (int i = 0; i < k; i++) {
    for (int r = 0; r < n; r++)
      w[i] += static_cast<long double>(rows[r][set[i]]) * rows[r][response];
    for (int j = 0; j <= i; j++) {
      long double sum = i == j ? 1 : 0;
      for (int r = 0; r < n; r++)
        sum += static_cast<long double>(rows[r][set[i]]) * rows[r][set[j]];
      L[i * k + j] = sum;
    }
  }
  long double logdet = 0, Q = 0;
  for (int j = 0; j < k; j++) {
    for (int p = 0; p < j; p++) L[j * k + j] -= L[j * k + p] * L[j * k + p];
    L[j * k + j] = std::sqrt(L[j * k + j]);
    logdet += 2 * std::log(L[j * k + j]);
    for (int i = j + 1; i < k; i++) {
      for (int p = 0; p < j; p++) L[i * k + j] -= L[i * k + p] * L[j * k + p];
      L[i * k + j] /= L[j * k + j];
    }
    for (int p = 0; p < j; p++) w[j] -= L[j * k + p] * w[p];
    w[j] /= L[j * k + j];
    Q += w[j] * w[j];
  }
  const long double nn = n;
  return static_cast<double>(-logdet / 2 - nn / 2 * std::log(kPi) + std::lgamma((nn + 2 + k) / 2) -
                             std::lgamma((2 + k) / 2.0L) - (nn + 2 + k) / 2 * std::log(S - Q));
}

}  // namespace

// An exact tie between different models: with a column repeated, a model
// and the one that holds the other copy instead score the same bits. Each
// model is retained once, and the inclusion probabilities are those of the
// models within the window, all of them enumerated here: with the tie only
// half tested, the same few models came back hundreds of times and the
// copies' probabilities halved.
TEST(HybridSearch, ARepeatedColumnKeepsEachModelOnceWithTheEnumeratedProbabilities) {
  // The 50 x 10 example data (response last), column 5 repeated before the
  // response.
  std::ifstream in(TRELLIN_UNBOUNDED_DATA_FILE);
  trellin_test::Matrix rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    if (row.empty()) continue;
    row.insert(row.end() - 1, row[4]);
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 50u);
  ASSERT_EQ(rows[0].size(), 11u);
  const int response = 10, predictors = 10;
  SearchRun run(rows, response, predictors, 25, 4);

  std::istringstream lines(run.reg);
  std::set<std::vector<int>> models;
  int count = 0;
  for (std::string line; std::getline(lines, line); count++) {
    std::istringstream fields(line);
    double score = 0.0, weight = 0.0;
    fields >> score >> weight;
    std::vector<int> set;
    for (int index; fields >> index;)
      if (index != -1) set.push_back(index - 1);
    EXPECT_TRUE(models.insert(set).second) << line;
  }
  EXPECT_EQ(count, run.gs.lastSearch().retained);

  // Every subset of the ten predictors, its weight when within a factor of
  // ten of the best.
  std::vector<double> scores(1 << predictors);
  double best = -1e300;
  for (int mask = 0; mask < (1 << predictors); mask++) {
    std::vector<int> set;
    for (int v = 0; v < predictors; v++)
      if (mask >> v & 1) set.push_back(v);
    scores[mask] = EnumeratedScore(rows, response, set);
    best = std::max(best, scores[mask]);
  }
  std::vector<double> probs(predictors, 0.0);
  double total = 0.0;
  int within = 0;
  for (int mask = 0; mask < (1 << predictors); mask++) {
    const double w = std::exp(scores[mask] - best);
    if (!(w > 0.1)) continue;
    within++;
    total += w;
    for (int v = 0; v < predictors; v++)
      if (mask >> v & 1) probs[v] += w;
  }
  EXPECT_EQ(count, within);
  for (int v = 0; v < predictors; v++) EXPECT_NEAR(run.probs[v], probs[v] / total, 1e-9) << v;
  EXPECT_NEAR(probs[4] / total, probs[9] / total, 1e-12);  // the two copies
  EXPECT_GT(probs[4] / total, 0.7);
}
