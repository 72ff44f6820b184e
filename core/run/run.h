// The run stage: the settings of one process, the loop over its runs
// (responses and maximum model sizes), each run's files, warnings and
// statistics, and the exit status.
#ifndef TRELLIN_CORE_RUN_RUN_H
#define TRELLIN_CORE_RUN_RUN_H

#include <cstdint>
#include <string>

#include "core/run/programs.h"
#include "core/search/settings.h"
#include "core/search/strategies.h"

namespace trellin {

class CData;
class CGibbsSampler;

// The default of --threads: the number of processors, at least 1.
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
};

// The program's build-time settings: its data file and dimensions, the last
// column as response, observations - 1 as maximum size, its chains, the
// default threads.
RunSettings DefaultSettings(const ProgramConfig& program);

// Reads the data and makes every run of the settings: trellin loops over
// the responses and the sizes, trellin-ix makes one run with the last
// column. Returns the exit status: 0 when every run wrote its files, 1
// otherwise (a data file that cannot be read ends the process with 1).
int RunProgram(const ProgramConfig& program, const RunSettings& settings);

// One hybrid run of the sampler on data: response (1-based) with
// maxRegressors. Checks that "<prefix>.R.M.reg" can be created (when it
// cannot, no search runs), searches, writes the retained list into it and
// "<prefix>.R.M.var" from the n inclusion probabilities, which are also
// left in probs, and puts the pair in place (PlacePair). Returns false when
// the empty regression has no score (nothing written) or either file could
// not be written (after its message). report, when given, receives the
// search's report (cycles 0 when no search ran).
bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report = nullptr);

// The --stats line (no line feed): the scores the hybrid searches computed
// in seconds of searching, their rate, the scorer and the threads.
std::string StatsLine(const char* program, long long scores, double seconds, ScorerKind scorer,
                      int threads);

// The line (no line feed) of a run that fails because not even the empty
// regression of response (1-based) has a finite score: no search runs and
// no file is written.
std::string UnscoredMessage(int response);

// The warning line (no line feed) for a search that --max-cycles stopped
// before its inclusion probabilities had settled.
std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const SearchReport& report);

}  // namespace trellin

#endif
