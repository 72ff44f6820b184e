// The settings of one process (the program's build-time values overridden
// by the command line) and what turns them into a data set and a sampler.
#ifndef TRELLIN_CORE_RUN_RUNSETTINGS_H
#define TRELLIN_CORE_RUN_RUNSETTINGS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/io/table.h"
#include "core/model/modelprior.h"
#include "core/run/programs.h"
#include "core/run/runlist.h"
#include "core/run/streams.h"
#include "core/search/settings.h"
#include "core/search/strategies.h"

namespace trellin {

class CData;
class CGibbsSampler;

// The inference options of a process (RunSettings::inference).
struct InferenceOptions {
  ModelPrior modelPrior;      // --model-prior
  bool intercept = false;     // --intercept
  bool standardize = false;   // --standardize
  bool coefficients = false;  // --coefficients: the coefficient and model-size files
};

// The default of --threads: the processors this process may run on (its
// CPU affinity mask), at least 1.
int DefaultThreads();

// The settings of one process: the program's build-time values, overridden
// by the command line.
struct RunSettings {
  std::string dataFile;
  // The program's term space's count (TermSpace::Count): the columns of the
  // data file, or the main effects, the file holding one more column, the
  // response; TermSpace::Columns gives the data's columns.
  int variables = 0;
  int samples = 0;
  // The 1-based responses, ascending and disjoint (NormalSpans); ignored
  // where the term space fixes the response (TermSpace::FixedResponse).
  std::vector<ResponseSpan> responses;
  // Maximum model sizes; a program without a run list uses the largest.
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
  bool progress = false;  // --progress: the meters even with --quiet
  ScorerKind scorer = ScorerKind::kFast;
  int threads = DefaultThreads();
  bool stats = false;  // one line of score counts on standard error at the end
  // The retained list keeps the models within this factor of the best.
  double window = 10.0;
  // trellin: complete each search's window (core/search/completion.h) with
  // at most completeMaxScores scores (0: as many as the search took).
  bool completeWindow = false;
  long long completeMaxScores = 0;
  // trellin: climb from each search's best model while a one-variable
  // neighbour scores higher.
  bool swapPass = false;
  // trellin: the credible sets of the best model's members at this level,
  // and each variable's log Bayes factor against it (core/search/evidence.h);
  // 0: none.
  double credibleLevel = 0.0;
  // The data as the table reader read them (a header, row names,
  // delimiters, gzip, standard input, or an input option), the variables'
  // names among them; null: the run reads dataFile as plain numbers.
  std::shared_ptr<const Table> table;
  bool report = false;  // --report: the HTML report of each run
  // The model prior, the intercept, scaling and the coefficient files.
  InferenceOptions inference;
  // Independent searches of each run, merged (core/run/starts.h).
  int starts = 1;
  // The stream of each run (core/run/streams.h).
  StreamKind stream = StreamKind::kShared;
  // Searches at once (per-run stream only), each with threads sweep threads.
  int jobs = 1;
  // The part of the run list this process makes (per-run stream only).
  Shard shard;
  // Skip every run whose two files exist (per-run stream only).
  bool skipExisting = false;
  // The network of a list: --network-only writes it and the runs file
  // (core/io/runs_file), no files per run; --min-pip leaves out its lines
  // below; --graphml and --sif write it beside as PREFIX.network.graphml
  // and PREFIX.network.sif.
  bool networkOnly = false;
  double minPip = 0.0;
  bool graphml = false;
  bool sif = false;
  // Polled at the start of every search cycle on the thread that asked
  // for the run (the library's Callbacks::interrupt): true stops the run
  // with Error (kInterrupted). Empty for the programs, whose signals end
  // them.
  std::function<bool()> interrupt;
  // How the run was asked for, for its summary file: the command line as
  // given, shell-quoted (empty from the library), the preset and the
  // options it set ("" for classic).
  std::string commandLine;
  std::string preset = "classic";
  std::string presetOptions;
};

// The largest maximum model size a run takes: the larger of observations
// - 1 (the default) and the candidate terms of the term space (variables
// - 1; with interactions the terms of that many main effects). A larger
// one finds no other model and only widens every line of the .reg file.
long long LargestModelSize(const TermSpace& terms, int variables, int samples);
// The refusal of a larger one (the accepted part of the line).
std::string ModelSizeLimitText(const TermSpace& terms, int variables, int samples);

// The program's build-time settings: its data file and dimensions, the last
// column as response, observations - 1 as maximum size, its chains, the
// default threads.
RunSettings DefaultSettings(const ProgramConfig& program);

// The data of the settings: ReadData (or the table read already), then
// Allocate the term space's WorkWidth. A data file that cannot be read ends
// the process with its message and status 1.
void LoadData(const ProgramConfig& program, const RunSettings& settings, CData& Data);

// The prior constants, the chains and the options of the settings into a
// sampler, its progress lines going to progress (null: none); excluded: the
// data columns that are no candidates (InferenceRun::excluded).
void ConfigureSampler(const ProgramConfig& program, const RunSettings& settings, CGibbsSampler& GS,
                      FILE* progress, const std::vector<int>& excluded = std::vector<int>());

}  // namespace trellin

#endif
