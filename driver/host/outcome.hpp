#pragma once
// What a step gives back when it may end the run: what it produced, or the status the run ends
// with. Whatever there was to say about that end is printed already; the main sequence alone
// turns it into the exit.
#include <optional>
#include <type_traits>
#include <utility>

#include "host/exit_status.hpp"

// The end of the run a step asks for.
struct RunEnd {
    ExitStatus status;
};

// What a step that produces nothing gives back when the run goes on.
struct Done {};

template <class T = Done> class [[nodiscard]] Outcome {
  public:
    Outcome() requires std::is_same_v<T, Done> : value_(Done{}) {}
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(RunEnd end) : end_(end) {}

    bool ended() const { return !value_.has_value(); }
    // The end asked for; only when ended().
    RunEnd end() const { return end_; }
    // What the step produced; only when the run goes on.
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

  private:
    std::optional<T> value_;
    RunEnd end_{ExitStatus::Success};
};
