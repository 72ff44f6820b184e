// trellin-merge: the network file of a run list split over processes.
//
//   trellin-merge [--output FILE] PREFIX...
//
// Reads every variable file PREFIX.R.M.var of every prefix and writes one
// network table (core/run/network.h) to FILE, complete or absent, or to
// standard output. Exit statuses: 0 when written; 1 when no variable file
// was found, a file cannot be read or is not a variable file, two files
// name the same run, or the output cannot be written (one line on standard
// error); 2 for a refused command line.
#ifndef TRELLIN_CLI_MERGE_H
#define TRELLIN_CLI_MERGE_H

namespace trellin {

int MergeMain(int argc, const char* const* argv);

}  // namespace trellin

#endif
