// Named data in and named results out, through the built programs: every
// input form against the same numbers read as plain text, each refusal with
// its message, the named result files read back against the .reg and .var
// files and against sums made here, names in every output of both programs,
// and progress lines that reach a pipe while the program still runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

using testing_support::Lines;
using testing_support::ProgramRun;
using testing_support::Split;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// ---------------------------------------------------------------------------
// The fixture: 30 observations of five predictors and a response built from
// two of them, as text with six decimals, so that every form of the file
// holds the same tokens.
// ---------------------------------------------------------------------------
struct Fixture {
  int rows = 0;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> cells;  // rows x names.size()

  // columns - 1 predictors; the response is planted on predictors 1 and 3
  // (and on their product when product is set), plus noise.
  Fixture(int n, std::vector<std::string> columnNames, double noise, bool product)
      : rows(n), names(std::move(columnNames)) {
    const int p = static_cast<int>(names.size()) - 1;
    uint64_t state = 12345;
    auto uniform = [&state]() {  // a small LCG, enough for a fixture
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    char text[32];
    for (int i = 0; i < n; i++) {
      std::vector<double> x;
      for (int j = 0; j < p; j++) x.push_back(4.0 * uniform() - 2.0);
      double y = 2.0 * x[0] - 1.5 * x[2] + noise * (uniform() - 0.5);
      if (product) y += 0.8 * x[0] * x[2];
      x.push_back(y);
      std::vector<std::string> row;
      for (double v : x) {
        snprintf(text, sizeof text, "%.6f", v);
        row.push_back(text);
      }
      cells.push_back(row);
    }
  }

  // The table with sep between fields and eol after each line; a header of
  // the names when header; row names s1, s2, ... when rowNames, the header
  // then naming their column "id" unless shortHeader.
  std::string Delimited(char sep, bool header, const std::string& eol = "\n", bool rowNames = false,
                        bool shortHeader = false) const {
    std::string text;
    if (header) {
      if (rowNames && !shortHeader) text += std::string("id") + sep;
      for (size_t j = 0; j < names.size(); j++) text += (j ? std::string(1, sep) : "") + names[j];
      text += eol;
    }
    for (int i = 0; i < rows; i++) {
      if (rowNames) text += "s" + std::to_string(i + 1) + sep;
      for (size_t j = 0; j < names.size(); j++)
        text += (j ? std::string(1, sep) : "") + cells[i][j];
      text += eol;
    }
    return text;
  }

  // Variables in rows: a header "gene s1 s2 ...", then a name and the values
  // of each variable.
  std::string Transposed(char sep) const {
    std::string text = "gene";
    for (int i = 0; i < rows; i++) text += sep + ("s" + std::to_string(i + 1));
    text += "\n";
    for (size_t j = 0; j < names.size(); j++) {
      text += names[j];
      for (int i = 0; i < rows; i++) text += sep + cells[i][j];
      text += "\n";
    }
    return text;
  }
};

Fixture Small() { return Fixture(30, {"g1", "g2", "g3", "g4", "g5", "y"}, 1.0, false); }

std::string Gzip(const std::string& text, const std::string& path) {
  gzFile out = gzopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  gzclose(out);
  return path;
}

// ---------------------------------------------------------------------------
// A reader of the tab-separated result files with the defaults of R's
// read.delim and pandas.read_csv(sep="\t"): one header line, tab between
// fields, a field that starts with a double quote runs to the closing one
// ("" is a quote), so tabs and line ends may stand inside it.
// ---------------------------------------------------------------------------
struct Tsv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  int Column(const std::string& name) const {
    for (size_t j = 0; j < header.size(); j++)
      if (header[j] == name) return static_cast<int>(j);
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
};

Tsv ReadTsv(const std::string& path) {
  const std::string text = ReadFile(path);
  Tsv tsv;
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record(1);
  bool any = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '"' && record.back().empty()) {
      for (i++; i < text.size(); i++) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          record.back() += '"';
          i++;
        } else if (text[i] == '"') {
          break;
        } else {
          record.back() += text[i];
        }
      }
      any = true;
    } else if (c == '\t') {
      record.emplace_back();
    } else if (c == '\n') {
      records.push_back(record);
      record.assign(1, "");
      any = false;
    } else {
      record.back() += c;
      any = true;
    }
  }
  EXPECT_FALSE(any) << path << ": the last line has no line feed";
  EXPECT_FALSE(records.empty()) << path << " is empty";
  if (records.empty()) return tsv;
  tsv.header = records[0];
  for (size_t r = 1; r < records.size(); r++) {
    EXPECT_EQ(records[r].size(), tsv.header.size()) << path << " line " << r + 1;
    tsv.rows.push_back(records[r]);
  }
  return tsv;
}

std::string Five(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.5f", value);
  return text;
}

std::map<std::string, std::string> Summary(const std::string& path) {
  const Tsv tsv = ReadTsv(path);
  std::map<std::string, std::string> entries;
  EXPECT_EQ(tsv.header, (std::vector<std::string>{"key", "value"}));
  for (const auto& row : tsv.rows) entries[row[0]] = row[1];
  return entries;
}

// The named files of the run at stem against its .reg and .var files and
// against sums made here: every .var probability is the pip file's to five
// decimals, and no other variable reaches 0.001; the models are the .reg
// lines in order, scores and weights to five decimals, terms by name in
// place of numbers; the weights sum to one; log_weight is the weight's log;
// every term's PIP is the summed weight of the models that hold it.
void CheckAgainstDefaultFiles(const std::string& stem) {
  SCOPED_TRACE(stem);
  const Tsv pips = ReadTsv(stem + ".pip.tsv");
  ASSERT_EQ(pips.header, (std::vector<std::string>{"variable", "name", "pip"}));
  std::map<std::string, double> pipOf;
  std::map<std::string, int> numberOf;
  std::map<int, double> pipOfNumber;
  for (const auto& row : pips.rows) {
    EXPECT_GE(std::stod(row[2]), 0.0) << row[1];
    EXPECT_LE(std::stod(row[2]), 1.0) << row[1];
    pipOf[row[1]] = std::stod(row[2]);
    numberOf[row[1]] = std::stoi(row[0]);
    pipOfNumber[std::stoi(row[0])] = std::stod(row[2]);
  }
  ASSERT_EQ(pipOf.size(), pips.rows.size()) << "names repeat";

  std::set<int> listed;
  for (const std::string& line : Lines(ReadFile(stem + ".var"))) {
    const std::vector<std::string> f = Split(line, '\t');
    ASSERT_EQ(f.size(), 3u) << line;
    const int v = std::stoi(f[1]);
    ASSERT_EQ(pipOfNumber.count(v), 1u) << line;
    EXPECT_EQ(Five(pipOfNumber[v]), f[2]) << line;
    listed.insert(v);
  }
  const std::vector<std::string> reg = Lines(ReadFile(stem + ".reg"));
  const Tsv models = ReadTsv(stem + ".models.tsv");
  ASSERT_EQ(models.header, (std::vector<std::string>{"rank", "log_score", "log_weight", "weight",
                                                     "size", "terms"}));
  ASSERT_EQ(models.rows.size(), reg.size());
  ASSERT_FALSE(reg.empty());
  double total = 0.0;
  std::map<std::string, double> summed;
  for (size_t r = 0; r < reg.size(); r++) {
    const std::vector<std::string>& m = models.rows[r];
    const std::vector<std::string> fields = Split(reg[r], '\t');
    EXPECT_EQ(m[0], std::to_string(r + 1));
    EXPECT_EQ(Five(std::stod(m[1])), fields[0]) << reg[r];
    EXPECT_EQ(Five(std::stod(m[3])), fields[1]) << reg[r];
    const double weight = std::stod(m[3]);
    EXPECT_NEAR(std::stod(m[2]), std::log(weight), 1e-12 * std::fabs(std::log(weight)) + 1e-12);
    total += weight;
    std::set<int> fromReg, fromNames;
    for (size_t k = 2; k < fields.size(); k++)
      if (std::stoi(fields[k]) > 0) fromReg.insert(std::stoi(fields[k]));
    const std::vector<std::string> terms = Split(m[5], '+');
    EXPECT_EQ(std::stoul(m[4]), terms.size());
    for (const std::string& t : terms) {
      ASSERT_EQ(numberOf.count(t), 1u) << "term " << t << " has no line in the pip file";
      fromNames.insert(numberOf[t]);
      summed[t] += weight;
    }
    EXPECT_EQ(fromNames, fromReg) << reg[r];
  }
  EXPECT_NEAR(total, 1.0, 1e-12);
  for (const auto& [name, pip] : pipOf)
    EXPECT_NEAR(pip, summed.count(name) ? summed[name] : 0.0, 1e-12) << name;
  // A variable the .var file leaves out is below 0.001; interaction terms,
  // numbered past the response, have no .var line.
  const int response = std::stoi(Summary(stem + ".summary.tsv")["response column"]);
  for (const auto& [v, pip] : pipOfNumber)
    if (v < response && !listed.count(v)) {
      EXPECT_LT(pip, 0.001) << v;
    }
}

// ---------------------------------------------------------------------------
// Input forms.
// ---------------------------------------------------------------------------
TEST(NamedInput, EveryFormReadsTheNumbersOfThePlainFile) {
  ScratchDir dir;
  const Fixture fx = Small();
  WriteFile(dir / "plain.txt", fx.Delimited(' ', false));
  const std::vector<std::string> sizes = {"--max-regressors", "3"};
  std::vector<std::string> args = {"plain.txt", "--output-prefix", "plain", "--quiet"};
  args.insert(args.end(), sizes.begin(), sizes.end());
  const ProgramRun plain = RunProgram("trellin-unbounded", args, dir);
  ASSERT_EQ(plain.status, 0) << plain.out;
  const std::string reg = ReadFile(dir / "plain.6.3.reg"), var = ReadFile(dir / "plain.6.3.var");
  ASSERT_FALSE(reg.empty());
  const Tsv plainPips = ReadTsv(dir / "plain.6.3.pip.tsv");

  Fixture quoted = fx;
  quoted.names = {"body mass", "x,y", "say \"hi\"", "tab\there", "g5", "y"};
  std::string quotedCsv = "\"body mass\",\"x,y\",\"say \"\"hi\"\"\",\"tab\there\",g5,y\n" +
                          quoted.Delimited(',', false);
  const std::vector<std::string> byNumber = {"V1", "V2", "V3", "V4", "V5", "V6"};
  // As R's write.csv2 writes the fixture: quoted names, a quoted row name
  // under an empty corner, semicolons, decimal commas.
  std::string csv2 = "\"\"";
  for (const std::string& name : fx.names) csv2 += ";\"" + name + "\"";
  csv2 += "\n";
  for (int i = 0; i < fx.rows; i++) {
    csv2 += "\"" + std::to_string(i + 1) + "\"";
    for (std::string cell : fx.cells[i]) {
      for (char& ch : cell) ch = ch == '.' ? ',' : ch;
      csv2 += ";" + cell;
    }
    csv2 += "\n";
  }
  Fixture twice = fx;  // gene symbols twice over, renamed as R's make.unique renames them
  twice.names = {"g1", "g2", "g1", "g4", "g1", "y"};
  Fixture literal = fx;  // names written by R's write.table(quote = FALSE)
  literal.names = {"5'\"x", "\"odd", "\"q\"r", "g4", "g5", "y"};
  const struct {
    const char* name;
    std::string file;
    std::string contents;  // written to file, or given on standard input for "-"
    std::vector<std::string> args;
    std::vector<std::string> names;
  } cases[] = {
      {"csv", "d.csv", fx.Delimited(',', true), {}, fx.names},
      {"tsv", "d.tsv", fx.Delimited('\t', true), {}, fx.names},
      {"ws", "d.txt", fx.Delimited(' ', true), {}, fx.names},
      {"csv-without-header", "d.csv", fx.Delimited(',', false), {}, byNumber},
      {"tsv-forced",
       "d.tsv",
       fx.Delimited('\t', false),
       {"--format", "tsv", "--no-header"},
       byNumber},
      {"numeric-header",
       "d.csv",
       "1,2,3,4,5,6\n" + fx.Delimited(',', false),
       {"--header"},
       {"1", "2", "3", "4", "5", "6"}},
      {"row-names", "d.csv", fx.Delimited(',', true, "\n", true), {"--row-names"}, fx.names},
      {"row-names-short-header",
       "d.tsv",
       fx.Delimited('\t', true, "\n", true, true),
       {"--row-names"},
       fx.names},
      {"transposed", "d.tsv", fx.Transposed('\t'), {"--transpose", "--row-names"}, fx.names},
      {"transposed-names-found", "d.tsv", fx.Transposed('\t'), {"--transpose"}, fx.names},
      {"csv2", "d.csv", csv2, {"--row-names"}, fx.names},
      {"unique-names",
       "d.csv",
       twice.Delimited(',', true),
       {"--unique-names"},
       {"g1", "g2", "g1.1", "g4", "g1.2", "y"}},
      {"tsv-literal-quotes", "d.tsv", literal.Delimited('\t', true), {}, literal.names},
      {"gzip", "d.csv.gz", fx.Delimited(',', true), {}, fx.names},
      {"stdin", "-", fx.Delimited(',', true), {}, fx.names},
      {"crlf", "d.csv", fx.Delimited(',', true, "\r\n"), {}, fx.names},
      {"cr", "d.csv", fx.Delimited(',', true, "\r"), {}, fx.names},
      {"bom", "d.csv", "\xef\xbb\xbf" + fx.Delimited(',', true), {}, fx.names},
      {"quoted-names", "d.csv", quotedCsv, {}, quoted.names},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input;
    if (c.file == "-") {
      input = dir / "stdin.csv";
      WriteFile(input, c.contents);
    } else if (c.file.size() > 3 && c.file.compare(c.file.size() - 3, 3, ".gz") == 0) {
      Gzip(c.contents, dir / c.file);
    } else {
      WriteFile(dir / c.file, c.contents);
    }
    std::vector<std::string> a = {c.file, "--output-prefix", c.name};
    a.insert(a.end(), sizes.begin(), sizes.end());
    a.insert(a.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", a, dir, input);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string stem = dir / (std::string(c.name) + ".6.3");
    EXPECT_EQ(ReadFile(stem + ".reg"), reg);
    EXPECT_EQ(ReadFile(stem + ".var"), var);
    const Tsv pips = ReadTsv(stem + ".pip.tsv");
    std::vector<std::string> names(5);
    for (const auto& row : pips.rows) names.at(std::stoi(row[0]) - 1) = row[1];
    ASSERT_EQ(pips.rows.size(), plainPips.rows.size());
    for (size_t k = 0; k < pips.rows.size(); k++) {  // the same file, names aside
      EXPECT_EQ(pips.rows[k][0], plainPips.rows[k][0]);
      EXPECT_EQ(pips.rows[k][2], plainPips.rows[k][2]);
    }
    EXPECT_EQ(names, std::vector<std::string>(c.names.begin(), c.names.end() - 1));
    EXPECT_EQ(Summary(stem + ".summary.tsv")["response"], c.names.back());
    EXPECT_NE(run.err.find("trellin-unbounded: response " + c.names.back() + " (column 6)"),
              std::string::npos)
        << run.err;
    if (std::string(c.name) == "unique-names") {
      EXPECT_EQ(run.err.rfind("trellin-unbounded: --unique-names: renamed 2 variables (", 0), 0u)
          << run.err;
    }
  }
}

TEST(NamedInput, ANamedPipeOfPlainNumbersIsReadOnceAsBefore) {
  // Both dimensions given: the plain reader reads the pipe once, layout-free
  // (all the numbers on one line here). A second opening would find no
  // writer and wait; timeout(1) ends it then.
  ScratchDir dir;
  const Fixture fx = Small();
  WriteFile(dir / "plain.txt", fx.Delimited(' ', false));
  std::string oneLine = fx.Delimited(' ', false);
  for (char& c : oneLine) c = c == '\n' ? ' ' : c;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> args = {"--variables",      "6", "--samples", "30",
                                         "--max-regressors", "3", "--quiet"};
  std::string command = "cd '" + dir.path() + "' && (printf '%s\\n' '" + oneLine +
                        "' > pipe &) && timeout 60 '" + TRELLIN_BIN_DIR +
                        "/trellin-unbounded' pipe --output-prefix piped";
  for (const std::string& a : args) command += " " + a;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> plain = {"plain.txt", "--output-prefix", "plain"};
  plain.insert(plain.end(), args.begin(), args.end());
  ASSERT_EQ(RunProgram("trellin-unbounded", plain, dir).status, 0);
  EXPECT_EQ(ReadFile(dir / "piped.6.3.reg"), ReadFile(dir / "plain.6.3.reg"));
}

TEST(NamedInput, RefusalsNameTheCauseOnBothChannelsAndWriteNothing) {
  ScratchDir dir;
  const Fixture fx = Small();
  std::string na = fx.Delimited(',', true);
  na.replace(na.find(fx.cells[1][1]), fx.cells[1][1].size(), "NA");  // line 3, g2
  const std::string good = fx.Delimited(',', true);
  const std::string head = "g1,g2,g3\n";
  const struct {
    const char* contents;
    std::string text;
    std::vector<std::string> args;
    int status;
    std::string message;  // after "trellin-unbounded: "
  } cases[] = {
      {"na",
       na,
       {},
       1,
       "d.csv: line 3, column \"g2\": missing value \"NA\" (--drop-missing drops the observations "
       "that have one)"},
      {"empty",
       head + "1,,3\n4,5,6\n",
       {},
       1,
       "d.csv: line 2, column \"g2\": missing value \"\" (--drop-missing drops the observations "
       "that have one)"},
      {"nan",
       head + "1,2,3\n4,nan,6\n",
       {},
       1,
       "d.csv: line 3, column \"g2\": missing value \"nan\" (--drop-missing drops the "
       "observations that have one)"},
      {"decimal comma",
       "g1\tg2\n1,5\t2\n3\t4\n",
       {},
       1,
       "d.csv: line 2, column \"g1\": \"1,5\" has a decimal comma; numbers need a decimal point "
       "(and no thousands separator), or --format csv2 for fields separated by semicolons"},
      {"ragged",
       head + "1,2,3\n4,5\n",
       {},
       1,
       "d.csv: line 3 has 2 fields, but line 1 (the header) has 3"},
      {"duplicate name",
       "id,a,b,a\nr1,1,2,3\n",
       {"--row-names"},
       1,
       "d.csv: duplicate name \"a\" (variables 1 and 3); --unique-names renames the later "
       "copies \"a.1\", \"a.2\", ..."},
      {"not a number",
       head + "1,2,3\n4,five,6\n",
       {},
       1,
       "d.csv: line 3, column \"g2\": \"five\" is not a number"},
      {"every row missing",
       head + "1,NA,3\n",
       {"--drop-missing"},
       1,
       "d.csv: every observation has a missing value"},
      {"columns disagree",
       good,
       {"--variables", "5"},
       1,
       "d.csv: the data hold 6 variables, not the 5 that --variables 5 implies"},
      {"header both ways",
       good,
       {"--header", "--no-header"},
       2,
       "--header and --no-header: give one of them"},
      {"unknown name",
       good,
       {"--response", "Y"},
       2,
       "--response Y: no column named \"Y\"; did you mean \"y\"?"},
      {"response twice",
       good,
       {"--response", "y", "--responses", "1"},
       2,
       "--response and --responses: give one of them"},
      {"no such range",
       good,
       {"--responses", "g2-zz"},
       2,
       "--responses g2-zz: no column named \"g2-zz\""},
      {"backwards range",
       good,
       {"--responses", "g3-g1"},
       2,
       "--responses g3-g1: the range runs backwards: column 3 comes after column 1"},
      {"bad format",
       good,
       {"--format", "xlsx"},
       2,
       "--format xlsx: accepted values are csv, tsv, ws, csv2"},
  };
  WriteFile(dir / "plain.txt", fx.Delimited(' ', false));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    WriteFile(dir / "d.csv", c.text);
    const std::set<std::string> before = dir.Entries();
    std::vector<std::string> args = {"d.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram("trellin-unbounded", args, dir);
    EXPECT_EQ(run.status, c.status);
    const std::string line = "trellin-unbounded: " + c.message + "\n";
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(run.out, c.status == 1 ? line : "");
    EXPECT_EQ(dir.Entries(), before);
  }
  // A name where the data have none.
  const ProgramRun plain = RunProgram("trellin-unbounded", {"plain.txt", "--responses", "y"}, dir);
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err,
            "trellin-unbounded: --responses y: no column named \"y\": the data have no header, so "
            "columns go by number (1 to 6)\n");
  // Standard output and standard error the same file: the line once.
  WriteFile(dir / "d.csv", na);
  const std::string both = dir / "both";
  const std::string command = "cd '" + dir.path() + "' && '" + TRELLIN_BIN_DIR +
                              "/trellin-unbounded' d.csv >'" + both + "' 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(both), "trellin-unbounded: " + cases[0].message + "\n");
  // Standard error a second opening of standard output's terminal (/dev/tty
  // under script(1)): the line once as well.
  const std::string typescript = dir / "typescript";
  const std::string onTerminal = "cd '" + dir.path() + "' && script -qec \"'" + TRELLIN_BIN_DIR +
                                 "/trellin-unbounded' d.csv 2>/dev/tty\" /dev/null >'" +
                                 typescript + "' </dev/null";
  if (std::system("script -qec true /dev/null >/dev/null 2>&1 </dev/null") == 0) {
    EXPECT_NE(std::system(onTerminal.c_str()), 0);
    EXPECT_EQ(ReadFile(typescript), "trellin-unbounded: " + cases[0].message + "\r\n");
  }
  // Empty standard input.
  WriteFile(dir / "empty", "");
  const ProgramRun empty = RunProgram("trellin-unbounded", {"-"}, dir, dir / "empty");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "trellin-unbounded: standard input: the file is empty\n");
}

TEST(NamedInput, DropMissingDropsTheObservationsWithAMissingValueAndSaysHowMany) {
  ScratchDir dir;
  Fixture fx = Small();
  // Missing values in observations 2 (the response) and 5 (a predictor).
  Fixture holes = fx;
  holes.cells[1][5] = "NA";
  holes.cells[4][0] = "";
  WriteFile(dir / "holes.csv", holes.Delimited(',', true));
  Fixture kept = fx;
  kept.cells.erase(kept.cells.begin() + 4);
  kept.cells.erase(kept.cells.begin() + 1);
  kept.rows -= 2;
  WriteFile(dir / "kept.txt", kept.Delimited(' ', false));
  const ProgramRun run = RunProgram(
      "trellin-unbounded",
      {"holes.csv", "--drop-missing", "--max-regressors", "3", "--output-prefix", "h"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "trellin-unbounded: --drop-missing: dropped 2 of 30 observations with a missing "
            "value; 28 remain\n");
  ASSERT_EQ(
      RunProgram("trellin-unbounded",
                 {"kept.txt", "--max-regressors", "3", "--output-prefix", "k", "--quiet"}, dir)
          .status,
      0);
  EXPECT_EQ(ReadFile(dir / "h.6.3.reg"), ReadFile(dir / "k.6.3.reg"));
  EXPECT_EQ(ReadFile(dir / "h.6.3.var"), ReadFile(dir / "k.6.3.var"));
  EXPECT_EQ(Summary(dir / "h.6.3.summary.tsv")["observations dropped (missing values)"], "2");
}

// ---------------------------------------------------------------------------
// Named results.
// ---------------------------------------------------------------------------
TEST(NamedResults, AgreeWithTheModelListAndTheVariableFile) {
  ScratchDir dir;
  // trellin on its 50 x 10 example, every response with at most three
  // regressors; trellin-ix on data whose response holds a product, noisy
  // enough that many models are retained.
  WriteFile(dir / "d.txt", ReadFile(TRELLIN_UNBOUNDED_DATA_FILE));
  ASSERT_EQ(RunProgram("trellin-unbounded",
                       {"d.txt", "--responses", "1-10", "--max-regressors", "3", "--quiet"}, dir)
                .status,
            0);
  for (int r = 1; r <= 10; r++)
    CheckAgainstDefaultFiles(dir / ("d.txt." + std::to_string(r) + ".3"));

  const Fixture ix(15, {"a", "b", "c", "d", "e", "y"}, 6.0, true);
  WriteFile(dir / "ix.csv", ix.Delimited(',', true));
  ASSERT_EQ(RunProgram("trellin-ix-unbounded", {"ix.csv", "--quiet"}, dir).status, 0);
  CheckAgainstDefaultFiles(dir / "ix.csv.6.14");
  const Tsv models = ReadTsv(dir / "ix.csv.6.14.models.tsv");
  EXPECT_GT(models.rows.size(), 10u) << "the fixture should retain many models";

  // Every term of trellin-ix, named and numbered as the .reg file numbers
  // them: m + 1 + (lo - 1) m - (lo - 1) lo / 2 + hi for lo <= hi (1-based).
  const Tsv pips = ReadTsv(dir / "ix.csv.6.14.pip.tsv");
  std::map<std::string, int> numberOf;
  int uncertain = 0;  // interaction terms of PIP strictly between 0 and 1
  for (const auto& row : pips.rows) {
    numberOf[row[1]] = std::stoi(row[0]);
    const double pip = std::stod(row[2]);
    uncertain += row[1].find_first_of(":^") != std::string::npos && pip > 0.0 && pip < 1.0;
  }
  EXPECT_GE(uncertain, 2);
  const int m = 5;
  EXPECT_EQ(pips.rows.size(), static_cast<size_t>(m + m * (m + 1) / 2));
  for (int lo = 1; lo <= m; lo++) {
    for (int hi = lo; hi <= m; hi++) {
      const std::string name =
          lo == hi ? ix.names[lo - 1] + "^2" : ix.names[lo - 1] + ":" + ix.names[hi - 1];
      EXPECT_EQ(numberOf[name], m + 1 + (lo - 1) * m - (lo - 1) * lo / 2 + hi) << name;
    }
  }
}

TEST(NamedResults, TheReadmeExampleFindsThePlantedGenesByName) {
  // build/data/expression.csv: 40 samples of 200 genes, the response y
  // planted on GENE017, GENE042 and GENE123 (tools/make_example_data.cpp).
  ScratchDir dir;
  const std::string examples = std::string(TRELLIN_UNBOUNDED_DATA_FILE);
  WriteFile(dir / "expression.csv",
            ReadFile(examples.substr(0, examples.rfind('/')) + "/expression.csv"));
  const ProgramRun run =
      RunProgram("trellin", {"expression.csv", "--row-names", "--response", "y"}, dir);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Tsv pips = ReadTsv(dir / "expression.csv.201.39.pip.tsv");
  ASSERT_EQ(pips.rows.size(), 200u);
  std::set<std::string> top;
  for (int i = 0; i < 3; i++) {
    top.insert(pips.rows[i][1]);
    EXPECT_GT(std::stod(pips.rows[i][2]), 0.99);
  }
  EXPECT_EQ(top, (std::set<std::string>{"GENE017", "GENE042", "GENE123"}));
  EXPECT_LT(std::stod(pips.rows[3][2]), 0.5);
  CheckAgainstDefaultFiles(dir / "expression.csv.201.39");
  const ProgramRun report = RunProgram("trellin-report", {"expression.csv.201.39"}, dir);
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(ReadFile(dir / "expression.csv.201.39.report.html").find("GENE123"), std::string::npos);

  // The same with --preset bayes: four starts whose probabilities summed to
  // 1 plus a rounding once wrote a pip_max the report refused.
  const ProgramRun bayes = RunProgram(
      "trellin", {"expression.csv", "--row-names", "--response", "y", "--preset", "bayes"}, dir);
  ASSERT_EQ(bayes.status, 0) << bayes.out << bayes.err;
  const Tsv ranged = ReadTsv(dir / "expression.csv.201.39.pip.tsv");
  ASSERT_EQ(ranged.header.back(), "pip_max");
  for (const std::vector<std::string>& row : ranged.rows) EXPECT_LE(std::stod(row.back()), 1.0);
  const ProgramRun bayesReport = RunProgram("trellin-report", {"expression.csv.201.39"}, dir);
  EXPECT_EQ(bayesReport.status, 0) << bayesReport.err;
}

TEST(NamedResults, EmptyResultIsAHeaderAlone) {
  // One column: the response, and no candidate.
  ScratchDir dir;
  WriteFile(dir / "one.csv", "y\n1\n2\n3\n");
  const ProgramRun run = RunProgram("trellin-unbounded", {"one.csv", "--quiet"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "one.csv.1.2.pip.tsv"), "variable\tname\tpip\n");
  EXPECT_EQ(ReadFile(dir / "one.csv.1.2.models.tsv"),
            "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n" +
                Lines(ReadFile(dir / "one.csv.1.2.models.tsv")).back() + "\n");
  const Tsv models = ReadTsv(dir / "one.csv.1.2.models.tsv");
  ASSERT_EQ(models.rows.size(), 1u);
  EXPECT_EQ(models.rows[0][4], "0");  // the model without regressors
  EXPECT_EQ(models.rows[0][5], "");
}

TEST(NamedResults, NamesReachEveryOutputOfBothPrograms) {
  ScratchDir dir;
  const Fixture main(30, {"alpha", "beta", "gamma", "delta", "epsilon", "yield"}, 1.0, false);
  const Fixture ix(40, {"alpha", "beta", "gamma", "delta", "epsilon", "yield"}, 0.5, true);
  WriteFile(dir / "main.csv", main.Delimited(',', true));
  WriteFile(dir / "ix.csv", ix.Delimited(',', true));
  const struct {
    const char* program;
    const char* data;
    std::string stem;
    std::vector<std::string> best;  // the planted terms
  } cases[] = {
      {"trellin-unbounded", "main.csv", "main.csv.6.29", {"alpha", "gamma"}},
      {"trellin-ix", "ix.csv", "ix.csv.6.39", {"alpha", "gamma", "alpha:gamma"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run = RunProgram(c.program, {c.data, "--report", "--coefficients"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stem = dir / c.stem;
    // The models and the PIPs by name; no column goes by number.
    const Tsv models = ReadTsv(stem + ".models.tsv");
    ASSERT_FALSE(models.rows.empty());
    EXPECT_EQ(Split(models.rows[0][5], '+'), c.best);
    for (const char* file : {".pip.tsv", ".models.tsv", ".summary.tsv", ".report.html"}) {
      const std::string text = ReadFile(stem + file);
      EXPECT_NE(text.find("alpha"), std::string::npos) << file;
      EXPECT_EQ(text.find("V1"), std::string::npos) << file;
    }
    const std::map<std::string, std::string> summary = Summary(stem + ".summary.tsv");
    EXPECT_EQ(summary.at("response"), "yield");
    std::string best;
    for (const std::string& t : c.best) best += (best.empty() ? "" : " + ") + t;
    EXPECT_EQ(summary.at("best model"), best);
    // The run summary: the response, the best model and the top PIPs by
    // name, and the files written (the coefficient and size files too).
    EXPECT_NE(run.err.find(std::string(c.program) + ": response yield (column 6)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  best model: " + best + " (log score "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  top PIPs: " + c.best[0] + " 1.00000, "), std::string::npos)
        << run.err;
    // One search: its window share counts only what it visited.
    EXPECT_NE(run.err.find("; one search's estimate: it counts only what the search visited"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("  written: " + c.stem +
                           ".{reg,var,coef.tsv,size.tsv,pip.tsv,models.tsv,summary.tsv,report.html}\n"),
              std::string::npos)
        << run.err;
    const std::string page = ReadFile(stem + ".report.html");
    EXPECT_NE(page.find("<td>yield</td>"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Progress lines reach a pipe while the program runs: the run's model list
// is a FIFO, so the program waits in its first output file, after the
// search and its progress lines, until the test opens the FIFO.
// ---------------------------------------------------------------------------
TEST(Progress, LinesReachAPipeAsTheyAreWritten) {
  ScratchDir dir;
  WriteFile(dir / "d.txt", ReadFile(TRELLIN_UNBOUNDED_DATA_FILE));
  const std::string fifo = dir / "d.txt.10.49.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const std::string program = std::string(TRELLIN_BIN_DIR) + "/trellin-unbounded";
    execl(program.c_str(), program.c_str(), "d.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  // The progress lines arrive while the program waits on the FIFO; a guard
  // of a minute only keeps a broken build from hanging the test.
  std::string seen;
  const std::string first = "Response [10] maxRegressors [49]\nStep [1]\nStep [2]\n";
  struct pollfd in = {pipeFds[0], POLLIN, 0};
  while (seen.size() < first.size() && poll(&in, 1, 60000) == 1) {
    char buffer[256];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(seen, first);
  // Let it go on: read the model list from the FIFO, then the rest.
  const int reader = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string reg;
  char buffer[4096];
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) reg.append(buffer, got);
  close(reader);
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen, first);
  ASSERT_EQ(
      RunProgram("trellin-unbounded", {"d.txt", "--quiet", "--output-prefix", "o"}, dir).status, 0);
  EXPECT_EQ(reg, ReadFile(dir / "o.10.49.reg"));
}

}  // namespace
