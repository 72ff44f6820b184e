/*
 * Writes and reads a two-column table of keys and values, one pair per line. The writer quotes
 * both fields with TsvField and the reader takes the rows from ReadTsvIfExists, so order and
 * repeated keys are kept.
 */
#include "core/io/summary_file.h"

#include <cstdio>

#include "core/io/tsv.h"

namespace trellin {

bool WriteSummaryFile(OutputFile& file, const SummaryEntries& entries) {
  if (!file.Open()) return false;
  FILE* out = file.stream();
  fputs("key\tvalue\n", out);
  for (const auto& entry : entries)
    fprintf(out, "%s\t%s\n", TsvField(entry.first).c_str(), TsvField(entry.second).c_str());
  return file.Close();
}

bool ReadSummaryFile(const std::string& path, SummaryEntries* entries) {
  TsvFile file;
  if (!ReadTsvIfExists(path, &file)) return false;
  if (file.header.size() != 2) {
    file.Malformed(1, std::to_string(file.header.size()) +
                          " fields; the summary has two, a key and a value");
  }
  entries->clear();
  // The first line always arrives as the header; when it is a pair such as "a" and "1", it is put
  // back as the first entry.
  if (!(file.header[0] == "key" && file.header[1] == "value"))
    entries->emplace_back(file.header[0], file.header[1]);
  for (const auto& row : file.rows) entries->emplace_back(row[0], row[1]);
  return true;
}

}  // namespace trellin
