// The run stage: the loop over a process's runs
// (responses and maximum model sizes), each run's files, warnings and
// statistics, and the status the program returns.
#ifndef TRELLIN_CORE_RUN_RUN_H
#define TRELLIN_CORE_RUN_RUN_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/io/messages.h"
#include "core/io/result_set.h"
#include "core/run/inference_run.h"
#include "core/run/jobs.h"
#include "core/run/programs.h"
#include "core/run/runlist.h"
#include "core/run/runsettings.h"
#include "core/run/streams.h"
#include "core/search/evidence.h"
#include "core/search/multistart.h"
#include "core/search/settings.h"
#include "core/search/strategies.h"

namespace trellin {

class CData;
class CGibbsSampler;
class InferenceRun;
struct SearchResult;

// What one hybrid run left, for the observer: its search's result, the
// retained list still held, which of its files were written, and its
// result set, into which the observer writes its members.
struct HybridOutcome {
  int response = 0;  // 1-based
  int maxRegressors = 0;
  const CData* data = nullptr;
  const SearchResult* result = nullptr;
  bool regWritten = false;
  bool varWritten = false;
  bool coefficientsWritten = false;  // the coefficient and size files (--coefficients)
  double seconds = 0.0;  // since the run began
  // The model-averaged coefficients (--coefficients), and how far the
  // starts parted (--starts above 1), or null.
  const CoefficientTable* coefficients = nullptr;
  const StartsDiagnostic* starts = nullptr;
  // The credible sets and the log Bayes factors (--credible-sets), or null.
  const BestModelEvidence* evidence = nullptr;
  ResultSet* set = nullptr;  // put in place after the observer returns
};

// Called after each hybrid run whose search ran: writes the named results
// into the run's set (kNamedFiles, and the report with --report) and
// returns false when one could not be written; *summary
// receives the text to show on standard error at the end of the run. Under
// --jobs it is called from several threads at once, for different runs.
typedef std::function<bool(const HybridOutcome& outcome, std::string* summary)> RunObserver;

// Reads the data and makes every run of the settings: trellin loops over
// the responses and the sizes, trellin-ix makes one run with the last
// column. With the per-run stream the runs of the list (its shard, less
// the finished ones with --skip-existing) are made on settings.jobs
// threads. A multi-response list (not a shard of one) ends with its
// network file. observer, when given, sees each hybrid run's outcome.
// Returns the program's status: 0 when every run wrote its files, 1
// otherwise. A data file that cannot be read, or a fault, throws Error.
int RunProgram(const ProgramConfig& program, const RunSettings& settings,
               const RunObserver& observer = nullptr);

// The list of every run of the settings (trellin: the responses by the
// sizes; trellin-ix: the last column with its one size).
RunList SettingsRunList(const ProgramConfig& program, const RunSettings& settings);

// The members of each run's result set under the settings: the pair, the
// coefficient and size files with --coefficients or an exact run, and,
// when named (the run has an observer) and the run is a hybrid search, the
// named results and with --report the report. None for another strategy.
ResultFiles RunResultFiles(const RunSettings& settings, bool named);

// The runs this process makes under the per-run stream: its shard of the
// list, less, with --skip-existing, the finished runs, whose whole result
// sets (RunResultFiles) are there (it then prints how many it skipped on
// standard error).
std::vector<RunId> PerRunTodo(const ProgramConfig& program, const RunSettings& settings,
                              bool named);

// A per-run list's run (MakeRuns gives it a sampler seeded by
// RunStreamKey): the sampler configured, the run made; everything it
// prints is captured in the outcome, for a RunBoard. cycles (if any) is
// told of the search's cycles (the meter of a list's only run).
RunOutcome MakeRun(const ProgramConfig& program, const RunSettings& settings,
                   const InferenceRun& inference, const RunObserver& observer, const ListRun& run,
                   CycleWatcher* cycles = nullptr);

// After the runs of a multi-response list that is not a shard of one:
// "<prefix>.network.tsv" from every run's variable file. Returns false,
// after a message on standard output, when it could not be written (a run
// without its variable file, say); true when written or not due.
// With --network-only the network comes from the runs file, which is
// written again in list order; --min-pip, --graphml and --sif as the
// settings ask. The names of the data, when they have their own
// (NetworkNames), give the named form.
bool WriteRunNetwork(const ProgramConfig& program, const RunSettings& settings);

// Before the runs of a list that ends with a network file: the old network
// files removed, and with --network-only the old runs file unless
// --skip-existing resumes from it.
void StartRunNetwork(const ProgramConfig& program, const RunSettings& settings);

// The runs file the runs append to (--network-only), or "".
std::string RunRecordPath(const RunSettings& settings);

// One run of the sampler: response (1-based) with maxRegressors. The
// hybrid search (or the exact run) writes the run's result set, the
// observer adding its members, and puts it in place; the hybrid search
// prints the --max-cycles warning on err; another strategy prints its best
// score on out and writes nothing. Returns false when an output file could
// not be written. inference adds its files after the run's, observer its
// own; the seconds the observer takes are added to *observed when given.
bool searchRespReg(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                   CData& Data, int response, int maxRegressors, const InferenceRun& inference,
                   const RunObserver& observer, double* observed, FILE* out, FILE* err,
                   std::string* record = nullptr);

// One hybrid run of the sampler on data: response (1-based) with
// maxRegressors. Checks that "<prefix>.R.M.reg" can be created (when it
// cannot, no search runs), searches, writes the retained list into it and
// "<prefix>.R.M.var" from the n inclusion probabilities, which are also
// left in probs, and puts the pair in place (a ResultSet of the pair). Returns false when
// the empty regression has no score (nothing written) or either file could
// not be written (after its message). report, when given, receives the
// search's report (cycles 0 when no search ran). after, when given, is
// called once the search ran, with its result and whether the .reg and
// .var files were written; its false makes the run's false.
typedef std::function<bool(const SearchResult& result, bool regWritten, bool varWritten)>
    AfterSearch;
bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report = nullptr,
                       const AfterSearch& after = nullptr);

// search(), running out of memory in it an OutOfMemory that names the
// search's work space for response (1-based) and maxRegressors.
SearchResult SearchWithin(int response, int maxRegressors,
                          const std::function<SearchResult()>& search);

// The --stats line (no line feed): the scores the hybrid searches computed
// in seconds of searching, their rate, the scorer and the threads (and the
// jobs when more than one).
std::string StatsLine(const char* program, long long scores, double seconds, ScorerKind scorer,
                      int threads, int jobs = 1);

// The line (no line feed) that reports a window completion.
std::string CompletionLine(const char* program, int response, int maxRegressors,
                           const SearchReport& report);

// The warning line (no line feed) for a search that --max-cycles stopped
// before its inclusion probabilities had settled.
std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const SearchReport& report);

}  // namespace trellin

#endif
