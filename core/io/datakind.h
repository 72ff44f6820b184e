// Which reader a data file goes to. A file of plain numbers (the first line
// holds only numbers between blanks or tabs) is read as it always has been
// (core/io/datafile: layout-free when both dimensions are given); anything
// else, a header, row names, commas, empty fields, missing values, gzip, a
// byte order mark or CR line ends, goes to the table reader (core/io/table),
// which reads it line by line and names what it cannot read.
#ifndef TRELLIN_CORE_IO_DATAKIND_H
#define TRELLIN_CORE_IO_DATAKIND_H

#include <string>

namespace trellin {

// True when the first non-blank line of the file at path holds only finite
// numbers (as strtod reads them) separated by blanks or tabs, with no empty
// field between two tabs, and ends with LF or CRLF; also when the file
// cannot be opened or holds no such line, so that the plain reader reports
// it as it always has, and when it is no regular file (a pipe, which can be
// read only once). Reads no further than that line.
bool IsPlainNumbersFile(const std::string& path);

}  // namespace trellin

#endif
