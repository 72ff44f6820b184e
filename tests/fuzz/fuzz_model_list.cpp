// The model list reader (CRegression::LoadAll) on any bytes, with the width
// of the input's choosing. A malformed record ends the reading with its
// message and exit status 1 (a trellin::Error of kind input), which the
// harness catches.
// What it loads must be a consistent list that SaveAll writes and LoadAll
// reads back to the same sets.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/regmodels.h"
#include "trellin/error.h"
#include "tests/fuzz/fuzz_input.h"

using trellin::CRegression;
using trellin::ListBound;
using trellin::RegressorSet;
using trellin_fuzz::Check;

namespace {
std::vector<RegressorSet> Sets(const CRegression& head) {
  std::vector<RegressorSet> sets;
  for (const CRegression* e = head.next; e != nullptr; e = e->next) sets.push_back(e->regressors);
  Check(head.nmodels == static_cast<int>(sets.size()), "the count matches the entries");
  return sets;
}

// LoadAll on the text of in: 0 loaded (head filled), 1 malformed (the list
// left as it was).
int Load(int w, FILE* in, CRegression& head) {
  try {
    head.LoadAll(w, in);
  } catch (const trellin::Error& e) {
    Check(e.kind() == trellin::ErrorKind::kInput && e.status() == 1,
          "a malformed record is an input error with status 1");
    Check(head.nmodels == 0 && head.next == nullptr, "a malformed file loads nothing");
    return 1;
  }
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's message goes to standard output.
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int w = data[0] % 17;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (in == nullptr) return 0;
  CRegression head(ListBound{false, 0});
  const int failed = Load(w, in, head);
  fclose(in);
  if (failed) {
    head.DeleteAll();
    return 0;
  }
  const std::vector<RegressorSet> loaded = Sets(head);
  for (const RegressorSet& s : loaded) {
    Check(s.size() <= w, "a record holds at most w regressors");
    for (int v : s) Check(v >= 0, "indices are 0-based");
  }

  // Written and read back: the same sets in the same order.
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  head.SaveAll(w, out);
  fclose(out);
  FILE* back = fmemopen(buffer, length, "r");
  CRegression again(ListBound{false, 0});
  const int broken = length > 0 && back != nullptr ? Load(w, back, again) : 0;
  if (back != nullptr) fclose(back);
  Check(!broken, "SaveAll writes what LoadAll reads");
  Check(Sets(again) == loaded, "the sets read back are those written");
  again.DeleteAll();
  head.DeleteAll();
  free(buffer);
  return 0;
}
