// trellin::DataSet: a matrix with names, built from values or read by the
// table reader.
#include <cmath>
#include <new>

#include "trellin/trellin.h"
// The public header first: the core's Program() would hide its enum.
#include "core/io/table.h"
#include "core/util.h"

namespace trellin {

namespace {
// Builds a named matrix that is stored column by column, either from values in memory or from a
// table file. The pointer constructor copies its values and hands over to the vector constructor,
// which does the checking; Read bypasses that constructor and fills the private fields of an empty
// data set from the table ReadTable returns. Both routes end with one name per column, V1, V2 and
// so on when none were given, and namesGiven_ records which case it was. Column depends on that
// flag to keep made-up names out of the lookup.
std::vector<std::string> DefaultNames(int cols) {
  std::vector<std::string> names;
  for (int j = 0; j < cols; j++) names.push_back("V" + std::to_string(j + 1));
  return names;
}

Error Refused(const std::string& what) {
  return Error(ErrorKind::kUsage, "trellin: DataSet: " + what, 2);
}
}  // namespace

// A null pointer or a dimension below 1 turns into an empty vector, so no range is formed from it,
// and the constructor below then refuses it by its dimensions or its count of 0 values. The
// product is taken in size_t because rows * cols may not fit an int.
DataSet::DataSet(int rows, int cols, const double* columnMajor,
                 std::vector<std::string> columnNames, std::vector<std::string> rowNames)
    : DataSet(rows, cols,
              columnMajor != nullptr && rows > 0 && cols > 0
                  ? std::vector<double>(columnMajor, columnMajor + static_cast<size_t>(rows) * cols)
                  : std::vector<double>(),
              std::move(columnNames), std::move(rowNames)) {}

DataSet::DataSet(int rows, int cols, std::vector<double> columnMajor,
                 std::vector<std::string> columnNames, std::vector<std::string> rowNames)
    : rows_(rows), cols_(cols), values_(std::move(columnMajor)) {
  // This check comes first because the ones below rely on it: a negative dimension would turn into
  // a huge size_t, and the modulo by rows needs a value other than 0.
  if (rows < 1 || cols < 1)
    throw Refused(std::to_string(rows) + " x " + std::to_string(cols) +
                  " values: a data set needs at least one observation and one variable");
  if (values_.size() != static_cast<size_t>(rows) * cols)
    throw Refused(std::to_string(values_.size()) + " values for " + std::to_string(rows) + " x " +
                  std::to_string(cols));
  if (!columnNames.empty() && static_cast<int>(columnNames.size()) != cols)
    throw Refused(std::to_string(columnNames.size()) + " column names for " + std::to_string(cols) +
                  " columns");
  if (!rowNames.empty() && static_cast<int>(rowNames.size()) != rows)
    throw Refused(std::to_string(rowNames.size()) + " row names for " + std::to_string(rows) +
                  " rows");
  for (size_t i = 0; i < values_.size(); i++) {
    // The index runs down the columns: with 3 rows, i = 7 is observation 7 % 3 + 1 = 2 of variable
    // 7 / 3 + 1 = 3.
    if (!std::isfinite(values_[i]))
      throw Error(ErrorKind::kInput, "trellin: DataSet: the value of observation " +
                                         std::to_string(i % rows + 1) + ", variable " +
                                         std::to_string(i / rows + 1) + " is not a finite number");
  }
  // The flag has to be taken before the names are moved away.
  namesGiven_ = !columnNames.empty();
  columnNames_ = namesGiven_ ? std::move(columnNames) : DefaultNames(cols);
  rowNames_ = std::move(rowNames);
}

DataSet DataSet::Read(const std::string& path, const ReadOptions& options) {
  TableOptions t;
  // Indexed by the value of the public format, so the order here must follow that enum.
  const TableFormat formats[] = {TableFormat::kAuto, TableFormat::kCsv, TableFormat::kTsv,
                                 TableFormat::kWhitespace};
  t.format = formats[static_cast<int>(options.format)];
  t.header = options.header == ReadOptions::Header::kYes  ? Tristate::kYes
             : options.header == ReadOptions::Header::kNo ? Tristate::kNo
                                                          : Tristate::kAuto;
  t.rowNames = options.rowNames;
  t.transpose = options.transpose;
  t.dropMissing = options.dropMissing;
  Table table;
  try {
    table = ReadTable(path, t);
  } catch (const InputError& e) {
    throw Error(ErrorKind::kInput, std::string("trellin: ") + e.what(), 1,
                ErrorChannel::kStdoutAndStderr);
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::kOutOfMemory, "trellin: " + path + ": not enough memory to read it", 1,
                ErrorChannel::kStdoutAndStderr);
  }
  const std::string source = path == "-" ? "standard input" : path;
  if (options.dropMissing) {
    DropMissingRows(table, {});
    if (table.rows == 0)
      throw Error(ErrorKind::kInput,
                  "trellin: " + source + ": every observation has a missing value", 1,
                  ErrorChannel::kStdoutAndStderr);
  }
  DataSet data;
  data.rows_ = table.rows;
  data.cols_ = table.cols;
  data.values_.resize(static_cast<size_t>(table.rows) * table.cols);
  // Row i, column j goes to i + j * rows, the layout the constructors take: with 3 rows, row 1 of
  // column 2 (from 0) lands at 1 + 2 * 3 = 7.
  for (int i = 0; i < table.rows; i++)
    for (int j = 0; j < table.cols; j++)
      data.values_[static_cast<size_t>(i) + static_cast<size_t>(j) * table.rows] = table.at(i, j);
  data.namesGiven_ = static_cast<int>(table.colNames.size()) == table.cols;
  data.columnNames_ = data.namesGiven_ ? table.colNames : DefaultNames(table.cols);
  data.rowNames_ = table.rowNames;
  data.source_ = path;
  data.input_ = std::string(TableFormatName(table.format)) +
                (table.hadHeader ? ", a header of names" : ", no header");
  if (!table.rowNames.empty()) data.input_ += ", row names";
  data.droppedRows_ = table.droppedRows;
  return data;
}

int DataSet::Column(const std::string& nameOrNumber) const {
  try {
    // The result counts from 0; Fit adds 1 to get a response number.
    return ResolveColumn(nameOrNumber, namesGiven_ ? columnNames_ : std::vector<std::string>(),
                         cols_);
  } catch (const InputError& e) {
    throw Error(
        ErrorKind::kUsage,
        "trellin: --response " + (nameOrNumber.empty() ? "''" : nameOrNumber) + ": " + e.what(), 2);
  }
}

}  // namespace trellin
