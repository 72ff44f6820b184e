// Weights of scored moves and the weighted draw, in one place: every move
// list, the local steps and the sampler's own SelectEquation draw through
// these.
//
// A list of m scores s[0..m-1] in list order (ascending, the largest last)
// gets the weights AdjustDouble(exp(s[i] - s[m-1])), their running sums
// c[0] = 0, c[i+1] = c[i] + weight i, and one uniform draw u picks the
// entry whose normalised running sums bracket it.
#ifndef TRELLIN_CORE_SEARCH_WEIGHTS_H
#define TRELLIN_CORE_SEARCH_WEIGHTS_H

#include <cmath>

#include "core/equations.h"
#include "core/search/draws.h"
#include "core/util.h"

namespace trellin {

// An entry whose score lies this far or more below the largest gets weight
// AdjustDouble(exp(-14)) = 0 (exp(-14) < 1e-6).
const double kNoWeight = -14.0;

// The weight of a score x below the largest, AdjustDouble(exp(x)).
inline double Weight(double x) { return AdjustDouble(std::exp(x)); }
// Weight(x), without the exponential where it is 0 anyway.
inline double WeightOrZero(double x) { return x < kNoWeight ? 0.0 : Weight(x); }

// The bisection of the weighted draw on the running sums c[0..m] (m >= 2)
// divided by divisor (c[m] for raw sums, 1.0 for a normalised table): the
// slot lo with c[lo] / divisor < u <= c[lo + 1] / divisor. Only the sums it
// looks at are divided. A NaN sum moves lo up. Callers: WeightedSampling,
// DrawWeighted, LocalStepMoves.
int Bisect(const double* c, int m, double u, double divisor);

// NormalizeWeights of the sampler into table (n + 1 doubles): scores
// become weights against the last, table their normalised running sums.
// Callers: CGibbsSampler, MoveList's full path, SelectEquation.
void NormalizeWeightsInto(double* scores, int n, double* table);

// One uniform draw, then the slot of a normalised table of n slots.
// Callers: CGibbsSampler::WeightedSampling, MoveList, SelectEquation.
int WeightedSampling(DrawSource& draws, int n, const double* table);

// NormalizeWeightsInto and WeightedSampling on the scores s[0..m-1] in list
// order, with the same operations in the same order, except that only the
// sums the bisection looks at are divided by the total. c has room for
// m + 1 sums. Callers: MoveList.
int DrawWeighted(DrawSource& draws, const double* s, int m, double* c);

// The weighted choice among the moves of a CEquations list holding at most
// slots entries: the index of the chosen move, or -1 (no draw) when empty.
// Callers: CGibbsSampler::SelectEquation, the shotgun strategies.
int SelectEquation(DrawSource& draws, int slots, CEquations* moves);

}  // namespace trellin

#endif
