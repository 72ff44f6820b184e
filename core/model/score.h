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
// scorer (core/model/fastscore.h) from a Cholesky factor, the exact
// enumeration (core/search/exact.h) from its walk; all hand them to
// ScoreFormula, so the last steps are the same operations in the same order.
//
// With a flat prior on an intercept (ScorePrior::intercept), integrating
// the intercept out leaves the same formula for the centred response on the
// centred columns with n - 1 in place of n, plus the constant -1/2 log n
// (docs/inference.md): ScoreParams::WithIntercept. The formula does not
// centre anything; the run centres the data once when it reads them.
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
  // A flat prior on an intercept, integrated out: the columns must have
  // been centred, and the formula takes ScoreParams::WithIntercept.
  bool intercept = false;
};

// What the formula needs to know of the observations beyond the data.
struct ScoreParams {
  int nEff = 0;           // observations in the formula: n, or n - 1 with an intercept
  double constant = 0.0;  // added to every score: 0, or -1/2 log n with an intercept

  static ScoreParams Plain(int n);
  static ScoreParams WithIntercept(int n);
  // Plain or WithIntercept, as the prior says.
  static ScoreParams Of(int n, const ScorePrior& prior);
  // The degrees of freedom of a k-member set's coefficient posterior.
  double Nu(double d, int k) const { return nEff + d + k; }
};

class ScoreFormula {
 public:
  // For n observations under prior (ScoreParams::Of(n, prior)); sizes k
  // below tableSize have their two lgamma terms tabled (the same values
  // lgamma gives, computed once).
  ScoreFormula(int n, const ScorePrior& prior, int tableSize = 0);
  // With the observation count and constant of params (prior.intercept is
  // not read).
  ScoreFormula(const ScoreParams& params, const ScorePrior& prior, int tableSize = 0);

  // The score of a non-empty set of k regressors from log det M and R;
  // kFailedScore when it is not finite. Callers: ReferenceScorer::Wishart,
  // FastScorer (every score), the exact enumeration. Sizes below the table's
  // read the terms that depend on k alone from it: the same values the
  // formula's operations give, computed once, so the same bits.
  double Combine(int k, double logdet, double R) const {
    if (k >= static_cast<int>(lgammaUp_.size())) return CombineUntabled(k, logdet, R);
    double T = front_[k] - logdet * 0.5 + piTerm_;
    T = T + lgammaUp_[k];
    T = T - lgammaDown_[k];
    T = T - back_[k] * std::log(R) * 0.5;
    if (constant_ != 0.0) T = T + constant_;
    return Scored(T) ? T : kFailedScore;
  }
  // The score of the regression without regressors, from yy = y'y summed
  // over the observations in order; kFailedScore when it is not finite.
  // Callers: ReferenceScorer::Empty, FastScorer's constructor, the exact
  // enumeration.
  double Empty(double yy) const;

  // The formula's observation count (n, or n - 1 with an intercept).
  int n() const { return n_; }
  double scale() const { return a_; }
  const ScoreParams& params() const { return params_; }

 private:
  ScoreParams params_;
  int n_;
  double a_, d_;
  double logA_, logPi_;
  // Combine for any k, every term computed.
  double CombineUntabled(int k, double logdet, double R) const;

  double constant_;  // added when not 0.0, so that the plain score keeps its operations
  double piTerm_;    // n logPi (-1/2)
  // Per k: the two lgamma terms, (2k + d) log a / 2 and n + d + k.
  std::vector<double> lgammaUp_, lgammaDown_, front_, back_;
};

}  // namespace trellin

#endif
