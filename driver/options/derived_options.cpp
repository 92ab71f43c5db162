// The values worked out from the options, and the switch texts and listing entries they give.
#include "options/derived_options.hpp"

#include "options/option_table.hpp"
#include "options/switch_forms.hpp"

int DerivedOptions::optimisation_level() const {
    return number(opts::opt, opts::opt.selected);
}

int DerivedOptions::window_type() const {
    return number(opts::windowstype, opts::windowstype.selected);
}

bool DerivedOptions::windows_target() const {
    return windows_target_.value_or(opts::winflag.enabled);
}

bool DerivedOptions::debug() const {
    return number(opts::g, opts::g.value) != 0;
}

bool DerivedOptions::pause() const {
    return number(opts::pause, opts::pause.value) != 0;
}

bool DerivedOptions::stack_chosen() const {
    return opts::stack.given || find(opts::stack);
}

const std::string& DerivedOptions::module_path() const {
    return text(opts::mod);
}

const std::string& DerivedOptions::ml_convention() const {
    return text(opts::ml);
}

bool DerivedOptions::inline_intrinsics() const {
    return number(opts::inln, opts::inln.value) != 0;
}

const std::string& DerivedOptions::target_name() const {
    static const std::string unnamed;
    const Value* name = find(opts::out);
    return name ? std::get<std::string>(*name) : unnamed;
}

void DerivedOptions::set_optimisation_level(int level) {
    make(opts::opt, level);
}

void DerivedOptions::set_window_type(int type) {
    make(opts::windowstype, type);
    windows_target_ = type != WINDOWS_NWIN;
}

void DerivedOptions::set_debug(bool on) {
    make(opts::g, on ? 1 : 0);
}

void DerivedOptions::set_pause(bool on) {
    make(opts::pause, on ? 1 : 0);
}

void DerivedOptions::set_stack(const std::string& text) {
    make(opts::stack, text);
}

void DerivedOptions::set_module_path(const std::string& path) {
    make(opts::mod, path);
}

void DerivedOptions::set_ml_convention(const std::string& convention) {
    make(opts::ml, convention);
}

void DerivedOptions::set_inline_intrinsics(bool on) {
    make(opts::inln, on ? 1 : 0);
}

void DerivedOptions::set_fixed_form(bool on) {
    make(opts::fix, on ? 1 : 0);
}

void DerivedOptions::set_target_name(const std::string& name) {
    make(opts::out, name);
}

// Rendered as the option renders its own state: a flag by its value, a text option with the
// text in place of its own; a group holder is no switch.
std::optional<std::string> DerivedOptions::render_switch(const Option& option) const {
    const Value* value = find(option);
    if (!value) return option.render_switch();
    if (const std::string* derived_text = std::get_if<std::string>(value))
        return option.render_text_switch(*derived_text);
    if (option.kind == KIND_FLAG) return flag_switch(option.name, std::get<int>(*value));
    return std::nullopt;
}

// Listed as the option lists its own state: a flag by its value, a group holder by its member,
// a text option with the text in place of its own.
std::optional<std::string> DerivedOptions::list_entry(const Option& option) const {
    const Value* value = find(option);
    if (!value) return option.list_entry();
    if (const std::string* derived_text = std::get_if<std::string>(value))
        return option.list_text_entry(*derived_text);
    if (option.kind == KIND_FLAG) return flag_switch(option.name, std::get<int>(*value));
    return plain_switch(option.member_name(std::get<int>(*value)));
}

const DerivedOptions::Value* DerivedOptions::find(const Option& option) const {
    auto found = values_.find(&option);
    return found == values_.end() ? nullptr : &found->second;
}

int DerivedOptions::number(const Option& option, int own) const {
    const Value* value = find(option);
    return value ? std::get<int>(*value) : own;
}

const std::string& DerivedOptions::text(const Option& option) const {
    const Value* value = find(option);
    return value ? std::get<std::string>(*value) : option.effective_text();
}

void DerivedOptions::make(const Option& option, Value value) {
    values_.insert_or_assign(&option, std::move(value));
}
