#include "common/parallel.hpp"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/process.hpp"

namespace toolkit {

void for_each_in_parallel(std::size_t count, const std::function<void(std::size_t)>& task,
                          unsigned most_threads) {
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            for (std::size_t i = next++; i < count; i = next++)
                task(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::size_t threads = std::min<std::size_t>({count, processor_count(), most_threads});
    std::vector<std::jthread> helpers;
    if (threads > 1) {
        // Threads inherit the mask they are made with: every signal goes to the calling thread.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            while (helpers.size() + 1 < threads)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are do the work.
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    work();
    helpers.clear(); // joins them
    if (failure) std::rethrow_exception(failure);
}

} // namespace toolkit
