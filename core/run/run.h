// The run stage: the settings of one process, the loop over its runs
// (responses and maximum model sizes), each run's files, warnings and
// statistics, and the exit status.
#ifndef TRELLIN_CORE_RUN_RUN_H
#define TRELLIN_CORE_RUN_RUN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/io/table.h"
#include "core/run/programs.h"
#include "core/search/settings.h"
#include "core/search/strategies.h"

namespace trellin {

class CData;
class CGibbsSampler;
struct SearchResult;

// The default of --threads: the processors this process may run on (its
// CPU affinity mask), at least 1.
int DefaultThreads();

// The settings of one process: the program's build-time values, overridden
// by the command line.
struct RunSettings {
  std::string dataFile;
  // trellin: the columns of the data file. trellin-ix: the main effects; the
  // file holds one more column, the response.
  int variables = 0;
  int samples = 0;
  // trellin: 1-based response range. trellin-ix: ignored (the last column).
  int responseMin = 0;
  int responseMax = 0;
  // Maximum model sizes; trellin-ix uses one (min == max).
  int maxRegressorsMin = 0;
  int maxRegressorsMax = 0;
  int iterations = 0;
  int replicates = 0;
  uint32_t seed = 7777777;
  double priorScale = 1.0;
  double priorDegrees = 2.0;
  int maxCycles = 0;         // 0: cycle until converged
  std::string outputPrefix;  // the prefix of the output files
  Strategy strategy = Strategy::kHybrid;
  bool quiet = false;
  ScorerKind scorer = ScorerKind::kFast;
  int threads = DefaultThreads();
  bool stats = false;  // one line of score counts on standard error at the end

  // The data as the table reader read them (a header, row names,
  // delimiters, gzip, standard input, or an input option), the variables'
  // names among them; null: the run reads dataFile as plain numbers.
  std::shared_ptr<const Table> table;
  bool report = false;  // --report: the HTML report of each run
};

// What one hybrid run left: its search's result, the retained list still
// held, and which of its files were written.
struct RunOutcome {
  int response = 0;  // 1-based
  int maxRegressors = 0;
  const CData* data = nullptr;
  const SearchResult* result = nullptr;
  bool regWritten = false;
  bool varWritten = false;
  double seconds = 0.0;  // since the run began
};

// Called after each hybrid run whose search ran: writes the files it adds
// to the run's and returns false when one could not be written; *summary
// receives the text to show on standard error at the end of the run.
typedef std::function<bool(const RunOutcome& outcome, std::string* summary)> RunObserver;

// The program's build-time settings: its data file and dimensions, the last
// column as response, observations - 1 as maximum size, its chains, the
// default threads.
RunSettings DefaultSettings(const ProgramConfig& program);

// Reads the data (or takes settings.table) and makes every run of the
// settings: trellin loops over the responses and the sizes, trellin-ix
// makes one run with the last column. observer, when given, sees each
// hybrid run's outcome. Returns the exit status: 0 when every run wrote
// its files, 1 otherwise (a data file that cannot be read ends the process
// with 1).
int RunProgram(const ProgramConfig& program, const RunSettings& settings,
               const RunObserver& observer = nullptr);

// One hybrid run of the sampler on data: response (1-based) with
// maxRegressors. Opens "<prefix>.R.M.reg" (when it cannot be created no
// search runs), searches, writes the retained list into it, then writes
// "<prefix>.R.M.var" from the n inclusion probabilities, which are also
// left in probs. Returns false when either file could not be written
// (after its message). report, when given, receives the search's report
// (cycles 0 when no search ran). after, when given, is called once the
// search ran, with its result and whether the .reg and .var files were
// written; its false makes the run's false.
typedef std::function<bool(const SearchResult& result, bool regWritten, bool varWritten)>
    AfterSearch;
bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report = nullptr,
                       const AfterSearch& after = nullptr);

// The --stats line (no line feed): the scores the hybrid searches computed
// in seconds of searching, their rate, the scorer and the threads.
std::string StatsLine(const char* program, long long scores, double seconds, ScorerKind scorer,
                      int threads);

// The warning line (no line feed) for a search that --max-cycles stopped
// before its inclusion probabilities had settled.
std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const SearchReport& report);

}  // namespace trellin

#endif
