#include "core/threadpool.h"

#include <pthread.h>

#include <csignal>
#include <new>
#include <system_error>

namespace trellin {

std::vector<std::thread> StartThreads(int count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  if (count < 1) return threads;
  // Reserved first: a vector that grew with threads running could not
  // give up its memory (nor join them) when growing failed.
  threads.reserve(count);
  for (int t = 0; t < count; t++) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  return threads;
}

ThreadPool::ThreadPool(int threads)
    : size_(threads > 1 ? threads : 1),
      task_(nullptr),
      generation_(0),
      running_(0),
      stopping_(false) {
  // The workers take no asynchronous signal: SIGINT and the like reach the
  // thread that made the pool. A worker that cannot be started (no memory
  // for its stack) leaves the pool smaller.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  try {
    threads_.reserve(size_ - 1);
    for (int w = 1; w < size_; w++) threads_.emplace_back(&ThreadPool::Work, this, w);
  } catch (const std::system_error&) {
    size_ = static_cast<int>(threads_.size()) + 1;
  } catch (const std::bad_alloc&) {
    size_ = static_cast<int>(threads_.size()) + 1;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::Run(const std::function<void(int)>& task) {
  if (size_ == 1) {
    task(0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    running_ = size_ - 1;
    generation_++;
  }
  wake_.notify_all();
  std::exception_ptr failure;
  try {
    task(0);
  } catch (...) {
    failure = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  task_ = nullptr;
  if (!failure) failure = failure_;
  failure_ = nullptr;
  if (failure) std::rethrow_exception(failure);
}

void ThreadPool::Work(int worker) {
  unsigned long long seen = 0;
  for (;;) {
    const std::function<void(int)>* task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      task = task_;
    }
    std::exception_ptr failure;
    try {
      (*task)(worker);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure && !failure_) failure_ = failure;
      running_--;
    }
    done_.notify_one();
  }
}

}  // namespace trellin
