#include "core/threadpool.h"

namespace trellin {

ThreadPool::ThreadPool(int threads)
    : size_(threads > 1 ? threads : 1),
      task_(nullptr),
      generation_(0),
      running_(0),
      stopping_(false) {
  for (int w = 1; w < size_; w++) threads_.emplace_back(&ThreadPool::Work, this, w);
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
  task(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  task_ = nullptr;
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
    (*task)(worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_--;
    }
    done_.notify_one();
  }
}

}  // namespace trellin
