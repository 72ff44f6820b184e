// Model-averaged coefficients and the model-size posterior.
//
// Under the conjugate prior (beta | sigma^2 ~ N(0, sigma^2 / a I),
// sigma^2 ~ inverse gamma with shape (d + k)/2 and scale a/2) the posterior
// of the coefficients of one k-member set is a multivariate Student t with
// nu = nEff + d + k degrees of freedom (nEff = n, or n - 1 with an
// intercept), location b = M^-1 X'y and scale matrix (R / nu) M^-1, where
// M = X'X + aI and R = a + y'y - y'X M^-1 X'y (docs/inference.md). So
//
//   E[beta_j | set] = b_j,   Var[beta_j | set] = R / (nu - 2) (M^-1)_jj
//
// (infinite when nu <= 2). Across sets, with posterior weights w, a
// variable's coefficient is 0 in every set that excludes it, and its
// posterior is the mixture: mean sum w b_j, variance from the mixture's
// second moment. The accumulator keeps, per variable, the weight of the
// sets that include it and the weighted mean and spread of b_j among them
// (an incremental weighted update), and adds the spread of the point mass
// at 0 at the end, so no variance is formed as a difference of two large
// sums:
//
//   pip = W_j / W,  mean_in = weighted mean of b_j over the including sets,
//   var_in = weighted variance of b_j + weighted mean of Var[beta_j | set],
//   mean = pip mean_in,  var = pip var_in + pip (1 - pip) mean_in^2.
//
// Weights are given as logs (a score, or the log of a normalised weight)
// and kept relative to a reference that moves only when a weight exceeds it
// by a factor e^600, so any number of sets in any score range can be added
// without overflow; the result depends only on the sets and their order.
#ifndef TRELLIN_CORE_MODEL_COEFFICIENTS_H
#define TRELLIN_CORE_MODEL_COEFFICIENTS_H

#include <vector>

namespace trellin {

struct CoefficientSummary {
  // Per variable (or term), by index:
  std::vector<double> pip;       // posterior inclusion probability
  std::vector<double> mean;      // model-averaged posterior mean (0 in the sets without it)
  std::vector<double> sd;        // model-averaged posterior standard deviation
  std::vector<double> condMean;  // posterior mean given inclusion; NaN when pip is 0
  std::vector<double> condSd;    // posterior sd given inclusion; NaN when pip is 0
  // The posterior of the model size: sizeProb[k] = P(k members), k = 0 up
  // to the largest size added (with or without weight).
  std::vector<double> sizeProb;
  double meanSize = 0.0;  // sum of k sizeProb[k]; NaN when nothing carries weight
  long long models = 0;   // sets added
};

class CoefficientAccumulator {
 public:
  // Variables (or terms) 0 .. terms - 1.
  explicit CoefficientAccumulator(int terms);

  // Adds one set with log weight logWeight (-infinity: no weight): its k
  // members (ascending or not; each below terms), b = M^-1 X'y and
  // diag(M^-1), member by member, R and the degrees of freedom nu.
  void Add(double logWeight, const int* members, int k, const double* b, const double* minvDiag,
           double R, double nu);

  // The summary of the sets added so far, weights normalised to sum 1.
  CoefficientSummary Summary() const;

 private:
  void Rescale(double newReference);

  int terms_;
  bool haveReference_ = false;
  double reference_ = 0.0;  // weights are exp(logWeight - reference_)
  double total_ = 0.0;
  long long models_ = 0;
  std::vector<double> weightIn_;  // per term: sum of the weights of the sets with it
  std::vector<double> meanIn_;    // per term: their weighted mean of b_j
  std::vector<double> spreadIn_;  // per term: weighted sum of squared deviations of b_j
  std::vector<double> varIn_;     // per term: sum of w Var[beta_j | set]
  std::vector<double> sizeWeight_;
};

}  // namespace trellin

#endif
