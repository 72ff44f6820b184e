// CRegression: the retained model list. A singly linked list of scored
// regressions in non-increasing score order (among equal scores the one
// inserted last comes first) whose head is an object of the same class and
// carries the count and, in the bounded configuration, the bound. It keeps
// the regressions within a factor of ten of the best, weights them, sums the
// weights into inclusion probabilities, and writes and reads the model list
// file through its format (core/io/model_list).
//
// The head also keeps an index of its entries in list order (their scores
// and the hashes of their regressor sets, in blocks of at most kIndexBlock,
// with a directory of the blocks' lowest scores), so that an offer finds its
// place, the equal-score entries it is compared with, and the end of the
// window by binary search instead of a walk. An insertion or an eviction
// costs O(log N) comparisons and moves at most one block's entries; a full
// block splits, which moves the directory, N / kIndexBlock entries, once
// per kIndexBlock / 2 insertions into it. Callers walk the list through
// next as before; only the list's own operations may link, unlink or
// rescore entries. A list that LoadAll leaves out of order (or a score that
// is not a number as its only entry) is handled by walks, as a plain linked
// list would be, until it is empty again.
#ifndef TRELLIN_CORE_REGMODELS_H
#define TRELLIN_CORE_REGMODELS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/regressorset.h"

namespace trellin {

// The bound of a retained list: in the bounded configuration at most
// maxModels entries, the worst evicted with two console lines; otherwise
// no bound, no count, no lines.
struct ListBound {
  bool bounded = true;
  int maxModels = 1000000;
  FILE* messages = stdout;  // where the eviction lines go; null: nowhere
  // The window: the entries within this factor of the best stay (exp(s -
  // best) > 1 / window); above 1.
  double window = 10.0;
};

// The sets offered to a list outside its window or dropped from it, each
// once (by the hash of its set) with its score: the visited posterior mass
// the window leaves out. Sets further below the best than kSpan (in logs)
// are not kept, their mass being negligible, and at most kMost are; past
// that the mass is a lower bound (full()).
//
// The table is an open-addressing hash table of some ten thousand sets, and
// most notes are of sets it holds already: probed a note at a time, between
// the search's own work, nearly every probe missed the cache. So the notes
// wait in a short log, in order, and are applied together (Settle) with
// the next notes' slots prefetched: the same operations in the same order,
// so the table, its slots' order (the order Mass sums in) and its counts
// are those of notes applied one by one.
class BeyondWindow {
 public:
  static constexpr double kSpan = 2.302585092994046 * 8;  // a factor 1e8
  static constexpr size_t kMost = size_t(1) << 17;

  // A set scoring score, below best (the list's best at the time).
  void Note(uint64_t hash, double score, double best) {
    if (!(score >= best - kSpan)) return;
    pending_.push_back(Pending{hash, score, best});
    if (pending_.size() == kPending) Settle();
  }
  // Every set of other, as if noted here.
  void Absorb(BeyondWindow& other, double best);
  // The sum of exp(score - reference) over the kept sets whose hashes
  // inside (sorted) does not hold; their count in *sets.
  double Mass(double reference, const std::vector<uint64_t>& inside, size_t* sets);
  bool full() {
    Settle();
    return full_;
  }

 private:
  struct Pending {
    uint64_t hash;
    double score, best;
  };
  static constexpr size_t kPending = 1024;
  // Applies the waiting notes in order.
  void Settle();
  void Apply(uint64_t hash, double score, double best);
  void Insert(uint64_t key, double score);
  // The table at twice its size (the first at 1024 slots), its sets
  // inserted again in slot order; out of line, off Insert's path.
  __attribute__((noinline)) void Grow();
  void Prune(double cut);

  std::vector<uint64_t> keys_;  // open addressing; 0 marks a free slot
  std::vector<double> scores_;
  size_t count_ = 0;
  bool full_ = false;
  double prunedAt_ = -HUGE_VAL;  // the cut of the last pruning
  std::vector<Pending> pending_;  // notes not yet applied, in order
};

// The window's share of the visited posterior mass: the entries' mass over
// theirs and that of the sets seen beyond the window.
struct WindowShare {
  double share = 1.0;
  size_t beyond = 0;   // the sets seen beyond the window
  bool bound = false;  // too many to keep: the share is an upper bound
};

// A 64-bit hash of a regressor set's members, in order; equal sets hash
// equally.
uint64_t HashRegressors(const RegressorSet& set);

class CRegression {
 public:
  // An entry, or an unbounded head.
  CRegression();
  // A head with the given bound.
  explicit CRegression(const ListBound& bound);
  virtual ~CRegression();  // releases this object's set (and a head's own state) only
  CRegression(const CRegression&) = delete;
  CRegression& operator=(const CRegression&) = delete;

  // Offers a scored regression; 1 inserted, 0 refused (a score that is not
  // finite, outside the window, or the set of an entry, whatever its score).
  int AddReg(double logscore, const RegressorSet& regs);
  // DeleteNotRelevant with the first entry's score, when there is one.
  void Delete();
  // Removes every entry with exp(logpost - reference) <= 1 / window.
  void DeleteNotRelevant(double reference);
  void DeleteAll();
  // Sets every weight to exp(logpost - best) / sum; returns the sum.
  double NormalizeWeights();
  // p[k] = summed weight of the entries holding k, for k < n: with n the
  // data's columns, the interaction terms, numbered after the columns
  // (core/model/terms.h), are left out.
  void MakeCovProbs(int n, double* p);
  // The model list file (core/io/model_list): one line per entry, best
  // first, padded with -1 to w index fields.
  void SaveAll(int w, FILE* out);
  // Reads records written by SaveAll with the same w, in front of the
  // entries already there; returns the result of the scan that ended the
  // reading. A malformed record throws Error (the model list's message, on
  // standard output) and leaves the list as it was.
  int LoadAll(int w, FILE* in);

  // The window factor and its logarithm.
  double window() const;
  double windowLog() const;
  // The window's share of the visited mass (entries' weights unnormalised
  // from their scores); the sets another list saw beyond its window.
  WindowShare VisitedShare() const;
  void AbsorbBeyond(const CRegression& other);

  // Entries of one block of the head's index.
  static const int kIndexBlock = 256;

  double logpost;
  double weight;
  RegressorSet regressors;
  CRegression* next;
  int nmodels;     // head: number of entries
  int nmaxmodels;  // head: bound (bounded configuration)
  bool bounded;    // head: whether nmaxmodels applies
  FILE* messages;  // head: the eviction lines' stream, or null

 private:
  class Index;
  class SetTable;
  // The walks of a list the index does not describe.
  int AddRegByWalk(double logscore, const RegressorSet& regs);
  void DeleteNotRelevantByWalk(double reference);
  void EvictLastByWalk();
  // Checks the order of the whole list: indexes it when it is in order,
  // drops the index otherwise.
  void Reindex();
  // Inserts a new entry (logscore, regs), its set's hash given, right
  // behind before.
  CRegression* Link(CRegression* before, double logscore, const RegressorSet& regs, uint64_t hash);
  // An entry leaves the list: out of the set table (its node is the
  // caller's to free or recycle).
  void Unlist(CRegression* entry);
  // Keeps the count's bound, evicting the last entry with two lines.
  void Evict();

  // Whether s lies within the window around the reference r.
  bool InWindow(double s, double r) const;
  // A set leaving the window or refused by it.
  void NoteBeyond(double score, const RegressorSet& regs, double best);

  // What only a head holds (entries carry a null pointer): the window, 1 /
  // window, ln window and the differences from which the window test is
  // sure without the exponential; the sets seen beyond the window; whether
  // the list is out of order; the index; the table of the entries' sets.
  struct Head;
  struct EntryTag {};
  explicit CRegression(EntryTag);  // an entry: no head state
  void SetWindow(double window);
  std::unique_ptr<Head> head_;
};

// A head that owns its entries: DeleteAll, then the head itself.
struct CRegressionDeleter {
  void operator()(CRegression* head) const {
    head->DeleteAll();
    delete head;
  }
};
typedef std::unique_ptr<CRegression, CRegressionDeleter> RetainedList;

}  // namespace trellin

#endif
