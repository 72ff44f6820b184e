// trellin-ix: Bayesian variable selection over main effects and their
// pairwise interactions, under the hierarchy rule that an interaction enters
// only while both of its main effects are in the model. One run: the last
// data column is the response. Built as trellin-ix and trellin-ix-unbounded
// (TRELLIN_PROGRAM, core/run/programs.h).
#include "cli/cli.h"

int main(int argc, char** argv) { return trellin::ProgramMain(TRELLIN_PROGRAM, argc, argv); }
