// The pip file of a run, PREFIX.R.M.pip.tsv: its writer and its reader,
// in the dialect of core/io/tsv.h.
//
//   variable  name  pip  [extra columns: post_mean post_sd cond_mean, pip_min pip_max, ...]
//
// One line per variable or term, 1-based as in the .reg file, with its
// name (unique in the file) and its posterior inclusion probability; each
// extra column holds a real per line. pip_min and pip_max are
// probabilities or NaN (a term the starts' range does not cover). An empty
// table is its header line alone.
#ifndef TRELLIN_CORE_IO_PIP_FILE_H
#define TRELLIN_CORE_IO_PIP_FILE_H

#include <string>
#include <vector>

#include "core/io/output.h"

namespace trellin {

// One line of the pip file: a variable or term, 1-based as in the .reg
// file, its name and its posterior inclusion probability.
struct PipEntry {
  int variable = 0;
  std::string name;
  double pip = 0.0;
};

// A column after pip, one value per entry in entry order: where the
// coefficient summaries (post_mean, post_sd, cond_mean) and the range over
// replicate searches (pip_min, pip_max) join the file.
struct PipColumn {
  std::string header;
  std::vector<double> values;
};

struct PipTable {
  std::vector<PipEntry> entries;  // in the order written
  std::vector<PipColumn> extra;   // written after pip, in this order

  // The extra column of that header, or null.
  const PipColumn* Find(const std::string& header) const;
};

// Writes table into file, which is opened and closed here (not put in
// place). False on failure, after its message.
bool WritePipFile(OutputFile& file, const PipTable& table);

// Reads a pip file; an InputError naming the file and line when it is
// missing or malformed.
PipTable ReadPipFile(const std::string& path);

}  // namespace trellin

#endif
