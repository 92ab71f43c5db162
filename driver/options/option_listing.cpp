// The option listing: "Options:" and one entry per listed option, laid out on a grid of stops
// every 15 columns within 80-column lines. The column carries over from one listing to the next.
#include "options/option_listing.hpp"

#include <cstdio>
#include <string>

#include "options/derived_options.hpp"
#include "options/option_table.hpp"
#include "options/switch_forms.hpp"

namespace {
constexpr const char* LISTING_HEADING = "Options:\n";
constexpr const char* LISTING_END = "\n\n";
constexpr const char* TEXT_SEPARATOR = " ";

constexpr int GRID_STEP = 15;
constexpr int LAST_STOP = 61;
constexpr int LINE_LIMIT = 80;

// Whether the listing was printed this run, and where its next entry starts.
struct ListingState {
    bool printed = false;
    int column = 1;
};

ListingState listing_state;

// Prints one entry at the next stop of the grid, or at the start of a new line when it would
// reach the line limit.
void lay_out_entry(const std::string& entry) {
    const int length = static_cast<int>(entry.size());
    if (listing_state.column > LAST_STOP) {
        std::fputc('\n', stdout);
        listing_state.column = 1;
    }
    int pad = (listing_state.column - 1) % GRID_STEP;
    if (pad != 0) pad = GRID_STEP - pad;
    listing_state.column += length + pad + 1;
    if (listing_state.column >= LINE_LIMIT) {
        std::fputc('\n', stdout);
        listing_state.column = length + 2;
        pad = 0;
    }
    for (int i = 0; i < pad; ++i)
        std::fputc(' ', stdout);
    std::fputs(entry.c_str(), stdout);
    std::fputc(' ', stdout);
}
} // namespace

std::optional<std::string> Option::list_entry() const {
    if (list_hook) return list_hook(*this);
    switch (kind) {
    case KIND_FLAG:
    case KIND_LINKER:
        return render_switch(); // listed as the tools receive it
    case KIND_TEXT:
        return list_text_entry(effective_text());
    case KIND_LISTING:
        return value != 0 ? plain_switch(name) : negated_switch(name);
    case KIND_PROC_GROUP:
    case KIND_WINDOWS_GROUP:
    case KIND_OPT_GROUP:
        return plain_switch(selected_name());
    default:
        return std::nullopt;
    }
}

std::optional<std::string> Option::list_text_entry(std::string_view text) const {
    if (negatable && !(enabled && given)) return negated_switch(name);
    if (!negatable && text.empty()) return std::nullopt;
    // Appended in place: a text may be long (a module path of many directories).
    std::string entry = plain_switch(name);
    entry += TEXT_SEPARATOR;
    entry += text;
    return entry;
}

void reset_option_listing() {
    listing_state = ListingState{};
}

void print_pending_option_listing(const DerivedOptions& derived) {
    if (!listing_state.printed) print_option_listing(derived);
}

// Printed once a run, or at every call while -_settings is on; with -nco it counts as printed
// without printing anything.
void print_option_listing(const DerivedOptions& derived) {
    if (listing_state.printed && opts::_settings.value == 0) return;
    listing_state.printed = true;
    if (opts::co.value == 0) return;
    std::fputs(LISTING_HEADING, stdout);
    for (const Option* option = listing_list; option; option = option->next_listed) {
        if (option->locked) continue;
        if (auto entry = derived.list_entry(*option)) lay_out_entry(*entry);
    }
    std::fputs(LISTING_END, stdout);
}
