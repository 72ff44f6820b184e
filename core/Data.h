// CData: the one data set of a run. The raw matrix read from the data file
// (observations by variables), its dimensions and path, and the two work
// arrays, a response vector and a regressor matrix, that the scorer fills
// for the regression it is scoring.
#ifndef TRELLIN_CORE_DATA_H
#define TRELLIN_CORE_DATA_H

#include <string>

namespace trellin {

class CData {
 public:
  CData();
  virtual ~CData();

  // Allocates data and fills it from sFileName: nSamples x nVariables
  // numbers in any form "%lf" accepts, separated by any white space,
  // observation by observation; numbers beyond those are ignored. A file
  // that cannot be opened, ends early, holds a token that is not a number
  // or a value that is not finite ends the process (status 1) with one line
  // naming the file and, for a bad value, its observation and variable.
  void ReadData();
  // Work arrays for trellin: y, and X with nVariables - 1 columns per row.
  // X starts all 0.0; its memory is taken only where it is written (a run
  // with the fast scorer never writes it).
  void Allocate();
  // Work arrays for trellin-ix: y, and X with w columns per row.
  void Allocate(int w);
  void FreeData();
  void Cleanup();

  double* y;       // response work vector, nSamples entries
  double** X;      // regressor work matrix, nSamples rows of nXColumns
  double** data;   // raw data, nSamples rows of nVariables
  int nVariables;  // columns of the data file
  int nSamples;    // rows (observations) of the data file
  std::string sFileName;
  int nXColumns;  // doubles in each row of X, set by Allocate

 private:
  // Rows share one block each: data_block_ behind data, x_block_ behind X.
  double* data_block_;
  double* x_block_;
};

}  // namespace trellin

#endif
