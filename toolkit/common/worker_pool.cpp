#include "common/worker_pool.hpp"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

#include "common/run_guard.hpp"

namespace toolkit {

WorkerPool::WorkerPool(unsigned threads) {
    guard_run(); // while this is still the only thread
    // Threads inherit the mask they are made with: every signal goes to the main thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        for (unsigned i = 0; i < std::max(1u, threads); ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::future<void> WorkerPool::run(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (threads_.empty()) {
        packaged();
        return done;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next = 0;
    auto take_turns = [&next, count, &work] {
        try {
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            next = count; // the others stop at their next turn
            throw;
        }
    };
    std::vector<std::future<void>> helpers;
    for (std::size_t h = 1; h < threads_.size() && h < count; ++h)
        helpers.push_back(run(take_turns));
    std::exception_ptr failure;
    try {
        take_turns();
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& helper : helpers) {
        try {
            helper.get(); // the calls refer to this frame: every one must end first
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void WorkerPool::work() {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace toolkit
