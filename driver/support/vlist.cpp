/*
 * An owned string list with a wildcard flag that, once set, stays set.
 */
#include "support/vlist.hpp"

#include <cstdio>

#include "support/string_utils.hpp"

void VList::add(std::string s) {
    // The flag stays set once any added string held '*' or '?', even after clear().
    has_wildcard_ = has_wildcard_ || holds_wildcard(s);
    items_.push_back(std::move(s));
}

void VList::add_copy(std::string_view s) {
    add(std::string(s));
}

void VList::add_all(const VList& other) {
    for (const std::string& s : other.items_)
        add_copy(s);
}

int VList::write_to(std::ostream& out) const {
    for (const std::string& s : items_)
        out << s << '\n';
    out.flush();
    // Flushing first makes a failed write show in the stream state.
    return out.good() ? 0 : EOF;
}
