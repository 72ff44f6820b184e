// The incremental scorer against the LAPACK path of CGibbsSampler::scoreSet.
//
// Error bound on ill-conditioned cases. Both scorers form M = X'X + aI,
// v = X'y and S = a + y'y with the same operations in the same order, so
// these carry the same bits; they differ only in how log det M and
// Q = v'M^-1 v are taken from M. With u the unit roundoff, k the set size
// and kappa = kappa_2(M), to first order:
//   Cholesky: L L' = M + E with |E| <= g(k+1)|L||L'|, so ||E|| <= c k^2 u ||M||;
//     log det(M + E) - log det M = sum log(1 + mu_i), |mu_i| <= ||M^-1 E||,
//     hence |dlogdet| <= c k^3 u kappa. The triangular solves are backward
//     stable too, and ||M^-1 v||^2 <= Q / lambda_min gives |dQ| <= c k^2 u kappa Q.
//   Eigenvalues (dsyev) are those of M + E', ||E'|| <= c k u ||M||, hence
//     |dlogdet| <= c k^2 u kappa.
//   LU inverse (dgetrf/dgetri): X^ M - I = F with ||F|| <= c k u kappa, and
//     the double sum over the k^2 entries of X^ rounds by k^2 u |v|'|X^||v|
//     <= c k^3 u kappa Q; v'F M^-1 v <= ||F|| ||v|| ||M^-1 v|| <= c k u kappa^1.5 Q.
// With R = S - Q and T = ... - logdet / 2 - (n + d + k) / 2 log R:
//   |T_fast - T_ref| <= u [ k^3 kappa + (n + d + k) (k^3 kappa + k kappa^1.5) Q / R ]
// The moves: an addition extends the current factor, which is the Cholesky
// factor of the candidate's M with v taken last, so the same bounds hold; a
// deletion takes log det M + log (M^-1)_pp and R + beta_p^2 / (M^-1)_pp from
// the current factor (beta = M^-1 v), whose errors scale with the current,
// larger set's kappa. So kappa below is that of the larger of the current
// and the candidate set.
//
// The polynomial factors are worst cases of norm inequalities; rounding
// errors add up more like their square roots, and the kappa^1.5 term of the
// LU inverse does not show (kappa up to 1e10 below). The test asserts
//   |T_fast - T_ref| <= kMargin u kappa (k + 1) [1 + (n + d + k) Q / R] + floor,
//   floor = u [4 |T| + (k + 1) |log det M| + (n + d + k)(1 + |log R|)],
// the floor being the rounding of evaluating T's terms at all. Observed
// differences stay below 0.1 u kappa (k + 1) [...] + floor on every case
// here; kMargin is 4.
#include "core/model/fastscore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/regressorset.h"
#include "core/run/programs.h"
#include "core/search/movescorer.h"
#include "rng/rng.h"
#include "tests/test_support.h"

using namespace trellin;

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, size_t, size_t);

namespace {

const double kMargin = 4.0;

typedef std::vector<std::vector<double>> Rows;

// Loads rows (observations) into data through a file written with exact
// values; width is the work matrix's column count (0: trellin's).
void Load(CData& data, const Rows& rows, int width) {
  static int serial = 0;
  const std::string path = ::testing::TempDir() + "fastscore_" + std::to_string(getpid()) + "_" +
                           std::to_string(serial++) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const std::vector<double>& row : rows) {
    for (size_t j = 0; j < row.size(); j++) fprintf(f, "%s%.17g", j ? " " : "", row[j]);
    fprintf(f, "\n");
  }
  fclose(f);
  data.ReadData(path, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  if (width > 0) {
    data.Allocate(width);
  } else {
    data.Allocate();
  }
  remove(path.c_str());
}

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Normal deviates and uniform picks from a fixed generator, the same on every
// platform.
class Normal {
 public:
  explicit Normal(uint32_t seed) { gen_.Seed(seed); }
  double operator()() { return IrwinHallNormal(gen_); }
  uint64_t Below(uint64_t m) { return gen_.Next() % m; }

 private:
  Mt19937 gen_;
};

Rows RandomRows(int n, int p, Normal& rnd) {
  Rows rows(n, std::vector<double>(p));
  for (std::vector<double>& row : rows)
    for (double& x : row) x = rnd();
  return rows;
}

// k distinct members drawn from terms.
RegressorSet RandomSet(const std::vector<int>& terms, int k, Normal& rnd) {
  std::vector<int> pool = terms;
  RegressorSet set;
  for (int i = 0; i < k; i++) {
    const size_t j = rnd.Below(pool.size());
    set.insert(pool[j]);
    pool.erase(pool.begin() + j);
  }
  return set;
}

RegressorSet Toggled(const RegressorSet& set, int v) {
  RegressorSet t = set;
  if (!t.erase(v)) t.insert(v);
  return t;
}

// The predictors of a data set: main effects other than the response and,
// in the interaction variant, every interaction term.
std::vector<int> Terms(const CData& data, int response, bool interactions) {
  std::vector<int> terms;
  for (int v = 0; v < data.variables(); v++)
    if (v != response) terms.push_back(v);
  if (interactions) {
    const int m = data.variables() - 1;
    for (int t = 0; t < m * (m + 1) / 2; t++) terms.push_back(data.variables() + t);
  }
  return terms;
}

TermSpace TermsOf(bool interactions) {
  return interactions ? TermSpace::WithInteractions() : TermSpace::MainEffects();
}

struct Sampler {
  CGibbsSampler gs;
  bool interactions;
  Sampler(bool ix, double a) : interactions(ix) {
    SearchOptions options;
    options.terms = TermsOf(ix);
    gs.SetOptions(options);
    gs.SetPrior(a, 2.0);
  }
  // A fast scorer with the sampler's prior.
  FastScorer Fast(const CData& data, int response, int sizeHint,
                  size_t cacheLimit = FastScorer::kDefaultCacheLimit) const {
    return FastScorer(data, response, gs.Prior(), TermsOf(interactions), sizeHint,
                      cacheLimit);
  }
};

double RelDiff(double fast, double ref) { return std::fabs(fast - ref) / std::fabs(ref); }

}  // namespace

// The worked values of the score: y = (1, 2), one regressor (1, 0).
TEST(FastScorer, WorkedValuesAndEmptySet) {
  CData data;
  Load(data, {{1.0, 1.0}, {0.0, 2.0}}, 0);
  Sampler s(false, 1.0);
  FastScorer scorer = s.Fast(data, 1, 1);
  FastScorer::Scratch scratch = scorer.MakeScratch();
  RegressorSet empty, one;
  one.insert(0);
  EXPECT_NEAR(scorer.EmptyScore(), -4.72824882430551, 1e-13);
  EXPECT_EQ(Bits(scorer.EmptyScore()), Bits(s.gs.ymarginalZeroPredictors(1, data)));
  EXPECT_EQ(Bits(scorer.ScoreSet(empty, scratch)), Bits(scorer.EmptyScore()));
  scorer.SetCurrent(empty);
  EXPECT_EQ(Bits(scorer.CurrentScore()), Bits(scorer.EmptyScore()));
  EXPECT_NEAR(scorer.ScoreAddition(0, scratch), -5.347708598617271, 1e-13);
  EXPECT_NEAR(scorer.ScoreSet(one, scratch), -5.347708598617271, 1e-13);
  scorer.SetCurrent(one);
  EXPECT_NEAR(scorer.CurrentScore(), -5.347708598617271, 1e-13);
  EXPECT_EQ(Bits(scorer.ScoreDeletion(0, scratch)), Bits(scorer.EmptyScore()));
}

// Random N(0, 1) data, a = 1: every addition, deletion and fresh score of the
// neighbourhood of a random current set agrees with the reference to 1e-11.
TEST(FastScorer, AgreesWithReferenceOnRandomSets) {
  struct Case {
    int n, p, k;
    bool interactions;
    size_t cacheLimit;
  } cases[] = {
      {15, 40, 0, false, 0},
      {15, 40, 1, false, 0},
      {15, 40, 5, false, 0},
      {15, 40, 14, false, 0},
      {15, 40, 20, false, 0},
      {30, 60, 9, false, 0},
      {70, 50, 20, false, 0},
      {50, 25, 12, false, 0},
      {40, 9, 6, true, FastScorer::kDefaultCacheLimit},
      {40, 9, 6, true, 0},
      {68, 13, 20, true, FastScorer::kDefaultCacheLimit},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " p=" + std::to_string(c.p) +
                 " k=" + std::to_string(c.k) + (c.interactions ? " ix" : "") +
                 " cache=" + std::to_string(c.cacheLimit));
    Normal rnd(seed++);
    CData data;
    Load(data, RandomRows(c.n, c.p, rnd), c.interactions ? 200 : 0);
    const int response = c.interactions ? c.p - 1 : static_cast<int>(rnd.Below(c.p));
    Sampler s(c.interactions, 1.0);
    FastScorer scorer = s.Fast(data, response, c.k + 1, c.cacheLimit);
    EXPECT_EQ(scorer.CachesInteractions(), c.interactions && c.cacheLimit > 0);
    FastScorer::Scratch scratch = scorer.MakeScratch();
    const std::vector<int> terms = Terms(data, response, c.interactions);
    RegressorSet current = RandomSet(terms, c.k, rnd);
    scorer.SetCurrent(current);
    EXPECT_LE(RelDiff(scorer.CurrentScore(), s.gs.scoreSet(response, current, data)), 1e-11);
    double worst = 0.0;
    for (int v : terms) {
      RegressorSet next = Toggled(current, v);
      const double ref = s.gs.scoreSet(response, next, data);
      const double move =
          current.contains(v) ? scorer.ScoreDeletion(v, scratch) : scorer.ScoreAddition(v, scratch);
      EXPECT_EQ(Bits(move), Bits(scorer.ScoreToggle(v, scratch)));
      worst = std::max(worst, RelDiff(move, ref));
      worst = std::max(worst, RelDiff(scorer.ScoreSet(next, scratch), ref));
    }
    EXPECT_LE(worst, 1e-11);
  }
}

namespace {

// kappa_2(M) and Q / R of the set whose k columns the reference left in
// data.X, with M, v and S formed in long double.
struct Conditioning {
  double kappa;   // kappa_2(M)
  double qr;      // Q / R
  double logdet;  // log det M
  double logR;    // log R
};

Conditioning Condition(const CData& data, int response, int k, double a) {
  const int n = data.samples();
  std::vector<long double> M(static_cast<size_t>(k) * k), v(k);
  long double S = a;
  for (int r = 0; r < n; r++)
    S += static_cast<long double>(data.at(r, response)) * data.at(r, response);
  for (int i = 0; i < k; i++) {
    v[i] = 0;
    for (int r = 0; r < n; r++)
      v[i] += static_cast<long double>(data.xRow(r)[i]) * data.at(r, response);
    for (int j = 0; j <= i; j++) {
      long double sum = 0;
      for (int r = 0; r < n; r++) sum += static_cast<long double>(data.xRow(r)[i]) * data.xRow(r)[j];
      if (i == j) sum += a;
      M[i + static_cast<size_t>(j) * k] = M[j + static_cast<size_t>(i) * k] = sum;
    }
  }
  std::vector<double> Md(M.begin(), M.end()), eig(k), work(5 * static_cast<size_t>(k));
  const int lwork = 5 * k;
  int info = 0;
  dsyev_("N", "L", &k, Md.data(), &k, eig.data(), work.data(), &lwork, &info, 1, 1);
  Conditioning c;
  c.kappa = eig[k - 1] / std::max(eig[0], a);
  // Q = v'M^-1 v by a long-double Cholesky.
  for (int j = 0; j < k; j++) {
    for (int p = 0; p < j; p++)
      M[j + static_cast<size_t>(j) * k] -=
          M[j + static_cast<size_t>(p) * k] * M[j + static_cast<size_t>(p) * k];
    const long double d = std::sqrt(M[j + static_cast<size_t>(j) * k]);
    M[j + static_cast<size_t>(j) * k] = d;
    for (int i = j + 1; i < k; i++) {
      for (int p = 0; p < j; p++)
        M[i + static_cast<size_t>(j) * k] -=
            M[i + static_cast<size_t>(p) * k] * M[j + static_cast<size_t>(p) * k];
      M[i + static_cast<size_t>(j) * k] /= d;
    }
  }
  long double Q = 0, logdet = 0;
  for (int j = 0; j < k; j++) {
    for (int p = 0; p < j; p++) v[j] -= M[j + static_cast<size_t>(p) * k] * v[p];
    v[j] /= M[j + static_cast<size_t>(j) * k];
    Q += v[j] * v[j];
    logdet += 2 * std::log(M[j + static_cast<size_t>(j) * k]);
  }
  c.qr = static_cast<double>(Q / (S - Q));
  c.logdet = static_cast<double>(logdet);
  c.logR = static_cast<double>(std::log(S - Q));
  return c;
}

}  // namespace

// Nearly collinear and duplicate columns, zero columns, wildly scaled
// columns, a = 0.01 and 100, near-perfect fits, k up to 67 at n = 68: every
// move and every fresh score stays within the condition-number bound above.
TEST(FastScorer, WithinConditionBoundOnIllConditionedSets) {
  enum Kind { kCollinear, kDuplicate, kZero, kScaled, kFit };
  struct Case {
    Kind kind;
    int n, p, k;
    double a;
    bool interactions;
  } cases[] = {
      {kCollinear, 68, 69, 10, 1.0, false},  {kCollinear, 68, 69, 30, 0.01, false},
      {kCollinear, 68, 69, 67, 1.0, false},  {kDuplicate, 40, 30, 12, 1.0, false},
      {kDuplicate, 68, 69, 20, 0.01, false}, {kZero, 30, 20, 8, 1.0, false},
      {kZero, 30, 20, 8, 100.0, false},      {kScaled, 68, 69, 40, 0.01, false},
      {kScaled, 68, 69, 40, 100.0, false},   {kFit, 68, 69, 1, 0.01, false},
      {kFit, 68, 69, 14, 0.01, false},       {kFit, 68, 69, 66, 1.0, false},
      {kFit, 68, 69, 67, 0.01, false},       {kFit, 68, 9, 16, 0.01, true},
  };
  const double u = 0x1p-53;
  const size_t kMaxCandidates = 24;
  int seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE("kind=" + std::to_string(c.kind) + " n=" + std::to_string(c.n) +
                 " k=" + std::to_string(c.k) + " a=" + std::to_string(c.a));
    Normal rnd(seed++);
    Rows rows = RandomRows(c.n, c.p, rnd);
    const int response = c.p - 1;
    for (std::vector<double>& row : rows) {
      for (int j = 1; j < response; j++) {
        switch (c.kind) {
          case kCollinear:
            row[j] = row[0] + std::pow(10.0, -3.0 - j % 6) * row[j];
            break;
          case kDuplicate:
            row[j] = row[j - j % 3];
            break;
          case kZero:
            if (j % 2 == 1) row[j] = 0.0;
            break;
          case kScaled:
            row[j] *= std::pow(10.0, j % 7 - 3);
            break;
          case kFit:
            break;
        }
      }
      if (c.kind == kFit) {
        // The response: nearly a combination of the first five columns.
        row[response] = 1e-6 * rnd();
        for (int j = 0; j < 5; j++) row[response] += (j + 1) * row[j];
      }
    }
    CData data;
    Load(data, rows, c.interactions ? 200 : 0);
    Sampler s(c.interactions, c.a);
    FastScorer scorer = s.Fast(data, response, c.k + 1);
    FastScorer::Scratch scratch = scorer.MakeScratch();
    std::vector<int> terms = Terms(data, response, c.interactions);
    RegressorSet current;
    // Near-perfect fits hold the columns that make up the response.
    for (int j = 0; c.kind == kFit && j < 5 && j < c.k; j++) {
      current.insert(j);
      terms.erase(terms.begin());
    }
    const RegressorSet rest = RandomSet(terms, c.k - current.size(), rnd);
    for (int v : rest) current.insert(v);
    // Up to kMaxCandidates moves, in random order.
    terms = Terms(data, response, c.interactions);
    for (size_t i = terms.size(); i > 1; i--) std::swap(terms[i - 1], terms[rnd.Below(i)]);
    if (terms.size() > kMaxCandidates) terms.resize(kMaxCandidates);
    scorer.SetCurrent(current);
    s.gs.scoreSet(response, current, data);
    const double kappaCurrent = Condition(data, response, current.size(), c.a).kappa;
    for (int v : terms) {
      RegressorSet next = Toggled(current, v);
      if (next.size() > 67) continue;
      const double ref = s.gs.scoreSet(response, next, data);
      const double move = scorer.ScoreToggle(v, scratch);
      const double fresh = scorer.ScoreSet(next, scratch);
      if (next.empty()) {
        EXPECT_EQ(Bits(move), Bits(ref));
        continue;
      }
      const Conditioning cn = Condition(data, response, next.size(), c.a);
      const double kappa = std::max(kappaCurrent, cn.kappa);
      const double k = next.size() + 1.0, e = c.n + 2.0 + next.size();
      const double bound =
          u * (4.0 * std::fabs(ref) + k * std::fabs(cn.logdet) + e * (1.0 + std::fabs(cn.logR))) +
          kMargin * u * kappa * k * (1.0 + e * cn.qr);
      EXPECT_LE(std::fabs(move - ref), bound)
          << "move of " << v << ", kappa " << kappa << ", Q/R " << cn.qr;
      EXPECT_LE(std::fabs(fresh - ref), bound)
          << "fresh, " << v << ", kappa " << kappa << ", Q/R " << cn.qr;
    }
  }
}

// A fresh score is a function of the set alone: the same bits after any
// history of current sets and scratch contents, on any thread, with stored
// or rebuilt interaction columns; and the current set's score is that same
// fresh score.
TEST(FastScorer, FreshScoresArePathIndependent) {
  Normal rnd(7);
  CData data;
  Load(data, RandomRows(30, 11, rnd), 200);
  const int response = 10;
  Sampler s(true, 1.0);
  FastScorer stored = s.Fast(data, response, 12);
  FastScorer rebuilt = s.Fast(data, response, 12, 0);
  ASSERT_TRUE(stored.CachesInteractions());
  ASSERT_FALSE(rebuilt.CachesInteractions());
  const std::vector<int> terms = Terms(data, response, true);
  std::vector<RegressorSet> sets;
  for (int i = 0; i < 12; i++)
    sets.push_back(RandomSet(terms, 1 + static_cast<int>(rnd.Below(12)), rnd));

  // Reference bits: each set scored with a new scratch, no current set.
  std::vector<uint64_t> expected;
  for (const RegressorSet& set : sets) {
    FastScorer::Scratch scratch = stored.MakeScratch();
    expected.push_back(Bits(stored.ScoreSet(set, scratch)));
  }
  // The same sets in another order, after other current sets, through one
  // reused scratch, on both scorers.
  FastScorer::Scratch reused = stored.MakeScratch();
  for (size_t i = sets.size(); i-- > 0;) {
    stored.SetCurrent(sets[(i + 5) % sets.size()]);
    stored.ScoreAddition(terms[i], reused);
    EXPECT_EQ(Bits(stored.ScoreSet(sets[i], reused)), expected[i]);
    EXPECT_EQ(Bits(rebuilt.ScoreSet(sets[i], reused)), expected[i]);
    stored.SetCurrent(sets[i]);
    EXPECT_EQ(Bits(stored.CurrentScore()), expected[i]);
  }
  // A set reached by a chain of moves scores as when set directly.
  RegressorSet walked;
  for (int v : sets[0]) {
    RegressorSet bigger = walked;
    bigger.insert(v);
    stored.SetCurrent(bigger);
    walked = bigger;
  }
  EXPECT_EQ(Bits(stored.CurrentScore()), expected[0]);

  // Moves scored on four threads at once, each with its own scratch, give
  // the bits of a sequential pass.
  stored.SetCurrent(sets[3]);
  rebuilt.SetCurrent(sets[3]);
  std::vector<uint64_t> sequential;
  for (int v : terms) sequential.push_back(Bits(stored.ScoreToggle(v, reused)));
  std::vector<std::vector<uint64_t>> parallel(4, std::vector<uint64_t>(terms.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t]() {
      const FastScorer& scorer = t % 2 ? rebuilt : stored;
      FastScorer::Scratch scratch = scorer.MakeScratch();
      for (size_t i = 0; i < terms.size(); i++)
        parallel[t][i] = Bits(scorer.ScoreToggle(terms[i], scratch));
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; t++) EXPECT_EQ(parallel[t], sequential) << "thread " << t;
}

// A current set reached by one move keeps the factor's rows before the
// toggled member from the set before: every score from it (its own, each
// addition, each deletion) has the bits of the set made current afresh, for
// a toggle at the first, a middle and the last place, in both variants.
TEST(FastScorer, AMoveRefactorsToTheBitsOfAFreshFactor) {
  Normal rnd(11);
  CData data;
  // Columns sharing a common part, so that the factor's entries below the
  // diagonal are large and each one's sum of products rounds by its order.
  Rows rows = RandomRows(25, 12, rnd);
  for (std::vector<double>& row : rows)
    for (int c = 1; c < 11; c++) row[c] = row[0] + 0.3 * row[c];
  Load(data, rows, 200);
  const int response = 11;
  for (bool interactions : {false, true}) {
    Sampler s(interactions, 1.0);
    const std::vector<int> terms = Terms(data, response, interactions);
    RegressorSet base;
    for (int i : {1, 3, 5, 7, 9}) base.insert(terms[i]);
    std::vector<RegressorSet> moved;
    for (int v : {terms[0], terms[4], terms[10]}) {  // additions: first, middle, last place
      moved.push_back(base);
      moved.back().insert(v);
    }
    for (int v : {terms[1], terms[5], terms[9]}) {  // deletions likewise
      moved.push_back(base);
      moved.back().erase(v);
    }
    for (const RegressorSet& set : moved) {
      FastScorer chained = s.Fast(data, response, 8);
      FastScorer fresh = s.Fast(data, response, 8);
      FastScorer::Scratch a = chained.MakeScratch(), b = fresh.MakeScratch();
      chained.SetCurrent(base);
      chained.SetCurrent(set);
      fresh.SetCurrent(set);
      EXPECT_EQ(Bits(chained.CurrentScore()), Bits(fresh.CurrentScore()));
      for (int v : terms)
        EXPECT_EQ(Bits(chained.ScoreToggle(v, a)), Bits(fresh.ScoreToggle(v, b)))
            << "interactions " << interactions << ", term " << v;
    }
  }
}

// A set that is current again finds what it had computed before (the
// scorer keeps the last few sets'), and a set one move from a kept one is
// factored from that one's factor: its score, every deletion and addition
// come out as from a scorer that meets the set for the first time, in
// either variant, with more sets in turn than are kept and moves at every
// place of the sets.
TEST(FastScorer, ASetCurrentAgainScoresAsWhenFirstCurrent) {
  for (bool interactions : {false, true}) {
    SCOPED_TRACE(interactions ? "interactions" : "main effects");
    Normal rnd(11);
    CData data;
    Load(data, RandomRows(25, 9, rnd), interactions ? 60 : 0);
    const int response = 8;
    Sampler s(interactions, 1.0);
    const std::vector<int> terms = Terms(data, response, interactions);
    std::vector<RegressorSet> sets;
    for (int i = 0; i < 7; i++)
      sets.push_back(RandomSet(terms, 1 + static_cast<int>(rnd.Below(5)), rnd));
    FastScorer scorer = s.Fast(data, response, 12);
    FastScorer::Scratch scratch = scorer.MakeScratch();
    RegressorSet set;
    for (int round = 0; round < 200; round++) {
      if (round % 3 == 2) {
        set = Toggled(set, terms[rnd.Below(terms.size())]);  // one move on
        if (set.size() > 10) set = sets[0];
      } else {
        set = sets[rnd.Below(round % 2 ? 3 : sets.size())];
      }
      scorer.SetCurrent(set);
      FastScorer first = s.Fast(data, response, 12);
      FastScorer::Scratch firstScratch = first.MakeScratch();
      first.SetCurrent(set);
      ASSERT_EQ(Bits(scorer.CurrentScore()), Bits(first.CurrentScore())) << round;
      std::vector<double> got(set.size()), want(set.size());
      scorer.ScoreDeletions(got.data(), scratch);
      first.ScoreDeletions(want.data(), firstScratch);
      for (int i = 0; i < set.size(); i++) ASSERT_EQ(Bits(got[i]), Bits(want[i])) << round;
      for (int i = 0; i < 4; i++) {
        const int v = terms[rnd.Below(terms.size())];
        ASSERT_EQ(Bits(scorer.ScoreToggle(v, scratch)), Bits(first.ScoreToggle(v, firstScratch)))
            << round << " " << v;
      }
    }
  }
}

// The additions to the empty set, which a scratch keeps by column once
// scored, give the bits a scorer and scratch made afresh give, whichever
// sets were current before and whichever scorer the scratch served before
// (another response's, whose scores differ): asked twice at the empty set,
// after a move away and back, and not read at another set. In the
// interaction variant only main columns are kept; the interaction terms
// are scored as before.
TEST(FastScorer, AdditionsToTheEmptySetKeepTheirBits) {
  for (bool interactions : {false, true}) {
    SCOPED_TRACE(interactions ? "interactions" : "main effects");
    Normal rnd(31);
    CData data;
    Load(data, RandomRows(12, 7, rnd), interactions ? 40 : 0);
    Sampler s(interactions, 1.0);
    const RegressorSet empty;
    // Each scorer's additions from set, with a fresh scorer and scratch.
    auto fresh = [&](int response, const RegressorSet& set, const std::vector<int>& terms) {
      FastScorer f = s.Fast(data, response, 8);
      FastScorer::Scratch fs = f.MakeScratch();
      f.SetCurrent(set);
      std::vector<double> scores;
      for (int v : terms) scores.push_back(set.contains(v) ? 0.0 : f.ScoreAddition(v, fs));
      return scores;
    };
    const std::vector<int> termsA = Terms(data, 6, interactions);
    const std::vector<int> termsB = Terms(data, 5, interactions);
    FastScorer a = s.Fast(data, 6, 8), b = s.Fast(data, 5, 8);
    FastScorer::Scratch scratch = a.MakeScratch();
    RegressorSet two;
    two.insert(termsA[1]);
    two.insert(termsA[3]);
    const std::vector<double> emptyA = fresh(6, empty, termsA), twoA = fresh(6, two, termsA);
    const std::vector<double> emptyB = fresh(5, empty, termsB);
    struct Step {
      FastScorer* scorer;
      const RegressorSet* set;
      const std::vector<int>* terms;
      const std::vector<double>* want;
      const char* what;
    } steps[] = {{&a, &empty, &termsA, &emptyA, "first at the empty set"},
                 {&a, &empty, &termsA, &emptyA, "again"},
                 {&a, &two, &termsA, &twoA, "two members"},
                 {&a, &empty, &termsA, &emptyA, "back at the empty set"},
                 {&b, &empty, &termsB, &emptyB, "another response's scorer"},
                 {&a, &empty, &termsA, &emptyA, "the first scorer again"}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.scorer->SetCurrent(*step.set);
      for (size_t i = 0; i < step.terms->size(); i++) {
        const int v = (*step.terms)[i];
        if (step.set->contains(v)) continue;
        ASSERT_EQ(Bits(step.scorer->ScoreAddition(v, scratch)), Bits((*step.want)[i])) << v;
      }
    }
    EXPECT_NE(Bits(emptyA[0]), Bits(emptyB[0]));  // the responses' scores differ
  }
}

// An addition scores the same bits by every route the search takes: summed
// afresh, read from a sweep's batch (chunks of terms, the last one partial,
// on one thread or several), or read from the members' kept cross products
// once the set is current again (in the interaction variant: kept before a
// sweep); and deletions in one call as one by one. The sets grow a member a
// round, past the widest set whose batch solve keeps its entries in
// registers; a chunk of 19 terms ends the batch of p = 531. The awkward
// columns: a zero one, a copy and a negated copy of another (ties), values
// whose squares are subnormal, values near 1e150, one whose squares
// overflow, and one that explains nearly all of the response, so that its
// addition's R cancels (the last two candidates only: as members they
// would leave no factor to batch, or every addition cancelling).
TEST(FastScorer, EveryRouteToAMoveGivesTheSameBits) {
  struct Case {
    bool interactions;
    int n, p, rounds;
    bool awkward;
  } cases[] = {{false, 15, 700, 6, false},
               {false, 40, 600, 6, false},
               {true, 40, 12, 6, false},
               {false, 15, 531, 18, false},
               {false, 15, 300, 18, true}};
  for (const Case& c : cases) {
    Normal rnd(21);
    CData data;
    Rows rows = RandomRows(c.n, c.p, rnd);
    // The awkward columns, made members first (but the last two).
    const int awkward[] = {1, 2, 5, 3, 4, 0};
    const int overflowing = 6, explaining = 8;
    if (c.awkward) {
      for (std::vector<double>& row : rows) {
        row[0] = 0.0;
        row[1] = row[7];
        row[2] = -row[7];
        row[3] *= 1e-160;
        row[4] *= 1e150;
        row[overflowing] *= 1e160;
        row[explaining] *= 1e6;
        row[c.p - 1] += row[explaining];
      }
    }
    Load(data, rows, c.interactions ? 100 : 0);
    const int response = c.p - 1;
    const std::vector<int> terms = Terms(data, response, c.interactions);
    for (int threads : {1, 3}) {
      Sampler s(c.interactions, 1.0);
      SearchSettings settings = s.gs.Settings(14);
      settings.options.scorer = ScorerKind::kFast;
      settings.options.threads = threads;
      settings.options.parallelMinWork = 0.0;
      MoveScorer moves(data, response, settings);
      FastScorer plain = s.Fast(data, response, 15);
      FastScorer::Scratch scratch = plain.MakeScratch();
      RegressorSet set;
      for (int round = 0; round < c.rounds; round++) {
        SCOPED_TRACE(std::string(c.interactions ? "ix" : "main") + ", p " + std::to_string(c.p) +
                     ", threads " + std::to_string(threads) + ", round " + std::to_string(round));
        if (c.awkward && round < 6) {
          set.insert(awkward[round]);
        } else {
          const int size = set.size();
          while (set.size() == size) {
            const int v = terms[rnd.Below(terms.size())];
            if (!c.awkward || (v != overflowing && v != explaining)) set.insert(v);
          }
        }
        plain.SetCurrent(set);
        std::vector<uint64_t> want;
        for (int v : terms) want.push_back(Bits(plain.ScoreToggle(v, scratch)));

        moves.SetCurrent(set);
        std::vector<double> got(terms.size());
        for (int again = 0; again < 2; again++) {
          moves.ScoreToggles(terms.data(), static_cast<int>(terms.size()), got.data());
          for (size_t i = 0; i < terms.size(); i++)
            ASSERT_EQ(Bits(got[i]), want[i]) << "batch, term " << terms[i];
          // After the batch, and again once the set returns.
          for (size_t i = 0; i < terms.size(); i += 7)
            ASSERT_EQ(Bits(moves.ScoreToggle(terms[i])), want[i]) << terms[i];
          RegressorSet other = set;
          other.insert(terms[(round * 37 + 5) % terms.size()]);
          moves.SetCurrent(other);
          moves.SetCurrent(set);
          // The set's own score, from its factor however its cross products
          // were had.
          ASSERT_EQ(Bits(moves.CurrentScore()), Bits(plain.CurrentScore()));
        }
        // Terms out of order (reversed, or in order but for the two about
        // the first chunk boundary) are not a sweep's batch: each is
        // scored alone, to the same bits.
        for (int order = 0; order < 2; order++) {
          std::vector<size_t> at(terms.size());
          for (size_t i = 0; i < at.size(); i++) at[i] = order == 0 ? at.size() - 1 - i : i;
          if (order == 1) {
            size_t b = 0;
            while (b + 2 < at.size() &&
                   terms[b] / FastScorer::kBatchChunk == terms[b + 1] / FastScorer::kBatchChunk)
              b++;
            std::swap(at[b], at[b + 1]);
          }
          std::vector<int> shuffled;
          for (size_t i : at) shuffled.push_back(terms[i]);
          moves.ScoreToggles(shuffled.data(), static_cast<int>(shuffled.size()), got.data());
          for (size_t i = 0; i < at.size(); i++)
            ASSERT_EQ(Bits(got[i]), want[at[i]]) << "order " << order << ", term " << shuffled[i];
        }
        std::vector<double> deletions(set.size());
        moves.ScoreDeletions(deletions.data());
        for (int p = 0; p < set.size(); p++)
          EXPECT_EQ(Bits(deletions[p]), Bits(plain.ScoreToggle(set[p], scratch)));

        // A batch whose rows do not fit its budget sums each chunk's cross
        // products afresh; one with room for three members' rows keeps them
        // while there are at most three.
        if (c.interactions) continue;
        for (size_t limit : {static_cast<size_t>(1), 3 * terms.size() + 3}) {
          FastScorer tight(data, response, s.gs.Prior(), TermSpace::MainEffects(), 15,
                           FastScorer::kDefaultCacheLimit, limit);
          tight.SetCurrent(set);
          const int chunks = tight.BeginBatch();
          ASSERT_GT(chunks, 0);
          for (int chunk = chunks; chunk-- > 0;) {
            tight.PrepareChunk(chunk, scratch);
            size_t first = 0;
            while (first < terms.size() && terms[first] / FastScorer::kBatchChunk < chunk) first++;
            size_t end = first;
            while (end < terms.size() && terms[end] / FastScorer::kBatchChunk == chunk) end++;
            std::vector<double> scores(end - first);
            tight.ScoreChunk(terms.data() + first, static_cast<int>(end - first), scores.data(),
                             scratch);
            for (size_t i = first; i < end; i++)
              ASSERT_EQ(Bits(scores[i - first]), want[i])
                  << "limit " << limit << ", term " << terms[i];
          }
          tight.EndBatch();
        }
      }
    }
  }
}

// With a = 0 a zero column makes M singular: the LAPACK path has no score
// for it (kFailedScore), and so must every path here, whether the current
// set, an addition or a fresh set holds the column; the rest (log a = -inf)
// must match too.
TEST(FastScorer, SingularSetsScoreAsTheReference) {
  Normal rnd(11);
  Rows rows = RandomRows(12, 6, rnd);
  for (std::vector<double>& row : rows) row[2] = 0.0;
  CData data;
  Load(data, rows, 0);
  const int response = 5;
  Sampler s(false, 0.0);
  FastScorer scorer = s.Fast(data, response, 6);
  FastScorer::Scratch scratch = scorer.MakeScratch();
  const std::vector<int> terms = Terms(data, response, false);
  const int currents[][3] = {{0, 1, 3}, {0, 2, 4}, {2, -1, -1}};
  for (const int* members : currents) {
    RegressorSet current;
    for (int i = 0; i < 3; i++)
      if (members[i] >= 0) current.insert(members[i]);
    scorer.SetCurrent(current);
    EXPECT_EQ(scorer.CurrentScore(), s.gs.scoreSet(response, current, data));
    for (int v : terms) {
      RegressorSet next = Toggled(current, v);
      const double ref = s.gs.scoreSet(response, next, data);
      EXPECT_EQ(scorer.ScoreToggle(v, scratch), ref) << "toggle " << v << " of " << current.size();
      EXPECT_EQ(scorer.ScoreSet(next, scratch), ref);
    }
  }
}

// The limits the LAPACK path enforces: a set wider than the work matrix in
// the interaction variant, and a term index beyond the last interaction.
TEST(FastScorerGuard, StopsWhereTheReferenceStops) {
  Normal rnd(12);
  CData data;
  Load(data, RandomRows(10, 4, rnd), 2);
  Sampler s(true, 1.0);
  FastScorer scorer = s.Fast(data, 3, 3);
  FastScorer::Scratch scratch = scorer.MakeScratch();
  RegressorSet wide;
  for (int v = 0; v < 3; v++) wide.insert(v);
  Error e = trellin_test::ErrorOf([&] { scorer.ScoreSet(wide, scratch); });
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(std::string(e.what()), "Data X matrix has only 2 columns. Attempted to use more.");
  RegressorSet two;
  two.insert(0);
  two.insert(1);
  scorer.SetCurrent(two);
  e = trellin_test::ErrorOf([&] { scorer.ScoreAddition(2, scratch); });
  EXPECT_EQ(e.status(), 1);
  EXPECT_NE(std::string(e.what()).find("only 2 columns"), std::string::npos) << e.what();
  scorer.SetCurrent(RegressorSet());
  e = trellin_test::ErrorOf([&] { scorer.ScoreAddition(4 + 6, scratch); });
  EXPECT_EQ(e.status(), 10);
  EXPECT_EQ(std::string(e.what()), "Fatal error :: GetInteractionIndex");
}

// Every deletion from a current set against the down-date worked out here
// from a fresh factor of the set, with the solves done the plain way: beta
// = L'^-1 L^-1 X'y by back substitution, (M^-1)_pp as |L^-1 e_p|^2 from a
// column-by-column forward solve of e_p (an update of every entry below
// by each one found, then its division), each deletion Combine(k - 1,
// log det M + log (M^-1)_pp, R + beta_p^2 / (M^-1)_pp), or the fresh score
// where that is not positive or cancels. Bit for bit, on columns sharing a
// common part at scales 2^-12 to 2^12 with a small a, so that the entries
// of M^-1 are large and every sum rounds by its order, sets of 1 to 13.
TEST(FastScorer, DeletionsAreTheFactorsDownDates) {
  Normal rnd(31);
  Rows rows = RandomRows(15, 15, rnd);
  for (std::vector<double>& row : rows)
    for (int c = 1; c < 14; c++) row[c] = std::ldexp(row[0] + 0.2 * row[c], (c * 5) % 25 - 12);
  CData data;
  Load(data, rows, 0);
  const int response = 14;
  const double a = 1e-3;
  Sampler s(false, a);
  FastScorer scorer = s.Fast(data, response, 14);
  FastScorer::Scratch scratch = scorer.MakeScratch();
  const ScoreFormula formula(data.samples(), s.gs.Prior());
  ColumnStore store(data, response, a, TermSpace::MainEffects(), 0);
  const std::vector<int> terms = Terms(data, response, false);
  std::vector<double> column;
  for (int round = 0; round < 60; round++) {
    const RegressorSet set = RandomSet(terms, 1 + round % 13, rnd);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(set.size()) + " members");
    scorer.SetCurrent(set);
    const size_t k = static_cast<size_t>(set.size());
    std::vector<double> got(k);
    scorer.ScoreDeletions(got.data(), scratch);

    Factor f;
    ASSERT_TRUE(FactorSet(store, a, set.members().data(), set.size(), f, column));
    const size_t ld = static_cast<size_t>(f.ld);
    auto Lij = [&](size_t i, size_t j) { return f.L[j * ld + i]; };
    std::vector<double> beta(k);
    for (size_t j = k; j-- > 0;) {
      double t = f.w[j];
      for (size_t i = j + 1; i < k; i++) t -= Lij(i, j) * beta[i];
      beta[j] = t / Lij(j, j);
    }
    for (size_t p = 0; p < k; p++) {
      std::vector<double> z(k, 0.0);
      z[p] = 1.0;
      double mpp = 0.0;
      for (size_t j = p; j < k; j++) {
        z[j] /= Lij(j, j);
        for (size_t i = j + 1; i < k; i++) z[i] -= z[j] * Lij(i, j);
        mpp += z[j] * z[j];
      }
      const double R = f.R + beta[p] * beta[p] / mpp;
      double want;
      if (k == 1) {
        want = scorer.EmptyScore();
      } else if (!(mpp > 0.0) || CancellationLost(R, store.S(), a)) {
        want = scorer.ScoreSet(Toggled(set, set[static_cast<int>(p)]), scratch);
      } else {
        want = formula.Combine(static_cast<int>(k) - 1, f.logdet + std::log(mpp), R);
      }
      EXPECT_EQ(Bits(got[p]), Bits(want)) << "member " << p << ": " << got[p] << " vs " << want;
    }
  }
}
