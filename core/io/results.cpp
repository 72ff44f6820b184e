#include "core/io/results.h"

#include <cmath>
#include <cstdio>

namespace trellin {

std::string TsvField(const std::string& text) {
  if (text.find_first_of("\t\r\n\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FullPrecision(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[32];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool WritePipFile(const std::string& name, const PipTable& table) {
  OutputFile file(name);
  if (!file.Open()) return false;
  FILE* out = file.stream();
  fputs("variable\tname\tpip", out);
  for (const PipColumn& column : table.extra) fprintf(out, "\t%s", TsvField(column.header).c_str());
  fputc('\n', out);
  for (size_t i = 0; i < table.entries.size(); i++) {
    const PipEntry& e = table.entries[i];
    fprintf(out, "%d\t%s\t%s", e.variable, TsvField(e.name).c_str(), FullPrecision(e.pip).c_str());
    for (const PipColumn& column : table.extra) {
      const double value = i < column.values.size() ? column.values[i] : std::nan("");
      fprintf(out, "\t%s", FullPrecision(value).c_str());
    }
    fputc('\n', out);
  }
  return file.Commit();
}

bool ModelsFile::Open() {
  if (!file_.Open()) return false;
  fputs("rank\tlog_score\tlog_weight\tweight\tsize\tterms\n", file_.stream());
  return true;
}

void ModelsFile::Add(const ModelEntry& m) {
  terms_.clear();
  for (size_t t = 0; t < m.terms.size(); t++) {
    if (t > 0) terms_ += '+';
    terms_ += m.terms[t];
  }
  fprintf(file_.stream(), "%zu\t%s\t%s\t%s\t%zu\t%s\n", ++rank_, FullPrecision(m.logScore).c_str(),
          FullPrecision(m.logWeight).c_str(), FullPrecision(m.weight).c_str(), m.terms.size(),
          TsvField(terms_).c_str());
}

bool ModelsFile::Commit() { return file_.Commit(); }

bool WriteSummaryFile(const std::string& name, const SummaryEntries& entries) {
  OutputFile file(name);
  if (!file.Open()) return false;
  FILE* out = file.stream();
  fputs("key\tvalue\n", out);
  for (const auto& entry : entries)
    fprintf(out, "%s\t%s\n", TsvField(entry.first).c_str(), TsvField(entry.second).c_str());
  return file.Commit();
}

}  // namespace trellin
