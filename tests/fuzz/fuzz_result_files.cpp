// The readers of a run's files read back (the report's pip, models and
// summary files, and the variable file that trellin-merge reads) on any
// bytes: the input is cut at its zero bytes into the four files. A file is
// refused with an input error or read; what is read keeps the rules of its
// format, renders the same page twice, and a variable file read gives back
// its own lines.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/io/input_error.h"
#include "core/io/variable_file.h"
#include "core/report/report.h"
#include "tests/fuzz/fuzz_input.h"

using trellin_fuzz::Check;
using trellin_fuzz::MemoryFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(4);
  size_t part = 0;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0 && part + 1 < parts.size()) {
      part++;
      continue;
    }
    parts[part] += static_cast<char>(data[i]);
  }
  static MemoryFile pip, models, summary, variables;
  pip.Fill(parts[0]);
  models.Fill(parts[1]);
  summary.Fill(parts[2]);
  variables.Fill(parts[3]);

  try {
    const trellin::ReportInput in =
        trellin::ReadReportFiles("fuzz", pip.path(), models.path(), summary.path());
    for (const trellin::PipRow& r : in.pips)
      Check(r.pip >= 0.0 && r.pip <= 1.0 && r.variable >= 0, "a pip row read is a probability");
    for (const trellin::ModelRow& m : in.models) {
      Check(m.weight >= 0.0 && m.weight <= 1.0, "a model's weight is a weight");
      Check(static_cast<size_t>(m.size) <= m.terms.size(), "a model's size is borne out");
    }
    const std::string page = trellin::RenderReport(in);
    Check(page == trellin::RenderReport(in), "the same input renders the same page");
  } catch (const trellin::InputError&) {
  }

  // The response the file's first field names, so that its lines can be
  // read at all.
  int response = 1;
  if (!trellin::PlainDecimal(parts[3].substr(0, parts[3].find('\t')), response)) response = 1;
  try {
    const std::vector<trellin::VariableLine> lines =
        trellin::ReadVariableFile(variables.path(), response);
    std::string text;
    std::set<int> seen;
    for (const trellin::VariableLine& l : lines) {
      Check(l.variable >= 1 && l.variable != response, "a variable is a column, not the response");
      Check(seen.insert(l.variable).second, "a variable is listed once");
      Check(l.pip >= 0.0 && l.pip <= 1.0, "a pip is a probability");
      text += std::to_string(response) + "\t" + std::to_string(l.variable) + "\t" + l.pipText + "\n";
    }
    Check(text == parts[3] || (!text.empty() && text.substr(0, text.size() - 1) == parts[3]),
          "the lines read are the file's lines");
  } catch (const trellin::InputError&) {
  }
  return 0;
}
