// DrawSource: the typed draws a search takes from its stream. Every draw
// consumes the stream's next outputs in order, so the order of the calls
// fixes every result.
#ifndef TRELLIN_CORE_SEARCH_DRAWS_H
#define TRELLIN_CORE_SEARCH_DRAWS_H

#include <cstdint>
#include <vector>

#include "core/regressorset.h"
#include "rng/rng.h"

namespace trellin {

class DrawSource {
 public:
  explicit DrawSource(StreamHandle stream) : stream_(stream) {}

  // A double on [0, 1).
  double Uniform() {
    double u = 0.0;
    vdRngUniform(kUniformStandard, stream_, 1, &u, 0.0, 1.0);
    return u;
  }
  // An integer on [0, size); 0, drawing nothing, when size < 1.
  int Index(int size) {
    int k = 0;
    viRngUniform(kUniformStandard, stream_, 1, &k, 0, size);
    return k;
  }
  // The outputs of count Index calls made now: the i-th would have returned
  // UniformIndex(out[i], size) for its size.
  void Outputs(int count, uint32_t* out) { RngOutputs(stream_, count, out); }
  // The output the draw after the next ahead ones will consume (0 <= ahead
  // < Mt19937::kPeekLimit), taking nothing: a look at a coming draw.
  uint32_t Peek(int ahead) const { return RngPeek(stream_, ahead); }

  // A random member of set, or -1 (no draw) when it is empty.
  int Member(const RegressorSet& set) { return set.empty() ? -1 : set[Index(set.size())]; }
  // Removes and returns a random entry of list, or -1 (no draw) when empty.
  int Take(std::vector<int>& list) {
    if (list.empty()) return -1;
    const int r = Index(static_cast<int>(list.size()));
    const int v = list[r];
    list.erase(list.begin() + r);
    return v;
  }

 private:
  StreamHandle stream_;
};

}  // namespace trellin

#endif
