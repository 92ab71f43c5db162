#pragma once
// Tests of the options: each starts from the state a run starts from (fresh_state.cpp resets the
// whole run state before every test, so nothing a test changes reaches the next).
#include <gtest/gtest.h>

#include <vector>

#include "core/steps.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

// Every option, in the order options.def declares (and the program constructs) them.
inline std::vector<Option*> every_option() {
    return {
#define OPTION_ADDRESS(id, ...) &opts::id,
#define OPTION_FLAG OPTION_ADDRESS
#define OPTION_INTERNAL_FLAG OPTION_ADDRESS
#define OPTION_TEXT OPTION_ADDRESS
#define OPTION_LISTING OPTION_ADDRESS
#define OPTION_LINKER OPTION_ADDRESS
#define OPTION_FE_PASS OPTION_ADDRESS
#define OPTION_BE_PASS OPTION_ADDRESS
#define OPTION_GROUP OPTION_ADDRESS
#define OPTION_MEMBER OPTION_ADDRESS
#define OPTION_TARGET OPTION_ADDRESS
#include "options/options.def"
#undef OPTION_ADDRESS
    };
}

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override { reset_run_state(); }
};
