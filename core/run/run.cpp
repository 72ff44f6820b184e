#include "core/run/run.h"

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/io/output.h"
#include "core/model/terms.h"
#include "rng/rng.h"

namespace trellin {

namespace {
// More threads than this are refused: a sweep has no use for them.
const int kMaxDefaultThreads = 1024;

// One run: response (1-based) with maxRegressors. The hybrid search writes
// "<prefix>.R.M.reg" and "<prefix>.R.M.var" (the model list is opened
// first; when it cannot be, no search runs) and warns when --max-cycles
// stopped it; another strategy prints its best score and writes nothing.
// observer sees the outcome of a hybrid run; its summary follows the
// warning, and the seconds it takes are added to *observed. Returns false
// when an output file could not be written.
bool searchRespReg(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                   CData& Data, int response, int maxRegressors, const RunObserver& observer,
                   double* observed) {
  GS.maxRegressors = maxRegressors;
  if (settings.strategy != Strategy::kHybrid) {
    printf("Best score [%.5lf]\n", GS.strategyReg(settings.strategy, response - 1, Data));
    return true;
  }
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::vector<double> probs(Data.nVariables);
  SearchReport report;
  std::string summary;
  AfterSearch after = nullptr;
  if (observer) {
    after = [&](const SearchResult& result, bool regWritten, bool varWritten) {
      RunOutcome outcome;
      outcome.response = response;
      outcome.maxRegressors = maxRegressors;
      outcome.data = &Data;
      outcome.result = &result;
      outcome.regWritten = regWritten;
      outcome.varWritten = varWritten;
      const std::chrono::steady_clock::time_point searched = std::chrono::steady_clock::now();
      outcome.seconds = std::chrono::duration<double>(searched - started).count();
      const bool written = observer(outcome, &summary);
      *observed +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - searched).count();
      return written;
    };
  }
  const bool written = RunResponseSearch(GS, Data, settings.outputPrefix, response, maxRegressors,
                                         probs.data(), Data.nVariables, &report, after);
  if (!report.converged) {
    fflush(stdout);
    fprintf(stderr, "%s\n",
            UnsettledWarning(program.name, response, maxRegressors, report).c_str());
  }
  if (!summary.empty()) {
    fflush(stdout);
    fputs(summary.c_str(), stderr);
    fflush(stderr);
  }
  return written;
}
}  // namespace

bool RunResponseSearch(CGibbsSampler& sampler, CData& data, const std::string& prefix, int response,
                       int maxRegressors, double* probs, int n, SearchReport* report,
                       const AfterSearch& after) {
  sampler.maxRegressors = maxRegressors;
  if (report != nullptr) *report = SearchReport{0, true, 0.0, 0, 0};
  OutputFile models(OutputName(prefix, response, maxRegressors, "reg"));
  if (!models.Open()) return false;
  SearchResult result = sampler.hybridSearch(response - 1, data);
  if (report != nullptr) *report = result.report;
  for (int i = 0; i < n; i++) probs[i] = result.probs[i];
  result.retained->SaveAll(maxRegressors, models.stream());
  const bool regWritten = models.Commit();
  const bool varWritten =
      regWritten &&
      WriteVariableFile(OutputName(prefix, response, maxRegressors, "var"), response, probs, n);
  const bool added = !after || after(result, regWritten, varWritten);
  return varWritten && added;
}

int DefaultThreads() {
  unsigned processors = 0;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) == 0) processors = CPU_COUNT(&usable);
  if (processors < 1) processors = std::thread::hardware_concurrency();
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

int RunProgram(const ProgramConfig& program, const RunSettings& settings,
               const RunObserver& observer) {
  // The run's one data set and one search object.
  CData Data;
  CGibbsSampler GS;
  // A stream of its own that the driver creates and deletes; every draw
  // comes from the sampler's stream.
  StreamHandle mystream = nullptr;
  vslNewStream(&mystream, kBrngMT19937, 777777);

  const bool ix = program.interactions;
  Data.nVariables = ix ? settings.variables + 1 : settings.variables;
  Data.nSamples = settings.samples;
  Data.sFileName = settings.dataFile;
  if (settings.table) {
    if (settings.table->rows != Data.nSamples || settings.table->cols != Data.nVariables) {
      PrintErrorLine(std::string(program.name) + ": the table read holds " +
                     std::to_string(settings.table->rows) + " x " +
                     std::to_string(settings.table->cols) + " values, not the " +
                     std::to_string(Data.nSamples) + " x " + std::to_string(Data.nVariables) +
                     " the settings name");
      vslDeleteStream(&mystream);
      return 1;
    }
    Data.CopyData(settings.table->values.data());
  } else {
    Data.ReadData();
  }
  if (ix) {
    // Work-matrix width: every main effect and every pair among p of them.
    Data.Allocate(InteractionWorkWidth(settings.maxRegressorsMax));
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
  options.scorer = settings.scorer;
  options.threads = settings.threads;
  GS.SetOptions(options);
  GS.Reseed(settings.seed);

  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  double observed = 0.0;  // seconds in the observer, which --stats leaves out
  bool allWritten = true;
  if (ix) {
    allWritten = searchRespReg(program, settings, GS, Data, settings.variables + 1,
                               settings.maxRegressorsMax, observer, &observed);
  } else {
    // Wide counters: a range may end at the largest int.
    for (long long r = settings.responseMin; r <= settings.responseMax; r++) {
      for (long long m = settings.maxRegressorsMin; m <= settings.maxRegressorsMax; m++) {
        if (!settings.quiet) printf("Response [%d] maxRegressors [%d]\n", int(r), int(m));
        if (!searchRespReg(program, settings, GS, Data, int(r), int(m), observer, &observed))
          allWritten = false;
      }
    }
  }

  if (settings.stats) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    fflush(stdout);
    fprintf(stderr, "%s\n",
            StatsLine(program.name, GS.scoreCount(), took.count() - observed, settings.scorer,
                      settings.threads)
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
