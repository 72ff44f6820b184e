// A numeric table read from a delimited text file: comma-separated (CSV,
// with RFC 4180 quoting), semicolon-separated with decimal commas (CSV2, as
// R's write.csv2 and European spreadsheets write it), tab-separated (TSV) or
// white-space-separated, with
// an optional header row of column names and an optional first column of
// row names, gzip-compressed or plain, from a path or standard input.
//
// Rows are observations and columns are variables; a file with variables in
// rows (genes x samples) is read with `transpose`. Line endings may be LF,
// CRLF or CR; a UTF-8 byte order mark is skipped; blank lines are ignored.
// Every cell must be a finite number in any form strtod accepts, or, with
// `dropMissing`, a missing value: NA, an empty field, or nan in any case.
//
// Every failure throws InputError with one line that names the file and,
// for a bad cell, its line in the file, its column (by name when the file
// has a header, else by the variable's number, as the result files number
// the variables) and the token found. Nothing is printed and nothing exits.
#ifndef TRELLIN_CORE_IO_TABLE_H
#define TRELLIN_CORE_IO_TABLE_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/io/input_error.h"

namespace trellin {

enum class TableFormat { kAuto, kCsv, kTsv, kWhitespace, kCsv2 };
enum class Tristate { kAuto, kYes, kNo };

struct TableOptions {
  // kAuto: from the first line: a tab makes it TSV, else semicolons outside
  // quotes (at least as many as commas) CSV2, else a comma outside quotes
  // CSV, else white space. In TSV a field is quoted only when its closing
  // quote ends it on its line; other double quotes are the name's own
  // characters (R's write.table(quote = FALSE)).
  TableFormat format = TableFormat::kAuto;
  // kAuto: the first line is a header when one of its fields in a data
  // column is neither a number nor a missing value.
  Tristate header = Tristate::kAuto;
  // The first field of every line is a name, not a value. With a header,
  // the header may name that column too or leave it out (as R's
  // write.table does).
  bool rowNames = false;
  // The file holds variables in rows: the table is the file transposed, so
  // the header names become row names and the row names column names. The
  // first column holds the variables' names when the first data line's
  // first field is not a number, without rowNames.
  bool transpose = false;
  // Missing values are kept as NaN and flagged per row (see
  // DropMissingRows) instead of being refused.
  bool dropMissing = false;
  // Two variables of one name are refused unless uniqueNames: then the
  // later copies are renamed NAME.1, NAME.2, ... as R's make.unique does.
  bool uniqueNames = false;
};

// Memory for large arrays of values: on transparent huge pages where the
// system offers them. Never returns null (throws std::bad_alloc).
void* AllocateValues(size_t bytes);
void FreeValues(void* p) noexcept;

// The allocator of the table's values. It leaves new elements
// uninitialised (resize does not write them), so that the reader can size
// the table and fill it on several threads at once: whoever resizes a
// TableValues up writes every new element.
template <class T>
struct ValueAllocator {
  using value_type = T;
  ValueAllocator() = default;
  template <class U>
  ValueAllocator(const ValueAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateValues(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { FreeValues(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ValueAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const ValueAllocator<U>&) const noexcept {
    return false;
  }
};
using TableValues = std::vector<double, ValueAllocator<double>>;

struct Table {
  int rows = 0;                       // observations
  int cols = 0;                       // variables
  TableValues values;                 // row-major, rows x cols; NaN only for a missing value
  std::vector<std::string> colNames;  // cols names, or empty when the file names no variables
  std::vector<std::string> rowNames;  // rows names, or empty when the file names no observations
  std::vector<uint8_t> rowMissing;    // rows flags: 1 when the row holds a missing value
  int droppedRows = 0;                // rows removed by DropMissingRows so far
  int renamedNames = 0;               // variables renamed by TableOptions::uniqueNames
  TableFormat format = TableFormat::kAuto;  // the format read (never kAuto after ReadTable)
  bool hadHeader = false;                   // the file's first line was a header

  double at(int row, int col) const { return values[static_cast<size_t>(row) * cols + col]; }
  const double* row(int r) const { return values.data() + static_cast<size_t>(r) * cols; }
};

// Reads the table at path; "-" is standard input, read once. gzip input is
// recognised by its first bytes, whatever the name.
Table ReadTable(const std::string& path, const TableOptions& options);

// Removes the rows that have a missing value in any of usedCols (0-based;
// empty means every column), with their names and flags. Returns how many
// rows it removed and adds that to droppedRows.
int DropMissingRows(Table& table, const std::vector<int>& usedCols);

// The 0-based column that nameOrNumber selects among cols columns named
// names (empty when the data name no columns): an exact name, or a 1-based
// column number. Throws InputError when it selects no column, or two
// different ones (a name that is also another column's number). The one
// place where a column is chosen by name; FindColumn is it for a table.
int ResolveColumn(const std::string& nameOrNumber, const std::vector<std::string>& names, int cols);
int FindColumn(const Table& table, const std::string& nameOrNumber);

// The names made unique as R's make.unique(names) makes them: every name
// that an earlier one already has becomes NAME.K, with the smallest K from
// 1 up (counted per name) that no name has. Returns how many it renamed.
int MakeUniqueNames(std::vector<std::string>& names);

// "csv", "tsv", "ws", "csv2" (and "auto").
const char* TableFormatName(TableFormat format);

}  // namespace trellin

#endif
