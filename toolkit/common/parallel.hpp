#pragma once
// Independent pieces of work spread over the processors, the calling thread among them: a link
// digests hundreds of objects, each on its own.
#include <climits>
#include <cstddef>
#include <functional>

namespace toolkit {

// Runs task(0) .. task(count - 1), each once and in no set order, on at most most_threads threads
// (the calling thread one of them), never more than the processors this process may run on, and
// returns when all have run. The helper threads take no signals: the calling thread answers them.
// An exception a task throws stops the tasks not yet started and is thrown again here.
void for_each_in_parallel(std::size_t count, const std::function<void(std::size_t)>& task,
                          unsigned most_threads = UINT_MAX);

} // namespace toolkit
