#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/io/datafile.h"
#include "core/io/datakind.h"
#include "core/io/messages.h"
#include "core/io/table.h"
#include "core/model/enumerate.h"
#include "core/model/modelprior.h"
#include "core/model/terms.h"
#include "core/run/named.h"
#include "core/run/signals.h"
#include "core/util.h"

namespace trellin {

namespace {

// More threads than this are refused: a sweep has no use for them.
const int kMaxThreads = 1024;
// More starts than this are refused.
const int kMaxStarts = 100000;

const char* const kScorerNames[] = {"reference", "fast"};
const char* const kStrategyNames[] = {"hybrid",  "gibbs",           "metropolis",
                                      "shotgun", "reduced-shotgun", "enumerate"};

std::string WholeRange(long long lo, long long hi) {
  return "accepted values are whole numbers from " + std::to_string(lo) + " to " +
         std::to_string(hi);
}

std::string SizeRange(long long hi) {
  return "accepted values are A or A-B with 0 <= A <= B <= " + std::to_string(hi);
}

std::string ResponseRange(const std::string& variables) {
  return "accepted values are all, or A or A-B with 1 <= A <= B <= " + variables +
         ", several separated by commas";
}

const char kTermLimit[] = " (the term indices of more main effects' interactions overflow)";
const char kPositive[] = "accepted values are numbers greater than 0";
const char* const kStreamNames[] = {"shared", "per-run"};
const char kShards[] = "accepted values are K/N with 1 <= K <= N <= 2147483647";

std::string ChoiceList(const char* const* names, size_t count) {
  std::string s = "accepted values are";
  for (size_t i = 0; i < count; i++) s += std::string(i == 0 ? " " : ", ") + names[i];
  return s;
}

// "<program>: <option> <value>: <what it accepts>".
CliResult Refuse(const ProgramConfig& program, const std::string& option, const std::string& value,
                 const std::string& accepted) {
  CliResult r;
  r.status = 2;
  r.message = std::string(program.name) + ": " + option + " " + (value.empty() ? "''" : value) +
              ": " + accepted;
  return r;
}

// A whole number in plain decimal, optionally signed, nothing around it.
bool ParseWhole(const std::string& text, long long& value) {
  if (text.empty()) return false;
  const size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits])))
    return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ParseWholeIn(const std::string& text, long long lo, long long hi, long long& value) {
  return ParseWhole(text, value) && value >= lo && value <= hi;
}

bool ParsePositive(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && value > 0.0;
}

// "A" or "A-B" (A may carry a sign, so "-1" reads as a negative A).
bool ParseRange(const std::string& text, long long& a, long long& b) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) {
    if (!ParseWhole(text, a)) return false;
    b = a;
    return true;
  }
  return ParseWhole(text.substr(0, dash), a) && ParseWhole(text.substr(dash + 1), b);
}

// One option of the table: its name, its value's placeholder, its help,
// the one message that says what it accepts, and how a value is taken
// (false: refused with that message).
// A flag (a row with an empty type) takes no value; take("") records it.
struct OptionRow {
  std::string name;
  std::string type;
  std::string help;
  std::string accepted;
  std::function<bool(const std::string&)> take;
  std::string text;
  CLI::Option* option = nullptr;
  bool given() const { return option != nullptr && option->count() > 0; }
  bool flag() const { return type.empty(); }
};

// "all", or a comma-separated list of A or A-B with 1 <= A <= B <= INT_MAX.
bool ParseResponses(const std::string& text, bool& all, std::vector<ResponseSpan>& spans) {
  spans.clear();
  all = text == "all";
  if (all) return true;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    long long a = 0, b = 0;
    if (!ParseRange(item, a, b) || a < 1 || b < a || b > INT_MAX) return false;
    spans.push_back(ResponseSpan{static_cast<int>(a), static_cast<int>(b)});
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// "K/N" with 1 <= K <= N <= INT_MAX.
bool ParseShard(const std::string& text, Shard& shard) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  long long k = 0, n = 0;
  if (!ParseWholeIn(text.substr(0, slash), 1, INT_MAX, k) ||
      !ParseWholeIn(text.substr(slash + 1), 1, INT_MAX, n) || k > n)
    return false;
  shard.index = k;
  shard.count = n;
  return true;
}

// What the options give that the data decide on.
struct Pending {
  bool allResponses = false;
  std::vector<ResponseSpan> responses;
  std::string responsesByName;  // --responses with a name in it, resolved with the data's names
  std::string response;         // --response
  long long sizeA = 0, sizeB = 0;
  TableOptions table;  // how the table reader reads the data
  bool header = false, noHeader = false;
};

const char* const kFormatNames[] = {"csv", "tsv", "ws", "csv2"};

// Text that can only be meant as numbers: digits, signs, dashes, commas,
// blanks.
bool LooksNumeric(const std::string& text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != ',' &&
        !std::isspace(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// The 1-based columns a (and b) that "A" or "A-B" selects, where A and B
// are names or numbers (see ResolveColumn): the whole text as one column
// first, else the one split at a dash whose two sides both name columns.
// Throws InputError when none, or more than one split, selects columns.
void ResolveColumnRange(const std::string& text, const std::vector<std::string>& names, int columns,
                        long long& a, long long& b) {
  try {
    a = b = ResolveColumn(text, names, columns) + 1;
    return;
  } catch (const InputError&) {
    int found = 0;
    for (size_t dash = text.find('-', 1); dash != std::string::npos && dash + 1 < text.size();
         dash = text.find('-', dash + 1)) {
      try {
        const long long left = ResolveColumn(text.substr(0, dash), names, columns) + 1;
        const long long right = ResolveColumn(text.substr(dash + 1), names, columns) + 1;
        if (found++ == 0) {
          a = left;
          b = right;
        }
      } catch (const InputError&) {
      }
    }
    if (found == 0) throw;
    if (found > 1)
      throw InputError("\"" + text + "\" splits into two columns at more than one dash");
    if (a > b)
      throw InputError("the range runs backwards: column " + std::to_string(a) +
                       " comes after column " + std::to_string(b));
  }
}

// The spans of a comma-separated list of names or numbers (A or A-B each).
std::vector<ResponseSpan> ResolveResponseList(const std::string& text,
                                              const std::vector<std::string>& names, int columns) {
  std::vector<ResponseSpan> spans;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    long long a = 0, b = 0;
    ResolveColumnRange(item, names, columns, a, b);
    spans.push_back(ResponseSpan{static_cast<int>(a), static_cast<int>(b)});
    if (comma == std::string::npos) return spans;
    from = comma + 1;
  }
}

// The options of a program, in the order of the help and of the checks.
std::vector<OptionRow> OptionTable(const ProgramConfig& program, RunSettings& s, Pending& p) {
  const bool ix = program.terms.interactions();
  // trellin-ix: the term indices of the interactions must fit an int.
  const long long dimsMax = ix ? kMaxInteractionMainEffects : INT_MAX;
  const long long sizeMax = ix ? kMaxInteractionModelSize : INT_MAX;
  auto whole = [](long long lo, long long hi, int& target) {
    return [lo, hi, &target](const std::string& t) {
      long long n = 0;
      if (!ParseWholeIn(t, lo, hi, n)) return false;
      target = static_cast<int>(n);
      return true;
    };
  };
  auto positive = [](double& target) {
    return [&target](const std::string& t) { return ParsePositive(t, target); };
  };
  std::vector<OptionRow> rows;
  auto add = [&rows](std::string name, std::string type, std::string help, std::string accepted,
                     std::function<bool(const std::string&)> take) {
    OptionRow row;
    row.name = std::move(name);
    row.type = std::move(type);
    row.help = std::move(help);
    row.accepted = std::move(accepted);
    row.take = std::move(take);
    rows.push_back(std::move(row));
  };
  if (ix) {
    add("--main-effects", "N",
        "main effects; the file holds one column more, the response (default: " +
            std::to_string(s.variables) + ", or the data file's columns - 1)",
        WholeRange(1, dimsMax) + kTermLimit, whole(1, dimsMax, s.variables));
  } else {
    add("--variables", "N",
        "variables, the columns of the data file (default: " + std::to_string(s.variables) +
            ", or the numbers on the data file's first line)",
        WholeRange(1, dimsMax), whole(1, dimsMax, s.variables));
  }
  add("--samples", "N",
      "observations (default: " + std::to_string(s.samples) +
          ", or the data file's non-empty lines)",
      WholeRange(1, INT_MAX), whole(1, INT_MAX, s.samples));
  if (!ix) {
    add("--responses", "LIST",
        "the responses: all, or A or A-B, several separated by commas (1-100,250,9000-9010), "
        "1-based column numbers or names where the data have a header, made in ascending order "
        "(default: the last column)",
        ResponseRange("the variables"), [&p](const std::string& t) {
          p.responsesByName.clear();
          // all stands alone: within a list it is malformed.
          if (t != "all" && ("," + t + ",").find(",all,") != std::string::npos) return false;
          if (!LooksNumeric(t) && t != "all") {
            p.responsesByName = t;  // names, resolved once the data are read
            return true;
          }
          return ParseResponses(t, p.allResponses, p.responses);
        });
    add("--response", "NAME",
        "one response: a column's name where the data have a header, or its 1-based number",
        "accepted values are a column's name or 1-based number", [&p](const std::string& t) {
          p.response = t;
          return !t.empty();
        });
  }
  if (ix) {
    add("--max-regressors", "N", "the maximum model size (default: observations - 1)",
        WholeRange(0, sizeMax), [&p, sizeMax](const std::string& t) {
          if (!ParseWholeIn(t, 0, sizeMax, p.sizeA)) return false;
          p.sizeB = p.sizeA;
          return true;
        });
  } else {
    add("--max-regressors", "A[-B]", "the range of maximum model sizes (default: observations - 1)",
        SizeRange(sizeMax), [&p, sizeMax](const std::string& t) {
          return ParseRange(t, p.sizeA, p.sizeB) && p.sizeA >= 0 && p.sizeB >= p.sizeA &&
                 p.sizeB <= sizeMax;
        });
  }
  add("--iterations", "N",
      "iterations of each chain (default: " + std::to_string(s.iterations) + ")",
      WholeRange(1, INT_MAX), whole(1, INT_MAX, s.iterations));
  add("--replicates", "N",
      "replicate chains per cycle (default: " + std::to_string(s.replicates) + ")",
      WholeRange(1, INT_MAX), whole(1, INT_MAX, s.replicates));
  add("--seed", "N",
      "seed of the sampler's stream, or of every run's stream with --stream per-run (default: " +
          std::to_string(s.seed) + ")",
      WholeRange(0, UINT32_MAX), [&s](const std::string& t) {
        long long n = 0;
        if (!ParseWholeIn(t, 0, UINT32_MAX, n)) return false;
        s.seed = static_cast<uint32_t>(n);
        return true;
      });
  add("--prior-scale", "A",
      "prior scale a, > 0 (default: " + CLI::detail::to_string(s.priorScale) + ")", kPositive,
      positive(s.priorScale));
  add("--prior-degrees", "D",
      "prior degrees of freedom, > 0 (default: " + CLI::detail::to_string(s.priorDegrees) + ")",
      kPositive, positive(s.priorDegrees));
  add("--max-cycles", "N",
      "stop a search after N cycles even when its probabilities have not settled; 0: cycle "
      "until they do (default: 0)",
      WholeRange(0, INT_MAX), whole(0, INT_MAX, s.maxCycles));
  add("--output-prefix", "P",
      "output files are P.R.M.reg and P.R.M.var (default: the data file path)",
      "accepted values are non-empty paths", [&s](const std::string& t) {
        s.outputPrefix = t;
        return !t.empty();
      });
  if (!ix) {
    const size_t count = sizeof kStrategyNames / sizeof kStrategyNames[0];
    add("--strategy", "S",
        "hybrid, gibbs, metropolis, shotgun, reduced-shotgun or enumerate; gibbs, metropolis, "
        "shotgun and reduced-shotgun print each run's best score and write no files; enumerate "
        "scores every set up to the maximum size (at most 2^30 sets) and writes the exact "
        "window's files and the coefficient files (default: hybrid)",
        ChoiceList(kStrategyNames, count), [&s, count](const std::string& t) {
          for (size_t i = 0; i < count; i++) {
            if (t == kStrategyNames[i]) {
              s.strategy = static_cast<Strategy>(i);
              return true;
            }
          }
          return false;
        });
  }
  if (!ix) {
    add("--complete-max-scores", "N",
        "with --complete-window, the most scores the completion may compute (default: as many "
        "as the search took)",
        WholeRange(1, LLONG_MAX), [&s](const std::string& t) {
          long long n = 0;
          if (!ParseWholeIn(t, 1, LLONG_MAX, n)) return false;
          s.completeMaxScores = n;
          return true;
        });
  }
  add("--model-prior", "P",
      "the prior over the models: uniform (every model alike), binomial:P (each candidate in "
      "with probability P) or beta-binomial[:A,B] (P itself Beta(A, B), default A = B = 1: the "
      "multiplicity correction); the searches rank and weigh models by log marginal likelihood "
      "+ log prior (default: uniform)",
      kModelPriorAccepted,
      [&s](const std::string& t) { return ParseModelPrior(t, &s.inference.modelPrior, nullptr); });
  add("--window", "F",
      std::string("keep the models within a factor F of the best model's posterior (exp(score - "
                  "best) > 1/F); the run summary states the window's share of the posterior "
                  "mass, ") +
          (ix ? "" : "exact with --strategy enumerate and otherwise ") +
          "estimated from the models the search visited beyond the window (default: 10)",
      "accepted values are numbers greater than 1", [&s](const std::string& t) {
        double f = 0.0;
        if (!ParsePositive(t, f) || !(f > 1.0)) return false;
        s.window = f;
        return true;
      });
  add("--scorer", "S",
      "how the hybrid search scores its moves: reference (the LAPACK path, one thread) or fast "
      "(an incremental Cholesky factor, many times faster) (default: fast)",
      ChoiceList(kScorerNames, 2), [&s](const std::string& t) {
        if (t != kScorerNames[0] && t != kScorerNames[1]) return false;
        s.scorer = t == kScorerNames[0] ? ScorerKind::kReference : ScorerKind::kFast;
        return true;
      });
  add("--threads", "N",
      "threads that score a full sweep with the fast scorer, in each job; the output files do "
      "not depend on it (default: the processors this process may run on divided by the jobs, "
      "at least 1; " +
          std::to_string(s.threads) + " here for one job)",
      WholeRange(1, kMaxThreads), whole(1, kMaxThreads, s.threads));
  if (!ix) {
    add("--stream", "S",
        "shared: one random stream continued by every run in list order; per-run: every "
        "(response, size) run its own stream, seeded from --seed, the response and the size, so "
        "that a run's files do not depend on the other runs, their order, the jobs or the shards "
        "(default: shared)",
        ChoiceList(kStreamNames, 2), [&s](const std::string& t) {
          if (t != kStreamNames[0] && t != kStreamNames[1]) return false;
          s.stream = t == kStreamNames[0] ? StreamKind::kShared : StreamKind::kPerRun;
          return true;
        });
    if (!program.distributed) {
      add("--jobs", "N",
          "searches at once, on threads sharing one copy of the data; more than 1 needs --stream "
          "per-run; all: the number of processors (default: 1)",
          WholeRange(1, kMaxThreads) + ", or all", [&s](const std::string& t) {
            if (t == "all") {
              s.jobs = DefaultThreads();
              return true;
            }
            long long n = 0;
            if (!ParseWholeIn(t, 1, kMaxThreads, n)) return false;
            s.jobs = static_cast<int>(n);
            return true;
          });
    }
    add("--starts", "N",
        "independent searches of each run, each with a stream of its own from the seed, their "
        "windows merged before the probabilities are taken; a line on standard error says how "
        "far they part; runs on --jobs threads (default: 1, the one search)",
        WholeRange(1, kMaxStarts), whole(1, kMaxStarts, s.starts));
    add("--shard", "K/N",
        "make only the K-th of N parts of the run list (every N-th run from the K-th); the "
        "parts' files together are those of the whole list; needs --stream per-run (default: "
        "1/1)",
        kShards, [&s](const std::string& t) { return ParseShard(t, s.shard); });
  }
  // How the data are read; any of these sends the data to the table reader.
  add("--format", "F",
      "csv, tsv or ws (white space), or csv2 (semicolons between fields and decimal commas, as "
      "R's write.csv2 writes): how the fields of the data are separated (default: detected "
      "from the first line)",
      ChoiceList(kFormatNames, 4), [&p](const std::string& t) {
        const TableFormat formats[] = {TableFormat::kCsv, TableFormat::kTsv,
                                       TableFormat::kWhitespace, TableFormat::kCsv2};
        for (int i = 0; i < 4; i++) {
          if (t == kFormatNames[i]) {
            p.table.format = formats[i];
            return true;
          }
        }
        return false;
      });
  add("--header", "", "the first line names the variables (default: detected)", "",
      [&p](const std::string&) { return p.header = true; });
  add("--no-header", "", "the first line holds data, not names", "",
      [&p](const std::string&) { return p.noHeader = true; });
  add("--row-names", "", "the first column names the observations; it is not a variable", "",
      [&p](const std::string&) { return p.table.rowNames = true; });
  add("--transpose", "",
      "the data hold variables in rows and observations in columns (genes x samples): each line "
      "is one variable, named by its first field when that is not a number (else numbered in "
      "line order, or named with --row-names); a first line of names names the observations, "
      "and may leave out the names' column",
      "", [&p](const std::string&) { return p.table.transpose = true; });
  add("--unique-names", "",
      "rename the later copies of a variable's name NAME.1, NAME.2, ... (as R's make.unique "
      "does) and say how many; without it two variables of one name are refused",
      "", [&p](const std::string&) { return p.table.uniqueNames = true; });
  add("--drop-missing", "",
      "drop the observations that have a missing value (NA, an empty field, nan) and say how "
      "many; without it a missing value is refused",
      "", [&p](const std::string&) { return p.table.dropMissing = true; });
  add("--report", "",
      "after each run write the HTML report P.R.M.report.html (as trellin-report P.R.M does)", "",
      [&s](const std::string&) { return s.report = true; });
  return rows;
}

CliResult DataError(const std::string& message) {
  CliResult result;
  result.status = 1;
  result.message = message;
  return result;
}

// text as lines of at most width characters after an indent of two.
std::string Wrap(const std::string& text, size_t width = 76) {
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += "  " + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) out += "  " + line + "\n";
  return out;
}

// The part of --help after the options: the input, the output files' names
// and the exit statuses.
std::string HelpFooter(const ProgramConfig& program) {
  const bool ix = program.terms.interactions();
  std::string input =
      "DATA_FILE holds one observation per line and one variable per column: comma-separated "
      "(CSV), tab-separated (TSV) or separated by white space, detected from the file or named "
      "with --format (csv2: semicolons and decimal commas, detected when the first line is "
      "separated by semicolons). A first line of names is detected (or --header, --no-header); "
      "--row-names when the first column names the observations; --transpose for variables in "
      "rows (genes x samples), their names in the first column when it is not numeric. Two "
      "variables of one name are refused (--unique-names renames the later copies). "
      "gzip-compressed files are read as they are; - reads standard input. A missing "
      "value (NA, an empty field, nan) is refused unless --drop-missing. A file of plain numbers "
      "without a header is read as numbers separated by any white space, one observation after "
      "another.";
  input += ix ? " The last column is the response; the others are the main effects."
              : " Any column may be the response (--responses, --response); the last is the "
                "default.";
  const std::string output =
      std::string(
          "Each run writes P.R.M.reg (the retained models) and P.R.M.var (the inclusion "
          "probabilities of 0.001 and more), with column numbers, and beside them "
          "P.R.M.pip.tsv (every ") +
      (ix ? "term's" : "variable's") +
      " inclusion probability), P.R.M.models.tsv (the retained models) and P.R.M.summary.tsv "
      "(the run's settings and findings), with names. P is --output-prefix (default: the data "
      "file's path), R the response's 1-based column number and M the maximum model size "
      "(maxRegressors). A summary of each run goes to standard error (not with --quiet).";
  const std::string status =
      "0 when every run wrote its files, and after --help and --version; 1 when the data cannot "
      "be read or an output file cannot be written (one line on standard output and on "
      "standard error); 2 when the command line is refused (one line on standard error).";
  return "Input:\n" + Wrap(input) + "\nOutput:\n" + Wrap(output) + "\nExit status:\n" +
         Wrap(status);
}

}  // namespace

CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                           RunSettings& settings) {
  const bool ix = program.terms.interactions();
  CLI::App app(ix ? "Bayesian variable selection over main effects and their pairwise "
                    "interactions; the last column of the data file is the response."
                  : "Bayesian variable selection in linear regression: a hybrid stochastic "
                    "search for every response and maximum model size.",
               program.name);
  app.allow_extras();
  app.set_version_flag("--version", std::string(program.name) + " " + TRELLIN_VERSION);
  app.footer(HelpFooter(program));
  const auto takeLast = CLI::MultiOptionPolicy::TakeLast;

  OptionRow dataFile;
  dataFile.option =
      app.add_option("DATA_FILE", dataFile.text,
                     "the data file, - for standard input (default: " + settings.dataFile + ")");
  dataFile.option->multi_option_policy(takeLast);
  Pending pending;
  std::vector<OptionRow> rows = OptionTable(program, settings, pending);
  for (OptionRow& row : rows) {
    if (row.flag()) {
      row.option = app.add_flag(row.name)->description(row.help)->disable_flag_override();
    } else {
      row.option = app.add_option(row.name, row.text, row.help)->type_name(row.type);
    }
    row.option->multi_option_policy(takeLast);
  }
  bool statsFlag = false;
  CLI::Option* stats =
      app.add_flag("--stats", statsFlag,
                   "at the end, one line on standard error: the scores computed by the "
                   "searches, the seconds they took and the scores per second")
          ->disable_flag_override();
  bool completeFlag = false, swapFlag = false;
  CLI::Option* complete = nullptr;
  CLI::Option* swap = nullptr;
  if (!ix) {
    complete = app.add_flag("--complete-window", completeFlag,
                            "after each search settles, score every one-variable neighbour (add, "
                            "drop, swap) of every retained model and keep those in the window, "
                            "until a pass adds nothing; one line on standard error reports it")
                   ->disable_flag_override();
    complete->multi_option_policy(takeLast);
    swap = app.add_flag("--swap-pass", swapFlag,
                        "after each search settles, move from the best model to its best add, "
                        "drop or swap neighbour while that scores higher, so that the best "
                        "model reported is a local optimum; one line on standard error reports it")
               ->disable_flag_override();
    swap->multi_option_policy(takeLast);
  }
  bool quietFlag = false;
  CLI::Option* quiet = app.add_flag("--quiet", quietFlag,
                                    "no progress lines on standard output; no progress meter "
                                    "of a run list, no run summary, no note and no "
                                    "model-size lines on standard error")
                           ->disable_flag_override();
  quiet->multi_option_policy(takeLast);
  stats->multi_option_policy(takeLast);
  bool skipFlag = false;
  CLI::Option* skip = nullptr;
  if (!ix) {
    skip = app.add_flag("--skip-existing", skipFlag,
                        "skip every run whose .reg and .var files both exist (finished); needs "
                        "--stream per-run")
               ->disable_flag_override();
    skip->multi_option_policy(takeLast);
  }
  // The inference flags.
  struct Flag {
    const char* name;
    const char* help;
    bool* target;
    bool value = false;
    CLI::Option* option = nullptr;
  };
  Flag flags[] = {
      {"--intercept",
       "a flat prior on an intercept, integrated out: every column is centred once after reading "
       "and the score takes n - 1 observations",
       &settings.inference.intercept},
      {"--standardize",
       "every column, the response included, scaled to unit population variance (after "
       "centring with --intercept), so that the results do not depend on units; coefficients "
       "are reported in the data's units",
       &settings.inference.standardize},
      {"--coefficients",
       "also write P.R.M.coef.tsv (every candidate's inclusion probability and model-averaged "
       "coefficient) and P.R.M.size.tsv (the posterior of the model size), and print the mean "
       "model size on standard error",
       &settings.inference.coefficients},
  };
  for (Flag& flag : flags) {
    flag.option = app.add_flag(flag.name, flag.value, flag.help)->disable_flag_override();
    flag.option->multi_option_policy(takeLast);
  }

  CliResult result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    result.status = 0;
    result.message = app.help();
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.status = 0;
    result.message = std::string(e.what()) + "\n";
    return result;
  } catch (const CLI::ParseError& e) {
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    result.status = 2;
    result.message = std::string(program.name) + ": " + what;
    if (what.find("flag override") != std::string::npos)  // "--quiet=..."
      result.message =
          std::string(program.name) + ": --" + what.substr(0, what.find(' ')) + ": takes no value";
    for (const OptionRow& row : rows)
      if (row.name == name)
        result.message =
            std::string(program.name) + ": " + name + ": a value is required; " + row.accepted;
    return result;
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    result.status = 2;
    if (extra.size() > 1 && extra[0] == '-')
      result.message = std::string(program.name) + ": " + extra + ": unknown option (see --help)";
    else
      result.message = std::string(program.name) + ": " + extra +
                       ": unexpected argument; accepted is one DATA_FILE";
    return result;
  }

  // Values that need no data: checked first, in the order of the help.
  const OptionRow* dims = &rows[0];
  const OptionRow* samples = &rows[1];
  const OptionRow* responses = nullptr;
  const OptionRow* response = nullptr;
  const OptionRow* sizes = nullptr;
  const OptionRow* prefix = nullptr;
  const OptionRow* threads = nullptr;
  const OptionRow* jobs = nullptr;
  const OptionRow* shard = nullptr;
  const int defaultThreads = settings.threads;
  bool inputOption = false;  // an option of the table reader
  for (const OptionRow& row : rows) {
    if (row.name == "--responses") responses = &row;
    if (row.name == "--response") response = &row;
    if (row.name == "--max-regressors") sizes = &row;
    if (row.name == "--output-prefix") prefix = &row;
    if (row.name == "--threads") threads = &row;
    if (row.name == "--jobs") jobs = &row;
    if (row.name == "--shard") shard = &row;
    if (row.given() && !row.take(row.text))
      return Refuse(program, row.name, row.text, row.accepted);
    if (row.given() &&
        (row.name == "--format" || row.name == "--header" || row.name == "--no-header" ||
         row.name == "--row-names" || row.name == "--transpose" || row.name == "--drop-missing" ||
         row.name == "--unique-names"))
      inputOption = true;
  }
  if (quiet->count() > 0) settings.quiet = quietFlag;
  if (stats->count() > 0) settings.stats = statsFlag;
  if (complete != nullptr && complete->count() > 0) settings.completeWindow = completeFlag;
  if (swap != nullptr && swap->count() > 0) settings.swapPass = swapFlag;
  if (skip != nullptr && skip->count() > 0) settings.skipExisting = skipFlag;
  for (const Flag& flag : flags)
    if (flag.option->count() > 0) *flag.target = flag.value;
  if (pending.header && pending.noHeader) {
    result.status = 2;
    result.message = std::string(program.name) + ": --header and --no-header: give one of them";
    return result;
  }
  pending.table.header = pending.header     ? Tristate::kYes
                         : pending.noHeader ? Tristate::kNo
                                            : Tristate::kAuto;
  if (response != nullptr && response->given() && responses->given()) {
    result.status = 2;
    result.message = std::string(program.name) + ": --response and --responses: give one of them";
    return result;
  }

  // What needs the per-run stream: with the shared stream every run
  // continues the one before it.
  if (settings.stream == StreamKind::kShared) {
    if (program.distributed)
      return Refuse(
          program, "--stream", "shared (the default)",
          std::string(program.name) + " spreads the runs over processes; accepted is per-run");
    if (settings.jobs > 1 && settings.starts == 1)
      return Refuse(program, "--jobs", jobs->text,
                    "more than one job needs --stream per-run or --starts");
    if (settings.shard.count > 1)
      return Refuse(program, "--shard", shard->text,
                    "a part of the run list needs --stream per-run");
    if (settings.skipExisting) {
      CliResult r;
      r.status = 2;
      r.message = std::string(program.name) +
                  ": --skip-existing: needs --stream per-run (with the shared stream a skipped "
                  "run would change the runs after it)";
      return r;
    }
  }
  // Jobs share the processors: by default each job's sweeps get its share.
  if (threads != nullptr && !threads->given())
    settings.threads = defaultThreads / settings.jobs > 1 ? defaultThreads / settings.jobs : 1;

  // The data file and the dimensions it implies. A file of plain numbers
  // goes to the plain reader (which reads it again in RunProgram); anything
  // else is read here, once, by the table reader.
  if (dataFile.given()) settings.dataFile = dataFile.text;
  std::vector<std::string> names;  // the variables' names, when the data have them
  const bool useTable = inputOption || settings.dataFile == "-" ||
                        (dataFile.given() && !IsPlainNumbersFile(settings.dataFile));
  if (useTable) {
    Table table;
    try {
      table = ReadTable(settings.dataFile, pending.table);
    } catch (const InputError& e) {
      return DataError(std::string(program.name) + ": " + e.what());
    } catch (const std::bad_alloc&) {
      return DataError(std::string(program.name) + ": " + settings.dataFile +
                       ": not enough memory to read it");
    }
    const std::string source = settings.dataFile == "-" ? "standard input" : settings.dataFile;
    const int read = table.rows;
    if (pending.table.dropMissing) {
      // Every column is used: each is a candidate or the response.
      DropMissingRows(table, {});
      result.notice = std::string(program.name) + ": --drop-missing: dropped " +
                      std::to_string(table.droppedRows) + " of " + std::to_string(read) +
                      (read == 1 ? " observation" : " observations") + " with a missing value; " +
                      std::to_string(table.rows) + " remain";
      if (table.rows == 0)
        return DataError(std::string(program.name) + ": " + source +
                         ": every observation has a missing value");
    }
    if (pending.table.uniqueNames)
      result.notice += std::string(result.notice.empty() ? "" : "\n") + program.name +
                       ": --unique-names: renamed " + std::to_string(table.renamedNames) +
                       (table.renamedNames == 1 ? " variable" : " variables") +
                       (table.renamedNames > 0 ? " (the later copies of a name, NAME.1, NAME.2, ...)"
                                               : "; the names were unique");
    const long long inferred = ix ? table.cols - 1LL : table.cols;
    const std::string columnsText =
        std::to_string(table.cols) + (table.cols == 1 ? " variable" : " variables");
    if (ix && inferred < 1)
      return DataError(std::string(program.name) + ": " + source + ": the data hold " +
                       columnsText + "; trellin-ix needs the main effects and the response");
    if (dims->given() && settings.variables != inferred)
      return DataError(std::string(program.name) + ": " + source + ": the data hold " +
                       columnsText + ", not the " +
                       std::to_string(ix ? settings.variables + 1LL : settings.variables) +
                       " that " + dims->name + " " + dims->text + " implies");
    if (samples->given() && settings.samples != table.rows)
      return DataError(std::string(program.name) + ": " + source + ": the data hold " +
                       std::to_string(table.rows) + " observations, not the " + samples->text +
                       " that --samples names");
    settings.variables = static_cast<int>(inferred);
    settings.samples = table.rows;
    names = table.colNames;
    settings.table = std::make_shared<const Table>(std::move(table));
  } else if (dataFile.given()) {
    if (!dims->given() || !samples->given()) {
      int lines = 0, columns = 0;
      std::string message;
      if (InferDimensions(dataFile.text, lines, columns, message) != 0) return DataError(message);
      const long long inferred = ix ? columns - 1LL : columns;
      if (ix && inferred < 1)
        return DataError("Cannot read data file " + dataFile.text +
                         ": its lines hold 1 number; it needs the main effects and the response.");
      if (ix && inferred > kMaxInteractionMainEffects)
        return DataError("Cannot read data file " + dataFile.text + ": its lines hold " +
                         Numbers(columns) + ", " + std::to_string(inferred) +
                         " main effects; trellin-ix takes at most " +
                         std::to_string(kMaxInteractionMainEffects) + kTermLimit + ".");
      if (dims->given() && settings.variables != inferred)
        return DataError("Cannot read data file " + dataFile.text + ": its lines hold " +
                         Numbers(columns) + ", not the " +
                         std::to_string(ix ? settings.variables + 1LL : settings.variables) +
                         " that " + dims->name + " " + dims->text + " implies.");
      settings.variables = static_cast<int>(inferred);
      if (!samples->given()) settings.samples = lines;
    }
  }

  // Ranges that depend on the dimensions and the names.
  if (responses != nullptr) {
    if (response->given() || !pending.responsesByName.empty()) {
      const OptionRow* given = response->given() ? response : responses;
      try {
        if (response->given()) {
          const int column = ResolveColumn(pending.response, names, settings.variables) + 1;
          settings.responses = {ResponseSpan{column, column}};
        } else {
          settings.responses =
              NormalSpans(ResolveResponseList(pending.responsesByName, names, settings.variables));
        }
      } catch (const InputError& e) {
        return Refuse(program, given->name, given->text, e.what());
      }
    } else if (!responses->given()) {
      settings.responses = {ResponseSpan{settings.variables, settings.variables}};
    } else if (pending.allResponses) {
      settings.responses = {ResponseSpan{1, settings.variables}};
    } else {
      for (const ResponseSpan& span : pending.responses)
        if (span.last > settings.variables)
          return Refuse(program, "--responses", responses->text,
                        ResponseRange(std::to_string(settings.variables) + " (the variables)"));
      settings.responses = NormalSpans(pending.responses);
    }
  }
  if (sizes->given()) {
    settings.maxRegressorsMin = static_cast<int>(pending.sizeA);
    settings.maxRegressorsMax = static_cast<int>(pending.sizeB);
  } else {
    const long long size = settings.samples - 1LL;
    const long long sizeMax = ix ? kMaxInteractionModelSize : INT_MAX;
    if (size > sizeMax)
      return Refuse(program, "--max-regressors", std::to_string(size) + " (observations - 1)",
                    sizes->accepted);
    settings.maxRegressorsMin = static_cast<int>(size);
    settings.maxRegressorsMax = static_cast<int>(size);
  }
  if (!prefix->given()) settings.outputPrefix = settings.dataFile;
  if (!ix && settings.stream == StreamKind::kPerRun) {
    // The per-run list is laid out in memory.
    const RunList list(settings.responses, settings.maxRegressorsMin, settings.maxRegressorsMax);
    if (list.size() > kMaxRunList) {
      const bool bySize = list.sizes() > 1;
      return Refuse(program, bySize ? "--max-regressors" : "--responses",
                    bySize ? sizes->text : responses->text,
                    "with --stream per-run a run list holds at most " +
                        std::to_string(kMaxRunList) + " runs (responses x sizes)");
    }
  }
  // An exact enumeration above the limit is refused before the data are read.
  std::string tooMany;
  if (!ix && settings.strategy == Strategy::kEnumerate &&
      !CheckEnumerationSize(settings.variables - 1, settings.maxRegressorsMax, &tooMany))
    return Refuse(program, "--strategy", "enumerate", tooMany);
  return result;
}

int PrintCliResult(const CliResult& result) {
  if (result.status == 2) {
    fprintf(stderr, "%s\n", result.message.c_str());
  } else if (result.status == 1) {
    std::string line = result.message;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    PrintErrorLine(line);
  } else {
    fputs(result.message.c_str(), stdout);
    if (!result.message.empty() && result.message.back() != '\n') fputc('\n', stdout);
    fflush(stdout);
  }
  return result.status;
}

int ProgramMain(ProgramId id, int argc, char** argv) {
  // Progress lines reach a file or a pipe as they are written.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  InstallSignalHandlers();
  const ProgramConfig& program = Program(id);
  int status;
  try {
    RunSettings settings = DefaultSettings(program);
    const CliResult cli = ParseCommandLine(argc, argv, program, settings);
    if (cli.status != kCliRun) {
      status = PrintCliResult(cli);
    } else {
      if (!cli.notice.empty()) fprintf(stderr, "%s\n", cli.notice.c_str());
      status = RunProgram(program, settings, NamedResultsObserver(program, settings));
    }
  } catch (const Error& e) {
    // The one place a failure of the core ends a program: its message
    // where the programs print it, and its status.
    PrintError(e);
    return e.status();
  } catch (const std::bad_alloc& e) {
    // Every file of the run that was being written is gone with the stack.
    fflush(stdout);
    const OutOfMemory* known = dynamic_cast<const OutOfMemory*>(&e);
    const size_t bytes = LastFailedAllocation();
    const std::string what = known != nullptr ? known->what()
                             : bytes > 0      ? "out of memory allocating " + Bytes(bytes)
                                              : "out of memory";
    fprintf(stderr, "%s: %s\n", program.name, what.c_str());
    return 1;
  }
  // Standard output that could not be written (a closed pipe, a full disk)
  // is a failed run too.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write standard output\n", program.name);
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace trellin
