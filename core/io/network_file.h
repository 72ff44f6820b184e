// The network file: the variable files of many runs as one tab-separated
// edge list with a header, its writer and its reader. The default form:
//
//   response<TAB>variable<TAB>pip                    (one maximum size)
//   response<TAB>variable<TAB>pip<TAB>max_regressors  (several sizes)
//
// one line for each line of every run's variable file, the values as the
// variable file writes them (1-based columns, pip with five decimals),
// sorted by response, then maximum size, then decreasing pip, then
// variable. When the data name their variables (NetworkNames), the named
// form leads with the names and is sorted by decreasing pip, then
// response, maximum size and variable, so that the strongest edges come
// first and R's igraph::graph_from_data_frame takes the first two columns
// as the edge's ends:
//
//   response_name<TAB>variable_name<TAB>pip<TAB>response<TAB>variable[<TAB>max_regressors]
//
// A multi-response run writes "<prefix>.network.tsv" at its end;
// trellin-merge builds the same table from the files of a split run. A
// minimum pip leaves out the lines below it.
#ifndef TRELLIN_CORE_IO_NETWORK_FILE_H
#define TRELLIN_CORE_IO_NETWORK_FILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/io/variable_file.h"

namespace trellin {

// A run's variable file.
struct VarFile {
  int response = 0;  // 1-based
  int maxRegressors = 0;
  std::string path;
};

// A run's lines, as its variable file holds them; source names it in
// messages.
struct RunEdges {
  int response = 0;
  int maxRegressors = 0;
  std::vector<VariableLine> lines;
  std::string source;
};

// How the network is written.
struct NetworkStyle {
  // The variables' names (variable v is names[v - 1]) for the named form;
  // empty for the default form. See NetworkNames.
  std::vector<std::string> names;
  double minPip = 0.0;  // lines with a smaller pip are left out
};

// The names the named form shows: names, unless they are empty, too few,
// or every one the default "V<column>" that data without names get (then
// none, the default form).
std::vector<std::string> NetworkNames(const std::vector<std::string>& names, int variables);

// One edge of the network: the variable's line in the response's run.
struct NetworkEdgeLine {
  int response = 0;
  int maxRegressors = 0;
  int variable = 0;
  double pip = 0.0;
  const std::string* pipText = nullptr;  // into the runs the network was made from
};

// The edges of runs (any order, one per run), in the order of the style's
// form, those under its minimum left out; sizeColumn set when the runs hold
// more than one maximum size. An InputError when two runs name the same
// (response, size) or a line names a variable without a name.
std::vector<NetworkEdgeLine> NetworkEdges(std::vector<RunEdges>& runs, const NetworkStyle& style,
                                          bool* sizeColumn);

// Writes the table of the edges.
void WriteNetworkEdges(const std::vector<NetworkEdgeLine>& edges, bool sizeColumn,
                       const NetworkStyle& style, FILE* out);

// Reads every file (ReadVariableFile; columns, when not 0, bounds the
// variables) and writes their table to out. An InputError, naming the file
// and line, when a file cannot be read, a line is not a line its run's
// variable file can hold, or two files name the same run.
void WriteNetwork(const std::vector<VarFile>& files, FILE* out, int columns = 0,
                  const NetworkStyle& style = NetworkStyle());
// The runs of the files, read, by response and size; the same errors.
std::vector<RunEdges> ReadRunEdges(std::vector<VarFile> files, int columns = 0);

// One line of a network file (maxRegressors 0 without the size column).
struct NetworkEdge {
  int response = 0;
  int variable = 0;
  double pip = 0.0;
  int maxRegressors = 0;
};

// Reads a network file of either form; an InputError naming the file and
// line when it is missing or malformed.
std::vector<NetworkEdge> ReadNetworkFile(const std::string& path);

}  // namespace trellin

#endif
