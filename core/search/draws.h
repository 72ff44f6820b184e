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
  // vdRngUniform's draw on [0, 1), with its operations.
  double Uniform() {
    if (stream_ == nullptr) return 0.0;
    const double scale = (1.0 - 0.0) * (1.0 / 4294967296.0);
    return 0.0 + static_cast<double>(stream_->engine.Next()) * scale;
  }
  // An integer on [0, size); 0, drawing nothing, when size < 1: viRngUniform's
  // draw on [0, size).
  int Index(int size) {
    if (stream_ == nullptr || size < 1) return 0;
    return UniformIndex(stream_->engine.Next(), size);
  }
  // The outputs of count Index calls made now: the i-th would have returned
  // UniformIndex(out[i], size) for its size.
  void Outputs(int count, uint32_t* out) { RngOutputs(stream_, count, out); }
  // The output the draw after the next ahead ones will consume (0 <= ahead
  // < Mt19937::kPeekLimit), taking nothing: a look at a coming draw.
  uint32_t Peek(int ahead) const { return stream_->engine.Peek(ahead); }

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
