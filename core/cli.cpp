/*
 * Turns the command line into checked run settings and gives the drivers the steps that follow:
 * set up a sampler, run a search, report on it. ParseCommandLine lets CLI11 record each option as
 * plain text and converts the text with the small parsers here, so the wording of a refusal is
 * decided in one place. It works in stages: syntax, values that need no data, dimensions read from
 * the data file, then ranges that depend on those dimensions. Settings must hold their defaults on
 * entry, because the help text quotes them and options not given leave them in place. A stage that
 * fails returns at once with an exit status and one message, which PrintCliResult sends to the
 * right channel.
 */
#include "core/cli.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/Data.h"
#include "core/output.h"

namespace {

// The largest maximum model size of trellin-ix: its work arrays are sized
// p (p + 3) / 2 + 1 and its move arrays 5 p (p + 3) + 1, both int counts.
const int kMaxInteractionModelSize = 20722;

// More threads than this are refused: a sweep has no use for them.
const int kMaxThreads = 1024;

// The position matters: ParseCommandLine maps index 0 to kReference and index 1 to kFast, and its
// loop bound of 2 is written out. A new name needs both changed, and kScorerList too.
const char* const kScorerNames[] = {"reference", "fast"};
const char kScorerList[] = "accepted values are reference, fast";

// Must stay in the order of enum Strategy, because ParseCommandLine casts the index of the
// matching name to that type: "metropolis" at index 2 becomes kMetropolis. The loop there has its
// bound of 5 written out, whereas StrategyList takes the size from the array.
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

const char kPositive[] = "accepted values are numbers greater than 0";

std::string StrategyList() {
  std::string s = "accepted values are";
  for (size_t i = 0; i < sizeof kStrategyNames / sizeof kStrategyNames[0]; i++)
    s += std::string(i == 0 ? " " : ", ") + kStrategyNames[i];
  return s;
}

// "<program>: <option> <value>: <what it accepts>".
CliResult Refuse(const ProgramInfo& program, const std::string& option, const std::string& value,
                 const std::string& accepted) {
  CliResult r;
  r.status = 2;
  // An empty value is shown as '' so that the line still has something visible between the option
  // and the colon.
  r.message = std::string(program.name) + ": " + option + " " + (value.empty() ? "''" : value) +
              ": " + accepted;
  return r;
}

// A whole number in plain decimal, optionally signed, nothing around it.
bool ParseWhole(const std::string& text, long long& value) {
  // On false the caller must not use value: a number with trailing text or one out of range has
  // already been stored in it.
  if (text.empty()) return false;
  const size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // strtoll would skip leading blanks and take a sign after them, so the first character after the
  // optional sign has to be a digit. This refuses " 5", "+-5" and a lone "-".
  if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) return false;
  // strtoll reports overflow only by setting errno to ERANGE and does not clear it on success, so
  // an old error would otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  // Stopping before the terminator means trailing text, as in "12x" or "1e3".
  return errno == 0 && *end == '\0';
}

// The bounds are inclusive and are compared only after the text has parsed.
bool ParseWholeIn(const std::string& text, long long lo, long long hi, long long& value) {
  return ParseWhole(text, value) && value >= lo && value <= hi;
}

// Takes what strtod takes, so "0.5" and "1e-3" both pass. The tests after the conversion refuse
// "inf" and "nan", which strtod reads without an error, as well as zero and negative numbers. As
// in ParseWhole, value may be overwritten even when the result is false.
bool ParsePositive(const std::string& text, double& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value) && value > 0.0;
}

// "A" or "A-B" (A may carry a sign, so "-1" reads as a negative A).
bool ParseRange(const std::string& text, long long& a, long long& b) {
  // The search starts at index 1 so that a leading sign is not taken for the separator. "2-5"
  // splits into 2 and 5, "-3-4" into -3 and 4, and "-1" has no separator and gives a = b = -1. In
  // "3-" the second half is empty and ParseWhole refuses it. The order of a and b is left to the
  // caller.
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) {
    if (!ParseWhole(text, a)) return false;
    b = a;
    return true;
  }
  return ParseWhole(text.substr(0, dash), a) && ParseWhole(text.substr(dash + 1), b);
}

// The text of one option, recorded by CLI11 without conversion.
struct Value {
  // CLI11 keeps a reference to this string and fills it during parse, so a Value must stay in
  // place until parsing has ended.
  std::string text;
  // Stays null for an option that the current program does not register, such as --responses in
  // trellin-ix. given() is then false, and the later checks need no test of their own for the
  // program.
  CLI::Option* option = nullptr;
  bool given() const { return option != nullptr && option->count() > 0; }
};

std::string Numbers(long long count) {
  return std::to_string(count) + (count == 1 ? " number" : " numbers");
}

}  // namespace

int DefaultThreads() {
  // The standard lets this return 0 when the number is unknown, hence the fallback to 1. The upper
  // limit is the one --threads accepts, so the default is itself an accepted value.
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors < 1) return 1;
  return processors > static_cast<unsigned>(kMaxThreads) ? kMaxThreads : static_cast<int>(processors);
}

// Reads character by character and counts runs of non-blank characters on each line, without
// converting them to numbers. Memory use therefore does not grow with the length of a line. rows
// and columns are written only on success; on failure only message is set.
int InferDimensions(const std::string& path, int& rows, int& columns, std::string& message) {
  FILE* in = fopen(path.c_str(), "r");
  if (in == nullptr) {
    message = "Cannot open data file " + path + ".";
    return 1;
  }
  long long nonEmpty = 0, first = 0, firstLine = 0, line = 1, count = 0;
  bool inToken = false, failed = false;
  for (;;) {
    const int c = getc(in);
    // The end of the file closes a line just as a line feed does, so a last line without a line
    // feed still counts. After a final line feed count is 0 and nothing is added.
    if (c == '\n' || c == EOF) {
      if (count > 0) {
        nonEmpty++;
        if (nonEmpty == 1) {
          first = count;
          firstLine = line;
        } else if (count != first) {
          message = "Cannot read data file " + path + ": line " + std::to_string(line) + " holds " +
                    Numbers(count) + ", line " + std::to_string(firstLine) + " holds " +
                    std::to_string(first) + ".";
          failed = true;
          break;
        }
      }
      if (c == EOF) break;
      line++;
      count = 0;
      inToken = false;
      continue;
    }
    // A carriage return is white space too, so files with CRLF line ends give the same counts.
    const bool space = std::isspace(c) != 0;
    // Counts a token at its first character; inToken keeps the remaining characters from being
    // counted again.
    if (!space && !inToken) count++;
    inToken = !space;
  }
  // getc returns EOF for a read error as well as for the end of the file. The two are told apart
  // here, before fclose makes the stream unusable.
  const bool readError = ferror(in) != 0;
  fclose(in);
  // A mismatch already has its message, so it is reported ahead of the read error and the empty
  // file.
  if (failed) return 1;
  if (readError) {
    message = "Cannot read data file " + path + ".";
    return 1;
  }
  if (nonEmpty == 0) {
    message = "Cannot read data file " + path + ": it holds no numbers.";
    return 1;
  }
  // The counts are long long so that they can be compared with INT_MAX before they are narrowed.
  if (nonEmpty > INT_MAX || first > INT_MAX) {
    message = "Cannot read data file " + path + ": it is too large.";
    return 1;
  }
  rows = static_cast<int>(nonEmpty);
  columns = static_cast<int>(first);
  return 0;
}

// On a status other than kCliRun the settings may be partly overwritten, since each accepted value
// is stored as soon as it is checked. The caller should then only print the result and exit.
CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramInfo& program,
                           RunSettings& settings) {
  const bool ix = program.interactions;
  const std::string dims = ix ? "--main-effects" : "--variables";
  const int dimsMax = ix ? INT_MAX - 1 : INT_MAX;  // trellin-ix reads one column more
  const long long sizeMax = ix ? kMaxInteractionModelSize : INT_MAX;

  CLI::App app(ix ? "Bayesian variable selection over main effects and their pairwise "
                    "interactions; the last column of the data file is the response."
                  : "Bayesian variable selection in linear regression: a hybrid stochastic "
                    "search for every response and maximum model size.",
               program.name);
  // Unknown options and surplus arguments are collected instead of thrown, so that the loop over
  // app.remaining() can word the refusal itself.
  app.allow_extras();
  app.set_version_flag("--version", std::string(program.name) + " " + TRELLIN_VERSION);
  // An option given twice takes its last value: "--seed 1 --seed 2" runs with seed 2. Without this
  // policy CLI11 treats the repetition as an error.
  const auto takeLast = CLI::MultiOptionPolicy::TakeLast;

  Value dataFile, variables, samples, responses, sizes, iterations, replicates, seed, scale,
      degrees, cycles, prefix, strategy, scorer, threads;
  const std::string compiledFile = settings.dataFile;
  dataFile.option = app.add_option("DATA_FILE", dataFile.text,
                                   "the data file (default: " + compiledFile + ")");
  if (ix) {
    variables.option = app.add_option(
        "--main-effects", variables.text,
        "main effects; the file holds one column more, the response (default: " +
            std::to_string(settings.variables) + ", or the data file's columns - 1)");
  } else {
    variables.option = app.add_option("--variables", variables.text,
                                      "variables, the columns of the data file (default: " +
                                          std::to_string(settings.variables) +
                                          ", or the numbers on the data file's first line)");
  }
  variables.option->type_name("N");
  samples.option = app.add_option("--samples", samples.text,
                                  "observations (default: " + std::to_string(settings.samples) +
                                      ", or the data file's non-empty lines)")
                       ->type_name("N");
  if (!ix) {
    responses.option = app.add_option("--responses", responses.text,
                                      "the 1-based response range (default: the last column)")
                           ->type_name("A[-B]");
  }
  sizes.option = app.add_option("--max-regressors", sizes.text,
                                ix ? "the maximum model size (default: observations - 1)"
                                   : "the range of maximum model sizes (default: observations - 1)")
                     ->type_name(ix ? "N" : "A[-B]");
  iterations.option = app.add_option("--iterations", iterations.text,
                                     "iterations of each chain (default: " +
                                         std::to_string(settings.iterations) + ")")
                          ->type_name("N");
  replicates.option = app.add_option("--replicates", replicates.text,
                                     "replicate chains per cycle (default: " +
                                         std::to_string(settings.replicates) + ")")
                          ->type_name("N");
  seed.option = app.add_option("--seed", seed.text,
                               "seed of the sampler's stream (default: " +
                                   std::to_string(settings.seed) + ")")
                    ->type_name("N");
  // CLI11's conversion is used for the two real-valued defaults; std::to_string would print 1.0 as
  // 1.000000.
  scale.option = app.add_option("--prior-scale", scale.text,
                                "prior scale a, > 0 (default: " + CLI::detail::to_string(settings.priorScale) + ")")
                     ->type_name("A");
  degrees.option = app.add_option("--prior-degrees", degrees.text,
                                  "prior degrees of freedom, > 0 (default: " +
                                      CLI::detail::to_string(settings.priorDegrees) + ")")
                       ->type_name("D");
  cycles.option = app.add_option("--max-cycles", cycles.text,
                                 "stop a search after N cycles even when its probabilities have "
                                 "not settled; 0: cycle until they do (default: 0)")
                      ->type_name("N");
  prefix.option = app.add_option("--output-prefix", prefix.text,
                                 "output files are P.R.M.reg and P.R.M.var (default: the data "
                                 "file path)")
                      ->type_name("P");
  if (!ix) {
    strategy.option = app.add_option("--strategy", strategy.text,
                                     "hybrid, gibbs, metropolis, shotgun or reduced-shotgun; a "
                                     "strategy other than hybrid prints each run's best score "
                                     "and writes no files (default: hybrid)")
                          ->type_name("S");
  }
  scorer.option = app.add_option("--scorer", scorer.text,
                                 "how the hybrid search scores its moves: reference (the LAPACK "
                                 "path, one thread) or fast (an incremental Cholesky factor, "
                                 "many times faster) (default: fast)")
                      ->type_name("S");
  threads.option = app.add_option("--threads", threads.text,
                                  "threads that score a full sweep with the fast scorer; the "
                                  "output files do not depend on it (default: the number of "
                                  "processors, " +
                                      std::to_string(settings.threads) + " here)")
                       ->type_name("N");
  // The flag variables are copied into the settings only if the flag was given. "--stats=..." is
  // made an error here and gets its own message where ParseError is caught.
  bool statsFlag = false;
  CLI::Option* stats =
      app.add_flag("--stats", statsFlag,
                   "at the end, one line on standard error: the scores computed by the "
                   "searches, the seconds they took and the scores per second")
          ->disable_flag_override();
  bool quietFlag = false;
  CLI::Option* quiet = app.add_flag("--quiet", quietFlag, "no progress lines on standard output")
                           ->disable_flag_override();
  // Options that this program does not register have a null pointer and are skipped.
  for (Value* v : {&dataFile, &variables, &samples, &responses, &sizes, &iterations, &replicates,
                   &seed, &scale, &degrees, &cycles, &prefix, &strategy, &scorer, &threads})
    if (v->option != nullptr) v->option->multi_option_policy(takeLast);
  quiet->multi_option_policy(takeLast);
  stats->multi_option_policy(takeLast);

  // Accepted values of each option, for the message when its value is missing.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {dims, WholeRange(1, dimsMax)},
      {"--samples", WholeRange(1, INT_MAX)},
      {"--responses", "accepted values are A or A-B with 1 <= A <= B <= the variables"},
      {"--max-regressors", ix ? WholeRange(0, sizeMax) : SizeRange(sizeMax)},
      {"--iterations", WholeRange(1, INT_MAX)},
      {"--replicates", WholeRange(1, INT_MAX)},
      {"--seed", WholeRange(0, UINT32_MAX)},
      {"--prior-scale", kPositive},
      {"--prior-degrees", kPositive},
      {"--max-cycles", WholeRange(0, INT_MAX)},
      {"--output-prefix", "accepted values are non-empty paths"},
      {"--strategy", StrategyList()},
      {"--scorer", kScorerList},
      {"--threads", WholeRange(1, kMaxThreads)},
  };

  CliResult result;
  try {
    // CLI11 signals help and version by exception too. Both types derive from ParseError, so their
    // handlers have to come before the general one.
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
    // For a missing value CLI11's text starts with the option name and a colon. The part before
    // the colon is looked up in accepted, and a match replaces the library's wording with the
    // accepted values.
    const std::string name = what.substr(0, what.find(':'));
    result.status = 2;
    result.message = std::string(program.name) + ": " + what;
    // The first word of this message is the flag name without its dashes, so they are put back in
    // front of it.
    if (what.find("flag override") != std::string::npos)  // "--quiet=..."
      result.message = std::string(program.name) + ": --" + what.substr(0, what.find(' ')) +
                       ": takes no value";
    for (const auto& a : accepted)
      if (a.first == name)
        result.message = std::string(program.name) + ": " + name + ": a value is required; " + a.second;
    return result;
  }
  // Only the first unexpected argument is reported. The "--" separator is passed over, and a lone
  // "-" counts as an argument, not as an option.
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
  long long n = 0, a = 0, b = 0;
  if (variables.given()) {
    if (!ParseWholeIn(variables.text, 1, dimsMax, n))
      return Refuse(program, dims, variables.text, WholeRange(1, dimsMax));
    settings.variables = static_cast<int>(n);
  }
  if (samples.given()) {
    if (!ParseWholeIn(samples.text, 1, INT_MAX, n))
      return Refuse(program, "--samples", samples.text, WholeRange(1, INT_MAX));
    settings.samples = static_cast<int>(n);
  }
  // Kept apart from the settings until the number of variables is final, since the upper end can
  // only be checked then.
  long long responseA = 0, responseB = 0;
  if (responses.given()) {
    // The INT_MAX bound is what allows the later casts to int; the tighter bound, the number of
    // variables, comes after the data file.
    if (!ParseRange(responses.text, responseA, responseB) || responseA < 1 ||
        responseB < responseA || responseB > INT_MAX)
      return Refuse(program, "--responses", responses.text,
                    "accepted values are A or A-B with 1 <= A <= B <= the variables");
  }
  if (sizes.given()) {
    if (ix) {
      if (!ParseWholeIn(sizes.text, 0, sizeMax, a))
        return Refuse(program, "--max-regressors", sizes.text, WholeRange(0, sizeMax));
      // One size is stored as a range of equal ends, so the code that fills maxRegressorsMin and
      // maxRegressorsMax serves both programs.
      b = a;
    } else if (!ParseRange(sizes.text, a, b) || a < 0 || b < a || b > sizeMax) {
      return Refuse(program, "--max-regressors", sizes.text, SizeRange(sizeMax));
    }
  }
  if (iterations.given()) {
    if (!ParseWholeIn(iterations.text, 1, INT_MAX, n))
      return Refuse(program, "--iterations", iterations.text, WholeRange(1, INT_MAX));
    settings.iterations = static_cast<int>(n);
  }
  if (replicates.given()) {
    if (!ParseWholeIn(replicates.text, 1, INT_MAX, n))
      return Refuse(program, "--replicates", replicates.text, WholeRange(1, INT_MAX));
    settings.replicates = static_cast<int>(n);
  }
  if (seed.given()) {
    if (!ParseWholeIn(seed.text, 0, UINT32_MAX, n))
      return Refuse(program, "--seed", seed.text, WholeRange(0, UINT32_MAX));
    settings.seed = static_cast<uint32_t>(n);
  }
  if (scale.given() && !ParsePositive(scale.text, settings.priorScale))
    return Refuse(program, "--prior-scale", scale.text, kPositive);
  if (degrees.given() && !ParsePositive(degrees.text, settings.priorDegrees))
    return Refuse(program, "--prior-degrees", degrees.text, kPositive);
  if (cycles.given()) {
    if (!ParseWholeIn(cycles.text, 0, INT_MAX, n))
      return Refuse(program, "--max-cycles", cycles.text, WholeRange(0, INT_MAX));
    settings.maxCycles = static_cast<int>(n);
  }
  // An empty prefix can come from "--output-prefix=" or a quoted empty argument. It is refused and
  // does not fall back to the data file path, which is meant for the option not being given.
  if (prefix.given() && prefix.text.empty())
    return Refuse(program, "--output-prefix", prefix.text, "accepted values are non-empty paths");
  if (strategy.given()) {
    bool known = false;
    for (int i = 0; i < 5; i++) {
      if (strategy.text == kStrategyNames[i]) {
        // The cast relies on kStrategyNames having the order of the enum.
        settings.strategy = static_cast<Strategy>(i);
        known = true;
      }
    }
    if (!known) return Refuse(program, "--strategy", strategy.text, StrategyList());
  }
  if (scorer.given()) {
    bool known = false;
    for (int i = 0; i < 2; i++) {
      if (scorer.text == kScorerNames[i]) {
        settings.scorer = i == 0 ? ScorerKind::kReference : ScorerKind::kFast;
        known = true;
      }
    }
    if (!known) return Refuse(program, "--scorer", scorer.text, kScorerList);
  }
  if (threads.given()) {
    if (!ParseWholeIn(threads.text, 1, kMaxThreads, n))
      return Refuse(program, "--threads", threads.text, WholeRange(1, kMaxThreads));
    settings.threads = static_cast<int>(n);
  }
  // Testing the count keeps the driver's own default when the flag is absent; assigning quietFlag
  // regardless would reset it to false.
  if (quiet->count() > 0) settings.quiet = quietFlag;
  if (stats->count() > 0) settings.stats = statsFlag;

  // The data file and the dimensions it implies.
  if (dataFile.given()) {
    settings.dataFile = dataFile.text;
    // The file is scanned only if a dimension is missing. With both options given it is not opened
    // here, and the given dimensions are taken as they are.
    if (!variables.given() || !samples.given()) {
      int rows = 0, columns = 0;
      std::string message;
      if (InferDimensions(dataFile.text, rows, columns, message) != 0) {
        result.status = 1;
        result.message = message;
        return result;
      }
      const long long inferred = ix ? columns - 1LL : columns;
      // A single column would be the response alone and leave no main effects.
      if (ix && inferred < 1) {
        result.status = 1;
        result.message = "Cannot read data file " + dataFile.text +
                         ": its lines hold 1 number; it needs the main effects and the response.";
        return result;
      }
      // Reached with the variables given but the samples not: the scan made for the rows also
      // checks the columns. In trellin-ix, "--main-effects 5" with 5 numbers on each line gives
      // inferred = 4, and the message says the lines hold 5 numbers, not the 6 implied.
      if (variables.given() && settings.variables != inferred) {
        result.status = 1;
        result.message = "Cannot read data file " + dataFile.text + ": its lines hold " +
                         Numbers(columns) + ", not the " +
                         std::to_string(ix ? settings.variables + 1LL : settings.variables) +
                         " that " + dims + " " + variables.text + " implies.";
        return result;
      }
      // Changes nothing if the variables were given, because the check above has found them equal.
      // A given number of samples is kept and not compared with the rows.
      settings.variables = static_cast<int>(inferred);
      if (!samples.given()) settings.samples = rows;
    }
  }

  // Ranges that depend on the dimensions.
  if (!ix) {
    if (responses.given()) {
      // settings.variables is final only from here on, whether it came from the option, the file
      // or the driver's default.
      if (responseB > settings.variables)
        return Refuse(program, "--responses", responses.text, ResponseRange(settings.variables));
      settings.responseMin = static_cast<int>(responseA);
      settings.responseMax = static_cast<int>(responseB);
    } else {
      settings.responseMin = settings.variables;
      settings.responseMax = settings.variables;
    }
  }
  if (sizes.given()) {
    settings.maxRegressorsMin = static_cast<int>(a);
    settings.maxRegressorsMax = static_cast<int>(b);
  } else {
    // In trellin-ix the default can exceed the limit: 20724 observations give 20723, one more than
    // 20722. The refusal adds "(observations - 1)" to the value because the user never typed it.
    const long long size = settings.samples - 1LL;
    if (size > sizeMax)
      return Refuse(program, "--max-regressors", std::to_string(size) + " (observations - 1)",
                    ix ? WholeRange(0, sizeMax) : SizeRange(sizeMax));
    settings.maxRegressorsMin = static_cast<int>(size);
    settings.maxRegressorsMax = static_cast<int>(size);
  }
  // Has to follow the data file step, so that the fallback is the file named on the command line
  // and not the compiled-in one.
  settings.outputPrefix = prefix.given() ? prefix.text : settings.dataFile;
  return result;
}

// Meant for a result whose status is not kCliRun. Status 2 goes to standard error, the others to
// standard output.
int PrintCliResult(const CliResult& result) {
  if (result.status == 2) {
    fprintf(stderr, "%s\n", result.message.c_str());
  } else {
    fputs(result.message.c_str(), stdout);
    // Help and version text can already end with a line feed, while the data file messages do not;
    // one is added only where it is missing.
    if (!result.message.empty() && result.message.back() != '\n') fputc('\n', stdout);
    fflush(stdout);
  }
  return result.status;
}

void ReseedSampler(CGibbsSampler& sampler, uint32_t seed) {
  // The old stream is released first, because vslNewStream overwrites the handle and its memory
  // could no longer be freed.
  if (sampler.stream != nullptr) vslDeleteStream(&sampler.stream);
  vslNewStream(&sampler.stream, kBrngMT19937, seed);
}

// Sets neither the response nor maxRegressors; those belong to the single run. As the stream is
// made anew, two calls with the same seed start from the same random sequence.
void ConfigureSampler(CGibbsSampler& sampler, const Variant& variant, const RunSettings& settings) {
  sampler.variant = variant;
  sampler.priorScale = settings.priorScale;
  sampler.priorDegrees = settings.priorDegrees;
  sampler.chainIterations = settings.iterations;
  sampler.chainReplicates = settings.replicates;
  sampler.maxCycles = settings.maxCycles;
  // A null progress stream is how --quiet reaches the sampler.
  sampler.progress = settings.quiet ? nullptr : stdout;
  sampler.scorer = settings.scorer;
  sampler.threads = settings.threads;
  ReseedSampler(sampler, settings.seed);
}

bool RunHybridReported(const char* program, CGibbsSampler& sampler, CData& data,
                       const RunSettings& settings, int response, int maxRegressors,
                       double* probs, int n) {
  // Presets the report as converged, so that if RunResponseSearch returns without searching, the
  // report of an earlier run does not raise a warning.
  sampler.lastSearch = CGibbsSampler::SearchReport{0, true, 0.0, 0};  // no search ran yet
  const bool written = RunResponseSearch(sampler, data, settings.outputPrefix, response,
                                         maxRegressors, probs, n);
  if (!sampler.lastSearch.converged) {
    // Standard output is buffered separately; flushing it puts the warning after the progress
    // lines already written when both go to one terminal.
    fflush(stdout);
    fprintf(stderr, "%s\n",
            UnsettledWarning(program, response, maxRegressors, sampler.lastSearch).c_str());
  }
  // Tells only whether the files were written; a search that had not settled does not make it
  // false.
  return written;
}

double RunStrategy(CGibbsSampler& sampler, Strategy strategy, int response, CData& data) {
  // There is no default label, so a compiler can warn when a new Strategy has no case. kHybrid
  // runs nothing here and gets the fixed value below; its searches go through RunHybridReported.
  switch (strategy) {
    case Strategy::kGibbs:
      return sampler.gibbsSamplingReg(response, data);
    case Strategy::kMetropolis:
      return sampler.metropolisReg(response, data);
    case Strategy::kShotgun:
      return sampler.shotgunReg(response, data);
    case Strategy::kReducedShotgun:
      return sampler.reducedShotgunReg(response, data);
    case Strategy::kHybrid:
      break;
  }
  return -1e+16;
}

std::string StatsLine(const char* program, const CGibbsSampler& sampler, double seconds) {
  char line[256];
  // Guards against dividing by zero when no time was measured. 5000 scores in 2 seconds give a
  // rate of 2500.
  const double rate = seconds > 0.0 ? sampler.scoreCount / seconds : 0.0;
  const bool fast = sampler.scorer == ScorerKind::kFast;
  // The reference scorer is reported with 1 thread whatever --threads asked for, since that
  // setting applies to the fast one.
  snprintf(line, sizeof line, "%s: %lld scores in %.6f s, %.0f scores/s (scorer %s, threads %d)",
           program, sampler.scoreCount, seconds, rate, fast ? "fast" : "reference",
           fast ? sampler.threads : 1);
  return line;
}

std::string UnsettledWarning(const char* program, int response, int maxRegressors,
                             const CGibbsSampler::SearchReport& report) {
  char distance[64];
  // Formatted apart from the rest because std::to_string offers no choice of decimals; five are
  // shown here.
  snprintf(distance, sizeof distance, "%.5lf", report.lastDistance);
  return std::string(program) + ": response " + std::to_string(response) + ", maxRegressors " +
         std::to_string(maxRegressors) + ": stopped after " + std::to_string(report.cycles) +
         (report.cycles == 1 ? " cycle" : " cycles") +
         "; the inclusion probabilities had not settled (last distance " + distance + ")";
}
