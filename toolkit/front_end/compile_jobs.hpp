#pragma once
// Runs gfortran on the sources of a run as separate processes, each writing its object under a
// temporary name that becomes the object's name only when the compile succeeded.
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "cache/cache_entry.hpp"
#include "cache/cache_store.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"
#include "front_end/build_plan.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/front_end_args.hpp"
#include "front_end/scheduler.hpp"

namespace toolkit {

class InputFiles;
class ModuleFileWatch;
class WorkerPool;

struct CompileContext {
    std::string gfortran; // path of the compiler
    // The working directory as gfortran records it, mapped to "." ("": recorded as it is).
    std::string directory;
    const CompileSettings* settings = nullptr;
    const std::vector<SourceRecord>* records = nullptr;
    const BuildPlan* plan = nullptr;
    bool color = false;   // standard error is a terminal: keep gfortran's colours
    bool verbose = false; // print every command before it runs

    // The compile cache (none: every source is compiled) and the scans that key its entries.
    CompileCache* cache = nullptr;
    const std::vector<SourceScan>* scans = nullptr;
    // What the run knows of the files it reads, told what the compiles write (none: nothing).
    InputFiles* files = nullptr;
    // Where cache hits are read and written out (none: on the main thread).
    WorkerPool* workers = nullptr;
    // How many gfortran processes run at once. The schedule may start more jobs than that, so
    // that the workers answer hits while the main thread keys the jobs after them; a job the
    // cache cannot answer then waits for a free processor, the most urgent by this first (the
    // schedule's priorities; none: in job order).
    unsigned max_compiles = 1;
    const std::vector<double>* priority = nullptr;
};

// gfortran's arguments for one source, writing its object to object_name.
std::vector<std::string> compile_command(const CompileContext& context, const SourceRecord& record,
                                         const std::string& object_name);

// Runs the compiles of a run; a compile the cache can answer is answered by a worker instead,
// and reported in the order its jobs were started, so that their messages come in a fixed order.
class GfortranRunner : public JobRunner {
  public:
    explicit GfortranRunner(const CompileContext& context) : context_(context) {}
    ~GfortranRunner() override;

    bool start(std::size_t job) override;
    std::pair<std::size_t, bool> wait_any() override;
    void skipped(std::size_t job, const JobOutcome& why) override;
    // Asks the remote cache for the entries of the jobs that have none locally, in one round.
    void ready(const std::vector<std::size_t>& jobs) override;

    // Stops every running compile and removes what they were writing.
    void abort_all();

  private:
    struct Running {
        std::size_t job;
        std::optional<PendingOutput> object;
        std::string cache_key; // "" when the compile is not stored in the cache
        std::shared_ptr<ModuleFileWatch> module_files;
    };
    // A job looked up in the cache, by a worker or at once.
    struct Answer {
        CacheLookup lookup = CacheLookup::no_entry;
        CacheEntry entry;
        bool restored = false;
        RestoredFiles files;                    // what the restore wrote or found in place
        std::optional<std::string> remote_file; // the remote's entry, to keep locally on a hit
    };
    struct CacheQuestion {
        std::size_t job;
        std::string key;
        std::shared_ptr<Answer> answer;
        std::future<void> done;
    };
    // A compile waiting for a processor.
    struct WaitingCompile {
        std::size_t job;
        std::string cache_key;
    };

    // Hands the job to the cache when it can be keyed: true when it was.
    bool asked_cache(std::size_t job);
    // The answer to the oldest question: true with the job's outcome when it was a hit; a miss
    // starts the compile (or fails the job when it cannot start).
    std::optional<std::pair<std::size_t, bool>> take_answer();
    bool start_compile(std::size_t job, const std::string& cache_key);
    // Starts the compile now, or once a processor is free: the job and false when it cannot
    // start.
    std::optional<std::pair<std::size_t, bool>> compile_when_free(std::size_t job,
                                                                  const std::string& cache_key);
    // Starts the waiting compiles there are processors for, the most urgent first: the job and
    // false for one that cannot start.
    std::optional<std::pair<std::size_t, bool>> start_waiting();
    void remember_compile(Running& running, bool compiled, std::string messages);

    bool finish(Running& running, const ProcessResult& result);
    bool write_assembly(const SourceRecord& record);
    void say_cache(std::size_t job, CacheLookup result) const;

    const CompileContext& context_;
    RunningProcesses processes_;
    std::map<pid_t, Running> running_;
    std::deque<CacheQuestion> questions_; // in the order asked
    std::vector<WaitingCompile> waiting_; // no more than the schedule runs ahead
};

} // namespace toolkit
