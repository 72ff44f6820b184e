// ThreadPool: a few persistent worker threads that run one task at a time
// on every worker. A search creates one and reuses it for all its sweeps, so
// a sweep pays a wake-up, not a thread start.
#ifndef TRELLIN_CORE_THREADPOOL_H
#define TRELLIN_CORE_THREADPOOL_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trellin {

// Starts up to count threads, each running work, as many as can be
// created: a thread that cannot be started (no memory for its stack, a
// limit on the threads of a process) ends the starting, and those started
// go on. The caller joins them; their number is the returned vector's size.
std::vector<std::thread> StartThreads(int count, const std::function<void()>& work);

class ThreadPool {
 public:
  // threads workers in all: the calling thread and threads - 1 others
  // (at least one worker; fewer when a thread cannot be started). The
  // others block every asynchronous signal.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return size_; }
  // Runs task(worker) once for every worker 0 .. size() - 1, worker 0 on the
  // calling thread, and returns when all of them have returned; an
  // exception of a task (out of memory, say) is thrown here then. Not
  // re-entrant: one Run at a time.
  void Run(const std::function<void(int)>& task);

 private:
  void Work(int worker);

  int size_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* task_;
  unsigned long long generation_;
  int running_;
  bool stopping_;
  std::exception_ptr failure_;  // the first a worker threw in this Run
};

}  // namespace trellin

#endif
