#include "core/model/crosscache.h"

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

void RowCache::FillProducts(const ColumnStore& store, int u, size_t v0, size_t len, double* out) {
  const size_t n = static_cast<size_t>(store.n());
  const double* cu = store.Main(u);
  // Each entry summed over the observations in order, the member's value
  // times the candidate's, as CrossProducts sums it: four candidates side
  // by side.
  size_t v = 0;
  for (; v + 4 <= len; v += 4) {
    const double* c0 = store.Main(static_cast<int>(v0 + v));
    const double* c1 = c0 + n;
    const double* c2 = c1 + n;
    const double* c3 = c2 + n;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t r = 0; r < n; r++) {
      s0 += cu[r] * c0[r];
      s1 += cu[r] * c1[r];
      s2 += cu[r] * c2[r];
      s3 += cu[r] * c3[r];
    }
    out[v] = s0;
    out[v + 1] = s1;
    out[v + 2] = s2;
    out[v + 3] = s3;
  }
  for (; v < len; v++) {
    const double* c = store.Main(static_cast<int>(v0 + v));
    double s0 = 0.0;
    for (size_t r = 0; r < n; r++) s0 += cu[r] * c[r];
    out[v] = s0;
  }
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
