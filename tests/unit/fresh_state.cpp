// Every unit test starts from the state a run starts from, whatever ran before it in the same
// process (the whole binary, shuffled or repeated).
#include <gtest/gtest.h>

#include "core/steps.hpp"

namespace {

class FreshState : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { reset_run_state(); }
};

// GoogleTest owns the listener.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

} // namespace
