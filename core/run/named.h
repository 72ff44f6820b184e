// What a run adds beside its .reg and .var files: the named results
// PREFIX.R.M.pip.tsv, PREFIX.R.M.models.tsv and PREFIX.R.M.summary.tsv
// (core/io/pip_file, models_file, summary_file), the HTML report with
// --report (core/report), written into the run's result set
// (core/io/result_set), and the run summary on standard error.
//
// Every number comes from the retained list at full precision: a model's
// weight is the list's own, and a term's inclusion probability the sum of
// the weights of the models that hold it, in list order, as the .var file's
// are summed; in trellin-ix an interaction term gets its own.
#ifndef TRELLIN_CORE_RUN_NAMED_H
#define TRELLIN_CORE_RUN_NAMED_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/io/credible_sets.h"
#include "core/io/models_file.h"
#include "core/io/pip_file.h"
#include "core/io/summary_file.h"
#include "core/io/tsv.h"
#include "core/regmodels.h"
#include "core/run/names.h"
#include "core/run/run.h"

namespace trellin {

// Visits the entries of a retained list, best first: the one place outside
// the list that walks it.
void ForEachRetained(
    const CRegression& head,
    const std::function<void(double logpost, double weight, const RegressorSet& terms)>& visit);

// What the retained list sums to.
struct RetainedSums {
  std::vector<double> pip;            // per column
  std::map<int, double> interaction;  // per interaction term in some model (trellin-ix)
  int models = 0;
  double best = 0.0;   // the best score
  double total = 0.0;  // sum of exp(score - best), as the weights were normalised
  RegressorSet bestTerms;
  double bestWeight = 0.0;
  double windowFactor = 10.0;
  WindowShare window;  // the window's share of the visited posterior mass
};
RetainedSums SumRetained(const CRegression& head, int columns);

// trellin-ix lists every term in its pip file while there are at most this
// many; beyond, the main effects and the interactions some retained model
// holds (every other interaction's PIP is 0).
const long long kEveryTermLimit = 1000000;

// The pip table: every column but the response (and every interaction
// term of the term space, see kEveryTermLimit), by non-increasing PIP,
// equal ones by number; a sum above 1 (by rounding) is 1. everyTerm tells
// whether interactions were left out.
PipTable MakePipTable(const RetainedSums& sums, const std::vector<std::string>& names, int response,
                      const TermSpace& terms, bool* everyTerm);

// The settings and findings of a run, as the summary file lists them.
SummaryEntries SummaryOf(const ProgramConfig& program, const RunSettings& settings,
                         const HybridOutcome& outcome, const RetainedSums& sums,
                         const std::vector<std::string>& names, bool everyTerm);

// When the settings are the classic ones that let null variables in (the
// uniform model prior with more candidates than observations), the one
// sentence that says so and names the preset that corrects it; else "".
std::string ClassicSettingsNote(const ProgramConfig& program, const RunSettings& settings);

// The columns a run adds to its pip table: the model-averaged coefficients
// (--coefficients), the starts' range of each variable's probability
// (--starts) and the log Bayes factors (--credible-sets), matched to the
// entries by variable.
void AddPipColumns(const HybridOutcome& outcome, PipTable* pips);

// The rows of the credible sets file (--credible-sets): a row per member
// of a set, the sets in the order of the best model's members.
std::vector<CredibleSetRow> CredibleSetRows(const BestModelEvidence& evidence,
                                            const std::vector<std::string>& names);

// The observer of a program's runs: writes each run's named results (when
// its model list was written), the report with settings.report, and,
// unless settings.quiet, hands back the run summary.
RunObserver NamedResultsObserver(const ProgramConfig& program, const RunSettings& settings);

}  // namespace trellin

#endif
