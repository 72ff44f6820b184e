#include "core/run/programs.h"

namespace trellin {

namespace {
constexpr TermSpace kMain = TermSpace::MainEffects();
constexpr TermSpace kInteractions = TermSpace::WithInteractions();
// The main-effect programs offer the run list, the strategies and the
// window's passes; trellin-ix makes one run of the hybrid search.
constexpr ProgramOffers kEverything = {true, true, true};
constexpr ProgramOffers kOneRun = {false, false, false};

// The build-time settings come from CMake (TRELLIN_*, TRELLIN_UNBOUNDED_*,
// TRELLIN_IX_*, TRELLIN_IX_UNBOUNDED_*); the example data at their default
// dimensions is written at build time.
const ProgramConfig kPrograms[] = {
    {ProgramId::kTrellin, "trellin", kMain, kEverything, false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, false},
    {ProgramId::kTrellinUnbounded, "trellin-unbounded", kMain, kEverything, false, false, 1000000, 0.05,
     TRELLIN_UNBOUNDED_DATA_FILE, TRELLIN_UNBOUNDED_VARIABLES, TRELLIN_UNBOUNDED_SAMPLES,
     TRELLIN_UNBOUNDED_ITERATIONS, TRELLIN_UNBOUNDED_REPLICATES, false},
    {ProgramId::kTrellinIx, "trellin-ix", kInteractions, kOneRun, true, true, 100000, 0.01, TRELLIN_IX_DATA_FILE,
     TRELLIN_IX_MAIN_EFFECTS, TRELLIN_IX_SAMPLES, TRELLIN_IX_ITERATIONS, TRELLIN_IX_REPLICATES,
     false},
    {ProgramId::kTrellinIxUnbounded, "trellin-ix-unbounded", kInteractions, kOneRun, true, false, 100000, 0.05,
     TRELLIN_IX_UNBOUNDED_DATA_FILE, TRELLIN_IX_UNBOUNDED_MAIN_EFFECTS,
     TRELLIN_IX_UNBOUNDED_SAMPLES, TRELLIN_IX_UNBOUNDED_ITERATIONS, TRELLIN_IX_UNBOUNDED_REPLICATES,
     false},
    {ProgramId::kTrellinMpi, "trellin-mpi", kMain, kEverything, false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, true},
};
}  // namespace

const ProgramConfig& Program(ProgramId id) { return kPrograms[static_cast<int>(id)]; }

SearchOptions ProgramOptions(const ProgramConfig& program) {
  SearchOptions options;
  options.terms = program.terms;
  options.convergenceLine = program.convergenceLine;
  options.convergenceThreshold = program.convergenceThreshold;
  options.retained.bounded = program.bounded;
  options.retained.maxModels = program.maxModels;
  return options;
}

}  // namespace trellin
