/*
 * Writes a pip table as tab-separated text and reads one back. The writer collects lines in a
 * string and hands them to the output file in blocks, leaving the file closed but not yet in
 * place. The reader finds the three fixed columns by header and keeps all others, in file order,
 * as extra columns.
 */
#include "core/io/pip_file.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "core/io/tsv.h"

namespace trellin {

// The pointer leads into extra, so adding a column may invalidate it. The first match wins.
const PipColumn* PipTable::Find(const std::string& header) const {
  for (const PipColumn& column : extra)
    if (column.header == header) return &column;
  return nullptr;
}

bool WritePipFile(OutputFile& file, const PipTable& table) {
  if (!file.Open()) return false;
  FILE* out = file.stream();
  std::string lines = "variable\tname\tpip";
  for (const PipColumn& column : table.extra) {
    lines += '\t';
    AppendTsvField(lines, column.header);
  }
  lines += '\n';
  const size_t kFlush = size_t(1) << 16;
  for (size_t i = 0; i < table.entries.size(); i++) {
    const PipEntry& e = table.entries[i];
    AppendTsvWhole(lines, e.variable);
    lines += '\t';
    AppendTsvField(lines, e.name);
    lines += '\t';
    AppendTsvReal(lines, e.pip);
    for (const PipColumn& column : table.extra) {
      lines += '\t';
      // A column with too few values is filled up with NaN, so each line has as many fields as the
      // header.
      AppendTsvReal(lines, i < column.values.size() ? column.values[i] : std::nan(""));
    }
    lines += '\n';
    // Writing out at 65536 bytes keeps a long table from being held in memory whole as text.
    if (lines.size() >= kFlush) {
      fwrite(lines.data(), 1, lines.size(), out);
      lines.clear();
    }
  }
  // The results of fwrite go untested because Close checks the stream's error flag and returns
  // false. For an empty table this writes the header alone.
  fwrite(lines.data(), 1, lines.size(), out);
  return file.Close();
}

PipTable ReadPipFile(const std::string& path) {
  const TsvFile file = ReadTsv(path);
  const int variable = file.Column("variable", true), name = file.Column("name", true),
            pip = file.Column("pip", true);
  PipTable table;
  // Runs parallel to table.extra: extra[k] is the file's column index for table.extra[k].
  std::vector<int> extra;
  for (size_t j = 0; j < file.header.size(); j++) {
    const int c = static_cast<int>(j);
    if (c == variable || c == name || c == pip) continue;
    extra.push_back(c);
    table.extra.push_back({file.header[j], {}});
  }
  std::set<std::string> names;
  for (size_t r = 0; r < file.rows.size(); r++) {
    PipEntry e;
    e.variable = file.Count(r, variable);
    e.name = file.rows[r][name];
    e.pip = file.Probability(r, pip);
    if (!names.insert(e.name).second)
      file.Malformed(file.lines[r], "the name " + ShownField(e.name) + " appears twice");
    for (size_t k = 0; k < extra.size(); k++) {
      const std::string& header = table.extra[k].header;
      // Only these two columns are held to the range of a probability, with NaN allowed; the
      // others take whatever Number accepts.
      const bool range = header == "pip_min" || header == "pip_max";
      table.extra[k].values.push_back(range ? file.Probability(r, extra[k], true)
                                            : file.Number(r, extra[k]));
    }
    table.entries.push_back(std::move(e));
  }
  return table;
}

}  // namespace trellin
