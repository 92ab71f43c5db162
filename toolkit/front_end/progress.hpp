#pragma once
// The progress line of a build on a terminal: "[12/40] shapes.f90", one line rewritten in place
// as compiles start. It is erased before any message is printed and when the build ends, so
// messages and the driver's later output start on a clean line.
#include <string>
#include <vector>

#include "front_end/front_end_args.hpp"
#include "front_end/scheduler.hpp"

namespace toolkit {

// Whether the line is worth showing: standard error is a terminal that understands erasing, and
// no command echo writes to the same screen.
bool progress_wanted(bool echoing_commands);

// Erases the progress line if one is showing.
void erase_progress_line();

// Wraps the runner that does the work and shows which source it starts; shows nothing when off.
class ProgressRunner : public JobRunner {
  public:
    ProgressRunner(JobRunner& inner, const std::vector<SourceRecord>& records, bool on);
    ~ProgressRunner() override;
    ProgressRunner(const ProgressRunner&) = delete;
    ProgressRunner& operator=(const ProgressRunner&) = delete;

    bool start(std::size_t job) override;
    std::pair<std::size_t, bool> wait_any() override;
    void skipped(std::size_t job, const JobOutcome& why) override;
    void ready(const std::vector<std::size_t>& jobs) override { inner_.ready(jobs); }

  private:
    void draw();

    JobRunner& inner_;
    const std::vector<SourceRecord>& records_;
    bool on_;
    std::size_t counted_ = 0; // jobs started or skipped so far
    std::string line_;
};

// The text of the line: "[n/total] name".
std::string progress_text(std::size_t n, std::size_t total, const std::string& name);

} // namespace toolkit
