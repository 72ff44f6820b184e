// The command line of the four programs.
//
// Every option overrides one build-time setting; with no arguments a program
// runs on its compiled-in settings exactly as before. Every value is checked
// before the data file is read. The parser never prints: it returns what the
// driver must do and the one line to show.
//
//   trellin [OPTIONS] [DATA_FILE]      (and trellin-unbounded)
//   trellin-ix [OPTIONS] [DATA_FILE]   (and trellin-ix-unbounded)
//
// Exit statuses: 0 after --help or --version; 2 when an option or its value
// is refused (one line on standard error naming the option and what it
// accepts); 1 when the data file cannot be used to infer the dimensions (the
// same status and channel, standard output, as the data reader's own
// errors).
#ifndef TRELLIN_CORE_CLI_H
#define TRELLIN_CORE_CLI_H

#include <cstdint>
#include <string>

#include "core/gibbssampler.h"

class CData;

enum class Strategy { kHybrid, kGibbs, kMetropolis, kShotgun, kReducedShotgun };

// Which of the two drivers is asking.
struct ProgramInfo {
  const char* name;   // the program name shown in messages
  bool interactions;  // trellin-ix: --main-effects, a single size, no responses
};

// The default of --threads: the number of processors, at least 1.
int DefaultThreads();

// The settings of one process. The driver fills it with its build-time
// values first; the command line overrides them.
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
  int maxCycles = 0;              // 0: cycle until converged
  std::string outputPrefix;       // the prefix of the output files
  Strategy strategy = Strategy::kHybrid;
  bool quiet = false;
  ScorerKind scorer = ScorerKind::kFast;
  int threads = DefaultThreads();
  bool stats = false;             // one line of score counts on standard error at the end
};

// The outcome of the command line.
const int kCliRun = -1;  // go on and run with the settings
struct CliResult {
  int status = kCliRun;  // kCliRun, or the exit status to end with at once
  std::string message;   // the text to print (help, version or one error line)
};

// Parses argv into settings, which hold the defaults on entry. On kCliRun
// every setting is final: dimensions inferred from the data file where it
// was given without them, ranges defaulted (the last column; observations
// - 1) and checked against the dimensions, outputPrefix set.
CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& program,
                           RunSettings& settings);

// Prints a result that ends the process: help and version on standard
// output, data-file errors on standard output (as the data reader does),
// refusals on standard error. Returns the exit status.
int PrintCliResult(const CliResult& result);

// Reads the layout of a data file: rows = lines holding at least one
// number, columns = the numbers on the first of them. Returns 0, or 1 with
// one message line when the file cannot be opened, holds no numbers, or a
// line holds another count than the first.
int InferDimensions(const std::string& path, int& rows, int& columns, std::string& message);

// Replaces the sampler's stream with a new MT19937 stream of this seed.
void ReseedSampler(CGibbsSampler& sampler, uint32_t seed);

// Gives the sampler its variant and every search setting of the command
// line (priors, chains, cycles, progress, scorer, threads) and reseeds it.
void ConfigureSampler(CGibbsSampler& sampler, const Variant& variant, const RunSettings& settings);

// One hybrid run through RunResponseSearch (core/output.h) with the
// settings' output prefix; prints the UnsettledWarning when --max-cycles
// stopped the search. Returns false when an output file could not be written.
bool RunHybridReported(const char* program, CGibbsSampler& sampler, CData& data,
                       const RunSettings& settings, int response, int maxRegressors,
                       double* probs, int n);

// Runs one non-hybrid strategy for the 0-based response with the sampler's
// maxRegressors; returns its best score.
double RunStrategy(CGibbsSampler& sampler, Strategy strategy, int response, CData& data);

// The --stats line (no line feed): the scores the hybrid searches computed
// in seconds of searching, their rate, the scorer and the threads.
std::string StatsLine(const char* program, const CGibbsSampler& sampler, double seconds);

// The warning line (no line feed) for a search that --max-cycles stopped
// before its inclusion probabilities had settled.
std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const CGibbsSampler::SearchReport& report);

#endif
