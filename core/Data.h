// CData: the one data set of a run. The raw matrix read from the data file
// (observations by variables), its dimensions and path, and the two work
// arrays, a response vector and a regressor matrix, that the scorer fills
// for the regression it is scoring.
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
  // table reader read from fileName).
  void CopyData(const double* values, int samples, int variables, const std::string& fileName);
  // Work arrays: y, and X with w columns per row (the term space's
  // WorkWidth, core/model/terms.h). X starts all 0.0; its memory is taken
  // only where it is written (a run with the fast scorer never writes it).
  void Allocate(int w);
  // Allocate(variables() - 1): every column but one.
  void Allocate();
  // The rows of shared (its dimensions and path too), read where they
  // are: a job's data over the one copy; the rows stay shared's.
  void BorrowRows(const CData& shared);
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

  // Observation i of the data: variables() values.
  double* row(int i) { return rows_[i]; }
  const double* row(int i) const { return rows_[i]; }
  // The observations as a table of rows, read only (null before the data
  // are read or borrowed).
  const double* const* rows() const { return rows_; }
  // The response work vector (samples() entries) and row i of the
  // regressor work matrix (xColumns() entries), once allocated.
  double* y() { return y_; }
  const double* y() const { return y_; }
  double* xRow(int i) { return x_[i]; }
  const double* xRow(int i) const { return x_[i]; }
  bool allocated() const { return x_ != nullptr && y_ != nullptr; }

 private:
  int variables_;
  int samples_;
  std::string fileName_;
  int xColumns_;
  double* y_;      // response work vector, samples_ entries
  double** x_;     // regressor work matrix, samples_ rows of xColumns_
  double** rows_;  // raw data, samples_ rows of variables_
  // Rows share one block each: values_ behind rows_ (empty when the rows
  // are borrowed), x_block_ behind x_.
  std::vector<double> values_;
  double* x_block_;
};

}  // namespace trellin

#endif
