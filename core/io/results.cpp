/*
 * Writes a run's result tables as tab-separated text through OutputFile: Open, then lines to its
 * stream, then Commit, whose result goes back to the caller. Reals pass through AppendReal and
 * text fields through TsvField, so the tables share one spelling. The pip table is gathered in a
 * string and written in pieces, while a ModelsFile takes one model per Add between Open and
 * Commit.
 */
#include "core/io/results.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace trellin {

// Doubles each quote inside the text and wraps the whole in quotes, so a"b becomes "a""b"; plain
// text comes back unchanged.
std::string TsvField(const std::string& text) {
  if (text.find_first_of("\t\r\n\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {
// Appends value as "%.17g" writes it (std::to_chars gives the same digits,
// faster), NaN and infinities as R and pandas spell them.
void AppendReal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Inf" : "-Inf";
  } else {
    // The longest result has 24 characters (a sign, 17 digits, a point and an exponent such as
    // e-308), so it fits and r.ec needs no check.
    char text[32];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    out.append(text, r.ptr);
  }
}

void AppendField(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '\t' || c == '\r' || c == '\n' || c == '"') {
      out += TsvField(text);
      return;
    }
  }
  out += text;
}

void AppendWhole(std::string& out, long long value) {
  char text[24];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}
}  // namespace

std::string FullPrecision(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

bool WritePipFile(const std::string& name, const PipTable& table) {
  OutputFile file(name);
  if (!file.Open()) return false;
  FILE* out = file.stream();
  std::string lines = "variable\tname\tpip";
  for (const PipColumn& column : table.extra) {
    lines += '\t';
    AppendField(lines, column.header);
  }
  lines += '\n';
  const size_t kFlush = size_t(1) << 16;
  for (size_t i = 0; i < table.entries.size(); i++) {
    const PipEntry& e = table.entries[i];
    AppendWhole(lines, e.variable);
    lines += '\t';
    AppendField(lines, e.name);
    lines += '\t';
    AppendReal(lines, e.pip);
    for (const PipColumn& column : table.extra) {
      lines += '\t';
      // A column shorter than entries is filled up with NaN, so every line keeps the header's
      // field count: with 5 entries and 3 values, entries 4 and 5 get NaN.
      AppendReal(lines, i < column.values.size() ? column.values[i] : std::nan(""));
    }
    lines += '\n';
    if (lines.size() >= kFlush) {
      fwrite(lines.data(), 1, lines.size(), out);
      lines.clear();
    }
  }
  // Writes what has gathered since the last full piece; for an empty table that is the header
  // line.
  fwrite(lines.data(), 1, lines.size(), out);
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
  // The joined terms are quoted as one field, not name by name, and ++rank_ gives the first model
  // rank 1.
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
