// The log marginal likelihood of a regression, in one place for both scorers.
//
// For the response y (n observations) and k regressors X, with the prior
// beta | sigma^2 ~ N(0, sigma^2 / a I) and sigma^2 inverse-gamma of shape
// (delta + k) / 2 and scale a / 2:
//
//   log p(y | X) = (2k + delta)/2 log a - 1/2 log det M - n/2 log pi
//                  + lgamma((n + delta + k)/2) - lgamma((delta + k)/2)
//                  - (n + delta + k)/2 log R,
//
// M = X'X + aI and R = a + y'y - y'X M^-1 X'y. The reference scorer
// (core/model/reference.h) gets log det M and R through LAPACK, the fast
// scorer (core/model/fastscore.h) from a Cholesky factor; both hand them to
// ScoreFormula, so the last steps are the same operations in the same order.
#ifndef TRELLIN_CORE_MODEL_SCORE_H
#define TRELLIN_CORE_MODEL_SCORE_H

#include <cmath>
#include <limits>
#include <vector>

namespace trellin {

// What a regression that cannot be scored gets: its matrix could not be
// inverted or factored, or its score came out infinite or NaN (sums of
// squares that overflow, say). It is no score: the searches never move to
// such a set and the retained list never takes one.
const double kFailedScore = -std::numeric_limits<double>::infinity();

// True for a score a regression can have: a finite one.
inline bool Scored(double score) { return std::isfinite(score); }

// R = S - Q (S = a + y'y, Q = y'X M^-1 X'y) is at least a, but taken by
// subtraction it loses its digits to cancellation when it is small beside
// S, and may come out below a, zero or negative. Below 2^-32 S (or below a,
// or NaN) the scorers compute it again as a + |y - X b|^2 + a |b|^2 with
// b = M^-1 X'y, a sum that cannot cancel; above, the subtraction keeps
// about ten digits and stands.
inline bool CancellationLost(double R, double S, double a) { return !(R >= a && R > S * 0x1p-32); }

// The prior constants of the score.
struct ScorePrior {
  double scale = 1.0;             // a
  double degrees = 2.0;           // delta
  double pi = 3.141592653589793;  // the constant of the Gaussian density
};

class ScoreFormula {
 public:
  // For n observations; sizes k below tableSize have their two lgamma
  // terms tabled (the same values lgamma gives, computed once).
  ScoreFormula(int n, const ScorePrior& prior, int tableSize = 0);

  // The score of a non-empty set of k regressors from log det M and R;
  // kFailedScore when it is not finite.
  // Callers: ReferenceScorer::Wishart, FastScorer (every score).
  double Combine(int k, double logdet, double R) const;
  // The score of the regression without regressors, from yy = y'y summed
  // over the observations in order; kFailedScore when it is not finite.
  // Callers: ReferenceScorer::Empty,
  // FastScorer's constructor.
  double Empty(double yy) const;

  int n() const { return n_; }
  double scale() const { return a_; }

 private:
  int n_;
  double a_, d_, pi_;
  double logA_, logPi_;
  std::vector<double> lgammaUp_, lgammaDown_;  // per k
};

}  // namespace trellin

#endif
