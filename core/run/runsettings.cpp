/*
 * Turns a program's build-time values into run settings, and settings into a loaded data set and a
 * configured sampler. DefaultSettings gives the starting values; LoadData and ConfigureSampler
 * read the settings without changing them. The program's term space converts the variable count
 * into data columns and candidate terms, so both the size limit and the loading depend on it.
 */
#include "core/run/runsettings.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/model/terms.h"
#include "core/io/input_error.h"

namespace trellin {

namespace {
// More threads than this are refused: a sweep has no use for them.
const int kMaxDefaultThreads = 1024;
}  // namespace

int DefaultThreads() {
  unsigned processors = 0;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  // The affinity mask can hold fewer processors than the machine has. When the call fails,
  // processors stays 0 and the next line asks the standard library, which may itself answer 0;
  // hence the final fallback to 1.
  if (sched_getaffinity(0, sizeof usable, &usable) == 0) processors = CPU_COUNT(&usable);
  if (processors < 1) processors = std::thread::hardware_concurrency();
  if (processors < 1) return 1;
  return processors > static_cast<unsigned>(kMaxDefaultThreads) ? kMaxDefaultThreads
                                                                : static_cast<int>(processors);
}

namespace {
// Terms takes the data's column count, not the settings' variable count, so Columns converts
// first. A negative count becomes 0.
long long Candidates(const TermSpace& terms, int variables) {
  return std::max(0LL, terms.Terms(static_cast<int>(terms.Columns(variables))));
}
}  // namespace

long long LargestModelSize(const TermSpace& terms, int variables, int samples) {
  // With 20 samples and 50 candidates the limit is 50; with 100 samples it is 99.
  return std::max(samples - 1LL, Candidates(terms, variables));
}

std::string ModelSizeLimitText(const TermSpace& terms, int variables, int samples) {
  return "the largest accepted size is " +
         std::to_string(LargestModelSize(terms, variables, samples)) +
         ", the larger of the observations - 1 (" + std::to_string(samples - 1LL) + ") and the " +
         terms.CandidatesName() + " (" + std::to_string(Candidates(terms, variables)) + ")";
}

RunSettings DefaultSettings(const ProgramConfig& program) {
  RunSettings s;
  s.dataFile = program.dataFile;
  s.variables = program.variables;
  s.samples = program.samples;
  // One span with both ends on the last column makes a single response.
  s.responses = {ResponseSpan{program.variables, program.variables}};
  s.maxRegressorsMin = program.samples - 1;
  s.maxRegressorsMax = program.samples - 1;
  s.iterations = program.iterations;
  s.replicates = program.replicates;
  return s;
}

void LoadData(const ProgramConfig& program, const RunSettings& settings, CData& Data) {
  const TermSpace& terms = program.terms;
  const int columns = static_cast<int>(terms.Columns(settings.variables));
  if (settings.table) {
    // CopyData gets a bare pointer and these dimensions, so the table's shape must match them
    // before its values are read.
    if (settings.table->rows != settings.samples || settings.table->cols != columns) {
      throw InputError(std::string(program.name) + ": the table read holds " +
                       std::to_string(settings.table->rows) + " x " +
                       std::to_string(settings.table->cols) + " values, not the " +
                       std::to_string(settings.samples) + " x " + std::to_string(columns) +
                       " the settings name");
    }
    Data.CopyData(settings.table->values.data(), settings.samples, columns, settings.dataFile);
  } else {
    Data.ReadData(settings.dataFile, settings.samples, columns);
  }
  // Must follow the load, since the width depends on Data.variables(). It is sized for the largest
  // model size of the settings, not for a single run's.
  Data.Allocate(terms.WorkWidth(Data.variables(), settings.maxRegressorsMax));
}

void ConfigureSampler(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                      FILE* progress, const std::vector<int>& excluded) {
  GS.SetPrior(settings.priorScale, settings.priorDegrees);
  GS.SetChains(settings.iterations, settings.replicates);
  // Starts from the program's own options, so a field not assigned below keeps the program's
  // value.
  SearchOptions options = ProgramOptions(program);
  options.name = program.name;
  options.maxCycles = settings.maxCycles;
  options.progress = progress;
  options.scorer = settings.scorer;
  options.threads = settings.threads;
  options.retained.messages = progress;  // --quiet silences the evictions too
  options.retained.window = settings.window;
  options.completeWindow = settings.completeWindow;
  options.completeMaxScores = settings.completeMaxScores;
  options.swapPass = settings.swapPass;
  options.modelPrior = settings.inference.modelPrior;
  options.intercept = settings.inference.intercept;
  options.excluded = excluded;
  options.interrupt = settings.interrupt;
  // Handed over last, once every field of the local options is filled in.
  GS.SetOptions(options);
}

}  // namespace trellin
