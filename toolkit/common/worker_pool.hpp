#pragma once
// Work done beside the main thread, on a fixed number of threads: the front end reads and scans
// the sources of a run on every processor at once, and reads, checks and writes out its cache
// hits while the main thread goes on computing keys; the linker digests its inputs on every
// processor. The threads take no signals (the main thread answers them), print nothing and start
// no program. A pool that cannot have a thread of its own does the work on the caller's.
#include <condition_variable>
#include <cstddef>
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

    // Calls work(i) for every i below count, each i once, and returns when all calls have
    // returned: on the calling thread and on one thread fewer than the pool has, so that with a
    // thread per processor each keeps one busy; each takes the next i as it is free. What work
    // throws is thrown here once every call has ended.
    void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace toolkit
