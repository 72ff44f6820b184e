// Numerical helpers: inverse and log-determinant of small symmetric matrices
// through LAPACK, and guarded arithmetic.
//
// Matrices are n x n doubles stored column by column (element (i, j) at
// i + j * n), as LAPACK reads them.
#ifndef TRELLIN_CORE_UTIL_H
#define TRELLIN_CORE_UTIL_H

#include <cmath>
#include <cstddef>
#include <new>
#include <string>

namespace trellin {

// An allocation that failed: what was being allocated and how many bytes.
// what() is "out of memory allocating <what> (<size>)".
class OutOfMemory : public std::bad_alloc {
 public:
  OutOfMemory(const std::string& what, size_t bytes);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// "512 bytes", "3.1 MB", "6.65 GB": a size for a message.
std::string Bytes(double bytes);

// The size of the last allocation that operator new could not make, on any
// thread (0: none, or a build with the sanitizers, whose allocator this
// leaves alone).
size_t LastFailedAllocation();
void NoteFailedAllocation(size_t bytes);

// Inverts A in place through its LU factors. Returns 1 when A holds its
// inverse, 0 when the matrix is singular (A is then of no further use).
int Solve(int n, double* A);

// ln |det A| as the sum of ln |eigenvalue| of the symmetric matrix A (lower
// triangle read). A is left unchanged. Returns 0.0 when the eigenvalue
// iteration fails.
double getlogdet(int n, const double* A);

// ln |Gamma(x)|: std::lgamma's value, without its write of the global
// signgam, so that searches on several threads may score at once.
// Callers: the score formula, the model priors.
double LogGamma(double x);

// x when 1e-06 < |x| < the largest finite double; 0.0 otherwise (NaN too).
// Inline: every weight of every move list goes through it.
inline double AdjustDouble(double x) {
  const double a = std::fabs(x);
  if (a > 1e-06 && a < 1.7976931348623157e308) return x;
  return 0.0;
}

// Binomial coefficient n over k, for 0 <= k and 0 <= n.
int choose(int k, int n);

// False for |x| >= the largest finite double (both infinities included).
bool IsValid(double x);

// Throws Error (out of memory, printed on standard output) "Memory
// allocation error." when p is null.
void CheckPointer(const void* p);

}  // namespace trellin

#endif
