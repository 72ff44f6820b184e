// Random picks, weighted selection of a move, and the convergence test.
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/gibbssampler.h"
#include "core/util.h"

// viRngUniform leaves out its upper bound, so the result lies in 0..size-1 and size must be
// positive.
int CGibbsSampler::DrawIndex(int size) {
  int k = 0;
  viRngUniform(kUniformStandard, stream, 1, &k, 0, size);
  return k;
}

void CGibbsSampler::DrawIndexOutputs(int count, uint32_t* out) { RngOutputs(stream, count, out); }

int CGibbsSampler::ChooseNextGeneSet(RegressorSet& set) {
  if (set.empty()) return -1;
  return set[DrawIndex(set.size())];
}

// Draws without replacement: the pick is erased and the rest keep their order, so repeated calls
// on one list visit each entry once. An empty list gives -1 and uses no draw.
int CGibbsSampler::ChooseNextGene(std::vector<int>& list) {
  const int s = static_cast<int>(list.size());
  if (s == 0) return -1;
  int r = 0;
  viRngUniform(kUniformStandard, stream, 1, &r, 0, s);
  const int v = list[r];
  list.erase(list.begin() + r);
  return v;
}

int CGibbsSampler::SelectEquation(int slots, CEquations* moves) {
  std::vector<double> scores(slots > 0 ? slots : 1);
  std::vector<int> indices(slots > 0 ? slots : 1);
  const int k = moves->harvest(indices.data(), scores.data());
  if (k == 0) return -1;
  double* table = NormalizeWeights(scores.data(), k);
  const int i = WeightedSampling(k, table);
  // NormalizeWeights allocates the table with new[] and hands it over, so it is released here once
  // the slot is known.
  delete[] table;
  return indices[i];
}

double* CGibbsSampler::NormalizeWeights(double* scores, int n) {
  double* c = new double[n > 0 ? n + 1 : 1];
  NormalizeWeightsInto(scores, n, c);
  return c;
}

void CGibbsSampler::NormalizeWeightsInto(double* scores, int n, double* c) {
  c[0] = 0.0;
  if (n <= 0) return;
  const double t = scores[n - 1];
  for (int i = 0; i < n; i++) scores[i] -= t;
  for (int i = 0; i < n; i++) scores[i] = AdjustDouble(std::exp(scores[i]));
  for (int i = 1; i <= n; i++) c[i] = c[i - 1] + scores[i - 1];
  const double total = c[n];
  for (int i = 1; i <= n; i++) c[i] /= total;
}

int CGibbsSampler::WeightedSampling(int n, double* table) {
  double u = 0.0;
  vdRngUniform(kUniformStandard, stream, 1, &u, 0.0, 1.0);
  // The number is drawn even for a single entry, so the stream advances equally for every n. With
  // the table 0, 0.2, 0.7, 1 and u = 0.5, lo moves to 1, hi to 2, and slot 1 is returned.
  if (n == 1) return 0;
  int lo = 0, hi = n;
  // Written so that a NaN entry (a table from a non-finite last score)
  // moves lo up: such a table selects the last slot.
  while (hi != lo + 1) {
    const int mid = (lo + hi) / 2;
    if (table[mid] >= u)
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

int CGibbsSampler::convergenceReg(int count, double* newer, double* older) {
  double D = 0.0;
  for (int i = 0; i < count; i++) D += std::fabs(newer[i] - older[i]);
  lastSearch.lastDistance = D;
  if (variant.interactions && progress != nullptr) fprintf(progress, "diff = %.5lf\n", D);
  // A distance equal to the threshold still counts as not converged. Newer values 0.5, 0.25
  // against older 0.25, 0.25 give D = 0.25, which needs a threshold above 0.25 to return 1.
  return D >= variant.convergenceThreshold ? 0 : 1;
}
