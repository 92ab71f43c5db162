// Every unit test starts from the state a run starts from, whatever ran before it in the same
// process (the whole binary, shuffled or repeated): each option as it was before the first test,
// the option listing not yet printed, and the reporter with nothing printed or kept.
#include <gtest/gtest.h>

#include <optional>

#include "host/report.hpp"
#include "option_state.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace {

class FreshState : public testing::EmptyTestEventListener {
  public:
    void OnTestProgramStart(const testing::UnitTest&) override { start_.emplace(every_option()); }
    void OnTestStart(const testing::TestInfo&) override {
        start_->restore();
        listing_printed = false;
        listing_column = 1;
        reset_reporter_for_tests();
    }

  private:
    // Only ever restored at a test's start: the options may be gone by the time the listener is.
    std::optional<OptionStates> start_;
};

// GoogleTest owns the listener.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

} // namespace
