// Reading the numeric data file: observations one after another, each giving
// its variables in column order, as numbers separated by any white space.
//
// A line ends with a line feed, a carriage return and line feed, or a lone
// carriage return. Every number is a whole token that "%lf" reads entirely
// (so "1.5e" or "3x" is refused, where "%lf" would stop inside it) and
// finite.
#ifndef TRELLIN_CORE_IO_DATAFILE_H
#define TRELLIN_CORE_IO_DATAFILE_H

#include <string>
#include <vector>

namespace trellin {

// Reads nrows x ncols numbers of the file at path into values, in row
// order, in one pass and with memory for the numbers read only: a file
// that is too short fails when it ends, and numbers beyond those are not
// read (so the file may be a pipe, a device or endless). Returns true, or
// false with one message line (no line feed) when the file cannot be
// opened or read, ends early, or holds a token that is not a finite number
// (naming its observation and variable). A file whose lines are laid out
// one observation a line (two or more lines holding the same count of
// numbers, more than one) must hold ncols numbers a line: otherwise every
// observation would be read shifted, and it is refused.
bool ReadNumbers(const std::string& path, int nrows, int ncols, std::vector<double>& values,
                 std::string& message);

// Reads the layout of a data file: rows = lines holding at least one
// number, columns = the numbers on the first of them. Returns 0, or 1 with
// one message line when the file cannot be opened, is not a regular file
// (a pipe or device can be read only once, and the data must be read after
// this), holds no numbers, or a line holds another count than the first.
int InferDimensions(const std::string& path, int& rows, int& columns, std::string& message);

// "1 number", "2 numbers".
std::string Numbers(long long count);

}  // namespace trellin

#endif
