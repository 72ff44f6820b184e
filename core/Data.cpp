#include "core/Data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
  for (int i = 0; i < nrows; i++) rows[i] = *block + static_cast<size_t>(i) * (ncols > 0 ? ncols : 0);
  return rows;
}
}  // namespace

void CData::ReadData() {
  FreeData();
  data = AllocateRows(nSamples, nVariables, &data_block_);
  FILE* in = fopen(sFileName.c_str(), "r");
  if (in == nullptr) {
    printf("Cannot open data file %s.\n", sFileName.c_str());
    exit(1);
  }
  for (int i = 0; i < nSamples; i++) {
    for (int j = 0; j < nVariables; j++) {
      double value = 0.0;
      if (fscanf(in, "%lf", &value) != 1) {
        printf("Cannot read data file %s: observation %d, variable %d is missing or not a number.\n",
               sFileName.c_str(), i + 1, j + 1);
        exit(1);
      }
      if (!std::isfinite(value)) {
        printf("Cannot read data file %s: observation %d, variable %d is not a finite number.\n",
               sFileName.c_str(), i + 1, j + 1);
        exit(1);
      }
      data[i][j] = value;
    }
  }
  fclose(in);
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
