// The inference options in the programs: the exact enumeration against a
// brute force of its own, the model prior in the move scorer, the hybrid
// search's window against the enumeration's, invariance to units and
// origins, the uniform prior's bits, the note, and the refusals. Expected
// values come from from-scratch solves in this file (tests/inference_support.h)
// and hand-written prior weights.
#include "core/run/inference_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/reference.h"
#include "core/model/terms.h"
#include "core/search/exact.h"
#include "core/search/movescorer.h"
#include "inference_support.h"
#include "program_runner.h"
#include "test_support.h"

namespace {

using namespace inference_support;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;
using trellin_test::Matrix;

// ---------------------------------------------------------------------------
// Data and files.
// ---------------------------------------------------------------------------

// Observations of p candidates, correlated neighbour to neighbour (rho),
// and a response from a few of them (effects per unit of the unscaled
// candidates), its last column. spread: the candidates written on scales
// from 0.2 to 50 and away from 0, and the response shifted by 5.
Matrix Simulate(int n, int p, unsigned seed, double rho, const std::vector<double>& effects,
                bool spread) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  Matrix rows(n, std::vector<double>(p + 1));
  for (int r = 0; r < n; r++) {
    double previous = z(gen);
    double y = spread ? 5.0 : 0.0;
    for (int j = 0; j < p; j++) {
      const double x = j == 0 ? previous : rho * previous + std::sqrt(1 - rho * rho) * z(gen);
      previous = x;
      if (j < static_cast<int>(effects.size())) y += effects[j] * x;
      // Scales from 0.2 to 50 and origins away from 0, when spread.
      rows[r][j] = spread ? (j + 1.0) * (j % 2 ? 10.0 : 0.2) * x + 3.0 * j : x;
    }
    rows[r][p] = y + z(gen);
  }
  return rows;
}

std::string Format(const Matrix& rows) { return trellin_test::FormatMatrix(rows); }

struct RegLine {
  double score, weight;
  std::vector<int> set;  // 0-based
};

std::vector<RegLine> ReadReg(const std::string& text) {
  std::vector<RegLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    RegLine r;
    fields >> r.score >> r.weight;
    for (int v; fields >> v;)
      if (v >= 1) r.set.push_back(v - 1);
    lines.push_back(r);
  }
  return lines;
}

// The rows of a tab-separated file after its header, as numbers; header
// into *header.
std::vector<std::vector<double>> ReadTable(const std::string& text, std::string* header) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, *header);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, '\t');)
      row.push_back(std::strtod(f.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// The brute force: every set scored from scratch.
// ---------------------------------------------------------------------------

struct Options {
  bool intercept = false, standardize = false;
  enum { kUniform, kBinomial, kBetaBinomial } prior = kUniform;
  double P = 0.5;
  double window = 10.0;  // the window's factor
};

// The log prior weight of one set of k among p, written out.
double HandPrior(const Options& o, int k, int p) {
  switch (o.prior) {
    case Options::kUniform:
      return 0.0;
    case Options::kBinomial:
      return k * std::log(o.P) + (p - k) * std::log(1.0 - o.P);
    case Options::kBetaBinomial:
      return -std::log(p + 1.0) - LogChoose(p, k);
  }
  return 0.0;
}

struct Brute {
  struct Set {
    std::vector<int> members;
    double score;
    Solved solved;
  };
  std::vector<Set> all;
  std::vector<int> window;  // indices into all, best first
  double best = 0.0;
  std::vector<double> sx;  // the columns' scale factors, and the response's
  double sy = 1.0;
  int nEff = 0;
};

Brute BruteForce(const Matrix& rows, int kmax, const Options& o) {
  const int n = static_cast<int>(rows.size()), p = static_cast<int>(rows[0].size()) - 1;
  Data d;
  d.n = n;
  d.p = p;
  d.x.assign(static_cast<size_t>(n) * p, 0.0);
  d.y.assign(n, 0.0);
  Brute out;
  auto transform = [&](std::vector<double> c, double* scale) {
    double mean = 0.0;
    for (double v : c) mean += v / n;
    if (o.intercept)
      for (double& v : c) v -= mean;
    *scale = 1.0;
    if (o.standardize) {
      double ss = 0.0;
      for (double v : c) ss += (v - (o.intercept ? 0.0 : mean)) * (v - (o.intercept ? 0.0 : mean));
      *scale = std::sqrt(ss / n);
      for (double& v : c) v /= *scale;
    }
    return c;
  };
  for (int j = 0; j <= p; j++) {
    std::vector<double> c(n);
    for (int r = 0; r < n; r++) c[r] = rows[r][j];
    double scale = 1.0;
    c = transform(c, &scale);
    if (j < p) {
      std::copy(c.begin(), c.end(), d.x.begin() + static_cast<size_t>(j) * n);
      out.sx.push_back(scale);
    } else {
      d.y = c;
      out.sy = scale;
    }
  }
  out.nEff = o.intercept ? n - 1 : n;
  const double constant = o.intercept ? -0.5 * std::log(static_cast<double>(n)) : 0.0;
  out.best = -INFINITY;
  for (const std::vector<int>& set : Subsets(p, kmax)) {
    Brute::Set s;
    s.members = set;
    s.solved = SolveSet(d, d.y, set, 1.0);
    const int k = static_cast<int>(set.size());
    s.score =
        Formula(out.nEff, k, 1.0, 2.0, s.solved.logdet, s.solved.R) + constant + HandPrior(o, k, p);
    out.best = std::max(out.best, s.score);
    out.all.push_back(s);
  }
  for (size_t i = 0; i < out.all.size(); i++)
    if (std::exp(out.all[i].score - out.best) > 1.0 / o.window)
      out.window.push_back(static_cast<int>(i));
  std::sort(out.window.begin(), out.window.end(),
            [&](int a, int b) { return out.all[a].score > out.all[b].score; });
  return out;
}

// The model average over the sets listed (all when list is empty): per
// variable pip, mean, sd, conditional mean in the data's units; and the
// size posterior.
struct Average {
  std::vector<double> pip, mean, sd, cond, size;
};

Average ModelAverage(const Brute& b, const std::vector<int>& list, int p, int kmax) {
  std::vector<int> sets = list;
  if (sets.empty())
    for (size_t i = 0; i < b.all.size(); i++) sets.push_back(static_cast<int>(i));
  double total = 0.0;
  for (int i : sets) total += std::exp(b.all[i].score - b.best);
  Average a;
  a.pip.assign(p, 0.0);
  a.mean.assign(p, 0.0);
  a.size.assign(kmax + 1, 0.0);
  std::vector<double> second(p, 0.0);
  for (int i : sets) {
    const Brute::Set& s = b.all[i];
    const double w = std::exp(s.score - b.best) / total;
    const int k = static_cast<int>(s.members.size());
    const double nu = b.nEff + 2.0 + k;
    a.size[k] += w;
    for (int t = 0; t < k; t++) {
      const int j = s.members[t];
      const double f = b.sy / b.sx[j];
      const double beta = s.solved.b[t] * f;
      a.pip[j] += w;
      a.mean[j] += w * beta;
      second[j] += w * (beta * beta + s.solved.R / (nu - 2.0) * s.solved.minvDiag[t] * f * f);
    }
  }
  for (int j = 0; j < p; j++) {
    a.sd.push_back(std::sqrt(second[j] - a.mean[j] * a.mean[j]));
    a.cond.push_back(a.pip[j] > 0.0 ? a.mean[j] / a.pip[j] : NAN);
  }
  return a;
}

// ---------------------------------------------------------------------------
// The enumerate strategy through the program.
// ---------------------------------------------------------------------------

TEST(EnumerateStrategy, WritesTheBruteForceWindowCoefficientsAndSizes) {
  const int p = 5, n = 12;
  const Matrix rows = Simulate(n, p, 7, 0.6, {0.9, 0.0, -0.6}, true);
  Options plain, full, binomial, scaled, wide;
  wide.window = 1000.0;
  full.intercept = full.standardize = true;
  full.prior = Options::kBetaBinomial;
  binomial.intercept = true;
  binomial.prior = Options::kBinomial;
  binomial.P = 0.3;
  scaled.standardize = true;
  const struct Case {
    Options options;
    std::vector<std::string> args;
    int kmax;
  } cases[] = {
      {plain, {}, 3},
      {full, {"--intercept", "--standardize", "--model-prior", "beta-binomial"}, 5},
      {binomial, {"--intercept", "--model-prior", "binomial:0.3"}, 4},
      {scaled, {"--standardize"}, 2},
      {wide, {"--window", "1000"}, 3},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteFile(dir / "d.txt", Format(rows));
    std::vector<std::string> args = {"d.txt",   "--strategy",       "enumerate",
                                     "--quiet", "--max-regressors", std::to_string(c.kmax)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const std::string stem = dir / ("d.txt.6." + std::to_string(c.kmax));
    const Brute b = BruteForce(rows, c.kmax, c.options);

    // The window, best first, with its weights.
    const std::vector<RegLine> reg = ReadReg(ReadFile(stem + ".reg"));
    ASSERT_EQ(b.window.size(), reg.size());
    double total = 0.0;
    for (int i : b.window) total += std::exp(b.all[i].score - b.best);
    for (size_t l = 0; l < reg.size(); l++) {
      const Brute::Set& s = b.all[b.window[l]];
      EXPECT_EQ(s.members, reg[l].set) << l;
      EXPECT_NEAR(s.score, reg[l].score, 5.1e-6) << l;
      EXPECT_NEAR(std::exp(s.score - b.best) / total, reg[l].weight, 5.1e-6) << l;
    }
    const Average window = ModelAverage(b, b.window, p, c.kmax);
    const Average all = ModelAverage(b, {}, p, c.kmax);

    // The coefficient file: every candidate, window and all-set columns.
    std::string header;
    const std::vector<std::vector<double>> coef = ReadTable(ReadFile(stem + ".coef.tsv"), &header);
    EXPECT_EQ("variable\tpip\tpost_mean\tpost_sd\tcond_mean\tpip_all", header);
    ASSERT_EQ(static_cast<size_t>(p), coef.size());
    for (int j = 0; j < p; j++) {
      SCOPED_TRACE("variable " + std::to_string(j + 1));
      ASSERT_EQ(6u, coef[j].size());
      EXPECT_EQ(j + 1, coef[j][0]);
      EXPECT_TRUE(Near(window.pip[j], coef[j][1], 1e-9)) << coef[j][1];
      EXPECT_TRUE(Near(window.mean[j], coef[j][2], 1e-8)) << coef[j][2];
      EXPECT_TRUE(Near(window.sd[j], coef[j][3], 1e-7)) << coef[j][3];
      if (window.pip[j] > 0.0) {
        EXPECT_TRUE(Near(window.cond[j], coef[j][4], 1e-8)) << coef[j][4];
      } else {
        EXPECT_TRUE(std::isnan(coef[j][4]));
      }
      EXPECT_TRUE(Near(all.pip[j], coef[j][5], 1e-9)) << coef[j][5];
    }
    // The .var file: the window's probabilities.
    std::istringstream var(ReadFile(stem + ".var"));
    for (int response, v; var >> response >> v;) {
      double pip = 0.0;
      var >> pip;
      EXPECT_EQ(6, response);
      EXPECT_NEAR(window.pip[v - 1], pip, 5.1e-6);
    }
    // The size file, window and every set.
    const std::vector<std::vector<double>> size = ReadTable(ReadFile(stem + ".size.tsv"), &header);
    EXPECT_EQ("size\tprobability\tprobability_all", header);
    ASSERT_EQ(static_cast<size_t>(c.kmax + 1), size.size());
    for (int k = 0; k <= c.kmax; k++) {
      EXPECT_EQ(k, size[k][0]);
      EXPECT_TRUE(Near(window.size[k], size[k][1], 1e-9)) << k;
      EXPECT_TRUE(Near(all.size[k], size[k][2], 1e-9)) << k;
    }
  }

  // Without --quiet: the window's share of the mass and the mean size.
  ScratchDir dir;
  WriteFile(dir / "d.txt", Format(rows));
  const ProgramRun run = RunProgram("trellin-unbounded", {"d.txt", "--strategy", "enumerate"}, dir);
  ASSERT_EQ(0, run.status);
  EXPECT_EQ("Response [6] maxRegressors [11]\n", run.out);
  EXPECT_NE(std::string::npos,
            run.err.find("trellin-unbounded: response 6, maxRegressors 11: exact enumeration of 32 "
                         "models; the window of "))
      << run.err;
  EXPECT_NE(std::string::npos, run.err.find("posterior mean model size")) << run.err;
}

TEST(EnumerateStrategy, RefusalsExitTwoNamingTheOptionAndWriteNothing) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", Format(Simulate(6, 40, 3, 0.0, {1.0}, false)));
  const struct {
    std::vector<std::string> args;
    const char* start;
  } cases[] = {
      {{"--model-prior", "beta-binomial:0,1"},
       "trellin-unbounded: --model-prior beta-binomial:0,1: "},
      {{"--model-prior", "binomial:1.5"}, "trellin-unbounded: --model-prior binomial:1.5: "},
      {{"--model-prior", "flat"}, "trellin-unbounded: --model-prior flat: "},
      {{"--strategy", "enumerate", "--max-regressors", "30"},
       "trellin-unbounded: --strategy enumerate: exact enumeration"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"d.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(0u, run.err.find(c.start)) << run.err;
    EXPECT_EQ(1u, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_EQ(std::set<std::string>{"d.txt"}, dir.Entries());
  }
}

// ---------------------------------------------------------------------------
// The model prior in the move scorer.
// ---------------------------------------------------------------------------

TEST(ModelPriorInTheSearch, HierarchicalPriorCountsTheEligibleInteractions) {
  // Main effects 0, 1, 2 (1 is +-1, so its square is constant) and the
  // response, column 3.
  Matrix rows;
  std::mt19937_64 gen(5);
  std::normal_distribution<double> z(0.0, 1.0);
  for (int r = 0; r < 10; r++) rows.push_back({z(gen), r % 3 ? 1.0 : -1.0, z(gen), z(gen)});
  trellin::CData data;
  trellin_test::LoadData(data, rows);
  data.Allocate(trellin::InteractionWorkWidth(4));
  const int m = 3;
  const int t00 = trellin::EncodeTerm(m, 0, 0), t01 = trellin::EncodeTerm(m, 0, 1);
  trellin::RegressorSet set;
  for (int t : {0, 1, t01}) set.insert(t);
  const double P = 0.3, lp = std::log(P), lq = std::log(1 - P);
  // {0, 1, 0x1}: 2 of 3 main effects, 1 of the 2 eligible terms (0x0, 0x1;
  // 1x1 is constant).
  const struct {
    int toggle;  // -1: the set itself
    double prior;
  } cases[] = {
      {-1, 2 * lp + lq + lp + lq},
      {2, 3 * lp + lp + 4 * lq},  // 0x2, 1x2, 2x2 join the eligible terms
      {t00, 2 * lp + lq + 2 * lp},
      {t01, 2 * lp + lq + 2 * lq},
  };
  for (trellin::ScorerKind kind : {trellin::ScorerKind::kReference, trellin::ScorerKind::kFast}) {
    trellin::SearchSettings settings;
    settings.maxRegressors = 6;
    settings.options.terms = trellin::TermSpace::WithInteractions();
    settings.options.scorer = kind;
    settings.options.modelPrior.kind = trellin::ModelPrior::kBinomial;
    settings.options.modelPrior.p = P;
    trellin::MoveScorer scorer(data, 3, settings);
    trellin::SearchSettings uniformSettings = settings;
    uniformSettings.options.modelPrior = trellin::ModelPrior();
    trellin::MoveScorer uniform(data, 3, uniformSettings);
    scorer.SetCurrent(set);
    uniform.SetCurrent(set);
    trellin::ReferenceScorer reference(data, settings.prior);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.toggle);
      trellin::RegressorSet toggled = set;
      if (c.toggle >= 0 && !toggled.erase(c.toggle)) toggled.insert(c.toggle);
      const double marginal = c.toggle < 0 ? uniform.CurrentScore() : uniform.ScoreToggle(c.toggle);
      const double scored = c.toggle < 0 ? scorer.CurrentScore() : scorer.ScoreToggle(c.toggle);
      EXPECT_NEAR(c.prior, scored - marginal, 1e-12);
      // Uniform: the scorer's bits.
      if (kind == trellin::ScorerKind::kReference) {
        EXPECT_EQ(reference.Score(3, toggled), marginal);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The hybrid search against the enumeration.
// ---------------------------------------------------------------------------

struct Window {
  std::map<std::vector<int>, double> scores;
};

Window WindowOf(const trellin::CRegression& list) {
  Window w;
  for (const trellin::CRegression* e = list.next; e != nullptr; e = e->next)
    w.scores[e->regressors.members()] = e->logpost;
  return w;
}

TEST(EnumerateStrategy, HybridWindowMatchesTheEnumerationOnFifteenCorrelatedCandidates) {
  // 15 candidates, AR(1) rho 0.7, n = 50; three of them carry the signal.
  // On every data set the search keeps only models of the exact window,
  // with their exact scores; on the first (data seed 20) it keeps the whole
  // window. (How often a search keeps all of it: bench/window-recall.)
  for (unsigned seed : {20u, 11u, 12u, 13u}) {
    const Matrix rows =
        Simulate(50, 15, seed, 0.7, {0.0, 0.8, 0.0, 0.0, 0.5, 0.0, 0.0, -0.6}, false);
    const struct {
      bool transform;
      trellin::ModelPrior::Kind prior;
    } cases[] = {{false, trellin::ModelPrior::kUniform},
                 {true, trellin::ModelPrior::kBetaBinomial}};
    for (const auto& c : cases) {
      SCOPED_TRACE("data seed " + std::to_string(seed) +
                   (c.transform ? ", intercept, standardize, beta-binomial" : ", default"));
      trellin::CData data;
      trellin_test::LoadData(data, rows);
      if (c.transform) trellin::TransformData(data, true, true);
      trellin::CGibbsSampler GS;
      GS.SetChains(25, 4);
      trellin::SearchOptions options = trellin_test::OptionsOf(false, false, nullptr);
      options.scorer = trellin::ScorerKind::kFast;
      options.modelPrior.kind = c.prior;
      options.intercept = c.transform;
      GS.SetOptions(options);
      const trellin::SearchResult hybrid = GS.hybridSearch(15, data, 49);
      trellin::ExactResult exact;
      std::string message;
      ASSERT_TRUE(trellin::ExactSearch(GS.Settings(49), data, 15, exact, &message)) << message;
      EXPECT_EQ(uint64_t(1) << 15, exact.models);
      EXPECT_GT(exact.windowShare, 0.0);
      EXPECT_LE(exact.windowShare, 1.0);
      const Window h = WindowOf(*hybrid.retained), e = WindowOf(*exact.retained);
      EXPECT_NEAR(double(exact.best), double(hybrid.best), 5e-6);
      for (const auto& entry : h.scores) {
        ASSERT_EQ(1u, e.scores.count(entry.first));
        EXPECT_NEAR(e.scores.at(entry.first), entry.second, 5e-6);
      }
      if (seed != 20u) continue;
      EXPECT_GE(e.scores.size(), c.transform ? 3u : 10u);
      EXPECT_EQ(e.scores.size(), h.scores.size());
      for (int v = 0; v < 16; v++) EXPECT_NEAR(exact.probs[v], hybrid.probs[v], 1e-9) << v;
    }
  }
}

// ---------------------------------------------------------------------------
// The options end to end.
// ---------------------------------------------------------------------------

TEST(InferenceOptions, UniformPriorAndCoefficientFilesLeaveTheDefaultFilesAsTheyWere) {
  for (const char* program : {"trellin-unbounded", "trellin-ix"}) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    const ProgramRun plain = RunProgram(program, {"--output-prefix", "a", "--quiet"}, dir);
    const ProgramRun uniform = RunProgram(
        program, {"--output-prefix", "b", "--quiet", "--model-prior", "uniform", "--coefficients"},
        dir);
    ASSERT_EQ(0, plain.status);
    ASSERT_EQ(0, uniform.status);
    EXPECT_EQ("", uniform.err);
    const std::string run = std::string(program) == "trellin-ix" ? ".36.67" : ".10.49";
    for (const char* ext : {".reg", ".var"}) {
      const std::string a = ReadFile(dir / ("a" + run + ext)),
                        b = ReadFile(dir / ("b" + run + ext));
      EXPECT_FALSE(a.empty());
      EXPECT_EQ(a, b) << ext;
    }
    EXPECT_FALSE(ReadFile(dir / ("b" + run + ".coef.tsv")).empty());
    EXPECT_FALSE(ReadFile(dir / ("b" + run + ".size.tsv")).empty());
  }
}

TEST(InferenceOptions, InterceptAndStandardizeMakeTheSearchIgnoreUnitsAndOrigins) {
  // trellin on 8 candidates, and trellin-ix on 4 main effects, whose
  // interaction columns are formed from the transformed main effects.
  for (const char* program : {"trellin-unbounded", "trellin-ix-unbounded"}) {
    SCOPED_TRACE(program);
    const bool ix = std::string(program) == "trellin-ix-unbounded";
    const int p = ix ? 4 : 8;
    const Matrix rows = Simulate(30, p, 21, 0.5, {0.7, 0.0, -0.5}, false);
    Matrix moved = rows;
    for (auto& row : moved) {
      for (int j = 0; j < p; j++) row[j] = (j + 2.0) * 5.0 * row[j] + 8.0 - j;
      row[p] = 3.0 * row[p] - 2.0;
    }
    ScratchDir dir;
    WriteFile(dir / "a.txt", Format(rows));
    WriteFile(dir / "b.txt", Format(moved));
    const std::vector<std::string> options = {
        "--intercept",    "--standardize", "--model-prior",    "beta-binomial",
        "--coefficients", "--quiet",       "--max-regressors", "4"};
    for (const char* file : {"a.txt", "b.txt"}) {
      std::vector<std::string> args = {file};
      args.insert(args.end(), options.begin(), options.end());
      ASSERT_EQ(0, RunProgram(program, args, dir).status);
    }
    const std::string run = "." + std::to_string(p + 1) + ".4";
    const std::vector<RegLine> a = ReadReg(ReadFile(dir / ("a.txt" + run + ".reg")));
    const std::vector<RegLine> b = ReadReg(ReadFile(dir / ("b.txt" + run + ".reg")));
    ASSERT_GT(a.size(), 1u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t l = 0; l < a.size(); l++) {
      EXPECT_EQ(a[l].set, b[l].set) << l;
      EXPECT_NEAR(a[l].score, b[l].score, 2e-5) << l;
    }
    // Coefficients in the data's units: the moved main effects' are 3 / (5 (j + 2)) of the
    // first; an interaction's (per sd of its column) 3 times.
    std::string header;
    const auto ca = ReadTable(ReadFile(dir / ("a.txt" + run + ".coef.tsv")), &header);
    const auto cb = ReadTable(ReadFile(dir / ("b.txt" + run + ".coef.tsv")), &header);
    ASSERT_EQ(ca.size(), cb.size());
    ASSERT_EQ(static_cast<size_t>(ix ? p + p * (p + 1) / 2 : p), ca.size());
    for (size_t i = 0; i < ca.size(); i++) {
      const int term = static_cast<int>(ca[i][0]) - 1;
      const double f = term < p ? 3.0 / ((term + 2.0) * 5.0) : 3.0;
      EXPECT_NEAR(ca[i][1], cb[i][1], 1e-6) << i;
      EXPECT_NEAR(ca[i][2] * f, cb[i][2], 1e-6 * std::fabs(f) + 1e-12) << i;
      EXPECT_NEAR(ca[i][3] * f, cb[i][3], 1e-6 * std::fabs(f) + 1e-12) << i;
    }
  }
}

// A table of six observations written at scales from 1e-300 to 1e300: the
// standardised search writes the same files at every scale, those of a
// Python computation (numpy: the columns divided by their population
// standard deviation, centred with --intercept; the four sets scored by
// the formula, the window of a factor 10, weights normalised). Values whose
// squares overflow or underflow are in range once scaled.
TEST(InferenceOptions, StandardisedFilesDoNotDependOnTheScale) {
  const Matrix table = {{1.0, 0.3, 2.1},  {2.0, -1.2, 2.9}, {3.0, 0.8, 6.2},
                        {4.0, 2.0, 7.4},  {5.0, -0.5, 9.8}, {6.0, 1.1, 12.3}};
  struct Case {
    std::vector<std::string> options;
    std::string reg, var;
  } cases[] = {
      {{"--standardize"},
       "-5.66013\t0.63794\t1\t-1\t-1\t-1\t-1\n-6.22656\t0.36206\t1\t2\t-1\t-1\t-1\n",
       "3\t1\t1.00000\n3\t2\t0.36206\n"},
      {{"--standardize", "--intercept"},
       "-5.48302\t0.64802\t1\t-1\t-1\t-1\t-1\n-6.09336\t0.35198\t1\t2\t-1\t-1\t-1\n",
       "3\t1\t1.00000\n3\t2\t0.35198\n"},
  };
  for (const Case& c : cases) {
    for (double scale : {1e-300, 1e-150, 1.0, 1e150, 1e300}) {
      SCOPED_TRACE(c.options.back() + " at scale " + std::to_string(std::log10(scale)));
      Matrix scaled = table;
      for (auto& row : scaled)
        for (double& v : row) v *= scale;
      ScratchDir dir;
      WriteFile(dir / "t.txt", Format(scaled));
      std::vector<std::string> args = {"t.txt", "--quiet"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(0, RunProgram("trellin", args, dir).status);
      EXPECT_EQ(ReadFile(dir / "t.txt.3.5.reg"), c.reg);
      EXPECT_EQ(ReadFile(dir / "t.txt.3.5.var"), c.var);
    }
  }
  // A response whose sum of squares overflows is scored once standardised:
  // the files of the same data with that column scaled by 1e-155.
  ScratchDir dir;
  WriteFile(dir / "big.txt", "1 1e155\n2 2\n3 1\n");
  WriteFile(dir / "small.txt", "1 1\n2 2e-155\n3 1e-155\n");
  for (const char* file : {"big.txt", "small.txt"})
    ASSERT_EQ(0, RunProgram("trellin", {file, "--quiet", "--standardize"}, dir).status) << file;
  EXPECT_EQ(ReadFile(dir / "big.txt.2.2.reg"), ReadFile(dir / "small.txt.2.2.reg"));
  EXPECT_EQ(ReadFile(dir / "big.txt.2.2.var"), ReadFile(dir / "small.txt.2.2.var"));
}

TEST(InferenceOptions, InterceptDropsConstantColumnsFromTheCandidates) {
  // Column 4 (1-based) constant: beside an intercept no candidate (no
  // weight over every model of the enumeration, in no model of the
  // search); without one a regressor like any other.
  Matrix rows = Simulate(50, 6, 5, 0.0, {1.0, -0.8}, false);
  for (auto& row : rows) row[3] = 7.0;
  ScratchDir dir;
  WriteFile(dir / "d.txt", Format(rows));
  const struct {
    std::vector<std::string> args;
    bool candidate;
  } cases[] = {
      {{"--intercept"}, false},
      {{"--intercept", "--standardize", "--model-prior", "binomial:0.5"}, false},
      {{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no options" : c.args.back());
    for (bool exact : {false, true}) {
      std::vector<std::string> args = {"d.txt", "--quiet", "--max-regressors", "4",
                                       "--coefficients"};
      if (exact) args.insert(args.end(), {"--strategy", "enumerate"});
      args.insert(args.end(), c.args.begin(), c.args.end());
      ASSERT_EQ(0, RunProgram("trellin-unbounded", args, dir).status);
      for (const RegLine& l : ReadReg(ReadFile(dir / "d.txt.7.4.reg")))
        if (!c.candidate) {
          EXPECT_EQ(0, std::count(l.set.begin(), l.set.end(), 3));
        }
      if (!exact) continue;
      std::string header;
      const auto coef = ReadTable(ReadFile(dir / "d.txt.7.4.coef.tsv"), &header);
      ASSERT_EQ(6u, coef.size());
      EXPECT_EQ(4, coef[3][0]);
      if (c.candidate) {
        EXPECT_GT(coef[3][5], 0.0);
      } else {
        EXPECT_EQ(0.0, coef[3][5]);
      }
    }
  }
}

TEST(InferenceOptions, NoteOnUnitsAndOriginsOnceUnlessQuietOrTransformed) {
  // Columns around 8 (log expression, say), three responses.
  Matrix rows = Simulate(20, 6, 31, 0.0, {1.0}, false);
  for (auto& row : rows)
    for (double& v : row) v += 8.0;
  ScratchDir dir;
  WriteFile(dir / "d.txt", Format(rows));
  const struct {
    std::vector<std::string> args;
    int lines;
  } cases[] = {
      {{}, 1},
      {{"--quiet"}, 0},
      {{"--intercept"}, 0},
      {{"--standardize"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"d.txt", "--responses", "1-3", "--max-regressors", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    EXPECT_EQ(0, run.status);
    int notes = 0;
    for (size_t at = run.err.find(": note: "); at != std::string::npos;
         at = run.err.find(": note: ", at + 1))
      notes++;
    EXPECT_EQ(c.lines, notes) << run.err;
    if (c.lines == 1) {
      EXPECT_EQ(0u, run.err.find("trellin-unbounded: note: ")) << run.err;
      EXPECT_NE(std::string::npos, run.err.find("--intercept and --standardize")) << run.err;
    }
  }
}

}  // namespace
