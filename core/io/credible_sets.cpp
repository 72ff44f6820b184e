#include "core/io/credible_sets.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/io/output.h"
#include "core/io/results.h"

namespace trellin {

namespace {
const char kHeader[] = "set\tsignal\tvariable\tname\tweight\tcumulative\tpurity\tlog_bf\timpure";

// The fields of a line: tab-separated, a field in double quotes ("" for a
// quote) as TsvField writes it.
bool SplitFields(const std::string& line, std::vector<std::string>* fields) {
  fields->clear();
  std::string field;
  size_t i = 0;
  for (;;) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      for (i++;; i++) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i++;
          } else {
            i++;
            break;
          }
        } else {
          field += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != '\t') field += line[i++];
    }
    fields->push_back(field);
    if (i >= line.size()) return true;
    if (line[i] != '\t') return false;
    i++;
  }
}

bool Real(const std::string& text, double* value) {
  if (text == "NaN" || text == "Inf" || text == "-Inf") {
    *value = text == "NaN" ? std::nan("") : (text == "Inf" ? HUGE_VAL : -HUGE_VAL);
    return true;
  }
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

bool Whole(const std::string& text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  *value = static_cast<int>(v);
  return !text.empty() && *end == '\0';
}
}  // namespace

bool WriteCredibleSetsFile(const std::string& name, const std::vector<CredibleSetRow>& rows) {
  OutputFile file(name);
  if (!file.Open()) return false;
  std::string text = std::string(kHeader) + "\n";
  for (const CredibleSetRow& r : rows) {
    text += std::to_string(r.set) + '\t' + TsvField(r.signal) + '\t' + std::to_string(r.variable) +
            '\t' + TsvField(r.name) + '\t' + FullPrecision(r.weight) + '\t' +
            FullPrecision(r.cumulative) + '\t' + FullPrecision(r.purity) + '\t' +
            FullPrecision(r.logBayesFactor) + '\t' + (r.impure ? "1" : "0") + '\n';
  }
  fwrite(text.data(), 1, text.size(), file.stream());
  return file.Commit();
}

bool ReadCredibleSetsFile(const std::string& name, std::vector<CredibleSetRow>* rows,
                          std::string* error) {
  rows->clear();
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    *error = "cannot open " + name;
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    *error = name + ": line 1 is not the credible sets header";
    return false;
  }
  std::vector<std::string> f;
  for (int number = 2; std::getline(in, line); number++) {
    CredibleSetRow r;
    int impure = 0;
    if (!SplitFields(line, &f) || f.size() != 9 || !Whole(f[0], &r.set) ||
        !Whole(f[2], &r.variable) || !Real(f[4], &r.weight) || !Real(f[5], &r.cumulative) ||
        !Real(f[6], &r.purity) || !Real(f[7], &r.logBayesFactor) || !Whole(f[8], &impure) ||
        (impure != 0 && impure != 1)) {
      *error = name + ": line " + std::to_string(number) + " is not a credible set member";
      return false;
    }
    r.signal = f[1];
    r.name = f[3];
    r.impure = impure == 1;
    rows->push_back(r);
  }
  return true;
}

}  // namespace trellin
