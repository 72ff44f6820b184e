// trellin-merge: the network file of a run list split over processes.
//
//   trellin-merge [--output FILE] PREFIX...
//
// Reads every variable file PREFIX.R.M.var of every prefix and writes one
// network table (core/io/network_file.h) to FILE, complete or absent, or
// to standard output. Exit statuses: 0 when written; 1 when no variable
// file was found, a file cannot be read or holds a line no run's variable
// file holds (ReadVariableFile: the file and the line in the message), two
// files name the same run, or the output cannot be written (one line on
// standard error); 2 for a refused command line, an output among the
// inputs included.
#ifndef TRELLIN_CLI_MERGE_H
#define TRELLIN_CLI_MERGE_H

namespace trellin {

int MergeMain(int argc, const char* const* argv);

}  // namespace trellin

#endif
