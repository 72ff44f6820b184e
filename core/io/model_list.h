// The model list file of a run, PREFIX.R.M.reg: its writer and its reader.
//
// One line per retained regression, best first: "%.5lf\t%.5lf" (its score
// and its weight), then "\t%d" for each regressor (1-based, ascending),
// padded with "\t-1" to w index fields, then "\n". The reader takes a
// record as two reals and w whole numbers wherever the line ends fall,
// skips index fields below 1 (the fillers), and stops quietly at the first
// record that does not start with two numbers.
#ifndef TRELLIN_CORE_IO_MODEL_LIST_H
#define TRELLIN_CORE_IO_MODEL_LIST_H

#include <cstdio>
#include <functional>

#include "core/regressorset.h"

namespace trellin {

// The message of a record cut short or holding text where an index belongs.
extern const char kModelListMalformed[];

// Writes one line, padded to w index fields.
void WriteModelListLine(FILE* out, int w, double score, double weight, const RegressorSet& regs);

// Reads records from in, handing each to add in file order. Returns the
// result of the scan that ended the reading (EOF at the end of the file);
// *malformed is set when a record was cut short or held text where an
// index belongs (the reading stops there).
int ReadModelList(FILE* in, int w,
                  const std::function<void(double score, double weight, RegressorSet& regs)>& add,
                  bool* malformed);

}  // namespace trellin

#endif
