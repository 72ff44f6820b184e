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

#include <vector>

namespace trellin {

// The score of a regression whose matrix could not be inverted.
const double kSingularScore = 1e+17;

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

  // The score of a non-empty set of k regressors from log det M and R.
  // Callers: ReferenceScorer::Wishart, FastScorer (every score).
  double Combine(int k, double logdet, double R) const;
  // The score of the regression without regressors, from yy = y'y summed
  // over the observations in order. Callers: ReferenceScorer::Empty,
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
