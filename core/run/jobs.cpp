#include "core/run/jobs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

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

RunBoard::RunBoard(std::vector<RunId> runs, Progress* progress)
    : runs_(std::move(runs)),
      progress_(progress),
      next_(0),
      printed_(0),
      allWritten_(true),
      scores_(0) {}

bool RunBoard::Take(size_t& slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (next_ >= runs_.size()) return false;
  slot = next_++;
  return true;
}

void RunBoard::Finish(size_t slot, RunOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!outcome.written) allWritten_ = false;
  scores_ += outcome.scores;
  waiting_[slot] = std::move(outcome);
  if (progress_ != nullptr) progress_->Done();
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

int RunJobs(int jobs, const CData& shared, RunBoard& board, const RunMaker& make,
            const char* program) {
  // A failure on a job ends the jobs: each stops after its run, and the
  // first failure is thrown again here, after the threads joined.
  std::mutex mutex;
  std::exception_ptr failure;
  auto job = [&shared, &board, &make, &mutex, &failure]() {
    try {
      JobData work(shared);
      for (size_t slot = 0;;) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (failure) return;
        }
        if (!board.Take(slot)) return;
        board.Finish(slot, make(work.data(), board.run(slot)));
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const int given = jobs;
  if (jobs < 1) jobs = 1;
  if (static_cast<size_t>(jobs) > board.size()) jobs = board.size() > 0 ? board.size() : 1;
  std::vector<std::thread> others = StartThreads(jobs - 1, job);
  if (program != nullptr)
    NoteFewerThreads(program, "--jobs", given, jobs, static_cast<int>(others.size()) + 1);
  job();
  for (std::thread& t : others) t.join();
  if (failure) std::rethrow_exception(failure);
  return static_cast<int>(others.size()) + 1;
}

void NoteFewerThreads(const char* program, const char* option, int value, int wanted,
                      int started) {
  static std::atomic<bool> noted(false);
  if (started >= wanted || noted.exchange(true)) return;
  fflush(stdout);
  fprintf(stderr,
          "%s: %s %d: only %d of %d threads could be started; the work goes on with %d (the "
          "files are the same)\n",
          program, option, value, started, wanted, started);
  fflush(stderr);
}

}  // namespace trellin
