// The data transformations of --intercept and --standardize, and the score
// constants they imply.
//
// Intercept. The model y = alpha 1 + X beta + e with a flat prior on alpha
// (and the usual priors on beta and sigma^2) has, after alpha is integrated
// out exactly, the marginal likelihood
//
//   p(y | X) = n^(-1/2) * [the no-intercept marginal likelihood of the
//              centred response on the centred columns, with n - 1 in place
//              of n wherever n appears: the power of pi, the gamma function
//              and the exponent of R],
//
// derived in docs/inference.md. So a search with an intercept centres the
// response and every candidate column once, up front, and scores as before
// with ScoreParams::WithIntercept(n): nEff = n - 1 and the constant
// -1/2 log n, which is the same for every set. The posterior of beta has
// nEff + d + k degrees of freedom.
//
// Standardising. Each candidate column is divided by its population
// standard deviation, sqrt(sum (x - mean)^2 / n), after centring when there
// is an intercept; without one the column is scaled but not centred. The
// population form (divide by n, not n - 1) is the one the interaction
// columns have always been standardised with, so main effects and products
// stand on one footing, and with centring it makes x'x = n exactly for
// every column. The response is transformed like a candidate: the prior
// on sigma^2 has its scale a in the response's units, so the ranking of
// the models depends on those units unless the response is standardised
// too. Coefficients then come out in standard units; ColumnScaling turns
// them back into the data's units.
//
// Interactions. A product term (i, j) is formed from the transformed main
// effects, x_i * x_j elementwise (centred when there is an intercept, scaled
// when standardising), and the product is then centred and scaled to unit
// population variance, as every interaction column is. Forming it from the
// centred main effects keeps its meaning when a main effect's origin moves
// (the raw product x_i x_j picks up c x_j when x_i shifts by c); scaling the
// main effects first changes nothing, since the product is standardised
// anyway. Without either option the programs keep their own construction
// (products of the raw columns, standardised); InteractionColumn standardises
// in two passes and is meant for the transformed data.
#ifndef TRELLIN_CORE_MODEL_TRANSFORM_H
#define TRELLIN_CORE_MODEL_TRANSFORM_H

#include <string>
#include <vector>

#include "core/model/score.h"

namespace trellin {

// What was done to one column: transformed = (raw - mean) / scale.
struct ColumnScaling {
  double mean = 0.0;      // subtracted (0 without centring)
  double scale = 1.0;     // divided by (1 without standardising)
  bool constant = false;  // every value equal: not scaled (scale stays 1)
};

// Centres (centre) and scales to unit population variance (standardize) n
// values in place. A constant column is centred (to zeros) when centre is
// set and is never scaled; it is reported as constant, and a search with an
// intercept drops it (SearchOptions::excluded): beside an intercept it
// carries no information, while a column of zeros would still move a
// model's score through the size terms.
ColumnScaling TransformColumn(double* x, int n, bool centre, bool standardize);

// The same for every column of an n x columns matrix stored column by
// column (column j at x + j * n).
std::vector<ColumnScaling> TransformColumns(double* x, int n, int columns, bool centre,
                                            bool standardize);

// The interaction column of two transformed main effects: out = xi * xj
// elementwise, centred and scaled to unit population variance. Returns
// false (out holds the centred product) when the product is constant.
bool InteractionColumn(const double* xi, const double* xj, int n, double* out);

// How far a set of columns is from standardised, for the note a run
// without --intercept and --standardize gives: over the columns that are not
// constant, the ratio of the largest population standard deviation to the
// smallest, and the median |mean| / sd (1 when the mean carries half of
// the column's sum of squares; of an even count the larger middle value).
// The median, not the largest: among thousands of columns of a dozen
// observations a few lie a standard deviation from 0 by chance alone
// (|t| > sqrt(n - 1)), while data on a shifted scale (log expression around
// 8) move every column. All columns constant: both stay at their neutral
// values 1 and 0.
struct ColumnSpread {
  double sdRatio = 1.0;
  double offset = 0.0;
};
ColumnSpread MeasureColumns(const double* x, int n, int columns);

// MeasureColumns one column at a time, for columns that are not stored
// side by side.
class ColumnSpreadSum {
 public:
  void Add(const double* column, int n);
  ColumnSpread Result() const;

 private:
  double lo_ = 0.0, hi_ = 0.0;
  std::vector<double> offsets_;
};

// The note is due when the candidates' scales differ by more than this
// factor, or the median candidate's or the response's mean lies more than
// this many standard deviations from 0.
const double kScaleNoteRatio = 10.0;
const double kCentreNoteOffset = 1.0;

// The note (one line, no program name, no line feed), or "" when none is
// due: the candidates' spread and the response's (one column).
std::string DataNote(const ColumnSpread& candidates, const ColumnSpread& response);

// A coefficient of transformed data in the data's units: for
// y_t = (y - my) / sy and x_t = (x - mx) / sx, beta = beta_t * sy / sx. The
// same factor turns a posterior mean and standard deviation back.
inline double CoefficientFactor(const ColumnScaling& response, const ColumnScaling& column) {
  return response.scale / column.scale;
}

// The log marginal likelihood of a k-member set with log det M = logdet and
// R = a + y'y - y'X M^-1 X'y, M = X'X + aI, prior scale a and degrees d:
//
//   (2k + d)/2 log a - 1/2 logdet - nEff/2 log pi + lgamma((nEff + d + k)/2)
//   - lgamma((d + k)/2) - (nEff + d + k)/2 log R + constant,
//
// ScoreFormula::Combine of core/model/score.h, the scorers' formula, so
// given the scorer's logdet and R the result has its bits (k = 0 with
// logdet 0 and R = a + y'y gives the empty set's score).
double LogMarginal(const ScoreParams& params, double a, double d, int k, double logdet, double R);

// LogMarginal with its per-size gamma terms computed once for k = 0 ..
// kmax: the same bits, one logarithm per score.
class ScoreTable {
 public:
  ScoreTable(const ScoreParams& params, double a, double d, int kmax);
  double operator()(int k, double logdet, double R) const { return formula_.Combine(k, logdet, R); }

 private:
  ScoreFormula formula_;
};

}  // namespace trellin

#endif
