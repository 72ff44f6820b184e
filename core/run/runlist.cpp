/*
 * Lays out a process's runs as numbered positions without storing each run. The constructor
 * normalizes the response spans and counts the responses before each one, and at() uses those
 * counts to turn a position back into a run.
 */
#include "core/run/runlist.h"

#include <algorithm>

namespace trellin {

std::vector<ResponseSpan> NormalSpans(std::vector<ResponseSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const ResponseSpan& a, const ResponseSpan& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  });
  std::vector<ResponseSpan> merged;
  for (const ResponseSpan& s : spans) {
    // The 1LL joins touching spans, so 1-3 and 4-6 become 1-6, and widens the sum so a last of
    // INT_MAX cannot overflow.
    if (!merged.empty() && static_cast<long long>(s.first) <= merged.back().last + 1LL) {
      // A span inside the previous one must not shorten it: 1-9 then 2-3 stays 1-9.
      merged.back().last = std::max(merged.back().last, s.last);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

RunList::RunList(std::vector<ResponseSpan> spans, int sizeMin, int sizeMax)
    : spans_(NormalSpans(std::move(spans))),
      sizeMin_(sizeMin),
      sizes_(sizeMax >= sizeMin ? static_cast<long long>(sizeMax) - sizeMin + 1 : 0),
      responses_(0) {
  for (const ResponseSpan& s : spans_) {
    before_.push_back(responses_);
    responses_ += static_cast<long long>(s.last) - s.first + 1;
  }
  size_ = responses_ * sizes_;
}

RunId RunList::at(long long i) const {
  const long long r = i / sizes_;
  // The last span that starts at or before response number r.
  const size_t span = std::upper_bound(before_.begin(), before_.end(), r) - before_.begin() - 1;
  RunId run;
  run.response = static_cast<int>(spans_[span].first + (r - before_[span]));
  run.maxRegressors = static_cast<int>(sizeMin_ + i % sizes_);
  return run;
}

std::vector<long long> ShardPositions(long long size, const Shard& shard) {
  std::vector<long long> positions;
  if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) return positions;
  for (long long i = shard.index - 1; i < size; i += shard.count) positions.push_back(i);
  return positions;
}

}  // namespace trellin
