#include "core/model/crosscache.h"

#include <cstring>

#include "core/model/factor.h"

namespace trellin {

void RowCache::Claim(const RegressorSet& current, size_t columns, size_t limit,
                     std::vector<double*>& rowOf, std::vector<int>& fresh) {
  if ((rows_.size() + current.size()) * columns > limit) {
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (current.contains(it->first)) {
        ++it;
      } else {
        it = rows_.erase(it);
      }
    }
  }
  rowOf.clear();
  fresh.clear();
  for (int u : current) {
    std::unique_ptr<double[]>& row = rows_[u];
    if (!row) {
      row.reset(new double[columns]);
      fresh.push_back(static_cast<int>(rowOf.size()));
    }
    rowOf.push_back(row.get());
  }
}

void RowCache::FillChunk(const ColumnStore& store, const std::vector<int>& members,
                         const std::vector<double*>& rowOf, const std::vector<int>& fresh,
                         size_t v0, size_t len) {
  for (int j : fresh) FillProducts(store, members[j], v0, len, rowOf[j] + v0);
}

namespace {
// Four doubles side by side; each operation acts lane by lane and rounds
// as the scalar operation does.
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));

// out[i] = the sum over r < n of u[r] * c[i n + r], in the order of r, for
// i < len: four candidates at a time, each one's sum in its own lane, with
// the operations of the scalar loop below. Their values are read four
// observations at a time and transposed, so that a vector holds the four
// candidates' values of one observation.
TRELLIN_VECTOR_CLONES
void ProductsWith(const double* __restrict u, const double* __restrict c, size_t n, size_t len,
                  double* __restrict out) {
  size_t v = 0;
  for (; v + 4 <= len; v += 4) {
    const double* g = c + v * n;
    Lanes s = {0.0, 0.0, 0.0, 0.0};
    size_t r = 0;
    for (; r + 4 <= n; r += 4) {
      Lanes a0, a1, a2, a3;
      std::memcpy(&a0, g + r, sizeof(Lanes));
      std::memcpy(&a1, g + n + r, sizeof(Lanes));
      std::memcpy(&a2, g + 2 * n + r, sizeof(Lanes));
      std::memcpy(&a3, g + 3 * n + r, sizeof(Lanes));
      const Lanes t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6);
      const Lanes t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
      const Lanes t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6);
      const Lanes t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
      s += u[r] * __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
      s += u[r + 1] * __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
      s += u[r + 2] * __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
      s += u[r + 3] * __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
    for (; r < n; r++) {
      const Lanes a = {g[r], g[n + r], g[2 * n + r], g[3 * n + r]};
      s += u[r] * a;
    }
    std::memcpy(out + v, &s, sizeof(Lanes));
  }
  for (; v < len; v++) {
    const double* g = c + v * n;
    double s0 = 0.0;
    for (size_t r = 0; r < n; r++) s0 += u[r] * g[r];
    out[v] = s0;
  }
}
}  // namespace

void RowCache::FillProducts(const ColumnStore& store, int u, size_t v0, size_t len, double* out) {
  // Each entry summed over the observations in order, the member's value
  // times the candidate's, as CrossProducts sums it.
  ProductsWith(store.Main(u), store.Main(static_cast<int>(v0)), static_cast<size_t>(store.n()), len,
               out);
}

void GramCache::Claim(const RegressorSet& current, size_t terms, std::vector<const double*>& rows,
                      std::vector<const uint64_t*>& known) {
  if (rows_.empty()) rows_.resize(terms);
  if (static_cast<size_t>(held_ + current.size()) * terms > kRowsLimit) {
    for (size_t u = 0; u < terms; u++) {
      if (rows_[u].value && !current.contains(static_cast<int>(u))) {
        rows_[u] = Entries();
        held_--;
      }
    }
  }
  rows.clear();
  known.clear();
  for (int u : current) {
    Entries& row = rows_[u];
    if (!row.value) {
      row.value.reset(new double[terms]);
      row.known.assign((terms + 63) / 64, 0);
      held_++;
    }
    rows.push_back(row.value.get());
    known.push_back(row.known.data());
  }
}

}  // namespace trellin
