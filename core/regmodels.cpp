#include "core/regmodels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/io/model_list.h"
#include "trellin/error.h"

namespace trellin {

uint64_t HashRegressors(const RegressorSet& set) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ static_cast<uint64_t>(set.size());
  for (int v : set) {
    h ^= static_cast<uint32_t>(v);
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  return h;
}

namespace {
// The margin around -ln window outside which the window test needs no
// exponential: exp and log are accurate to far better than this.
const double kSurelyMargin = 1e-4;
}  // namespace

void BeyondWindow::Grow() {
  // Value-initialised: zero keys (free slots) and zero scores, cleared as
  // one block.
  std::vector<uint64_t> keys(keys_.empty() ? 1024 : 2 * keys_.size());
  std::vector<double> scores(keys.size());
  keys.swap(keys_);
  scores.swap(scores_);
  count_ = 0;
  for (size_t i = 0; i < keys.size(); i++)
    if (keys[i] != 0) Insert(keys[i], scores[i]);
}

void BeyondWindow::Insert(uint64_t key, double score) {
  if (key == 0) key = 1;
  if (2 * (count_ + 1) > keys_.size()) Grow();
  const size_t mask = keys_.size() - 1;
  for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
    if (keys_[i] == key) return;  // seen before: kept once
    if (keys_[i] == 0) {
      keys_[i] = key;
      scores_[i] = score;
      count_++;
      return;
    }
  }
}

void BeyondWindow::Prune(double cut) {
  // The survivors aside, the table emptied and refilled in place.
  std::vector<std::pair<uint64_t, double>> kept;
  for (size_t i = 0; i < keys_.size(); i++)
    if (keys_[i] != 0 && scores_[i] >= cut) kept.emplace_back(keys_[i], scores_[i]);
  std::fill(keys_.begin(), keys_.end(), 0);
  count_ = 0;
  for (const auto& k : kept) Insert(k.first, k.second);
}

void BeyondWindow::Apply(uint64_t hash, double score, double best) {
  const double cut = best - kSpan;
  if (!(score >= cut)) return;
  if (count_ >= kMost) {
    // Pruning frees room only once the best has risen since the last time;
    // by less than a factor e it is not worth a pass over the table.
    if (!(cut > prunedAt_ + 1.0)) {
      full_ = true;
      return;
    }
    Prune(cut);
    prunedAt_ = cut;
    if (count_ >= kMost) {
      full_ = true;
      return;
    }
  }
  Insert(hash, score);
}

void BeyondWindow::Settle() {
  // A prefetch changes no result: a slot fetched ahead that a growth or a
  // pruning has moved is only a wasted load.
  const size_t ahead = 16, n = pending_.size();
  for (size_t i = 0; i < n; i++) {
    if (i + ahead < n && !keys_.empty()) {
      const uint64_t key = pending_[i + ahead].hash;
      __builtin_prefetch(&keys_[static_cast<size_t>(key == 0 ? 1 : key) & (keys_.size() - 1)]);
    }
    Apply(pending_[i].hash, pending_[i].score, pending_[i].best);
  }
  pending_.clear();
}

void BeyondWindow::Absorb(BeyondWindow& other, double best) {
  other.Settle();
  for (size_t i = 0; i < other.keys_.size(); i++)
    if (other.keys_[i] != 0) Note(other.keys_[i], other.scores_[i], best);
  full_ = full_ || other.full_;
}

double BeyondWindow::Mass(double reference, const std::vector<uint64_t>& inside,
                          size_t* sets) {
  Settle();
  double mass = 0.0;
  *sets = 0;
  for (size_t i = 0; i < keys_.size(); i++) {
    if (keys_[i] == 0 || std::binary_search(inside.begin(), inside.end(), keys_[i])) continue;
    mass += std::exp(scores_[i] - reference);
    ++*sets;
  }
  return mass;
}

// The index: the list's entries in list order, in blocks of at most
// kIndexBlock, each entry with its score and its set's hash; lows_ holds
// each block's lowest (last) score. A place is a block and a slot in it;
// the end is (blocks, 0).
class CRegression::Index {
 public:
  struct Place {
    size_t block;
    int slot;
  };

  bool empty() const { return blocks_.empty(); }
  Place Begin() const { return Place{0, 0}; }
  Place End() const { return Place{blocks_.size(), 0}; }
  bool AtEnd(const Place& p) const { return p.block == blocks_.size(); }
  Place Next(Place p) const {
    if (++p.slot == blocks_[p.block]->count) p = Place{p.block + 1, 0};
    return p;
  }
  double Score(const Place& p) const { return blocks_[p.block]->score[p.slot]; }
  uint64_t Hash(const Place& p) const { return blocks_[p.block]->hash[p.slot]; }
  CRegression* Entry(const Place& p) const { return blocks_[p.block]->entry[p.slot]; }
  // The entry in front of p, or null when p is the first place.
  CRegression* Before(const Place& p) const {
    if (p.slot > 0) return blocks_[p.block]->entry[p.slot - 1];
    if (p.block == 0) return nullptr;
    const Block& b = *blocks_[p.block - 1];
    return b.entry[b.count - 1];
  }
  Place Last() const { return Place{blocks_.size() - 1, blocks_.back()->count - 1}; }

  // The first place whose score s has below(s) true, or the end; below
  // must be false on a first part of the list and true on the rest.
  template <typename Below>
  Place FirstWhere(Below below) const {
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {  // the first block whose lowest score is below
      const size_t mid = (lo + hi) / 2;
      if (below(lows_[mid])) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (lo == blocks_.size()) return End();
    // Within the block, the count of the places before the first below:
    // independent comparisons, whose loads overlap, rather than the
    // dependent ones of a bisection.
    const Block& b = *blocks_[lo];
    int first = 0;
    for (int i = 0; i < b.count; i++) first += !below(b.score[i]);
    return Place{lo, first};
  }

  // Inserts in front of p (at the end for the end).
  void Insert(Place p, double score, uint64_t hash, CRegression* entry) {
    if (blocks_.empty()) {
      blocks_.emplace_back(new Block);
      lows_.push_back(score);
      p = Place{0, 0};
    } else if (AtEnd(p)) {
      p = Place{blocks_.size() - 1, blocks_.back()->count};
    }
    if (blocks_[p.block]->count == kIndexBlock && p.slot == 0) {
      // At the front of a full block: at the end of the one before, when it
      // has room, else in a new block of its own; offers that keep coming
      // to the front (a rising best) fill their blocks.
      if (p.block > 0 && blocks_[p.block - 1]->count < kIndexBlock) {
        p = Place{p.block - 1, blocks_[p.block - 1]->count};
      } else {
        blocks_.emplace(blocks_.begin() + p.block, new Block);
        lows_.insert(lows_.begin() + p.block, score);
      }
    } else if (blocks_[p.block]->count == kIndexBlock && p.slot == kIndexBlock) {
      // At the end of a full block: likewise, in front of the next block.
      if (p.block + 1 < blocks_.size() && blocks_[p.block + 1]->count < kIndexBlock) {
        p = Place{p.block + 1, 0};
      } else {
        blocks_.emplace(blocks_.begin() + p.block + 1, new Block);
        lows_.insert(lows_.begin() + p.block + 1, score);
        p = Place{p.block + 1, 0};
      }
    } else if (blocks_[p.block]->count == kIndexBlock) {
      // Split: the upper half moves to a new block behind.
      const int half = kIndexBlock / 2;
      Block* upper = new Block;
      Block& b = *blocks_[p.block];
      upper->count = kIndexBlock - half;
      std::memcpy(upper->score, b.score + half, upper->count * sizeof(double));
      std::memcpy(upper->hash, b.hash + half, upper->count * sizeof(uint64_t));
      std::memcpy(upper->entry, b.entry + half, upper->count * sizeof(CRegression*));
      b.count = half;
      blocks_.emplace(blocks_.begin() + p.block + 1, upper);
      lows_.insert(lows_.begin() + p.block + 1, upper->score[upper->count - 1]);
      lows_[p.block] = b.score[half - 1];
      if (p.slot > half) p = Place{p.block + 1, p.slot - half};
    }
    Block& b = *blocks_[p.block];
    const int move = b.count - p.slot;
    std::memmove(b.score + p.slot + 1, b.score + p.slot, move * sizeof(double));
    std::memmove(b.hash + p.slot + 1, b.hash + p.slot, move * sizeof(uint64_t));
    std::memmove(b.entry + p.slot + 1, b.entry + p.slot, move * sizeof(CRegression*));
    b.score[p.slot] = score;
    b.hash[p.slot] = hash;
    b.entry[p.slot] = entry;
    b.count++;
    lows_[p.block] = b.score[b.count - 1];
  }

  // Removes the entry at p; returns the place of the entry that followed.
  Place Erase(Place p) {
    Block& b = *blocks_[p.block];
    const int move = b.count - p.slot - 1;
    std::memmove(b.score + p.slot, b.score + p.slot + 1, move * sizeof(double));
    std::memmove(b.hash + p.slot, b.hash + p.slot + 1, move * sizeof(uint64_t));
    std::memmove(b.entry + p.slot, b.entry + p.slot + 1, move * sizeof(CRegression*));
    b.count--;
    if (b.count == 0) {
      blocks_.erase(blocks_.begin() + p.block);
      lows_.erase(lows_.begin() + p.block);
      return Place{p.block, 0};
    }
    lows_[p.block] = b.score[b.count - 1];
    return p.slot == b.count ? Place{p.block + 1, 0} : p;
  }

  // Removes every place from p on, handing each entry to drop in order.
  template <typename Drop>
  void Truncate(Place p, Drop drop) {
    for (size_t k = p.block; k < blocks_.size(); k++) {
      const Block& b = *blocks_[k];
      for (int i = k == p.block ? p.slot : 0; i < b.count; i++) drop(b.entry[i]);
    }
    size_t keep = p.block;
    if (!AtEnd(p) && p.slot > 0) {
      blocks_[p.block]->count = p.slot;
      lows_[p.block] = blocks_[p.block]->score[p.slot - 1];
      keep++;
    }
    blocks_.resize(keep);
    lows_.resize(keep);
  }

  void Clear() {
    blocks_.clear();
    lows_.clear();
  }

  // Entries destroyed by the list, kept for its next insertions (their
  // nodes and, for a set of the same size, their members' storage).
  ~Index() {
    for (CRegression* e : spare_) delete e;
  }
  void Recycle(CRegression* entry) {
    if (spare_.size() < kSpares) {
      spare_.push_back(entry);
    } else {
      delete entry;
    }
  }
  CRegression* Fresh() {
    if (spare_.empty()) return new CRegression(EntryTag());
    CRegression* e = spare_.back();
    spare_.pop_back();
    return e;
  }

 private:
  static const size_t kSpares = 64;
  std::vector<CRegression*> spare_;
  struct Block {
    int count = 0;
    double score[kIndexBlock];
    uint64_t hash[kIndexBlock];
    CRegression* entry[kIndexBlock];
  };
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<double> lows_;
};

// The head's entries by the hashes of their sets, so that an offer of a set
// the list holds is found whatever its score (two paths to one set can
// round its score differently). Open addressing, linear probing, deletion
// by shifting back.
class CRegression::SetTable {
 public:
  CRegression* Find(uint64_t hash, const RegressorSet& set) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask; slots_[i].entry != nullptr;
         i = (i + 1) & mask) {
      if (slots_[i].hash == hash && slots_[i].entry->regressors == set) return slots_[i].entry;
    }
    return nullptr;
  }
  void Insert(uint64_t hash, CRegression* entry) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    while (slots_[i].entry != nullptr) i = (i + 1) & mask;
    slots_[i] = Slot{hash, entry};
    count_++;
  }
  void Erase(uint64_t hash, const CRegression* entry) {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    while (slots_[i].entry != entry) {
      if (slots_[i].entry == nullptr) return;  // not held
      i = (i + 1) & mask;
    }
    // Shift back every following slot of the run whose home does not lie
    // cyclically in (i, j].
    for (size_t j = (i + 1) & mask; slots_[j].entry != nullptr; j = (j + 1) & mask) {
      const size_t home = static_cast<size_t>(slots_[j].hash) & mask;
      const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (between) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{0, nullptr};
    count_--;
  }
  void Clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash;
    CRegression* entry;  // null: free
  };
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{0, nullptr});
    old.swap(slots_);
    count_ = 0;
    for (const Slot& s : old)
      if (s.entry != nullptr) Insert(s.hash, s.entry);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct CRegression::Head {
  double window = 0.0, windowCut = 0.0, windowLog = 0.0;
  double surelyIn = 0.0, surelyOut = 0.0;
  std::unique_ptr<BeyondWindow> beyond;  // created at the first note
  bool walked = false;                   // the list is out of order (no index)
  std::unique_ptr<Index> index;          // the index, while the list is in order
  std::unique_ptr<SetTable> sets;        // the entries by their sets' hashes
};

CRegression::CRegression(EntryTag)
    : logpost(0.0),
      weight(0.0),
      next(nullptr),
      nmodels(0),
      nmaxmodels(0),
      bounded(false),
      messages(stdout) {}

CRegression::CRegression() : CRegression(EntryTag()) {
  head_.reset(new Head);
  SetWindow(10.0);
}

double CRegression::window() const { return head_->window; }
double CRegression::windowLog() const { return head_->windowLog; }

void CRegression::SetWindow(double window) {
  head_->window = window;
  head_->windowCut = 1.0 / window;
  head_->windowLog = std::log(window);
  head_->surelyIn = -head_->windowLog + kSurelyMargin;
  head_->surelyOut = -head_->windowLog - kSurelyMargin;
}

// exp(s - r) > 1 / window, the exponential taken only where the margins
// cannot tell (a NaN difference is outside, as its exponential is).
bool CRegression::InWindow(double s, double r) const {
  const double d = s - r;
  if (d >= head_->surelyIn) return true;
  if (d < head_->surelyOut) return false;
  return std::exp(d) > head_->windowCut;
}

CRegression::CRegression(const ListBound& bound) : CRegression() {
  bounded = bound.bounded;
  nmaxmodels = bound.maxModels;
  messages = bound.messages;
  SetWindow(bound.window);
}

void CRegression::NoteBeyond(double score, const RegressorSet& regs, double best) {
  if (!(score >= best - BeyondWindow::kSpan)) return;
  if (!head_->beyond) head_->beyond.reset(new BeyondWindow);
  head_->beyond->Note(HashRegressors(regs), score, best);
}

void CRegression::AbsorbBeyond(const CRegression& other) {
  if (!other.head_ || !other.head_->beyond) return;
  const CRegression* top = next != nullptr ? next : other.next;
  if (top == nullptr) return;
  if (!head_->beyond) head_->beyond.reset(new BeyondWindow);
  head_->beyond->Absorb(*other.head_->beyond, top->logpost);
}

WindowShare CRegression::VisitedShare() const {
  WindowShare share;
  if (next == nullptr || !head_->beyond) return share;
  const double best = next->logpost;
  double inside = 0.0;
  std::vector<uint64_t> keys;  // the entries' keys in the table: a set both kept and seen
  for (const CRegression* e = next; e != nullptr; e = e->next) {
    inside += std::exp(e->logpost - best);
    const uint64_t h = HashRegressors(e->regressors);
    keys.push_back(h == 0 ? 1 : h);
  }
  std::sort(keys.begin(), keys.end());
  const double outside = head_->beyond->Mass(best, keys, &share.beyond);
  share.share = inside / (inside + outside);
  share.bound = head_->beyond->full();
  return share;
}

CRegression::~CRegression() {}

CRegression* CRegression::Link(CRegression* before, double logscore, const RegressorSet& regs,
                               uint64_t hash) {
  CRegression* entry = head_->index ? head_->index->Fresh() : new CRegression(EntryTag());
  entry->logpost = logscore;
  entry->weight = 0.0;
  entry->regressors = regs;
  entry->regressors.compact();
  entry->next = before->next;
  before->next = entry;
  nmodels++;
  if (!head_->sets) head_->sets.reset(new SetTable);
  head_->sets->Insert(hash, entry);
  return entry;
}

void CRegression::Unlist(CRegression* entry) {
  if (head_->sets) head_->sets->Erase(HashRegressors(entry->regressors), entry);
}

int CRegression::AddReg(double logscore, const RegressorSet& regs) {
  if (!std::isfinite(logscore)) return 0;
  if (head_->walked) return AddRegByWalk(logscore, regs);
  if (!head_->index) head_->index.reset(new Index);
  Index& index = *head_->index;
  Index::Place at = index.Begin();  // the new entry goes in front of this place
  if (next != nullptr && !(logscore > next->logpost) && !InWindow(logscore, next->logpost)) {
    NoteBeyond(logscore, regs, next->logpost);
    return 0;
  }
  const uint64_t hash = HashRegressors(regs);
  if (head_->sets && head_->sets->Find(hash, regs) != nullptr) return 0;
  if (next != nullptr && !(logscore > next->logpost)) {
    // In front of the first entry whose score is not above the offer's.
    at = index.FirstWhere([logscore](double s) { return !(s > logscore); });
  }
  if (std::isnan(logscore)) {
    // Only into an empty list; no order holds with it.
    Link(this, logscore, regs, hash);
    head_->walked = true;
    index.Clear();
  } else {
    CRegression* before = index.Before(at);
    CRegression* entry = Link(before != nullptr ? before : this, logscore, regs, hash);
    index.Insert(at, logscore, hash, entry);
  }
  Evict();
  return 1;
}

int CRegression::AddRegByWalk(double logscore, const RegressorSet& regs) {
  CRegression* before = this;  // the new entry goes right behind this one
  if (next != nullptr && !(logscore > next->logpost)) {
    if (!InWindow(logscore, next->logpost)) {
      NoteBeyond(logscore, regs, next->logpost);
      return 0;
    }
    while (before->next != nullptr && before->next->logpost > logscore) before = before->next;
  }
  const uint64_t hash = HashRegressors(regs);
  if (head_->sets && head_->sets->Find(hash, regs) != nullptr) return 0;
  Link(before, logscore, regs, hash);
  Evict();
  return 1;
}

void CRegression::Evict() {
  while (bounded && nmodels > nmaxmodels) {
    if (messages != nullptr)
      fprintf(messages, "before nmodels = %d :: nmaxmodels = %d :: bestmodel = %.5lf\n", nmodels,
              nmaxmodels, next->logpost);
    if (head_->walked) {
      EvictLastByWalk();
    } else {
      Index& index = *head_->index;
      const Index::Place last = index.Last();
      CRegression* before = index.Before(last);
      NoteBeyond(index.Entry(last)->logpost, index.Entry(last)->regressors, next->logpost);
      Unlist(index.Entry(last));
      index.Recycle(index.Entry(last));
      (before != nullptr ? before : this)->next = nullptr;
      index.Erase(last);
      nmodels--;
    }
    if (messages != nullptr)
      fprintf(messages, "after nmodels = %d :: nmaxmodels = %d\n", nmodels, nmaxmodels);
  }
}

void CRegression::EvictLastByWalk() {
  CRegression* at = this;
  while (at->next->next != nullptr) at = at->next;
  NoteBeyond(at->next->logpost, at->next->regressors, next->logpost);
  Unlist(at->next);
  delete at->next;
  at->next = nullptr;
  nmodels--;
  if (nmodels == 0) head_->walked = false;
}

void CRegression::Delete() {
  if (next != nullptr) DeleteNotRelevant(next->logpost);
}

void CRegression::DeleteNotRelevant(double reference) {
  if (head_->walked || !head_->index || !std::isfinite(reference)) {
    DeleteNotRelevantByWalk(reference);
    return;
  }
  Index& index = *head_->index;
  // Every entry in front of the first one whose difference could fall
  // outside stays; from there each is tested until the differences are
  // surely outside, and the rest goes at once.
  Index::Place p =
      index.FirstWhere([this, reference](double s) { return !(s - reference >= head_->surelyIn); });
  while (!index.AtEnd(p)) {
    const double s = index.Score(p);
    if (s - reference < head_->surelyOut) break;
    if (InWindow(s, reference)) {
      p = index.Next(p);
      continue;
    }
    CRegression* entry = index.Entry(p);
    CRegression* before = index.Before(p);
    (before != nullptr ? before : this)->next = entry->next;
    NoteBeyond(entry->logpost, entry->regressors, reference);
    Unlist(entry);
    index.Recycle(entry);
    nmodels--;
    p = index.Erase(p);
  }
  if (index.AtEnd(p)) return;
  CRegression* before = index.Before(p);
  (before != nullptr ? before : this)->next = nullptr;
  index.Truncate(p, [this, &index, reference](CRegression* entry) {
    NoteBeyond(entry->logpost, entry->regressors, reference);
    Unlist(entry);
    index.Recycle(entry);
    nmodels--;
  });
}

void CRegression::DeleteNotRelevantByWalk(double reference) {
  CRegression* at = this;
  while (at->next != nullptr) {
    CRegression* entry = at->next;
    if (InWindow(entry->logpost, reference)) {
      at = entry;
    } else {
      at->next = entry->next;
      NoteBeyond(entry->logpost, entry->regressors, reference);
      Unlist(entry);
      delete entry;
      nmodels--;
    }
  }
  Reindex();
}

void CRegression::DeleteAll() {
  CRegression* entry = next;
  while (entry != nullptr) {
    CRegression* following = entry->next;
    delete entry;
    entry = following;
  }
  next = nullptr;
  nmodels = 0;
  head_->walked = false;
  if (head_->index) head_->index->Clear();
  if (head_->sets) head_->sets->Clear();
}

void CRegression::Reindex() {
  bool ordered = true;
  for (const CRegression* e = next; e != nullptr && ordered; e = e->next) {
    if (std::isnan(e->logpost) || (e->next != nullptr && e->next->logpost > e->logpost))
      ordered = false;
  }
  head_->walked = !ordered;
  if (!head_->index) head_->index.reset(new Index);
  head_->index->Clear();
  if (!head_->sets) head_->sets.reset(new SetTable);
  head_->sets->Clear();
  for (CRegression* e = next; e != nullptr; e = e->next) {
    const uint64_t hash = HashRegressors(e->regressors);
    head_->sets->Insert(hash, e);
    if (ordered) head_->index->Insert(head_->index->End(), e->logpost, hash, e);
  }
}

double CRegression::NormalizeWeights() {
  if (next == nullptr) return 0.0;
  const double best = next->logpost;
  next->weight = 1.0;
  double total = 1.0;
  for (CRegression* entry = next->next; entry != nullptr; entry = entry->next) {
    entry->weight = std::exp(entry->logpost - best);
    total += entry->weight;
  }
  for (CRegression* entry = next; entry != nullptr; entry = entry->next) entry->weight /= total;
  return total;
}

void CRegression::MakeCovProbs(int n, double* p) {
  for (int i = 0; i < n; i++) p[i] = 0.0;
  for (CRegression* entry = next; entry != nullptr; entry = entry->next) {
    for (RegressorSet::const_iterator it = entry->regressors.begin(); it != entry->regressors.end();
         ++it) {
      if (*it < n) p[*it] += entry->weight;
    }
  }
}

void CRegression::SaveAll(int w, FILE* out) {
  for (CRegression* entry = next; entry != nullptr; entry = entry->next)
    WriteModelListLine(out, w, entry->logpost, entry->weight, entry->regressors);
}

int CRegression::LoadAll(int w, FILE* in) {
  CRegression* last = this;  // loaded entries follow one another behind the head
  bool malformed = false;
  const int scanned =
      ReadModelList(in, w, [&](double score, double weight, RegressorSet& regs) {
        CRegression* entry = new CRegression(EntryTag());
        entry->logpost = score;
        entry->weight = weight;
        entry->regressors = std::move(regs);
        entry->next = last->next;
        last->next = entry;
        last = entry;
        nmodels++;
      }, &malformed);
  if (malformed) {
    // The entries read so far go again: the list is as it was.
    CRegression* const rest = last->next;
    while (next != rest) {
      CRegression* entry = next;
      next = entry->next;
      delete entry;
      nmodels--;
    }
    throw Error(ErrorKind::kInput, kModelListMalformed, 1, ErrorChannel::kStdout);
  }
  Reindex();
  return scanned;
}

}  // namespace trellin
