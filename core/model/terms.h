// Terms of trellin-ix: the numbering of main effects and interactions, and
// the standardised product column of an interaction, in one place.
//
// With m main effects, term indices 0 .. m - 1 are the main effects, m is
// the response column, and m + 1 onwards are the interactions (lo, hi),
// lo <= hi, in triangular order: (0,0), (0,1), .., (0,m-1), (1,1), ..
#ifndef TRELLIN_CORE_MODEL_TERMS_H
#define TRELLIN_CORE_MODEL_TERMS_H

#include <cstddef>

#include "core/Data.h"

namespace trellin {

// Term index -> (vi, vj): vi = -1 and vj = index for index <= m, else the
// 0-based main effects, vi <= vj. An index beyond the last interaction ends
// the process with "Fatal error :: GetInteractionIndex" (status 10).
// Callers: CGibbsSampler::GetInteractionIndex, the reference and fast
// scorers, the trellin-ix sweep.
void DecodeTerm(int index, int m, int& vi, int& vj);

// The term index of the interaction of main effects i and j, either order.
// Callers: CGibbsSampler::MakeInteractionIndex, the trellin-ix sweep.
int EncodeTerm(int m, int i, int j);

// The regressor work-matrix width of trellin-ix for the maximum model size
// p: p (p + 3) / 2 + 1, evaluated in double precision and truncated.
// Callers: the run loop (CData::Allocate), the command line's size limit.
int InteractionWorkWidth(int p);

// Move slots one trellin-ix sweep may fill: 5 p (p + 3) + 1 for the
// maximum model size p, evaluated as the work width is, or the stay move,
// one per main effect and one per pair among p main effects when that is
// larger. Callers: the trellin-ix sweep, the command line's size limit.
int InteractionMoveCapacity(int p, int mainEffects);

// The largest maximum model size whose trellin-ix work arrays and move
// slots fit an int.
const int kMaxInteractionModelSize = 20722;

// The most main effects whose term indices fit an int: the last
// interaction of m main effects has index m (m + 3) / 2.
const int kMaxInteractionMainEffects = 65534;

// The terms a trellin-ix set can hold with m main effects: the main
// effects and every pair among them (squares included).
long long InteractionTerms(int m);

// The sums of a product column x_r = a[r * sa] * b[r * sb], r < n, and
// whether every product equals the first. With out, each product is also
// stored in out[r * so].
struct ProductSums {
  double sum = 0.0;      // sum of x_r
  double squares = 0.0;  // sum of x_r^2
  bool allEqual = true;
};
ProductSums SumProducts(const double* a, size_t sa, const double* b, size_t sb, int n, double* out,
                        size_t so);

// out[r * so] = (out[r * so] - mean) / sd with the population mean and
// standard deviation of the products: the interaction column as every
// scorer uses it. Callers: ReferenceScorer::LogPost, ColumnStore.
void StandardizeProducts(const ProductSums& sums, int n, double* out, size_t so);

// True when the products cannot be standardised: all equal, or a computed
// variance that is not positive. Callers: CGibbsSampler::InteractionIsConstant.
bool ConstantProducts(const ProductSums& sums, int n);

// True when the product column of interaction term (term index of data's
// main effects, data.nVariables - 1 of them) cannot be standardised; false
// for a main effect. Callers: CGibbsSampler::InteractionIsConstant, the
// move scorer.
bool InteractionIsConstant(const CData& data, int term);

}  // namespace trellin

#endif
