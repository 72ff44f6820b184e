// The network as a network tool reads it: GraphML (R's igraph
// read_graph(format = "graphml"), Cytoscape, Gephi, NetworkX) and SIF
// (Cytoscape), written from the network's edges (core/io/network_file).
//
// GraphML: a directed graph whose nodes are the variables that an edge
// touches, node id "n<column>" with the data "name" (the variable's name,
// or V<column> when the data name none) and "column" (1-based); an edge
// runs from a response to a variable its run selected, as the network
// file's lines run (response, then variable), with the data "pip" and,
// when several sizes ran, "max_regressors"; in the network's order.
//
// SIF: one line per edge, "<response name><TAB>selects<TAB><variable
// name>", in the network's order (tabs and line ends in a name become
// spaces).
#ifndef TRELLIN_CORE_IO_GRAPH_FILE_H
#define TRELLIN_CORE_IO_GRAPH_FILE_H

#include <cstdio>
#include <vector>

#include "core/io/network_file.h"

namespace trellin {

void WriteGraphml(const std::vector<NetworkEdgeLine>& edges, bool sizeColumn,
                  const NetworkStyle& style, FILE* out);
void WriteSif(const std::vector<NetworkEdgeLine>& edges, const NetworkStyle& style, FILE* out);

}  // namespace trellin

#endif
