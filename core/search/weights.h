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

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The draw's test on a running sum s, fl(s / total) >= u, decided by one
// comparison with p = fl(u * total) save for the one double below p, for
// every sum s >= 0 (either zero) or NaN, when total is finite and positive
// and u = 0 or DBL_MIN <= u < 1 (every uniform draw is a multiple of
// 2^-32): the probes of a bisection wait on a multiplication, not on a
// division each.
//
// Why it holds. A correctly rounded division by total > 0 does not
// decrease as s grows, so the sums that pass form an upward-closed set:
// s passes and s' >= s gives fl(s' / total) >= fl(s / total) >= u. (A NaN
// fails both forms; -0.0 and 0.0 are one value to both.) Let r = u * total
// exactly, so p is the double nearest r (no overflow: u < 1).
// - Every double s >= r passes (s / total >= u exactly, and rounding keeps
//   that as u is a double). p or the double after it is >= r, so every
//   s > p passes.
// - A passing s < r has fl(s / total) = u, so s / total is at least the
//   midpoint of u and the double below it, u - g / 2 with g <= u * 2^-52
//   (u normal): s >= r - L with L = total * g / 2 <= r * 2^-53. At most one
//   double lies in [r - L, r): for r in the binade [2^E, 2^(E+1)) the
//   doubles there are 2^(E-52) apart, more than L; and to reach below 2^E
//   < r the interval would hold 2^E and the double 2^(E-53) below it,
//   L >= r - 2^E + 2^(E-53), while L <= 2^(E-53) + (r - 2^E) * 2^-53. For
//   r = 2^E the doubles below are 2^(E-53) >= L apart. (Subnormal r: L <
//   2^-1074, their spacing.) That double is the largest below r: p when
//   p < r, the one below p when p >= r. So every s below the double before
//   p fails (u = 0: r = p = 0, and no s >= 0 lies below).
// Between, the division decides: in practice never (the sums would have to
// fall within a double of u * total).
class DrawTest {
 public:
  DrawTest(double u, double total) : u_(u), total_(total), p_(u * total) {
    uint64_t b;
    std::memcpy(&b, &p_, sizeof b);
    b -= b != 0;  // the double below p (p >= +0.0), 0 for 0
    std::memcpy(&low_, &b, sizeof b);
  }
  // Whether the test applies: total finite and positive, u = 0 or normal.
  static bool Applies(double u, double total) {
    return total > 0.0 && total <= DBL_MAX && (u == 0.0 || u >= DBL_MIN);
  }
  // fl(s / total) >= u.
  bool Passes(double s) const {
    if (s > p_) return true;
    if (__builtin_expect(s >= low_, 0)) return s / total_ >= u_;
    return false;
  }

 private:
  double u_, total_, p_, low_;
};

// The bisection of the weighted draw on the running sums c[0..m] (m >= 2)
// divided by divisor (c[m] for raw sums, 1.0 for a normalised table): the
// slot lo with c[lo] / divisor < u <= c[lo + 1] / divisor, by the probes'
// DrawTest where it applies (the sums are never negative), else by dividing
// the sums it looks at. A NaN sum moves lo up. Callers: WeightedSampling,
// DrawWeighted.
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
