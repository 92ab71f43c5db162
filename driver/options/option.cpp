// The operations of an option: values, texts (own, shared or accumulating), names and lookup.
#include "options/option.hpp"

#include <cstring>
#include <string_view>

#include "options/option_table.hpp"

namespace {
constexpr char TEXT_SEPARATOR = ',';
} // namespace

Option::Option(FlagKind, const char* n, int v, ChangeCallback change)
    : value(v), on_change(change), name(n), kind(KIND_FLAG), initial_value_(v) {}

Option::Option(LinkerKind, const char* n) : name(n), kind(KIND_LINKER) {}

Option::Option(TextKind, const char* n, int count) : arg_count(count), name(n), kind(KIND_TEXT) {}

Option::Option(ChoiceKind, const char* n, SelectCallback select)
    : on_select(select), name(n), kind(KIND_CHOICE) {}

Option::Option(ProcGroupKind, const char* n, int sel)
    : selected(sel), name(n), kind(KIND_PROC_GROUP), initial_selected_(sel) {}

Option::Option(WindowsGroupKind, const char* n, int sel)
    : selected(sel), name(n), kind(KIND_WINDOWS_GROUP), initial_selected_(sel) {}

Option::Option(OptGroupKind, const char* n, int sel)
    : selected(sel), name(n), kind(KIND_OPT_GROUP), initial_selected_(sel) {}

Option::Option(FePassKind, const char* n) : name(n), kind(KIND_FE_PASS) {}

Option::Option(BePassKind, const char* n) : arg_count(1), name(n), kind(KIND_BE_PASS) {}

Option::Option(ListingKind, const char* n, int v, int count)
    : value(v), arg_count(count), has_suboptions(true), name(n), kind(KIND_LISTING),
      initial_value_(v) {}

void Option::reset_state() {
    value = initial_value_;
    selected = initial_selected_;
    linker_given = false;
    given = false;
    locked = false;
    text_value.reset();
}

void Option::set_value(int v) {
    value = v;
    if (on_change) on_change(v);
}

void Option::set_value_given(int v) {
    set_value(v);
    given = true;
}

void Option::set_linker_given(int v) {
    linker_given = v != 0;
    given = true;
}

// An option that owns itself accumulates while enabled; one that shares another's text always
// appends to it; any other keeps only its last value.
void Option::set_text(const char* t) {
    Option& store = text_owner ? *text_owner : *this;
    if (!t) {
        if (text_owner && text_owner != this) return;
        text_value.reset();
        return;
    }
    const bool appends = text_owner && store.text_value && (enabled || &store != this);
    if (appends) {
        // In place, so that N values cost linear time; t may point into the text itself.
        const std::string value(t);
        std::string& joined = *store.text_value;
        if (!joined.empty()) joined += TEXT_SEPARATOR;
        joined += value;
    } else {
        store.text_value = std::string(t);
    }
}

void Option::set_text_given(const char* t) {
    set_text(t);
    given = true;
}

void Option::extend_text(const std::string& t) {
    if (!text_value) {
        set_text(t);
    } else if (!text_owner) {
        // set_text would store the joined text whole: append in place instead.
        text_value->append(t);
    } else {
        set_text(*text_value + t);
    }
}

const std::string& Option::effective_text() const {
    static const std::string none;
    const Option& store = text_owner ? *text_owner : *this;
    return store.text_value ? *store.text_value : none;
}

void Option::clear_text() {
    text_value.reset();
    if (text_owner) text_owner->text_value.reset();
}

// For a listing option, everything after the "=" of the file keyword. The list alternates
// keywords and values, each ended by '=' or ','; a keyword is read as the suboption parser reads
// it, blanks ignored and either case, so "F=x" and " f = x" name a file as "f=x" does.
std::optional<std::string> Option::file_name() const {
    const std::string& text = effective_text();
    if (!has_suboptions) return text;
    bool at_keyword = true;
    std::string keyword;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=' && c != ',') {
            if (at_keyword && c != ' ' && c != '\t') keyword += c;
            continue;
        }
        if (at_keyword && c == '=' && (keyword == "f" || keyword == "F")) return text.substr(i + 1);
        at_keyword = !at_keyword;
        keyword.clear();
    }
    return std::nullopt;
}

bool Option::text_in_force() const {
    return kind == KIND_TEXT && (!negatable || (enabled && given));
}

bool Option::matches(const std::string& s) const {
    const std::string_view full(name);
    if (s == full) return true;
    if (kind != KIND_TEXT && kind != KIND_LISTING) return false;
    if (!abbreviable || abbrev_length <= 0) return false;
    const auto length = static_cast<std::size_t>(abbrev_length);
    return s.size() == length && length <= full.size() && full.substr(0, length) == s;
}

bool Option::is_linker_option() const {
    return std::strcmp(name, opts::lib.name) == 0 || std::strcmp(name, opts::libpath.name) == 0 ||
           kind == KIND_LINKER;
}

const char* Option::selected_name() const {
    return member_name(selected);
}

const char* Option::member_name(int index) const {
    if (index < 0 || index >= static_cast<int>(members.size())) return "";
    const Option* member = members[static_cast<std::size_t>(index)];
    return member ? member->name : "";
}
