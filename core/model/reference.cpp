/*
 * Scores a regression directly from the data by dense matrix algebra. LogPost loads the response
 * and the set's columns into the data object's work arrays, and Wishart then reads them back, so
 * Wishart is meaningful only after they are filled. Empty needs no matrix and leaves those arrays
 * alone. The final formula is left to ScoreFormula.
 */
#include "core/model/reference.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/model/terms.h"
#include "core/util.h"
#include "trellin/error.h"

namespace trellin {

ReferenceScorer::ReferenceScorer(CData& data, const ScorePrior& prior)
    : data_(data), prior_(prior), formula_(data.samples(), prior) {}

double ReferenceScorer::LogPost(int response, const RegressorSet& set) {
  CData& data = data_;
  const int n = data.samples();
  for (int i = 0; i < n; i++) data.y()[i] = data.at(i, response);
  int j = 0;
  for (RegressorSet::const_iterator it = set.begin(); it != set.end(); ++it, ++j) {
    const int v = *it;
    // Checked before column j is written, so a set that is too large throws instead of running
    // past the row.
    if (j >= data.xColumns()) {
      throw Error(ErrorKind::kInternal, "Data X matrix has only " + std::to_string(data.xColumns()) +
                                            " columns. Attempted to use more.");
    }
    if (v < data.variables()) {
      for (int r = 0; r < n; r++) data.xRow(r)[j] = data.at(r, v);
      continue;
    }
    int vi = 0, vj = 0;
    DecodeTerm(v, data.variables() - 1, vi, vj);
    // Work rows lie one after another, so a column is reached by starting at row 0 and stepping
    // xColumns() values. With no samples there is no row 0 to point at.
    double* column = n > 0 ? &data.xRow(0)[j] : nullptr;
    const size_t xs = static_cast<size_t>(data.xColumns());
    const ProductSums sums =
        n > 0 ? SumProducts(data.column(vi), 1, data.column(vj), 1, n, column, xs)
              : ProductSums();
    StandardizeProducts(sums, n, column, xs);
  }
  return Wishart(set.size());
}

double ReferenceScorer::Wishart(int k) {
  CData& data = data_;
  const int n = data.samples();
  const double a = prior_.scale;
  // S starts at a, so it ends as a + y'y.
  double S = a;
  for (int i = 0; i < n; i++) S += data.y()[i] * data.y()[i];

  // The sums are symmetric, so the upper half is computed and mirrored; a is added on the diagonal
  // only.
  std::vector<double> M(static_cast<size_t>(k) * k, 0.0);
  for (int i = 0; i < k; i++) {
    for (int j = i; j < k; j++) {
      double sum = 0.0;
      for (int r = 0; r < n; r++) sum += data.xRow(r)[i] * data.xRow(r)[j];
      if (i == j) sum += a;
      M[i + static_cast<size_t>(j) * k] = sum;
      M[j + static_cast<size_t>(i) * k] = sum;
    }
  }
  // Must come before Solve, which replaces the matrix in M with its inverse; the loops below read
  // M as that inverse.
  const double L = getlogdet(k, M.data());
  if (!Solve(k, M.data())) return kFailedScore;

  std::vector<double> v(k);
  for (int j = 0; j < k; j++) {
    double sum = 0.0;
    for (int r = 0; r < n; r++) sum += data.xRow(r)[j] * data.y()[r];
    v[j] = sum;
  }
  double Q = 0.0;
  for (int j = 0; j < k; j++)
    for (int g = 0; g < k; g++) Q += M[j + static_cast<size_t>(g) * k] * v[j] * v[g];
  // For S = 1e12 the test that follows sends any R up to about 233 to the longer sum, as well as
  // any R below a.
  double R = S - Q;
  if (CancellationLost(R, S, a)) {
    // R = a + |y - X b|^2 + a |b|^2 with b = M^-1 X'y: no cancellation.
    std::vector<double> b(k, 0.0);
    for (int j = 0; j < k; j++)
      for (int g = 0; g < k; g++) b[j] += M[j + static_cast<size_t>(g) * k] * v[g];
    double residual = 0.0, shrinkage = 0.0;
    for (int r = 0; r < n; r++) {
      double e = data.y()[r];
      for (int j = 0; j < k; j++) e -= data.xRow(r)[j] * b[j];
      residual += e * e;
    }
    for (int j = 0; j < k; j++) shrinkage += b[j] * b[j];
    R = a + residual + a * shrinkage;
  }
  return formula_.Combine(k, L, R);
}

double ReferenceScorer::Empty(int response) const {
  const int n = data_.samples();
  double s = 0.0;
  for (int i = 0; i < n; i++) s += data_.at(i, response) * data_.at(i, response);
  return formula_.Empty(s);
}

double ReferenceScorer::Score(int response, const RegressorSet& set) {
  if (set.empty()) return Empty(response);
  return LogPost(response, set);
}

}  // namespace trellin
