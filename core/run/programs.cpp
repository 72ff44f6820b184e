/*
 * Holds the constant table that sets five programs apart, and the lookups on it. Program picks a
 * row by its id, ProgramOptions copies the row's search settings into a search's options, and
 * SearchProgramName maps a distributed row to the program whose runs it makes. The rows share the
 * term spaces, texts, count options and offers defined before them.
 */
#include "core/run/programs.h"

namespace trellin {

namespace {
constexpr TermSpace kMain = TermSpace::MainEffects();
constexpr TermSpace kInteractions = TermSpace::WithInteractions();
const char kMainText[] =
    "Bayesian variable selection in linear regression: a hybrid stochastic search for every "
    "response and maximum model size.";
const char kInteractionsText[] =
    "Bayesian variable selection over main effects and their pairwise interactions; the last "
    "column of the data file is the response.";
constexpr CountOption kVariables = {"--variables", "variables, the columns of the data file",
                                    "the numbers on the data file's first line"};
// The response takes one column, so a file of 11 columns gives 10 main effects.
constexpr CountOption kMainEffects = {
    "--main-effects", "main effects; the file holds one column more, the response",
    "the data file's columns - 1"};
// The main-effect programs offer the run list, the strategies, the
// window's passes and the credible sets; trellin-ix makes one run of the
// hybrid search.
constexpr ProgramOffers kEverything = {true, true, true, true};
// The flags are positional, in the order of ProgramOffers' fields; a field added there without a
// value here would be false.
constexpr ProgramOffers kOneRun = {false, false, false, false};

// The build-time settings come from CMake (TRELLIN_*, TRELLIN_UNBOUNDED_*,
// TRELLIN_IX_*, TRELLIN_IX_UNBOUNDED_*); the example data at their default
// dimensions is written at build time.
const ProgramConfig kPrograms[] = {
    {ProgramId::kTrellin, "trellin", kMainText, kMain, kVariables, kEverything, false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, false},
    {ProgramId::kTrellinUnbounded, "trellin-unbounded", kMainText, kMain, kVariables, kEverything, false, false, 1000000, 0.05,
     TRELLIN_UNBOUNDED_DATA_FILE, TRELLIN_UNBOUNDED_VARIABLES, TRELLIN_UNBOUNDED_SAMPLES,
     TRELLIN_UNBOUNDED_ITERATIONS, TRELLIN_UNBOUNDED_REPLICATES, false},
    {ProgramId::kTrellinIx, "trellin-ix", kInteractionsText, kInteractions, kMainEffects, kOneRun, true, true, 100000, 0.01, TRELLIN_IX_DATA_FILE,
     TRELLIN_IX_MAIN_EFFECTS, TRELLIN_IX_SAMPLES, TRELLIN_IX_ITERATIONS, TRELLIN_IX_REPLICATES,
     false},
    {ProgramId::kTrellinIxUnbounded, "trellin-ix-unbounded", kInteractionsText, kInteractions, kMainEffects, kOneRun, true, false, 100000, 0.05,
     TRELLIN_IX_UNBOUNDED_DATA_FILE, TRELLIN_IX_UNBOUNDED_MAIN_EFFECTS,
     TRELLIN_IX_UNBOUNDED_SAMPLES, TRELLIN_IX_UNBOUNDED_ITERATIONS, TRELLIN_IX_UNBOUNDED_REPLICATES,
     false},
    {ProgramId::kTrellinMpi, "trellin-mpi", kMainText, kMain, kVariables, kEverything, false, true, 1000000, 0.01, TRELLIN_DATA_FILE,
     TRELLIN_VARIABLES, TRELLIN_SAMPLES, TRELLIN_ITERATIONS, TRELLIN_REPLICATES, true},
};
}  // namespace

// Only the trellin-mpi row is distributed: it gives "trellin", the others their own name.
const char* SearchProgramName(const ProgramConfig& program) {
  return program.distributed ? Program(ProgramId::kTrellin).name : program.name;
}

// The id's value is the index, so the rows of kPrograms must stand in the order of the ProgramId
// enumerators; a row moved in one place only would give a program another's settings.
const ProgramConfig& Program(ProgramId id) { return kPrograms[static_cast<int>(id)]; }

SearchOptions ProgramOptions(const ProgramConfig& program) {
  SearchOptions options;
  options.terms = program.terms;
  options.convergenceLine = program.convergenceLine;
  options.convergenceThreshold = program.convergenceThreshold;
  options.retained.bounded = program.bounded;
  // The unbounded rows carry a maxModels too; bounded tells whether it applies.
  options.retained.maxModels = program.maxModels;
  return options;
}

}  // namespace trellin
