#include "front_end/scheduler.hpp"

#include <algorithm>

namespace toolkit {

namespace {

class Schedule {
public:
    Schedule(const BuildPlan& plan, const std::vector<double>& priority, JobRunner& runner)
        : plan_(plan), priority_(priority), runner_(runner), outcome_(plan.depends_on.size()),
          waiting_for_(plan.depends_on.size()), waiters_(plan.depends_on.size()) {
        for (std::size_t v = 0; v < outcome_.size(); ++v) {
            waiting_for_[v] = plan.depends_on[v].size();
            for (const Dependency& d : plan.depends_on[v]) waiters_[d.source].push_back(v);
        }
    }

    std::vector<JobOutcome> run(unsigned max_parallel) {
        // Blocked sources all count as failed before any of them stops the sources waiting.
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (!plan_.blocked[v].empty()) outcome_[v].state = JobState::failed;
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (!plan_.blocked[v].empty()) skip_waiters_of(v);
        for (std::size_t v = 0; v < outcome_.size(); ++v)
            if (outcome_[v].state == JobState::pending && waiting_for_[v] == 0) ready_.push_back(v);
        std::size_t running = 0;
        for (;;) {
            while (running < max_parallel && !ready_.empty()) {
                std::size_t job = take_most_urgent();
                if (runner_.start(job))
                    ++running;
                else
                    finish(job, false);
            }
            if (running == 0) break;
            auto [job, ok] = runner_.wait_any();
            --running;
            finish(job, ok);
        }
        return outcome_;
    }

private:
    std::size_t take_most_urgent() {
        auto best = std::min_element(ready_.begin(), ready_.end(), [&](std::size_t a, std::size_t b) {
            double pa = a < priority_.size() ? priority_[a] : 0.0;
            double pb = b < priority_.size() ? priority_[b] : 0.0;
            return pa != pb ? pa > pb : a < b;
        });
        std::size_t job = *best;
        ready_.erase(best);
        return job;
    }

    void finish(std::size_t job, bool ok) {
        outcome_[job].state = ok ? JobState::succeeded : JobState::failed;
        if (ok) {
            for (std::size_t w : waiters_[job])
                if (--waiting_for_[w] == 0 && outcome_[w].state == JobState::pending)
                    ready_.push_back(w);
            return;
        }
        skip_waiters_of(job);
    }

    // Every source that needs the failed one, directly or through others, is skipped.
    void skip_waiters_of(std::size_t failed) {
        std::vector<std::size_t> work{failed};
        while (!work.empty()) {
            std::size_t v = work.back();
            work.pop_back();
            for (std::size_t w : waiters_[v]) {
                if (outcome_[w].state != JobState::pending) continue;
                outcome_[w].state = JobState::skipped;
                outcome_[w].failed_dependency = v;
                for (const Dependency& d : plan_.depends_on[w])
                    if (d.source == v) outcome_[w].module = d.module;
                ready_.erase(std::remove(ready_.begin(), ready_.end(), w), ready_.end());
                runner_.skipped(w, outcome_[w]);
                work.push_back(w);
            }
        }
    }

    const BuildPlan& plan_;
    const std::vector<double>& priority_;
    JobRunner& runner_;
    std::vector<JobOutcome> outcome_;
    std::vector<std::size_t> waiting_for_;
    std::vector<std::vector<std::size_t>> waiters_;
    std::vector<std::size_t> ready_;
};

} // namespace

std::vector<JobOutcome> run_schedule(const BuildPlan& plan, const std::vector<double>& priority,
                                     JobRunner& runner, unsigned max_parallel) {
    Schedule schedule(plan, priority, runner);
    return schedule.run(std::max(1u, max_parallel));
}

} // namespace toolkit
