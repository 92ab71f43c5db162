#pragma once
// Tests of the options: each starts from the state a run starts from (fresh_state.cpp resets the
// whole run state before every test, so nothing a test changes reaches the next).
#include <gtest/gtest.h>

#include "core/steps.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override { reset_run_state(); }
};
