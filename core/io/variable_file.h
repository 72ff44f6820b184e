// The variable file of a run, PREFIX.R.M.var: its writer and its reader.
//
// "%d\t%d\t%.5lf\n": the response (1-based, the same on every line), a
// variable (1-based column) and its inclusion probability, for every
// column but the response whose probability is at least 0.001, by
// non-increasing probability (equal ones by column). No header; an empty
// file when no column reaches 0.001.
#ifndef TRELLIN_CORE_IO_VARIABLE_FILE_H
#define TRELLIN_CORE_IO_VARIABLE_FILE_H

#include <string>
#include <vector>

#include "core/io/output.h"

namespace trellin {

// Writes the lines of the n probabilities into file, which is opened and
// closed here (not put in place). False on failure, after its message.
bool WriteVariableLines(OutputFile& file, int response, const double* probs, int n);
// The same lines as the whole file name, put in place.
bool WriteVariableFile(const std::string& name, int response, const double* probs, int n);

// A whole number of plain decimal digits, at most 2147483647, as the
// variable file and the run's file names write them (no sign, no leading
// zero).
bool PlainDecimal(const std::string& text, int& value);

// "%.5lf" of a probability (digits, a point, five digits, from 0 to 1),
// as the variable file writes it, into value.
bool FiveDecimals(const std::string& text, double& value);

// One line as read: the variable (1-based), its probability and the text
// that wrote it.
struct VariableLine {
  int variable = 0;
  double pip = 0.0;
  std::string pipText;
};

// The lines the writer writes for the n probabilities, in file order.
std::vector<VariableLine> VariableLinesOf(int response, const double* probs, int n);

// A whole number of plain decimal digits, at most 2147483647, as the
// variable file and the run's file names write them.
bool PlainDecimal(const std::string& text, int& value);

// Reads the variable file at path of a run of response (1-based), in file
// order. Each line must be one the writer writes: three fields, the
// response, a variable from 1 to columns (any when columns is 0) other
// than the response and not seen before in the file, a probability from 0
// to 1 with five decimals. An InputError naming the file and the line
// when it cannot be read or a line is none of these.
std::vector<VariableLine> ReadVariableFile(const std::string& path, int response, int columns = 0);

}  // namespace trellin

#endif
