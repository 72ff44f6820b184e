/*
 * Merges the variable files of many runs into one tab-separated table of response, variable and
 * pip. FindVarFiles picks a prefix's files by name and appends them to a list, so calls for
 * several prefixes can add up; WriteNetwork then orders that list by run, reads each file whole
 * and prints its lines by falling pip. Both return false with a message in error, and WriteNetwork
 * may by then have written the header and earlier files' rows.
 */
#include "core/run/network.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

namespace trellin {

namespace {

// A whole number of plain decimal digits, at most 2147483647.
bool Digits(const std::string& text, int& value) {
  // Ten digits are enough for 2147483647 and cannot overflow the long long. Leading zeros pass, so
  // "03" and "3" give the same value.
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

// A .var line: "R\tV\tP" with R the run's response.
struct Edge {
  int variable;
  double pip;
  std::string pipText;
};

// Wants exactly two tabs: for response 3, "3\t17\t0.25" gives variable 17 and pip 0.25, while a
// first field of 4 fails.
bool ParseLine(const std::string& line, int response, Edge& edge) {
  const size_t a = line.find('\t');
  if (a == std::string::npos) return false;
  const size_t b = line.find('\t', a + 1);
  if (b == std::string::npos || line.find('\t', b + 1) != std::string::npos) return false;
  int r = 0;
  if (!Digits(line.substr(0, a), r) || r != response) return false;
  if (!Digits(line.substr(a + 1, b - a - 1), edge.variable)) return false;
  // The text is kept so that the table repeats the file's own digits; the parsed number serves for
  // sorting.
  edge.pipText = line.substr(b + 1);
  if (edge.pipText.empty()) return false;
  // strtod sets errno on a range error but does not clear it, so an old value would reject a good
  // line.
  errno = 0;
  char* end = nullptr;
  edge.pip = std::strtod(edge.pipText.c_str(), &end);
  return errno == 0 && *end == '\0';
}

}  // namespace

std::string NetworkName(const std::string& prefix) { return prefix + ".network.tsv"; }

bool FindVarFiles(const std::string& prefix, std::vector<VarFile>& files, std::string& error) {
  const size_t slash = prefix.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string stem = (slash == std::string::npos ? prefix : prefix.substr(slash + 1)) + ".";
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    error = "Cannot read directory [" + directory + "]";
    return false;
  }
  std::vector<VarFile> found;
  for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    const std::string name = e->d_name;
    const std::string suffix = ".var";
    // The strict length test keeps stem and suffix from overlapping: for prefix "a", "a.var" is
    // skipped and "a.3.5.var" leaves "3.5".
    if (name.size() <= stem.size() + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string middle =
        name.substr(stem.size(), name.size() - stem.size() - suffix.size());  // "R.M"
    // Files of a longer prefix drop out here: under "a", "a.b.3.5.var" leaves "b.3.5", and "b" is
    // no number.
    const size_t dot = middle.find('.');
    VarFile f;
    if (dot == std::string::npos || !Digits(middle.substr(0, dot), f.run.response) ||
        !Digits(middle.substr(dot + 1), f.run.maxRegressors))
      continue;
    f.path = (slash == std::string::npos ? "" : directory) + name;
    found.push_back(f);
  }
  closedir(dir);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(found.begin(), found.end(),
            [](const VarFile& a, const VarFile& b) { return a.path < b.path; });
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

bool WriteNetwork(std::vector<VarFile> files, FILE* out, std::string& error) {
  // Puts files of the same run side by side, so the duplicate check below need only look at the
  // previous file.
  std::stable_sort(files.begin(), files.end(), [](const VarFile& a, const VarFile& b) {
    return a.run.response < b.run.response ||
           (a.run.response == b.run.response && a.run.maxRegressors < b.run.maxRegressors);
  });
  std::set<int> sizes;
  for (const VarFile& f : files) sizes.insert(f.run.maxRegressors);
  const bool sizeColumn = sizes.size() > 1;
  fprintf(out,
          sizeColumn ? "response\tvariable\tpip\tmax_regressors\n" : "response\tvariable\tpip\n");
  for (size_t i = 0; i < files.size(); i++) {
    const VarFile& f = files[i];
    if (i > 0 && files[i - 1].run.response == f.run.response &&
        files[i - 1].run.maxRegressors == f.run.maxRegressors) {
      error = "two variable files of response " + std::to_string(f.run.response) +
              " and maximum size " + std::to_string(f.run.maxRegressors) + ": " +
              files[i - 1].path + " and " + f.path;
      return false;
    }
    std::ifstream in(f.path, std::ios::binary);
    if (!in) {
      error = "Cannot read file [" + f.path + "]";
      return false;
    }
    std::vector<Edge> edges;
    std::string line;
    for (long long number = 1; std::getline(in, line); number++) {
      Edge edge;
      if (!ParseLine(line, f.run.response, edge)) {
        error = f.path + ": line " + std::to_string(number) +
                " is not a line of this run's variable file (response, variable, pip)";
        return false;
      }
      edges.push_back(edge);
    }
    // getline stops alike at the end and on a read error; bad() tells them apart.
    if (in.bad()) {
      error = "Cannot read file [" + f.path + "]";
      return false;
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
      return a.pip > b.pip || (a.pip == b.pip && a.variable < b.variable);
    });
    for (const Edge& e : edges) {
      if (sizeColumn)
        fprintf(out, "%d\t%d\t%s\t%d\n", f.run.response, e.variable, e.pipText.c_str(),
                f.run.maxRegressors);
      else
        fprintf(out, "%d\t%d\t%s\n", f.run.response, e.variable, e.pipText.c_str());
    }
  }
  return true;
}

}  // namespace trellin
