// Output files of a run: complete or absent, never truncated.
//
// Each file is written to a temporary file beside its final name and renamed
// into place only after every byte was written and the file closed without
// error. A failure prints "Cannot open file [%s]\n" (create) or
// "Cannot write file [%s]\n" (write or close) with the final name on
// standard output (and standard error, see PrintErrorLine) and leaves no
// partial file behind.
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

  bool Open();
  FILE* stream() const { return stream_; }
  bool Commit();
  void Abandon();
  const std::string& name() const { return final_; }

 private:
  std::string final_;
  std::string temp_;
  FILE* stream_;
};

// "<prefix>.<response>.<maxRegressors>.<extension>", response 1-based.
std::string OutputName(const std::string& prefix, int response, int maxRegressors,
                       const char* extension);

// The variable file: "%d\t%d\t%.5lf\n" (response, 1-based column,
// probability) for every column but the response whose probability is at
// least 0.001, by non-increasing probability (ties by column). Returns false
// on failure, after its message.
bool WriteVariableFile(const std::string& name, int response, const double* probs, int n);

}  // namespace trellin

#endif
