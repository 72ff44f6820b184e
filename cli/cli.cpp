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
#include "core/model/enumerate.h"
#include "core/model/modelprior.h"
#include "core/model/terms.h"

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

// What the options give that the dimensions decide on.
struct Pending {
  bool allResponses = false;
  std::vector<ResponseSpan> responses;
  long long sizeA = 0, sizeB = 0;
};

// The options of a program, in the order of the help and of the checks.
std::vector<OptionRow> OptionTable(const ProgramConfig& program, RunSettings& s, Pending& p) {
  const bool ix = program.interactions;
  const long long dimsMax = ix ? INT_MAX - 1LL : INT_MAX;  // trellin-ix reads one column more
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
        WholeRange(1, dimsMax), whole(1, dimsMax, s.variables));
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
        "the 1-based responses: all, or A or A-B, several separated by commas "
        "(1-100,250,9000-9010), made in ascending order (default: the last column)",
        ResponseRange("the variables"),
        [&p](const std::string& t) { return ParseResponses(t, p.allResponses, p.responses); });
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
      "not depend on it (default: the processors divided by the jobs, at least 1; " +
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
                                    "of a run list, no note and no model-size lines on "
                                    "standard error")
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
  const OptionRow* sizes = nullptr;
  const OptionRow* prefix = nullptr;
  const OptionRow* threads = nullptr;
  const OptionRow* jobs = nullptr;
  const OptionRow* shard = nullptr;
  const int defaultThreads = settings.threads;
  for (const OptionRow& row : rows) {
    if (row.name == "--responses") responses = &row;
    if (row.name == "--max-regressors") sizes = &row;
    if (row.name == "--output-prefix") prefix = &row;
    if (row.name == "--threads") threads = &row;
    if (row.name == "--jobs") jobs = &row;
    if (row.name == "--shard") shard = &row;
    if (row.given() && !row.take(row.text))
      return Refuse(program, row.name, row.text, row.accepted);
  }
  if (quiet->count() > 0) settings.quiet = quietFlag;
  if (stats->count() > 0) settings.stats = statsFlag;
  if (complete != nullptr && complete->count() > 0) settings.completeWindow = completeFlag;
  if (swap != nullptr && swap->count() > 0) settings.swapPass = swapFlag;
  if (skip != nullptr && skip->count() > 0) settings.skipExisting = skipFlag;
  for (const Flag& flag : flags)
    if (flag.option->count() > 0) *flag.target = flag.value;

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
    if (!responses->given()) {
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
  } else {
    fputs(result.message.c_str(), stdout);
    if (!result.message.empty() && result.message.back() != '\n') fputc('\n', stdout);
    fflush(stdout);
  }
  return result.status;
}

int ProgramMain(ProgramId id, int argc, char** argv) {
  const ProgramConfig& program = Program(id);
  RunSettings settings = DefaultSettings(program);
  const CliResult cli = ParseCommandLine(argc, argv, program, settings);
  if (cli.status != kCliRun) return PrintCliResult(cli);
  return RunProgram(program, settings);
}

}  // namespace trellin
