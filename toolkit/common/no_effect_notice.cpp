/*
 * Joins the switch names with commas ({"-a", "-b"} gives "-a, -b") and prints them as a note
 * naming the target's description.
 */
#include "common/no_effect_notice.hpp"

#include "common/messages.hpp"
#include "common/target.hpp"

namespace toolkit {

void print_no_effect_notice(const std::vector<std::string>& switches) {
    if (switches.empty()) return;
    std::string list;
    for (const std::string& name : switches)
        list += (list.empty() ? "" : ", ") + name;
    print_note(std::string("note: no effect on ") + target().description + ": " + list);
}

} // namespace toolkit
