// The models file of a run, PREFIX.R.M.models.tsv: its writer and its
// reader, in the dialect of core/io/tsv.h.
//
//   rank  log_score  log_weight  weight  size  terms
//
// One line per retained model, best first: its place (1-based), its log
// marginal likelihood, the log of its posterior weight, the weight (the
// weights sum to one), the number of its terms and their names joined by
// '+' (an empty field for the model without regressors). An empty table is
// its header line alone.
#ifndef TRELLIN_CORE_IO_MODELS_FILE_H
#define TRELLIN_CORE_IO_MODELS_FILE_H

#include <string>
#include <vector>

#include "core/io/output.h"

namespace trellin {

// One model as written.
struct ModelEntry {
  double logScore = 0.0;   // the log marginal likelihood
  double logWeight = 0.0;  // the log of the posterior weight
  double weight = 0.0;     // the posterior weight
  std::vector<std::string> terms;
};

// One model as read: with its rank and size as the file gives them (the
// terms split at '+').
struct ModelRow : ModelEntry {
  int rank = 0;
  int size = 0;
};

// The models file, written a model at a time (a retained list may hold a
// million) into a file that is opened and closed here (not put in place).
class ModelsFile {
 public:
  explicit ModelsFile(OutputFile& file) : file_(file) {}
  bool Open();  // and writes the header
  void Add(const ModelEntry& model);
  bool Close();

 private:
  OutputFile& file_;
  size_t rank_ = 0;
  std::string terms_;
};

// Reads a models file; an InputError naming the file and line when it is
// missing or malformed (a weight outside [0, 1], a size that the line's
// terms do not bear out).
std::vector<ModelRow> ReadModelsFile(const std::string& path);

}  // namespace trellin

#endif
