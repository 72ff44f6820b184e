#include "core/search/movelist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/equations.h"
#include "core/model/memhint.h"
#include "core/search/weights.h"

namespace trellin {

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
    std::sort(sorted_.begin(), sorted_.end(), ListOrderBefore);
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

namespace {
// A key that orders as the score does, both zeros the same key.
unsigned long long ScoreKey(double score) {
  const double s = score == 0.0 ? 0.0 : score;
  unsigned long long bits;
  std::memcpy(&bits, &s, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (1ULL << 63);
}
}  // namespace

namespace {
// A radix pass's bucket counts c[0 .. buckets-1] become each bucket's first
// place.
void CountsToStarts(size_t* c, size_t buckets) {
  size_t sum = 0;
  for (size_t b = 0; b < buckets; b++) {
    const size_t count = c[b];
    c[b] = sum;
    sum += count;
  }
}

// A stable radix sort of keys[0, m) and their values, 11 bits a pass; a
// pass whose digit every key shares is skipped. The spares hold at least m.
template <typename Value>
void RadixSort(size_t m, std::vector<unsigned long long>& keys, std::vector<Value>& values,
               std::vector<unsigned long long>& spareKeys, std::vector<Value>& spareValues,
               std::vector<size_t>& counts) {
  const int kBits = 11, kPasses = 6;
  const size_t kBuckets = static_cast<size_t>(1) << kBits;
  counts.assign(kBuckets * kPasses, 0);
  for (size_t i = 0; i < m; i++) {
    const unsigned long long key = keys[i];
    for (int p = 0; p < kPasses; p++)
      counts[p * kBuckets + ((key >> (p * kBits)) & (kBuckets - 1))]++;
  }
  for (int p = 0; p < kPasses; p++) {
    size_t* c = &counts[p * kBuckets];
    if (c[(keys[0] >> (p * kBits)) & (kBuckets - 1)] == m) continue;  // one digit for all
    CountsToStarts(c, kBuckets);
    for (size_t i = 0; i < m; i++) {
      const size_t at = c[(keys[i] >> (p * kBits)) & (kBuckets - 1)]++;
      spareKeys[at] = keys[i];
      spareValues[at] = values[i];
    }
    keys.swap(spareKeys);
    values.swap(spareValues);
  }
}
}  // namespace

void MoveList::SortWeighted() {
  const size_t m = sorted_.size();
  if (m < 256) {
    std::sort(sorted_.begin(), sorted_.end(), ListOrderBefore);
    return;
  }
  // A stable radix sort on keys that order as the scores do (both zeros the
  // same key), fed the entries latest added first: equal scores keep that
  // order, the list's.
  keys_.resize(m);
  spareKeys_.resize(m);
  spare_.resize(m);
  std::reverse(sorted_.begin(), sorted_.end());
  for (size_t i = 0; i < m; i++) keys_[i] = ScoreKey(sorted_[i].score);
  RadixSort(m, keys_, sorted_, spareKeys_, spare_, counts_);
}

namespace {
// Lists up to this long are ordered by insertion into a small array.
const int kSmall = 16;

// The linked list's insertion on arrays holding count entries in list
// order: (score, id) goes in front of the first entry scoring at least as
// much, so the later added comes first among equals. The walk moves on over
// any comparison with a NaN, as the list's does, so NaNs land where they do
// there.
void InsertInListOrder(double* s, int* id, int count, double score, int value) {
  int at = 0;
  while (at < count && !(s[at] >= score)) at++;
  for (int j = count; j > at; j--) {
    s[j] = s[j - 1];
    id[j] = id[j - 1];
  }
  s[at] = score;
  id[at] = value;
}
}  // namespace

void MoveList::ApplyOrder(const TieOrder& order) {
  const int n = size();
  positions_.assign(n, 0);
  order(positions_.data());
  spare_.resize(n);
  for (int i = 0; i < n; i++) {
    Entry& e = spare_[positions_[i]];
    e = entries_[i];
    e.position = positions_[i];
  }
  entries_.swap(spare_);
}

int MoveList::SelectSmall(DrawSource& draws, const TieOrder* order) {
  const int n = size();
  double s[kSmall];
  int index[kSmall];
  double c[kSmall + 1];
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < n; i++)
      InsertInListOrder(s, index, i, entries_[i].score, entries_[i].index);
    if (order == nullptr) break;
    // Without NaNs equal scores end up side by side; only they (or a NaN)
    // make the order of addition matter.
    bool matters = false;
    for (int i = 0; i < n; i++) {
      if (std::isnan(s[i]) || (i > 0 && s[i] == s[i - 1])) matters = true;
    }
    if (!matters) break;
    ApplyOrder(*order);
    order = nullptr;
  }
  return index[DrawWeighted(draws, s, n, c)];
}

bool MoveList::KeepWeighted() {
  // Only the entries of positive weight, in list order, decide the draw:
  // an entry of weight 0 adds exactly 0.0 to the running sums, and the
  // bisection never stops on one, except on a draw of exactly 0.0, which
  // selects the first entry of the list. So the table is built from the
  // entries that can have weight, behind the list's first entry, with the
  // same sums in the same order as over the whole list.
  const int n = size();
  int top = 0, first = 0;  // the list's last and first entries
  double topScore = entries_[0].score, firstScore = topScore;
  for (int i = 0; i < n; i++) {
    const double score = entries_[i].score;
    // A NaN, or an infinite largest score (whose differences are NaN),
    // turns the whole table to NaN, which selects the last slot.
    if (std::isnan(score)) return false;
    if (!(score < topScore)) {
      top = i;
      topScore = score;
    }
    if (!(score > firstScore)) {
      first = i;
      firstScore = score;
    }
  }
  if (!std::isfinite(entries_[top].score)) return false;
  const double t = entries_[top].score;
  sorted_.resize(n);
  int kept = 0;
  for (int i = 0; i < n; i++) {
    sorted_[kept] = entries_[i];
    kept += i == first || entries_[i].score - t > kNoWeight;
  }
  sorted_.resize(kept);
  SortWeighted();
  return true;
}

bool MoveList::Tied(int slot) const {
  const double score = sorted_[slot].score;
  const int m = static_cast<int>(sorted_.size());
  if (slot + 1 < m && sorted_[slot + 1].score == score) return true;
  if (slot > 0) return sorted_[slot - 1].score == score;
  // The first slot may stand for entries of weight 0 left out of sorted_.
  int equal = 0;
  for (const Entry& e : entries_) equal += e.score == score;
  return equal > 1;
}

namespace {
// SelectSweep's sort keys: a kept score's place on a grid of kKeyRange
// steps over the weights' range (t + kNoWeight, t], both ends clamped.
const uint32_t kKeyRange = 1u << 22;
const int kKeyBits = 11;  // two passes of a radix sort cover the range

// The move list's order on kept moves: ascending score, among equal scores
// the later place first. A total order, as no kept score is NaN.
// The moves are keys_'s items, their places in the low 32 bits.
struct KeptOrder {
  const double* scores;
  bool operator()(unsigned long long x, unsigned long long y) const {
    const uint32_t a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
    if (scores[a] < scores[b]) return true;
    if (scores[b] < scores[a]) return false;
    return a > b;
  }
};
}  // namespace

void MoveList::SortKept(const double* scores, size_t m) {
  // keys_ holds each kept move as its grid key (bits 32 ..) above its
  // place. The key does not decrease as the score grows: (s - low) * scale
  // is a monotone rounding of a monotone function of s, and truncation and
  // clamping keep that. So ordered by key, moves of different keys are in
  // the list's order already, and only the runs of moves sharing a key (a
  // few, each of a few moves: scores closer than a grid step, or equal) are
  // put in it by their scores and places. The order is KeptOrder's, a total
  // order, whatever order the radix sort leaves within a run.
  spareKeys_.resize(m);
  const size_t kBuckets = static_cast<size_t>(1) << kKeyBits;
  counts_.assign(2 * kBuckets, 0);
  for (size_t i = 0; i < m; i++) {
    const unsigned long long key = keys_[i] >> 32;
    counts_[key & (kBuckets - 1)]++;
    counts_[kBuckets + (key >> kKeyBits)]++;
  }
  for (int p = 0; p < 2; p++) {
    size_t* c = &counts_[p * kBuckets];
    const int shift = 32 + p * kKeyBits;
    if (c[(keys_[0] >> shift) & (kBuckets - 1)] == m) continue;  // one digit for all
    CountsToStarts(c, kBuckets);
    for (size_t i = 0; i < m; i++) {
      const unsigned long long item = keys_[i];
      spareKeys_[c[(item >> shift) & (kBuckets - 1)]++] = item;
    }
    keys_.swap(spareKeys_);
  }
  scores_.resize(m);
  shared_.clear();  // the places whose key the one before shares
  for (size_t i = 0; i < m; i++) {
    scores_[i] = scores[static_cast<uint32_t>(keys_[i])];
    if (i > 0 && ((keys_[i] ^ keys_[i - 1]) >> 32) == 0) shared_.push_back(i);
  }
  for (size_t r = 0; r < shared_.size();) {
    // A run of moves sharing a key: [begin, end).
    size_t last = r;
    while (last + 1 < shared_.size() && shared_[last + 1] == shared_[last] + 1) last++;
    const size_t begin = shared_[r] - 1, end = shared_[last] + 1;
    std::sort(keys_.begin() + begin, keys_.begin() + end, KeptOrder{scores});
    for (size_t i = begin; i < end; i++) scores_[i] = scores[static_cast<uint32_t>(keys_[i])];
    r = last + 1;
  }
}

int MoveList::SelectSweep(DrawSource& draws, const double* scores, int count,
                          const TieOrder& order) {
  auto asList = [&]() {
    entries_.clear();
    for (int i = 0; i < count; i++) Add(i, scores[i]);
  };
  if (count <= kSmall) {
    asList();
    return SelectIn(draws, &order);
  }
  // KeepWeighted on the array: the largest score (the last of equal ones)
  // and the first entry of the list order (the last of the smallest).
  int top = 0, first = 0;
  double topScore = scores[0], firstScore = topScore;
  bool nan = false;
  for (int i = 0; i < count; i++) {
    const double score = scores[i];
    nan |= std::isnan(score);
    if (!(score < topScore)) {
      top = i;
      topScore = score;
    }
    if (!(score > firstScore)) {
      first = i;
      firstScore = score;
    }
  }
  if (nan || !std::isfinite(scores[top])) {
    asList();
    return SelectIn(draws, &order);
  }
  const double t = scores[top];
  if (keys_.capacity() < static_cast<size_t>(count) ||
      spareKeys_.capacity() < static_cast<size_t>(count)) {
    // The sort's buffers, written at scattered places: in huge pages when
    // they are large.
    keys_.resize(count);
    spareKeys_.resize(count);
    PreferHugePages(keys_.data(), keys_.size() * sizeof(keys_[0]));
    PreferHugePages(spareKeys_.data(), spareKeys_.size() * sizeof(spareKeys_[0]));
  }
  keys_.resize(count);
  // The grid over (t + kNoWeight, t]: every kept move but the first lies
  // there; the first may lie below, at key 0. No key is NaN: t is finite
  // and so is every score.
  const double low = t + kNoWeight, scale = kKeyRange / -kNoWeight;
  size_t m = 0;
  for (int i = count; i-- > 0;) {
    if (i != first && !(scores[i] - t > kNoWeight)) continue;
    const double x = (scores[i] - low) * scale;
    const uint32_t key = x > 0.0 ? (x < kKeyRange ? static_cast<uint32_t>(x) : kKeyRange - 1) : 0;
    keys_[m] = static_cast<unsigned long long>(key) << 32 | static_cast<uint32_t>(i);
    m++;
  }
  SortKept(scores, m);
  table_.resize(m + 1);
  const int slot = DrawWeighted(draws, scores_.data(), static_cast<int>(m), table_.data());
  // Tied, on the kept moves and, for the first slot, on every move.
  const double chosen = scores_[slot];
  bool tied = (static_cast<size_t>(slot) + 1 < m && scores_[slot + 1] == chosen) ||
              (slot > 0 && scores_[slot - 1] == chosen);
  if (slot == 0 && !tied) {
    int equal = 0;
    for (int i = 0; i < count; i++) equal += scores[i] == chosen;
    tied = equal > 1;
  }
  if (!tied) return static_cast<int>(static_cast<uint32_t>(keys_[slot]));
  // Which of the tied moves sits in the slot: the list, in its true order.
  asList();
  ApplyOrder(order);
  KeepWeighted();
  return sorted_[slot].index;
}

int MoveList::Select(DrawSource& draws) { return SelectIn(draws, nullptr); }

int MoveList::SelectUnordered(DrawSource& draws, const TieOrder& order) {
  return SelectIn(draws, &order);
}

int MoveList::SelectIn(DrawSource& draws, const TieOrder* order) {
  const int n = size();
  if (n == 0) return -1;
  if (n <= kSmall) return SelectSmall(draws, order);
  if (!KeepWeighted()) {
    // The full path, on the list in its true order.
    if (order != nullptr) ApplyOrder(*order);
    indices_.resize(n);
    scores_.resize(n);
    table_.resize(n + 1);
    harvest(indices_.data(), scores_.data());
    NormalizeWeightsInto(scores_.data(), n, table_.data());
    return indices_[WeightedSampling(draws, n, table_.data())];
  }
  const int m = static_cast<int>(sorted_.size());
  scores_.resize(m);
  table_.resize(m + 1);
  for (int i = 0; i < m; i++) scores_[i] = sorted_[i].score;
  // With a single entry the draw selects 0 whatever it is; so it does when
  // the list's first entry is the one entry of weight.
  const int slot = DrawWeighted(draws, scores_.data(), m, table_.data());
  if (order != nullptr && Tied(slot)) {
    // Equal scores have equal weights, so the table and the slot stay; the
    // true order only tells which of the tied entries sits in the slot.
    ApplyOrder(*order);
    KeepWeighted();
  }
  return sorted_[slot].index;
}

bool LocalStepMoves::BuiltFor(const Order& order, const double* d, int k) {
  if (order.k != k) return false;
  // Every bit compared, without a branch per deletion.
  const double* key = order.key.data();
  uint64_t differ = 0;
  for (int i = 0; i < k; i++) {
    uint64_t x, y;
    std::memcpy(&x, &key[i], sizeof x);
    std::memcpy(&y, &d[i], sizeof y);
    differ |= x ^ y;
  }
  return differ == 0;
}

void LocalStepMoves::Rebuild(const double* d, int k) {
  order_->used = uses_++;
  // A step's table for these deletions: k + 3 sums.
  if (c_.size() < static_cast<size_t>(k + 3)) c_.resize(k + 3);
  Order* slot = nullptr;
  for (Order& o : orders_) {
    if (&o == order_) continue;
    // The first deletion tells most kept orders apart (a new set scores
    // every deletion anew): compared before the others.
    const bool firstDiffers = k > 0 && o.k == k && std::memcmp(&o.key[0], d, sizeof d[0]) != 0;
    if (!firstDiffers && BuiltFor(o, d, k)) {
      order_ = &o;
      return;
    }
    if (slot == nullptr || o.k < 0 || (slot->k >= 0 && o.used < slot->used)) slot = &o;
  }
  order_ = slot;
  Order& o = *slot;
  const int m = k + 1;
  if (o.key.size() < static_cast<size_t>(m)) {
    o.key.resize(m);
    o.score.resize(m);
    o.slot.resize(m);
    o.weight.resize(m);
    o.sum.resize(m + 1);
  }
  std::copy(d, d + k, o.key.begin());
  o.k = k;
  o.finite = true;
  for (int i = 0; i < k; i++) o.finite &= std::isfinite(d[i]);
  // A list holding a score that is not finite is drawn from a MoveList:
  // its order is never read.
  if (!o.finite) return;
  for (int i = 0; i < m; i++)
    InsertInListOrder(o.score.data(), o.slot.data(), i, i == 0 ? 0.0 : d[i - 1], i);
  o.top = o.score[m - 1];
  o.sum[0] = 0.0;
  for (int i = 0; i < m; i++) {
    o.weight[i] = WeightOrZero(o.score[i] - o.top);
    o.sum[i + 1] = o.sum[i] + o.weight[i];
  }
}

int LocalStepMoves::Select(DrawSource& draws, bool addition, double a, const double* d, int k,
                           bool kept) {
  // The deletions are those of the last step, bit for bit, while the
  // current set stays.
  if (!kept && !BuiltFor(*order_, d, k)) Rebuild(d, k);
  const Order& o = *order_;
  const int first = addition ? 2 : 1;  // the slot of deletion 0
  if (!o.finite || (addition && !std::isfinite(a))) {
    fallback_.Clear();
    fallback_.Add(0, 0.0);
    if (addition) fallback_.Add(1, a);
    for (int i = 0; i < k; i++) fallback_.Add(first + i, d[i]);
    return fallback_.Select(draws);
  }
  const int m = k + 1;
  // The kept entry's slot in the step's numbering.
  auto slotOf = [&](int at) { return o.slot[at] == 0 ? 0 : first + o.slot[at] - 1; };
  if (!addition) {
    const double u = draws.Uniform();
    if (m == 1) return 0;
    return slotOf(Bisect(o.sum.data(), m, u, o.sum[m]));
  }
  // The addition (added second) goes in front of the first kept entry
  // scoring more, or as much and added before it: the stay move. The
  // entries before that place are the ones scoring less or as much but
  // added after it (the stay move is the last of its equals): found from
  // the top, where an addition usually lands.
  int q = m;
  while (q > 0 && !(o.score[q - 1] < a || (o.score[q - 1] == a && o.slot[q - 1] != 0))) q--;
  double* c = c_.data();  // m + 2 sums, sized by Rebuild
  c[0] = 0.0;
  if (a <= o.top) {
    // The largest score stays: the kept weights and the sums before the
    // addition hold (c[i] = o.sum[i], i <= q); behind it the sums run on
    // from the addition's, in tail: c[q + 1 + i] = tail[i].
    const double x = a - o.top;
    const double wa = WeightOrZero(x);
    const double* head = o.sum.data();
    double* tail = c;
    tail[0] = head[q] + wa;
    for (int i = q; i < m; i++) tail[i - q + 1] = tail[i - q] + o.weight[i];
    const double total = tail[m - q];
    const double u = draws.Uniform();
    // Bisect(c, m + 1, u, total), its probes read from the two parts (the
    // total is at least the top's weight 1).
    const DrawTest test(u, total);
    int lo = 0, hi = m + 1;
    // The draw lands on the last slot, the largest score, most often: the
    // sum before it first. The sums do not decrease, so where it fails the
    // bisection would stop at m, and where it passes the bisection on
    // [0, m) stops where the one on [0, m + 1) does.
    if (!test.Passes(m <= q ? head[m] : tail[m - q - 1]))
      lo = m;
    else
      hi = m;
    while (hi != lo + 1) {
      const int mid = (lo + hi) / 2;
      const double sum = mid <= q ? head[mid] : tail[mid - q - 1];
      if (test.Passes(sum))
        hi = mid;
      else
        lo = mid;
    }
    if (lo == q) return 1;
    return slotOf(lo < q ? lo : lo - 1);
  } else {
    // The addition is the largest: every weight is taken against it.
    for (int i = 0; i < m; i++) {
      const double x = o.score[i] - a;
      c[i + 1] = c[i] + WeightOrZero(x);
    }
    c[m + 1] = c[m] + Weight(0.0);
  }
  const double u = draws.Uniform();
  const int lo = Bisect(c, m + 1, u, c[m + 1]);
  if (lo == q) return 1;
  return slotOf(lo < q ? lo : lo - 1);
}

}  // namespace trellin
