/*
 * Maps between flat term numbers and pairs of columns, sizes the arrays for work with
 * interactions, and builds product columns. Numbers 0 to m are single columns; after them come the
 * pairs of columns 0 to m - 1, squares included, row by row. DecodeTerm and EncodeTerm have to
 * agree on that order. SumProducts runs first, and its sums feed StandardizeProducts or
 * ConstantProducts.
 */
#include "core/model/terms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "trellin/error.h"

namespace trellin {

// Tries each row i, counted from 1, until the offset falls inside it. With m = 3, index 8 gives d
// = 5: row 1 yields a = 5, beyond m, and row 2 yields 5 - 1 * (3 - 1) = 3, so the pair is (1, 2).
// A single column returns vi = -1.
void DecodeTerm(int index, int m, int& vi, int& vj) {
  if (index <= m) {
    vi = -1;
    vj = index;
    return;
  }
  const int d = index - m;
  for (int i = 1; i <= m; i++) {
    const int a = static_cast<int>(d - (i - 1) * (m - i * 0.5));
    if (i <= a && a <= m) {
      vi = i - 1;
      vj = a - 1;
      return;
    }
  }
  throw Error(ErrorKind::kInternal, "Fatal error :: GetInteractionIndex", 10);
}

// Takes the pair in either order: with m = 3, columns 2 and 1 give 3 + 1 * (3 - 1) + 2 + 1 = 8.
int EncodeTerm(int m, int i, int j) {
  const int lo = i < j ? i : j;
  const int hi = i < j ? j : i;
  return static_cast<int>(m + lo * (m - (lo + 1) * 0.5) + hi + 1);
}

int TermSpace::MaxCount() const { return interactions_ ? kMaxInteractionMainEffects : INT_MAX; }

int TermSpace::MaxModelSize() const { return interactions_ ? kMaxInteractionModelSize : INT_MAX; }

// With interactions, the smaller of two bounds: 4 columns and maxSize 3 give min(10, 9) = 9.
int TermSpace::WorkWidth(int columns, int maxSize) const {
  if (!interactions_) return columns - 1;
  return static_cast<int>(
      std::min<long long>(InteractionWorkWidth(maxSize), InteractionTerms(columns - 1)));
}

long long TermSpace::Terms(int columns) const {
  return interactions_ ? InteractionTerms(columns - 1) : columns - 1LL;
}

std::string TermSpace::Name(int term, const std::vector<std::string>& names) const {
  const int columns = static_cast<int>(names.size());
  if (term < columns) return names[term];
  if (!interactions_) return std::to_string(term + 1);
  int vi = 0, vj = 0;
  DecodeTerm(term, columns - 1, vi, vj);
  return PairName(vi, vj, names);
}

const char* TermSpace::Listed(bool everyTerm) const {
  if (!interactions_) return "every variable but the response";
  return everyTerm ? "every main effect and interaction term"
                   : "every main effect, and the interaction terms of the retained models (the "
                     "others have PIP 0)";
}

std::string PairName(int lo, int hi, const std::vector<std::string>& names) {
  std::string name;
  name.reserve(names[lo].size() + names[hi].size() + 2);
  name += names[lo];
  if (lo == hi) return name += "^2";
  name += ':';
  return name += names[hi];
}

// Widened before multiplying, since m = 50000 already takes m * (m + 1) past a 32-bit int.
long long InteractionTerms(int m) { return m + static_cast<long long>(m) * (m + 1) / 2; }

int InteractionWorkWidth(int p) { return static_cast<int>(p * 0.5 * (p + 3)) + 1; }

int InteractionMoveCapacity(int p, int mainEffects) {
  const int fromSize = static_cast<int>(p * 0.5 * 10.0 * (p + 3)) + 1;
  const int fromSweep = 1 + mainEffects + p * (p + 1) / 2;
  return fromSweep > fromSize ? fromSweep : fromSize;
}

ProductSums SumProducts(const double* a, size_t sa, const double* b, size_t sb, int n, double* out,
                        size_t so) {
  ProductSums s;
  // Equality is tested exactly against the first product; with n = 0 neither array is read.
  const double first = n > 0 ? a[0] * b[0] : 0.0;
  for (int r = 0; r < n; r++) {
    const double x = a[r * sa] * b[r * sb];
    if (out != nullptr) out[r * so] = x;
    s.sum += x;
    s.squares += x * x;
    if (x != first) s.allEqual = false;
  }
  return s;
}

// Divides by n, not n - 1, and needs a column whose variance is positive.
void StandardizeProducts(const ProductSums& sums, int n, double* out, size_t so) {
  const double mean = sums.sum / n;
  const double sd = std::sqrt(sums.squares / n - mean * mean);
  for (int r = 0; r < n; r++) out[r * so] = (out[r * so] - mean) / sd;
}

bool ConstantProducts(const ProductSums& sums, int n) {
  const double mean = sums.sum / n;
  const double variance = sums.squares / n - mean * mean;
  // Rounding can leave a constant column a tiny positive variance, hence the separate allEqual
  // test; the negated comparison also counts a NaN variance as constant.
  return sums.allEqual || !(variance > 0.0);
}

bool InteractionIsConstant(const CData& data, int term) {
  int vi = 0, vj = 0;
  DecodeTerm(term, data.variables() - 1, vi, vj);
  if (vi < 0) return false;
  const int n = data.samples();
  const ProductSums sums =
      n > 0 ? SumProducts(data.column(vi), 1, data.column(vj), 1, n, nullptr, 0)
            : ProductSums();
  return ConstantProducts(sums, n);
}

}  // namespace trellin
