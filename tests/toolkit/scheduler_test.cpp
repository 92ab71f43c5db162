// The scheduler with a runner that only records: concurrency, starting as soon as possible,
// failures that stop the sources waiting for them.
#include "front_end/scheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace toolkit {
namespace {

// Jobs end in the order of their durations (ties by start), as if each took that long.
class RecordingRunner : public JobRunner {
  public:
    explicit RecordingRunner(std::vector<int> durations, std::vector<bool> fails = {})
        : durations_(std::move(durations)), fails_(std::move(fails)) {}

    bool start(std::size_t job) override {
        started.push_back(job);
        running_.push_back({now_ + durations_[job], job});
        max_running = std::max(max_running, running_.size());
        return true;
    }
    std::pair<std::size_t, bool> wait_any() override {
        auto next = std::min_element(running_.begin(), running_.end());
        auto [end, job] = *next;
        running_.erase(next);
        now_ = end;
        finished.push_back(job);
        return {job, job >= fails_.size() || !fails_[job]};
    }
    void skipped(std::size_t job, const JobOutcome& why) override {
        skipped_jobs.push_back({job, why.failed_dependency});
    }
    void ready(const std::vector<std::size_t>& jobs) override {
        for (std::size_t job : jobs)
            EXPECT_EQ(std::count(started.begin(), started.end(), job), 0) << "ready after start";
        ready_waves.push_back(jobs);
    }

    std::vector<std::vector<std::size_t>> ready_waves;
    std::vector<std::size_t> started, finished;
    std::vector<std::pair<std::size_t, std::size_t>> skipped_jobs;
    std::size_t max_running = 0;

  private:
    std::vector<int> durations_;
    std::vector<bool> fails_;
    std::vector<std::pair<int, std::size_t>> running_;
    int now_ = 0;
};

BuildPlan plan_of(std::vector<std::vector<std::size_t>> deps) {
    BuildPlan plan;
    for (auto& list : deps) {
        std::vector<Dependency> d;
        for (std::size_t s : list)
            d.push_back({s, "m" + std::to_string(s)});
        plan.depends_on.push_back(d);
    }
    plan.blocked.resize(deps.size());
    plan.external.resize(deps.size());
    return plan;
}

TEST(Scheduler, RunsIndependentJobsUpToTheLimit) {
    for (unsigned limit : {1u, 2u, 3u}) {
        RecordingRunner runner({5, 5, 5, 5, 5, 5, 5});
        std::vector<JobOutcome> out =
            run_schedule(plan_of({{}, {}, {}, {}, {}, {}, {}}), {}, runner, limit);
        EXPECT_EQ(runner.max_running, limit);
        EXPECT_EQ(runner.started.size(), 7u);
        for (const JobOutcome& o : out)
            EXPECT_EQ(o.state, JobState::succeeded);
    }
}

TEST(Scheduler, StartsAJobAsSoonAsItsModulesAreBuiltWithoutWaitingForOthers) {
    // Job 1 needs job 0 (short); job 2 is long and independent. With two slots job 1 must start
    // when job 0 ends, while job 2 still runs.
    RecordingRunner runner({1, 1, 10});
    run_schedule(plan_of({{}, {0}, {}}), {}, runner, 2);
    EXPECT_EQ(runner.started, (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ(runner.finished, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(Scheduler, TheLongestChainStartsFirst) {
    // Jobs 0..2 independent; job 3 waits for job 2. Priorities say job 2 heads the longest chain.
    RecordingRunner runner({1, 1, 1, 1});
    run_schedule(plan_of({{}, {}, {}, {2}}), {1, 1, 2, 1}, runner, 1);
    EXPECT_EQ(runner.started.front(), 2u);
}

TEST(Scheduler, AFailureSkipsEverySourceWaitingForIt) {
    // 0 fails; 1 needs 0; 2 needs 1; 3 is independent.
    RecordingRunner runner({1, 1, 1, 1}, {true, false, false, false});
    std::vector<JobOutcome> out = run_schedule(plan_of({{}, {0}, {1}, {}}), {}, runner, 2);
    EXPECT_EQ(out[0].state, JobState::failed);
    EXPECT_EQ(out[1].state, JobState::skipped);
    EXPECT_EQ(out[1].module, "m0");
    EXPECT_EQ(out[2].state, JobState::skipped);
    EXPECT_EQ(out[2].failed_dependency, 1u);
    EXPECT_EQ(out[3].state, JobState::succeeded);
    EXPECT_EQ(runner.started, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(runner.skipped_jobs.size(), 2u);
}

TEST(Scheduler, BlockedJobsNeverStartAndStopTheirWaiters) {
    BuildPlan plan = plan_of({{1}, {0}, {0}, {}});
    plan.blocked[0] = plan.blocked[1] = "cycle";
    RecordingRunner runner({1, 1, 1, 1});
    std::vector<JobOutcome> out = run_schedule(plan, {}, runner, 2);
    EXPECT_EQ(out[0].state, JobState::failed);
    EXPECT_EQ(out[1].state, JobState::failed);
    EXPECT_EQ(out[2].state, JobState::skipped);
    EXPECT_EQ(runner.started, std::vector<std::size_t>{3});
    ASSERT_EQ(runner.skipped_jobs.size(), 1u); // only the waiter outside the cycle is told
    EXPECT_EQ(runner.skipped_jobs[0].first, 2u);
}

// What can be asked about jobs at once (the remote cache) is asked per wave: every job is told
// ready once, before it starts, together with the others that became ready at the same moment,
// whatever the limit on jobs running.
TEST(Scheduler, JobsAreToldReadyTogetherOncePerWave) {
    using Waves = std::vector<std::vector<std::size_t>>;
    struct Case {
        const char* what;
        std::vector<std::vector<std::size_t>> deps;
        std::vector<int> durations;
        std::vector<bool> fails;
        Waves waves;
    };
    const Case cases[] = {
        {"independent", {{}, {}, {}, {}, {}}, {1, 1, 1, 1, 1}, {}, {{0, 1, 2, 3, 4}}},
        {"two modules and their users",
         {{}, {}, {0}, {0}, {1}, {0, 1}},
         {1, 2, 1, 1, 1, 1},
         {},
         {{0, 1}, {2, 3}, {4, 5}}},
        {"a failed module's users are never ready",
         {{}, {0}, {0}, {}},
         {1, 1, 1, 5},
         {true},
         {{0, 3}}},
    };
    for (const Case& c : cases) {
        RecordingRunner runner(c.durations, c.fails);
        run_schedule(plan_of(c.deps), {}, runner, 1);
        EXPECT_EQ(runner.ready_waves, c.waves) << c.what;
    }
}

} // namespace
} // namespace toolkit
