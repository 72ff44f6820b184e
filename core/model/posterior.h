// The conjugate posterior of one set's coefficients, from the Cholesky
// factor of its M = X'X + aI (core/model/factor.h): b = M^-1 X'y and the
// diagonal of M^-1. With R and nu = nEff + d + k the coefficients are
// Student t, mean b_j and variance R / (nu - 2) (M^-1)_jj
// (core/model/coefficients.h). For the sets a search retained, after the
// search: the scorers' own paths are not touched.
#ifndef TRELLIN_CORE_MODEL_POSTERIOR_H
#define TRELLIN_CORE_MODEL_POSTERIOR_H

#include <vector>

#include "core/model/columns.h"
#include "core/model/factor.h"

namespace trellin {

// b and diag(M^-1) from f (f.ok, k values each): b = L'^-1 w by back
// substitution, (M^-1)_jj = |L^-1 e_j|^2 by forward substitution. O(k^3).
void FactorPosterior(const Factor& f, double* b, double* minvDiag);

// Factors the k members (ascending terms of store) and fills b and
// minvDiag; returns false (b and minvDiag NaN) when the factor breaks down.
// f and column are work space.
bool SetPosterior(const ColumnStore& store, double a, const int* members, int k, Factor& f,
                  std::vector<double>& column, double* b, double* minvDiag);

}  // namespace trellin

#endif
