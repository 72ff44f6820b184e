/*
 * Makes the runs of a list on one or more threads and lets their text be printed in list order.
 * MakeRuns takes slots from a source, seeds a sampler and calls the caller's work. A run's text
 * can be captured by a RunConsole and handed to RunBoard::Finish, which holds it until the earlier
 * slots have printed. The slot number ties these together: it orders the printing and decides
 * which failure is thrown.
 */
#include "core/run/jobs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/gibbssampler.h"
#include "core/io/messages.h"
#include "core/io/runs_file.h"
#include "core/threadpool.h"
#include "trellin/error.h"

namespace trellin {

RunConsole::RunConsole()
    : out_(nullptr), err_(nullptr), outText_(nullptr), errText_(nullptr), outSize_(0), errSize_(0) {
  out_ = open_memstream(&outText_, &outSize_);
  err_ = open_memstream(&errText_, &errSize_);
  if (out_ == nullptr || err_ == nullptr) {
    // An object whose constructor throws gets no destructor call, so whatever was opened is
    // released here.
    if (out_ != nullptr) fclose(out_);
    if (err_ != nullptr) fclose(err_);
    free(outText_);
    free(errText_);
    throw Error(ErrorKind::kOutOfMemory, "Memory allocation error.");
  }
}

RunConsole::~RunConsole() {
  if (out_ != nullptr) fclose(out_);
  if (err_ != nullptr) fclose(err_);
  free(outText_);
  free(errText_);
}

void RunConsole::Collect(RunOutcome& outcome) {
  // fclose brings the buffer and its size up to date, so both streams are closed before the text
  // is read. Nulling them keeps the destructor from closing them twice; it still frees the
  // buffers.
  if (out_ != nullptr) fclose(out_);
  if (err_ != nullptr) fclose(err_);
  out_ = err_ = nullptr;
  outcome.out.assign(outText_ != nullptr ? outText_ : "", outSize_);
  outcome.err.assign(errText_ != nullptr ? errText_ : "", errSize_);
}

JobData::JobData(const CData& shared) {
  data_.BorrowValues(shared);
  data_.Allocate(shared.xColumns());
}

// The rows belong to the shared data; only the row table is this job's.
JobData::~JobData() {}

RunQueue::RunQueue(std::vector<RunId> runs) : size_(runs.size()), next_(0) {
  // std::function needs a callable that can be copied, and sharing the vector keeps such copies
  // cheap.
  auto shared = std::make_shared<const std::vector<RunId>>(std::move(runs));
  at_ = [shared](size_t slot) { return (*shared)[slot]; };
}

RunQueue::RunQueue(RunList list) : size_(static_cast<size_t>(list.size())), next_(0) {
  at_ = [list](size_t slot) { return list.at(static_cast<long long>(slot)); };
}

bool RunQueue::Take(size_t& slot, RunId& run) {
  {
    std::lock_guard<std::mutex> lock(takeMutex_);
    if (next_ >= size_) return false;
    slot = next_++;
  }
  // Only the counter needs the lock: the slot is already this caller's own, and at_ just reads the
  // list.
  run = at_(slot);
  return true;
}

RunBoard::RunBoard(std::vector<RunId> runs, Progress* progress)
    : RunQueue(std::move(runs)),
      progress_(progress),
      printed_(0),
      allWritten_(true),
      scores_(0) {}

void RunBoard::Finish(size_t slot, RunOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!outcome.written) allWritten_ = false;
  scores_ += outcome.scores;
  waiting_[slot] = std::move(outcome);
  if (progress_ != nullptr) progress_->Done();
  // If slots finish in the order 2, 0, 1, the text of 2 waits, 0 prints at once, and 1 prints
  // itself and then 2. A slot that is never finished holds back the later ones.
  while (!waiting_.empty() && waiting_.begin()->first == printed_) {
    const RunOutcome done = std::move(waiting_.begin()->second);
    waiting_.erase(waiting_.begin());
    printed_++;
    auto print = [&done]() {
      if (!done.out.empty()) {
        fwrite(done.out.data(), 1, done.out.size(), stdout);
        fflush(stdout);
      }
      if (!done.err.empty()) {
        fwrite(done.err.data(), 1, done.err.size(), stderr);
        fflush(stderr);
      }
    };
    if (progress_ != nullptr)
      progress_->Around(print);
    else
      print();
    std::string error;
    if (!recordPath_.empty() && !done.record.empty() &&
        !AppendRunRecord(recordPath_, done.record, &error)) {
      allWritten_ = false;
      PrintErrorLine(error);
    }
  }
}

RunListTotals MakeRuns(const RunListPlan& plan, CData& data, RunSource& source,
                       const RunWork& work) {
  RunListTotals totals;
  size_t slot = 0;
  RunId run;
  if (plan.stream == StreamKind::kShared) {
    CGibbsSampler sampler;
    sampler.Reseed(plan.seed);
    while (source.Take(slot, run)) work(ListRun{slot, run, sampler, data});
    totals.scores = sampler.scoreCount();
    return totals;
  }
  // A failure stops the jobs after their runs; the earliest run's failure
  // is thrown again here, after the threads joined. The runs are handed
  // out in list order, so every run before a failed one was begun.
  std::mutex mutex;
  std::exception_ptr failure;
  size_t failedSlot = SIZE_MAX;
  std::atomic<long long> scores(0);
  // Has to be called from a catch block, since it takes the current exception. If slot 7 fails and
  // then slot 4, slot 4 replaces it. A job whose work arrays could not be made passes SIZE_MAX and
  // so gives way to a run's failure.
  auto fail = [&](size_t at) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure || at < failedSlot) {
      failure = std::current_exception();
      failedSlot = at;
    }
  };
  auto make = [&](CData& mine) {
    for (size_t at = 0;;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (failure) return;
      }
      RunId id;
      if (!source.Take(at, id)) return;
      try {
        CGibbsSampler sampler;
        uint32_t key[2];
        // The key comes from the seed, the response and the size, not from the slot or thread, so
        // a run draws the same numbers whichever job makes it.
        RunStreamKey(plan.seed, id.response, id.maxRegressors, key);
        sampler.Reseed(key, 2);
        work(ListRun{at, id, sampler, mine});
        scores += sampler.scoreCount();
      } catch (...) {
        fail(at);
        return;
      }
    }
  };
  int jobs = std::max(1, plan.jobs);
  // Eight jobs for three runs become three. An empty source still gets one job, which finds
  // nothing to take.
  if (static_cast<size_t>(jobs) > source.size())
    jobs = source.size() > 0 ? static_cast<int>(source.size()) : 1;
  if (jobs == 1) {
    make(data);
  } else {
    // Every job, the calling thread's too, with work arrays of its own.
    auto job = [&]() {
      try {
        JobData mine(data);
        make(mine.data());
      } catch (...) {
        fail(SIZE_MAX);
      }
    };
    std::vector<std::thread> others = StartThreads(jobs - 1, job);
    if (plan.program != nullptr)
      NoteFewerThreads(plan.program, "--jobs", plan.jobs, jobs,
                       static_cast<int>(others.size()) + 1);
    job();
    for (std::thread& t : others) t.join();
    totals.threads = static_cast<int>(others.size()) + 1;
  }
  // Thrown only after the joins: destroying a thread that can still be joined would end the
  // program.
  if (failure) std::rethrow_exception(failure);
  totals.scores = scores;
  return totals;
}

void NoteFewerThreads(const char* program, const char* option, int value, int wanted,
                      int started) {
  static std::atomic<bool> noted(false);
  // The exchange is reached only when threads are short, so a full start does not use up the
  // single note.
  if (started >= wanted || noted.exchange(true)) return;
  fflush(stdout);
  fprintf(stderr,
          "%s: %s %d: only %d of %d threads could be started; the work goes on with %d (the "
          "files are the same)\n",
          program, option, value, started, wanted, started);
  fflush(stderr);
}

}  // namespace trellin
