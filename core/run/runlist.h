// The run list of a process: which (response, maximum size) runs it makes,
// in which order, and which part of the list a shard takes.
#ifndef TRELLIN_CORE_RUN_RUNLIST_H
#define TRELLIN_CORE_RUN_RUNLIST_H

#include <string>
#include <vector>

namespace trellin {

// Responses first to last, inclusive, 1-based.
struct ResponseSpan {
  int first = 0;
  int last = 0;
};

// One run: a response (1-based) with a maximum model size.
struct RunId {
  int response = 0;
  int maxRegressors = 0;
};

inline bool operator==(const ResponseSpan& a, const ResponseSpan& b) {
  return a.first == b.first && a.last == b.last;
}
inline bool operator==(const RunId& a, const RunId& b) {
  return a.response == b.response && a.maxRegressors == b.maxRegressors;
}

// Part index of count (1 <= index <= count) of a run list; 1/1 is all of it.
struct Shard {
  long long index = 1;
  long long count = 1;
};

// The spans sorted and merged: ascending, disjoint, none touching the next.
std::vector<ResponseSpan> NormalSpans(std::vector<ResponseSpan> spans);

// Every response of the spans (ascending) with every size from sizeMin to
// sizeMax: all sizes of one response before the next response.
class RunList {
 public:
  RunList(std::vector<ResponseSpan> spans, int sizeMin, int sizeMax);
  long long size() const { return size_; }
  long long responses() const { return responses_; }
  long long sizes() const { return sizes_; }
  // The run at position i, 0 <= i < size().
  RunId at(long long i) const;

 private:
  std::vector<ResponseSpan> spans_;
  std::vector<long long> before_;  // responses in the spans before each span
  int sizeMin_;
  long long sizes_, responses_, size_;
};

// The most runs a per-run list may hold (it is laid out in memory).
const long long kMaxRunList = 10000000;

// The positions of part shard.index of shard.count: every position i with
// i mod count = index - 1, ascending. The parts are disjoint, their union
// is the list, and their sizes differ by at most one.
std::vector<long long> ShardPositions(long long size, const Shard& shard);

}  // namespace trellin

#endif
