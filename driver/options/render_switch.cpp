// An option turned back into the switch text that reproduces its state, for the tools.
#include "options/option.hpp"
#include "options/switch_forms.hpp"

namespace {
constexpr const char* TEXT_SEPARATOR = " ";
constexpr const char* SUBOPTION_SEPARATOR = ",";

// The name, the separator and the text, which may be empty.
std::string text_form(const Option& option, const char* separator) {
    if (option.negatable && !option.enabled) return negated_switch(option.name);
    return plain_switch(option.name) + separator + option.effective_text();
}
} // namespace

std::optional<std::string> Option::render_switch() const {
    switch (kind) {
    case KIND_FLAG:
        return value == 1 ? plain_switch(name) : negated_switch(name);
    case KIND_LINKER:
        if (linker_given == 1) return plain_switch(name);
        return std::nullopt;
    case KIND_TEXT:
        return text_form(*this, TEXT_SEPARATOR);
    case KIND_LISTING:
        return text_form(*this, SUBOPTION_SEPARATOR);
    default:
        return std::nullopt;
    }
}
