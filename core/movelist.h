// MoveList: the scored moves of one sweep or step, in the order a CEquations
// list would hold them (ascending score, among equal scores the move added
// later first) without its linear walk per insertion: the moves are kept in
// the order added and sorted once, when a move is selected. A list holding a
// NaN score is built as a CEquations list, whose walk is what orders NaNs.
// Buffers are kept from one use to the next, so a search allocates nothing
// per step once they have grown.
#ifndef TRELLIN_CORE_MOVELIST_H
#define TRELLIN_CORE_MOVELIST_H

#include <vector>

class CGibbsSampler;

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
  // uniform draw from the sampler's stream; -1 (no draw) when empty.
  int Select(CGibbsSampler& gs);

 private:
  struct Entry {
    double score;
    int position;  // the order of Add
    int index;
  };
  void Order();  // fills sorted_ with the entries in list order
  // Sorts sorted_ (no NaN, in the order added) into list order.
  void SortWeighted();

  std::vector<Entry> entries_, sorted_, spare_;
  std::vector<unsigned long long> keys_, spareKeys_;
  std::vector<int> indices_;
  std::vector<double> scores_, table_;
};

#endif
