// Reading the numeric data file: observations one after another, each giving
// its variables in column order, as numbers separated by any white space.
#ifndef TRELLIN_CORE_IO_DATAFILE_H
#define TRELLIN_CORE_IO_DATAFILE_H

#include <string>

namespace trellin {

// Fills rows[i][j], i < nrows, j < ncols, in row order with the numbers of
// the file at path in any form "%lf" accepts; numbers beyond those are
// ignored. Returns true, or false with one message line (no line feed)
// when the file cannot be opened, ends early, holds a token that is not a
// number or a value that is not finite (naming its observation and
// variable). rows may be partly filled on failure.
bool ReadNumbers(const std::string& path, int nrows, int ncols, double** rows,
                 std::string& message);

// Reads the layout of a data file: rows = lines holding at least one
// number, columns = the numbers on the first of them. Returns 0, or 1 with
// one message line when the file cannot be opened, holds no numbers, or a
// line holds another count than the first.
int InferDimensions(const std::string& path, int& rows, int& columns, std::string& message);

// "1 number", "2 numbers".
std::string Numbers(long long count);

}  // namespace trellin

#endif
