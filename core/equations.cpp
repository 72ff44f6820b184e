/*
 * Keeps a singly linked list of index and score pairs in ascending order of score. The object the
 * caller holds is a head whose own index and score are not part of the list. Entries are freed by
 * Delete and DeleteAll, not by the destructor.
 */
#include "core/equations.h"

namespace trellin {

CEquations::CEquations() : index(0), score(0.0), next(nullptr) {}

CEquations::~CEquations() {}

// Inserts before the first score not below the new one: 3 goes between 2 and 5, and ahead of an
// equal 3.
CEquations* CEquations::Add(int newIndex, double newScore) {
  CEquations* at = this;
  while (at->next != nullptr && !(at->next->score >= newScore)) at = at->next;
  CEquations* entry = new CEquations;
  entry->index = newIndex;
  entry->score = newScore;
  entry->next = at->next;
  at->next = entry;
  return entry;
}

void CEquations::Delete(int which) {
  CEquations* at = this;
  while (at->next != nullptr) {
    CEquations* entry = at->next;
    if (entry->index == which) {
      at->next = entry->next;
      entry->index = 0;
      entry->next = nullptr;
      delete entry;
      return;
    }
    at = entry;
  }
}

void CEquations::DeleteAll() {
  CEquations* entry = next;
  while (entry != nullptr) {
    CEquations* following = entry->next;
    delete entry;
    entry = following;
  }
  next = nullptr;
}

// The caller's arrays must have room for the whole list.
int CEquations::harvest(int* indices, double* scores) {
  int count = 0;
  for (CEquations* entry = next; entry != nullptr; entry = entry->next) {
    indices[count] = entry->index;
    scores[count] = entry->score;
    count++;
  }
  return count;
}

// Reads a[which + 1], so a needs one element beyond which. Re-inserting keeps the order.
CEquations* CEquations::UpdateScore(int which, double* a, double* b, double* c) {
  Delete(which);
  return Add(which, b[which] + c[which] - a[which] - a[which + 1]);
}

}  // namespace trellin
