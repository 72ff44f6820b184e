// The resolve step of the command line: what the parse step took from the
// arguments (no file read, nothing printed) meets the data. The data file
// is read here when the table reader is due (any file that is not plain
// numbers, standard input, an input option), or its dimensions inferred;
// then the responses are resolved against the data's names, the sizes
// defaulted (observations - 1) and checked, the output prefix set, and the
// options checked against one another and against the dimensions.
//
// Every refusal throws Error: a value or combination of options refused is
// of kind usage, status 2, printed on standard error; data that cannot be
// read or used is of kind input, status 1, printed on standard output and
// standard error (as the data reader's own messages).
#ifndef TRELLIN_CORE_RUN_RESOLVE_H
#define TRELLIN_CORE_RUN_RESOLVE_H

#include <string>
#include <vector>

#include "core/io/table.h"
#include "core/run/programs.h"
#include "core/run/runlist.h"
#include "core/run/runsettings.h"
#include "trellin/error.h"

namespace trellin {

// An option as the arguments gave it.
struct GivenOption {
  std::string name;
  bool given = false;
  std::string text;
};

// What the parse step leaves for the data to decide: the options whose
// meaning depends on the data, their texts for the messages, and how the
// table reader is to read the data.
struct CommandLine {
  GivenOption dataFile, dimensions, samples, responses, response, sizes, prefix, threads, jobs,
      shard;
  bool inputOption = false;  // an option of the table reader was given
  bool allResponses = false;
  std::vector<ResponseSpan> responseSpans;  // --responses in numbers
  std::string responsesByName;              // --responses with a name in it
  std::string responseName;                 // --response
  long long sizeA = 0, sizeB = 0;
  TableOptions table;
  bool header = false, noHeader = false;
  int defaultThreads = 1;  // the threads before --jobs shares them
};

// Completes settings (whose values the parse step set) from the data and
// line; returns the notice lines for standard error before the runs
// (--drop-missing, --unique-names), "" when none. Throws Error.
std::string ResolveCommandLine(const ProgramConfig& program, const CommandLine& line,
                               RunSettings& settings);

// The messages of a refused value: "<program>: <option> <value>: <what it
// accepts>" (Refused), and what the options accept.
Error Refused(const ProgramConfig& program, const std::string& option, const std::string& value,
              const std::string& accepted);
std::string WholeRange(long long lo, long long hi);
std::string SizeRange(long long hi);
std::string ResponseRange(const std::string& variables);
extern const char kTermLimit[];  // why trellin-ix takes no more main effects

}  // namespace trellin

#endif
