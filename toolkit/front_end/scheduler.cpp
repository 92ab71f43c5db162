/*
 * Runs a build plan as a dependency graph. Schedule counts how many dependencies each source still
 * waits for, keeps the reverse edges in waiters_, and moves a job into a priority queue ordered by
 * more_urgent once its count reaches zero. A success releases the jobs waiting on it. A failure, a
 * refused start or a blocked source marks everything downstream as skipped and reports each one to
 * the runner.
 */
#include "front_end/scheduler.hpp"

#include <algorithm>
#include <queue>

namespace toolkit {

namespace {

class Schedule {
  public:
    Schedule(const BuildPlan& plan, const std::vector<double>& priority, JobRunner& runner)
        : plan_(plan), runner_(runner), outcome_(plan.depends_on.size()),
          waiting_for_(plan.depends_on.size()), waiters_(plan.depends_on.size()),
          ready_(MoreUrgent{&priority}) {
        // A dependency listed twice puts v twice in waiters_, so finish decrements twice and the
        // count still reaches zero.
        for (std::size_t v = 0; v < outcome_.size(); ++v) {
            waiting_for_[v] = plan.depends_on[v].size();
            for (const Dependency& d : plan.depends_on[v])
                waiters_[d.source].push_back(v);
        }
    }

    std::vector<JobOutcome> run(unsigned max_parallel) {
        // Blocked sources all count as failed before any of them stops the sources waiting.
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (!plan_.blocked[v].empty()) outcome_[v].state = JobState::failed;
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (!plan_.blocked[v].empty()) skip_waiters_of(v);
        std::vector<std::size_t> first;
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (outcome_[v].state == JobState::pending && waiting_for_[v] == 0) first.push_back(v);
        make_ready(first);
        std::size_t running = 0;
        for (;;) {
            while (running < max_parallel && !ready_.empty()) {
                std::size_t job = ready_.top();
                ready_.pop();
                if (outcome_[job].state != JobState::pending) continue; // skipped meanwhile
                // A refused start is finished as failed at once, so its waiters are skipped before
                // the next job is picked.
                if (runner_.start(job))
                    ++running;
                else
                    finish(job, false);
            }
            // The loop reaches wait_any only while a job runs, as the runner requires.
            if (running == 0) break;
            auto [job, ok] = runner_.wait_any();
            --running;
            finish(job, ok);
        }
        return outcome_;
    }

  private:
    void finish(std::size_t job, bool ok) {
        outcome_[job].state = ok ? JobState::succeeded : JobState::failed;
        if (ok) {
            std::vector<std::size_t> now_ready;
            // A waiter already skipped through another failed dependency stays skipped even when
            // its count reaches zero.
            for (std::size_t w : waiters_[job])
                if (--waiting_for_[w] == 0 && outcome_[w].state == JobState::pending)
                    now_ready.push_back(w);
            make_ready(now_ready);
            return;
        }
        skip_waiters_of(job);
    }

    // The whole batch goes to the runner in one call before any of it is queued.
    void make_ready(const std::vector<std::size_t>& jobs) {
        if (jobs.empty()) return;
        runner_.ready(jobs);
        for (std::size_t job : jobs)
            ready_.push(job);
    }

    // Every source that needs the failed one, directly or through others, is skipped.
    void skip_waiters_of(std::size_t failed) {
        // Only pending sources are marked, so a source reached along several paths is reported
        // once.
        std::vector<std::size_t> work{failed};
        while (!work.empty()) {
            std::size_t v = work.back();
            work.pop_back();
            for (std::size_t w : waiters_[v]) {
                if (outcome_[w].state != JobState::pending) continue;
                outcome_[w].state = JobState::skipped;
                // This records the source through which the failure arrived: in a chain a, b, c
                // where a fails, c records b, not a.
                outcome_[w].failed_dependency = v;
                for (const Dependency& d : plan_.depends_on[w])
                    if (d.source == v) outcome_[w].module = d.module;
                runner_.skipped(w, outcome_[w]);
                work.push_back(w);
            }
        }
    }

    // Orders the ready jobs: the most urgent on top.
    struct MoreUrgent {
        const std::vector<double>* priority;
        // priority_queue keeps on top the element that compares after no other, so swapping the
        // arguments puts the most urgent job on top.
        bool operator()(std::size_t a, std::size_t b) const { // true: a comes after b
            return more_urgent(*priority, b, a);
        }
    };

    const BuildPlan& plan_;
    JobRunner& runner_;
    std::vector<JobOutcome> outcome_;
    std::vector<std::size_t> waiting_for_;
    std::vector<std::vector<std::size_t>> waiters_;
    std::priority_queue<std::size_t, std::vector<std::size_t>, MoreUrgent> ready_;
};

} // namespace

bool more_urgent(const std::vector<double>& priority, std::size_t a, std::size_t b) {
    auto of = [&priority](std::size_t job) { return job < priority.size() ? priority[job] : 0.0; };
    // A job with no priority entry counts as 0.0, and ties go to the lower index: with priorities
    // {2.0, 5.0, 5.0} the order is 1, 2, 0.
    return of(a) != of(b) ? of(a) > of(b) : a < b;
}

std::vector<JobOutcome> run_schedule(const BuildPlan& plan, const std::vector<double>& priority,
                                     JobRunner& runner, unsigned max_parallel) {
    Schedule schedule(plan, priority, runner);
    // A max_parallel of 0 becomes 1; otherwise no job could start and the run would end at once.
    return schedule.run(std::max(1u, max_parallel));
}

} // namespace toolkit
