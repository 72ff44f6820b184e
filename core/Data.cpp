#include "core/Data.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "core/io/datafile.h"
#include "core/io/input_error.h"
#include "core/io/messages.h"
#include "core/util.h"

namespace trellin {

CData::CData()
    : variables_(0),
      samples_(0),
      fileName_(""),
      xColumns_(0),
      y_(nullptr),
      x_(nullptr),
      values_(nullptr),
      x_block_(nullptr) {}

CData::~CData() { Cleanup(); }

namespace {
// nrows row pointers into block, ncols apart.
double** RowsOf(double* block, int nrows, int ncols, const char* what) {
  try {
    double** rows = new double*[nrows > 0 ? nrows : 1];
    for (int i = 0; i < nrows; i++)
      rows[i] = block + static_cast<size_t>(i) * (ncols > 0 ? ncols : 0);
    return rows;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(what, static_cast<size_t>(nrows > 0 ? nrows : 1) * sizeof(double*));
  }
}

// nrows row pointers into one block of nrows * ncols doubles, all 0.0, from
// calloc: a large block comes from the kernel already zero, and its pages
// take memory only once written, so rows a run never writes (the reference
// scorer's work matrix while the fast scorer runs) cost nothing.
double** AllocateZeroRows(int nrows, int ncols, double** block, const char* what) {
  const size_t width = static_cast<size_t>(ncols > 0 ? ncols : 0);
  const size_t cells = static_cast<size_t>(nrows > 0 ? nrows : 0) * width;
  *block = static_cast<double*>(calloc(cells > 0 ? cells : 1, sizeof(double)));
  if (*block == nullptr) throw OutOfMemory(what, cells * sizeof(double));
  return RowsOf(*block, nrows, ncols, what);
}
}  // namespace

namespace {
// out = the rows x cols matrix in, row by row, column by column: column v
// at out + v * rows. Blocks of columns, so that each row's stretch is read
// in one piece and the block's columns are written one behind another.
void Transpose(const double* in, size_t rows, size_t cols, double* out) {
  const size_t kBlock = 16;
  for (size_t v0 = 0; v0 < cols; v0 += kBlock) {
    const size_t v1 = v0 + kBlock < cols ? v0 + kBlock : cols;
    for (size_t r = 0; r < rows; r++) {
      const double* row = in + r * cols;
      for (size_t v = v0; v < v1; v++) out[v * rows + r] = row[v];
    }
  }
}
}  // namespace

void CData::KeepColumns(const double* rows) {
  const size_t cells =
      static_cast<size_t>(samples_ > 0 ? samples_ : 0) * (variables_ > 0 ? variables_ : 0);
  try {
    own_.resize(cells > 0 ? cells : 1);  // a column of nothing points somewhere
  } catch (const std::bad_alloc&) {
    throw OutOfMemory("the data", cells * sizeof(double));
  }
  if (cells > 0) Transpose(rows, samples_, variables_, own_.data());
  values_ = own_.data();
}

void CData::ReadData(const std::string& fileName, int samples, int variables) {
  FreeData();
  fileName_ = fileName;
  samples_ = samples;
  variables_ = variables;
  std::string message;
  std::vector<double> rows;
  if (!ReadNumbers(fileName_, samples_, variables_, rows, message)) {
    throw InputError(message);
  }
  KeepColumns(rows.data());
}

void CData::CopyData(const double* values, int samples, int variables,
                     const std::string& fileName) {
  FreeData();
  fileName_ = fileName;
  samples_ = samples;
  variables_ = variables;
  KeepColumns(values);
}

void CData::BorrowValues(const CData& shared) {
  FreeData();
  variables_ = shared.variables_;
  samples_ = shared.samples_;
  fileName_ = shared.fileName_;
  values_ = shared.values_;
}

void CData::Allocate() { Allocate(variables_ - 1); }

void CData::Allocate(int w) {
  delete[] y_;
  delete[] x_;
  free(x_block_);
  y_ = nullptr;
  x_ = nullptr;
  x_block_ = nullptr;
  xColumns_ = w;
  y_ = new double[samples_ > 0 ? samples_ : 1];
  x_ = AllocateZeroRows(samples_, w, &x_block_, "the regressor work matrix");
}

void CData::FreeData() {
  values_ = nullptr;
  std::vector<double>().swap(own_);
}

void CData::Cleanup() {
  FreeData();
  delete[] x_;
  x_ = nullptr;
  free(x_block_);
  x_block_ = nullptr;
  delete[] y_;
  y_ = nullptr;
}

}  // namespace trellin
