// The run stage of the inference options: the data transformed once after
// reading (--intercept, --standardize), the note on units and origins, the
// coefficient and model-size files after a search (--coefficients), and
// the exact enumeration's runs (--strategy enumerate).
//
// Transforms. --intercept centres every column of the data (every column
// may be a response in trellin; in trellin-ix the main effects and the
// response), --standardize divides every column by its population standard
// deviation (after centring with --intercept; without it the column is
// scaled about its mean but not moved), response included, once, before
// any score (core/model/transform.h). The searches then score the
// transformed data; trellin-ix forms its interaction columns from the
// transformed main effects and standardises them as always. Coefficients
// are reported back in the data's units (main effects: times sy / sx;
// interaction terms: times sy, per standard deviation of their product
// column, the column the model uses).
#ifndef TRELLIN_CORE_RUN_INFERENCE_RUN_H
#define TRELLIN_CORE_RUN_INFERENCE_RUN_H

#include <string>
#include <vector>

#include "core/Data.h"
#include "core/io/coefficients_file.h"
#include "core/io/result_set.h"
#include "core/model/transform.h"
#include "core/regmodels.h"
#include "core/run/programs.h"
#include "core/run/runsettings.h"
#include "core/search/settings.h"

namespace trellin {

class CGibbsSampler;

// Centres (centre) and scales (standardize) every column of data in place;
// returns what was done to each (empty when neither is set: identities).
std::vector<ColumnScaling> TransformData(CData& data, bool centre, bool standardize);

// The note on units and origins (DataNote, "" when none is due) for the
// candidates 0 .. candidates - 1 other than response (0-based) and the
// response.
std::string DataNoteOf(const CData& data, int response, int candidates);

// The model average over the retained list (weights from its scores, as
// NormalizeWeights gives them): every candidate term's inclusion
// probability and coefficient moments in the data's units, and the size
// posterior. Each set's coefficient posterior comes from a fresh factor of
// its columns (core/model/posterior.h) under the search's prior constants.
CoefficientTable SummariseRetained(const CRegression& retained, const CData& data, int response,
                                   const SearchSettings& settings,
                                   const std::vector<ColumnScaling>& scaling);

class InferenceRun {
 public:
  // Transforms data as the options ask and, when neither --intercept nor
  // --standardize is given and not quiet, prints the note on standard
  // error (one line, once per process) for the candidates of the first
  // run (firstResponse, 1-based). enumerate:
  // the runs are exact enumerations, which always write the coefficient
  // and size files.
  InferenceRun(const ProgramConfig& program, const InferenceOptions& options, bool quiet,
               bool enumerate, int firstResponse, CData& data);

  // After a hybrid run wrote its .reg and .var files: with --coefficients,
  // the coefficient and size files and the mean-size line (unless quiet).
  // Returns false when a file could not be written.
  // table, when given, receives the coefficients (when they were due).
  // The files go into set (put in place by the caller).
  bool AfterSearch(const SearchSettings& settings, const CData& data, ResultSet& set, int response,
                   int maxRegressors, const CRegression& retained,
                   CoefficientTable* table = nullptr) const;

  // One exact run (response 1-based): the .reg and .var files of the
  // window, the coefficient and size files with their all-set columns
  // into set (put in place by the caller), and the two lines on standard
  // error (unless quiet). Returns false when a file could not be written
  // or the walk was refused (after one line).
  bool Enumerate(CGibbsSampler& sampler, const CData& data, ResultSet& set, int response,
                 int maxRegressors) const;

  // Whether AfterSearch writes the coefficient and size files.
  bool WritesFiles() const { return files_; }
  const std::vector<ColumnScaling>& scaling() const { return scaling_; }
  // The columns that are no candidates (SearchOptions::excluded): with
  // --intercept the constant ones.
  const std::vector<int>& excluded() const { return excluded_; }

 private:
  bool WriteTable(ResultSet& set, const CoefficientTable& table) const;

  const char* program_;
  bool quiet_;
  bool files_;
  std::vector<ColumnScaling> scaling_;
  std::vector<int> excluded_;
};

}  // namespace trellin

#endif
