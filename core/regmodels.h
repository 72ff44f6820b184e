// CRegression: the retained model list. A singly linked list of scored
// regressions in non-increasing score order (among equal scores the one
// inserted last comes first) whose head is an object of the same class and
// carries the count and, in the bounded configuration, the bound. It keeps
// the regressions within a factor of ten of the best, weights them, sums the
// weights into inclusion probabilities, and writes and reads the model list
// file.
#ifndef TRELLIN_CORE_REGMODELS_H
#define TRELLIN_CORE_REGMODELS_H

#include <cstdio>
#include <memory>

#include "core/regressorset.h"

namespace trellin {

// The bound of a retained list: in the bounded configuration at most
// maxModels entries, the worst evicted with two console lines; otherwise
// no bound, no count, no lines.
struct ListBound {
  bool bounded = true;
  int maxModels = 1000000;
  FILE* messages = stdout;  // where the eviction lines go; null: nowhere
};

class CRegression {
 public:
  // An entry, or an unbounded head.
  CRegression();
  // A head with the given bound.
  explicit CRegression(const ListBound& bound);
  virtual ~CRegression();  // releases this object's set only

  // Offers a scored regression; 1 inserted, 0 refused (a score that is not
  // finite, outside the window, or a duplicate of the first entry not
  // scoring above it).
  int AddReg(double logscore, const RegressorSet& regs);
  // DeleteNotRelevant with the first entry's score, when there is one.
  void Delete();
  // Removes every entry with exp(logpost - reference) <= 0.1.
  void DeleteNotRelevant(double reference);
  void DeleteAll();
  // Sets every weight to exp(logpost - best) / sum; returns the sum.
  double NormalizeWeights();
  // p[k] = summed weight of the entries holding k, for k < n.
  void MakeCovProbs(int n, double* p);
  // Model list file: "%.5lf\t%.5lf" then "\t%d" for each 1-based regressor,
  // padded with -1 to w fields, then "\n"; one line per entry, best first.
  void SaveAll(int w, FILE* out);
  // Reads records written by SaveAll with the same w; returns the result of
  // the scan that ended the reading.
  int LoadAll(int w, FILE* in);

  double logpost;
  double weight;
  RegressorSet regressors;
  CRegression* next;
  int nmodels;     // head: number of entries
  int nmaxmodels;  // head: bound (bounded configuration)
  bool bounded;    // head: whether nmaxmodels applies
  FILE* messages;  // head: the eviction lines' stream, or null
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
