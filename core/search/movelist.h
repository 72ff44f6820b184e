// MoveList: the scored moves of one sweep or step, in the order a CEquations
// list would hold them (ascending score, among equal scores the move added
// later first) without its linear walk per insertion: the moves are kept in
// the order added and sorted once, when a move is selected. A list holding a
// NaN score is built as a CEquations list, whose walk is what orders NaNs.
// Buffers are kept from one use to the next, so a search allocates nothing
// per step once they have grown.
#ifndef TRELLIN_CORE_SEARCH_MOVELIST_H
#define TRELLIN_CORE_SEARCH_MOVELIST_H

#include <cstddef>
#include <functional>
#include <vector>

#include "core/search/draws.h"

namespace trellin {

class MoveList {
 public:
  void Clear() { entries_.clear(); }
  void Add(int index, double score) {
    // Field by field: a whole Entry built on the stack and copied stalls
    // on the store of its score.
    entries_.emplace_back();
    Entry& e = entries_.back();
    e.score = score;
    e.position = size() - 1;
    e.index = index;
  }
  int size() const { return static_cast<int>(entries_.size()); }

  // The entries' indices and scores in CEquations order; returns the count.
  int harvest(int* indices, double* scores);
  // SelectEquation on this list: the index of the chosen move, after one
  // uniform draw; -1 (no draw) when empty.
  int Select(DrawSource& draws);

  // Fills positions[i] with the place, in the order that decides ties, of
  // the i-th entry added: a permutation of 0 .. size() - 1.
  typedef std::function<void(int* positions)> TieOrder;
  // Select for a list whose entries were added in another order than the
  // one that breaks ties between equal scores: the result is Select's on
  // the list added in order's order. Only equal scores (and NaNs) make the
  // order matter, so order is called only when the draw needs it: when the
  // list holds a NaN or the draw lands on a score another entry shares.
  int SelectUnordered(DrawSource& draws, const TieOrder& order);
  // SelectUnordered on the list of count moves given as one array, the
  // move of index i scoring scores[i] and added i-th (a full sweep: the
  // stay move first, then every candidate), without building the list:
  // the same index after the same draw. Only the moves that can weigh in
  // the draw are copied and sorted, their scores as sort keys beside their
  // places; the list is built only when the draw meets equal scores or
  // the scores hold a NaN or an infinite largest one.
  int SelectSweep(DrawSource& draws, const double* scores, int count, const TieOrder& order);

 private:
  struct Entry {
    double score;
    int position;  // the order of Add
    int index;
  };
  // The order of a CEquations list: ascending score, among equal scores the
  // later added first. A total order when no score is NaN. Callers: Order,
  // SortWeighted.
  static bool ListOrderBefore(const Entry& a, const Entry& b) {
    if (a.score < b.score) return true;
    if (b.score < a.score) return false;
    return a.position > b.position;
  }
  void Order();  // fills sorted_ with the entries in list order
  // Sorts sorted_ (no NaN, in the order added) into list order.
  void SortWeighted();
  int SelectIn(DrawSource& draws, const TieOrder* order);
  int SelectSmall(DrawSource& draws, const TieOrder* order);  // at most 16 entries
  // Puts the entries in order's order, as if they had been added so.
  void ApplyOrder(const TieOrder& order);
  // Fills sorted_ with the entries that can decide a draw, in list order;
  // false (sorted_ unchanged) when a NaN or an infinite largest score
  // calls for the full path.
  bool KeepWeighted();
  // True when another entry has the score of slot of sorted_.
  bool Tied(int slot) const;

  // SelectSweep's sort of the m kept moves in keys_ (a key above the place
  // of a move) into the list's order, their scores in scores_.
  void SortKept(const double* scores, size_t m);

  std::vector<Entry> entries_, sorted_, spare_;
  std::vector<unsigned long long> keys_, spareKeys_;
  std::vector<size_t> counts_, shared_;  // the radix sort's buckets; SortKept's runs
  std::vector<int> indices_, positions_;
  std::vector<double> scores_, table_;
};

// The moves of a local step: the stay move (0.0), at most one addition,
// then the deletions, added in that order. Select draws exactly as
// MoveList::Select on that list does, but keeps the ordered stay move and
// deletions, their weights and running sums from one step to the next:
// while the current set stays, only the addition changes, and it is merged
// into the kept order. Lists with a score that is not finite go through a
// MoveList.
class LocalStepMoves {
 public:
  // The slot of the chosen move: 0 the stay move, 1 the addition when
  // there is one, then the deletions d[0 .. k-1] in order. kept: the
  // caller knows the deletions to be those of the call before, bit for bit
  // (no move since), so they are not compared again.
  int Select(DrawSource& draws, bool addition, double a, const double* d, int k,
             bool kept = false);

 private:
  // The stay move and the deletions in list order: score, slot among them
  // (0 the stay move, 1 + i deletion i), weight against the largest,
  // running sums (sum[i] before entry i, sum[k + 1] the total). The
  // buffers only grow: their first k + 1 (k + 2 sums) are the order's.
  struct Order {
    std::vector<double> score, weight, sum;
    std::vector<int> slot;
    std::vector<double> key;  // the deletions the order was built for
    int k = -1;               // their count; -1 before the first build
    bool finite = false;  // every kept score finite
    double top = 0.0;     // the largest kept score
    long long used = 0;   // when it was last the current one
  };
  // Makes order_ the order for the deletions d[0 .. k-1]: a kept one built
  // for them, or a new one in the place of the one used longest ago.
  void Rebuild(const double* d, int k);
  // True when order was built for the deletions d[0 .. k-1], bit for bit.
  static bool BuiltFor(const Order& order, const double* d, int k);

  // The current order and the order of the set current before it: a chain
  // that returns to the set it left finds its order here. (Most returns
  // are to that set: keeping four sets' orders saved 4% of the rebuilds
  // and cost more in their comparisons.)
  static const int kOrders = 2;
  Order orders_[kOrders];
  Order* order_ = &orders_[0];
  long long uses_ = 0;
  std::vector<double> c_;  // a step's table
  MoveList fallback_;
};

}  // namespace trellin

#endif
