// trellin: Bayesian variable selection over the main effects of a data set.
// For every response of the run loop and every maximum model size, a hybrid
// stochastic search writes the retained regressions (.reg) and the
// variables' inclusion probabilities (.var) next to the data file. Built as
// trellin and trellin-unbounded (TRELLIN_PROGRAM, core/run/programs.h).
#include "cli/cli.h"

int main(int argc, char** argv) { return trellin::ProgramMain(TRELLIN_PROGRAM, argc, argv); }
