/*
 * Turns log scores into weights and picks an entry with one uniform draw. SelectEquation harvests
 * the move list, NormalizeWeightsInto builds the running sums and WeightedSampling bisects them;
 * DrawWeighted does the same for a plain array and leaves the division by the total to Bisect. The
 * draw comes before the check for a single entry, so even a list of one uses up a number.
 */
#include "core/search/weights.h"

#include <vector>

namespace trellin {

int Bisect(const double* c, int m, double u, double divisor) {
  int lo = 0, hi = m;
  if (DrawTest::Applies(u, divisor)) {
    const DrawTest test(u, divisor);
    // The answer stays within lo..hi-1, and the range is halved until one slot is left, so m must
    // be at least 1.
    while (hi != lo + 1) {
      const int mid = (lo + hi) / 2;
      if (test.Passes(c[mid]))
        hi = mid;
      else
        lo = mid;
    }
    return lo;
  }
  while (hi != lo + 1) {
    const int mid = (lo + hi) / 2;
    if (c[mid] / divisor >= u)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

void NormalizeWeightsInto(double* scores, int n, double* c) {
  c[0] = 0.0;
  if (n <= 0) return;
  // The last score is copied first because the loop below overwrites scores[n - 1] as well.
  const double t = scores[n - 1];
  for (int i = 0; i < n; i++) scores[i] -= t;
  for (int i = 0; i < n; i++) scores[i] = AdjustDouble(std::exp(scores[i]));
  for (int i = 1; i <= n; i++) c[i] = c[i - 1] + scores[i - 1];
  const double total = c[n];
  for (int i = 1; i <= n; i++) c[i] /= total;
}

int WeightedSampling(DrawSource& draws, int n, const double* table) {
  const double u = draws.Uniform();
  if (n == 1) return 0;
  // x / 1.0 is x for every double, NaN included: the table as it stands.
  return Bisect(table, n, u, 1.0);
}

int DrawWeighted(DrawSource& draws, const double* s, int m, double* c) {
  const double t = s[m - 1];
  c[0] = 0.0;
  for (int i = 0; i < m; i++) c[i + 1] = c[i] + Weight(s[i] - t);
  const double u = draws.Uniform();
  if (m == 1) return 0;
  return Bisect(c, m, u, c[m]);
}

int SelectEquation(DrawSource& draws, int slots, CEquations* moves) {
  std::vector<double> scores(slots > 0 ? slots : 1);
  std::vector<int> indices(slots > 0 ? slots : 1);
  const int k = moves->harvest(indices.data(), scores.data());
  if (k == 0) return -1;
  std::vector<double> table(k + 1);
  NormalizeWeightsInto(scores.data(), k, table.data());
  return indices[WeightedSampling(draws, k, table.data())];
}

}  // namespace trellin
