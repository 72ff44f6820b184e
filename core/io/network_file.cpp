#include "core/io/network_file.h"

#include <algorithm>
#include <set>

#include "core/io/input_error.h"
#include "core/io/tsv.h"
#include "core/io/variable_file.h"

namespace trellin {

void WriteNetwork(std::vector<VarFile> files, FILE* out, int columns) {
  std::stable_sort(files.begin(), files.end(), [](const VarFile& a, const VarFile& b) {
    return a.response < b.response ||
           (a.response == b.response && a.maxRegressors < b.maxRegressors);
  });
  std::set<int> sizes;
  for (const VarFile& f : files) sizes.insert(f.maxRegressors);
  const bool sizeColumn = sizes.size() > 1;
  fprintf(out,
          sizeColumn ? "response\tvariable\tpip\tmax_regressors\n" : "response\tvariable\tpip\n");
  for (size_t i = 0; i < files.size(); i++) {
    const VarFile& f = files[i];
    if (i > 0 && files[i - 1].response == f.response &&
        files[i - 1].maxRegressors == f.maxRegressors) {
      throw InputError("two variable files of response " + std::to_string(f.response) +
                       " and maximum size " + std::to_string(f.maxRegressors) + ": " +
                       files[i - 1].path + " and " + f.path);
    }
    std::vector<VariableLine> edges = ReadVariableFile(f.path, f.response, columns);
    std::stable_sort(edges.begin(), edges.end(), [](const VariableLine& a, const VariableLine& b) {
      return a.pip > b.pip || (a.pip == b.pip && a.variable < b.variable);
    });
    for (const VariableLine& e : edges) {
      if (sizeColumn)
        fprintf(out, "%d\t%d\t%s\t%d\n", f.response, e.variable, e.pipText.c_str(),
                f.maxRegressors);
      else
        fprintf(out, "%d\t%d\t%s\n", f.response, e.variable, e.pipText.c_str());
    }
  }
}

std::vector<NetworkEdge> ReadNetworkFile(const std::string& path) {
  const TsvFile file = ReadTsv(path);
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
