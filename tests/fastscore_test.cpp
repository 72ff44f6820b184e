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
// up to a modest constant; kMargin below is that constant. The worst-case
// polynomial factors make the bound loose: observed differences are orders
// of magnitude smaller, but they do grow with kappa and with Q / R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Data.h"
#include "core/fastscore.h"
#include "core/gibbssampler.h"
#include "core/regressorset.h"
#include "core/variant.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info, size_t, size_t);

namespace {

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
  data.nSamples = static_cast<int>(rows.size());
  data.nVariables = static_cast<int>(rows[0].size());
  data.sFileName = path;
  data.ReadData();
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

// Standard normal deviates from a fixed generator (Box-Muller), the same on
// every platform.
class Normal {
 public:
  explicit Normal(uint64_t seed) : gen_(seed) {}
  double operator()() {
    const double u1 = (static_cast<double>(gen_() >> 11) + 0.5) * 0x1p-53;
    const double u2 = static_cast<double>(gen_() >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
  uint64_t Below(uint64_t m) { return gen_() % m; }

 private:
  std::mt19937_64 gen_;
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
  for (int v = 0; v < data.nVariables; v++)
    if (v != response) terms.push_back(v);
  if (interactions) {
    const int m = data.nVariables - 1;
    for (int t = 0; t < m * (m + 1) / 2; t++) terms.push_back(data.nVariables + t);
  }
  return terms;
}

struct Sampler {
  CGibbsSampler gs;
  Sampler(bool interactions, double a) {
    gs.variant = MakeVariant(interactions, true);
    gs.priorScale = a;
    gs.priorDegrees = 2.0;
  }
};

double RelDiff(double fast, double ref) { return std::fabs(fast - ref) / std::fabs(ref); }

}  // namespace

// The worked values of the score: y = (1, 2), one regressor (1, 0).
TEST(FastScorer, WorkedValuesAndEmptySet) {
  CData data;
  Load(data, {{1.0, 1.0}, {0.0, 2.0}}, 0);
  Sampler s(false, 1.0);
  FastScorer scorer(s.gs, data, 1, 1);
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
      {15, 40, 0, false, 0},  {15, 40, 1, false, 0},  {15, 40, 5, false, 0},
      {15, 40, 14, false, 0}, {15, 40, 20, false, 0}, {30, 60, 9, false, 0},
      {70, 50, 20, false, 0}, {50, 25, 12, false, 0},
      {40, 9, 6, true, FastScorer::kDefaultCacheLimit},
      {40, 9, 6, true, 0},
      {68, 13, 20, true, FastScorer::kDefaultCacheLimit},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " p=" + std::to_string(c.p) + " k=" + std::to_string(c.k) +
                 (c.interactions ? " ix" : "") + " cache=" + std::to_string(c.cacheLimit));
    Normal rnd(seed++);
    CData data;
    Load(data, RandomRows(c.n, c.p, rnd), c.interactions ? 200 : 0);
    const int response = c.interactions ? c.p - 1 : static_cast<int>(rnd.Below(c.p));
    Sampler s(c.interactions, 1.0);
    FastScorer scorer(s.gs, data, response, c.k + 1, c.cacheLimit);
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
      const double move = current.contains(v) ? scorer.ScoreDeletion(v, scratch) : scorer.ScoreAddition(v, scratch);
      EXPECT_EQ(Bits(move), Bits(scorer.ScoreToggle(v, scratch)));
      worst = std::max(worst, RelDiff(move, ref));
      worst = std::max(worst, RelDiff(scorer.ScoreSet(next, scratch), ref));
    }
    EXPECT_LE(worst, 1e-11);
  }
}
