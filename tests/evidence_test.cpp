// The credible sets and the log Bayes factors of --credible-sets, against
// scores solved from scratch in the test (Gauss-Jordan, the formula written
// out) and the construction applied by hand to the run's own window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/credible_sets.h"
#include "core/io/input_error.h"
#include "inference_support.h"
#include "planted_data.h"
#include "program_runner.h"
#include "test_support.h"

namespace {

using namespace inference_support;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;

// Splits each line at its tabs, header line included. A field that is empty at the end of a line
// is dropped, since getline finds nothing after the last tab, so rows can differ in length and a
// caller must check the size before reading a last column that may be empty.
std::vector<std::vector<std::string>> ReadTable(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, '\t')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// "V3" -> 2.
int Column(const std::string& name) { return std::stoi(name.substr(1)) - 1; }

// Pearson correlation of two columns. The sums are left undivided by n because the divisor cancels
// in the quotient. A constant column gives 0 / 0, so both columns must vary.
double Correlation(const Data& d, int a, int b) {
  double ma = 0, mb = 0;
  for (int r = 0; r < d.n; r++) ma += d.col(a)[r], mb += d.col(b)[r];
  ma /= d.n;
  mb /= d.n;
  double sab = 0, saa = 0, sbb = 0;
  for (int r = 0; r < d.n; r++) {
    const double u = d.col(a)[r] - ma, v = d.col(b)[r] - mb;
    sab += u * v, saa += u * u, sbb += v * v;
  }
  return sab / std::sqrt(saa * sbb);
}

// Eight candidates, n = 40: column 1 a near copy of column 0 (correlation
// about 0.95), y = 1.5 x0 + 0.8 x4 + noise, so one signal's mass splits over the
// pair; plain scores (no intercept, uniform prior, a = 1, d = 2).
TEST(CredibleSets, TheConstructionOnTheWindowAndItsSwapsAgainstScoresSolvedFromScratch) {
  const int n = 40, p = 8;
  std::mt19937_64 gen(2024);
  std::normal_distribution<double> z(0.0, 1.0);
  Data d;
  d.n = n;
  d.p = p;
  d.x.resize(n * p);
  for (double& v : d.x) v = z(gen);
  // The values lie column by column, so column 1 starts at n. The right side still reads the
  // independent draw that is being replaced: the variance becomes 0.95^2 + 0.3^2 = 0.9925, and the
  // correlation 0.95 / sqrt(0.9925), about 0.954.
  for (int r = 0; r < n; r++) d.x[n + r] = 0.95 * d.x[r] + 0.3 * d.x[n + r];
  d.y.resize(n);
  for (int r = 0; r < n; r++) d.y[r] = 1.5 * d.col(0)[r] + 0.8 * d.col(4)[r] + z(gen);
  std::vector<std::vector<double>> rows(n, std::vector<double>(p + 1));
  // The program reads one observation per line with the response last, so the columns are turned
  // into rows here and y becomes the ninth variable.
  for (int r = 0; r < n; r++) {
    for (int j = 0; j < p; j++) rows[r][j] = d.col(j)[r];
    rows[r][p] = d.y[r];
  }
  ScratchDir dir;
  const std::string data = dir / "pair.txt";
  testing_support::WriteFile(data, trellin_test::FormatMatrix(rows));
  // Takes its set by value and sorts the copy, so callers may append a column at the end without
  // keeping the order.
  auto score = [&](std::vector<int> s) {
    std::sort(s.begin(), s.end());
    const Solved solved = SolveSet(d, d.y, s, 1.0);
    return Formula(n, static_cast<int>(s.size()), 1.0, 2.0, solved.logdet, solved.R);
  };

  // Summed over all the levels, not reset for each one.
  int impure = 0;
  for (const char* level : {"0.9", "0.5", "0.999"}) {
    const std::string prefix = std::string("cs") + level;
    const ProgramRun run = RunProgram(
        "trellin-unbounded",
        {data, "--credible-sets", level, "--threads", "3", "--quiet", "--report", "--output-prefix",
         prefix},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stem = dir / (prefix + ".9.39");
    // The window as the run kept it.
    std::vector<std::pair<std::set<int>, double>> window;
    for (const auto& row : ReadTable(stem + ".models.tsv")) {
      if (row[0] == "rank") continue;
      std::set<int> m;
      // The empty model has no terms, and ReadTable drops an empty last field, so its row may be
      // too short to hold column 5.
      std::istringstream terms(row.size() > 5 ? row[5] : "");
      std::string t;
      while (std::getline(terms, t, '+')) m.insert(Column(t));
      window.push_back({m, std::stod(row[1])});
    }
    ASSERT_FALSE(window.empty());
    const std::set<int> best = window[0].first;
    // The search found the best of the 256 models.
    double top = -HUGE_VAL;
    for (const auto& s : Subsets(p, p)) top = std::max(top, score(s));
    EXPECT_NEAR(score(std::vector<int>(best.begin(), best.end())), top, 1e-9);
    // The checks below rely on this set: signal 0 is the column with the near copy, and signal 4
    // has none.
    ASSERT_EQ(best, std::set<int>({0, 4}));

    // Each variable's log Bayes factor.
    const double sb = score(std::vector<int>(best.begin(), best.end()));
    int listed = 0;
    for (const auto& row : ReadTable(stem + ".pip.tsv")) {
      if (row[0] == "variable") {
        ASSERT_EQ(row.back(), "log_bf");
        continue;
      }
      const int v = std::stoi(row[0]) - 1;
      // erase returns 0 when v is not in the best model, and then v is inserted: each variable is
      // compared through the model that differs from the best in it alone.
      std::set<int> toggled = best;
      if (!toggled.erase(v)) toggled.insert(v);
      const double other = score(std::vector<int>(toggled.begin(), toggled.end()));
      // The sign is that of the model with v minus the model without it. For v = 0 that is {0, 4}
      // minus {4}; for v = 1 it is {0, 1, 4} minus {0, 4}.
      EXPECT_NEAR(std::stod(row.back()), best.count(v) ? sb - other : other - sb, 1e-8) << v;
      listed++;
    }
    EXPECT_EQ(listed, p);

    // The sets, built by hand.
    std::vector<trellin::CredibleSetRow> got;
    ASSERT_TRUE(trellin::ReadCredibleSetsFile(stem + ".cs.tsv", &got));
    // Runs on through the file's rows across all sets, so rows must come set by set in ascending
    // order of the signal's column; the check after the loop finds any left over.
    size_t at = 0;
    int number = 0;
    for (int j : best) {
      number++;
      std::set<int> rest = best;
      rest.erase(j);
      // Weights are relative to the best model, which counts as 1 for j. Every column outside the
      // best model gets the score of the swap that puts it in j's place, whether or not the window
      // kept that model.
      std::map<int, double> w;  // exp(score - sb)
      w[j] = 1.0;
      for (int k = 0; k < p; k++) {
        if (best.count(k)) continue;
        std::vector<int> s(rest.begin(), rest.end());
        s.push_back(k);
        w[k] = std::exp(score(s) - sb);
      }
      // Window models that hold the rest of the best model add to these weights; the best itself,
      // at index 0, is already counted.
      for (size_t i = 1; i < window.size(); i++) {
        const std::set<int>& m = window[i].first;
        if (!std::includes(m.begin(), m.end(), rest.begin(), rest.end())) continue;
        std::vector<int> added;
        for (int v : m)
          if (!best.count(v)) added.push_back(v);
        const double weight = std::exp(window[i].second - sb);
        if (m.count(j) && !added.empty()) w[j] += weight;
        // A model without j shares its weight equally among its added columns: for j = 0, {1, 2,
        // 4} gives half to 1 and half to 2. With one added column, as in {1, 4}, it is the swap
        // already scored above and would count twice.
        if (!m.count(j) && added.size() > 1)
          for (int v : added) w[v] += weight / added.size();
      }
      double total = 0.0;
      for (const auto& e : w) total += e.second;
      std::vector<int> order;
      for (const auto& e : w) order.push_back(e.first);
      // The map yields columns in ascending order and the sort is stable, so equal weights keep
      // the lower column first.
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return w[a] > w[b]; });
      std::vector<int> members;
      double cumulative = 0.0, held = 0.0;
      for (int v : order) {
        members.push_back(v);
        cumulative += w[v] / total;
        held += w[v];
        // The member that reaches the level is kept. At 0.9, shares of 0.85, 0.10 and 0.05 give
        // two members, with 0.95 held.
        if (cumulative >= std::stod(level)) break;
      }
      // The smallest absolute correlation over all pairs; a set of one member has no pair and
      // stays at 1.
      double purity = 1.0;
      for (size_t a = 0; a < members.size(); a++)
        for (size_t b = a + 1; b < members.size(); b++)
          purity = std::min(purity, std::fabs(Correlation(d, members[a], members[b])));
      // The members' summed weight against the model without the signal. held is not divided by
      // total, so a lone j with weight 1 gives sb - score(rest), its own log Bayes factor from the
      // table above.
      const double logBf = std::log(held) - (score(std::vector<int>(rest.begin(), rest.end())) - sb);
      double sum = 0.0;
      for (int v : members) {
        ASSERT_LT(at, got.size());
        const trellin::CredibleSetRow& r = got[at++];
        sum += w[v] / total;
        EXPECT_EQ(r.set, number);
        EXPECT_EQ(r.signal, "V" + std::to_string(j + 1));
        EXPECT_EQ(r.variable, v + 1) << "set " << number;
        EXPECT_NEAR(r.weight, w[v] / total, 1e-10);
        EXPECT_NEAR(r.cumulative, sum, 1e-10);
        EXPECT_NEAR(r.purity, purity, 1e-10);
        EXPECT_NEAR(r.logBayesFactor, logBf, 1e-8);
        EXPECT_EQ(r.impure, purity < 0.5);
        impure += r.impure;
      }
      // At 0.9 the true column and its near copy come back as one set.
      if (j == 0 && std::string(level) == "0.9") {
        EXPECT_EQ(std::set<int>(members.begin(), members.end()), std::set<int>({0, 1}));
        // The copy must carry real weight, not just slip in as the last member needed to reach the
        // level.
        EXPECT_GT(w[1] / total, 0.05) << w[0] / total;
      }
    }
    EXPECT_EQ(at, got.size());
    // The report shows the sets.
    const std::string page = ReadFile(stem + ".report.html");
    EXPECT_NE(page.find("<h2>Credible sets</h2>"), std::string::npos);
    EXPECT_NE(page.find("<td>V1 ("), std::string::npos);
    if (std::string(level) == "0.999") {
      // At 0.999 a set reaches into columns unrelated to its signal: it is
      // impure, written and flagged.
      EXPECT_GT(impure, 0);
      EXPECT_NE(page.find("impure: purity below 0.5"), std::string::npos);
    }
  }
}

// An impure set is flagged, not hidden; the file reads back what it wrote,
// quoted names included; a level outside (0, 1) is refused.
TEST(CredibleSets, TheFileRoundTripsAndBadLevelsAreRefused) {
  ScratchDir dir;
  std::vector<trellin::CredibleSetRow> rows(2);
  // The tab in the signal and the quotes in the name would break a plain split at tabs, so they
  // test the file's quoting.
  rows[0] = {1, "a\tb", 3, "x \"y\"", 0.75, 0.75, 0.25, 4.5, true};
  rows[1] = {1, "a\tb", 9, "z", 0.25, 1.0, 0.25, 4.5, true};
  trellin::OutputFile file(dir / "t.cs.tsv");
  ASSERT_TRUE(trellin::WriteCredibleSetsFile(file, rows));
  ASSERT_TRUE(file.Place());
  std::vector<trellin::CredibleSetRow> back;
  ASSERT_TRUE(trellin::ReadCredibleSetsFile(dir / "t.cs.tsv", &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].signal, "a\tb");
  EXPECT_EQ(back[0].name, "x \"y\"");
  EXPECT_EQ(back[1].variable, 9);
  EXPECT_EQ(back[1].cumulative, 1.0);
  EXPECT_TRUE(back[1].impure);
  // A file that does not exist is reported by the return value, while a malformed one throws, as
  // below.
  EXPECT_FALSE(trellin::ReadCredibleSetsFile(dir / "none.cs.tsv", &back));
  testing_support::WriteFile(dir / "bad.cs.tsv",
                             ReadFile(dir / "t.cs.tsv") + "1\tz\t9\tz\t0.1\t1\t0.2\t3\t2\n");
  try {
    trellin::ReadCredibleSetsFile(dir / "bad.cs.tsv", &back);
    ADD_FAILURE() << "an impure flag of 2 was read";
  } catch (const trellin::InputError& e) {
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
  }

  const std::string data = TRELLIN_UNBOUNDED_DATA_FILE;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--credible-sets", "1"}, 2, "trellin-unbounded: --credible-sets 1: accepted values are numbers greater than 0 and less than 1"},
      {{"--credible-sets", "0"}, 2, "trellin-unbounded: --credible-sets 0: accepted values"},
      {{"--credible-sets", "high"}, 2, "trellin-unbounded: --credible-sets high: accepted values"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {data, "--max-regressors", "3", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    // rfind from position 0 matches only at the start, so an expected text may be just the
    // beginning of the message.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  }
  const ProgramRun ix = RunProgram("trellin-ix", {"--credible-sets"}, dir);
  EXPECT_EQ(ix.status, 2) << ix.err;
}

}  // namespace
