// CData: the one data set of a run. The raw matrix read from the data file
// (observations by variables), kept column by column, its dimensions and
// path, and the two work arrays, a response vector and a regressor matrix,
// that the scorer fills for the regression it is scoring.
//
// Every reader of the data takes a variable's values over the observations
// (a column, its cross products, its mean): kept column by column, each is
// one run of memory, which the scorers read in place (a candidate's column
// at 15 observations is two cache lines, where a row-major matrix has it
// on one line of each row, all over memory). Where a value sits never
// changes what is summed or in which order.
#ifndef TRELLIN_CORE_DATA_H
#define TRELLIN_CORE_DATA_H

#include <string>
#include <vector>

namespace trellin {

class CData {
 public:
  CData();
  virtual ~CData();

  // Fills data from the file fileName: samples x variables numbers (the
  // dimensions and path kept, see below) in any form "%lf" reads whole, separated by any white space, observation by
  // observation, read in one pass (core/io/datafile.h); numbers beyond
  // those are not read. A file that cannot be opened, ends early, holds a
  // token that is not a finite number, or whose lines hold another count
  // than an observation's throws InputError (status 1) with one line
  // naming the file and, for a bad value, its observation and variable
  // (printed on standard output and standard error). The memory
  // grows with the numbers read, not with the dimensions declared; when it
  // runs out, OutOfMemory is thrown.
  void ReadData(const std::string& fileName, int samples, int variables);
  // Fills data from samples x variables values, row by row (a table the
  // table reader read from fileName). Both keep the values column by
  // column (the rows read are transposed once).
  void CopyData(const double* values, int samples, int variables, const std::string& fileName);
  // Work arrays: y, and X with w columns per row (the term space's
  // WorkWidth, core/model/terms.h). X starts all 0.0; its memory is taken
  // only where it is written (a run with the fast scorer never writes it).
  void Allocate(int w);
  // Allocate(variables() - 1): every column but one.
  void Allocate();
  // The values of shared (its dimensions and path too), read where they
  // are: a job's data over the one copy; the values stay shared's.
  void BorrowValues(const CData& shared);
  void FreeData();
  void Cleanup();

  // The dimensions and path of the data, kept by FreeData and Cleanup:
  // variables (columns of the data file), samples (rows, observations),
  // the file the data came from, and the doubles in each row of the
  // regressor work matrix (set by Allocate).
  int variables() const { return variables_; }
  int samples() const { return samples_; }
  const std::string& fileName() const { return fileName_; }
  int xColumns() const { return xColumns_; }

  // Variable v of the data: its samples() values, observation by
  // observation (observation r at column(v)[r]).
  double* column(int v) { return values_ + static_cast<size_t>(v) * samples_; }
  const double* column(int v) const { return values_ + static_cast<size_t>(v) * samples_; }
  // Observation r's value of variable v.
  double at(int r, int v) const { return column(v)[r]; }
  // The values, column after column (variables() * samples() doubles),
  // read only; null before the data are read or borrowed.
  const double* values() const { return values_; }
  // The response work vector (samples() entries) and row i of the
  // regressor work matrix (xColumns() entries), once allocated.
  double* y() { return y_; }
  const double* y() const { return y_; }
  double* xRow(int i) { return x_[i]; }
  const double* xRow(int i) const { return x_[i]; }
  bool allocated() const { return x_ != nullptr && y_ != nullptr; }

 private:
  // own_ and values_ from the rows x columns of rows, row by row.
  void KeepColumns(const double* rows);

  int variables_;
  int samples_;
  std::string fileName_;
  int xColumns_;
  double* y_;      // response work vector, samples_ entries
  double** x_;     // regressor work matrix, samples_ rows of xColumns_
  // The data column by column: own_ (empty when the values are borrowed)
  // or the shared data's.
  double* values_;
  std::vector<double> own_;
  double* x_block_;  // the block behind x_
};

}  // namespace trellin

#endif
