// trellin::Error, the one exception type of trellin: every failure of the
// library, and of the programs built on it, travels up as an Error to one
// place that reports it. The programs print what() and exit with status();
// a caller of the library (R, Python, a program of its own) reads kind().
//
// Self-contained (the standard library only): the lowest header of the
// project, included by every stage that can fail.
#ifndef TRELLIN_ERROR_H
#define TRELLIN_ERROR_H

#include <stdexcept>
#include <string>

namespace trellin {

enum class ErrorKind {
  kInput,          // data that cannot be read or used: a file, a cell, a dimension
  kUsage,          // a setting or a combination of settings refused
  kOutOfMemory,    // the memory asked for was not there
  kNoFiniteScore,  // not even the regression without regressors has a finite score
  kOutput,         // a file or standard output that could not be written
  kInterrupted,    // stopped on request (a signal, an interrupt poll)
  kInternal,       // a broken invariant of the search: a fault of trellin
};

// Where the programs print an error's message: standard error (the
// default), or standard output as well (as the data reader's own
// messages), or standard output alone.
enum class ErrorChannel { kStderr, kStdoutAndStderr, kStdout };

class Error : public std::runtime_error {
 public:
  // message: the line the programs print (no line feed); status: the exit
  // status they end with (1 unless said otherwise).
  Error(ErrorKind kind, const std::string& message, int status = 1,
        ErrorChannel channel = ErrorChannel::kStderr)
      : std::runtime_error(message), kind_(kind), status_(status), channel_(channel) {}

  ErrorKind kind() const noexcept { return kind_; }
  // 1 for most failures; 2 for a refused command line; 10 for a broken
  // interaction numbering; 130 and 143 for SIGINT and SIGTERM.
  int status() const noexcept { return status_; }
  ErrorChannel channel() const noexcept { return channel_; }

 private:
  ErrorKind kind_;
  int status_;
  ErrorChannel channel_;
};

// "input", "usage", "out of memory", "no finite score", "output",
// "interrupted", "internal".
inline const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInput:
      return "input";
    case ErrorKind::kUsage:
      return "usage";
    case ErrorKind::kOutOfMemory:
      return "out of memory";
    case ErrorKind::kNoFiniteScore:
      return "no finite score";
    case ErrorKind::kOutput:
      return "output";
    case ErrorKind::kInterrupted:
      return "interrupted";
    case ErrorKind::kInternal:
      return "internal";
  }
  return "internal";
}

}  // namespace trellin

#endif
