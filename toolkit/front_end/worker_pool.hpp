#pragma once
// Work done beside the main thread, on a fixed number of threads: the cache hits of a run are
// read, checked and written out on every processor while the main thread goes on computing keys.
// The threads take no signals (the main thread answers them) and print nothing.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace toolkit {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool(); // finishes the tasks given, then ends the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs the task on the first free thread; the future is ready when it has run.
    std::future<void> run(std::function<void()> task);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace toolkit
