// The network file: the variable files of many runs as one tab-separated
// edge list with a header, its writer and its reader:
//
//   response<TAB>variable<TAB>pip                    (one maximum size)
//   response<TAB>variable<TAB>pip<TAB>max_regressors  (several sizes)
//
// one line for each line of every run's variable file, the values as the
// variable file writes them (1-based columns, pip with five decimals),
// sorted by response, then maximum size, then decreasing pip, then
// variable. A multi-response run writes "<prefix>.network.tsv" at its end;
// trellin-merge builds the same table from the files of a split run.
#ifndef TRELLIN_CORE_IO_NETWORK_FILE_H
#define TRELLIN_CORE_IO_NETWORK_FILE_H

#include <cstdio>
#include <string>
#include <vector>

namespace trellin {

// A run's variable file.
struct VarFile {
  int response = 0;  // 1-based
  int maxRegressors = 0;
  std::string path;
};

// Writes the table of files (any order, one file per run) to out, the
// size column when they hold more than one maximum size; columns, when
// not 0, bounds the variables (ReadVariableFile). An InputError, naming
// the file and line, when a file cannot be read, a line is not a line its
// run's variable file can hold, or two files name the same run.
void WriteNetwork(std::vector<VarFile> files, FILE* out, int columns = 0);

// One line of a network file (maxRegressors 0 without the size column).
struct NetworkEdge {
  int response = 0;
  int variable = 0;
  double pip = 0.0;
  int maxRegressors = 0;
};

// Reads a network file; an InputError naming the file and line when it is
// missing or malformed.
std::vector<NetworkEdge> ReadNetworkFile(const std::string& path);

}  // namespace trellin

#endif
