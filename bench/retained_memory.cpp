// Bytes per retained model: fills an unbounded retained list with N models
// of k regressors each and reports the growth of the heap in use (malloc's
// own count, headers and rounding included) and of the resident set, per
// model and per member.
//
//   retained_memory [N]      (default 1000000)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/regmodels.h"
#include "core/run/programs.h"

using namespace trellin;

namespace {
long ResidentKb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f) != nullptr)
    if (strncmp(line, "VmRSS:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}
}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 1000000;
  if (count < 1) {
    fprintf(stderr, "usage: retained_memory [N]\n");
    return 2;
  }
  printf("%-6s %10s %16s %16s %16s\n", "k", "models", "heap B/model", "RSS B/model",
         "heap B/member");
  for (int k : {1, 3, 5, 14, 67}) {
    CRegression* list = new CRegression(ListBound{false, 0});
    const size_t heap0 = mallinfo2().uordblks;
    const long rss0 = ResidentKb();
    for (int i = 0; i < count; i++) {
      RegressorSet set;
      // Every set a new one: a set the list holds is refused.
      for (int j = 0; j < k; j++) set.insert(i * k + j);
      // Rising scores within the window: each offer goes to the front.
      list->AddReg(1e-7 * i, set);
    }
    const double heap = static_cast<double>(mallinfo2().uordblks - heap0) / count;
    const double rss = (ResidentKb() - rss0) * 1024.0 / count;
    printf("%-6d %10d %16.1f %16.1f %16.2f\n", k, list->nmodels, heap, rss, heap / k);
    list->DeleteAll();
    delete list;
    malloc_trim(0);
  }
  printf("sizeof(CRegression) = %zu, sizeof(RegressorSet) = %zu\n", sizeof(CRegression),
         sizeof(RegressorSet));
  return 0;
}
