// The command line of the four programs.
//
// Every option overrides one build-time setting; with no arguments a program
// runs on its compiled-in settings exactly as before. Every value is checked
// before the data file is read. The parser never prints: it returns what the
// driver must do and the one line to show.
//
//   trellin [OPTIONS] [DATA_FILE]      (and trellin-unbounded)
//   trellin-ix [OPTIONS] [DATA_FILE]   (and trellin-ix-unbounded)
//
// The data file goes to the plain reader when it holds plain numbers
// (core/io/datakind), and is then read again by the run; any other file,
// standard input ("-") and every input option (--format, --header,
// --no-header, --row-names, --transpose, --drop-missing) send it to the
// table reader, here, once: its matrix and names travel in
// RunSettings::table. --response and names in --responses are resolved
// against its names (ResolveColumn).
//
// Exit statuses: 0 after --help or --version; 2 when an option or its value
// is refused (one line on standard error naming the option and what it
// accepts); 1 when the data file cannot be read or used to infer the
// dimensions (one line on standard output, as the data reader's own errors,
// and on standard error).
#ifndef TRELLIN_CLI_CLI_H
#define TRELLIN_CLI_CLI_H

#include <string>

#include "core/run/programs.h"
#include "core/run/resolve.h"
#include "core/run/run.h"

namespace trellin {

// The outcome of the command line.
const int kCliRun = -1;  // go on and run with the settings
struct CliResult {
  int status = kCliRun;  // kCliRun, or the exit status to end with at once
  std::string message;   // the text to print (help, version or one error line)
  std::string notice;    // kCliRun: a line for standard error before the runs (--drop-missing)
};

// The parse step, pure (no file read, nothing printed): argv, the last
// --preset's options first, into the values of settings (which hold the
// program's defaults on entry) and, for what the data decide, line.
// Returns help, version or a refusal, or kCliRun.
CliResult ParseCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                           RunSettings& settings, CommandLine& line);

// ParseCommandLine, then the resolve step (ResolveCommandLine,
// core/run/resolve.h). On kCliRun every setting is final: dimensions
// inferred from the data file where it was given without them, ranges
// defaulted (the last column; observations - 1) and checked against the
// dimensions, outputPrefix set.
CliResult ReadCommandLine(int argc, const char* const* argv, const ProgramConfig& program,
                          RunSettings& settings);

// Prints a result that ends the process: help and version on standard
// output, data-file errors on standard output (as the data reader does) and
// standard error, refusals on standard error. Returns the exit status.
int PrintCliResult(const CliResult& result);

// The whole program: standard output line-buffered, parse -> settings ->
// run (with the named results, the report and the run summary of
// core/run/named) -> exit status.
int ProgramMain(ProgramId id, int argc, char** argv);

}  // namespace trellin

#endif
