#pragma once
// One switch of the driver. Every option carries the data of every kind; its kind code says which
// of it matters. All options are global objects (option_table.hpp, one per row of options.def),
// built before main.
#include <array>
#include <optional>
#include <string>
#include <string_view>

enum OptionKind : int {
    KIND_FLAG = 1,          // on/off; the "n" form turns it off
    KIND_LINKER = 2,        // handed on to the linker; carries no value
    KIND_TEXT = 3,          // takes a text argument
    KIND_CHOICE = 4,        // member of an exclusive group; giving it selects it
    KIND_PROC_GROUP = 5,    // internal holder of the processor group
    KIND_WINDOWS_GROUP = 6, // internal holder of the target-type group
    KIND_OPT_GROUP = 7,     // internal holder of the optimisation-level group
    KIND_FE_PASS = 8,       // prefix switch whose whole text goes to the front end
    KIND_BE_PASS = 9,       // switch whose argument goes to the back end
    KIND_LISTING = 10,      // on/off switch that may carry a parenthesised suboption list
};

class Option;
using ChangeCallback = void (*)(int value);
using SelectCallback = void (*)();
using ListHook = std::string (*)(const Option& option);

// Tags that pick one of the ten constructors.
struct FlagKind {};
struct LinkerKind {};
struct TextKind {};
struct ChoiceKind {};
struct ProcGroupKind {};
struct WindowsGroupKind {};
struct OptGroupKind {};
struct FePassKind {};
struct BePassKind {};
struct ListingKind {};

class Option {
  public:
    Option(FlagKind, const char* name, int value, ChangeCallback on_change);
    Option(LinkerKind, const char* name);
    Option(TextKind, const char* name, int arg_count);
    Option(ChoiceKind, const char* name, SelectCallback on_select);
    Option(ProcGroupKind, const char* name, int selected);
    Option(WindowsGroupKind, const char* name, int selected);
    Option(OptGroupKind, const char* name, int selected);
    Option(FePassKind, const char* name);
    Option(BePassKind, const char* name);
    Option(ListingKind, const char* name, int value, int arg_count);

    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    // Back to the state the option was built with; init_options completes it again.
    void reset_state();

    void set_value(int v);
    void set_value_given(int v);
    void set_linker_given(int v);
    void set_text(const char* t);
    void set_text(const std::string& t) { set_text(t.c_str()); }
    void set_text_given(const char* t);
    void set_text_given(const std::string& t) { set_text_given(t.c_str()); }
    void extend_text(const std::string& t);
    // The text in force, "" when none; never null.
    const std::string& effective_text() const;
    void clear_text();
    // The whole text, or for a listing option the rest after the first "f=" (nothing if none).
    std::optional<std::string> file_name() const;
    bool text_in_force() const;
    // s is already lower case: the exact name, or exactly the abbreviation.
    bool matches(const std::string& s) const;
    bool is_linker_option() const;
    // For a group holder: the name of the selected member, or of the member at an index.
    const char* selected_name() const;
    const char* member_name(int index) const;
    // The switch text that reproduces the option's state, or nothing.
    std::optional<std::string> render_switch() const;
    // For a text or listing option: the switch that passes on a text derived from its own.
    std::string render_text_switch(std::string_view text) const;
    // The option's entry in the option listing, or nothing.
    std::optional<std::string> list_entry() const;
    // For a text option: its entry in the option listing with another text in place of its own.
    std::optional<std::string> list_text_entry(std::string_view text) const;

    // Flag part.
    int value = 0;
    ChangeCallback on_change = nullptr;
    // Linker part.
    bool linker_given = false;
    // Text part.
    int arg_count = 0;
    bool negatable = false;
    bool word_list = false;
    bool has_suboptions = false;
    bool enabled = false;
    bool abbreviable = false;
    int abbrev_length = 0;
    Option* text_owner = nullptr;
    std::optional<std::string> text_value;
    // Selector part (one of the three groups, by kind).
    int selected = 0;
    std::array<Option*, 4> members{};
    // Choice part.
    SelectCallback on_select = nullptr;

    const char* name;
    bool given = false;
    bool locked = false;
    OptionKind kind;
    Option* next_switch = nullptr;
    Option* next_listed = nullptr;
    ListHook list_hook = nullptr;

  private:
    // What the constructor set, for reset_state.
    int initial_value_ = 0;
    int initial_selected_ = 0;
};
