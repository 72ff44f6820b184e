// CEquations: the scored moves of one search step, a singly linked list in
// non-decreasing score order whose head is an object of the same class.
// Among equal scores the entry added last comes first. The order decides
// which move a given random number selects.
#ifndef TRELLIN_CORE_EQUATIONS_H
#define TRELLIN_CORE_EQUATIONS_H

namespace trellin {

class CEquations {
 public:
  CEquations();
  virtual ~CEquations();  // releases this object only, never the entries behind it

  // Inserts (index, score) in front of the first entry whose score is
  // greater than or equal to score (a NaN comparison moves on).
  CEquations* Add(int index, double score);
  // Removes the first entry with this index, if any.
  void Delete(int index);
  // Destroys every entry; the head is left empty.
  void DeleteAll();
  // Copies every entry's index and score, in list order; returns the count.
  int harvest(int* indices, double* scores);
  // Delete(index), then Add(index, b[index] + c[index] - a[index] - a[index + 1]).
  CEquations* UpdateScore(int index, double* a, double* b, double* c);

  // Slot numbers are kept at full int width: data sets with tens of
  // thousands of variables are the normal case.
  int index;
  double score;
  CEquations* next;
};

}  // namespace trellin

#endif
