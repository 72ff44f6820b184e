// The inference statistics: model priors, the intercept's score, the
// coefficient posterior and its model average, and exact enumeration.
// Expected values come from hand calculation, the worked scores of the
// scorer, numerical integration, or from-scratch computation in this file
// (a Gauss-Jordan solve per set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/model/coefficients.h"
#include "core/model/enumerate.h"
#include "core/model/modelprior.h"
#include "core/model/transform.h"
#include "inference_support.h"

namespace {

using trellin::CoefficientAccumulator;
using trellin::CoefficientSummary;
using trellin::EnumeratedModel;
using trellin::Enumerator;
using trellin::LogMarginal;
using trellin::ModelPrior;
using trellin::ScoreParams;

using namespace inference_support;

// Checks the library's inference arithmetic by getting the same numbers a second way. The data
// path is RandomData, then optional centring or scaling by TransformColumns, then an Enumerator
// whose callback receives the members, logdet and R of one set at a time. LogMarginal turns these
// into a score, to which a log prior may be added before a CoefficientAccumulator averages the
// coefficients. The reference side feeds the same sets to SolveSet and Formula, or integrates
// numerically. Transforms overwrite their columns in place, so they must run before either route
// reads the data.
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Model priors.
// ---------------------------------------------------------------------------

TEST(ModelPrior, ParsesTheAcceptedForms) {
  // All rows fill in p, a and b, but the loop compares p only for binomial rows and a, b only for
  // beta-binomial rows. The 0.5 and 1.0 elsewhere are fillers and assert nothing.
  struct Case {
    const char* text;
    ModelPrior::Kind kind;
    double p, a, b;
  } cases[] = {
      {"uniform", ModelPrior::kUniform, 0.5, 1.0, 1.0},
      {"binomial:0.25", ModelPrior::kBinomial, 0.25, 1.0, 1.0},
      {"binomial:1e-3", ModelPrior::kBinomial, 0.001, 1.0, 1.0},
      {"beta-binomial", ModelPrior::kBetaBinomial, 0.5, 1.0, 1.0},
      {"beta-binomial:2,0.5", ModelPrior::kBetaBinomial, 0.5, 2.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ModelPrior prior;
    std::string error;
    ASSERT_TRUE(trellin::ParseModelPrior(c.text, &prior, &error));
    EXPECT_EQ(c.kind, prior.kind);
    if (c.kind == ModelPrior::kBinomial) {
      // Exact equality is meant: the text 1e-3 has to parse to the same double as the literal
      // 0.001.
      EXPECT_EQ(c.p, prior.p);
    }
    if (c.kind == ModelPrior::kBetaBinomial) {
      EXPECT_EQ(c.a, prior.a);
      EXPECT_EQ(c.b, prior.b);
    }
    // The canonical text reads back as the same prior.
    ModelPrior again;
    // The round trip compares all four fields whatever the kind, so the fields a kind does not use
    // must also come out the same from both parses.
    ASSERT_TRUE(trellin::ParseModelPrior(prior.Text(), &again, &error)) << prior.Text();
    EXPECT_EQ(prior.kind, again.kind);
    EXPECT_EQ(prior.p, again.p);
    EXPECT_EQ(prior.a, again.a);
    EXPECT_EQ(prior.b, again.b);
  }
}

TEST(ModelPrior, RefusesEverythingElseSayingWhatIsAccepted) {
  // The rows cover wrong case, missing, surplus and out-of-range numbers, the excluded end points
  // 0 and 1, trailing characters, an inner space and values that are not finite. The nan row
  // matters because NaN makes both p <= 0 and p >= 1 false, so a check written only with those two
  // would accept it.
  const char* refused[] = {"",
                           "Uniform",
                           "uniform:0.5",
                           "binomial",
                           "binomial:",
                           "binomial:0",
                           "binomial:1",
                           "binomial:1.5",
                           "binomial:-0.2",
                           "binomial:nan",
                           "binomial:0.5x",
                           "binomial: 0.5",
                           "beta-binomial:",
                           "beta-binomial:1",
                           "beta-binomial:0,1",
                           "beta-binomial:1,0",
                           "beta-binomial:1,-1",
                           "beta-binomial:1,1,1",
                           "beta-binomial:inf,1",
                           "beta-binomial1,1",
                           "betabinomial",
                           "gaussian"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    ModelPrior prior;
    // Starts from a recognisable state so that a partial write shows. For binomial:0.5x, a parser
    // that stored 0.5 before noticing the x would replace the 0.3 and fail below.
    prior.kind = ModelPrior::kBinomial;
    prior.p = 0.3;
    std::string error;
    EXPECT_FALSE(trellin::ParseModelPrior(text, &prior, &error));
    EXPECT_EQ(ModelPrior::kBinomial, prior.kind);  // left alone
    EXPECT_EQ(0.3, prior.p);
    // Both fragments are required for all the refused texts, so the message has to list the
    // accepted forms even when the input resembles only one of them.
    EXPECT_NE(std::string::npos, error.find("accepted values are uniform, binomial:P"));
    EXPECT_NE(std::string::npos, error.find("beta-binomial:A,B with A > 0 and B > 0"));
  }
}

TEST(ModelPrior, LogWeightsOfHandWorkedCases) {
  ModelPrior uniform;
  ModelPrior binomial;
  binomial.kind = ModelPrior::kBinomial;
  binomial.p = 0.2;
  ModelPrior flat;  // beta-binomial, A = B = 1
  flat.kind = ModelPrior::kBetaBinomial;
  ModelPrior beta23;
  beta23.kind = ModelPrior::kBetaBinomial;
  beta23.a = 2.0;
  beta23.b = 3.0;
  // The weight belongs to one particular set, not to its size. With the flat prior and p = 3, size
  // 1 has probability 1/4 shared by three sets, hence 1/12. The beta23 rows can be checked the
  // same way: 0.4 + 2 * 0.2 + 0.2 = 1, since two sets have size 1.
  struct Case {
    const ModelPrior* prior;
    int k, p;
    double weight;  // the prior probability of one set
  } cases[] = {
      {&binomial, 0, 3, 0.8 * 0.8 * 0.8},
      {&binomial, 1, 3, 0.2 * 0.8 * 0.8},
      {&binomial, 3, 3, 0.2 * 0.2 * 0.2},
      // A = B = 1: 1 / ((p + 1) C(p, k)).
      {&flat, 0, 3, 1.0 / 4.0},
      {&flat, 1, 3, 1.0 / 12.0},
      {&flat, 2, 10, 1.0 / (11.0 * 45.0)},
      // B(k + 2, p - k + 3) / B(2, 3) with p = 2: 1/5 (k = 1), 1/5 (k = 2), 2/5 (k = 0).
      {&beta23, 0, 2, 0.4},
      {&beta23, 1, 2, 0.2},
      {&beta23, 2, 2, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prior->Text() + " k=" + std::to_string(c.k) + " p=" + std::to_string(c.p));
    EXPECT_NEAR(std::log(c.weight), c.prior->LogPrior(c.k, c.p), 1e-13);
  }
  // Uniform is exactly zero, so adding it changes no score.
  for (int k = 0; k <= 5; k++) EXPECT_EQ(0.0, uniform.LogPrior(k, 5));
  // Impossible sizes have no weight.
  for (const ModelPrior* prior : {&uniform, &binomial, &flat}) {
    // The uniform prior is in this loop too: its log weight is 0 for sizes 0 to p, yet a size
    // outside that range must still give minus infinity, which exp turns into a weight of 0.
    EXPECT_EQ(-kInf, prior->LogPrior(-1, 4));
    EXPECT_EQ(-kInf, prior->LogPrior(5, 4));
  }
}

TEST(ModelPrior, EachPriorSumsToOneOverAllSetsAndItsTableMatches) {
  // The first entry stays default-constructed, which is the uniform prior. It takes part in the
  // table checks but not in the sum to one.
  std::vector<ModelPrior> priors(4);
  priors[1].kind = ModelPrior::kBinomial;
  priors[1].p = 0.07;
  priors[2].kind = ModelPrior::kBetaBinomial;
  priors[3].kind = ModelPrior::kBetaBinomial;
  priors[3].a = 0.5;
  priors[3].b = 7.0;
  for (const ModelPrior& prior : priors) {
    for (int p : {1, 6, 40, 2000}) {
      SCOPED_TRACE(prior.Text() + " p=" + std::to_string(p));
      // The second argument is the largest size wanted, here two beyond p. For p = 6 the table has
      // 9 entries, for sizes 0 to 8, and entry 7 must hold minus infinity because no set can be
      // that large.
      const std::vector<double> table = prior.Table(p, p + 2);
      ASSERT_EQ(static_cast<size_t>(p + 3), table.size());
      double total = 0.0;
      for (int k = 0; k <= p; k++) {
        EXPECT_EQ(prior.LogPrior(k, p), table[k]);  // the same bits
        // Adds the number of sets of size k times the weight of one of them. The product is formed
        // in logs because C(2000, 1000) is far beyond the range of a double.
        total += std::exp(LogChoose(p, k) + table[k]);
      }
      // The uniform prior gives log weight 0 to each set, so its total is 2^p instead of 1. For p
      // = 2000 that total overflows to infinity, which does no harm since it is not compared.
      if (prior.kind != ModelPrior::kUniform) {
        EXPECT_NEAR(1.0, total, 1e-10);
      }
      EXPECT_EQ(-kInf, table[p + 1]);
    }
  }
}

TEST(ModelPrior, HierarchicalPriorSumsToOneOverTheHierarchy) {
  // m main effects; given a main-effect set of size km, its km (km + 1) / 2
  // products are eligible, and every subset of them may enter.
  ModelPrior flat;
  flat.kind = ModelPrior::kBetaBinomial;
  ModelPrior binomial;
  binomial.kind = ModelPrior::kBinomial;
  binomial.p = 0.3;
  const int m = 4;
  // The uniform prior is left out because its weights are not normalised; its only check is the
  // exact zero at the end of this test.
  for (const ModelPrior* prior : {&flat, &binomial}) {
    double total = 0.0;
    for (int km = 0; km <= m; km++) {
      // Squares count as products: 2 main effects give 3 eligible terms, two squares and one cross
      // product, and 4 give 10. The inner loop therefore has a different range for each km.
      const int eligible = km * (km + 1) / 2;
      for (int ki = 0; ki <= eligible; ki++)
        total += std::exp(LogChoose(m, km) + LogChoose(eligible, ki) +
                          prior->LogPriorHierarchical(km, m, ki, eligible));
    }
    EXPECT_NEAR(1.0, total, 1e-12) << prior->Text();
  }
  // By hand: 2 of 4 mains (1 / (5 * 6)) and 1 of their 3 products (1 / (4 * 3)).
  EXPECT_NEAR(-std::log(30.0) - std::log(12.0), flat.LogPriorHierarchical(2, 4, 1, 3), 1e-13);
  // A constant product is not eligible: 1 of the 2 others (1 / (3 * 2)).
  EXPECT_NEAR(-std::log(30.0) - std::log(6.0), flat.LogPriorHierarchical(2, 4, 1, 2), 1e-13);
  // Two products cannot be drawn from one eligible product, so the weight is zero even though the
  // main-effect part, 1 of 4, is possible.
  EXPECT_EQ(-kInf, flat.LogPriorHierarchical(1, 4, 2, 1));
  EXPECT_EQ(0.0, ModelPrior().LogPriorHierarchical(3, 10, 2, 6));
}

// ---------------------------------------------------------------------------
// The score and the intercept.
// ---------------------------------------------------------------------------

TEST(InterceptScore, PlainParametersGiveTheScorersWorkedValues) {
  // The arguments after the parameters are a, d, k, log det M and R. With a = 1 the first case has
  // M = 1 + 1 = 2, y'y = 5 and X'y = 1, so R = 1 + 5 - 1 * 1 / 2 = 5.5.
  const ScoreParams two = ScoreParams::Plain(2);
  // y = (1, 2), one regressor (1, 0): M = 2, R = 5.5.
  EXPECT_DOUBLE_EQ(-5.347708598617271, LogMarginal(two, 1.0, 2.0, 1, std::log(2.0), 5.5));
  // The empty set on the same y: R = a + y'y = 6.
  EXPECT_DOUBLE_EQ(-4.72824882430551, LogMarginal(two, 1.0, 2.0, 0, 0.0, 6.0));
  // One observation y = (1), no regressors.
  EXPECT_DOUBLE_EQ(-1.7328679513998635, LogMarginal(ScoreParams::Plain(1), 1.0, 2.0, 0, 0.0, 2.0));
  // Integrating a flat intercept out of a normal likelihood uses up one observation and leaves a
  // factor n^(-1/2). That is why nEff is 5 for six observations and the constant is -log(6) / 2;
  // the degrees of freedom are then 5 + 2 + 3 = 10 for three regressors.
  const ScoreParams with = ScoreParams::WithIntercept(6);
  EXPECT_EQ(5, with.nEff);
  EXPECT_DOUBLE_EQ(-0.5 * std::log(6.0), with.constant);
  EXPECT_EQ(5 + 2.0 + 3, with.Nu(2.0, 3));
  // The tabled form keeps every bit, within its sizes and beyond.
  for (const ScoreParams& params : {two, with}) {
    const trellin::ScoreTable table(params, 0.7, 2.5, 4);
    for (int k = 0; k <= 6; k++)
      EXPECT_EQ(LogMarginal(params, 0.7, 2.5, k, 0.3 * k, 1.0 + 0.37 * k),
                table(k, 0.3 * k, 1.0 + 0.37 * k));
  }
}

// log of the integral over alpha of exp(no-intercept score of y - alpha 1 on
// the raw columns): the marginal likelihood with a flat prior on alpha.
double IntegratedOverAlpha(const Data& d, const std::vector<int>& members, double a, double deg) {
  const int k = static_cast<int>(members.size());
  // Uses the full d.n, not n - 1, because alpha is still fixed here. The loss of one observation
  // has to come out of the integration, otherwise the comparison would assume what it tests.
  auto score = [&](double alpha) {
    std::vector<double> shifted(d.y);
    for (double& v : shifted) v -= alpha;
    const Solved s = SolveSet(d, shifted, members, a);
    return Formula(d.n, k, a, deg, s.logdet, s.R);
  };
  // R is quadratic in alpha: its vertex and curvature from three values
  // place and scale the substitution (they only speed the quadrature).
  auto R = [&](double alpha) {
    std::vector<double> shifted(d.y);
    for (double& v : shifted) v -= alpha;
    return SolveSet(d, shifted, members, a).R;
  };
  // For R = A alpha^2 + B alpha + C, the mean of r1 and rm less r0 is A, and (rm - r1) / (4 A) is
  // the vertex -B / (2 A). Example: 2 (alpha - 3)^2 + 5 gives r0 = 23, r1 = 13, rm = 37, so A = 2
  // and the centre is 24 / 8 = 3. A is positive because a > 0, so the divisions and the root are
  // valid.
  const double r0 = R(0.0), r1 = R(1.0), rm = R(-1.0);
  const double curvature = 0.5 * (r1 + rm) - r0;
  const double centre = (rm - r1) / (4.0 * curvature);
  const double scale = std::sqrt(R(centre) / curvature);
  // The score is largest where R is smallest, at the centre. Subtracting it makes the integrand 1
  // there, so exp neither overflows nor underflows around the peak; the return line adds it back.
  const double peak = score(centre);
  const double z =
      IntegrateLine([&](double alpha) { return std::exp(score(alpha) - peak); }, centre, scale);
  return peak + std::log(z);
}

TEST(InterceptScore, InterceptScoreIsTheIntegralOverAFlatIntercept) {
  struct Case {
    unsigned seed;
    double offset, a, d;
  } cases[] = {{11, 3.0, 1.0, 2.0}, {12, -8.0, 1.0, 2.0}, {13, 0.5, 0.4, 3.5}};
  for (const Case& c : cases) {
    // The raw copy goes to the integral over alpha and the centred copy to the Enumerator.
    // Centring is what replaces the intercept in the closed form, so giving both routes the same
    // copy would defeat the test. The non-zero offsets make the two copies clearly differ.
    Data raw = RandomData(6, 2, c.seed, c.offset);
    Data centred = raw;
    trellin::TransformColumns(centred.x.data(), centred.n, centred.p, true, false);
    trellin::TransformColumn(centred.y.data(), centred.n, true, false);
    const ScoreParams params = ScoreParams::WithIntercept(raw.n);
    Enumerator walk(centred.x.data(), centred.n, centred.p, centred.y.data(), c.a);
    int visited = 0;
    std::string message;
    ASSERT_TRUE(walk.Run(
        2,
        [&](const EnumeratedModel& m) {
          std::vector<int> members(m.members, m.members + m.k);
          SCOPED_TRACE("seed " + std::to_string(c.seed) + ", k " + std::to_string(m.k));
          const double closed = LogMarginal(params, c.a, c.d, m.k, m.logdet, m.R);
          const double integral = IntegratedOverAlpha(raw, members, c.a, c.d);
          // Relative to the marginal likelihood itself: a difference of logs.
          EXPECT_NEAR(integral, closed, 1e-8);
          visited++;
        },
        &message));
    // Counts the callbacks, since a walk that visited no sets would otherwise pass without having
    // compared anything.
    EXPECT_EQ(4, visited);  // {}, {0}, {0,1}, {1}
  }
}

// Every set's score with an intercept, on standardised data.
std::vector<double> StandardisedScores(Data d) {
  // The parameter is a by-value copy, so the caller's data keeps its own units. Both transforms
  // have to come before the Enumerator below is given the columns.
  trellin::TransformColumns(d.x.data(), d.n, d.p, true, true);
  trellin::TransformColumn(d.y.data(), d.n, true, true);
  std::vector<double> scores;
  Enumerator walk(d.x.data(), d.n, d.p, d.y.data(), 1.0);
  std::string message;
  walk.Run(
      d.p,
      [&](const EnumeratedModel& m) {
        // Scores are stored in visiting order, so results for two data sets with the same p can be
        // compared index by index.
        scores.push_back(
            LogMarginal(ScoreParams::WithIntercept(d.n), 1.0, 2.0, m.k, m.logdet, m.R));
      },
      &message);
  return scores;
}

TEST(InterceptScore, StandardisedScoresWithInterceptIgnoreUnitsAndOrigins) {
  const Data d = RandomData(12, 3, 21);
  Data moved = d;
  // The factor -3 also flips the sign of a standardised column. That negates one row and the same
  // column of X'X and one entry of X'y, which leaves the determinant and R unchanged.
  const double scale[] = {10.0, 0.01, -3.0}, shift[] = {8.0, -100.0, 0.5};
  for (int j = 0; j < d.p; j++)
    for (int r = 0; r < d.n; r++) moved.x[j * d.n + r] = scale[j] * d.x[j * d.n + r] + shift[j];
  for (double& v : moved.y) v = 7.0 * v - 3.0;
  const std::vector<double> before = StandardisedScores(d), after = StandardisedScores(moved);
  ASSERT_EQ(8u, before.size());
  for (size_t i = 0; i < before.size(); i++) EXPECT_NEAR(before[i], after[i], 1e-9) << i;

  // The transformed columns: mean 0 and population variance 1; a constant
  // column is reported and centred to zeros.
  std::vector<double> x = {2.0, 4.0, 9.0, 1.0};
  // The mean is 16 / 4 = 4 and the squared deviations add up to 38. Dividing by n, not n - 1,
  // gives a scale of sqrt(9.5), and it is why the squares of the result must sum to n = 4.
  const trellin::ColumnScaling t = trellin::TransformColumn(x.data(), 4, true, true);
  EXPECT_DOUBLE_EQ(4.0, t.mean);
  EXPECT_DOUBLE_EQ(std::sqrt((4.0 + 0.0 + 25.0 + 9.0) / 4.0), t.scale);
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) s1 += v, s2 += v * v;
  EXPECT_NEAR(0.0, s1, 1e-15);
  EXPECT_NEAR(4.0, s2, 1e-14);
  // 0.1 has no exact binary form, so a mean computed as sum / 3 need not equal 0.1. The test
  // demands exact zeros and the constant flag, not a tiny residue scaled up to unit variance.
  std::vector<double> flat = {0.1, 0.1, 0.1};
  const trellin::ColumnScaling f = trellin::TransformColumn(flat.data(), 3, true, true);
  EXPECT_TRUE(f.constant);
  EXPECT_EQ(1.0, f.scale);
  for (double v : flat) EXPECT_EQ(0.0, v);
  // Scaled without centring: divided by the spread about the mean.
  std::vector<double> u = {1.0, 3.0};
  // The mean is 2 and the spread about it is 1, so dividing changes nothing and u[1] stays 3.
  // Dividing by the root mean square about zero would use sqrt(5) instead.
  EXPECT_DOUBLE_EQ(1.0, trellin::TransformColumn(u.data(), 2, false, true).scale);
  EXPECT_DOUBLE_EQ(3.0, u[1]);
}

// The column 1, 2, ..., 6 times s has mean 3.5 s and population standard
// deviation s sqrt(35/12), by hand; standardised it is the same column for
// every finite scale, also where the squares (or the sum) leave the range.
TEST(InterceptScore, StandardisedColumnsDoNotDependOnTheScale) {
  const double sd = std::sqrt(35.0 / 12.0);
  // Squares of 1e-160 are subnormal and lose digits, those of 1e-300 become zero, and those of
  // 1e155 overflow. At 2.5e307 the largest entry, 1.5e308, still fits, but the plain sum of 21 *
  // 2.5e307 does not.
  for (double s : {4e-306, 1e-300, 1e-160, 1e-150, 1.0, 1e150, 1e155, 1e300, 2.5e307}) {
    for (bool centre : {false, true}) {
      // Shows the exponent because std::to_string prints six fixed decimals, so the small scales
      // would all read 0.000000.
      SCOPED_TRACE(std::to_string(std::log10(s)) + (centre ? " centred" : ""));
      std::vector<double> x;
      for (int r = 1; r <= 6; r++) x.push_back(r * s);
      const trellin::ColumnScaling t = trellin::TransformColumn(x.data(), 6, centre, true);
      EXPECT_FALSE(t.constant);
      // Dividing by s brings the figures back to ordinary size, so one tolerance serves all
      // scales. Without centring the reported mean must be 0, as nothing was subtracted.
      EXPECT_NEAR(t.scale / s, sd, 1e-14);
      EXPECT_NEAR(t.mean / s, centre ? 3.5 : 0.0, 1e-14);
      for (int r = 0; r < 6; r++) EXPECT_NEAR(x[r], (r + 1 - (centre ? 3.5 : 0.0)) / sd, 1e-14);
    }
  }
}

TEST(InterceptScore, InteractionsOfCentredMainEffectsIgnoreTheirOrigins) {
  const Data d = RandomData(9, 2, 31);
  // Shifts only the first column, then centres both before multiplying. Without the centring, a
  // shift of 8 would add 8 times the second column to the product and the two results would
  // differ.
  auto product = [&](double shift) {
    std::vector<double> xi(d.col(0), d.col(0) + d.n), xj(d.col(1), d.col(1) + d.n);
    for (double& v : xi) v += shift;
    trellin::TransformColumn(xi.data(), d.n, true, false);
    trellin::TransformColumn(xj.data(), d.n, true, false);
    std::vector<double> out(d.n);
    EXPECT_TRUE(trellin::InteractionColumn(xi.data(), xj.data(), d.n, out.data()));
    return out;
  };
  const std::vector<double> a = product(0.0), b = product(8.0);
  double s1 = 0.0, s2 = 0.0;
  for (int r = 0; r < d.n; r++) {
    EXPECT_NEAR(a[r], b[r], 1e-12);
    s1 += a[r];
    s2 += a[r] * a[r];
  }
  // The product of two centred columns is not itself centred, so a zero sum and squares summing to
  // n show that InteractionColumn standardises its output.
  EXPECT_NEAR(0.0, s1, 1e-13);
  EXPECT_NEAR(d.n, s2, 1e-12);
  std::vector<double> ones(d.n, 1.0), out(d.n);
  // The product of two columns of ones is constant and has no spread to scale by, so the function
  // reports false.
  EXPECT_FALSE(trellin::InteractionColumn(ones.data(), ones.data(), d.n, out.data()));
}

TEST(InterceptScore, NoteOnUnitsAndOriginsWhenDue) {
  // Columns of four values: sd 1 about 0, sd 20 about 0, sd 1 about 8, constant.
  const std::vector<double> unit = {1, -1, 1, -1}, wide = {20, -20, 20, -20}, far = {9, 7, 9, 7},
                            flat = {5, 5, 5, 5};
  // Joins the columns end to end, the column-by-column layout MeasureColumns reads, with four rows
  // fixed. A column of any other length would shift the ones after it.
  auto spread = [](std::vector<std::vector<double>> columns) {
    std::vector<double> x;
    for (const auto& c : columns) x.insert(x.end(), c.begin(), c.end());
    return trellin::MeasureColumns(x.data(), 4, static_cast<int>(columns.size()));
  };
  const trellin::ColumnSpread centredY = spread({unit}), farY = spread({far});
  // Expected texts follow from the columns: sd 20 against sd 1 gives the factor of 20, and mean 8
  // with sd 1 gives the 8 standard deviations. The first row includes a constant column and must
  // still give no note.
  struct Case {
    trellin::ColumnSpread candidates, response;
    const char* expected;  // a part of the note, or "" for none
  } cases[] = {
      {spread({unit, flat, unit}), centredY, ""},
      {spread({unit, wide}), centredY, "differ by a factor of 20"},
      {spread({unit, far}), centredY, "lies 8 standard deviations"},
      {spread({unit}), farY, "lies 8 standard deviations"},
      {spread({wide, far}), centredY, "factor of 20 and a typical column's mean lies 8"},
  };
  for (const Case& c : cases) {
    const std::string note = trellin::DataNote(c.candidates, c.response);
    if (*c.expected == '\0') {
      EXPECT_EQ("", note);
    } else {
      EXPECT_NE(std::string::npos, note.find(c.expected)) << note;
      EXPECT_EQ(std::string::npos, note.find('\n'));
    }
  }
  // The constant column has sd 0 and must be left out of the ratio; as the smallest sd it would
  // make the ratio infinite.
  EXPECT_DOUBLE_EQ(20.0, spread({unit, wide, flat}).sdRatio);
}

// ---------------------------------------------------------------------------
// Coefficients.
// ---------------------------------------------------------------------------

TEST(Coefficients, OneRegressorPosteriorByNumericalIntegration) {
  // The unnormalised joint of (beta, sigma^2) for one regressor, integrated
  // numerically: its total is the marginal likelihood, and its first two
  // moments in beta are those of a Student t with n + d + 1 degrees of
  // freedom, location M^-1 x'y and variance R / (nu - 2) M^-1.
  const Data d = RandomData(6, 1, 41);
  const double a = 0.8, deg = 2.5;
  const int n = d.n;
  auto logJoint = [&](double beta, double s2) {
    double rss = 0.0;
    for (int r = 0; r < n; r++) {
      const double e = d.y[r] - d.x[r] * beta;
      rss += e * e;
    }
    // With k = 1 these are shape (d + k) / 2 and rate a / 2. They are the source of lgamma((d + k)
    // / 2) and of the leading a in R in Formula, so changing either breaks the match with the
    // closed form.
    const double shape = (deg + 1.0) / 2.0, rate = a / 2.0;
    return -0.5 * n * std::log(2.0 * kPi * s2) - rss / (2.0 * s2)               // likelihood
           - 0.5 * std::log(2.0 * kPi * s2 / a) - a * beta * beta / (2.0 * s2)  // beta prior
           + shape * std::log(rate) - std::lgamma(shape) - (shape + 1.0) * std::log(s2) -
           rate / s2;  // inverse gamma
  };
  const Solved s = SolveSet(d, d.y, {0}, a);
  const double closed = Formula(n, 1, a, deg, s.logdet, s.R);
  // Integrated over sigma^2 = e^t around the conditional mode, scaled by the
  // closed form so that a correct formula gives totals near 1.
  auto overSigma = [&](double beta) {
    // Here c collects all that is divided by 2 sigma^2. In t = log sigma^2 the density has its
    // mode at c / (n + d + 2), where the Jacobian, the + t in the exponent below, has already been
    // counted. Above the mode it falls like exp(-5.25 t) for n = 6 and d = 2.5, so 40 units each
    // way leave a negligible tail.
    double c = a;
    for (int r = 0; r < n; r++) c += (d.y[r] - d.x[r] * beta) * (d.y[r] - d.x[r] * beta);
    c += a * beta * beta;
    const double mode = std::log(c / (n + deg + 2.0));
    return Quadrature([&](double t) { return std::exp(logJoint(beta, std::exp(t)) + t - closed); },
                      mode - 40.0, mode + 40.0);
  };
  const double b = s.b[0];
  // This is the scale of the Student t, with R divided by nu = n + d + 1. The variance checked at
  // the end divides by nu - 2 instead; the two must not be exchanged.
  const double scale = std::sqrt(s.R / (n + deg + 1.0) * s.minvDiag[0]);
  const double z = IntegrateLine(overSigma, b, scale);
  // Divided by z so that the moments are those of a normalised density, which keeps an error in
  // the total separate from an error in the location.
  const double m1 =
      IntegrateLine([&](double beta) { return beta * overSigma(beta); }, b, scale) / z;
  const double m2 =
      IntegrateLine([&](double beta) { return (beta - b) * (beta - b) * overSigma(beta); }, b,
                    scale) /
      z;
  EXPECT_NEAR(1.0, z, 1e-10);  // the marginal likelihood formula
  const double nu = ScoreParams::Plain(n).Nu(deg, 1);
  EXPECT_NEAR(b, m1, 1e-10 * std::fabs(b));
  EXPECT_NEAR(s.R / (nu - 2.0) * s.minvDiag[0], m2, 1e-10 * m2);
}

// The model average computed directly over every set of d, from scratch.
struct Direct {
  // Entry j of pip is the total weight of the sets containing j. The mean and sd count a set
  // without j as a coefficient of exactly 0, while condMean averages only over the sets that
  // contain it. sizeProb has p + 1 entries, for sizes 0 to p.
  std::vector<double> pip, mean, sd, condMean, sizeProb;
  double meanSize = 0.0;
};

Direct Average(const Data& d, const ScoreParams& params, double a, double deg,
               const ModelPrior& prior) {
  const std::vector<std::vector<int>> sets = Subsets(d.p, d.p);
  std::vector<double> logw;
  std::vector<Solved> solved;
  for (const std::vector<int>& set : sets) {
    const int k = static_cast<int>(set.size());
    solved.push_back(SolveSet(d, d.y, set, a));
    // Takes nEff in place of n but leaves out params.constant. That constant is the same for all
    // sets, so it cancels when the weights are normalised.
    logw.push_back(Formula(params.nEff, k, a, deg, solved.back().logdet, solved.back().R) +
                   prior.LogPrior(k, d.p));
  }
  const double best = *std::max_element(logw.begin(), logw.end());
  double total = 0.0;
  // Overwrites the log weights with plain weights relative to the best set. The best becomes 1, so
  // the total is at least 1 and cannot underflow to zero.
  for (double& l : logw) total += (l = std::exp(l - best));
  Direct out;
  out.pip.assign(d.p, 0.0);
  out.mean.assign(d.p, 0.0);
  out.sizeProb.assign(d.p + 1, 0.0);
  std::vector<double> second(d.p, 0.0);
  for (size_t s = 0; s < sets.size(); s++) {
    const double w = logw[s] / total;
    const int k = static_cast<int>(sets[s].size());
    const double nu = params.nEff + deg + k;
    out.sizeProb[k] += w;
    out.meanSize += w * k;
    for (int i = 0; i < k; i++) {
      const int j = sets[s][i];
      const double b = solved[s].b[i];
      out.pip[j] += w;
      out.mean[j] += w * b;
      // Accumulates the second moment: squared mean plus the Student t variance, which needs nu >
      // 2. Subtracting the squared overall mean afterwards yields both the spread within sets and
      // the spread between them.
      second[j] += w * (b * b + solved[s].R / (nu - 2.0) * solved[s].minvDiag[i]);
    }
  }
  for (int j = 0; j < d.p; j++) {
    out.sd.push_back(std::sqrt(second[j] - out.mean[j] * out.mean[j]));
    out.condMean.push_back(out.mean[j] / out.pip[j]);
  }
  return out;
}

TEST(Coefficients, ModelAverageMatchesADirectEnumerationOfSixVariables) {
  ModelPrior flat;
  flat.kind = ModelPrior::kBetaBinomial;
  ModelPrior binomial;
  binomial.kind = ModelPrior::kBinomial;
  binomial.p = 0.2;
  struct Case {
    bool intercept;
    const ModelPrior* prior;
    double a, d;
  } cases[] = {{false, &flat, 1.0, 2.0}, {true, &binomial, 0.5, 3.0}, {true, &flat, 1.0, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.intercept ? "intercept " : "") + c.prior->Text());
    Data d = RandomData(10, 6, 51, c.intercept ? 4.0 : 0.0);
    const ScoreParams params =
        c.intercept ? ScoreParams::WithIntercept(d.n) : ScoreParams::Plain(d.n);
    if (c.intercept) {
      // Centring happens before Average and before the walk, so both routes work on the same
      // columns and only the arithmetic differs.
      trellin::TransformColumns(d.x.data(), d.n, d.p, true, false);
      trellin::TransformColumn(d.y.data(), d.n, true, false);
    }
    const Direct expected = Average(d, params, c.a, c.d, *c.prior);

    // One term more than the data has, never included.
    CoefficientAccumulator acc(d.p + 1);
    // The prior is tabled for the 6 real candidates, not for the accumulator's 7 terms; counting
    // the extra term would change the weights.
    const std::vector<double> logPrior = c.prior->Table(d.p, d.p);
    Enumerator walk(d.x.data(), d.n, d.p, d.y.data(), c.a);
    std::vector<double> b(d.p), minvDiag(d.p);
    std::string message;
    ASSERT_TRUE(walk.Run(
        d.p,
        [&](const EnumeratedModel& m) {
          // Fills the shared buffers for this set before Add reads their first m.k entries. They
          // are sized for the largest set and reused from one set to the next.
          m.Coefficients(b.data(), minvDiag.data());
          const double score = LogMarginal(params, c.a, c.d, m.k, m.logdet, m.R) + logPrior[m.k];
          acc.Add(score, m.members, m.k, b.data(), minvDiag.data(), m.R, params.Nu(c.d, m.k));
        },
        &message));
    const CoefficientSummary got = acc.Summary();
    EXPECT_EQ(64, got.models);
    for (int j = 0; j < d.p; j++) {
      SCOPED_TRACE("variable " + std::to_string(j));
      EXPECT_TRUE(Near(expected.pip[j], got.pip[j], 1e-10));
      EXPECT_TRUE(Near(expected.mean[j], got.mean[j], 1e-10)) << got.mean[j];
      EXPECT_TRUE(Near(expected.sd[j], got.sd[j], 1e-9)) << got.sd[j];
      EXPECT_TRUE(Near(expected.condMean[j], got.condMean[j], 1e-9)) << got.condMean[j];
      EXPECT_GE(got.condSd[j], 0.0);
    }
    EXPECT_EQ(0.0, got.pip[d.p]);
    EXPECT_EQ(0.0, got.mean[d.p]);
    // A term that was never included has weight 0, so its conditional mean is 0 / 0 and must be
    // reported as NaN, not as an estimate of 0.
    EXPECT_TRUE(std::isnan(got.condMean[d.p]));
    // The size table ends at the largest set added: 7 entries for sizes 0 to 6, although the
    // accumulator was built with 7 terms.
    ASSERT_EQ(expected.sizeProb.size(), got.sizeProb.size());
    for (size_t k = 0; k < got.sizeProb.size(); k++)
      EXPECT_TRUE(Near(expected.sizeProb[k], got.sizeProb[k], 1e-10)) << k;
    EXPECT_TRUE(Near(expected.meanSize, got.meanSize, 1e-10));
  }
}

TEST(Coefficients, WeightsFarApartKeepTheirRatios) {
  // Three one-member sets with log weights 0, 650 and 650 + log 2: the
  // first is negligible and the others share 1 : 2, whatever the range.
  const double b0 = 5.0, b1 = 1.0, b2 = 2.0, diag = 0.5, R = 3.0, nu = 8.0;
  CoefficientAccumulator acc(2);
  const int j0 = 0, j1 = 1;
  // The log weights arrive in rising order, so the largest is not known when the first sets are
  // added, and earlier contributions have to stay in proportion as larger ones come in.
  acc.Add(0.0, &j0, 1, &b0, &diag, R, nu);
  acc.Add(650.0, &j1, 1, &b1, &diag, R, nu);
  acc.Add(650.0 + std::log(2.0), &j1, 1, &b2, &diag, R, nu);
  acc.Add(-kInf, &j0, 1, &b0, &diag, R, nu);  // no weight
  const CoefficientSummary s = acc.Summary();
  // The set with weight zero still counts as a model, although it contributes nothing to the
  // averages.
  EXPECT_EQ(4, s.models);
  EXPECT_NEAR(0.0, s.pip[0], 1e-200);
  EXPECT_DOUBLE_EQ(1.0, s.pip[1]);
  // (650 + log 2 keeps log 2 only to 1e-13.)
  EXPECT_NEAR(5.0 / 3.0, s.condMean[1], 1e-12);
  // Within-set variance R / (nu - 2) * diag = 0.25; between sets: 2/9.
  EXPECT_NEAR(std::sqrt(0.25 + 2.0 / 9.0), s.sd[1], 1e-12);
  ASSERT_EQ(2u, s.sizeProb.size());
  EXPECT_EQ(0.0, s.sizeProb[0]);
  EXPECT_DOUBLE_EQ(1.0, s.meanSize);
  // Nothing added: no probabilities.
  EXPECT_TRUE(std::isnan(CoefficientAccumulator(3).Summary().meanSize));
}

// ---------------------------------------------------------------------------
// Exact enumeration.
// ---------------------------------------------------------------------------

struct Visit {
  // Holds its own copies of what the callback was shown, so whole walks can be compared after they
  // have finished.
  std::vector<int> members;
  bool ok;
  double logdet, R;
  std::vector<double> b, minvDiag;
};

std::vector<Visit> Walk(const Data& d, double a, int kmax, size_t gramLimit) {
  Enumerator walk(d.x.data(), d.n, d.p, d.y.data(), a, gramLimit);
  std::vector<Visit> visits;
  std::string message;
  EXPECT_TRUE(walk.Run(
      kmax,
      [&](const EnumeratedModel& m) {
        Visit v{std::vector<int>(m.members, m.members + m.k),
                m.ok,
                m.logdet,
                m.R,
                std::vector<double>(m.k),
                std::vector<double>(m.k)};
        // Also runs for the empty set, where both vectors have no elements and there is nothing to
        // fill.
        m.Coefficients(v.b.data(), v.minvDiag.data());
        visits.push_back(v);
      },
      &message))
      << message;
  return visits;
}

TEST(Enumerate, EverySetOnceWithItsScoreFromScratch) {
  Data d = RandomData(8, 7, 61, 1.0);
  // Sets holding columns 0, 1 and 6 have a singular X'X apart from rounding. Only the added aI
  // keeps M invertible, so ok must still be true for them.
  for (int r = 0; r < d.n; r++) d.x[6 * d.n + r] = d.x[r] + d.x[d.n + r];  // collinear
  // A kmax of 12 exceeds the 7 columns and must give the same 128 sets as 7, while 0 must give
  // just the empty set.
  struct Case {
    int kmax;
    double a;
  } cases[] = {{7, 1.0}, {4, 0.3}, {1, 2.0}, {0, 1.0}, {12, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kmax " + std::to_string(c.kmax) + ", a " + std::to_string(c.a));
    const std::vector<Visit> visits = Walk(d, c.a, c.kmax, static_cast<size_t>(1) << 25);
    const std::vector<std::vector<int>> expected = Subsets(d.p, c.kmax);
    ASSERT_EQ(expected.size(), visits.size());
    EXPECT_EQ(trellin::CountModels(d.p, c.kmax), visits.size());
    for (size_t i = 0; i < visits.size(); i++) {
      const Visit& v = visits[i];
      // The visiting order is checked too. Subsets sorts lexicographically, with a prefix before
      // its extensions: {}, {0}, {0,1}, {0,1,2} and so on.
      ASSERT_EQ(expected[i], v.members) << i;
      const Solved s = SolveSet(d, d.y, v.members, c.a);
      EXPECT_TRUE(v.ok);
      EXPECT_TRUE(Near(s.logdet, v.logdet, 1e-10)) << i << ": " << s.logdet << " " << v.logdet;
      EXPECT_TRUE(Near(s.R, v.R, 1e-10)) << i;
      const int k = static_cast<int>(v.members.size());
      EXPECT_TRUE(Near(Formula(d.n, k, c.a, 2.0, s.logdet, s.R),
                       LogMarginal(ScoreParams::Plain(d.n), c.a, 2.0, k, v.logdet, v.R), 1e-10))
          << i;
      for (size_t j = 0; j < v.members.size(); j++) {
        EXPECT_TRUE(Near(s.b[j], v.b[j], 1e-10)) << i;
        EXPECT_TRUE(Near(s.minvDiag[j], v.minvDiag[j], 1e-10)) << i;
      }
    }
    // Gram rows formed along the path instead of once: the same bits.
    const std::vector<Visit> rows = Walk(d, c.a, c.kmax, 0);
    ASSERT_EQ(visits.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
      EXPECT_EQ(visits[i].logdet, rows[i].logdet) << i;
      EXPECT_EQ(visits[i].R, rows[i].R) << i;
    }
  }
}

TEST(Enumerate, CountsAndRefusesAboveTheLimit) {
  struct Case {
    int p, kmax;
    uint64_t count;
  } cases[] = {
      {5, 2, 1 + 5 + 10},
      {5, 9, 32},
      {0, 3, 1},
      {30, 30, uint64_t(1) << 30},
      {31, 31, uint64_t(1) << 31},
      {10000, 2, 1 + 10000 + 49995000},
      {2000, 3, 1 + 2000 + 1999000 + uint64_t(1331334000)},
      {200, 200, std::numeric_limits<uint64_t>::max()},  // 2^200, saturated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("p " + std::to_string(c.p) + ", kmax " + std::to_string(c.kmax));
    EXPECT_EQ(c.count, trellin::CountModels(c.p, c.kmax));
    std::string message;
    // The limit is inclusive: 30 candidates give exactly 2^30 sets and are accepted, 31 give twice
    // that and are refused. The row 2000, 3 is refused as well, with 1333335001 sets.
    const bool accepted = c.count <= (uint64_t(1) << 30);
    EXPECT_EQ(accepted, trellin::CheckEnumerationSize(c.p, c.kmax, &message));
    if (accepted) continue;
    EXPECT_NE(std::string::npos, message.find(std::to_string(c.count))) << message;
    EXPECT_NE(std::string::npos, message.find("limit of 1073741824 (2^30)")) << message;
    EXPECT_EQ(std::string::npos, message.find('\n'));
  }
  // A refused walk visits nothing.
  const Data d = RandomData(3, 31, 71);
  // Building the Enumerator with 31 columns is allowed; the refusal comes from Run, before the
  // first callback, and its message must contain the count 2^31.
  Enumerator walk(d.x.data(), d.n, d.p, d.y.data(), 1.0);
  int visited = 0;
  std::string message;
  EXPECT_FALSE(walk.Run(
      31, [&](const EnumeratedModel&) { visited++; }, &message));
  EXPECT_EQ(0, visited);
  EXPECT_NE(std::string::npos, message.find("2147483648"));
}

}  // namespace
