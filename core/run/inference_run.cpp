/*
 * Rescales the data columns once, before any search, and turns a run's retained models into
 * coefficient and model-size tables in the data's original units. The InferenceRun constructor
 * transforms the caller's data in place and keeps each column's scaling. AfterSearch and Enumerate
 * pass that scaling to SummariseRetained, which undoes it term by term, so they must be given the
 * same transformed data. Responses are 1-based in the InferenceRun methods and 0-based in
 * DataNoteOf and SummariseRetained.
 */
#include "core/run/inference_run.h"

#include <cmath>
#include <cstdio>

#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/io/output.h"
#include "core/io/variable_file.h"
#include "core/model/coefficients.h"
#include "core/model/columns.h"
#include "core/model/posterior.h"
#include "core/search/exact.h"

namespace trellin {

std::vector<ColumnScaling> TransformData(CData& data, bool centre, bool standardize) {
  if (!centre && !standardize) return {};  // identities, no array over the columns
  const int n = data.samples(), columns = data.variables();
  std::vector<ColumnScaling> scaling(columns > 0 ? columns : 0);
  std::vector<double> x(n > 0 ? n : 0);
  for (int v = 0; v < columns; v++) {
    // TransformColumn rewrites x, so each column is copied out, changed there and copied back. The
    // ColumnScaling it returns is what later undoes the change.
    for (int r = 0; r < n; r++) x[r] = data.at(r, v);
    scaling[v] = TransformColumn(x.data(), n, centre, standardize);
    for (int r = 0; r < n; r++) data.column(v)[r] = x[r];
  }
  return scaling;
}

std::string DataNoteOf(const CData& data, int response, int candidates) {
  // One column at a time: no copy of the matrix.
  const int n = data.samples();
  std::vector<double> x(n > 0 ? n : 0);
  ColumnSpreadSum spread;
  // candidates may exceed the columns there are, and the smaller bound ends the loop. The response
  // is skipped because it is measured by itself below.
  for (int v = 0; v < candidates && v < data.variables(); v++) {
    if (v == response) continue;
    for (int r = 0; r < n; r++) x[r] = data.at(r, v);
    spread.Add(x.data(), n);
  }
  for (int r = 0; r < n; r++) x[r] = data.at(r, response);
  return DataNote(spread.Result(), MeasureColumns(x.data(), n, 1));
}

CoefficientTable SummariseRetained(const CRegression& retained, const CData& data, int response,
                                   const SearchSettings& settings,
                                   const std::vector<ColumnScaling>& scaling) {
  const double a = settings.prior.scale, d = settings.prior.degrees;
  const ColumnStore store(data, response, a, settings.options.terms, 0);
  const int terms = static_cast<int>(store.terms());
  const ScoreParams params = ScoreParams::Of(data.samples(), settings.prior);
  CoefficientAccumulator accumulator(terms);
  Factor f;
  std::vector<double> column, b, minvDiag;
  // The walk starts after the head of the list. The buffers are reused and SetPosterior refills f,
  // b and minvDiag for each model, so the accumulator has to take them before the next turn.
  for (const CRegression* entry = retained.next; entry != nullptr; entry = entry->next) {
    const std::vector<int>& members = entry->regressors.members();
    const int k = static_cast<int>(members.size());
    b.resize(k);
    minvDiag.resize(k);
    SetPosterior(store, a, members.data(), k, f, column, b.data(), minvDiag.data());
    accumulator.Add(entry->logpost, members.data(), k, b.data(), minvDiag.data(), f.R,
                    params.Nu(d, k));
  }
  const CoefficientSummary s = accumulator.Summary();

  CoefficientTable table;
  const int columns = data.variables();
  // An empty scaling means nothing was transformed: sy is then 1, and so is the factor of each
  // term below.
  const double sy = scaling.empty() ? 1.0 : scaling[response].scale;
  for (int t = 0; t < terms; t++) {
    // Leaving the response out shifts the later rows: with response 2 the terms run 0, 1, 3, so
    // row 2 holds term 3. Look a row's term up in table.terms.
    if (t == response) continue;
    // Back to the data's units: y = sy y_t, x = sx x_t (an interaction's
    // column is standardised).
    const double factor = t < columns && !scaling.empty() ? sy / scaling[t].scale : sy;
    // With sy = 6 and a column scale of 3 the factor is 2, so a mean of 0.5 becomes 1. Inclusion
    // probabilities have no unit and stay as they are; the absolute value keeps a standard
    // deviation from changing sign.
    table.terms.push_back(t);
    table.pip.push_back(s.pip[t]);
    table.postMean.push_back(s.mean[t] * factor);
    table.postSd.push_back(s.sd[t] * std::fabs(factor));
    table.condMean.push_back(s.condMean[t] * factor);
  }
  table.sizeProb = s.sizeProb;
  table.meanSize = s.meanSize;
  return table;
}

// program_ keeps the pointer to the name, not a copy, so the name must outlive this object. files_
// is set for enumerations whatever the coefficients option says.
InferenceRun::InferenceRun(const ProgramConfig& program, const InferenceOptions& options,
                           bool quiet, bool enumerate, int firstResponse, CData& data)
    : program_(program.name), quiet_(quiet), files_(options.coefficients || enumerate) {
  const bool transformed = options.intercept || options.standardize;
  if (!transformed && !quiet && data.variables() > 0) {
    // The candidates of the first run: every other column (the main
    // effects where the last column is the response).
    const std::string note = DataNoteOf(data, firstResponse - 1, data.variables());
    if (!note.empty()) {
      fflush(stdout);
      fprintf(stderr, "%s: %s\n", program_, note.c_str());
    }
  }
  scaling_ = TransformData(data, options.intercept, options.standardize);
  // A centred constant column is all zeros and can explain nothing, so it is excluded. Without a
  // transform scaling_ is empty and the loop does nothing.
  for (size_t v = 0; v < scaling_.size() && options.intercept; v++)
    if (scaling_[v].constant) excluded_.push_back(static_cast<int>(v));
}

bool InferenceRun::WriteTable(ResultSet& set, const CoefficientTable& table) const {
  return WriteCoefficientFile(set.File(ResultFile::kCoefficients), table) &&
         WriteSizeFile(set.File(ResultFile::kSizes), table);
}

namespace {
std::string RunName(const char* program, int response, int maxRegressors) {
  return std::string(program) + ": response " + std::to_string(response) + ", maxRegressors " +
         std::to_string(maxRegressors);
}

std::string Real(double x) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.6g", x);
  return buf;
}
}  // namespace

bool InferenceRun::AfterSearch(const SearchSettings& settings, const CData& data, ResultSet& set,
                               int response, int maxRegressors, const CRegression& retained,
                               CoefficientTable* out) const {
  if (!files_) return true;
  const CoefficientTable table =
      SummariseRetained(retained, data, response - 1, settings, scaling_);
  // Filled before the files are written, so the caller has the table even if a write then fails.
  // Without files_ it is left untouched.
  if (out != nullptr) *out = table;
  if (!WriteTable(set, table)) return false;
  if (!quiet_) {
    fflush(stdout);
    fprintf(stderr, "%s: posterior mean model size %s over the %d retained models\n",
            RunName(program_, response, maxRegressors).c_str(), Real(table.meanSize).c_str(),
            retained.nmodels);
  }
  return true;
}

bool InferenceRun::Enumerate(CGibbsSampler& sampler, const CData& data, ResultSet& set,
                             int response, int maxRegressors) const {
  if (!set.Check()) return false;
  const SearchSettings settings = sampler.Settings(maxRegressors);
  ExactResult exact;
  std::string message;
  if (!ExactSearch(settings, data, response - 1, exact, &message)) {
    // A false return has two causes: a scoring failure, which sets failed and gets its own error
    // line, or a walk that was not made, for which message holds the reason.
    if (exact.failed) {
      PrintErrorLine(UnscoredMessage(response));
      return false;
    }
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", RunName(program_, response, maxRegressors).c_str(),
            message.c_str());
    return false;
  }
  OutputFile& models = set.File(ResultFile::kModelList);
  if (!models.Open()) return false;
  exact.retained->SaveAll(maxRegressors, models.stream());
  if (!models.Close()) return false;
  if (!WriteVariableLines(set.File(ResultFile::kVariables), response, exact.probs.data(),
                          data.variables()))
    return false;
  CoefficientTable table =
      SummariseRetained(*exact.retained, data, response - 1, settings, scaling_);
  // pipAll is indexed by term but the table by row, so the values are picked in the order of
  // table.terms, which lacks the response.
  for (int t : table.terms) table.pipAll.push_back(exact.pipAll[t]);
  table.sizeProbAll = exact.sizeAll;
  table.meanSizeAll = exact.meanSizeAll;
  if (!WriteTable(set, table)) return false;
  if (!quiet_) {
    const std::string run = RunName(program_, response, maxRegressors);
    const int window = exact.retained->nmodels;
    fflush(stdout);
    fprintf(stderr,
            "%s: exact enumeration of %llu models; the window of %d holds %s%% of the "
            "posterior mass\n",
            run.c_str(), static_cast<unsigned long long>(exact.models), window,
            Real(100.0 * exact.windowShare).c_str());
    fprintf(stderr, "%s: posterior mean model size %s over the window, %s over all models\n",
            run.c_str(), Real(table.meanSize).c_str(), Real(table.meanSizeAll).c_str());
  }
  return true;
}

}  // namespace trellin
