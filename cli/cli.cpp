/*
 * Turns an argument vector into run settings and carries the program through to its exit status.
 * The options form a table of rows, each with its help, the message saying what it accepts and a
 * closure that checks a text and stores it in RunSettings or CommandLine. CLI11 only splits the
 * arguments and keeps the texts; ParseCommandLine then runs the closures of the options given, and
 * ReadCommandLine passes the outcome to ResolveCommandLine. ProgramMain starts from the defaults,
 * calls ReadCommandLine, and either prints its result or starts the run. The closures refer to the
 * settings by reference, so the settings must outlive the table.
 */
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

#include "cli/signals.h"
#include "core/io/datafile.h"
#include "core/io/datakind.h"
#include "core/io/messages.h"
#include "core/io/table.h"
#include "core/model/enumerate.h"
#include "core/model/modelprior.h"
#include "core/model/terms.h"
#include "core/run/named.h"
#include "core/run/presets.h"
#include "core/run/resolve.h"
#include "core/search/evidence.h"
#include "core/util.h"

namespace trellin {

namespace {

// More threads than this are refused: a sweep has no use for them.
const int kMaxThreads = 1024;
// More starts than this are refused.
const int kMaxStarts = 100000;

// The --scorer row tells the two apart by position: index 0 selects kReference and any other
// accepted name kFast, so the names may not change places.
const char* const kScorerNames[] = {"reference", "fast"};
// A name's index here is cast straight to Strategy, so the order must be that of the enumerators.
// A name added in the middle would silently shift the meaning of those after it.
const char* const kStrategyNames[] = {"hybrid",  "gibbs",           "metropolis",
                                      "shotgun", "reduced-shotgun", "enumerate"};

const char kPositive[] = "accepted values are numbers greater than 0";
// Index 0 selects StreamKind::kShared and index 1 kPerRun in the --stream row; the order carries
// the meaning.
const char* const kStreamNames[] = {"shared", "per-run"};
// The number in this text is INT_MAX, the limit ParseShard applies; the two must change together.
const char kShards[] = "accepted values are K/N with 1 <= K <= N <= 2147483647";

// Builds the message from the same array that the check walks, so the two cannot drift apart. For
// kStreamNames with a count of 2 it gives "accepted values are shared, per-run".
std::string ChoiceList(const char* const* names, size_t count) {
  std::string s = "accepted values are";
  for (size_t i = 0; i < count; i++) s += std::string(i == 0 ? " " : ", ") + names[i];
  return s;
}

// A whole number in plain decimal, optionally signed, nothing around it.
bool ParseWhole(const std::string& text, long long& value) {
  // strtoll skips leading blanks by itself, so the first character after an optional sign is
  // tested here. That refuses " 5", "+ 5" and a lone "-", whose digit position 1 is not below its
  // size of 1.
  if (text.empty()) return false;
  const size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits])))
    return false;
  // strtoll sets errno on overflow but does not clear it on success, so a stale value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // Stopping at the terminator is what refuses "12x". The value has been written by then, so after
  // a false return it may hold 12; callers must go by the result and not by the value.
  return errno == 0 && *end == '\0';
}

// The range is checked after the value has been stored, so a number out of range is left in value
// when this returns false. The bounds are inclusive.
bool ParseWholeIn(const std::string& text, long long lo, long long hi, long long& value) {
  return ParseWhole(text, value) && value >= lo && value <= hi;
}

// strtod takes more than plain numbers: "inf" and "nan" parse to the end of the text and are
// refused by isfinite, while 1e999 is refused through errno. The final test refuses 0 and negative
// numbers. As in ParseWhole, value is overwritten even when the text is refused.
bool ParsePositive(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && value > 0.0;
}

// "A" or "A-B" (A may carry a sign, so "-1" reads as a negative A).
bool ParseRange(const std::string& text, long long& a, long long& b) {
  // The search starts at position 1 so that a sign on A is not taken for the separator. "3-7"
  // splits at 1 into 3 and 7; "-1" has no later dash and becomes the single value a = b = -1,
  // which callers refuse by their own lower bound.
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) {
    if (!ParseWhole(text, a)) return false;
    b = a;
    return true;
  }
  // An empty half, as in "5-", fails in ParseWhole. Neither the order of the ends nor their limits
  // are checked here; ParseResponses and the --max-regressors row do that.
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
  // Shown when take refuses a value, and also when CLI11 finds the value absent, so it should read
  // as a complete statement of what is allowed.
  std::string accepted;
  // Called by ParseCommandLine only for options that were given, and once for each, with the last
  // text given. It may write its target before returning false; the refusal then ends the command
  // line before a run.
  std::function<bool(const std::string&)> take;
  // CLI11 is given a reference to this string and writes the raw value into it while parsing, so
  // the row must stay at its address once it is registered. For a flag it stays empty.
  std::string text;
  // Set when ParseCommandLine registers the row, and null before that, which given() reads as not
  // given. The CLI::App owns the object, so given() may be called only while the app lives.
  CLI::Option* option = nullptr;
  bool input = false;  // an option of the table reader
  bool optionalValue = false;  // may be given without its value (take sees "")
  bool given() const { return option != nullptr && option->count() > 0; }
  bool flag() const { return type.empty(); }
};

// "all", or a comma-separated list of A or A-B with 1 <= A <= B <= INT_MAX.
bool ParseResponses(const std::string& text, bool& all, std::vector<ResponseSpan>& spans) {
  // Both outputs are reset first, so nothing of an earlier call remains. When the list is refused,
  // spans may hold the items that came before the bad one.
  spans.clear();
  all = text == "all";
  if (all) return true;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    // Without a further comma the count is npos and substr takes the rest of the text. "1-100,250"
    // gives the spans 1 to 100 and 250 to 250. An empty item, from an empty text or a trailing
    // comma, is refused by ParseRange.
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    long long a = 0, b = 0;
    // These limits also make the casts below lossless. Overlapping and repeated spans are let
    // through and kept in the order given.
    if (!ParseRange(item, a, b) || a < 1 || b < a || b > INT_MAX) return false;
    spans.push_back(ResponseSpan{static_cast<int>(a), static_cast<int>(b)});
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// "K/N" with 1 <= K <= N <= INT_MAX.
bool ParseShard(const std::string& text, Shard& shard) {
  // The text splits at the first slash, so "1/2/3" leaves "2/3" for N, which is not a whole number
  // and is refused. The shard is written only after both numbers and their order have passed;
  // "2/3" stores index 2 and count 3.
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

// Parallel to the formats array in the --format row: the entry at each index there is the format
// this name selects, so a new name needs its entry at the same place.
const char* const kFormatNames[] = {"csv", "tsv", "ws", "csv2"};

// Text that can only be meant as numbers: digits, signs, dashes, commas,
// blanks.
bool LooksNumeric(const std::string& text) {
  // An empty text counts as numeric, which sends an empty --responses to ParseResponses to be
  // refused instead of being taken for a column's name. A letter or a dot anywhere makes the text
  // a name, so "1.5" is one.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != ',' &&
        !std::isspace(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// The rows of the option table being built.
struct Rows {
  std::vector<OptionRow> rows;
  // The reference returned is to the newest row and holds only until the next add, which may move
  // the whole vector. It suits an immediate change such as setting optionalValue, not keeping.
  OptionRow& add(std::string name, std::string type, std::string help, std::string accepted,
                 std::function<bool(const std::string&)> take) {
    OptionRow row;
    row.name = std::move(name);
    row.type = std::move(type);
    row.help = std::move(help);
    row.accepted = std::move(accepted);
    row.take = std::move(take);
    rows.push_back(std::move(row));
    return rows.back();
  }
  // A flag that sets target.
  void flag(const char* name, const char* help, bool& target) {
    // The assignment's own value, true, is the closure's result, so a flag is never refused. The
    // target is held by reference and must outlive the row.
    add(name, "", help, "", [&target](const std::string&) { return target = true; });
  }
};

// Makes a closure that writes target only when the number lies within lo and hi, both inclusive.
// The number is read as long long and then narrowed, so hi must not exceed INT_MAX or the cast
// would change the value.
std::function<bool(const std::string&)> Whole(long long lo, long long hi, int& target) {
  return [lo, hi, &target](const std::string& t) {
    long long n = 0;
    if (!ParseWholeIn(t, lo, hi, n)) return false;
    target = static_cast<int>(n);
    return true;
  };
}

// Unlike Whole, this lets ParsePositive write straight into the target, so a refused text can
// leave a 0 or an infinity there. ParseCommandLine stops with status 2 in that case, before the
// setting is used.
std::function<bool(const std::string&)> Positive(double& target) {
  return [&target](const std::string& t) { return ParsePositive(t, target); };
}

// --preset: checked here, expanded before the other options (Expanded).
void PresetRow(const ProgramConfig& program, Rows& r) {
  std::string help =
      "start from a named set of options, given before the others so that an "
      "option given overrides it:";
  const std::vector<PresetSettings>& presets = Presets();
  for (size_t i = 0; i < presets.size(); i++) {
    std::string expansion;
    // The expansion is taken for this very program, by the same call that Expanded makes, so the
    // help shows the options that will really be put in. A preset that adds nothing reads "the
    // defaults".
    for (const std::string& a : PresetArguments(program, presets[i]))
      expansion += (expansion.empty() ? "" : " ") + a;
    help += std::string(i == 0 ? " " : "; ") + presets[i].name + " (" +
            (expansion.empty() ? "the defaults" : expansion) + ")";
  }
  // The closure stores nothing: by the time it runs, the preset's options are already among the
  // arguments. It is there to refuse an unknown name, which Expanded passes over in silence.
  r.add("--preset", "NAME", help + " (default: classic)", PresetsAccepted(),
        [](const std::string& t) { return FindPreset(t) != nullptr; });
}

// The data's dimensions, the responses and the sizes.
void DataRows(const ProgramConfig& program, RunSettings& s, CommandLine& p, Rows& r) {
  const TermSpace& terms = program.terms;
  // With interactions the term indices must fit an int.
  const long long dimsMax = terms.MaxCount();
  const long long sizeMax = terms.MaxModelSize();
  const CountOption& count = program.count;
  // The program chooses this option's name, so it is looked up later through program.count.name.
  // The extra text kTermLimit joins the message only where the term space caps the count below
  // INT_MAX.
  r.add(count.name, "N",
        std::string(count.help) + " (default: " + std::to_string(s.variables) + ", or " +
            count.inferred + ")",
        WholeRange(1, dimsMax) + (dimsMax < INT_MAX ? kTermLimit : ""),
        Whole(1, dimsMax, s.variables));
  r.add("--samples", "N",
        "observations (default: " + std::to_string(s.samples) +
            ", or the data file's non-empty lines)",
        WholeRange(1, INT_MAX), Whole(1, INT_MAX, s.samples));
  if (program.offers.runList) {
    r.add("--responses", "LIST",
          "the responses: all, or A or A-B, several separated by commas (1-100,250,9000-9010), "
          "1-based column numbers or names where the data have a header, made in ascending order "
          "(default: the last column)",
          ResponseRange("the variables"), [&p](const std::string& t) {
            // Putting a comma at both ends lets one search find all as a whole item in any place:
            // "3,all" becomes ",3,all," and is refused, while a column called overall does not
            // match.
            p.responsesByName.clear();
            // all stands alone: within a list it is malformed.
            if (t != "all" && ("," + t + ",").find(",all,") != std::string::npos) return false;
            // One character that is not a digit, sign, comma or blank makes the whole text a list
            // of names, so "1-x" is not refused here but kept for the time when the header is
            // known. Numeric lists and all go on to ParseResponses.
            if (!LooksNumeric(t) && t != "all") {
              p.responsesByName = t;  // names, resolved once the data are read
              return true;
            }
            return ParseResponses(t, p.allResponses, p.responseSpans);
          });
    r.add("--response", "NAME",
          "one response: a column's name where the data have a header, or its 1-based number",
          "accepted values are a column's name or 1-based number", [&p](const std::string& t) {
            p.responseName = t;
            return !t.empty();
          });
  }
  const std::string largest = std::string(", at most the larger of observations - 1 and the ") +
                              terms.CandidatesName() + " (default: observations - 1)";
  if (!program.offers.runList) {
    r.add("--max-regressors", "N", "the maximum model size" + largest, WholeRange(0, sizeMax),
          [&p, sizeMax](const std::string& t) {
            // This form takes one number, stored as both ends, so that later code sees a range of
            // sizes in either form of the option.
            if (!ParseWholeIn(t, 0, sizeMax, p.sizeA)) return false;
            p.sizeB = p.sizeA;
            return true;
          });
  } else {
    r.add("--max-regressors", "A[-B]", "the range of maximum model sizes" + largest,
          SizeRange(sizeMax),
          [&p, sizeMax](const std::string& t) {
            // A single number gives equal ends: "5" means sizes 5 to 5. Size 0 is allowed, and
            // "5-3" is refused because B may not lie below A.
            return ParseRange(t, p.sizeA, p.sizeB) && p.sizeA >= 0 && p.sizeB >= p.sizeA &&
                   p.sizeB <= sizeMax;
          });
  }
}

// The chains, the prior, the search and its output.
void SearchRows(const ProgramConfig& program, RunSettings& s, Rows& r) {
  const ProgramOffers& offers = program.offers;
  r.add("--iterations", "N",
        "iterations of each chain (default: " + std::to_string(s.iterations) + ")",
        WholeRange(1, INT_MAX), Whole(1, INT_MAX, s.iterations));
  r.add("--replicates", "N",
        "replicate chains per cycle (default: " + std::to_string(s.replicates) + ")",
        WholeRange(1, INT_MAX), Whole(1, INT_MAX, s.replicates));
  r.add("--seed", "N",
        "seed of the sampler's stream, or of every run's stream with --stream per-run (default: " +
            std::to_string(s.seed) + ")",
        WholeRange(0, UINT32_MAX), [&s](const std::string& t) {
          // Whole is not used here because its target is an int, and a seed may be as large as
          // UINT32_MAX, which an int cannot hold.
          long long n = 0;
          if (!ParseWholeIn(t, 0, UINT32_MAX, n)) return false;
          s.seed = static_cast<uint32_t>(n);
          return true;
        });
  r.add("--prior-scale", "A",
        "prior scale a, > 0 (default: " + CLI::detail::to_string(s.priorScale) + ")", kPositive,
        Positive(s.priorScale));
  r.add("--prior-degrees", "D",
        "prior degrees of freedom, > 0 (default: " + CLI::detail::to_string(s.priorDegrees) + ")",
        kPositive, Positive(s.priorDegrees));
  r.add("--max-cycles", "N",
        "stop a search after N cycles even when its probabilities have not settled; 0: cycle "
        "until they do (default: 0)",
        WholeRange(0, INT_MAX), Whole(0, INT_MAX, s.maxCycles));
  r.add("--output-prefix", "P",
        "output files are P.R.M.reg, P.R.M.var and the named results P.R.M.*.tsv (default: "
        "the data file path)",
        "accepted values are non-empty paths", [&s](const std::string& t) {
          s.outputPrefix = t;
          return !t.empty();
        });
  if (offers.strategies) {
    // The count is a constant expression, which is why the closure below can use it without
    // capturing it. Making it a run-time value would need a capture.
    const size_t count = sizeof kStrategyNames / sizeof kStrategyNames[0];
    r.add("--strategy", "S",
          "hybrid, gibbs, metropolis, shotgun, reduced-shotgun or enumerate; gibbs, metropolis, "
          "shotgun and reduced-shotgun print each run's best score and write no files; enumerate "
          "scores every set up to the maximum size (at most 2^30 sets) and writes the exact "
          "window's files and the coefficient files (default: hybrid)",
          ChoiceList(kStrategyNames, count), [&s](const std::string& t) {
            for (size_t i = 0; i < count; i++) {
              if (t == kStrategyNames[i]) {
                s.strategy = static_cast<Strategy>(i);
                return true;
              }
            }
            return false;
          });
  }
  if (offers.windowPasses) {
    r.add("--complete-max-scores", "N",
          "with --complete-window, the most scores the completion may compute (default: as many "
          "as the search took)",
          WholeRange(1, LLONG_MAX), [&s](const std::string& t) {
            // The limit here is LLONG_MAX, beyond what Whole can store, so the number is read and
            // kept as a long long.
            long long n = 0;
            if (!ParseWholeIn(t, 1, LLONG_MAX, n)) return false;
            s.completeMaxScores = n;
            return true;
          });
  }
  r.add("--model-prior", "P",
        "the prior over the models: uniform (every model alike), binomial:P (each candidate in "
        "with probability P) or beta-binomial[:A,B] (P itself Beta(A, B), default A = B = 1: the "
        "multiplicity correction); the searches rank and weigh models by log marginal likelihood "
        "+ log prior (default: uniform)",
        kModelPriorAccepted, [&s](const std::string& t) {
          return ParseModelPrior(t, &s.inference.modelPrior, nullptr);
        });
  r.add("--window", "F",
        std::string("keep the models within a factor F of the best model's posterior (exp(score - "
                    "best) > 1/F); the run summary states the window's share of the posterior "
                    "mass, ") +
            (offers.strategies ? "exact with --strategy enumerate and otherwise " : "") +
            "estimated from the models the search visited beyond the window (default: 10)",
        "accepted values are numbers greater than 1", [&s](const std::string& t) {
          // F must exceed 1 because the window is strict: with F = 1 a model would need exp(score
          // - best) > 1, and the best model itself gives exp(0) = 1. With F = 10 a model stays
          // while its score is less than ln 10, about 2.303, below the best. The local variable
          // keeps a refused number out of the settings.
          double f = 0.0;
          if (!ParsePositive(t, f) || !(f > 1.0)) return false;
          s.window = f;
          return true;
        });
  r.add("--scorer", "S",
        "how the hybrid search scores its moves: reference (the LAPACK path, one thread) or fast "
        "(an incremental Cholesky factor, many times faster) (default: fast)",
        ChoiceList(kScorerNames, 2), [&s](const std::string& t) {
          if (t != kScorerNames[0] && t != kScorerNames[1]) return false;
          s.scorer = t == kScorerNames[0] ? ScorerKind::kReference : ScorerKind::kFast;
          return true;
        });
}

// Whether --help is being made into a manual page (help2man at build time
// sets TRELLIN_MANUAL_PAGE): then it describes what depends on the build or
// the machine (the default data file's path, the processor count) instead
// of printing it.
bool ForManualPage() {
  // A variable that is set but empty counts as not set.
  const char* v = getenv("TRELLIN_MANUAL_PAGE");
  return v != nullptr && *v != '\0';
}

// Threads, jobs, starts, the streams and the shards.
void ParallelRows(const ProgramConfig& program, RunSettings& s, Rows& r) {
  r.add("--threads", "N",
        "threads that score a full sweep with the fast scorer, in each job; the output files do "
        "not depend on it (default: the processors this process may run on divided by the jobs, "
        "at least 1" +
            (ForManualPage() ? std::string() : "; " + std::to_string(s.threads) + " here for one job") + ")",
        WholeRange(1, kMaxThreads), Whole(1, kMaxThreads, s.threads));
  if (program.offers.runList) {
    r.add("--stream", "S",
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
      r.add("--jobs", "N",
            "searches at once, on threads sharing one copy of the data; more than 1 needs --stream "
            "per-run (or --starts, whose searches it runs at once); all: the number of processors "
            "(default: 1)",
            WholeRange(1, kMaxThreads) + ", or all", [&s](const std::string& t) {
              // The word is tested before the number because ParseWholeIn would refuse it. The
              // processor count is taken when the option is stored, not when the help is made.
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
    r.add("--starts", "N",
          "independent searches of each run, each with a stream of its own from the seed, their "
          "windows merged before the probabilities are taken; a line on standard error says how "
          "far they part; runs on --jobs threads (default: 1, the one search)",
          WholeRange(1, kMaxStarts), Whole(1, kMaxStarts, s.starts));
    r.add("--shard", "K/N",
          "make only the K-th of N parts of the run list (every N-th run from the K-th); the "
          "parts' files together are those of the whole list; needs --stream per-run (default: "
          "1/1)",
          kShards, [&s](const std::string& t) { return ParseShard(t, s.shard); });
    // The network of a list of several responses.
    r.add("--network-only", "",
          "write the list's network file PREFIX.network.tsv and its runs file PREFIX.runs.tsv "
          "(one line per run: its cycles, whether it settled, its variable lines), no files per "
          "run; --skip-existing resumes from the runs file",
          "", [&s](const std::string&) { return s.networkOnly = true; });
    r.add("--min-pip", "P",
          "leave the network's edges with a pip under P out of the network file (and --graphml, "
          "--sif) (default: every line of the variable files, 0.001 and more)",
          "a probability above 0 and at most 1", [&s](const std::string& t) {
            // The bound of 1 is inclusive and 0 is refused. The number is in s.minPip before the
            // upper bound is tested, so a refused 1.5 is left there, but no run follows it.
            return ParsePositive(t, s.minPip) && s.minPip <= 1.0;
          });
    r.add("--graphml", "",
          "also write the network as PREFIX.network.graphml (igraph, Cytoscape, Gephi, NetworkX)",
          "", [&s](const std::string&) { return s.graphml = true; });
    r.add("--sif", "", "also write the network as PREFIX.network.sif (Cytoscape)", "",
          [&s](const std::string&) { return s.sif = true; });
  }
}

// How the data are read; any of these sends the data to the table reader.
void InputRows(CommandLine& p, Rows& r) {
  // Remembers where the reader's options begin, so that the loop at the end can mark them. A
  // reader option must therefore be added between this line and that loop, or giving it will not
  // count as an input option.
  const size_t first = r.rows.size();
  r.add("--format", "F",
        "csv, tsv or ws (white space), or csv2 (semicolons between fields and decimal commas, as "
        "R's write.csv2 writes): how the fields of the data are separated (default: detected "
        "from the first line)",
        ChoiceList(kFormatNames, 4), [&p](const std::string& t) {
          // Matched by index with kFormatNames; the loop bound of 4 is the length of both arrays.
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
  // The two header flags keep a field each, so when both are given both are true and later code
  // can tell that from either one alone.
  r.add("--header", "", "the first line names the variables (default: detected)", "",
        [&p](const std::string&) { return p.header = true; });
  r.add("--no-header", "", "the first line holds data, not names", "",
        [&p](const std::string&) { return p.noHeader = true; });
  r.add("--row-names", "", "the first column names the observations; it is not a variable", "",
        [&p](const std::string&) { return p.table.rowNames = true; });
  r.add("--transpose", "",
        "the data hold variables in rows and observations in columns (genes x samples): each line "
        "is one variable, named by its first field when that is not a number (else numbered in "
        "line order, or named with --row-names); a first line of names names the observations, "
        "and may leave out the names' column",
        "", [&p](const std::string&) { return p.table.transpose = true; });
  r.add("--unique-names", "",
        "rename the later copies of a variable's name NAME.1, NAME.2, ... (as R's make.unique "
        "does) and say how many; without it two variables of one name are refused",
        "", [&p](const std::string&) { return p.table.uniqueNames = true; });
  r.add("--drop-missing", "",
        "drop the observations that have a missing value (NA, an empty field, nan) and say how "
        "many; without it a missing value is refused",
        "", [&p](const std::string&) { return p.table.dropMissing = true; });
  // The mark is what makes ParseCommandLine set line.inputOption when one of these options is
  // given.
  for (size_t i = first; i < r.rows.size(); i++) r.rows[i].input = true;
}

// The report, the passes, the console and the inference flags.
void OutputRows(const ProgramConfig& program, RunSettings& s, Rows& r) {
  const ProgramOffers& offers = program.offers;
  r.add("--report", "",
        "after each run write the HTML report P.R.M.report.html (as trellin-report P.R.M does)", "",
        [&s](const std::string&) { return s.report = true; });
  r.flag("--stats",
         "at the end, one line on standard error: the scores computed by the searches, the "
         "seconds they took and the scores per second",
         s.stats);
  if (offers.windowPasses) {
    r.flag("--complete-window",
           "after each search settles, score every one-variable neighbour (add, drop, swap) of "
           "every retained model and keep those in the window, until a pass adds nothing; one "
           "line on standard error reports it",
           s.completeWindow);
    r.flag("--swap-pass",
           "after each search settles, move from the best model to its best add, drop or swap "
           "neighbour while that scores higher, so that the best model reported is a local "
           "optimum; one line on standard error reports it",
           s.swapPass);
  }
  if (offers.credibleSets) {
    r.add("--credible-sets", "[LEVEL]",
          "for each member of the best model, the smallest set of the variables that can take "
          "its place whose weights reach LEVEL, written to P.R.M.cs.tsv, and every variable's log "
          "Bayes factor against the best model in the pip file (default LEVEL: 0.95)",
          "accepted values are numbers greater than 0 and less than 1",
          [&s](const std::string& t) {
            // An empty text means that the option came without its LEVEL, and the default then
            // stands. A level that is given must lie strictly between 0 and 1; it is tested in a
            // local variable, so a refused one does not reach the settings.
            double level = kDefaultCredibleLevel;
            if (!t.empty() && (!ParsePositive(t, level) || !(level < 1.0))) return false;
            s.credibleLevel = level;
            return true;
          })
        .optionalValue = true;
  }
  r.flag("--quiet",
         "no progress lines on standard output; no progress meter, no run "
         "summary, no note and no model-size lines on standard error",
         s.quiet);
  r.flag("--progress",
         "show the progress meter on standard error even with --quiet: a single run's cycle "
         "(with --starts, the starts done and each searching start's cycle), the PIPs' "
         "movement against the threshold and the time, a run list's runs done (repainted in "
         "place on a terminal; else a line every 10 s at most for a run, every 5 s for a list)",
         s.progress);
  if (offers.runList)
    r.flag("--skip-existing",
           "skip every run whose whole result set exists (the .reg, the .var and every file "
           "the options ask for; with --network-only every run the runs file holds); needs "
           "--stream per-run",
           s.skipExisting);
  r.flag("--intercept",
         "a flat prior on an intercept, integrated out: every column is centred once after "
         "reading and the score takes n - 1 observations",
         s.inference.intercept);
  r.flag("--standardize",
         "every column, the response included, scaled to unit population variance (after "
         "centring with --intercept), so that the results do not depend on units; coefficients "
         "are reported in the data's units",
         s.inference.standardize);
  r.flag("--coefficients",
         "also write P.R.M.coef.tsv (every candidate's inclusion probability and model-averaged "
         "coefficient) and P.R.M.size.tsv (the posterior of the model size), and print the mean "
         "model size on standard error",
         s.inference.coefficients);
}

// The options of a program, in the order of the help and of the checks.
std::vector<OptionRow> OptionTable(const ProgramConfig& program, RunSettings& s, CommandLine& p) {
  // The help texts read their defaults out of s while the rows are built, so the table must be
  // made before any closure has stored a value; afterwards the help would show the user's values
  // as defaults. The order of these calls also decides which of two bad values is reported.
  Rows r;
  PresetRow(program, r);
  DataRows(program, s, p, r);
  SearchRows(program, s, r);
  ParallelRows(program, s, r);
  InputRows(p, r);
  OutputRows(program, s, r);
  // A member of a local object is not moved by a plain return, so without std::move the vector and
  // its closures would be copied.
  return std::move(r.rows);
}

// The arguments with the last --preset's options first, so that the
// options given after them override them; an unknown preset expands to
// nothing (its row refuses it). storage holds the added texts.
std::vector<const char*> Expanded(int argc, const char* const* argv, const ProgramConfig& program,
                                  std::vector<std::string>& storage,
                                  const PresetSettings*& preset) {
  preset = nullptr;
  // Finds the last --preset in either spelling before a "--". The value is stepped over with ++i,
  // so it is not itself read as an option. A later unknown name sets preset back to null and so
  // cancels an earlier good one.
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--preset" && i + 1 < argc) preset = FindPreset(argv[++i]);
    if (arg.rfind("--preset=", 0) == 0) preset = FindPreset(arg.substr(9));
  }
  std::vector<const char*> args = {argv[0]};
  // The storage is filled completely before any c_str is taken, since growing it afterwards could
  // move the strings. It must stay unchanged for as long as the returned pointers are used.
  if (preset != nullptr) storage = PresetArguments(program, *preset);
  for (const std::string& a : storage) args.push_back(a.c_str());
  // The user's arguments follow whole, --preset included, so that its row can still check the
  // name. The command prog --preset bayes --seed 5 becomes prog, the options of bayes, --preset
  // bayes --seed 5. argc must be at least 1.
  args.insert(args.end(), argv + 1, argv + argc);
  return args;
}

// The option of that name as the arguments gave it.
GivenOption Given(const std::vector<OptionRow>& rows, const std::string& name) {
  // An option that this program does not offer has no row and comes back with just its name filled
  // in, so callers may ask for any option without knowing the program.
  GivenOption given;
  given.name = name;
  for (const OptionRow& row : rows) {
    if (row.name != name) continue;
    given.given = row.given();
    given.text = row.text;
  }
  return given;
}

// text as lines of at most width characters after an indent.
std::string Wrap(const std::string& text, size_t width = 76, const std::string& indent = "  ") {
  // The width does not count the indent. With a width of 10, "aaaa bbbb cccc" breaks after bbbb:
  // the line holds 9 characters, and a blank and cccc would make 14. A word longer than the width
  // is not split but gets a line to itself.
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) out += indent + line + "\n";
  return out;
}

// The groups of --help, in their order, and their options in order.
// An option of no group here is shown under "Other options".
const struct {
  // These names are matched by text with those of the rows. A name the program has no row for has
  // no effect, so one table serves programs with different options; a misspelt one sends its
  // option to "Other options".
  const char* group;
  std::vector<const char*> names;
} kHelpGroups[] = {
    {"Input", {"--variables", "--main-effects", "--samples", "--format", "--header", "--no-header",
               "--row-names", "--transpose", "--unique-names", "--drop-missing"}},
    {"Model", {"--preset", "--responses", "--response", "--max-regressors", "--model-prior",
               "--intercept", "--standardize", "--prior-scale", "--prior-degrees"}},
    {"Search", {"--strategy", "--iterations", "--replicates", "--seed", "--max-cycles", "--window",
                "--starts", "--swap-pass", "--complete-window", "--complete-max-scores",
                "--scorer"}},
    {"Output", {"--output-prefix", "--report", "--coefficients", "--credible-sets"}},
    {"Parallel and network", {"--threads", "--jobs", "--stream", "--shard", "--skip-existing",
                              "--network-only", "--min-pip", "--graphml", "--sif"}},
    {"Diagnostics", {"--quiet", "--progress", "--stats"}},
};

// The place of an option in --help: its group's rank, then its rank within.
std::pair<size_t, size_t> HelpPlace(const std::string& name) {
  // Pairs compare by group first and then by rank, so sorting on them gives the order of the help.
  // --seed is in the third group at the fourth place, hence {2, 3}; an unlisted name gets {6, 0}
  // and sorts after every group.
  const size_t groups = sizeof kHelpGroups / sizeof kHelpGroups[0];
  for (size_t g = 0; g < groups; g++)
    for (size_t i = 0; i < kHelpGroups[g].names.size(); i++)
      if (name == kHelpGroups[g].names[i]) return {g, i};
  return {groups, 0};
}

const char* HelpGroup(const std::string& name) {
  const size_t g = HelpPlace(name).first;
  return g < sizeof kHelpGroups / sizeof kHelpGroups[0] ? kHelpGroups[g].group : "Other options";
}

// The examples of --help, for what the program offers.
std::string HelpExamples(const ProgramConfig& program) {
  const std::string name = program.name;
  // The explanations use a width of 72 with an indent of 6, which ends at column 78 like Wrap's
  // defaults of 76 and 2.
  std::string text =
      "  " + name + " --preset bayes" + (program.offers.runList ? " --response yield" : "") +
      " mydata.csv\n" +
      Wrap("your own CSV (a first line of names, an observation per line) with the "
           "recommended analysis: " +
               std::string(program.offers.runList ? "the column yield as the response"
                                                  : "the last column as the response") +
               "; mydata.csv.R.M.pip.tsv holds every variable's inclusion probability",
           72, "      ");
  if (program.offers.runList)
    text += "  " + name + " --preset bayes --responses all --stream per-run --jobs all " +
            "--network-only genes.csv\n" +
            Wrap("every gene as the response in turn, on every processor: the network "
                 "genes.csv.network.tsv (resumable with --skip-existing)",
                 72, "      ");
  if (program.offers.strategies)
    text += "  " + name + " --strategy enumerate --max-regressors 3 mydata.csv\n" +
            Wrap("the exact answer: every model of up to 3 terms scored, no search", 72, "      ");
  return text;
}

// The part of --help after the options: the input, the output files' names
// and the exit statuses.
std::string HelpFooter(const ProgramConfig& program) {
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
  input += program.offers.runList
               ? " Any column may be the response (--responses, --response); the last is the "
                 "default."
               : " The last column is the response; the others are the main effects.";
  const std::string output =
      std::string(
          "Each run writes P.R.M.reg (the retained models) and P.R.M.var (the inclusion "
          "probabilities of 0.001 and more), with column numbers, and beside them "
          "P.R.M.pip.tsv (every ") +
      program.terms.Noun() + "'s" +
      " inclusion probability), P.R.M.models.tsv (the retained models) and P.R.M.summary.tsv "
      "(the run's settings and findings), with names. P is --output-prefix (default: the data "
      "file's path), R the response's 1-based column number and M the maximum model size "
      "(maxRegressors). A summary of each run goes to standard error (not with --quiet).";
  const std::string status =
      "0 when every run wrote its files, and after --help and --version; 1 when the data cannot "
      "be read or an output file cannot be written (one line on standard output and on "
      "standard error); 2 when the command line is refused (one line on standard error).";
  std::string seeAlso = "trellin-report(1), trellin-merge(1)";
  // Lists the sibling programs without the one whose help this is. The comparison goes through
  // std::string because comparing two char pointers would compare addresses.
  for (const char* other : {"trellin", "trellin-unbounded", "trellin-ix", "trellin-ix-unbounded"})
    if (std::string(other) != program.name) seeAlso += std::string(", ") + other + "(1)";
  seeAlso +=
      "; the user guide, docs/user-guide.md (installed in share/doc/trellin/docs), and the "
      "README.";
  return "Data files:\n" + Wrap(input) + "\nOutput:\n" + Wrap(output) + "\nExamples:\n" +
         HelpExamples(program) + "\nExit status:\n" + Wrap(status) + "\nSee also:\n" +
         Wrap(seeAlso);
}

}  // namespace

// Works in stages, and the first that fails decides the message: CLI11's parse, then arguments it
// could not place, then the values in the table's order. Help, version and refusals set the status
// and return at once; a result left as it was created lets ReadCommandLine go on. The closures
// write into settings and line as they pass, so after a refusal both may be partly filled and
// should not be used.
CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                           RunSettings& settings, CommandLine& line) {
  CLI::App app(program.description, program.name);
  // Arguments that match nothing are collected for app.remaining() instead of raising an error, so
  // that the loop after the parse can word the refusal.
  app.allow_extras();
  app.footer(HelpFooter(program));
  // Presets depend on this policy: their options come first, so an option the user also gives
  // appears twice, which CLI11 would otherwise refuse. It applies to plain repeats as well, so
  // --seed 1 --seed 2 means 2.
  const auto takeLast = CLI::MultiOptionPolicy::TakeLast;

  // Kept out of the table: it has no closure and no value check, and its text goes to
  // line.dataFile for ResolveCommandLine.
  OptionRow dataFile;
  dataFile.option = app.add_option(
      "DATA_FILE", dataFile.text,
      "the data file, - for standard input (default: " +
          (ForManualPage() ? std::string("the example data made with the programs, "
                                         "data/trellin.txt of the build directory")
                           : settings.dataFile) +
          ")");
  dataFile.option->multi_option_policy(takeLast);
  std::vector<OptionRow> rows = OptionTable(program, settings, line);
  // Added to the help in the order of its groups; checked in the table's.
  std::vector<OptionRow*> shown;
  // From here on rows may not grow or be reordered, because shown points at its elements and CLI11
  // is about to take references to their texts. Only the pointers are sorted.
  for (OptionRow& row : rows) shown.push_back(&row);
  // The sort must be stable because options outside every group share one place, and stability
  // keeps them in the table's order.
  std::stable_sort(shown.begin(), shown.end(), [](const OptionRow* a, const OptionRow* b) {
    return HelpPlace(a->name) < HelpPlace(b->name);
  });
  // An App starts with a help flag of its own. It is removed here and added again after the
  // options, so that it comes last in its group together with --version.
  app.set_help_flag();
  app.set_version_flag();
  for (OptionRow* row : shown) {
    if (row->flag()) {
      // A flag's closure ignores its text and stores true, so "--quiet=false" would switch quiet
      // on. Refusing a value for flags prevents that.
      row->option = app.add_flag(row->name)->description(row->help)->disable_flag_override();
    } else {
      row->option = app.add_option(row->name, row->text, row->help)->type_name(row->type);
      // Zero or one value: without one the text stays empty, which the row's closure takes as a
      // request for its default.
      if (row->optionalValue) row->option->expected(0, 1);
    }
    // The group is the heading the option gets in the help; the order within it comes from the
    // order of registration.
    row->option->multi_option_policy(takeLast)->group(HelpGroup(row->name));
  }
  app.set_help_flag("-h,--help", "print this help and exit")->group("Diagnostics");
  app.set_version_flag("--version", std::string(program.name) + " " + TRELLIN_VERSION,
                       "print the version and exit")
      ->group("Diagnostics");

  CliResult result;
  std::vector<std::string> presetArgs;
  const PresetSettings* preset = nullptr;
  // args points into presetArgs and argv, so presetArgs is declared out here to live through the
  // parse.
  std::vector<const char*> args = Expanded(argc, argv, program, presetArgs, preset);
  // Records what the user typed, not the expanded list; what a preset added is recorded apart from
  // it in presetOptions.
  settings.commandLine = ShellQuoted(std::vector<std::string>(argv, argv + argc));
  if (preset != nullptr) {
    settings.preset = preset->name;
    settings.presetOptions = ShellQuoted(presetArgs);
  }
  // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
  // before the general one, which would otherwise turn them into refusals with status 2.
  try {
    app.parse(static_cast<int>(args.size()), args.data());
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
    // For an absent value CLI11's message begins with the option's name and a colon. When that
    // name is a row's, the message is replaced below by one that says what the option accepts;
    // other messages are passed on as they are.
    const std::string name = what.substr(0, what.find(':'));
    result.status = 2;
    result.message = std::string(program.name) + ": " + what;
    // This message begins with the flag's name without its dashes, so the first word is cut off
    // and the dashes are put back: "quiet ..." becomes "--quiet: takes no value".
    if (what.find("flag override") != std::string::npos)  // "--quiet=..."
      result.message =
          std::string(program.name) + ": --" + what.substr(0, what.find(' ')) + ": takes no value";
    for (const OptionRow& row : rows)
      if (row.name == name)
        result.message =
            std::string(program.name) + ": " + name + ": a value is required; " + row.accepted;
    return result;
  }
  // The first argument left over, apart from a bare "--", decides the message. One that starts
  // with a dash and has more after it is called an unknown option; a single "-" stands for
  // standard input, so a surplus one is reported as an extra file.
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
  line.defaultThreads = settings.threads;
  // The closure of --threads overwrites settings.threads, which is why the default is copied to
  // line just above. With TakeLast a row sees its final text alone, so a bad value that a later
  // one overrides is not refused.
  for (const OptionRow& row : rows) {
    if (row.given() && !row.take(row.text)) {
      result.status = 2;
      result.message = Refused(program, row.name, row.text, row.accepted).what();
      return result;
    }
    if (row.given() && row.input) line.inputOption = true;
  }
  // From here the texts are copied into line, because the rows and the app behind given() end with
  // this function while the resolving step still needs to know what was given explicitly.
  line.dataFile.given = dataFile.given();
  line.dataFile.text = dataFile.text;
  line.dimensions = Given(rows, program.count.name);
  line.samples = Given(rows, "--samples");
  line.responses = Given(rows, "--responses");
  line.response = Given(rows, "--response");
  line.sizes = Given(rows, "--max-regressors");
  line.prefix = Given(rows, "--output-prefix");
  line.threads = Given(rows, "--threads");
  line.jobs = Given(rows, "--jobs");
  line.shard = Given(rows, "--shard");
  return result;
}

// Parses and then resolves against the program; an Error from the second step becomes a status and
// a message like any refusal. Other exceptions, such as bad_alloc, pass through to ProgramMain.
// The settings are ready for a run only when the returned status is kCliRun.
CliResult ReadCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                          RunSettings& settings) {
  CommandLine line;
  CliResult result = ParseCommandLine(argc, argv, program, settings, line);
  if (result.status != kCliRun) return result;
  try {
    result.notice = ResolveCommandLine(program, line, settings);
  } catch (const Error& e) {
    result.status = e.status();
    result.message = e.what();
  }
  return result;
}

// The status chooses the stream: 2 goes to standard error, 1 through PrintErrorLine, and the rest,
// help and version, to standard output. It returns the status so that the caller can make it the
// exit status. It is not meant for a result of kCliRun.
int PrintCliResult(const CliResult& result) {
  if (result.status == 2) {
    fprintf(stderr, "%s\n", result.message.c_str());
  } else if (result.status == 1) {
    std::string line = result.message;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    PrintErrorLine(line);
  } else {
    fputs(result.message.c_str(), stdout);
    // fputs adds no newline of its own, so one is written only where the message does not already
    // end in one.
    if (!result.message.empty() && result.message.back() != '\n') fputc('\n', stdout);
    fflush(stdout);
  }
  return result.status;
}

// Returns the exit status instead of calling exit, so the stack unwinds and destructors run on
// each path. The buffering is set first because setvbuf must precede any other use of the stream.
int ProgramMain(ProgramId id, int argc, char** argv) {
  // Progress lines reach a file or a pipe as they are written.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  InstallSignalHandlers();
  const ProgramConfig& program = Program(id);
  int status;
  try {
    // Made inside the try block so that a failure while the defaults are worked out is reported
    // like one from the run.
    RunSettings settings = DefaultSettings(program);
    const CliResult cli = ReadCommandLine(argc, argv, program, settings);
    if (cli.status != kCliRun) {
      status = PrintCliResult(cli);
    } else {
      // The notice and the note below go to standard error, which leaves standard output to the
      // program's own lines. --quiet silences the note but not this notice.
      if (!cli.notice.empty()) fprintf(stderr, "%s\n", cli.notice.c_str());
      status = RunProgram(program, settings, NamedResultsObserver(program, settings));
      // Last, where it does not scroll away: once a process, whatever the runs.
      const std::string note = ClassicSettingsNote(program, settings);
      if (!settings.quiet && !note.empty()) fprintf(stderr, "%s: note: %s\n", program.name, note.c_str());
    }
  } catch (const Error& e) {
    // The one place a failure of the core ends a program: its message
    // where the programs print it, and its status.
    PrintError(e);
    return e.status();
  } catch (const std::bad_alloc& e) {
    // Every file of the run that was being written is gone with the stack.
    fflush(stdout);
    // An OutOfMemory carries its own message. For a plain bad_alloc the cast gives null, and the
    // message names the size of the last failed allocation when one is known, that is, when it is
    // above 0.
    const OutOfMemory* known = dynamic_cast<const OutOfMemory*>(&e);
    // Read before the message is put together, since building that string allocates memory itself.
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
    // Only a success is turned into a failure; a status that already tells of another failure is
    // kept.
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace trellin
