#pragma once
// The values a run works out from its options once the switches are read. The options keep what
// the FIG file and the command line said; each value here is made once, by the step that works
// it out, and from then on stands in for the option's own: for the later steps, for the switches
// the tools receive and in the option listing. Until it is made, the option's own value is in
// force, so a listing printed before an early error shows every value as far as it was worked
// out then.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "options/option.hpp"

class DerivedOptions {
  public:
    // The values in force.
    int optimisation_level() const;           // the member of -o0 .. -o3
    int window_type() const;                  // WINDOWS_WIN .. WINDOWS_CONSOLE
    bool windows_target() const;              // a Windows program, console or windowed
    bool debug() const;                       // -g
    bool pause() const;                       // -pause
    bool stack_chosen() const;                // -stack given, or its default chosen
    const std::string& module_path() const;   // -mod's text
    const std::string& ml_convention() const; // -ml's text
    bool inline_intrinsics() const;           // -inln
    // The program, DLL or object library the run makes (-out's text): "" under -c, and until
    // the output is named.
    const std::string& target_name() const;

    // Made once each, by the step that works the value out.
    void set_optimisation_level(int level);
    void set_window_type(int type); // every type but -nwin makes a Windows program
    void set_debug(bool on);
    void set_pause(bool on);
    void set_stack(const std::string& text);
    void set_module_path(const std::string& path);
    void set_ml_convention(const std::string& convention);
    void set_inline_intrinsics(bool on);
    void set_fixed_form(bool on);
    void set_target_name(const std::string& name);

    // An option's switch text and its entry in the option listing as they stand: from the value
    // worked out for it, else from its own state.
    std::optional<std::string> render_switch(const Option& option) const;
    std::optional<std::string> list_entry(const Option& option) const;

  private:
    // A flag's value, a group's member, or a text.
    using Value = std::variant<int, std::string>;

    const Value* find(const Option& option) const;
    int number(const Option& option, int own) const;
    const std::string& text(const Option& option) const;
    void make(const Option& option, Value value);

    std::map<const Option*, Value> values_;
    std::optional<bool> windows_target_;
};
