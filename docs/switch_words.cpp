// Prints the switches of the edition this program is linked with, for the bash completion:
// line 1 every switch a user can give (with the n form where it means something), line 2 the
// switches whose next word is their argument.
#include <cstdio>
#include <string>

#include "options/option_table.hpp"

namespace {

// The option with the empty name and the sentinel after each response file are no user's switch.
bool offered(const Option& option) {
    const std::string name = option.name;
    return !option.locked && !name.empty() && name != "end_of_response_file";
}

bool has_negative_form(const Option& option) {
    return option.kind == KIND_FLAG || option.kind == KIND_LISTING || option.negatable;
}

bool takes_next_word(const Option& option) {
    return option.kind == KIND_TEXT || option.kind == KIND_BE_PASS;
}

} // namespace

int main() {
    init_options();
    std::string all;
    std::string with_argument;
    for (const Option* option = switch_list; option; option = option->next_switch) {
        if (!offered(*option)) continue;
        all += std::string(" -") + option->name;
        if (has_negative_form(*option)) all += std::string(" -n") + option->name;
        if (takes_next_word(*option)) with_argument += std::string(" -") + option->name;
    }
    std::printf("%s\n%s\n", all.c_str() + 1,
                with_argument.empty() ? "" : with_argument.c_str() + 1);
    return 0;
}
