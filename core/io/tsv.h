// The tab-separated dialect of the named result files (pip.tsv, models.tsv,
// summary.tsv): one header line, tab-separated fields, reals at full
// precision ("%.17g"; NaN and Inf as R and pandas read them), readable by
// R's read.delim and by pandas.read_csv(sep="\t") with no further
// arguments. A field that holds a tab, a line end or a double quote is
// quoted, "" standing for a quote. The writing side appends fields to a
// line; the reading side parses a whole file into rows and reads typed
// fields from them, every failure an InputError naming the file and line.
#ifndef TRELLIN_CORE_IO_TSV_H
#define TRELLIN_CORE_IO_TSV_H

#include <string>
#include <string_view>
#include <vector>

namespace trellin {

// A field as written: quoted when it holds a tab, CR, LF or double quote.
std::string TsvField(const std::string& text);
// "%.17g", with NaN, Inf and -Inf spelled so.
std::string FullPrecision(double value);
// Appends a field (quoted as TsvField quotes it), a real as FullPrecision
// writes it, a whole number.
void AppendTsvField(std::string& out, const std::string& text);
void AppendTsvReal(std::string& out, double value);
void AppendTsvWhole(std::string& out, long long value);

// A file read: its header, its rows (each as wide as the header) and the
// line where each row starts.
struct TsvFile {
  std::string path;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;

  // The index of column name in the header, or -1 (an InputError when
  // required).
  int Column(const std::string& name, bool required) const;
  // Field col of row as a real (NaN and Inf as written, or as C writes
  // them), a probability in [0, 1] (NaN too when nanAllowed), a count
  // (a whole number from 0 to INT_MAX).
  double Number(size_t row, int col) const;
  double Probability(size_t row, int col, bool nanAllowed = false) const;
  int Count(size_t row, int col) const;
  // Throws the InputError "<path>: line <line>: <what>".
  [[noreturn]] void Malformed(int line, const std::string& what) const;
};

// The file at path, parsed: LF or CRLF line ends, blank lines skipped, a
// UTF-8 byte order mark passed over; a field that starts with a double
// quote runs to the closing quote. A missing file throws (required) or
// gives false.
TsvFile ParseTsv(const std::string& path, const std::string& text);
TsvFile ReadTsv(const std::string& path);
bool ReadTsvIfExists(const std::string& path, TsvFile* file);

// Text shown in a message: quoted, at most 60 characters, control
// characters as '?'.
std::string ShownField(std::string_view s);

}  // namespace trellin

#endif
