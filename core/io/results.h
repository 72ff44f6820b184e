// The named result files of a run, beside its .reg and .var files:
// tab-separated, one header line, reals at full precision ("%.17g"; NaN and
// Inf as R and pandas read them), readable by R's read.delim and by
// pandas.read_csv(sep="\t") with no further arguments. A field that holds
// a tab, a line end or a double quote is quoted, "" standing for a quote.
//
//   PREFIX.R.M.pip.tsv      variable, name, pip [, extra columns]
//   PREFIX.R.M.models.tsv   rank, log_score, log_weight, weight, size, terms
//   PREFIX.R.M.summary.tsv  key, value
//
// An empty table is its header line alone, never an empty file. Each file
// is complete or absent (OutputFile); a failure prints its message and
// returns false.
#ifndef TRELLIN_CORE_IO_RESULTS_H
#define TRELLIN_CORE_IO_RESULTS_H

#include <string>
#include <utility>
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
};

// One line of the models file. Its rank is its place (1-based), its size
// the number of terms, and the terms are written as their names joined by
// '+' (an empty field for the model without regressors).
struct ModelEntry {
  double logScore = 0.0;   // the log marginal likelihood
  double logWeight = 0.0;  // the log of the posterior weight
  double weight = 0.0;     // the posterior weight; the weights sum to one
  std::vector<std::string> terms;
};

// The models file, written a model at a time (a retained list may hold a
// million), best first.
class ModelsFile {
 public:
  explicit ModelsFile(const std::string& name) : file_(name) {}
  bool Open();  // and writes the header
  void Add(const ModelEntry& model);
  bool Commit();

 private:
  OutputFile file_;
  size_t rank_ = 0;
  std::string terms_;
};

typedef std::vector<std::pair<std::string, std::string>> SummaryEntries;

bool WritePipFile(const std::string& name, const PipTable& table);
bool WriteSummaryFile(const std::string& name, const SummaryEntries& entries);

// A field as written: quoted when it holds a tab, CR, LF or double quote.
std::string TsvField(const std::string& text);
// "%.17g", with NaN, Inf and -Inf spelled so.
std::string FullPrecision(double value);

}  // namespace trellin

#endif
