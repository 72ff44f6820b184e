/*
 * Converts credible set rows to and from a tab-separated table with a header. kColumns ties the
 * two directions together: the writer prints the names and then the fields in that order, and the
 * reader turns the same names into positions before it takes a row. The writer builds the whole
 * text in memory, writes it in one call and returns the result of Close.
 */
#include "core/io/credible_sets.h"

#include <cstdio>

#include "core/io/tsv.h"

namespace trellin {

namespace {
const char* const kColumns[] = {"set",        "signal", "variable", "name",  "weight",
                                "cumulative", "purity", "log_bf",   "impure"};
const int kColumnCount = 9;
}  // namespace

bool WriteCredibleSetsFile(OutputFile& file, const std::vector<CredibleSetRow>& rows) {
  if (!file.Open()) return false;
  std::string text;
  for (int c = 0; c < kColumnCount; c++) text += std::string(c > 0 ? "\t" : "") + kColumns[c];
  text += '\n';
  for (const CredibleSetRow& r : rows) {
    AppendTsvWhole(text, r.set);
    text += '\t';
    AppendTsvField(text, r.signal);
    text += '\t';
    AppendTsvWhole(text, r.variable);
    text += '\t';
    AppendTsvField(text, r.name);
    for (double v : {r.weight, r.cumulative, r.purity, r.logBayesFactor}) {
      text += '\t';
      AppendTsvReal(text, v);
    }
    text += r.impure ? "\t1\n" : "\t0\n";
  }
  fwrite(text.data(), 1, text.size(), file.stream());
  return file.Close();
}

bool ReadCredibleSetsFile(const std::string& path, std::vector<CredibleSetRow>* rows) {
  TsvFile file;
  if (!ReadTsvIfExists(path, &file)) return false;
  int col[kColumnCount];
  // col follows the order of kColumns, so col[4] is the weight wherever that column stands in the
  // file.
  for (int c = 0; c < kColumnCount; c++) col[c] = file.Column(kColumns[c], true);
  rows->clear();
  for (size_t i = 0; i < file.rows.size(); i++) {
    CredibleSetRow r;
    r.set = file.Count(i, col[0]);
    r.signal = file.rows[i][col[1]];
    r.variable = file.Count(i, col[2]);
    r.name = file.rows[i][col[3]];
    r.weight = file.Probability(i, col[4]);
    r.cumulative = file.Number(i, col[5]);
    r.purity = file.Probability(i, col[6]);
    r.logBayesFactor = file.Number(i, col[7]);
    const int impure = file.Count(i, col[8]);
    // Count can also yield larger whole numbers, so a 2 is turned down here.
    if (impure > 1) file.Malformed(file.lines[i], "impure is 0 or 1");
    r.impure = impure == 1;
    rows->push_back(r);
  }
  return true;
}

}  // namespace trellin
