#include "core/Data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/datafile.h"
#include "core/io/messages.h"

namespace trellin {

CData::CData()
    : y(nullptr),
      X(nullptr),
      data(nullptr),
      nVariables(0),
      nSamples(0),
      sFileName(""),
      nXColumns(0),
      data_block_(nullptr),
      x_block_(nullptr) {}

CData::~CData() { Cleanup(); }

namespace {
// nrows row pointers into one block of nrows * ncols doubles, all 0.0.
double** AllocateRows(int nrows, int ncols, double** block) {
  const size_t cells = static_cast<size_t>(nrows > 0 ? nrows : 0) * (ncols > 0 ? ncols : 0);
  *block = new double[cells > 0 ? cells : 1]();
  double** rows = new double*[nrows > 0 ? nrows : 1];
  for (int i = 0; i < nrows; i++)
    rows[i] = *block + static_cast<size_t>(i) * (ncols > 0 ? ncols : 0);
  return rows;
}
}  // namespace

void CData::ReadData() {
  FreeData();
  data = AllocateRows(nSamples, nVariables, &data_block_);
  std::string message;
  if (ReadNumbers(sFileName, nSamples, nVariables, data, message)) return;
  PrintErrorLine(message);
  exit(1);
}

void CData::CopyData(const double* values) {
  FreeData();
  data = AllocateRows(nSamples, nVariables, &data_block_);
  const size_t cells =
      static_cast<size_t>(nSamples > 0 ? nSamples : 0) * (nVariables > 0 ? nVariables : 0);
  std::copy(values, values + cells, data_block_);
}

void CData::Allocate() { Allocate(nVariables - 1); }

void CData::Allocate(int w) {
  delete[] y;
  delete[] X;
  delete[] x_block_;
  nXColumns = w;
  y = new double[nSamples > 0 ? nSamples : 1];
  X = AllocateRows(nSamples, w, &x_block_);
}

void CData::FreeData() {
  delete[] data;
  data = nullptr;
  delete[] data_block_;
  data_block_ = nullptr;
}

void CData::Cleanup() {
  FreeData();
  delete[] X;
  X = nullptr;
  delete[] x_block_;
  x_block_ = nullptr;
  delete[] y;
  y = nullptr;
}

}  // namespace trellin
