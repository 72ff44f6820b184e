#include "core/movelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/equations.h"
#include "core/gibbssampler.h"

void MoveList::Order() {
  const int n = size();
  sorted_ = entries_;
  bool nan = false;
  for (int i = 0; i < n; i++)
    if (std::isnan(entries_[i].score)) nan = true;
  if (!nan) {
    // A CEquations list inserts before the first entry scoring at least as
    // much: ascending, the later added first among equals. Without NaNs this
    // is a total order on (score, position).
    std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
      if (a.score < b.score) return true;
      if (b.score < a.score) return false;
      return a.position > b.position;
    });
    return;
  }
  CEquations list;
  for (int i = 0; i < n; i++) list.Add(i, entries_[i].score);
  std::vector<int> order(n);
  std::vector<double> ignored(n);
  list.harvest(order.data(), ignored.data());
  list.DeleteAll();
  for (int i = 0; i < n; i++) sorted_[i] = entries_[order[i]];
}

int MoveList::harvest(int* indices, double* scores) {
  Order();
  const int n = size();
  for (int i = 0; i < n; i++) {
    indices[i] = sorted_[i].index;
    scores[i] = sorted_[i].score;
  }
  return n;
}

void MoveList::SortWeighted() {
  const size_t m = sorted_.size();
  if (m < 256) {
    std::sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) {
      if (a.score < b.score) return true;
      if (b.score < a.score) return false;
      return a.position > b.position;
    });
    return;
  }
  // A stable radix sort on keys that order as the scores do (both zeros the
  // same key), fed the entries latest added first: equal scores keep that
  // order, the list's.
  const int kBits = 11, kPasses = 6;
  const size_t kBuckets = static_cast<size_t>(1) << kBits;
  keys_.resize(m);
  spareKeys_.resize(m);
  spare_.resize(m);
  std::reverse(sorted_.begin(), sorted_.end());
  std::vector<size_t> counts(kBuckets * kPasses, 0);
  for (size_t i = 0; i < m; i++) {
    const double score = sorted_[i].score == 0.0 ? 0.0 : sorted_[i].score;
    unsigned long long bits;
    std::memcpy(&bits, &score, sizeof bits);
    const unsigned long long key = (bits >> 63) ? ~bits : bits | (1ULL << 63);
    keys_[i] = key;
    for (int p = 0; p < kPasses; p++) counts[p * kBuckets + ((key >> (p * kBits)) & (kBuckets - 1))]++;
  }
  for (int p = 0; p < kPasses; p++) {
    size_t* c = &counts[p * kBuckets];
    const unsigned long long digit0 = (keys_[0] >> (p * kBits)) & (kBuckets - 1);
    if (c[digit0] == m) continue;  // every key has this digit
    size_t sum = 0;
    for (size_t b = 0; b < kBuckets; b++) {
      const size_t count = c[b];
      c[b] = sum;
      sum += count;
    }
    for (size_t i = 0; i < m; i++) {
      const size_t at = c[(keys_[i] >> (p * kBits)) & (kBuckets - 1)]++;
      spareKeys_[at] = keys_[i];
      spare_[at] = sorted_[i];
    }
    keys_.swap(spareKeys_);
    sorted_.swap(spare_);
  }
}

namespace {
// An entry whose score lies this far or more below the largest gets weight
// AdjustDouble(exp(-14)) = 0 (exp(-14) < 1e-6).
const double kNoWeight = -14.0;
}  // namespace

int MoveList::Select(CGibbsSampler& gs) {
  const int n = size();
  if (n == 0) return -1;
  // Only the entries of positive weight, in list order, decide the draw:
  // an entry of weight 0 adds exactly 0.0 to the running sums, and the
  // bisection never stops on one, except on a draw of exactly 0.0, which
  // selects the first entry of the list. So the table is built from the
  // entries that can have weight, behind the list's first entry, with the
  // same sums in the same order as over the whole list.
  bool nan = false;
  int top = 0, first = 0;  // the list's last and first entries
  double topScore = entries_[0].score, firstScore = topScore;
  for (int i = 0; i < n; i++) {
    const double score = entries_[i].score;
    if (std::isnan(score)) {
      nan = true;
      break;
    }
    if (!(score < topScore)) {
      top = i;
      topScore = score;
    }
    if (!(score > firstScore)) {
      first = i;
      firstScore = score;
    }
  }
  // A NaN, or an infinite largest score (whose differences are NaN), turns
  // the whole table to NaN, which selects the last slot: the full path.
  if (nan || !std::isfinite(entries_[top].score)) {
    indices_.resize(n);
    scores_.resize(n);
    table_.resize(n + 1);
    harvest(indices_.data(), scores_.data());
    gs.NormalizeWeightsInto(scores_.data(), n, table_.data());
    return indices_[gs.WeightedSampling(n, table_.data())];
  }
  const double t = entries_[top].score;
  sorted_.resize(n);
  int kept = 0;
  for (int i = 0; i < n; i++) {
    sorted_[kept] = entries_[i];
    kept += i == first || entries_[i].score - t > kNoWeight;
  }
  sorted_.resize(kept);
  SortWeighted();
  const int m = static_cast<int>(sorted_.size());
  scores_.resize(m);
  table_.resize(m + 1);
  for (int i = 0; i < m; i++) scores_[i] = sorted_[i].score;
  gs.NormalizeWeightsInto(scores_.data(), m, table_.data());
  // With a single entry WeightedSampling returns 0 whatever it draws; so it
  // does when the list's first entry is the one entry of weight.
  return sorted_[gs.WeightedSampling(m, table_.data())].index;
}
