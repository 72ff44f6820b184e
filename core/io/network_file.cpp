/*
 * Turns the variable files of many runs into one edge table, and reads such a table back. Files
 * are sorted and read into RunEdges, which NetworkEdges orders, filters and flattens into edges
 * for WriteNetworkEdges to print. The edges point at the pip text held in the runs, so the runs
 * must outlive them and keep their lines unchanged until the table is written. The style and the
 * size-column flag used for ordering must also be the ones used for printing.
 */
#include "core/io/network_file.h"

#include <algorithm>
#include <set>

#include "core/io/input_error.h"
#include "core/io/tsv.h"

namespace trellin {

std::vector<std::string> NetworkNames(const std::vector<std::string>& names, int variables) {
  if (static_cast<int>(names.size()) < variables || names.empty()) return {};
  // One name that differs from its default keeps the whole list: "V1", "age" is returned entire,
  // while "V1", "V2" gives none. Names beyond the number of variables are compared and returned
  // too.
  for (size_t j = 0; j < names.size(); j++)
    if (names[j] != "V" + std::to_string(j + 1)) return names;
  return {};
}

// Takes the list by value, so the sort here leaves the caller's order alone.
std::vector<RunEdges> ReadRunEdges(std::vector<VarFile> files, int columns) {
  std::stable_sort(files.begin(), files.end(), [](const VarFile& a, const VarFile& b) {
    return a.response < b.response ||
           (a.response == b.response && a.maxRegressors < b.maxRegressors);
  });
  // Two files of one run are named before either is read.
  for (size_t i = 1; i < files.size(); i++) {
    // The sort made equal (response, size) pairs neighbours, so comparing each file with the one
    // before it finds every duplicate.
    if (files[i - 1].response == files[i].response &&
        files[i - 1].maxRegressors == files[i].maxRegressors)
      throw InputError("two variable files of response " + std::to_string(files[i].response) +
                       " and maximum size " + std::to_string(files[i].maxRegressors) + ": " +
                       files[i - 1].path + " and " + files[i].path);
  }
  std::vector<RunEdges> runs;
  for (const VarFile& f : files) {
    RunEdges run;
    run.response = f.response;
    run.maxRegressors = f.maxRegressors;
    run.source = f.path;
    run.lines = ReadVariableFile(f.path, f.response, columns);
    runs.push_back(std::move(run));
  }
  return runs;
}

// Reorders the caller's runs, and the lines inside each, in place.
std::vector<NetworkEdgeLine> NetworkEdges(std::vector<RunEdges>& runs, const NetworkStyle& style,
                                          bool* sizeColumn) {
  std::stable_sort(runs.begin(), runs.end(), [](const RunEdges& a, const RunEdges& b) {
    return a.response < b.response ||
           (a.response == b.response && a.maxRegressors < b.maxRegressors);
  });
  // Sizes are counted before the minimum pip is applied: with runs of size 5 and 10 the column
  // stays even if every line of size 10 is left out.
  std::set<int> sizes;
  for (const RunEdges& r : runs) sizes.insert(r.maxRegressors);
  *sizeColumn = sizes.size() > 1;
  const int named = static_cast<int>(style.names.size());
  std::vector<NetworkEdgeLine> edges;
  for (size_t i = 0; i < runs.size(); i++) {
    RunEdges& run = runs[i];
    // Checked here as well because runs may be handed in without having passed through
    // ReadRunEdges.
    if (i > 0 && runs[i - 1].response == run.response &&
        runs[i - 1].maxRegressors == run.maxRegressors) {
      throw InputError("two variable files of response " + std::to_string(run.response) +
                       " and maximum size " + std::to_string(run.maxRegressors) + ": " +
                       runs[i - 1].source + " and " + run.source);
    }
    std::stable_sort(run.lines.begin(), run.lines.end(),
                     [](const VariableLine& a, const VariableLine& b) {
                       return a.pip > b.pip || (a.pip == b.pip && a.variable < b.variable);
                     });
    for (const VariableLine& line : run.lines) {
      // A pip equal to the minimum stays. A line left out here is not checked for a name either.
      if (line.pip < style.minPip) continue;
      // WriteNetworkEdges looks both numbers up in style.names without a test of its own, so
      // neither may exceed the number of names.
      if (named > 0 && (line.variable > named || run.response > named))
        throw InputError(run.source + ": variable " + std::to_string(line.variable) +
                         " of response " + std::to_string(run.response) + " has no name (the " +
                         "data name " + std::to_string(named) + " variables)");
      // The pointer is taken after this run's lines were sorted; sorting them later would leave it
      // at another line's text.
      edges.push_back(NetworkEdgeLine{run.response, run.maxRegressors, line.variable, line.pip,
                                      &line.pipText});
    }
  }
  // For example, response 1 with pips 0.9 and 0.2 followed by response 2 with 0.9 becomes 0.9 of
  // response 1, 0.9 of response 2, then 0.2.
  if (named > 0) {
    // Run order already holds the ties' order: a stable sort by pip alone.
    std::stable_sort(
        edges.begin(), edges.end(),
        [](const NetworkEdgeLine& a, const NetworkEdgeLine& b) { return a.pip > b.pip; });
  }
  return edges;
}

// Prints pipText and not the parsed pip, so the digits are those of the variable file.
void WriteNetworkEdges(const std::vector<NetworkEdgeLine>& edges, bool sizeColumn,
                       const NetworkStyle& style, FILE* out) {
  const bool named = !style.names.empty();
  std::string header = named ? "response_name\tvariable_name\tpip\tresponse\tvariable"
                             : "response\tvariable\tpip";
  if (sizeColumn) header += "\tmax_regressors";
  fprintf(out, "%s\n", header.c_str());
  for (const NetworkEdgeLine& e : edges) {
    if (named) {
      fprintf(out, "%s\t%s\t%s\t%d\t%d", TsvField(style.names[e.response - 1]).c_str(),
              TsvField(style.names[e.variable - 1]).c_str(), e.pipText->c_str(), e.response,
              e.variable);
    } else {
      fprintf(out, "%d\t%d\t%s", e.response, e.variable, e.pipText->c_str());
    }
    if (sizeColumn)
      fprintf(out, "\t%d\n", e.maxRegressors);
    else
      fputc('\n', out);
  }
}

void WriteNetwork(const std::vector<VarFile>& files, FILE* out, int columns,
                  const NetworkStyle& style) {
  // Every file is read and checked before the first byte goes to out, so an InputError leaves out
  // untouched.
  std::vector<RunEdges> runs = ReadRunEdges(files, columns);
  bool sizeColumn = false;
  const std::vector<NetworkEdgeLine> edges = NetworkEdges(runs, style, &sizeColumn);
  WriteNetworkEdges(edges, sizeColumn, style, out);
}

std::vector<NetworkEdge> ReadNetworkFile(const std::string& path) {
  const TsvFile file = ReadTsv(path);
  // Columns are found by their header, which lets one reader take both forms. A negative index
  // means the optional size column is absent, and maxRegressors then keeps its 0.
  const int response = file.Column("response", true), variable = file.Column("variable", true),
            pip = file.Column("pip", true), size = file.Column("max_regressors", false);
  std::vector<NetworkEdge> edges;
  for (size_t r = 0; r < file.rows.size(); r++) {
    NetworkEdge e;
    e.response = file.Count(r, response);
    e.variable = file.Count(r, variable);
    e.pip = file.Probability(r, pip);
    if (size >= 0) e.maxRegressors = file.Count(r, size);
    edges.push_back(e);
  }
  return edges;
}

}  // namespace trellin
