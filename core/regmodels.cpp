#include "core/regmodels.h"

#include <cmath>
#include <cstdlib>

namespace trellin {

CRegression::CRegression()
    : logpost(0.0),
      weight(0.0),
      next(nullptr),
      nmodels(0),
      nmaxmodels(0),
      bounded(false),
      messages(stdout) {}

CRegression::CRegression(const ListBound& bound) : CRegression() {
  bounded = bound.bounded;
  nmaxmodels = bound.maxModels;
  messages = bound.messages;
}

CRegression::~CRegression() {}

namespace {
// Whether score s lies within the window around the reference r.
bool InWindow(double s, double r) { return std::exp(s - r) > 0.1; }
}  // namespace

int CRegression::AddReg(double logscore, const RegressorSet& regs) {
  if (!std::isfinite(logscore)) return 0;
  CRegression* before = this;  // the new entry goes right behind this one
  if (next != nullptr && !(logscore > next->logpost)) {
    if (!InWindow(logscore, next->logpost)) return 0;
    while (before->next != nullptr && before->next->logpost > logscore) before = before->next;
    CRegression* c = before->next;
    if (c != nullptr && c->logpost == logscore && c->regressors == regs) return 0;
  }
  CRegression* entry = new CRegression;
  entry->logpost = logscore;
  entry->regressors = regs;
  entry->regressors.compact();
  entry->next = before->next;
  before->next = entry;
  nmodels++;

  while (bounded && nmodels > nmaxmodels) {
    if (messages != nullptr)
      fprintf(messages, "before nmodels = %d :: nmaxmodels = %d :: bestmodel = %.5lf\n", nmodels,
              nmaxmodels, next->logpost);
    CRegression* at = this;
    while (at->next->next != nullptr) at = at->next;
    delete at->next;
    at->next = nullptr;
    nmodels--;
    if (messages != nullptr)
      fprintf(messages, "after nmodels = %d :: nmaxmodels = %d\n", nmodels, nmaxmodels);
  }
  return 1;
}

void CRegression::Delete() {
  if (next != nullptr) DeleteNotRelevant(next->logpost);
}

void CRegression::DeleteNotRelevant(double reference) {
  CRegression* at = this;
  while (at->next != nullptr) {
    CRegression* entry = at->next;
    if (InWindow(entry->logpost, reference)) {
      at = entry;
    } else {
      at->next = entry->next;
      delete entry;
      nmodels--;
    }
  }
}

void CRegression::DeleteAll() {
  CRegression* entry = next;
  while (entry != nullptr) {
    CRegression* following = entry->next;
    delete entry;
    entry = following;
  }
  next = nullptr;
  nmodels = 0;
}

double CRegression::NormalizeWeights() {
  if (next == nullptr) return 0.0;
  const double best = next->logpost;
  next->weight = 1.0;
  double total = 1.0;
  for (CRegression* entry = next->next; entry != nullptr; entry = entry->next) {
    entry->weight = std::exp(entry->logpost - best);
    total += entry->weight;
  }
  for (CRegression* entry = next; entry != nullptr; entry = entry->next) entry->weight /= total;
  return total;
}

void CRegression::MakeCovProbs(int n, double* p) {
  for (int i = 0; i < n; i++) p[i] = 0.0;
  for (CRegression* entry = next; entry != nullptr; entry = entry->next) {
    for (RegressorSet::const_iterator it = entry->regressors.begin(); it != entry->regressors.end();
         ++it) {
      if (*it < n) p[*it] += entry->weight;
    }
  }
}

void CRegression::SaveAll(int w, FILE* out) {
  for (CRegression* entry = next; entry != nullptr; entry = entry->next) {
    fprintf(out, "%.5lf\t%.5lf", entry->logpost, entry->weight);
    for (RegressorSet::const_iterator it = entry->regressors.begin(); it != entry->regressors.end();
         ++it) {
      fprintf(out, "\t%d", *it + 1);
    }
    for (int i = entry->regressors.size(); i < w; i++) fprintf(out, "\t%d", -1);
    fprintf(out, "\n");
  }
}

int CRegression::LoadAll(int w, FILE* in) {
  CRegression* last = this;  // loaded entries follow one another behind the head
  double score = 0.0, wt = 0.0;
  int scanned;
  while ((scanned = fscanf(in, "%lf %lf", &score, &wt)) == 2) {
    RegressorSet regs;
    for (int i = 0; i < w; i++) {
      int v = 0;
      if (fscanf(in, "%d", &v) != 1) {
        printf("This file does not seem to be a correct regression file.\n");
        exit(1);
      }
      if (v >= 1) regs.insert(v - 1);
    }
    CRegression* entry = new CRegression;
    entry->logpost = score;
    entry->weight = wt;
    entry->regressors = regs;
    entry->next = last->next;
    last->next = entry;
    last = entry;
    nmodels++;
  }
  return scanned;
}

}  // namespace trellin
