// The inference files of a run, beside its .reg and .var: the model-averaged
// coefficients ("<prefix>.R.M.coef.tsv") and the posterior of the model
// size ("<prefix>.R.M.size.tsv"). Tab-separated with a header line, reals
// in "%.17g" (NaN and Inf as such). Members of a run's result set
// (core/io/result_set).
//
//   coef.tsv  variable  pip  post_mean  post_sd  cond_mean  [pip_all]
//             one line per candidate (trellin: every column but the
//             response; trellin-ix: every term, main effects then
//             interactions, by term number), 1-based as in the .reg file.
//   size.tsv  size  probability  [probability_all]
//             sizes 0 .. the largest that has a line in either column.
//
// The bracketed columns are written when the table has them: the exact
// enumeration's probabilities over every set, beside those over the window.
#ifndef TRELLIN_CORE_IO_COEFFICIENTS_FILE_H
#define TRELLIN_CORE_IO_COEFFICIENTS_FILE_H

#include <string>
#include <vector>

#include "core/io/output.h"

namespace trellin {

// The values of both files, per row of the coefficient file (terms[i], the
// 0-based term or variable, is written 1-based) and per size.
struct CoefficientTable {
  std::vector<int> terms;
  std::vector<double> pip;          // posterior inclusion probability
  std::vector<double> postMean;     // model-averaged posterior mean, in the data's units
  std::vector<double> postSd;       // model-averaged posterior standard deviation
  std::vector<double> condMean;     // posterior mean given inclusion (NaN when pip is 0)
  std::vector<double> pipAll;       // over every set (exact enumeration), or empty
  std::vector<double> sizeProb;     // P(size = k), k = 0, 1, ..
  std::vector<double> sizeProbAll;  // over every set, or empty
  double meanSize = 0.0;
  double meanSizeAll = 0.0;
};

// A real as the files write it.
std::string FormatReal(double x);

// Writes the coefficient file into file, which is opened and closed here
// (not put in place); false after its message when it could not be
// written.
bool WriteCoefficientFile(OutputFile& file, const CoefficientTable& table);
// Writes the model-size file likewise.
bool WriteSizeFile(OutputFile& file, const CoefficientTable& table);

}  // namespace trellin

#endif
