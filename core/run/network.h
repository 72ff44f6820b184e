// The network file: the variable files of many runs as one tab-separated
// edge list with a header,
//
//   response<TAB>variable<TAB>pip                    (one maximum size)
//   response<TAB>variable<TAB>pip<TAB>max_regressors  (several sizes)
//
// one line for each line of every run's .var file, the values as the .var
// file writes them (1-based columns, pip with five decimals), sorted by
// response, then maximum size, then decreasing pip, then variable. A
// multi-response run writes "<prefix>.network.tsv" at its end;
// trellin-merge builds the same table from the files of a split run.
#ifndef TRELLIN_CORE_RUN_NETWORK_H
#define TRELLIN_CORE_RUN_NETWORK_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/run/runlist.h"

namespace trellin {

// A run's variable file.
struct VarFile {
  RunId run;
  std::string path;
};

// "<prefix>.network.tsv".
std::string NetworkName(const std::string& prefix);

// The variable files "<prefix>.R.M.var" beside prefix (R and M plain
// decimal numbers), appended to files. Other names, temporary files
// included, are passed over. False, with a message, when the directory
// cannot be read.
bool FindVarFiles(const std::string& prefix, std::vector<VarFile>& files, std::string& error);

// Writes the table of files (any order, one file per run) to out, the
// size column when they hold more than one maximum size. False, with a
// message naming the file and line, when a file cannot be read, a line is
// not a variable file line of its run, or two files name the same run.
bool WriteNetwork(std::vector<VarFile> files, FILE* out, std::string& error);

}  // namespace trellin

#endif
