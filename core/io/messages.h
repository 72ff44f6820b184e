// Error lines of the programs. A data or output error goes to standard
// output, where the programs have always put it, and to standard error as
// well, so that a log of standard error (2>errors.log) holds it too.
#ifndef TRELLIN_CORE_IO_MESSAGES_H
#define TRELLIN_CORE_IO_MESSAGES_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "trellin/error.h"

namespace trellin {

// Prints line and a line feed on standard output (flushed), then on
// standard error, unless the two are the same file ("> log 2>&1") or both
// terminals: then once. Files and pipes get both.
void PrintErrorLine(const std::string& line);

// While one lives, the error lines of its thread (PrintErrorLine,
// PrintError) go into out and err, a run's captured console, instead of
// the process's standard output and standard error, so that they come out
// with the rest of the run's text (in list order when runs are made side
// by side). The line goes into err too unless the process's two channels
// are one file or both terminals, as above.
class ErrorLinesInto {
 public:
  ErrorLinesInto(FILE* out, FILE* err);
  ~ErrorLinesInto();
  ErrorLinesInto(const ErrorLinesInto&) = delete;
  ErrorLinesInto& operator=(const ErrorLinesInto&) = delete;

 private:
  FILE* savedOut_;
  FILE* savedErr_;
};

// Prints an error's message where the programs print it (its channel):
// standard error, standard output and standard error (PrintErrorLine), or
// standard output alone; standard output is flushed first.
void PrintError(const Error& error);

// text as a terminal line shows it: control characters escaped (\n, \r,
// \t, else \xNN), so that a name from the data cannot move the cursor,
// clear the screen or set the window's title.
std::string Printable(std::string_view text);

// Arguments as one line a POSIX shell reads back as the same arguments:
// each quoted with '...' unless it is made of characters no shell treats
// specially (letters, digits and @%+=:,./_-).
std::string ShellQuoted(const std::vector<std::string>& args);

// The line (no line feed) of a run that fails because not even the empty
// regression of response (1-based) has a finite score: no search runs and
// no file is written. Callers: every search path of core/run.
std::string UnscoredMessage(int response);

}  // namespace trellin

#endif
