#include "core/run/starts.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/gibbssampler.h"
#include "core/run/jobs.h"
#include "core/run/streams.h"
#include "core/search/completion.h"

namespace trellin {

SearchResult SearchStarts(const ProgramConfig& program, const RunSettings& settings,
                          const std::vector<int>& excluded, const CData& data, int response,
                          int maxRegressors, StartsDiagnostic* diagnostic) {
  const int n = settings.starts;
  std::vector<SearchResult> results(n);
  // The passes after the search run once, on the merged window.
  RunSettings search = settings;
  search.completeWindow = false;
  search.swapPass = false;
  // An interrupt: polled by the calling thread's searches; the others
  // stop at their next cycle when it said stop. The first failure of a
  // start is thrown again here.
  RunSettings other = search;
  std::atomic<bool> stop(false);
  if (settings.interrupt) {
    search.interrupt = [&stop, &settings]() {
      if (!stop.load() && settings.interrupt()) stop.store(true);
      return stop.load();
    };
    other.interrupt = [&stop]() { return stop.load(); };
  }
  std::atomic<int> next(0);
  std::mutex mutex;
  std::exception_ptr failure;
  auto work = [&](const RunSettings& mine) {
    try {
      JobData job(data);
      for (;;) {
        const int s = next.fetch_add(1);
        if (s >= n) return;
        CGibbsSampler GS;
        ConfigureSampler(program, mine, GS, nullptr, excluded);
        uint32_t key[2];
        StartStreamKey(settings.seed, response, maxRegressors, s + 1, key);
        GS.Reseed(key, 2);
        GS.maxRegressors = maxRegressors;
        results[s] = GS.hybridSearch(response - 1, job.data());
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      stop.store(true);
    }
  };
  const int threads = std::max(1, std::min(settings.jobs, n));
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; t++) pool.emplace_back(work, std::cref(other));
  work(search);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);

  CGibbsSampler GS;
  ConfigureSampler(program, settings, GS, nullptr, excluded);
  GS.maxRegressors = maxRegressors;
  const SearchSettings merged = GS.Settings();
  SearchResult result = MergeStarts(results, merged.options.retained, data.nVariables, diagnostic);
  if (!settings.swapPass && !settings.completeWindow) return result;
  JobData job(data);
  RunPasses(merged, job.data(), response - 1, result);
  return result;
}

std::string StartsLine(const char* program, int response, int maxRegressors,
                       const StartsDiagnostic& d) {
  char line[512];
  snprintf(line, sizeof line,
           "%s: response %d, maxRegressors %d: %d starts: the largest difference of a "
           "variable's inclusion probability between starts %.5f (variable %d), the mean %.5f; "
           "%.0f%% of the starts found the best model",
           program, response, maxRegressors, d.starts, d.maxDifference, d.variableAtMax + 1,
           d.meanDifference, 100.0 * d.bestShare);
  return line;
}

std::string StartsVerdict(const char* program, int response, int maxRegressors,
                          const StartsDiagnostic& d) {
  if (d.disagreeing == 0) return "";
  char line[512];
  snprintf(line, sizeof line,
           "%s: response %d, maxRegressors %d: the starts disagree: %d variable%s' inclusion "
           "probabilities differ by more than %.1f between starts (up to %.5f); the search has "
           "not found one answer, so read them as uncertain, or run more starts",
           program, response, maxRegressors, d.disagreeing, d.disagreeing == 1 ? "" : "s",
           kStartsDisagreement, d.maxDifference);
  return line;
}

}  // namespace trellin
