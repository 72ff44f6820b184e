#include "core/Data.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/io/datafile.h"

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

// nrows row pointers into one block of nrows * ncols doubles, all 0.0, from
// calloc: a large block comes from the kernel already zero, and its pages
// take memory only once written, so rows a run never writes (the reference
// scorer's work matrix while the fast scorer runs) cost nothing.
double** AllocateZeroRows(int nrows, int ncols, double** block) {
  const size_t width = static_cast<size_t>(ncols > 0 ? ncols : 0);
  const size_t cells = static_cast<size_t>(nrows > 0 ? nrows : 0) * width;
  *block = static_cast<double*>(calloc(cells > 0 ? cells : 1, sizeof(double)));
  if (*block == nullptr) throw std::bad_alloc();
  double** rows = new double*[nrows > 0 ? nrows : 1];
  for (int i = 0; i < nrows; i++) rows[i] = *block + static_cast<size_t>(i) * width;
  return rows;
}
}  // namespace

void CData::ReadData() {
  FreeData();
  data = AllocateRows(nSamples, nVariables, &data_block_);
  std::string message;
  if (ReadNumbers(sFileName, nSamples, nVariables, data, message)) return;
  printf("%s\n", message.c_str());
  exit(1);
}

void CData::Allocate() { Allocate(nVariables - 1); }

void CData::Allocate(int w) {
  delete[] y;
  delete[] X;
  free(x_block_);
  y = nullptr;
  X = nullptr;
  x_block_ = nullptr;
  nXColumns = w;
  y = new double[nSamples > 0 ? nSamples : 1];
  X = AllocateZeroRows(nSamples, w, &x_block_);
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
  free(x_block_);
  x_block_ = nullptr;
  delete[] y;
  y = nullptr;
}

}  // namespace trellin
