#include "core/run/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/io/output.h"
#include "core/model/terms.h"
#include "core/util.h"
#include "rng/rng.h"

namespace trellin {

namespace {
// More threads than this are refused: a sweep has no use for them.
const int kMaxDefaultThreads = 1024;

// One run: response (1-based) with maxRegressors. The hybrid search writes
// "<prefix>.R.M.reg" and "<prefix>.R.M.var" (whether the model list can be
// created is checked first; when it cannot, no search runs) and warns when
// --max-cycles stopped it; another strategy prints its best score and
// writes nothing. Returns false when an output file could not be written
// or the response could not be scored.
bool searchRespReg(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                   CData& Data, int response, int maxRegressors) {
  GS.maxRegressors = maxRegressors;
  if (settings.strategy != Strategy::kHybrid) {
    const double best = GS.strategyReg(settings.strategy, response - 1, Data);
    if (!Scored(best)) {
      printf("%s\n", UnscoredMessage(response).c_str());
      return false;
    }
    printf("Best score [%.5lf]\n", best);
    return true;
  }
  std::vector<double> probs(Data.nVariables);
  SearchReport report;
  const bool written = RunResponseSearch(GS, Data, settings.outputPrefix, response, maxRegressors,
                                         probs.data(), Data.nVariables, &report);
  if (!report.converged) {
    fflush(stdout);
    fprintf(stderr, "%s\n",
            UnsettledWarning(program.name, response, maxRegressors, report).c_str());
  }
  return written;
}
}  // namespace

bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report) {
  sampler.maxRegressors = maxRegressors;
  if (report != nullptr) *report = SearchReport{0, true, 0.0, 0, 0};
  OutputFile models(OutputName(prefix, response, maxRegressors, "reg"));
  OutputFile variables(OutputName(prefix, response, maxRegressors, "var"));
  if (!models.Check()) return false;
  SearchResult result;
  try {
    result = sampler.hybridSearch(response - 1, data);
  } catch (const OutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("work space for the search of response " + std::to_string(response) +
                          ", maxRegressors " + std::to_string(maxRegressors),
                      LastFailedAllocation());
  }
  if (result.failed) {
    printf("%s\n", UnscoredMessage(response).c_str());
    return false;
  }
  if (report != nullptr) *report = result.report;
  for (int i = 0; i < n; i++) probs[i] = result.probs[i];
  // Both files are written under temporary names, then put in place as a
  // pair.
  if (!models.Open()) return false;
  result.retained->SaveAll(maxRegressors, models.stream());
  if (!models.Close()) return false;
  const bool variablesWritten = WriteVariableLines(variables, response, probs, n);
  return PlacePair(models, variables, variablesWritten) && variablesWritten;
}

int DefaultThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors < 1) return 1;
  return processors > static_cast<unsigned>(kMaxDefaultThreads) ? kMaxDefaultThreads
                                                                : static_cast<int>(processors);
}

RunSettings DefaultSettings(const ProgramConfig& program) {
  RunSettings s;
  s.dataFile = program.dataFile;
  s.variables = program.variables;
  s.samples = program.samples;
  s.responseMin = program.variables;
  s.responseMax = program.variables;
  s.maxRegressorsMin = program.samples - 1;
  s.maxRegressorsMax = program.samples - 1;
  s.iterations = program.iterations;
  s.replicates = program.replicates;
  return s;
}

int RunProgram(const ProgramConfig& program, const RunSettings& settings) {
  // The run's one data set and one search object.
  CData Data;
  CGibbsSampler GS;
  // A stream of its own that the driver creates and deletes; every draw
  // comes from the sampler's stream.
  StreamHandle mystream = nullptr;
  vslNewStream(&mystream, kBrngMT19937, 777777);

  const bool ix = program.interactions;
  if (ix && settings.variables > kMaxInteractionMainEffects) {
    printf("%s: %d main effects; at most %d have interaction terms that 32-bit indices number.\n",
           program.name, settings.variables, kMaxInteractionMainEffects);
    return 1;
  }
  Data.nVariables = ix ? settings.variables + 1 : settings.variables;
  Data.nSamples = settings.samples;
  Data.sFileName = settings.dataFile;
  Data.ReadData();
  if (ix) {
    // Work-matrix width: every main effect and every pair among p of them,
    // but never wider than the terms there are (a set holds each at most
    // once), whatever maximum size was asked for.
    const long long width = std::min<long long>(InteractionWorkWidth(settings.maxRegressorsMax),
                                                InteractionTerms(settings.variables));
    Data.Allocate(static_cast<int>(width));
  } else {
    Data.Allocate();
  }

  GS.priorScale = settings.priorScale;
  GS.priorDegrees = settings.priorDegrees;
  GS.chainIterations = settings.iterations;
  GS.chainReplicates = settings.replicates;
  SearchOptions options = ProgramOptions(program);
  options.maxCycles = settings.maxCycles;
  options.progress = settings.quiet ? nullptr : stdout;
  options.retained.messages = options.progress;  // --quiet silences the evictions too
  options.scorer = settings.scorer;
  options.threads = settings.threads;
  GS.SetOptions(options);
  GS.Reseed(settings.seed);

  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool allWritten = true;
  if (ix) {
    allWritten = searchRespReg(program, settings, GS, Data, settings.variables + 1,
                               settings.maxRegressorsMax);
  } else {
    // Wide counters: a range may end at the largest int.
    for (long long r = settings.responseMin; r <= settings.responseMax; r++) {
      for (long long m = settings.maxRegressorsMin; m <= settings.maxRegressorsMax; m++) {
        if (!settings.quiet) printf("Response [%d] maxRegressors [%d]\n", int(r), int(m));
        if (!searchRespReg(program, settings, GS, Data, int(r), int(m))) allWritten = false;
      }
    }
  }

  if (settings.stats) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(
        stderr, "%s\n",
        StatsLine(program.name, GS.scoreCount(), took.count(), settings.scorer, settings.threads)
            .c_str());
  }
  Data.Cleanup();
  vslDeleteStream(&mystream);
  return allWritten ? 0 : 1;
}

std::string StatsLine(const char* program, long long scores, double seconds, ScorerKind scorer,
                      int threads) {
  char line[256];
  const double rate = seconds > 0.0 ? scores / seconds : 0.0;
  const bool fast = scorer == ScorerKind::kFast;
  snprintf(line, sizeof line, "%s: %lld scores in %.6f s, %.0f scores/s (scorer %s, threads %d)",
           program, scores, seconds, rate, fast ? "fast" : "reference", fast ? threads : 1);
  return line;
}

std::string UnscoredMessage(int response) {
  return "Cannot score response " + std::to_string(response) +
         ": the regression without regressors has no finite score (are its values or the prior "
         "constants too large?).";
}

std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const SearchReport& report) {
  char distance[64];
  snprintf(distance, sizeof distance, "%.5lf", report.lastDistance);
  return std::string(program) + ": response " + std::to_string(response) + ", maxRegressors " +
         std::to_string(maxRegressors) + ": stopped after " + std::to_string(report.cycles) +
         (report.cycles == 1 ? " cycle" : " cycles") +
         "; the inclusion probabilities had not settled (last distance " + distance + ")";
}

}  // namespace trellin
