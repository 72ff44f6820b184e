#include "core/run/programs.h"

namespace trellin {

namespace {
// The build-time settings come from CMake (TRELLIN_*, TRELLIN_UNBOUNDED_*,
// TRELLIN_IX_*, TRELLIN_IX_UNBOUNDED_*); the example data at their default
// dimensions is written at build time.
const ProgramConfig kPrograms[] = {
    {ProgramId::kTrellin, "trellin", false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, false},
    {ProgramId::kTrellinUnbounded, "trellin-unbounded", false, false, 1000000, 0.05,
     TRELLIN_UNBOUNDED_DATA_FILE, TRELLIN_UNBOUNDED_VARIABLES, TRELLIN_UNBOUNDED_SAMPLES,
     TRELLIN_UNBOUNDED_ITERATIONS, TRELLIN_UNBOUNDED_REPLICATES, false},
    {ProgramId::kTrellinIx, "trellin-ix", true, true, 100000, 0.01, TRELLIN_IX_DATA_FILE,
     TRELLIN_IX_MAIN_EFFECTS, TRELLIN_IX_SAMPLES, TRELLIN_IX_ITERATIONS, TRELLIN_IX_REPLICATES,
     false},
    {ProgramId::kTrellinIxUnbounded, "trellin-ix-unbounded", true, false, 100000, 0.05,
     TRELLIN_IX_UNBOUNDED_DATA_FILE, TRELLIN_IX_UNBOUNDED_MAIN_EFFECTS,
     TRELLIN_IX_UNBOUNDED_SAMPLES, TRELLIN_IX_UNBOUNDED_ITERATIONS, TRELLIN_IX_UNBOUNDED_REPLICATES,
     false},
    {ProgramId::kTrellinMpi, "trellin-mpi", false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, true},
};
}  // namespace

const char* SearchProgramName(const ProgramConfig& program) {
  return program.distributed ? Program(ProgramId::kTrellin).name : program.name;
}

const ProgramConfig& Program(ProgramId id) { return kPrograms[static_cast<int>(id)]; }

SearchOptions ProgramOptions(const ProgramConfig& program) {
  SearchOptions options;
  options.interactions = program.interactions;
  options.convergenceThreshold = program.convergenceThreshold;
  options.retained.bounded = program.bounded;
  options.retained.maxModels = program.maxModels;
  return options;
}

}  // namespace trellin
