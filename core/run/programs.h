// The programs, in one table: every way in which trellin,
// trellin-unbounded, trellin-ix, trellin-ix-unbounded and trellin-mpi (the
// trellin row, spread over MPI processes) differ is a field of
// ProgramConfig. The core is compiled once; each program's main picks
// its row.
#ifndef TRELLIN_CORE_RUN_PROGRAMS_H
#define TRELLIN_CORE_RUN_PROGRAMS_H

#include "core/search/settings.h"

namespace trellin {

enum class ProgramId { kTrellin, kTrellinUnbounded, kTrellinIx, kTrellinIxUnbounded, kTrellinMpi };

// What a program offers beyond the options every program takes.
struct ProgramOffers {
  // A run list: --responses and --response, a range of --max-regressors
  // sizes, --stream, --jobs, --starts, --shard and --skip-existing; each run
  // of the shared stream is announced by "Response [R] maxRegressors [M]".
  // Without it a program makes one run: the term space's response at one
  // maximum size.
  bool runList;
  // --strategy: the alternative searches and the exact enumeration.
  bool strategies;
  // --complete-window, --complete-max-scores and --swap-pass.
  bool windowPasses;
  // --credible-sets.
  bool credibleSets;
};

// The option that sets the term space's count (RunSettings::variables).
struct CountOption {
  const char* name;      // "--variables" or "--main-effects"
  const char* help;      // what it counts, before the default
  const char* inferred;  // where the default comes from without it
};

struct ProgramConfig {
  ProgramId id;
  const char* name;  // the program name shown in messages
  const char* description;  // the first line of --help
  // The terms the searches choose among (core/model/terms.h): the columns
  // of the data file, or the main effects with their interactions, the
  // file's last column the response; the settings' count of variables is
  // the term space's count.
  TermSpace terms;
  CountOption count;
  ProgramOffers offers;
  // Every cycle's convergence test prints its distance ("diff = D").
  bool convergenceLine;
  // Bounded configuration: the retained list holds at most maxModels
  // entries and reports each eviction; unbounded: no bound, no messages.
  bool bounded;
  int maxModels;
  // A search has converged when the L1 distance between two cycles'
  // inclusion probabilities is below this.
  double convergenceThreshold;
  // The build-time settings (CMake cache variables, see CMakeLists.txt):
  // the data file, its dimensions (the term space's count: trellin the
  // columns, trellin-ix the main effects, the file having one column more)
  // and the chains.
  const char* dataFile;
  int variables;
  int samples;
  int iterations;
  int replicates;
  // trellin-mpi: the runs are spread over MPI processes, one search per
  // process, so the command line has no --jobs and needs the per-run
  // stream.
  bool distributed;
};

// The row of a program.
const ProgramConfig& Program(ProgramId id);

// The program whose search a run of program makes, as a run's summary file
// records it: trellin-mpi makes trellin's runs (spread over processes), so
// its files are trellin's byte for byte.
const char* SearchProgramName(const ProgramConfig& program);

// The search options a program fixes: the term space, the convergence
// threshold and line, and the retained list's bound.
SearchOptions ProgramOptions(const ProgramConfig& program);

}  // namespace trellin

#endif
