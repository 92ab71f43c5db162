// An option turned back into the switch text that reproduces its state, for the tools.
#include "options/option.hpp"
#include "options/switch_forms.hpp"

namespace {
constexpr const char* TEXT_SEPARATOR = " ";
constexpr const char* SUBOPTION_SEPARATOR = ",";

// The name, the separator and the text, which may be empty.
std::string text_form(const Option& option, const char* separator, std::string_view text) {
    if (option.negatable && !option.enabled) return negated_switch(option.name);
    return plain_switch(option.name) + separator + std::string(text);
}
} // namespace

std::string Option::render_text_switch(std::string_view text) const {
    return text_form(*this, kind == KIND_LISTING ? SUBOPTION_SEPARATOR : TEXT_SEPARATOR, text);
}

std::optional<std::string> Option::render_switch() const {
    switch (kind) {
    case KIND_FLAG:
        return flag_switch(name, value);
    case KIND_LINKER:
        if (linker_given == 1) return plain_switch(name);
        return std::nullopt;
    case KIND_TEXT:
        return text_form(*this, TEXT_SEPARATOR, effective_text());
    case KIND_LISTING:
        return text_form(*this, SUBOPTION_SEPARATOR, effective_text());
    default:
        return std::nullopt;
    }
}
