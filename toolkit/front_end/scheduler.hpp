#pragma once
// Runs the compiles of a build plan: up to max_parallel at once, each started as soon as every
// source it depends on has compiled, the longest remaining chain first.
#include <cstddef>
#include <string>
#include <vector>

#include "front_end/build_plan.hpp"

namespace toolkit {

enum class JobState { pending, succeeded, failed, skipped };

struct JobOutcome {
    JobState state = JobState::pending;
    std::size_t failed_dependency = 0; // for skipped: the source whose failure stopped it
    std::string module;                // for skipped: the module it needed from that source
};

class JobRunner {
  public:
    virtual ~JobRunner() = default;
    // Starts the job; false when it could not be started (it then counts as failed).
    virtual bool start(std::size_t job) = 0;
    // Waits for any started job to end: the job and whether it succeeded. Only called while at
    // least one job runs.
    virtual std::pair<std::size_t, bool> wait_any() = 0;
    // Told when a job will not run because a source it depends on failed or it is blocked.
    virtual void skipped(std::size_t job, const JobOutcome& why) = 0;
    // Told which jobs have become ready to start, together, before any of them starts: what can
    // be asked about them at once (the remote cache) is asked in one go.
    virtual void ready(const std::vector<std::size_t>& jobs) { (void)jobs; }
};

// Whether job a goes before job b: the longest remaining chain (priority) first, then the earlier
// record.
bool more_urgent(const std::vector<double>& priority, std::size_t a, std::size_t b);

std::vector<JobOutcome> run_schedule(const BuildPlan& plan, const std::vector<double>& priority,
                                     JobRunner& runner, unsigned max_parallel);

} // namespace toolkit
