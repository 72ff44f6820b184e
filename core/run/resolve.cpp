#include "core/run/resolve.h"

#include <climits>
#include <memory>
#include <new>

#include "core/io/datafile.h"
#include "core/io/datakind.h"
#include "core/model/enumerate.h"
#include "core/model/terms.h"

namespace trellin {

const char kTermLimit[] = " (the term indices of more main effects' interactions overflow)";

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

Error Refused(const ProgramConfig& program, const std::string& option, const std::string& value,
              const std::string& accepted) {
  return Error(ErrorKind::kUsage,
               std::string(program.name) + ": " + option + " " + (value.empty() ? "''" : value) +
                   ": " + accepted,
               2);
}

namespace {

// Data that cannot be read or used: one line, on standard output and
// standard error.
Error DataError(std::string message) {
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return Error(ErrorKind::kInput, message, 1, ErrorChannel::kStdoutAndStderr);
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

// How the table reader reads the data.
TableOptions ReaderOptions(const CommandLine& line) {
  TableOptions options = line.table;
  options.header = line.header ? Tristate::kYes : line.noHeader ? Tristate::kNo : Tristate::kAuto;
  return options;
}

// The options against one another, before the data are read.
void CheckOptions(const ProgramConfig& program, const CommandLine& line, RunSettings& settings) {
  if (line.header && line.noHeader) {
    throw Error(ErrorKind::kUsage,
                std::string(program.name) + ": --header and --no-header: give one of them", 2);
  }
  if (line.response.given && line.responses.given)
    throw Error(ErrorKind::kUsage,
                std::string(program.name) + ": --response and --responses: give one of them", 2);

  // What needs the per-run stream: with the shared stream every run
  // continues the one before it.
  if (settings.stream == StreamKind::kShared) {
    if (program.distributed)
      throw Refused(
          program, "--stream", "shared (the default)",
          std::string(program.name) + " spreads the runs over processes; accepted is per-run");
    if (settings.jobs > 1 && settings.starts == 1)
      throw Refused(program, "--jobs", line.jobs.text,
                    "more than one job needs --stream per-run or --starts");
    if (settings.shard.count > 1)
      throw Refused(program, "--shard", line.shard.text,
                    "a part of the run list needs --stream per-run");
    if (settings.skipExisting)
      throw Error(ErrorKind::kUsage,
                  std::string(program.name) +
                      ": --skip-existing: needs --stream per-run (with the shared stream a "
                      "skipped run would change the runs after it)",
                  2);
  }
  // Jobs share the processors: by default each job's sweeps get its share.
  if (!line.threads.given)
    settings.threads =
        line.defaultThreads / settings.jobs > 1 ? line.defaultThreads / settings.jobs : 1;
}

// Reads the data or infers their dimensions; names receives the variables'
// names when the data have them, notice the lines for standard error.
void ReadTheData(const ProgramConfig& program, const CommandLine& line, RunSettings& settings,
                 std::vector<std::string>& names, std::string& notice) {
  const TermSpace& terms = program.terms;
  const TableOptions tableOptions = ReaderOptions(line);
  // The data file and the dimensions it implies. A file of plain numbers
  // goes to the plain reader (which reads it again in RunProgram); anything
  // else is read here, once, by the table reader.
  if (line.dataFile.given) settings.dataFile = line.dataFile.text;
  const bool useTable = line.inputOption || settings.dataFile == "-" ||
                        (line.dataFile.given && !IsPlainNumbersFile(settings.dataFile));
  if (useTable) {
    Table table;
    try {
      table = ReadTable(settings.dataFile, tableOptions);
    } catch (const InputError& e) {
      throw DataError(std::string(program.name) + ": " + e.what());
    } catch (const std::bad_alloc&) {
      throw DataError(std::string(program.name) + ": " + settings.dataFile +
                      ": not enough memory to read it");
    }
    const std::string source = settings.dataFile == "-" ? "standard input" : settings.dataFile;
    const int read = table.rows;
    if (line.table.dropMissing) {
      // Every column is used: each is a candidate or the response.
      DropMissingRows(table, {});
      notice = std::string(program.name) + ": --drop-missing: dropped " +
               std::to_string(table.droppedRows) + " of " + std::to_string(read) +
               (read == 1 ? " observation" : " observations") + " with a missing value; " +
               std::to_string(table.rows) + " remain";
      if (table.rows == 0)
        throw DataError(std::string(program.name) + ": " + source +
                        ": every observation has a missing value");
    }
    if (line.table.uniqueNames)
      notice += std::string(notice.empty() ? "" : "\n") + program.name +
                ": --unique-names: renamed " + std::to_string(table.renamedNames) +
                (table.renamedNames == 1 ? " variable" : " variables") +
                (table.renamedNames > 0 ? " (the later copies of a name, NAME.1, NAME.2, ...)"
                                        : "; the names were unique");
    const long long inferred = terms.Count(table.cols);
    const std::string columnsText =
        std::to_string(table.cols) + (table.cols == 1 ? " variable" : " variables");
    // A table holds a column at least: inferred < 1 only with interactions.
    if (inferred < 1)
      throw DataError(std::string(program.name) + ": " + source + ": the data hold " + columnsText +
                      "; trellin-ix needs the main effects and the response");
    if (line.dimensions.given && settings.variables != inferred)
      throw DataError(std::string(program.name) + ": " + source + ": the data hold " + columnsText +
                      ", not the " +
                      std::to_string(terms.Columns(settings.variables)) + " that " +
                      line.dimensions.name + " " + line.dimensions.text + " implies");
    if (line.samples.given && settings.samples != table.rows)
      throw DataError(std::string(program.name) + ": " + source + ": the data hold " +
                      std::to_string(table.rows) + " observations, not the " + line.samples.text +
                      " that --samples names");
    settings.variables = static_cast<int>(inferred);
    settings.samples = table.rows;
    names = table.colNames;
    settings.table = std::make_shared<const Table>(std::move(table));
  } else if (line.dataFile.given) {
    if (!line.dimensions.given || !line.samples.given) {
      int lines = 0, columns = 0;
      std::string message;
      if (InferDimensions(line.dataFile.text, lines, columns, message) != 0)
        throw DataError(message);
      // At least one number on a line: inferred < 1 only with interactions.
      const long long inferred = terms.Count(columns);
      if (inferred < 1)
        throw DataError("Cannot read data file " + line.dataFile.text +
                        ": its lines hold 1 number; it needs the main effects and the response.");
      if (inferred > terms.MaxCount())
        throw DataError("Cannot read data file " + line.dataFile.text + ": its lines hold " +
                        Numbers(columns) + ", " + std::to_string(inferred) + " " +
                        terms.CountName() + "; trellin-ix takes at most " +
                        std::to_string(terms.MaxCount()) + kTermLimit + ".");
      if (line.dimensions.given && settings.variables != inferred)
        throw DataError("Cannot read data file " + line.dataFile.text + ": its lines hold " +
                        Numbers(columns) + ", not the " +
                        std::to_string(terms.Columns(settings.variables)) + " that " +
                        line.dimensions.name + " " + line.dimensions.text + " implies.");
      settings.variables = static_cast<int>(inferred);
      if (!line.samples.given) settings.samples = lines;
    }
  }
}

// The responses, the sizes, the prefix, and the checks that need them.
void ResolveRanges(const ProgramConfig& program, const CommandLine& line,
                   const std::vector<std::string>& names, RunSettings& settings) {
  const TermSpace& terms = program.terms;
  const long long sizeMax = terms.MaxModelSize();
  // Ranges that depend on the dimensions and the names.
  if (program.offers.runList) {
    if (line.response.given || !line.responsesByName.empty()) {
      const GivenOption& given = line.response.given ? line.response : line.responses;
      try {
        if (line.response.given) {
          const int column = ResolveColumn(line.responseName, names, settings.variables) + 1;
          settings.responses = {ResponseSpan{column, column}};
        } else {
          settings.responses =
              NormalSpans(ResolveResponseList(line.responsesByName, names, settings.variables));
        }
      } catch (const InputError& e) {
        throw Refused(program, given.name, given.text, e.what());
      }
    } else if (!line.responses.given) {
      settings.responses = {ResponseSpan{settings.variables, settings.variables}};
    } else if (line.allResponses) {
      settings.responses = {ResponseSpan{1, settings.variables}};
    } else {
      for (const ResponseSpan& span : line.responseSpans)
        if (span.last > settings.variables)
          throw Refused(program, "--responses", line.responses.text,
                        ResponseRange(std::to_string(settings.variables) + " (the variables)"));
      settings.responses = NormalSpans(line.responseSpans);
    }
  }
  if (line.sizes.given) {
    settings.maxRegressorsMin = static_cast<int>(line.sizeA);
    settings.maxRegressorsMax = static_cast<int>(line.sizeB);
    if (settings.maxRegressorsMax > LargestModelSize(terms, settings.variables, settings.samples))
      throw Refused(program, "--max-regressors", line.sizes.text,
                    ModelSizeLimitText(terms, settings.variables, settings.samples));
  } else {
    const long long size = settings.samples - 1LL;
    if (size > sizeMax)
      throw Refused(program, "--max-regressors", std::to_string(size) + " (observations - 1)",
                    program.offers.runList ? SizeRange(sizeMax) : WholeRange(0, sizeMax));
    settings.maxRegressorsMin = static_cast<int>(size);
    settings.maxRegressorsMax = static_cast<int>(size);
  }
  if (!line.prefix.given) settings.outputPrefix = settings.dataFile;
  if (program.offers.runList && settings.stream == StreamKind::kPerRun) {
    // The per-run list is laid out in memory.
    const RunList list(settings.responses, settings.maxRegressorsMin, settings.maxRegressorsMax);
    if (list.size() > kMaxRunList) {
      const bool bySize = list.sizes() > 1;
      throw Refused(program, bySize ? "--max-regressors" : "--responses",
                    bySize ? line.sizes.text : line.responses.text,
                    "with --stream per-run a run list holds at most " +
                        std::to_string(kMaxRunList) + " runs (responses x sizes)");
    }
  }
  // An exact enumeration above the limit is refused before the data are read.
  std::string tooMany;
  if (program.offers.strategies && settings.strategy == Strategy::kEnumerate &&
      !CheckEnumerationSize(settings.variables - 1, settings.maxRegressorsMax, &tooMany))
    throw Refused(program, "--strategy", "enumerate", tooMany);
  // The network's options need a list that ends with a network file.
  const char* network = settings.networkOnly ? "--network-only"
                        : settings.minPip > 0 ? "--min-pip"
                        : settings.graphml    ? "--graphml"
                        : settings.sif        ? "--sif"
                                              : nullptr;
  if (network != nullptr && program.offers.runList) {
    const RunList list(settings.responses, settings.maxRegressorsMin, settings.maxRegressorsMax);
    if (list.responses() < 2 || settings.shard.count > 1 || settings.strategy != Strategy::kHybrid)
      throw Error(ErrorKind::kUsage,
                  std::string(program.name) + ": " + network +
                      ": needs a network: a list of more than one response (--responses), not a "
                      "--shard part (trellin-merge makes the parts' network), with the hybrid "
                      "search",
                  2);
  }
}

}  // namespace

std::string ResolveCommandLine(const ProgramConfig& program, const CommandLine& line,
                               RunSettings& settings) {
  std::string notice;
  std::vector<std::string> names;  // the variables' names, when the data have them
  CheckOptions(program, line, settings);
  ReadTheData(program, line, settings, names, notice);
  ResolveRanges(program, line, names, settings);
  return notice;
}

}  // namespace trellin
