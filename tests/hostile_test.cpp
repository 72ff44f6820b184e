// Hostile inputs through the built programs: data that ordinary-looking
// numbers make hard to score, limits, memory, malformed and unusual files,
// output names, signals and failing writes. Each row states the exit
// status and the message a user sees, and what must (not) be left in the
// directory.
//
// The rows run bash scripts in a fresh directory, with $BIN the programs'
// directory (TRELLIN_TEST_BIN_DIR overrides it, to run the table against
// another build) and $LIMIT a command that bounds the address space to 1.5
// GB (nothing under the sanitizers, which need more).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Drives the built programs through a table of shell scripts, one scratch directory per row. A
// row's setup writes its input files, Bash runs the script there and returns exit status and
// captured text, and the row's check then inspects what the directory holds. Table and MergeRows
// build the rows, and the one test at the end walks them in order, using non-fatal expectations so
// that a failing row does not stop those after it. The data builders draw from fixed seeds, so
// scores and file contents can be compared from run to run.
const bool kSanitized = true;
#else
// Decides two things: Bash replaces the address-space limit with the no-op ":" when this is true,
// and rows marked needsLimit are skipped. AddressSanitizer reserves far more address space than
// the limit allows, so a limited program would fail there for reasons unrelated to the row.
const bool kSanitized = false;
#endif

// A variable that is set but empty counts as unset and falls back to the directory compiled in;
// otherwise the scripts would look for "/trellin".
std::string BinDir() {
  const char* dir = std::getenv("TRELLIN_TEST_BIN_DIR");
  return dir != nullptr && *dir ? dir : TRELLIN_BIN_DIR;
}

// The status starts at -1, which no row expects, so a script that could not be run or did not exit
// normally cannot pass by accident.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs script with bash in dir; its output is captured outside dir.
Outcome Bash(const ScratchDir& dir, const std::string& script) {
  // Script and captured streams live in a second scratch directory because the checks compare the
  // complete listing of dir; a capture file there would count as one left by the program.
  ScratchDir capture;
  // Prefixes the row's script with the two variables it may use. A script writes $LIMIT unquoted,
  // so the words split and ulimit runs as a command in that shell, binding everything it starts
  // afterwards. The unit of ulimit -v is KiB, which makes the bound 1500000 * 1024 = 1.536e9
  // bytes. The single quotes here and in the command below mean that no path may contain a single
  // quote.
  WriteFile(capture / "script", "BIN='" + BinDir() + "'\nLIMIT='" +
                                    std::string(kSanitized ? ":" : "ulimit -v 1500000") + "'\n" +
                                    script + "\n");
  // The cd happens in the child shell, so the test process keeps its own working directory. The
  // script is passed as a file, which spares it a second round of quoting, and bash is named
  // because rows use process substitution, which plain sh need not have.
  const std::string command = "cd '" + dir.path() + "' && bash '" + (capture / "script") + "' >'" +
                              (capture / "out") + "' 2>'" + (capture / "err") + "'";
  const int raw = std::system(command.c_str());
  Outcome o;
  // Decodes the wait status that system returns. The signal rows still arrive here as normal
  // exits: bash's "wait $pid" yields 128 plus the signal number, so SIGTERM (15) gives 143 and
  // SIGINT (2) gives 130, and bash then exits with that value itself.
  o.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadFile(capture / "out");
  o.err = ReadFile(capture / "err");
  return o;
}

// Gaussian values from a fixed stream (Box-Muller on mt19937 words), the
// same on every platform.
class Gauss {
 public:
  // The standard fixes the word sequence of mt19937 for a given seed, but not the algorithm of
  // std::normal_distribution, so the transform is written out below.
  explicit Gauss(uint32_t seed) : words_(seed) {}
  double operator()() {
    // Adding 0.5 keeps u strictly between 0 and 1: the word 0 gives about 1.2e-10, not 0, so the
    // logarithm stays finite, and the largest word stays below 1, so the square root gets a
    // positive argument. Two separate statements also fix which word becomes u and which v.
    const double u = (words_() + 0.5) / 4294967296.0;
    const double v = (words_() + 0.5) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

 private:
  std::mt19937 words_;
};

// 15 observations of 5 whole-numbered predictors of sd 1e8, and the
// response 2 x2 + a whole-numbered noise of sd 1: R of {x2} is some 20,
// a + y'y some 6e17.
std::string LargeScaleData() {
  // Doubles near 6e17 are 128 apart, so a residual of some 20 vanishes if it is computed as the
  // difference of two such numbers. That is what makes this data hard to score although each cell
  // is an ordinary whole number.
  Gauss g(7);
  std::vector<std::vector<double>> rows(15);
  for (std::vector<double>& row : rows) {
    for (int j = 0; j < 5; j++) row.push_back(std::round(1e8 * g()));
    // Index 1 is the second column, the x2 of the files' 1-based numbering. The response becomes
    // column 6, and 15 observations give the default maximum size 14, hence the names ending in
    // .6.14.reg below.
    row.push_back(2 * row[1] + std::round(g()));
  }
  return trellin_test::FormatMatrix(rows);
}

// 12 observations: x1, its copy x2, three more predictors of sd 1e8, and
// y = x1 + noise. M of {x1, x2} is singular in double precision.
std::string CopiedColumnData() {
  // Same seed as LargeScaleData but another number of draws per row, so the two matrices differ
  // beyond the copied column.
  Gauss g(7);
  std::vector<std::vector<double>> rows(12);
  for (std::vector<double>& row : rows) {
    for (int j = 0; j < 4; j++) row.push_back(std::round(1e8 * g()));
    // Inserts the copy directly after the original, moving the other three predictors to columns 3
    // to 5. vector::insert must cope with a value that refers into the vector itself, so passing
    // row[0] is allowed. The response, pushed next, is column 6.
    row.insert(row.begin() + 1, row[0]);
    row.push_back(row[0] + std::round(g()));
  }
  return trellin_test::FormatMatrix(rows);
}

// rows x columns of Gaussian values.
std::string GaussianData(int rows, int columns, uint32_t seed) {
  // Values are drawn row by row, so changing the number of columns changes every row after the
  // first, even with the same seed.
  Gauss g(seed);
  std::vector<std::vector<double>> m(rows, std::vector<double>(columns));
  for (std::vector<double>& row : m)
    for (double& x : row) x = g();
  return trellin_test::FormatMatrix(m);
}

// An empty text is recorded as a failure that names the path, and the row still runs. EXPECT is
// required here because the ASSERT macros cannot be used in a function that returns a value.
std::string Example(const char* path) {
  const std::string text = ReadFile(path);
  EXPECT_FALSE(text.empty()) << path;
  return text;
}

// The files left in dir, the named results beside a run's .reg and .var
// (*.tsv) left out.
void Keep(const ScratchDir& dir, const std::set<std::string>& names) {
  // Equality of the two sets catches missing files as well as extra ones. The length test comes
  // first because size() - 4 would wrap around for a shorter name and compare would throw. Since
  // .tsv names are dropped, a row in which they matter has to compare Entries() itself.
  std::set<std::string> left;
  for (const std::string& name : dir.Entries())
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tsv") != 0) left.insert(name);
  EXPECT_EQ(left, names);
}

// Spells expectations on the whole directory, with .tsv files counted, where Keep would pass over
// them.
typedef std::set<std::string> Names;

// Without a newline, find returns npos and the whole text comes back; an empty text gives an empty
// line, so the comparisons that follow fail instead of crashing.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// One scenario. The exit status must match exactly, whereas out and err need only be contained in
// the captured streams, so a row can quote the part of a message that matters.
struct Row {
  std::string name;
  // May be empty, for a script that needs no input file.
  std::function<void(const ScratchDir&)> setup;
  std::string script;
  int status;
  std::string out;  // standard output holds this ("" : not checked)
  std::string err;  // standard error holds this ("" : not checked)
  // Runs after the script, whatever the exit status was; may be empty when status and messages say
  // enough.
  std::function<void(const ScratchDir&)> check;
  bool needsLimit = false;  // the address-space limit is the point: skipped under the sanitizers
};

// 250 characters fit the usual limit of 255 for a file name, but with ".10.49.reg" appended the
// name has 260 and cannot be created. The prefix alone would therefore not show the problem; the
// full output name does.
const std::string kLong(250, 'n');

// Fixed rows come first and generated ones are appended after them. Output names read
// PREFIX.RESPONSE.MAXSIZE.reg: with two observations of two columns the response is column 2 and
// the default maximum size is observations - 1 = 1, hence d.txt.2.1.reg. A row name that starts
// with "..." continues the thought of the row before it, so the order matters to a reader of the
// table.
std::vector<Row> Table() {
  // Predictor and response are the same column (1e8, 1), so x'x = x'y = y'y = 1e16 + 1.
  const auto tiny = [](const ScratchDir& d) { WriteFile(d / "d.txt", "1e8 1e8\n1 1\n"); };
  const auto example = [](const ScratchDir& d) {
    WriteFile(d / "e.txt", Example(TRELLIN_UNBOUNDED_DATA_FILE));
  };
  // The response holds 1e155, whose square 1e310 exceeds the largest double, about 1.8e308, so y'y
  // becomes infinite and even the empty regression has no finite score.
  const auto overflow = [](const ScratchDir& d) { WriteFile(d / "d.txt", "1 1e155\n2 1\n3 2\n"); };
  std::vector<Row> rows = {
      // --- numbers that defeat a plain subtraction ---------------------------
      {"two observations of scale 1e8 (R = S - Q cancels to zero)", tiny,
       R"("$BIN/trellin" d.txt --quiet && "$BIN/trellin" d.txt --quiet --scorer reference --output-prefix r)",
       0, "", "",
       [](const ScratchDir& d) {
         // log det M = log(1e16 + 2), R = 2 - 1/(1e16 + 2): worked by hand.
         EXPECT_EQ(ReadFile(d / "d.txt.2.1.reg"), "-20.89281\t1.00000\t1\n");
         // The reference scorer has to print the same bytes. With s = 1e16 + 1, R = (1 + s) - s^2
         // / (1 + s) = (2s + 1) / (1 + s), which is 2 up to rounding. The score is then -log pi +
         // lgamma(5/2) - lgamma(3/2) - 1/2 log(1e16 + 2) - 5/2 log 2 = -1.14473 + 0.28468 +
         // 0.12078 - 18.42068 - 1.73287 = -20.89281.
         EXPECT_EQ(ReadFile(d / "r.2.1.reg"), "-20.89281\t1.00000\t1\n");
         // Fields are response, variable and inclusion probability.
         EXPECT_EQ(ReadFile(d / "d.txt.2.1.var"), "2\t1\t1.00000\n");
       }},
      {"an alternative strategy on the same data reports a finite best score", tiny,
       R"("$BIN/trellin" d.txt --quiet --strategy gibbs)", 0, "Best score [-20.89281]\n", "",
       nullptr},
      {"predictors of sd 1e8 and y = 2 x2 + noise: both scorers find x2",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", LargeScaleData()); },
       R"("$BIN/trellin" d.txt --quiet && "$BIN/trellin" d.txt --quiet --scorer reference --output-prefix r)",
       0, "", "",
       [](const ScratchDir& d) {
         // The first run writes under the name of its data file, the second, with the reference
         // scorer, under r; both must satisfy the same expectations.
         for (const char* prefix : {"d.txt", "r"}) {
           const std::string reg = ReadFile(d / (std::string(prefix) + ".6.14.reg"));
           // Weight 1, the single term 2, then the filler -1. The filler is part of the pattern so
           // that a larger set starting with variable 2 does not match.
           EXPECT_NE(FirstLine(reg).find("\t1.00000\t2\t-1"), std::string::npos) << reg;
           EXPECT_EQ(FirstLine(ReadFile(d / (std::string(prefix) + ".6.14.var"))), "6\t2\t1.00000");
         }
       }},
      {"a pair whose matrix is singular in double precision is no model",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", CopiedColumnData()); },
       R"("$BIN/trellin" d.txt --quiet && "$BIN/trellin" d.txt --quiet --scorer reference --output-prefix r)",
       0, "", "",
       [](const ScratchDir& d) {
         // Neither scorer may let the singular pair through as a model with a huge or infinite
         // score, which would show up as such digits in the file.
         for (const char* name : {"d.txt.6.11.reg", "r.6.11.reg"}) {
           const std::string reg = ReadFile(d / name);
           EXPECT_EQ(reg.find("100000000000000000"), std::string::npos) << name;
           EXPECT_EQ(reg.find("inf"), std::string::npos) << name;
           const std::string best = FirstLine(reg);
           // Columns 1 and 2 are identical, so either may come out on top; the -1 after the term
           // demands that it stands alone.
           EXPECT_TRUE(best.find("\t1\t-1") != std::string::npos ||
                       best.find("\t2\t-1") != std::string::npos)
               << best;
         }
       }},
      {"a response whose sum of squares overflows fails its run", overflow,
       R"("$BIN/trellin" d.txt)", 1,
       "Cannot score response 2: the regression without regressors has no finite score", "",
       [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"... and so does an alternative strategy on it", overflow,
       R"("$BIN/trellin" d.txt --strategy metropolis --quiet)", 1,
       "Cannot score response 2: the regression without regressors has no finite score", "",
       [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"one cell of 1e155: the sets holding it have no score, for both scorers",
       [](const ScratchDir& d) {
         // The first find ends row 1 and the second ends row 2, so row3 is where the third line
         // starts. The replaced piece runs to the next space, which is its first cell, variable 1.
         // Its square overflows, so sets with variable 1 drop out while the rest remain scorable,
         // and the script compares both scorers on exactly that.
         std::string text = Example(TRELLIN_UNBOUNDED_DATA_FILE);
         const size_t row3 = text.find('\n', text.find('\n') + 1) + 1;
         text.replace(row3, text.find(' ', row3) - row3, "1e155");
         WriteFile(d / "d.txt", text);
       },
       R"("$BIN/trellin-unbounded" d.txt --quiet --output-prefix f &&
          "$BIN/trellin-unbounded" d.txt --quiet --scorer reference --output-prefix r &&
          cmp f.10.49.reg r.10.49.reg && cmp f.10.49.var r.10.49.var)",
       0, "", "", nullptr},

      // --- limits and memory -------------------------------------------------
      {"trellin-ix refuses more main effects than term indices can number", tiny,
       R"("$BIN/trellin-ix" d.txt --main-effects 65535 --samples 2)", 2, "",
       "trellin-ix: --main-effects 65535: accepted values are whole numbers from 1 to 65534",
       nullptr},
      {"... also when the data file implies them",
       [](const ScratchDir& d) {
         // 65536 columns are 65535 main effects and a response. With m main effects the last term
         // index is m + m(m + 1)/2: for 65534 that is 2147450879, which fits a 32-bit int, and for
         // 65535 it is 2147516415, which does not.
         std::string line;
         for (int j = 0; j < 65536; j++) line += j ? " 1" : "1";
         WriteFile(d / "w.txt", line + "\n" + line + "\n");
       },
       R"($LIMIT; "$BIN/trellin-ix" w.txt)", 1,
       "Cannot read data file w.txt: its lines hold 65536 numbers, 65535 main effects; trellin-ix "
       "takes at most 65534",
       "", [](const ScratchDir& d) { Keep(d, {"w.txt"}); }},
      {"20000 main effects need memory for them, not for their 2e8 pairs",
       [](const ScratchDir& d) { WriteFile(d / "w.txt", GaussianData(4, 20001, 3)); },
       R"($LIMIT; "$BIN/trellin-ix" w.txt --quiet --iterations 1 --replicates 1 --max-cycles 1)", 0,
       "", "",
       [](const ScratchDir& d) {
         // The squares count as pairs, so there are 20000 * 20001 / 2 = 200010000 of them. At
         // eight bytes each they would take 1.6e9 bytes, more than the 1.536e9 of the limit, so a
         // table of all pairs cannot be hidden here.
         Keep(d, {"w.txt", "w.txt.20001.3.reg", "w.txt.20001.3.var"});
       }},
      {"a maximum size of all the 665 terms there are costs no memory",
       [](const ScratchDir& d) { WriteFile(d / "x.txt", Example(TRELLIN_IX_DATA_FILE)); },
       R"($LIMIT; "$BIN/trellin-ix" x.txt --max-regressors 665 --quiet)", 0, "", "",
       [](const ScratchDir& d) {
         // 35 main effects and 35 * 36 / 2 = 630 pairs make the 665 terms, and the response is
         // column 36.
         Keep(d, {"x.txt", "x.txt.36.665.reg", "x.txt.36.665.var"});
       }},
      {"... and one beyond them is refused: it would only widen the .reg lines",
       [](const ScratchDir& d) { WriteFile(d / "x.txt", Example(TRELLIN_IX_DATA_FILE)); },
       R"("$BIN/trellin-ix" x.txt --max-regressors 666)", 2, "",
       "trellin-ix: --max-regressors 666: the largest accepted size is 665, the larger of the "
       "observations - 1 (67) and the terms (665)\n",
       [](const ScratchDir& d) { Keep(d, {"x.txt"}); }},
      {"so is a size beyond both observations - 1 and the candidates", example,
       R"(timeout 20 "$BIN/trellin-unbounded" e.txt --max-regressors 2147483647)", 2, "",
       "trellin-unbounded: --max-regressors 2147483647: the largest accepted size is 49, the "
       "larger of the observations - 1 (49) and the candidates (9)\n",
       [](const ScratchDir& d) { Keep(d, {"e.txt"}); }},
      {"... or the end of a range, before any number is read",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", "1 2 3 4 5\n6 7 8 9 x\n"); },
       R"("$BIN/trellin" d.txt --max-regressors 2-5)", 2, "",
       "trellin: --max-regressors 2-5: the largest accepted size is 4, the larger of the "
       "observations - 1 (1) and the candidates (4)\n",
       [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"the candidates beyond observations - 1 stay accepted",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", GaussianData(3, 6, 5)); },
       R"("$BIN/trellin" d.txt --quiet --max-regressors 5)", 0, "", "",
       [](const ScratchDir& d) { Keep(d, {"d.txt", "d.txt.6.5.reg", "d.txt.6.5.var"}); }},
      {"declared dimensions claim no memory before the numbers arrive",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", "1 2 3 4\n"); },
       R"($LIMIT; "$BIN/trellin" d.txt --variables 20000 --samples 20000)", 1,
       "Cannot read data file d.txt: observation 1, variable 5 is missing: the file ends after 4 "
       "numbers.\n",
       "", [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"threads that cannot be started leave fewer threads, a note and the same files", example,
       R"(for run in "--starts 64 --jobs 64" "--stream per-run --responses 1-10 --jobs 64"; do
            rm -f a.* b.*
            (ulimit -s 300000 -v 1000000; "$BIN/trellin-unbounded" e.txt --quiet $run --output-prefix a) || exit
            "$BIN/trellin-unbounded" e.txt --quiet $run --output-prefix b
            for f in a.*; do cmp <(grep -v '^command line' $f) <(grep -v '^command line' b${f#a}) || exit; done
          done)",
       0, "", " threads could be started; the work goes on with ",
       [](const ScratchDir& d) {
         // A thread's default stack follows ulimit -s on Linux, so with 300000 KiB each, at most
         // three fit into 1000000 KiB of address space and most of the 64 requested cannot start.
         // The script leaves the "command line" entries out of its comparison because the prefixes
         // a and b differ there. Temporaries must be gone too.
         for (const std::string& name : d.Entries())
           EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
       },
       true},
      {"running out of memory is one line and exit 1, nothing left behind", nullptr,
       R"(ulimit -v 400000; yes 1 | "$BIN/trellin" /dev/stdin --variables 100000 --samples 100000 --output-prefix o)",
       1, "", "trellin: out of memory allocating the data (",
       [](const ScratchDir& d) { Keep(d, {}); }, true},

      // --- files read wrongly until now --------------------------------------
      {"lone carriage returns end lines",
       [](const ScratchDir& d) {
         // The intact text is written to e.txt before the loop turns each newline into a carriage
         // return for d.txt, so the two files differ in line ends alone and their results must be
         // identical.
         std::string text = Example(TRELLIN_UNBOUNDED_DATA_FILE);
         WriteFile(d / "e.txt", text);
         for (char& c : text)
           if (c == '\n') c = '\r';
         WriteFile(d / "d.txt", text);
       },
       R"("$BIN/trellin-unbounded" d.txt --quiet && "$BIN/trellin-unbounded" e.txt --quiet &&
          cmp d.txt.10.49.reg e.txt.10.49.reg && cmp d.txt.10.49.var e.txt.10.49.var)",
       0, "", "", nullptr},
      {"lines of another count than the declared variables would shift every row", example,
       R"("$BIN/trellin-unbounded" e.txt --variables 9 --samples 50)", 1,
       "Cannot read data file e.txt: its lines hold 10 numbers each, not the 9 of an "
       "observation.\n",
       "", [](const ScratchDir& d) { Keep(d, {"e.txt"}); }},
      {"a number cut short is refused",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", "1 2 3\n4 5 1.5e\n"); },
       R"("$BIN/trellin" d.txt)", 1,
       "Cannot read data file d.txt: observation 2, variable 3 is not a number: '1.5e'.\n", "",
       [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"a file cut inside its last number is refused",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", "1 2 3\n4 5 2.5e+"); },
       R"("$BIN/trellin" d.txt)", 1,
       "Cannot read data file d.txt: observation 2, variable 3 is not a number: '2.5e+'.\n", "",
       nullptr},
      {"/dev/zero with dimensions given is refused at its first byte", nullptr,
       R"($LIMIT; timeout 20 "$BIN/trellin" /dev/zero --variables 3 --samples 2 --output-prefix o)",
       1, "Cannot read data file /dev/zero: observation 1, variable 1 is not a number: '", "",
       [](const ScratchDir& d) { Keep(d, {}); }},
      {"/dev/zero with dimensions inferred is refused, not read for ever", nullptr,
       R"(timeout 20 "$BIN/trellin" /dev/zero --output-prefix o)", 1,
       "Cannot read data file /dev/zero: the dimensions of a pipe or device cannot be taken from "
       "its layout",
       "", nullptr},
      {"a pipe with dimensions inferred is refused, not read twice", example,
       R"(cat e.txt | timeout 20 "$BIN/trellin-unbounded" /dev/stdin --output-prefix o)", 1,
       "Cannot read data file /dev/stdin: the dimensions of a pipe or device cannot be taken from "
       "its layout",
       "", [](const ScratchDir& d) { Keep(d, {"e.txt"}); }},
      {"a fifo and a pipe with dimensions given are read once, as the file", example,
       R"(set -e; "$BIN/trellin-unbounded" e.txt --quiet
          mkfifo f; cat e.txt > f &
          timeout 20 "$BIN/trellin-unbounded" f --variables 10 --samples 50 --quiet
          cat e.txt | "$BIN/trellin-unbounded" /dev/stdin --variables 10 --samples 50 --quiet --output-prefix s
          for x in f s; do cmp $x.10.49.reg e.txt.10.49.reg; cmp $x.10.49.var e.txt.10.49.var; done)",
       0, "", "", nullptr},
      {"a fifo holding a bad token fails at once", nullptr,
       R"(mkfifo f; printf '1 2 x\n' > f & timeout 20 "$BIN/trellin" f --variables 3 --samples 1)",
       1, "Cannot read data file f: observation 1, variable 3 is not a number: 'x'.\n", "",
       nullptr},

      {"names with control characters reach the terminal escaped",
       [](const ScratchDir& d) {
         // The literal is split after \x07 because a hex escape swallows all hex digits that
         // follow, and the b of the column name is one. The script needs the delimiter sh for its
         // raw string, since the )" after printf would end a plain one.
         WriteFile(d / "d.csv",
                   "\x1b[2J\x1b]0;owned\x07" "b,a,\x1b[31my\n1,2,3\n2,1,5\n3,3,2\n4,1,7\n");
       },
       R"sh("$BIN/trellin" d.csv --starts 2 2>e; s=$?; cat e >&2
          if grep -q "$(printf '\033')" e; then exit 3; fi; exit $s)sh",
       0, "",
       "trellin: response \\x1b[31my (column 3), maxRegressors 3: 2 models retained\n"
       "  cycles: 2, 2 (per start), settled",
       [](const ScratchDir& d) {
         // The script keeps standard error in the file e, so that grep can look for a raw escape
         // byte and turn one into exit 3, and then this check can read the same text.
         const std::string err = ReadFile(d / "e");
         EXPECT_NE(err.find("  best model: \\x1b[2J\\x1b]0;owned\\x07b (log score"),
                   std::string::npos)
             << err;
       }},

      // --- output files, signals, failing writes -------------------------------
      {"an output name too long is refused before the search", example,
       R"("$BIN/trellin-unbounded" e.txt --output-prefix )" + kLong, 1,
       "Response [10] maxRegressors [49]\nCannot open file [" + kLong + ".10.49.reg]\n", "",
       [](const ScratchDir& d) { Keep(d, {"e.txt"}); }},
      {"SIGTERM removes the temporaries and ends with 143",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", Example(TRELLIN_DATA_FILE)); },
       R"(set -m; "$BIN/trellin" d.txt --scorer reference --quiet & pid=$!
          sleep 1; kill -TERM $pid; wait $pid)",
       143, "", "", [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"SIGINT removes the temporaries and ends with 130",
       [](const ScratchDir& d) { WriteFile(d / "d.txt", Example(TRELLIN_DATA_FILE)); },
       R"(set -m; "$BIN/trellin" d.txt --scorer reference --quiet & pid=$!
          sleep 1; kill -INT $pid; wait $pid)",
       130, "", "", [](const ScratchDir& d) { Keep(d, {"d.txt"}); }},
      {"a closed standard output is reported; the files are still written", example,
       R"({ sleep 0.5; "$BIN/trellin-unbounded" e.txt; echo $? > status; } | true; cat status)", 0,
       "1\n", "trellin-unbounded: cannot write standard output\n",
       [](const ScratchDir& d) {
         // The half second lets "true" exit first, so the pipe has no reader when the program
         // writes. The pipeline's own status is that of "true", which is why the program's status
         // travels through a file; that file belongs to the expected listing.
         Keep(d, {"e.txt", "e.txt.10.49.reg", "e.txt.10.49.var", "status"});
       }},
      {"a file-size limit fails the write and leaves nothing", example,
       R"(ulimit -f 1; "$BIN/trellin-unbounded" e.txt --quiet)", 1,
       "Cannot write file [e.txt.10.49.reg]\n", "",
       [](const ScratchDir& d) { Keep(d, {"e.txt"}); }},

      // --- a run's files are one set -------------------------------------------
      {"a run removes the files an earlier run with other options left on its names", example,
       R"(set -e; "$BIN/trellin-unbounded" e.txt --quiet --coefficients --report --prior-scale 2
          "$BIN/trellin-unbounded" e.txt --quiet --output-prefix fresh
          "$BIN/trellin-unbounded" e.txt --quiet
          for f in reg var pip.tsv models.tsv summary.tsv; do
            cmp <(grep -v '^command line' e.txt.10.49.$f) <(grep -v '^command line' fresh.10.49.$f)
          done)",
       0, "", "",
       [](const ScratchDir& d) {
         // Entries() is compared in full instead of through Keep, because the files at stake, left
         // by --coefficients and --report, may be .tsv files that Keep ignores. Two prefixes with
         // five files each and the input make eleven names.
         std::set<std::string> entries = {"e.txt"};
         for (const char* p : {"e.txt", "fresh"})
           for (const char* f : {"reg", "var", "pip.tsv", "models.tsv", "summary.tsv"})
             entries.insert(std::string(p) + ".10.49." + f);
         EXPECT_EQ(d.Entries(), entries);
       }},
      {"--skip-existing makes again a run whose set lacks a file its options ask for", example,
       R"(set -e; l="--quiet --responses 9-10 --max-regressors 2 --stream per-run"
          "$BIN/trellin-unbounded" e.txt $l --coefficients
          cp e.txt.9.2.models.tsv models.keep; rm e.txt.9.2.models.tsv e.txt.10.2.coef.tsv
          "$BIN/trellin-unbounded" e.txt $l --coefficients --skip-existing
          cmp e.txt.9.2.models.tsv models.keep; test -e e.txt.10.2.coef.tsv
          "$BIN/trellin-unbounded" e.txt $l --coefficients --report --skip-existing
          "$BIN/trellin-unbounded" e.txt $l --coefficients --report --skip-existing)",
       0, "",
       "trellin-unbounded: --skip-existing: 0 of 2 runs finished already; 2 to make\n"
       "trellin-unbounded: --skip-existing: 0 of 2 runs finished already; 2 to make\n"
       "trellin-unbounded: --skip-existing: 2 of 2 runs finished already; 0 to make\n",
       nullptr},

      // --- files read back: the report's and trellin-merge's inputs ----------
      {"a models file whose size the line does not bear out is refused, not allocated",
       [](const ScratchDir& d) {
         // The models file claims 2000000000 terms and names one. Reserving even one byte per
         // claimed term would break the 1.536e9-byte limit, so an exact message proves the count
         // was checked first. Both inputs are .tsv files, which is why the check expects an empty
         // listing.
         WriteFile(d / "r.pip.tsv", "variable\tname\tpip\n1\tx\t0.5\n");
         WriteFile(d / "r.models.tsv",
                   "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t1\t2000000000\tx\n");
       },
       R"($LIMIT; "$BIN/trellin-report" r)", 1, "",
       "trellin-report: r.models.tsv: line 2: column \"size\": 2000000000, but the line names 1 "
       "term\n",
       [](const ScratchDir& d) { Keep(d, {}); }},
      {"trellin-merge refuses to write over one of its inputs",
       [](const ScratchDir& d) { WriteFile(d / "P.1.3.var", "1\t2\t0.50000\n"); },
       R"("$BIN/trellin-merge" P -o P.1.3.var; s=$?; "$BIN/trellin-merge" P -o P.2.3.var; echo $s $?)",
       0, "2 2\n", "trellin-merge: the output P.1.3.var is a variable file of the prefixes",
       [](const ScratchDir& d) {
         // The input must still hold its original line. The script also tries P.2.3.var, which
         // does not exist yet but has the name of a variable file of prefix P; both attempts exit
         // 2, and the final echo makes the script itself exit 0.
         EXPECT_EQ(ReadFile(d / "P.1.3.var"), "1\t2\t0.50000\n");
         Keep(d, {"P.1.3.var"});
       }},
  };
  // Every path after a search meets the rule of the plain run on data whose
  // every score overflows: the one line, exit 1, no file at all.
  std::vector<std::string> unscored = {"--strategy enumerate", "--swap-pass",
                                       "--complete-window",    "--starts 2",
                                       "--starts 2 --swap-pass", "--starts 2 --complete-window"};
  // Names instead of Keep, so that a stray .tsv file fails the row as well.
  for (const std::string& options : unscored)
    rows.push_back({"... and so does a run with " + options, overflow,
                    R"("$BIN/trellin" d.txt )" + options, 1,
                    "Cannot score response 2: the regression without regressors has no finite "
                    "score",
                    "", [](const ScratchDir& d) { EXPECT_EQ(d.Entries(), Names{"d.txt"}); }});
  // The alternative strategies where no chain moves: the best score is the
  // empty regression's, worked by hand from the score formula (a = 1,
  // d = 2): -n/2 log pi + lgamma((n + 2)/2) - (n + 2)/2 log(1 + y'y), and
  // with an intercept n - 1 for n on the centred y, less 1/2 log n.
  struct Still {
    // what completes the row's name, data is the text of d.txt, options goes at the end of the
    // command line, and best is the score as printed.
    const char* what;
    const char* data;
    const char* options;
    const char* best;
  };
  // For the first case n = 3 and y'y = 14: -1.71710 + lgamma(5/2) - 5/2 log 15 = -1.71710 +
  // 0.28468 - 6.77013 = -8.20254. The second has y'y = 30, so log 31 takes the place of log 15. In
  // the third the centred response is (-1, 0, 1) with y'y = 2, giving -log pi - 2 log 3 - 1/2 log
  // 3 = -3.89126.
  const Still still[] = {
      {"no candidate", "1\n2\n3\n", "", "-8.20254"},
      {"--max-regressors 0", "1 2\n2 1\n3 5\n", "--max-regressors 0", "-10.01738"},
      {"every candidate constant under --intercept", "7 1\n7 2\n7 3\n", "--intercept",
       "-3.89126"},
  };
  // Crosses three data sets with four strategies, twelve rows. The setup lambda captures c by
  // value because it runs after this function has returned and the array is gone; the copied
  // pointers lead to string literals, which stay valid.
  for (const Still& c : still)
    for (const char* strategy : {"gibbs", "metropolis", "shotgun", "reduced-shotgun"})
      rows.push_back({std::string(strategy) + " with " + c.what + " reports the empty model's score",
                      [c](const ScratchDir& d) { WriteFile(d / "d.txt", c.data); },
                      std::string(R"("$BIN/trellin" d.txt --quiet --strategy )") + strategy + " " +
                          c.options,
                      0, std::string("Best score [") + c.best + "]\n", "", nullptr});
#ifdef TRELLIN_MPIEXEC
  // Compiled in when TRELLIN_MPIEXEC is defined. The script starts the program directly, without a
  // launcher.
  rows.push_back({"... and so does trellin-mpi's enumeration", overflow,
                  R"("$BIN/trellin-mpi" d.txt --stream per-run --strategy enumerate)", 1,
                  "Cannot score response 2: the regression without regressors has no finite "
                  "score",
                  "", [](const ScratchDir& d) { EXPECT_EQ(d.Entries(), Names{"d.txt"}); }});
#endif
  return rows;
}

// Lines no run's variable file holds: trellin-merge names the file and the
// line and writes nothing.
std::vector<Row> MergeRows() {
  const struct {
    const char* name;
    const char* lines;  // of P.1.3.var, a run of response 1
    const char* message;
  } cases[] = {
      {"a pip that is not a number", "1\t2\t0.50000\n1\t3\tnan\n",
       "line 2: the pip \"nan\" is not a probability with five decimals"},
      {"a pip above 1", "1\t2\t1.50000\n",
       "line 1: the pip \"1.50000\" is not a probability with five decimals"},
      {"a pip below 0", "1\t2\t-0.50000\n",
       "line 1: the pip \"-0.50000\" is not a probability with five decimals"},
      {"a self-edge", "1\t2\t0.50000\n1\t1\t0.40000\n", "line 2: variable 1 is the response"},
      {"variable 0", "1\t0\t0.50000\n", "line 1: variable 0 is out of range"},
      {"a variable listed twice", "1\t2\t0.50000\n1\t3\t0.40000\n1\t2\t0.50000\n",
       "line 3: variable 2 appears twice (line 1 too)"},
  };
  std::vector<Row> rows;
  for (const auto& c : cases) {
    // A string of its own for the setup lambda to copy, since the lambda outlives the loop and the
    // array.
    const std::string lines = c.lines;
    rows.push_back({c.name,
                    [lines](const ScratchDir& d) {
                      WriteFile(d / "P.1.3.var", lines);
                      // A well-formed second run, so the message has to pick out P.1.3.var among
                      // the inputs.
                      WriteFile(d / "P.2.3.var", "2\t1\t0.90000\n");
                    },
                    R"("$BIN/trellin-merge" P -o net.tsv)", 1, "",
                    std::string("trellin-merge: P.1.3.var: ") + c.message + "\n",
                    [](const ScratchDir& d) { Keep(d, {"P.1.3.var", "P.2.3.var"}); }});
  }
  return rows;
}

TEST(HostileInputs, ClearOutcomeForEveryRow) {
  std::vector<Row> rows = Table();
  for (Row& row : MergeRows()) rows.push_back(std::move(row));
  for (const Row& row : rows) {
    // Puts the row's name into every failure reported below, including those raised inside setup
    // and check.
    SCOPED_TRACE(row.name);
    if (row.needsLimit && kSanitized) continue;
    ScratchDir dir;
    if (row.setup) row.setup(dir);
    const Outcome o = Bash(dir, row.script);
    // Prints both captured streams on a mismatch, since the scratch directories may be the sole
    // other trace of what the program said.
    EXPECT_EQ(o.status, row.status) << "out: " << o.out << "\nerr: " << o.err;
    if (!row.out.empty()) {
      EXPECT_NE(o.out.find(row.out), std::string::npos) << o.out;
    }
    if (!row.err.empty()) {
      EXPECT_NE(o.err.find(row.err), std::string::npos) << o.err;
    }
    // Comes last, while dir still exists.
    if (row.check) row.check(dir);
  }
}

}  // namespace
