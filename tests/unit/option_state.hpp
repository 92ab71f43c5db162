#pragma once
// Tests share the global options: a fixture starts each test from init_options, and a snapshot
// puts back the states a test changes that init_options does not reset (fresh_state.cpp also puts
// every option back before each test).
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "options/option_listing.hpp"
#include "options/option_table.hpp"

// The states of some options, saved to be put back later.
class OptionStates {
  public:
    explicit OptionStates(const std::vector<Option*>& options) {
        for (Option* option : options)
            saved_.push_back({option, State(*option)});
    }

    void restore() const {
        for (const Saved& s : saved_)
            s.state.restore(*s.option);
    }

  private:
    struct State {
        explicit State(const Option& o)
            : value(o.value), linker_given(o.linker_given), negatable(o.negatable),
              enabled(o.enabled), given(o.given), locked(o.locked), selected(o.selected),
              text_value(o.text_value) {}
        void restore(Option& o) const {
            o.value = value;
            o.linker_given = linker_given;
            o.negatable = negatable;
            o.enabled = enabled;
            o.given = given;
            o.locked = locked;
            o.selected = selected;
            o.text_value = text_value;
        }
        int value, linker_given, negatable, enabled, given, locked, selected;
        std::optional<std::string> text_value;
    };
    struct Saved {
        Option* option;
        State state;
    };
    std::vector<Saved> saved_;
};

// Puts back, at the end of a test, the options it changes.
class OptionSnapshot {
  public:
    OptionSnapshot(std::initializer_list<Option*> options) : states_(options) {}
    ~OptionSnapshot() { states_.restore(); }
    OptionSnapshot(const OptionSnapshot&) = delete;
    OptionSnapshot& operator=(const OptionSnapshot&) = delete;

  private:
    OptionStates states_;
};

class OptionsTest : public testing::Test {
  protected:
    void SetUp() override {
        init_options();
        listing_printed = false;
        listing_column = 1;
    }
};
