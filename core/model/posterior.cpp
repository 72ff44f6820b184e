/*
 * Gets a set's coefficients and the diagonal of the inverse matrix by triangular solves on the
 * Cholesky factor, without forming the inverse. SetPosterior factors the set, then passes the
 * factor to FactorPosterior. An empty set succeeds with neither output written.
 */
#include "core/model/posterior.h"

#include <limits>

namespace trellin {

void FactorPosterior(const Factor& f, double* b, double* minvDiag) {
  const size_t k = static_cast<size_t>(f.k);
  const size_t ld = static_cast<size_t>(f.ld);
  const double* L = f.L.data();  // column j at j * ld, rows j .. k-1
  // Runs from the last row up, since b[j] needs the entries after it; testing before decrementing
  // stops the unsigned index from wrapping.
  for (size_t j = k; j-- > 0;) {
    const double* col = L + j * ld;
    double s = f.w[j];
    for (size_t i = j + 1; i < k; i++) s -= col[i] * b[i];
    b[j] = s / col[j];
  }
  std::vector<double> z(k);
  for (size_t p = 0; p < k; p++) {
    // z = L^-1 e_p, zero above p.
    double sum = 0.0;
    for (size_t i = p; i < k; i++) z[i] = i == p ? 1.0 : 0.0;
    for (size_t j = p; j < k; j++) {
      const double* col = L + j * ld;
      z[j] /= col[j];
      for (size_t i = j + 1; i < k; i++) z[i] -= col[i] * z[j];
      sum += z[j] * z[j];
    }
    minvDiag[p] = sum;
  }
}

bool SetPosterior(const ColumnStore& store, double a, const int* members, int k, Factor& f,
                  std::vector<double>& column, double* b, double* minvDiag) {
  if (k <= 0) return true;
  if (!FactorSet(store, a, members, k, f, column)) {
    for (int j = 0; j < k; j++) b[j] = minvDiag[j] = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  FactorPosterior(f, b, minvDiag);
  return true;
}

}  // namespace trellin
