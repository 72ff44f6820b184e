// Interaction terms of trellin-ix: the term numbering, its two conversions,
// and the interaction columns the scorer builds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/model/terms.h"
#include "core/regmodels.h"
#include "tests/interaction_fixture.h"

using namespace trellin;

namespace {

std::pair<int, int> Decode(CGibbsSampler& gs, int index, int m) {
  int vi = -7, vj = -7;
  gs.GetInteractionIndex(index, m, vi, vj);
  return {vi, vj};
}

TEST(InteractionIndex, DecodingTables) {
  CGibbsSampler gs;
  struct Case {
    int m, index, vi, vj;
  } cases[] = {
      // m = 3: main effects and the response decode to no interaction.
      {3, 0, -1, 0},
      {3, 1, -1, 1},
      {3, 2, -1, 2},
      {3, 3, -1, 3},
      {3, 4, 0, 0},
      {3, 5, 0, 1},
      {3, 6, 0, 2},
      {3, 7, 1, 1},
      {3, 8, 1, 2},
      {3, 9, 2, 2},
      // m = 1: one interaction, the square.
      {1, 0, -1, 0},
      {1, 1, -1, 1},
      {1, 2, 0, 0},
      // m = 35: the interactions are 36 .. 665.
      {35, 35, -1, 35},
      {35, 36, 0, 0},
      {35, 70, 0, 34},
      {35, 71, 1, 1},
      {35, 665, 34, 34},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(gs, c.index, c.m), std::make_pair(c.vi, c.vj))
        << "m = " << c.m << ", index = " << c.index;
  }
}

TEST(InteractionIndex, MakeGivesEitherOrderAndSquares) {
  CGibbsSampler gs;
  EXPECT_EQ(gs.MakeInteractionIndex(3, 2, 0), 6);
  EXPECT_EQ(gs.MakeInteractionIndex(3, 0, 2), 6);
  EXPECT_EQ(gs.MakeInteractionIndex(3, 1, 1), 7);
  EXPECT_EQ(gs.MakeInteractionIndex(3, 0, 0), 4);
  EXPECT_EQ(gs.MakeInteractionIndex(3, 2, 2), 9);
  EXPECT_EQ(gs.MakeInteractionIndex(1, 0, 0), 2);
  EXPECT_EQ(gs.MakeInteractionIndex(35, 34, 34), 665);
  // The two main effects planted in the bundled example (0-based 10 and 41
  // of 500): reported 1-based as 5488.
  EXPECT_EQ(gs.MakeInteractionIndex(500, 41, 10), 5487);
}

// Every pair in row-major order gets the next index after m, and decodes
// back to itself.
TEST(InteractionIndex, RoundTripInTriangularOrder) {
  CGibbsSampler gs;
  for (int m : {1, 2, 3, 7, 35, 500}) {
    int expected = m + 1;
    for (int lo = 0; lo < m; lo++) {
      for (int hi = lo; hi < m; hi++, expected++) {
        const int t = gs.MakeInteractionIndex(m, lo, hi);
        ASSERT_EQ(t, expected) << "m = " << m << " (" << lo << ", " << hi << ")";
        ASSERT_EQ(Decode(gs, t, m), std::make_pair(lo, hi)) << "m = " << m << " index " << t;
      }
    }
    EXPECT_EQ(expected - 1, m + m * (m + 1) / 2);
  }
}

TEST(InteractionIndex, BeyondTheLastInteractionIsFatal) {
  CGibbsSampler gs;
  int vi = 0, vj = 0;
  // m = 0: every index above 0 is fatal; 0 itself is no interaction.
  const int cases[][2] = {{10, 3}, {3, 1}, {666, 35}, {1, 0}};
  for (const auto& c : cases) {
    const Error e = trellin_test::ErrorOf([&] { gs.GetInteractionIndex(c[0], c[1], vi, vj); });
    EXPECT_EQ(e.status(), 10) << c[0] << ", " << c[1];
    EXPECT_EQ(std::string(e.what()), "Fatal error :: GetInteractionIndex");
  }
  EXPECT_EQ(Decode(gs, 0, 0), std::make_pair(-1, 0));
}

// The two term spaces over the same data of 10 columns: the counts the
// settings name, the fixed response, the work width (p (p + 3) / 2 + 1 for
// p = 3 is 10; for p = 20 it is 231, more than the 9 + 45 terms of nine
// main effects) and the limits, worked by hand.
TEST(TermSpace, CountsWidthsAndLimitsOfBothSpaces) {
  struct Case {
    TermSpace space;
    int count, columns, fixedResponse, widthAt3, widthAt20, paired;
    long long terms;
    const char* countName;
    int maxCount, maxSize;
  } cases[] = {
      {TermSpace::MainEffects(), 10, 10, 0, 9, 9, 0, 9, "variables", INT_MAX, INT_MAX},
      {TermSpace::WithInteractions(), 9, 10, 10, 10, 54, 9, 54, "main effects", 65534, 20722},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countName);
    EXPECT_EQ(c.space.Columns(c.count), c.columns);
    EXPECT_EQ(c.space.Count(c.columns), c.count);
    EXPECT_STREQ(c.space.CountName(), c.countName);
    EXPECT_EQ(c.space.FixedResponse(c.columns), c.fixedResponse);
    EXPECT_EQ(c.space.WorkWidth(c.columns, 3), c.widthAt3);
    EXPECT_EQ(c.space.WorkWidth(c.columns, 20), c.widthAt20);
    EXPECT_EQ(c.space.PairedMainEffects(c.columns), c.paired);
    EXPECT_EQ(c.space.Terms(c.columns), c.terms);
    EXPECT_EQ(c.space.MaxCount(), c.maxCount);
    EXPECT_EQ(c.space.MaxModelSize(), c.maxSize);
  }
}

// Term names over the columns A, B, C, y: with interactions the terms past
// y are A^2, A:B, A:C, B^2, B:C, C^2 (4 .. 9); without, a term past the
// columns has its 1-based number.
TEST(TermSpace, NamesFollowTheNumbering) {
  const std::vector<std::string> names = {"A", "B", "C", "y"};
  const TermSpace main = TermSpace::MainEffects(), ix = TermSpace::WithInteractions();
  const struct {
    const TermSpace* space;
    int term;
    const char* name;
  } cases[] = {
      {&main, 0, "A"}, {&main, 3, "y"},  {&main, 4, "5"},  {&ix, 2, "C"},   {&ix, 3, "y"},
      {&ix, 4, "A^2"}, {&ix, 5, "A:B"}, {&ix, 6, "A:C"}, {&ix, 8, "B:C"}, {&ix, 9, "C^2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.space->Name(c.term, names), c.name) << "term " << c.term;
}

// Two main effects and the response over four observations, chosen so that
// the product x0 * x1 = (1, 3, 1, 3) and the square x0 * x0 = (1, 9, 1, 9)
// both standardise to (-1, 1, -1, 1) (population spread 1 and 4).
class InteractionColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadRows(data, {{1, 1, 1}, {3, 1, 2}, {-1, -1, 3}, {-3, -1, 4}}, 3);
    gs.SetOptions(trellin_test::OptionsOf(true, true, stdout));
  }
  CData data;
  CGibbsSampler gs;
};

TEST_F(InteractionColumns, ProductAndSquareAreStandardisedMainEffectsRaw) {
  const int product = gs.MakeInteractionIndex(2, 0, 1);  // 4
  const int square = gs.MakeInteractionIndex(2, 0, 0);   // 3
  const double standardised[4] = {-1, 1, -1, 1};
  const double x0[4] = {1, 3, -1, -3};

  RegressorSet set;
  set.insert(0);
  set.insert(product);
  gs.calculateLogPost(2, set, data);
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(data.y()[r], r + 1.0);
    EXPECT_EQ(data.xRow(r)[0], x0[r]) << "row " << r;
    EXPECT_NEAR(data.xRow(r)[1], standardised[r], 1e-15) << "row " << r;
  }

  // k = 1, column x = (-1, 1, -1, 1), y = (1, 2, 3, 4): M = 4 + 1 = 5,
  // x'y = 2, Q = 4/5, R = 1 + 30 - 0.8 = 30.2, and
  // lgamma(3.5) - lgamma(1.5) = log(2.5 * 1.5).
  const double expected = -0.5 * std::log(5.0) - 2.0 * std::log(3.141592653589793) +
                          std::log(3.75) - 3.5 * std::log(30.2);
  for (int term : {product, square}) {
    RegressorSet one;
    one.insert(term);
    EXPECT_NEAR(gs.calculateLogPost(2, one, data), expected, 1e-12) << "term " << term;
    for (int r = 0; r < 4; r++) EXPECT_NEAR(data.xRow(r)[0], standardised[r], 1e-15);
  }
}

TEST_F(InteractionColumns, ResponseIndexIsCopiedLikeAMainEffect) {
  RegressorSet set;
  set.insert(2);
  gs.calculateLogPost(2, set, data);
  for (int r = 0; r < 4; r++) EXPECT_EQ(data.xRow(r)[0], r + 1.0);
}

TEST_F(InteractionColumns, ConstantProductColumns) {
  // Main effect 1 is +-1, so its square is constant; a column of zeros makes
  // every product with it constant; 0.1 repeated is constant even where the
  // running sums leave a rounding residue.
  CData d;
  std::vector<std::vector<double>> rows;
  const double x[6] = {0.5, -1.25, 2.0, 3.5, -0.75, 1.0};
  for (int r = 0; r < 6; r++) rows.push_back({x[r], r % 2 ? 1.0 : -1.0, 0.0, 0.1, 1.0, x[r]});
  LoadRows(d, rows, 3);
  const int m = 5;
  struct Case {
    int i, j;
    bool constant;
  } cases[] = {
      {0, 0, false}, {0, 1, false}, {1, 1, true},  {0, 2, true}, {2, 2, true},
      {3, 3, true},  {3, 4, true},  {0, 4, false}, {4, 4, true}, {0, 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gs.InteractionIsConstant(gs.MakeInteractionIndex(m, c.i, c.j), d), c.constant)
        << "(" << c.i << ", " << c.j << ")";
  }
  // Main effects are used as read and never standardised.
  EXPECT_FALSE(gs.InteractionIsConstant(2, d));
  EXPECT_FALSE(gs.InteractionIsConstant(4, d));
}

TEST_F(InteractionColumns, ExactlyAsManyRegressorsAsColumnsAreScored) {
  // Work rows of 3 columns: the full set {0, 1, 3, 4} is one too many.
  RegressorSet three;
  for (int t : {0, 1, 4}) three.insert(t);
  EXPECT_TRUE(std::isfinite(gs.calculateLogPost(2, three, data)));
  RegressorSet four = three;
  four.insert(3);
  const Error e = trellin_test::ErrorOf([&] { gs.calculateLogPost(2, four, data); });
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(std::string(e.what()), "Data X matrix has only 3 columns. Attempted to use more.");
}

TEST(InteractionRetainedList, BoundAndInclusionCountOnlyDataColumns) {
  CRegression retained(ProgramOptions(Program(ProgramId::kTrellinIx)).retained);
  EXPECT_EQ(retained.nmaxmodels, 100000);
  // Main effects 0, 1, the response 2; interactions from 3 on.
  RegressorSet a, b;
  for (int t : {0, 1, 4}) a.insert(t);
  for (int t : {1, 5, 700}) b.insert(t);
  retained.AddReg(-1.0, a);
  retained.AddReg(-1.0 - std::log(2.0), b);
  retained.NormalizeWeights();
  std::vector<double> p(3, -1.0);
  retained.MakeCovProbs(3, p.data());
  EXPECT_NEAR(p[0], 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(p[1], 1.0, 1e-12);
  EXPECT_EQ(p[2], 0.0);
  retained.DeleteAll();
}

}  // namespace
