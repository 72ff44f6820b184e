// Output files of a run: complete or absent, never truncated, and the
// run's .reg/.var pair never mixed with another run's.
//
// Each file is written to a temporary file beside its final name, opened
// only when the file is written, and renamed into place only after every
// byte was written and the file closed without error. A failure prints
// "Cannot open file [%s]\n" (create) or "Cannot write file [%s]\n" (write
// or close) with the final name on standard output (and standard error,
// see PrintErrorLine) and leaves no partial file behind. Every temporary is in the table of core/io/tempfiles.h
// while it exists, so a termination signal can remove it.
#ifndef TRELLIN_CORE_IO_OUTPUT_H
#define TRELLIN_CORE_IO_OUTPUT_H

#include <cstdio>
#include <string>

namespace trellin {

class OutputFile {
 public:
  explicit OutputFile(const std::string& finalName);
  ~OutputFile();  // abandons an uncommitted file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Whether the file can be made, leaving nothing behind: a name too long
  // for its directory, a directory that is missing or cannot be written,
  // or a directory in the way print "Cannot open file [%s]" and give
  // false. For a check before the work whose result the file holds.
  bool Check();
  bool Open();
  FILE* stream() const { return stream_; }
  // Flushes and closes the file; on failure "Cannot write file [%s]", and
  // the temporary is removed.
  bool Close();
  // Renames the closed temporary into place; on failure "Cannot write
  // file [%s]", and the temporary is removed.
  bool Place();
  // Close, then Place.
  bool Commit();
  void Abandon();
  const std::string& name() const { return final_; }

 private:
  // Creates a new temporary beside the final name; its descriptor, or -1.
  int CreateTemporary();
  void DropTemporary();  // unlinks and releases the temporary, if any

  std::string final_;
  std::string temp_;  // empty for a name written in place (a device, a pipe)
  int slot_;          // temp_'s slot in the table of temporaries
  FILE* stream_;
};

// Puts a run's closed model list and, when variablesWritten, its closed
// variable file in place, in that order, after removing an older variable
// file: at every moment the .var beside a .reg is that run's or absent, so
// a pair is finished when both files are there. SIGINT and SIGTERM wait
// until the renames are done, and concurrent runs writing the same names
// take their turns (a lock on the directory). Returns false when a rename
// failed (after its message).
bool PlacePair(OutputFile& models, OutputFile& variables, bool variablesWritten);

// "<prefix>.<response>.<maxRegressors>.<extension>", response 1-based.
std::string OutputName(const std::string& prefix, int response, int maxRegressors,
                       const char* extension);

// The variable file: "%d\t%d\t%.5lf\n" (response, 1-based column,
// probability) for every column but the response whose probability is at
// least 0.001, by non-increasing probability (ties by column). Returns false
// on failure, after its message.
bool WriteVariableFile(const std::string& name, int response, const double* probs, int n);
// The same lines into file, opened and closed here but not put in place.
bool WriteVariableLines(OutputFile& file, int response, const double* probs, int n);

}  // namespace trellin

#endif
