#pragma once
// Runs gfortran on the sources of a run as separate processes, each writing its object under a
// temporary name that becomes the object's name only when the compile succeeded.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "common/process.hpp"
#include "common/text_file.hpp"
#include "front_end/build_plan.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/front_end_args.hpp"
#include "front_end/scheduler.hpp"

namespace toolkit {

class CompileCache;
class ModuleFileWatch;

struct CompileContext {
    std::string gfortran; // path of the compiler
    const CompileSettings* settings = nullptr;
    const std::vector<SourceRecord>* records = nullptr;
    const BuildPlan* plan = nullptr;
    bool color = false;   // standard error is a terminal: keep gfortran's colours
    bool verbose = false; // print every command before it runs

    // The compile cache (none: every source is compiled) and the scans that key its entries.
    CompileCache* cache = nullptr;
    const std::vector<SourceScan>* scans = nullptr;
};

// gfortran's arguments for one source, writing its object to object_name.
std::vector<std::string> compile_command(const CompileContext& context, const SourceRecord& record,
                                         const std::string& object_name);

class GfortranRunner : public JobRunner {
  public:
    explicit GfortranRunner(const CompileContext& context) : context_(context) {}
    ~GfortranRunner() override;

    bool start(std::size_t job) override;
    std::pair<std::size_t, bool> wait_any() override;
    void skipped(std::size_t job, const JobOutcome& why) override;

    // Stops every running compile and removes what they were writing.
    void abort_all();

  private:
    struct Running {
        std::size_t job;
        std::optional<PendingOutput> object;
        std::string cache_key; // "" when the compile is not stored in the cache
        std::shared_ptr<ModuleFileWatch> module_files;
    };

    // On a hit the job is done without gfortran; on a miss running learns what to store.
    bool answered_from_cache(Running& running);
    void remember_compile(Running& running, bool compiled, std::string messages);

    bool finish(Running& running, const ProcessResult& result);
    bool write_assembly(const SourceRecord& record);

    const CompileContext& context_;
    RunningProcesses processes_;
    std::map<pid_t, Running> running_;
    std::deque<std::pair<std::size_t, bool>> restored_; // cache hits, reported by wait_any
};

} // namespace toolkit
