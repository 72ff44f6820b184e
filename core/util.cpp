/*
 * Wraps LAPACK for inverses and log-determinants, adds small numeric and formatting helpers, and
 * replaces the global operator new in builds without the address sanitizer. The numeric functions
 * keep no state between calls. The one shared value is an atomic byte count: operator new stores a
 * failed request's size there before it runs the handler or throws, and LastFailedAllocation reads
 * it back.
 */
#include "core/util.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "trellin/error.h"

namespace trellin {

// Reference LAPACK, Fortran calling convention: every argument by address,
// and a hidden length after the arguments for each character argument.
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, size_t jobz_len, size_t uplo_len);
}

namespace {
const double kLargestDouble = 1.7976931348623157e308;
}

int Solve(int n, double* A) {
  std::vector<int> pivots(n);
  // dgetri needs at least n doubles and dsyev, in getlogdet, 3n - 1; 5n covers both.
  std::vector<double> work(5 * static_cast<size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, A, &n, pivots.data(), &info);
  // Positive info means an exactly zero pivot, so no inverse exists; a nearly singular matrix
  // still passes.
  if (info != 0) return 0;
  const int lwork = 5 * n;
  dgetri_(&n, A, &n, pivots.data(), work.data(), &lwork, &info);
  return info == 0 ? 1 : 0;
}

double getlogdet(int n, const double* A) {
  const size_t nn = static_cast<size_t>(n) * n;
  std::vector<double> eigen(n);
  std::vector<double> work(5 * static_cast<size_t>(n));
  // dsyev overwrites its input even when only eigenvalues are asked for, and A must stay intact.
  std::vector<double> copy(A, A + nn);
  const int lwork = 5 * n;
  int info = 0;
  dsyev_("N", "L", &n, copy.data(), &n, eigen.data(), work.data(), &lwork, &info, 1, 1);
  if (info != 0) return 0.0;
  double sum = 0.0;
  // Summing logs avoids the overflow or underflow of a product; a zero eigenvalue makes the sum
  // minus infinity.
  for (int i = 0; i < n; i++) sum += std::log(std::fabs(eigen[i]));
  return sum;
}

OutOfMemory::OutOfMemory(const std::string& what, size_t bytes)
    : message_("out of memory allocating " + what + " (" + Bytes(static_cast<double>(bytes)) +
               ")") {}

std::string Bytes(double bytes) {
  char text[64];
  if (bytes < 1e3) {
    snprintf(text, sizeof text, "%.0f bytes", bytes);
  } else if (bytes < 1e6) {
    snprintf(text, sizeof text, "%.3g kB", bytes / 1e3);
  } else if (bytes < 1e9) {
    snprintf(text, sizeof text, "%.3g MB", bytes / 1e6);
  } else {
    snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
  }
  return text;
}

double LogGamma(double x) {
  int sign = 0;
  return lgamma_r(x, &sign);
}

int choose(int k, int n) {
  if (k > n) return 0;
  if (k == 0) return 1;
  if (k == 1) return n;
  if (k == n) return 1;
  if (k == n - 1) return n;
  // Pascal's rule, ended by the cases above: choose(2, 4) is choose(2, 3) + choose(1, 3) = 3 + 3 =
  // 6.
  return choose(k, n - 1) + choose(k - 1, n - 1);
}

bool IsValid(double x) { return !(std::fabs(x) >= kLargestDouble); }

namespace {
std::atomic<size_t> failedAllocation(0);
}  // namespace

size_t LastFailedAllocation() { return failedAllocation.load(); }

void NoteFailedAllocation(size_t bytes) { failedAllocation.store(bytes); }

void CheckPointer(const void* p) {
  if (p == nullptr) {
    throw Error(ErrorKind::kOutOfMemory, "Memory allocation error.", 1, ErrorChannel::kStdout);
  }
}

}  // namespace trellin

#if defined(__SANITIZE_ADDRESS__)
#define TRELLIN_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLIN_OWN_ALLOCATOR 0
#endif
#endif
#ifndef TRELLIN_OWN_ALLOCATOR
#define TRELLIN_OWN_ALLOCATOR 1
#endif

#if TRELLIN_OWN_ALLOCATOR
// The global allocation, as the library's, except that a request that
// fails leaves its size for the message that reports it.
void* operator new(std::size_t size) {
  for (;;) {
    // malloc(0) may return null, which would pass for a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(size > 0 ? size : 1);
    if (p != nullptr) return p;
    trellin::NoteFailedAllocation(size);
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // A handler that returns leads to another try, so it must free memory, throw or end the
    // program, or the loop may never finish.
    handler();
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
