// The delimited table reader: formats, names, layouts, compression and
// standard input, the refusals, and agreement with the white-space reader.
#include "core/io/table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Data.h"
#include "core/io/decimal.h"
#include "program_runner.h"

using testing_support::ScratchDir;
using testing_support::WriteFile;
using trellin::CData;
using trellin::FindColumn;
using trellin::InputError;
using trellin::Table;
using trellin::TableFormat;
using trellin::TableOptions;
using trellin::Tristate;

namespace {

// Literal bytes go to the table reader, and each case compares the resulting Table, or the text of
// the InputError, with what is written beside it. Read routes the bytes by the case's Via value:
// straight to a scratch file, packed by Gzip first, or through ReadPiped, which puts a pipe in
// place of standard input for one call. Later tests build large inputs, compare numbers bit for
// bit with strtod and CData, and then rename, look up and drop parts of a Table. Missing cells are
// NaN, which is unequal even to itself, so rows written with kNA have to be compared through
// SameValue.
const double kNA = std::numeric_limits<double>::quiet_NaN();

// How a case's bytes reach the reader.
enum class Via { kFile, kGzipFile, kStdin, kGzipStdin, kDevStdin };

// Returns the packed bytes rather than a path, so that one helper serves both the file and the
// pipe cases. The file packed.gz in dir is only working space and is overwritten by each call.
std::string Gzip(const std::string& text, const ScratchDir& dir) {
  const std::string path = dir / "packed.gz";
  gzFile out = gzopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  // Two members, as `cat a.gz b.gz` makes: the reader must read both.
  const size_t half = text.size() / 2;
  // The cut ignores line ends on purpose of neither side: half is just the byte count halved. The
  // 12 bytes of "x\ty\n1\t2\n3\t4\n" split 6 and 6, so the first member ends after the tab of the
  // second line and that line is whole only once both members are joined.
  gzwrite(out, text.data(), static_cast<unsigned>(half));
  gzclose(out);
  // The first member has to be read back here, before the next gzopen, because mode "wb" empties
  // the file.
  std::string packed = testing_support::ReadFile(path);
  out = gzopen(path.c_str(), "wb");
  gzwrite(out, text.data() + half, static_cast<unsigned>(text.size() - half));
  gzclose(out);
  return packed + testing_support::ReadFile(path);
}

// Reads text through a pipe on standard input, as `cmd | trellin -` does.
Table ReadPiped(const std::string& text, const std::string& path, const TableOptions& options) {
  // fds[0] is the end to read from and fds[1] the end to write to.
  int fds[2];
  if (pipe(fds) != 0) abort();
  // Standard input belongs to the whole process, so the original is kept under a second descriptor
  // until Restore puts it back. Two calls must not overlap.
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  // Descriptor 0 now refers to the pipe, so this extra descriptor for the same end is no longer
  // needed.
  close(fds[0]);
  // Writing needs its own thread: a pipe holds a limited amount, so a long text would block write
  // until somebody reads, and the reading happens on this thread further down. The lambda holds
  // text and fds by reference, so the thread must end before this function's variables go away;
  // the join in Restore sees to that.
  std::thread writer([&]() {
    size_t done = 0;
    while (done < text.size()) {
      // write may accept fewer bytes than offered, so done moves on by what was really taken and
      // the rest is offered again.
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The reader meets end of file only when the write end is closed. Without this close ReadTable
    // would wait for more bytes forever.
    close(fds[1]);
  });
  // Undoes the redirection in a destructor so that it happens on a normal return and also when
  // ReadTable throws InputError. The object is declared after writer and is therefore destroyed
  // before it; a std::thread destroyed while still joinable would end the program.
  struct Restore {
    int saved;
    std::thread& writer;
    ~Restore() {
      // The join comes before dup2, because dup2 takes the pipe's read end off descriptor 0 and
      // the writer should be finished with the pipe by then.
      writer.join();
      dup2(saved, STDIN_FILENO);
      close(saved);
    }
  } restore{saved, writer};
  return trellin::ReadTable(path, options);
}

// Both gzip routes pack the text first and then follow the same path as their plain counterparts,
// so a case changes its source by changing via alone. ScratchDir must outlive the call, since the
// files are made inside it.
Table Read(const std::string& text, Via via, const TableOptions& options, const ScratchDir& dir) {
  switch (via) {
    case Via::kFile:
      // The name has no extension, so it gives no hint of the format.
      WriteFile(dir / "table", text);
      return trellin::ReadTable(dir / "table", options);
    case Via::kGzipFile:
      WriteFile(dir / "table.txt", Gzip(text, dir));  // no telling name: found by its bytes
      return trellin::ReadTable(dir / "table.txt", options);
    case Via::kStdin:
      return ReadPiped(text, "-", options);
    case Via::kGzipStdin:
      return ReadPiped(Gzip(text, dir), "-", options);
    case Via::kDevStdin:
      return ReadPiped(text, "/dev/stdin", options);
  }
  // Every enumerator returns above; this line covers a value outside the enumeration, for which
  // there is no Table to return.
  abort();
}

// The arguments are positional, so a case that wants only a late one spells out those before it:
// Options(kAuto, Tristate::kAuto, false, true) asks for transpose alone. uniqueNames is not
// covered and keeps its default; the test that needs it sets it on the result.
TableOptions Options(TableFormat format = TableFormat::kAuto, Tristate header = Tristate::kAuto,
                     bool rowNames = false, bool transpose = false, bool dropMissing = false) {
  TableOptions o;
  o.format = format;
  o.header = header;
  o.rowNames = rowNames;
  o.transpose = transpose;
  o.dropMissing = dropMissing;
  return o;
}

// Any two NaNs count as the same, whatever their bits. Because == also holds between 0 and -0, the
// sign of a zero goes unnoticed here; the number tests below use memcmp for that reason.
bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The expected rows are those after the layout options have been applied. For the transposed case
// the lines g1,1,2,3 and g2,4,5,6 give three rows, {1, 4}, {2, 5} and {3, 6}, with g1 and g2 as
// column names and s1 to s3 as row names.
TEST(TableRead, ReadsEveryFormatLayoutAndSource) {
  // The local kAuto stands for the format only; the header setting has a kAuto of its own and is
  // written out as Tristate::kAuto.
  const TableFormat kAuto = TableFormat::kAuto, kCsv = TableFormat::kCsv, kTsv = TableFormat::kTsv,
                    kWs = TableFormat::kWhitespace, kCsv2 = TableFormat::kCsv2;
  const struct {
    const char* what;
    std::string text;
    Via via;
    TableOptions options;
    // The format the reader must settle on, which is a definite one even where the options say
    // kAuto.
    TableFormat format;
    bool header;
    // At least one row is needed, because the checks take the expected number of columns from
    // rows[0].
    std::vector<std::vector<double>> rows;
    std::vector<std::string> colNames, rowNames;
  } cases[] = {
      {"csv with a header",
       "x,y,z\n1,2,3\n4,5,6\n",
       Via::kFile,
       Options(),
       kCsv,
       true,
       {{1, 2, 3}, {4, 5, 6}},
       {"x", "y", "z"},
       {}},
      {"tsv, CRLF, spellings",
       "a\tb\r\n+1.5\t-2\r\n3e2\t.25\r\n",
       Via::kFile,
       Options(),
       kTsv,
       true,
       {{1.5, -2}, {300, 0.25}},
       {"a", "b"},
       {}},
      {"white space, no header, blank lines",
       "\n  1 2\t3\n\n4   5 6  \n\n \n",
       Via::kFile,
       Options(),
       kWs,
       false,
       {{1, 2, 3}, {4, 5, 6}},
       {},
       {}},
      {"lone CR line ends",
       "x,y\r1,2\r3,4",
       Via::kFile,
       Options(),
       kCsv,
       true,
       {{1, 2}, {3, 4}},
       {"x", "y"},
       {}},
      {"byte order mark",
       "\xef\xbb\xbfx,y\n1,2\n",
       Via::kFile,
       Options(),
       kCsv,
       true,
       {{1, 2}},
       {"x", "y"},
       {}},
      {"quoted fields",
       "\"a,1\",\"b \"\"q\"\"\", \"two\nlines\" \n1,\"2\", 3 \n",
       Via::kFile,
       Options(),
       kCsv,
       true,
       {{1, 2, 3}},
       {"a,1", "b \"q\"", "two\nlines"},
       {}},
      {"row names under a named corner",
       "id,x,y\nr1,1,2\nr2,3,4\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, true),
       kCsv,
       true,
       {{1, 2}, {3, 4}},
       {"x", "y"},
       {"r1", "r2"}},
      {"row names, header one short (write.table)",
       "\"x\" \"y\"\n\"r1\" 1 2\n\"r2\" 3 4\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, true),
       kWs,
       true,
       {{1, 2}, {3, 4}},
       {"x", "y"},
       {"r1", "r2"}},
      {"one column: the second line tells the format",
       "y\nr1\t1\nr2\t2\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, true),
       kTsv,
       true,
       {{1}, {2}},
       {"y"},
       {"r1", "r2"}},
      {"genes x samples, transposed",
       "gene,s1,s2,s3\ng1,1,2,3\ng2,4,5,6\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, true, true),
       kCsv,
       true,
       {{1, 4}, {2, 5}, {3, 6}},
       {"g1", "g2"},
       {"s1", "s2", "s3"}},
      {"genes x samples, transposed, names found without --row-names",
       "gene\ts1\ts2\ts3\ng1\t1\t2\t3\ng2\t4\t5\t6\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, false, true),
       kTsv,
       true,
       {{1, 4}, {2, 5}, {3, 6}},
       {"g1", "g2"},
       {"s1", "s2", "s3"}},
      {"transposed, names found, header one short",
       "s1 s2\ng1 1 2\ng2 3 4\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, false, true),
       kWs,
       true,
       {{1, 3}, {2, 4}},
       {"g1", "g2"},
       {"s1", "s2"}},
      // As R's write.csv2(data.frame(a = c(1.5, -0.25), b = c(NA, 3)),
      // row.names = c("s1", "s2")) writes it.
      {"csv2 from write.csv2",
       "\"\";\"a\";\"b\"\n\"s1\";1,5;NA\n\"s2\";-0,25;3\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, true, false, true),
       kCsv2,
       true,
       {{1.5, kNA}, {-0.25, 3}},
       {"a", "b"},
       {"s1", "s2"}},
      {"csv2 without names, exponents, padding",
       "1,5e-3 ; 2\n-3,25E2;\"4,5\"\n",
       Via::kFile,
       Options(),
       kCsv2,
       false,
       {{0.0015, 2}, {-325, 4.5}},
       {},
       {}},
      {"csv2 forced, a semicolon-free line",
       "x\n0,5\n",
       Via::kFile,
       Options(kCsv2),
       kCsv2,
       true,
       {{0.5}},
       {"x"},
       {}},
      // As R's write.table(quote = FALSE, sep = "\t") writes the names a"b,
      // "q"r and "open; a quoted name that closes still loses its quotes.
      {"tsv names with their own double quotes",
       "a\"b\t\"q\"r\t\"open\t\"shut\"\n1\t2\t3\t4\n",
       Via::kFile,
       Options(),
       kTsv,
       true,
       {{1, 2, 3, 4}},
       {"a\"b", "\"q\"r", "\"open", "shut"},
       {}},
      {"transposed without names",
       "1 2 3\n4 5 6\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, false, true),
       kWs,
       false,
       {{1, 4}, {2, 5}, {3, 6}},
       {},
       {}},
      {"header forced on numeric names",
       "1,2\n3,4\n",
       Via::kFile,
       Options(kAuto, Tristate::kYes),
       kCsv,
       true,
       {{3, 4}},
       {"1", "2"},
       {}},
      {"header forced off",
       "1 2\n3 4\n",
       Via::kFile,
       Options(kAuto, Tristate::kNo),
       kWs,
       false,
       {{1, 2}, {3, 4}},
       {},
       {}},
      {"format forced", "5\n6\n", Via::kFile, Options(kCsv), kCsv, false, {{5}, {6}}, {}, {}},
      {"tabs read as white space",
       "1\t\t2\n3\t4\n",
       Via::kFile,
       Options(kWs),
       kWs,
       false,
       {{1, 2}, {3, 4}},
       {},
       {}},
      {"missing values kept",
       "x,y\n1,NA\n2,3\n,4\nnan,NaN\n",
       Via::kFile,
       Options(kAuto, Tristate::kAuto, false, false, true),
       kCsv,
       true,
       {{1, kNA}, {2, 3}, {kNA, 4}, {kNA, kNA}},
       {"x", "y"},
       {}},
      {"gzip file",
       "x\ty\n1\t2\n3\t4\n",
       Via::kGzipFile,
       Options(),
       kTsv,
       true,
       {{1, 2}, {3, 4}},
       {"x", "y"},
       {}},
      {"standard input",
       "x,y\n1,2\n3,4\n",
       Via::kStdin,
       Options(),
       kCsv,
       true,
       {{1, 2}, {3, 4}},
       {"x", "y"},
       {}},
      {"gzip on standard input",
       "1 2\n3 4\n",
       Via::kGzipStdin,
       Options(),
       kWs,
       false,
       {{1, 2}, {3, 4}},
       {},
       {}},
      {"/dev/stdin", "x y\n1 2\n", Via::kDevStdin, Options(), kWs, true, {{1, 2}}, {"x", "y"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Table t;
    try {
      // A refusal is recorded as a failure of this case and the loop goes on, so one bad case does
      // not hide the others.
      t = Read(c.text, c.via, c.options, dir);
    } catch (const InputError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(t.format, c.format);
    EXPECT_EQ(t.hadHeader, c.header);
    // The size checks are ASSERTs because the loops below index the expected rows by t.rows and
    // t.cols. A mismatch ends the whole test, later cases included.
    ASSERT_EQ(t.rows, static_cast<int>(c.rows.size()));
    ASSERT_EQ(t.cols, static_cast<int>(c.rows[0].size()));
    ASSERT_EQ(t.values.size(), c.rows.size() * c.rows[0].size());
    ASSERT_EQ(t.rowMissing.size(), c.rows.size());
    for (int i = 0; i < t.rows; i++) {
      bool missing = false;
      for (int j = 0; j < t.cols; j++) {
        EXPECT_TRUE(SameValue(t.at(i, j), c.rows[i][j])) << i << "," << j << ": " << t.at(i, j);
        // The expected flag is worked out from the expected values: a row {1, kNA} must be flagged
        // and {2, 3} must not. The flag covers the row as a whole and does not say which column is
        // missing.
        missing |= std::isnan(c.rows[i][j]);
      }
      EXPECT_EQ(t.rowMissing[i] != 0, missing) << "row " << i;
    }
    EXPECT_EQ(t.colNames, c.colNames);
    EXPECT_EQ(t.rowNames, c.rowNames);
  }
}

// Each text is stored under the same name, t.csv, even when its fields are separated by tabs,
// blanks or semicolons, so the messages must come from the content and the options. Only a part of
// each message is compared, which leaves the path in front and any closing hint free.
TEST(TableRead, RefusesWithOneLineNamingThePlace) {
  const TableOptions kRowNames = Options(TableFormat::kAuto, Tristate::kAuto, true);
  const struct {
    std::string text;
    TableOptions options;
    std::string message;  // a part of the message, after the file's name
  } cases[] = {
      {"", Options(), ": the file is empty"},
      {"\xef\xbb\xbf\n  \n\n", Options(), ": the file is empty"},
      {"x,y\n", Options(), ": line 1 is a header, and no data lines follow"},
      {"x,y,z\n1,2,3\n4,5\n", Options(), ": line 3 has 2 fields, but line 1 (the header) has 3"},
      {"1 2 3\n\n4 5 6 7\n", Options(), ": line 3 has 4 fields, but line 1 has 3"},
      {"x,y\n1,NA\n", Options(), ": line 2, column \"y\": missing value \"NA\" (--drop-missing"},
      {"x,y\n1,\n", Options(), ": line 2, column \"y\": missing value \"\""},
      {"1 nan\n", Options(), ": line 1, variable 2: missing value \"nan\""},
      {"id,x\nr1,NaN\n", kRowNames, ": line 2 (row \"r1\"), column \"x\": missing value \"NaN\""},
      {"x\ty\n3,14\t2\n", Options(), ": line 2, column \"x\": \"3,14\" has a decimal comma"},
      {"x,y\n1,\"3,14\"\n", Options(), ": line 2, column \"y\": \"3,14\" has a decimal comma"},
      {"1,5 2,25\n3,5 4,5\n", Options(), ": line 1: \"1,5\" has a decimal comma"},
      {"x;y\n1.5;2\n", Options(),
       ": line 2, column \"x\": \"1.5\" has a decimal point; with "
       "semicolons between fields (csv2) numbers take a decimal comma"},
      {"1;2\n3;4,5,6\n", Options(), ": line 2, variable 2: \"4,5,6\" is not a number"},
      {"x,y\n1,abc\n", Options(), ": line 2, column \"y\": \"abc\" is not a number"},
      {"1 2\n3 x7\n", Options(), ": line 2, variable 2: \"x7\" is not a number"},
      {"r1 1 2\nr2 3 x7\n", kRowNames, ": line 2 (row \"r2\"), variable 2: \"x7\" is not"},
      {"g1 1 2\ng2 3 x7\n", Options(TableFormat::kAuto, Tristate::kAuto, false, true),
       ": line 2 (variable \"g2\"), observation 2: \"x7\" is not a number"},
      {"x y\ng1 2\n", Options(),
       ": line 2, column \"x\": \"g1\" is not a number (if the first column holds names, use "
       "--row-names)"},
      {"x,y\n1,2\n", Options(TableFormat::kAuto, Tristate::kNo),
       ": line 1, variable 1: \"x\" is not a number"},
      {"x,y,x\n1,2,3\n", Options(),
       ": duplicate name \"x\" (variables 1 and 3); --unique-names renames the later copies "
       "\"x.1\", \"x.2\", ..."},
      {"id,x,x\nr,1,2\n", kRowNames, ": duplicate name \"x\" (variables 1 and 2);"},
      {"g1 1 2\ng1 3 4\n", Options(TableFormat::kAuto, Tristate::kNo, true, true),
       ": duplicate name \"g1\" in the first column (variables 1 and 2);"},
      {"\"\",x\n\"1\",2\n", Options(),
       ": variable 1 has no name in the header (if the first column holds row names, use "
       "--row-names)"},
      {"id,,x\nr,1,2\n", kRowNames, ": variable 1 has no name in the header"},
      {"x\ninf\n", Options(), ": line 2, column \"x\": \"inf\" is not a finite number"},
      {"x\n-1e999\n", Options(), ": line 2, column \"x\": \"-1e999\" is not a finite number"},
      {"x,y\n\"1,2\n", Options(), ": line 2: a quoted field is never closed"},
      {"x,y\n\"1\"2,3\n", Options(), ": line 2, variable 1: text follows the closing quote"},
      {"\"r\"1,2,3\n", kRowNames, ": line 1, the names' column: text follows the closing"},
      {"x\n1\n", kRowNames, ": line 1 has one field: with row names each line needs a name"},
      {std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff\xff", 13), Options(),
       ": the gzip data are damaged (invalid block type)"},
      {std::string("\x1f\x8b", 2), Options(), ": the gzip data end early"},
      {"PK\x03\x04rest", Options(), ": is a zip archive"},
      {std::string("\xff\xfex\0,\0", 6), Options(), ": is UTF-16 text"},
      {std::string("x,y\n1,\0\n", 8), Options(), ": holds NUL bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScratchDir dir;
    WriteFile(dir / "t.csv", c.text);
    try {
      trellin::ReadTable(dir / "t.csv", c.options);
      // Reached only when nothing was thrown. No case has an empty message, so this comparison
      // fails and prints the message that was expected.
      EXPECT_EQ(c.message, "") << "read without complaint";
    } catch (const InputError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
      // rfind with start position 0 can match only at the very beginning, so this asks whether the
      // message starts with the file's path.
      EXPECT_EQ(what.rfind(dir / "t.csv", 0), 0u) << what;
      // An empty expected part would be found in any text, and the next check would then prove
      // nothing.
      EXPECT_NE(c.message, "") << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
  try {
    trellin::ReadTable("/no/such/dir/data.csv", Options());
    ADD_FAILURE() << "a missing file was read";
  } catch (const InputError& e) {
    // Here the whole message is compared, including the system's own wording for the failed open.
    EXPECT_STREQ(e.what(), "cannot open \"/no/such/dir/data.csv\": No such file or directory");
  }
}

// Big enough to be read in pieces on several threads (where there are
// several processors): the cuts must not show, whatever falls across them.
TEST(TableRead, LargeTablesReadTheSameInPieces) {
  // That makes 1,000,000 numeric cells, besides the names.
  const int rows = 25000, cols = 40;
  // No two cells share a value, since j stays below 41, so a lost or shifted row or column shows
  // up as wrong numbers. The values are multiples of 0.125, which a double holds exactly: value(1,
  // 0) is 41 * 0.125 - 7.5 = -2.375. They can therefore be compared with != after the trip through
  // text.
  auto value = [](int i, int j) { return (i * 41 + j) * 0.125 - 7.5; };
  const struct {
    const char* what;
    const char* eol;
    int blankEvery;   // a blank line after every so many rows (0: none)
    int quotedEvery;  // a long row name of many lines, in quotes, every so many rows
    int lfEvery;      // a LF to end every so many rows, the others ending with eol
  } cases[] = {
      {"LF", "\n", 0, 0, 0},
      {"CRLF and blank lines", "\r\n", 97, 0, 0},
      {"quoted line ends", "\n", 0, 1, 0},
      {"some quoted line ends", "\n", 0, 101, 0},
      {"CR only", "\r", 0, 0, 0},
      {"CR with some LF", "\r", 0, 0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "id";
    for (int j = 0; j < cols; j++) text += ",v" + std::to_string(j);
    text += c.eol;
    char cell[32];
    std::vector<std::string> names;
    for (int i = 0; i < rows; i++) {
      std::string name = "r" + std::to_string(i);
      // Zero switches the feature off, and testing it first also keeps % from dividing by zero.
      // The long names hold 20 line feeds each, the same byte that ends a row in these cases, so
      // only the quotes tell the two apart.
      if (c.quotedEvery && i % c.quotedEvery == 0) {
        for (int k = 0; k < 20; k++) name += "\nline " + std::to_string(k) + " of a long name";
      }
      names.push_back(name);
      // names keeps the plain text that the reader should return, and the quotes are added only
      // here. The names contain no double quote, so nothing needs doubling.
      text += "\"" + names.back() + "\"";
      for (int j = 0; j < cols; j++) {
        snprintf(cell, sizeof cell, ",%.17g", value(i, j));
        text += cell;
      }
      // The condition is the whole && expression. With lfEvery at 50, rows 0, 50, 100 and so on
      // end with LF and the rest with CR, so both kinds of line end occur in one text.
      text += c.lfEvery && i % c.lfEvery == 0 ? "\n" : c.eol;
      if (c.blankEvery && i % c.blankEvery == 0) text += c.eol;
    }
    ScratchDir dir;
    const Table t = Read(text, Via::kFile, Options(TableFormat::kAuto, Tristate::kAuto, true), dir);
    ASSERT_EQ(t.rows, rows);
    ASSERT_EQ(t.cols, cols);
    EXPECT_EQ(t.rowNames, names);
    // Mismatches are counted and checked once, so a misplaced cut gives one failure instead of up
    // to a million.
    int wrong = 0;
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) wrong += t.at(i, j) != value(i, j);
    EXPECT_EQ(wrong, 0);
  }
}

// The values are the doubles the white-space reader (CData::ReadData, and
// strtod) gives for the same characters.
TEST(TableRead, NumbersAgreeWithTheWhiteSpaceReader) {
  // The seed is fixed and the generator's output is laid down by the standard, so a failing token
  // turns up again on the next run.
  std::mt19937_64 random(20260101);
  std::vector<std::string> tokens = {"0",
                                     "-0",
                                     "+1.5",
                                     "1E5",
                                     ".5",
                                     "5.",
                                     "0x1p-3",
                                     "1e-400",
                                     "4.9e-324",
                                     "2.2250738585072011e-308",
                                     "1e22",
                                     "1e23",
                                     "9007199254740993",
                                     "0.1",
                                     "123456789012345678901234567890",
                                     "-1.7976931348623157e308",
                                     "1e-22",
                                     "3.0e+00"};
  const char* formats[] = {"%.17g", "%.6f", "%.15g", "%g", "%.3e"};
  char cell[64];
  for (int i = 0; i < 5000; i++) {
    uint64_t bits = random();
    double v;
    memcpy(&v, &bits, sizeof v);
    // Infinities and NaNs would print as words, which are refused or count as missing, so those
    // bit patterns are left out.
    if (!std::isfinite(v)) continue;
    // Mostly ordinary magnitudes, some anywhere in the range.
    if (i % 4 != 0)
      v = std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, i % 60 - 30) *
          (i % 2 ? 1 : -1);
    // A huge value under "%.6f" needs more than 300 characters, and snprintf then keeps the first
    // 63. What remains is still a run of digits, and both readers and strtod get that same text.
    snprintf(cell, sizeof cell, formats[i % 5], v);
    tokens.push_back(cell);
  }
  const int cols = 7;
  while (tokens.size() % cols != 0) tokens.push_back("1");
  std::string text;
  for (size_t k = 0; k < tokens.size(); k++)
    text += tokens[k] + (k % cols == cols - 1 ? "\n" : " ");
  ScratchDir dir;
  WriteFile(dir / "data.txt", text);
  // The first seven tokens, "0" to "0x1p-3", form the first line. All are numbers, so the line
  // must be read as data; taken for a header it would leave t.rows one short of data.samples().
  const Table t = trellin::ReadTable(dir / "data.txt", Options());
  CData data;
  // ReadData has to be told the shape, while ReadTable works it out. The padding to a multiple of
  // cols makes the division exact.
  data.ReadData(dir / "data.txt", static_cast<int>(tokens.size() / cols), cols);
  ASSERT_EQ(t.rows, data.samples());
  ASSERT_EQ(t.cols, cols);
  for (size_t k = 0; k < tokens.size(); k++) {
    // values runs row by row, so token k sits at row k / 7, column k % 7: token 9 is row 1, column
    // 2.
    const double a = t.values[k], b = data.at(k / cols, k % cols);
    const double c = strtod(tokens[k].c_str(), nullptr);
    // Comparing bytes tells -0 from 0, which == would not.
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << tokens[k] << ": " << a << " vs " << b;
    EXPECT_EQ(memcmp(&a, &c, sizeof a), 0) << tokens[k];
  }
}

// The short-decimal reader both readers take first: wherever it takes a
// whole text (as the readers require of it; "0x10" it ends at the x, and
// strtod then reads the text), strtod takes the whole text too and gives
// the same double, bit for bit (strtod is the reference here, not the code
// under test); it takes the data files' common numbers.
TEST(ShortDecimal, GivesStrtodsDoubleOrLeavesTheText) {
  std::vector<std::string> texts = {
      "0", "-0", "0.0", "-0.000000", "1", "-4.264250", "10.080808", ".5", "5.", "-.5", "1.e5",
      "1E5", "1e+05", "3.0e+00", "0.1", "0.3", "2.675", "9007199254740991",
      "9007199254740992",      // 2^53: the largest m taken
      "9007199254740993",      // 2^53 + 1: left to strtod
      "123456789012345678",    // 18 digits
      "1234567890123456789",   // 19 digits, above 2^53
      "12345678901234567890",  // 20 digits
      "0.00000000000000000001", "00000000000000000000001", "1e22", "1e-22", "1e23", "1e-23",
      "9007199254740992e22", "9007199254740992e-22", "4.9e-324", "5e-324", "2.4703282292062327e-324",
      "2.2250738585072011e-308", "2.2250738585072014e-308", "1.7976931348623157e308", "1e308",
      "1e-400", "1e400", "1e-0005", "1e0005", "1e9999", "0.30000000000000004",
      "0.1000000000000000055511151231257827", "+1", "1e", "1e+", "1e-", "-", ".", "", "1.2.3",
      "0x10", "inf", "nan", "1,5", "1e5x", "12abc", "--1", "1 2"};
  // Random numbers as programs print them, and random digit strings.
  std::mt19937_64 random(20261226);
  const char* formats[] = {"%.17g", "%.16g", "%.15g", "%.6f", "%.3e", "%g", "%.20g", "%.0f", "%.9f"};
  char cell[96];
  for (int i = 0; i < 200000; i++) {
    const uint64_t bits = random();
    double v;
    if (i % 3 == 0) {
      // Copying the bytes turns 64 random bits into a double without a conversion, so every
      // exponent can occur.
      memcpy(&v, &bits, sizeof v);  // anywhere in the range, subnormals included
      if (!std::isfinite(v)) continue;
    } else {
      // The upper 53 bits divided by 2^53 give an exact fraction in [0, 1), which is then scaled
      // by a power of two from -40 to 39. This yields the ordinary magnitudes that raw bit
      // patterns rarely hit.
      v = std::ldexp(static_cast<double>(bits >> 11) / 9007199254740992.0, int(bits % 80) - 40);
      if (bits & 1) v = -v;
    }
    // Raw bit patterns come at multiples of 3, so they meet only formats 0, 3 and 6 of the nine.
    // Of these "%.6f" can outgrow cell, and the text is then cut to 95 characters, still a valid
    // number.
    snprintf(cell, sizeof cell, formats[i % 9], v);
    texts.push_back(cell);
  }
  // Up to 20 digits on each side of the point reach well past 2^53, and exponents run from -30 to
  // 30. Nothing guarantees a digit, so "-", "." or an empty text can come out as well; the
  // comparison below copes with those.
  for (int i = 0; i < 200000; i++) {
    std::string t = random() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(random() % 21), fraction = static_cast<int>(random() % 21);
    for (int k = 0; k < whole; k++) t += static_cast<char>('0' + random() % 10);
    // Digits of a fraction need the point; without them it is added about half the time, which
    // gives texts such as "5.".
    if (fraction > 0 || random() % 2) t += '.';
    for (int k = 0; k < fraction; k++) t += static_cast<char>('0' + random() % 10);
    if (random() % 3 == 0)
      t += (random() % 2 ? "e" : "E") + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(t);
  }
  size_t taken = 0;
  for (const std::string& t : texts) {
    double mine = 0.0;
    const char* end = trellin::ShortDecimal(t.c_str(), &mine);
    // A null result or an early stop means the text is left to strtod, which is allowed for any
    // text here, so there is nothing to compare.
    if (end != t.c_str() + t.size()) continue;
    taken++;
    char* theirs_end = nullptr;
    const double theirs = strtod(t.c_str(), &theirs_end);
    // Both pointers point into the same string, so equality means that strtod also used every
    // character.
    ASSERT_EQ(theirs_end, end) << t;
    ASSERT_EQ(memcmp(&mine, &theirs, sizeof mine), 0) << t << ": " << mine << " vs " << theirs;
  }
  // The data files' numbers are taken, and a large share of the others is compared.
  for (const char* t : {"-4.264250", "10.080808", "0", "-0.000000", "1e22", "9007199254740992"}) {
    double v;
    // This asks only that the text is accepted. All six are in texts too, where the loop above
    // compares the value if the whole text was taken.
    EXPECT_NE(trellin::ShortDecimal(t, &v), nullptr) << t;
  }
  for (const char* t : {"9007199254740993", "1e23", "4.9e-324", "+1", "", ".", "1e+", "0x10"}) {
    double v;
    const char* end = trellin::ShortDecimal(t, &v);
    // The whole text must not be accepted: either the result is null or it points at a character
    // still unread, as at the x of "0x10".
    EXPECT_TRUE(end == nullptr || *end != 0) << t;
  }
  // Without this floor a ShortDecimal that refused nearly everything would pass the loop above.
  // Close to 400,000 random texts were offered.
  EXPECT_GT(taken, 100000u);
}

// The renamed copies as R's make.unique gives them (R 4.2, printed there).
TEST(TableColumns, UniqueNamesAsRMakesThem) {
  // The first holder keeps its name and later copies get the lowest free number. In the fourth
  // case the third name, x, cannot become x.1, which is held, so it becomes x.2, the next x
  // becomes x.3, and the second x.1 becomes x.1.1: three renamed.
  const struct {
    std::vector<std::string> names, unique;
    int renamed;
  } cases[] = {
      {{"g1", "g2", "g1", "g4", "g1", "y"}, {"g1", "g2", "g1.1", "g4", "g1.2", "y"}, 2},
      {{"a", "a", "a.1"}, {"a", "a.2", "a.1"}, 1},  // a name held already is skipped
      {{"a", "a", "a.2", "a"}, {"a", "a.1", "a.2", "a.3"}, 2},
      {{"x", "x.1", "x", "x", "x.1"}, {"x", "x.1", "x.2", "x.3", "x.1.1"}, 3},
      {{"u", "v"}, {"u", "v"}, 0},
  };
  for (const auto& c : cases) {
    // MakeUniqueNames changes the vector it is given, so it works on a copy of the case's names.
    std::vector<std::string> names = c.names;
    EXPECT_EQ(trellin::MakeUniqueNames(names), c.renamed);
    EXPECT_EQ(names, c.unique);
  }
  ScratchDir dir;
  WriteFile(dir / "t.tsv", "x\ty\tx\n1\t2\t3\n");
  TableOptions o = Options();
  // The same renaming reached through the reader. Without this option a repeated x in the header
  // is refused, as the refusal cases show.
  o.uniqueNames = true;
  const Table t = trellin::ReadTable(dir / "t.tsv", o);
  EXPECT_EQ(t.colNames, (std::vector<std::string>{"x", "y", "x.1"}));
  EXPECT_EQ(t.renamedNames, 1);
}

// A number in the key counts from 1, while the result counts from 0, so "3" gives 2. A key that is
// both a name and a number is accepted only when the two lead to the same column.
TEST(TableColumns, FindColumnByNameOrNumber) {
  Table t;
  t.rows = 1;
  t.cols = 3;
  t.values.assign({1, 2, 3});
  t.colNames = {"y", "2", "x.1"};
  EXPECT_EQ(FindColumn(t, "y"), 0);
  EXPECT_EQ(FindColumn(t, "x.1"), 2);
  EXPECT_EQ(FindColumn(t, "1"), 0);
  EXPECT_EQ(FindColumn(t, "3"), 2);
  EXPECT_EQ(FindColumn(t, "2"), 1);  // name and number agree
  Table ambiguous = t;
  // Now "2" names the first column and is also the number of the second, so the two readings
  // disagree and the lookup must refuse.
  ambiguous.colNames = {"2", "a", "b"};
  Table unnamed = t;
  unnamed.colNames.clear();
  EXPECT_EQ(FindColumn(unnamed, "3"), 2);
  const struct {
    const Table* table;
    const char* key;
    const char* message;
  } refusals[] = {
      {&ambiguous, "2",
       "column \"2\" is ambiguous: it is the name of column 1 and the number of "
       "column 2 (\"a\")"},
      {&t, "Y", "no column named \"Y\"; did you mean \"y\"?"},
      {&t, "z", "no column named \"z\""},
      {&t, "0", "column 0 does not exist: the data have 3 columns"},
      {&t, "4", "column 4 does not exist: the data have 3 columns"},
      {&unnamed, "y",
       "no column named \"y\": the data have no header, so columns go by number (1 "
       "to 3)"},
  };
  for (const auto& r : refusals) {
    try {
      FindColumn(*r.table, r.key);
      ADD_FAILURE() << r.key << " was found";
    } catch (const InputError& e) {
      // These messages are compared whole and carry no file name, because FindColumn sees only a
      // Table.
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

TEST(TableColumns, DropMissingRowsLooksOnlyAtTheColumnsUsed) {
  ScratchDir dir;
  WriteFile(dir / "t.tsv", "id\ty\ta\tb\nr1\t1\tNA\t5\nr2\t2\t3\t\nr3\t\t4\t6\nr4\t7\t8\t9\n");
  // The last option lets missing cells through instead of refusing them. Reading alone drops
  // nothing, so all four rows are still there. The id column becomes the row names, which makes y,
  // a and b columns 0, 1 and 2.
  Table t = trellin::ReadTable(dir / "t.tsv",
                               Options(TableFormat::kAuto, Tristate::kAuto, true, false, true));
  ASSERT_EQ(t.rows, 4);
  // DropMissingRows alters its table, so the second check needs a copy taken before the first
  // call.
  Table all = t;
  // Response y and regressor b: r3 (y) and r2 (b) go, r1's missing a does not count.
  EXPECT_EQ(trellin::DropMissingRows(t, {0, 2}), 2);
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(t.droppedRows, 2);
  EXPECT_EQ(t.rowNames, std::vector<std::string>({"r1", "r4"}));
  // The flags move with their rows and still speak of every column: r1 stays flagged for its
  // missing a although a was not among the columns asked about.
  EXPECT_EQ(t.rowMissing, std::vector<uint8_t>({1, 0}));
  EXPECT_EQ(t.at(0, 0), 1);
  EXPECT_EQ(t.at(0, 2), 5);
  // r4 has moved up from row 3 to row 1, so this is its a.
  EXPECT_EQ(t.at(1, 1), 8);
  // Every column: only r4 is whole.
  EXPECT_EQ(trellin::DropMissingRows(all, {}), 3);
  EXPECT_EQ(all.rowNames, std::vector<std::string>({"r4"}));
  // One row of three columns is left, so the cells of the dropped rows must be gone from the
  // storage as well.
  EXPECT_EQ(all.values.size(), 3u);
}

}  // namespace
