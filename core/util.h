// Numerical helpers: inverse and log-determinant of small symmetric matrices
// through LAPACK, and guarded arithmetic.
//
// Matrices are n x n doubles stored column by column (element (i, j) at
// i + j * n), as LAPACK reads them.
#ifndef TRELLIN_CORE_UTIL_H
#define TRELLIN_CORE_UTIL_H

namespace trellin {

// Inverts A in place through its LU factors. Returns 1 when A holds its
// inverse, 0 when the matrix is singular (A is then of no further use).
int Solve(int n, double* A);

// ln |det A| as the sum of ln |eigenvalue| of the symmetric matrix A (lower
// triangle read). A is left unchanged. Returns 0.0 when the eigenvalue
// iteration fails.
double getlogdet(int n, const double* A);

// x when 1e-06 < |x| < the largest finite double; 0.0 otherwise (NaN too).
double AdjustDouble(double x);

// Binomial coefficient n over k, for 0 <= k and 0 <= n.
int choose(int k, int n);

// False for |x| >= the largest finite double (both infinities included).
bool IsValid(double x);

// Ends the process with "Memory allocation error." when p is null.
void CheckPointer(const void* p);

}  // namespace trellin

#endif
