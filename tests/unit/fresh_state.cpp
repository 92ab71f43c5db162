// Every unit test starts from the state a run starts from, whatever ran before it in the same
// process (the whole binary, shuffled or repeated).
#include <gtest/gtest.h>

#include "core/steps.hpp"

namespace {

class FreshState : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { reset_run_state(); }
};

// A death-test child that runs its test again from the start (the style Windows has) hears no
// test events, but its environment is set up: the same fresh state before its one test.
class FreshStateEnvironment : public testing::Environment {
  public:
    void SetUp() override { reset_run_state(); }
};

// GoogleTest owns the listener and the environment.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    testing::AddGlobalTestEnvironment(new FreshStateEnvironment);
    return true;
}();

} // namespace
