// The report of one run: a single self-contained HTML file (inline CSS and
// SVG, no scripts, nothing fetched) drawn from the run's named result files
//
//   PREFIX.pip.tsv      variable, name, pip [, post_mean, post_sd, cond_mean] [, pip_min, pip_max]
//   PREFIX.models.tsv   rank, log_score, log_weight, weight, size, terms (names joined by '+')
//   PREFIX.summary.tsv  key, value (optional: settings and the run's summary)
//   PREFIX.cs.tsv       the credible sets (optional, --credible-sets)
//   PREFIX.size.tsv     size, probability (optional: the size distribution)
//
// where PREFIX is the run's output prefix with its response and maximum
// model size, PREFIX.R.M. The page holds the inclusion probabilities of the
// top variables, the image of the top models (variables by models, widths by
// weight, coloured by the sign of the coefficient when the file has one),
// the posterior distribution of the model size beside the model prior's
// (from the summary's model prior, candidates and maximum size), the credible sets when
// there are any (impure ones flagged) and the summary table. The
// same input gives the same bytes.
#ifndef TRELLIN_CORE_REPORT_REPORT_H
#define TRELLIN_CORE_REPORT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "core/io/credible_sets.h"
#include "core/io/input_error.h"
#include "core/io/models_file.h"
#include "core/io/summary_file.h"

namespace trellin {

struct PipRow {
  int variable = 0;  // 1-based
  std::string name;
  double pip = 0.0;
  double postMean = 0.0, postSd = 0.0, condMean = 0.0;  // when ReportInput::hasCoefficients
  double pipMin = 0.0, pipMax = 0.0;                    // when ReportInput::hasRange
};

struct ReportInput {
  std::string prefix;
  std::vector<PipRow> pips;  // in file order
  bool hasCoefficients = false;
  bool hasRange = false;
  std::vector<ModelRow> models;  // in file order
  bool hasSummary = false;
  SummaryEntries summary;
  bool hasCredibleSets = false;
  std::vector<CredibleSetRow> credibleSets;  // in file order
  std::vector<double> sizes;  // PREFIX.size.tsv's probability by size, when read
};

// The limits of the plots.
const int kReportTopVariables = 30;  // bars of the inclusion plot, rows of the model image
const int kReportTopModels = 50;     // columns of the model image

// Reads PREFIX.pip.tsv, PREFIX.models.tsv and, when they exist,
// PREFIX.summary.tsv, PREFIX.cs.tsv and PREFIX.size.tsv through their readers
// (core/io/pip_file, models_file, summary_file, credible_sets). Throws InputError (one line naming the file
// and the line) when a file is missing or malformed.
ReportInput ReadReportInput(const std::string& prefix);
// The same from the files at the given paths (a run's report reads its
// files before they are put in place), titled prefix.
ReportInput ReadReportFiles(const std::string& prefix, const std::string& pipPath,
                            const std::string& modelsPath, const std::string& summaryPath,
                            const std::string& credibleSetsPath = "");

// The page.
std::string RenderReport(const ReportInput& input);

// Reads the inputs of prefix and writes the page to out, whole or not at
// all (a temporary file beside it, renamed). Throws InputError for the
// inputs and std::runtime_error when out cannot be written.
void WriteReport(const std::string& prefix, const std::string& out);

}  // namespace trellin

#endif
