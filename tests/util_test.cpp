/*
 * Checks the numeric helpers of core/util.h against values worked out by hand: in-place inversion,
 * log determinant, range filtering, binomial coefficients and the null check on allocations.
 * Matrices are flat arrays in column-major order. The tests share only the constants below and can
 * run in any order.
 */
#include "core/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace trellin;

namespace {

const double kMax = std::numeric_limits<double>::max();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Solve, InvertsInPlaceAndReportsSingular) {
  std::vector<double> diag = {2, 0, 0, 4};
  ASSERT_EQ(Solve(2, diag.data()), 1);
  EXPECT_EQ(diag, (std::vector<double>{0.5, 0, 0, 0.25}));

  // [[3, 1], [1, 3]]^-1 = [[3, -1], [-1, 3]] / 8: off-diagonal entries and
  // pivoting are exercised.
  std::vector<double> full = {3, 1, 1, 3};
  ASSERT_EQ(Solve(2, full.data()), 1);
  const double expected[] = {0.375, -0.125, -0.125, 0.375};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(full[i], expected[i], 1e-15) << i;

  // A 3 x 3 matrix whose first pivot is zero: A * inverse(A) = I.
  const std::vector<double> a = {0, 1, 2, 1, 0, 3, 2, 3, 4};
  // Solve overwrites its argument, so a is kept for the product below.
  std::vector<double> inv = a;
  ASSERT_EQ(Solve(3, inv.data()), 1);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double sum = 0.0;
      // Entry (i, r) sits at i + 3 * r, so this is row i of a times column j of inv.
      for (int r = 0; r < 3; r++) sum += a[i + 3 * r] * inv[r + 3 * j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
    }

  std::vector<double> singular = {1, 1, 2, 2};  // rows (1, 2) and (1, 2)
  EXPECT_EQ(Solve(2, singular.data()), 0);
}

// The sign of the determinant is lost: eigenvalues 3 and -1 give log 3 + log 1 = log 3. The second
// check compares exactly, so using the input as scratch space would fail.
TEST(Getlogdet, SumsLogAbsEigenvaluesAndLeavesMatrixAlone) {
  struct Case {
    const char* what;
    int n;
    std::vector<double> a;
    double expected;
  } cases[] = {
      {"eigenvalues 1 and 3", 2, {2, 1, 1, 2}, std::log(3.0)},
      {"negative 1x1", 1, {-2}, std::log(2.0)},
      {"eigenvalues 3 and -1", 2, {1, 2, 2, 1}, std::log(3.0)},
      // Only the lower triangle (column-major) is read: the 99 above the
      // diagonal is ignored.
      {"upper triangle ignored", 2, {2, 1, 99, 2}, std::log(3.0)},
      {"diagonal 3x3", 3, {2, 0, 0, 0, 5, 0, 0, 0, 0.5}, std::log(5.0)},
  };
  for (const Case& c : cases) {
    std::vector<double> a = c.a;
    EXPECT_NEAR(getlogdet(c.n, a.data()), c.expected, 1e-14) << c.what;
    EXPECT_EQ(a, c.a) << c.what;
  }
}

// Both bounds are themselves excluded: 1e-06 and kMax become 0, while their nextafter neighbours
// inside the range come back unchanged. NaN becomes 0 too.
TEST(AdjustDouble, KeepsOnlyMagnitudesStrictlyInsideTheBounds) {
  struct Case {
    double x;
    double expected;
  } cases[] = {
      {1e-06, 0.0},       {-1e-06, 0.0}, {std::nextafter(1e-06, 1.0), std::nextafter(1e-06, 1.0)},
      {1.5e-06, 1.5e-06}, {-0.5, -0.5},  {0.0, 0.0},
      {kMax, 0.0},        {-kMax, 0.0},  {std::nextafter(kMax, 0.0), std::nextafter(kMax, 0.0)},
      {kInf, 0.0},        {-kInf, 0.0},  {kNaN, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustDouble(c.x), c.expected) << c.x;
}

TEST(IsValid, FalseOnlyFromTheLargestMagnitudeUp) {
  EXPECT_FALSE(IsValid(kInf));
  EXPECT_FALSE(IsValid(-kInf));
  EXPECT_FALSE(IsValid(kMax));
  EXPECT_FALSE(IsValid(-kMax));
  EXPECT_TRUE(IsValid(std::nextafter(kMax, 0.0)));
  EXPECT_TRUE(IsValid(0.0));
  // NaN passes here although AdjustDouble turns it into 0, so a true result does not mean the
  // value is a number.
  EXPECT_TRUE(IsValid(kNaN));
}

// The arguments are k, then n, and k > n gives 0. For 10 of 20, the product 20 * 19 * ... * 11 is
// about 6.7e11, too large for a 32-bit int unless divided along the way.
TEST(Choose, BinomialCoefficients) {
  struct Case {
    int k, n, expected;
  } cases[] = {
      {2, 5, 10}, {6, 5, 0}, {0, 0, 1},    {1, 7, 7},
      {5, 5, 1},  {4, 5, 5}, {3, 10, 120}, {10, 20, 184756},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.k, c.n), c.expected) << c.k << " of " << c.n;
}

TEST(CheckPointer, NullIsOneLineOfOutOfMemory) {
  int x = 0;
  CheckPointer(&x);  // not null: nothing happens

  // ErrorOf returns status -1 when nothing is thrown, so the checks below also fail if
  // CheckPointer accepts null.
  const Error e = trellin_test::ErrorOf([] { CheckPointer(nullptr); });
  EXPECT_EQ(e.kind(), ErrorKind::kOutOfMemory);
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.channel(), ErrorChannel::kStdout);
  EXPECT_EQ(std::string(e.what()), "Memory allocation error.");
}

}  // namespace
