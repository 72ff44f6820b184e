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

struct ProgramConfig {
  ProgramId id;
  const char* name;  // the program name shown in messages
  // trellin-ix: sets may hold interaction terms under the hierarchy rule;
  // the file's last column is the response of the one run; the command line
  // takes --main-effects and one maximum size, no --responses or --strategy;
  // the work matrix is InteractionWorkWidth wide; the convergence test
  // prints its distance.
  bool interactions;
  // Bounded configuration: the retained list holds at most maxModels
  // entries and reports each eviction; unbounded: no bound, no messages.
  bool bounded;
  int maxModels;
  // A search has converged when the L1 distance between two cycles'
  // inclusion probabilities is below this.
  double convergenceThreshold;
  // The build-time settings (CMake cache variables, see CMakeLists.txt):
  // the data file, its dimensions (trellin: the columns; trellin-ix: the
  // main effects, the file having one column more) and the chains.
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

// The search options a program fixes: the interaction variant, the
// convergence threshold and the retained list's bound.
SearchOptions ProgramOptions(const ProgramConfig& program);

}  // namespace trellin

#endif
