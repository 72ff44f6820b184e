// The factor's kernels against plain computations: the cross products of
// every kernel against a scalar sum, a sweep chunk's solve by every kernel
// against each addition's scalar solve, and a factor continued from another
// set's against the same set factored afresh, bit for bit, on inputs where
// the order of every sum shows (mixed magnitudes, ties, signed zeros,
// subnormal and huge values).
#include "core/model/factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/Data.h"
#include "core/model/chunksolve.h"
#include "core/model/columns.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Equal bits, or both NaN (a NaN's payload is the processor's choice).
bool SameBits(double x, double y) { return Bits(x) == Bits(y) || (std::isnan(x) && std::isnan(y)); }

// A value whose sums round differently in every order: magnitudes from
// 1e-310 (subnormal) to 1e154 (its squares near the largest double), signed
// zeros, and repeats.
double Hostile(std::mt19937_64& words) {
  static const double kinds[] = {0.0, -0.0, 1.0, -1.0, 1e-310, -3e-308, 1e154, -1e154, 0.1, 3.0};
  const uint64_t w = words();
  if (w % 4 == 0) return kinds[(w >> 8) % (sizeof kinds / sizeof kinds[0])];
  const double mantissa = static_cast<double>(w >> 11) * 0x1p-53 - 0.5;
  return std::ldexp(mantissa, static_cast<int>((w >> 2) % 61) - 30);
}

}  // namespace

// out[j] is the sum over r = 0, 1, .. of X[r ld + j] c[r cs], from 0.0, one
// product and one addition at a time: every kernel, every count of outputs
// (the blocks of eight and four and the single ones), strides and lengths.
TEST(CrossProducts, EveryKernelSumsInTheScalarOrder) {
  std::mt19937_64 words(17);
  const std::vector<CrossKernel> kernels = CrossKernels();
  ASSERT_GE(kernels.size(), 1u);
  for (size_t n : {0, 1, 2, 7, 15, 40}) {
    for (size_t m = 0; m <= 13; m++) {
      for (size_t pad : {0, 3}) {
        for (size_t cs : {1, 5}) {
          const size_t ld = m + pad;
          std::vector<double> X(n * ld + 1), c(n * cs + 1);
          for (double& x : X) x = Hostile(words);
          for (double& x : c) x = Hostile(words);
          std::vector<double> want(m);
          for (size_t j = 0; j < m; j++) {
            double s = 0.0;
            for (size_t r = 0; r < n; r++) s += X[r * ld + j] * c[r * cs];
            want[j] = s;
          }
          for (size_t kernel = 0; kernel <= kernels.size(); kernel++) {
            std::vector<double> got(m + 1, 7.0);
            if (kernel == kernels.size()) {
              CrossProducts(X.data(), ld, n, c.data(), cs, m, got.data());
            } else {
              kernels[kernel](X.data(), ld, n, c.data(), cs, m, got.data());
            }
            for (size_t j = 0; j < m; j++)
              ASSERT_TRUE(SameBits(got[j], want[j]))
                  << "kernel " << kernel << ", n " << n << ", m " << m << ", ld " << ld
                  << ", cs " << cs << ", output " << j << ": " << got[j] << " vs " << want[j];
            EXPECT_EQ(got[m], 7.0) << "wrote past the outputs";
          }
        }
      }
    }
  }
}

// A chunk's solve, every kernel and the one picked, against each term's
// addition solved alone in scalars (entry j scaled by 1 / L_jj, its square
// taken off d2 and its product with w_j off t, its products with L_ij off
// the entries below; then R = R0 - t^2 / d2): every set width the kernels
// take, chunk lengths of whole lane groups, a partial last group and none.
TEST(ChunkSolve, EveryKernelSolvesInTheScalarOrder) {
  std::mt19937_64 words(29);
  const std::vector<ChunkKernel> kernels = ChunkKernels();
  ASSERT_GE(kernels.size(), 1u);
  for (size_t kk = 1; kk <= kChunkLanesUpTo; kk++) {
    for (size_t len : {0, 1, 3, 4, 5, 8, 9, 15, 16, 21}) {
      const size_t ld = kk + 3;
      std::vector<double> L(ld * kk), inv(kk), w(kk);
      for (double& x : L) x = Hostile(words);
      for (double& x : inv) x = Hostile(words);
      for (double& x : w) x = Hostile(words);
      const double R0 = Hostile(words);
      std::vector<std::vector<double>> row(kk, std::vector<double>(len));
      std::vector<const double*> rows;
      for (std::vector<double>& r : row) {
        for (double& x : r) x = Hostile(words);
        rows.push_back(r.data());
      }
      std::vector<double> d2(len + 1), t(len + 1);
      for (double& x : d2) x = Hostile(words);
      for (double& x : t) x = Hostile(words);
      std::vector<double> wantD2(len), wantR(len);
      for (size_t v = 0; v < len; v++) {
        std::vector<double> x(kk);
        for (size_t j = 0; j < kk; j++) x[j] = row[j][v];
        double dd = d2[v], tt = t[v];
        for (size_t j = 0; j < kk; j++) {
          x[j] *= inv[j];
          dd -= x[j] * x[j];
          tt -= x[j] * w[j];
          for (size_t i = j + 1; i < kk; i++) x[i] -= x[j] * L[j * ld + i];
        }
        wantD2[v] = dd;
        wantR[v] = R0 - tt * tt / dd;
      }
      std::vector<double> factor;
      LaneFactor(kk, L.data(), ld, inv.data(), w.data(), factor);
      for (size_t kernel = 0; kernel <= kernels.size(); kernel++) {
        std::vector<double> gotD2 = d2, gotR = t;
        if (kernel == kernels.size()) {
          SolveChunkLanes(rows.data(), kk, len, factor.data(), R0, gotD2.data(), gotR.data());
        } else {
          kernels[kernel](rows.data(), kk, len, factor.data(), R0, gotD2.data(), gotR.data());
        }
        for (size_t v = 0; v < len; v++) {
          ASSERT_TRUE(SameBits(gotD2[v], wantD2[v]) && SameBits(gotR[v], wantR[v]))
              << "kernel " << kernel << ", members " << kk << ", length " << len << ", term "
              << v << ": d2 " << gotD2[v] << " vs " << wantD2[v] << ", R " << gotR[v] << " vs "
              << wantR[v];
        }
        EXPECT_TRUE(SameBits(gotD2[len], d2[len]) && SameBits(gotR[len], t[len]))
            << "wrote past the chunk";
      }
    }
  }
}

namespace {

// A factor's every field, bit for bit.
void ExpectSameFactor(const Factor& got, const Factor& want, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.ok, want.ok);
  ASSERT_EQ(got.k, want.k);
  ASSERT_EQ(got.ld, want.ld);
  if (!want.ok) return;
  const size_t k = static_cast<size_t>(want.k), ld = static_cast<size_t>(want.ld);
  ASSERT_EQ(got.X, want.X);
  for (size_t j = 0; j < k; j++)
    for (size_t i = j; i < k; i++)
      ASSERT_EQ(Bits(got.L[j * ld + i]), Bits(want.L[j * ld + i])) << "L " << i << " " << j;
  for (size_t j = 0; j < k; j++) ASSERT_EQ(Bits(got.w[j]), Bits(want.w[j])) << "w " << j;
  for (size_t j = 0; j <= k; j++) ASSERT_EQ(Bits(got.logdets[j]), Bits(want.logdets[j])) << j;
  EXPECT_EQ(Bits(got.logdet), Bits(want.logdet));
  EXPECT_EQ(Bits(got.R), Bits(want.R));
}

}  // namespace

// A set factored from a kept set's leading rows has the bits of the set
// factored afresh: for every length of the shared run of members, sets
// that grow and shrink across the width of four (the factor's row length
// changes), one member added or deleted at every place, without kept rows
// of cross products, with one for every member, and with some members'
// missing (those summed, the others read).
TEST(RefactorSet, GivesTheBitsOfAFreshFactor) {
  // 15 observations of 14 columns sharing a common part, at scales 2^-10
  // to 2^10, so that the factor's entries are large off the diagonal and every
  // sum rounds by its order; column 5 repeats column 2, and column 13 is
  // the response.
  std::mt19937_64 words(5);
  std::normal_distribution<double> normal;
  trellin_test::Matrix rows(15, std::vector<double>(14));
  for (std::vector<double>& row : rows) {
    const double common = normal(words);
    for (int c = 0; c < 14; c++)
      row[c] = std::ldexp(common + 0.25 * normal(words), (c * 7) % 21 - 10);
    row[5] = row[2];
  }
  CData data;
  trellin_test::LoadData(data, rows);
  const double a = 1e-2;
  ColumnStore store(data, 13, a, TermSpace::MainEffects(), 0);
  const size_t n = 15, T = 14;
  // Each term's row of cross products with every term, summed in the
  // scalar order.
  std::vector<std::vector<double>> gram(T, std::vector<double>(T));
  for (size_t u = 0; u < T; u++) {
    const double* x = store.Main(static_cast<int>(u));
    for (size_t v = 0; v < T; v++) {
      const double* y = store.Main(static_cast<int>(v));
      double s = 0.0;
      for (size_t r = 0; r < n; r++) s += y[r] * x[r];
      gram[u][v] = s;
    }
  }

  const std::vector<std::vector<int>> sets = {{0, 1, 2, 3, 4, 6, 7},
                                              {0, 1, 2, 3, 4, 6, 7, 8, 9},
                                              {0, 1, 2},
                                              {0, 1, 2, 5},
                                              {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12},
                                              {1, 3, 4, 6, 8, 9},
                                              {0, 1, 2, 8, 9, 10, 11, 12},
                                              {4, 6, 7, 8, 12}};
  std::vector<std::pair<std::vector<int>, std::vector<int>>> moves;
  for (const std::vector<int>& from : sets)
    for (const std::vector<int>& to : sets) moves.emplace_back(from, to);
  // One member added at every place of a set, and deleted from every
  // place, both ways (the moves of the searches).
  const std::vector<int> base = {1, 3, 5, 7, 9, 11};
  for (int v : {0, 2, 4, 6, 8, 10, 12}) {
    std::vector<int> grown = base;
    grown.insert(std::lower_bound(grown.begin(), grown.end(), v), v);
    moves.emplace_back(base, grown);
    moves.emplace_back(grown, base);
  }
  for (size_t p = 0; p < base.size(); p++) {
    std::vector<int> shrunk = base;
    shrunk.erase(shrunk.begin() + static_cast<std::ptrdiff_t>(p));
    moves.emplace_back(base, shrunk);
    moves.emplace_back(shrunk, base);
  }
  std::vector<double> column;
  for (const auto& move : moves) {
    const std::vector<int>& from = move.first;
    const std::vector<int>& to = move.second;
    const int k = static_cast<int>(to.size());
    for (int pattern = -2; pattern < 2 * k; pattern++) {
      // -2: no rows; -1: a row for every member; below k: none for
      // member p = pattern, nor for every third member after it; from k
      // on: none for members p = pattern - k and p + 1.
      const int p = pattern % k;
      std::vector<const double*> kept(to.size());
      for (int j = 0; j < k; j++) {
        const bool missing =
            pattern >= 0 &&
            (j == p || (pattern < k ? j > p && (j - p) % 3 == 0 : j == p + 1));
        kept[j] = missing ? nullptr : gram[to[j]].data();
      }
      const double* const* given = pattern == -2 ? nullptr : kept.data();
      Factor prev, want, got;
      ASSERT_TRUE(FactorSet(store, a, from.data(), static_cast<int>(from.size()), prev, column));
      FactorSet(store, a, to.data(), k, want, column, given);
      int most = 0;
      while (most < k && most < static_cast<int>(from.size()) && from[most] == to[most]) most++;
      for (int same = 0; same <= most; same++) {
        RefactorSet(store, a, to.data(), k, prev, same, got, column, given);
        ExpectSameFactor(got, want,
                         "from " + std::to_string(from.size()) + " members to " +
                             std::to_string(k) + ", rows pattern " + std::to_string(pattern) +
                             ", same " + std::to_string(same));
      }
    }
  }
}

// The diagonal of M^-1 against the forward solves of e_p done column by
// column (every entry below updated by each entry as it is found, then
// divided), bit for bit, on factors of hostile entries below a diagonal of
// magnitudes from 2^-30 to 2^30, of 1 to 13 rows, row lengths 4 to 16.
TEST(InverseDiagonal, IsTheSquaresOfTheColumnByColumnSolves) {
  std::mt19937_64 words(23);
  for (int round = 0; round < 200; round++) {
    Factor f;
    f.k = 1 + round % 13;
    f.ld = (f.k + 3) / 4 * 4 + 4 * (round % 2);
    const size_t k = static_cast<size_t>(f.k), ld = static_cast<size_t>(f.ld);
    f.L.assign(ld * k, std::numeric_limits<double>::quiet_NaN());  // above the diagonal: unread
    for (size_t j = 0; j < k; j++) {
      f.L[j * ld + j] = std::ldexp(1.0 + static_cast<double>(words() >> 11) * 0x1p-53,
                                   static_cast<int>(words() % 61) - 30);
      for (size_t i = j + 1; i < k; i++) f.L[j * ld + i] = Hostile(words);
    }
    std::vector<double> want(k);
    for (size_t p = 0; p < k; p++) {
      std::vector<double> z(k, 0.0);
      z[p] = 1.0;
      double sum = 0.0;
      for (size_t j = p; j < k; j++) {
        z[j] /= f.L[j * ld + j];
        for (size_t i = j + 1; i < k; i++) z[i] -= z[j] * f.L[j * ld + i];
        sum += z[j] * z[j];
      }
      want[p] = sum;
    }
    std::vector<double> work(2 * k), got(k);
    InverseDiagonal(f, work.data(), got.data());
    for (size_t p = 0; p < k; p++)
      ASSERT_TRUE(SameBits(got[p], want[p]))
          << "round " << round << ", k " << k << ", p " << p << ": " << got[p] << " vs " << want[p];
  }
}
