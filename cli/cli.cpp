#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/io/datafile.h"
#include "core/model/terms.h"
#include "core/run/signals.h"
#include "core/util.h"

namespace trellin {

namespace {

// More threads than this are refused: a sweep has no use for them.
const int kMaxThreads = 1024;

const char* const kScorerNames[] = {"reference", "fast"};
const char* const kStrategyNames[] = {"hybrid", "gibbs", "metropolis", "shotgun",
                                      "reduced-shotgun"};

std::string WholeRange(long long lo, long long hi) {
  return "accepted values are whole numbers from " + std::to_string(lo) + " to " +
         std::to_string(hi);
}

std::string SizeRange(long long hi) {
  return "accepted values are A or A-B with 0 <= A <= B <= " + std::to_string(hi);
}

std::string ResponseRange(int variables) {
  return "accepted values are A or A-B with 1 <= A <= B <= " + std::to_string(variables) +
         " (the variables)";
}

const char kTermLimit[] = " (the term indices of more main effects' interactions overflow)";
const char kAnyResponses[] = "accepted values are A or A-B with 1 <= A <= B <= the variables";
const char kPositive[] = "accepted values are numbers greater than 0";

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
struct OptionRow {
  std::string name;
  std::string type;
  std::string help;
  std::string accepted;
  std::function<bool(const std::string&)> take;
  std::string text;
  CLI::Option* option = nullptr;
  bool given() const { return option != nullptr && option->count() > 0; }
};

// What the options give that the dimensions decide on.
struct Pending {
  long long responseA = 0, responseB = 0;
  long long sizeA = 0, sizeB = 0;
};

// The options of a program, in the order of the help and of the checks.
std::vector<OptionRow> OptionTable(const ProgramConfig& program, RunSettings& s, Pending& p) {
  const bool ix = program.interactions;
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
    add("--responses", "A[-B]", "the 1-based response range (default: the last column)",
        kAnyResponses, [&p](const std::string& t) {
          return ParseRange(t, p.responseA, p.responseB) && p.responseA >= 1 &&
                 p.responseB >= p.responseA && p.responseB <= INT_MAX;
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
  add("--seed", "N", "seed of the sampler's stream (default: " + std::to_string(s.seed) + ")",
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
        "hybrid, gibbs, metropolis, shotgun or reduced-shotgun; a strategy other than hybrid "
        "prints each run's best score and writes no files (default: hybrid)",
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
  add("--scorer", "S",
      "how the hybrid search scores its moves: reference (the LAPACK path, one thread) or fast "
      "(an incremental Cholesky factor, many times faster) (default: fast)",
      ChoiceList(kScorerNames, 2), [&s](const std::string& t) {
        if (t != kScorerNames[0] && t != kScorerNames[1]) return false;
        s.scorer = t == kScorerNames[0] ? ScorerKind::kReference : ScorerKind::kFast;
        return true;
      });
  add("--threads", "N",
      "threads that score a full sweep with the fast scorer; the output files do not depend on "
      "it (default: the number of processors, " +
          std::to_string(s.threads) + " here)",
      WholeRange(1, kMaxThreads), whole(1, kMaxThreads, s.threads));
  return rows;
}

CliResult DataError(const std::string& message) {
  CliResult result;
  result.status = 1;
  result.message = message;
  return result;
}

}  // namespace

CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                           RunSettings& settings) {
  const bool ix = program.interactions;
  CLI::App app(ix ? "Bayesian variable selection over main effects and their pairwise "
                    "interactions; the last column of the data file is the response."
                  : "Bayesian variable selection in linear regression: a hybrid stochastic "
                    "search for every response and maximum model size.",
               program.name);
  app.allow_extras();
  app.set_version_flag("--version", std::string(program.name) + " " + TRELLIN_VERSION);
  const auto takeLast = CLI::MultiOptionPolicy::TakeLast;

  OptionRow dataFile;
  dataFile.option = app.add_option("DATA_FILE", dataFile.text,
                                   "the data file (default: " + settings.dataFile + ")");
  dataFile.option->multi_option_policy(takeLast);
  Pending pending;
  std::vector<OptionRow> rows = OptionTable(program, settings, pending);
  for (OptionRow& row : rows) {
    row.option = app.add_option(row.name, row.text, row.help)->type_name(row.type);
    row.option->multi_option_policy(takeLast);
  }
  bool statsFlag = false;
  CLI::Option* stats =
      app.add_flag("--stats", statsFlag,
                   "at the end, one line on standard error: the scores computed by the "
                   "searches, the seconds they took and the scores per second")
          ->disable_flag_override();
  bool quietFlag = false;
  CLI::Option* quiet = app.add_flag("--quiet", quietFlag, "no progress lines on standard output")
                           ->disable_flag_override();
  quiet->multi_option_policy(takeLast);
  stats->multi_option_policy(takeLast);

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
  const OptionRow* sizes = nullptr;
  const OptionRow* prefix = nullptr;
  for (const OptionRow& row : rows) {
    if (row.name == "--responses") responses = &row;
    if (row.name == "--max-regressors") sizes = &row;
    if (row.name == "--output-prefix") prefix = &row;
    if (row.given() && !row.take(row.text))
      return Refuse(program, row.name, row.text, row.accepted);
  }
  if (quiet->count() > 0) settings.quiet = quietFlag;
  if (stats->count() > 0) settings.stats = statsFlag;

  // The data file and the dimensions it implies.
  if (dataFile.given()) {
    settings.dataFile = dataFile.text;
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

  // Ranges that depend on the dimensions.
  if (responses != nullptr) {
    if (responses->given()) {
      if (pending.responseB > settings.variables)
        return Refuse(program, "--responses", responses->text, ResponseRange(settings.variables));
      settings.responseMin = static_cast<int>(pending.responseA);
      settings.responseMax = static_cast<int>(pending.responseB);
    } else {
      settings.responseMin = settings.variables;
      settings.responseMax = settings.variables;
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
  return result;
}

int PrintCliResult(const CliResult& result) {
  if (result.status == 2) {
    fprintf(stderr, "%s\n", result.message.c_str());
  } else {
    fputs(result.message.c_str(), stdout);
    if (!result.message.empty() && result.message.back() != '\n') fputc('\n', stdout);
    fflush(stdout);
  }
  return result.status;
}

int ProgramMain(ProgramId id, int argc, char** argv) {
  InstallSignalHandlers();
  const ProgramConfig& program = Program(id);
  int status;
  try {
    RunSettings settings = DefaultSettings(program);
    const CliResult cli = ParseCommandLine(argc, argv, program, settings);
    status = cli.status != kCliRun ? PrintCliResult(cli) : RunProgram(program, settings);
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
