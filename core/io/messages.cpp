/*
 * Prints error lines and makes text fit to stand on one line. PrintError chooses by the error's
 * channel and leaves the case of two streams to PrintErrorLine; both take their streams from Out
 * and Err, which follow two thread-local pointers that ErrorLinesInto sets and puts back.
 * Printable and ShellQuoted share no state with these and only build strings.
 */
#include "core/io/messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace trellin {

namespace {
// Device and inode together identify a file, whichever way each descriptor was opened. A failed
// fstat counts as two different files.
bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The streams of this thread's error lines: a run's console, or none (the
// process's own).
thread_local FILE* linesOut = nullptr;
thread_local FILE* linesErr = nullptr;

FILE* Out() { return linesOut != nullptr ? linesOut : stdout; }
FILE* Err() { return linesErr != nullptr ? linesErr : stderr; }
}  // namespace

// The initialisers save the old pointers before the body replaces them, so objects may nest as
// long as they end in reverse order, on the thread that made them. The streams stay the caller's
// to close.
ErrorLinesInto::ErrorLinesInto(FILE* out, FILE* err) : savedOut_(linesOut), savedErr_(linesErr) {
  linesOut = out;
  linesErr = err;
}

ErrorLinesInto::~ErrorLinesInto() {
  linesOut = savedOut_;
  linesErr = savedErr_;
}

void PrintErrorLine(const std::string& line) {
  fprintf(Out(), "%s\n", line.c_str());
  fflush(Out());
  // Two terminals are one reader (a terminal opened twice, or as /dev/tty,
  // is no longer the same file): the line is shown once.
  if (SameFile(STDOUT_FILENO, STDERR_FILENO) || (isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)))
    return;
  fprintf(Err(), "%s\n", line.c_str());
  fflush(Err());
}

void PrintError(const Error& error) {
  // Keeps text printed earlier ahead of the error, even when the error goes to the other stream
  // alone.
  fflush(Out());
  switch (error.channel()) {
    case ErrorChannel::kStdoutAndStderr:
      PrintErrorLine(error.what());
      break;
    case ErrorChannel::kStdout:
      fprintf(Out(), "%s\n", error.what());
      fflush(Out());
      break;
    case ErrorChannel::kStderr:
      fprintf(Err(), "%s\n", error.what());
      break;
  }
}

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += ch;
    }
  }
  return shown;
}

std::string UnscoredMessage(int response) {
  return "Cannot score response " + std::to_string(response) +
         ": the regression without regressors has no finite score (are its values or the prior "
         "constants too large?).";
}

std::string ShellQuoted(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    // An empty line here means the first argument, because even an empty argument adds its two
    // quotes.
    if (!line.empty()) line += ' ';
    bool plain = !arg.empty();
    for (char c : arg)
      if (!(isalnum(static_cast<unsigned char>(c)) || strchr("@%+=:,./_-", c) != nullptr))
        plain = false;
    if (plain) {
      line += arg;
      continue;
    }
    line += '\'';
    // A quote cannot stand inside '...', so the string is closed, an escaped quote added and the
    // string reopened: it's becomes 'it'\''s'.
    for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace trellin
