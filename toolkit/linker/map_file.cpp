/*
 * Turns ld's map into the map the user asked for. map_layout reads the -publist, -mapnames and
 * -mapwidth texts into a MapLayout and records a problem for each text it cannot use.
 * public_symbols runs nm on the linked file and keeps each defined external symbol whose address
 * parses as hexadecimal. finished_map takes both results, puts the user's output name in place of
 * the temporary one in ld's text, and then appends a name-sorted list, a value-sorted list, or
 * both.
 */
#include "linker/map_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "common/file_names.hpp"
#include "common/process.hpp"

namespace toolkit {

namespace {

// A width of 1 to 10000 characters, or nothing.
std::optional<int> width(const std::string& text) {
    // from_chars reads plain decimal only, so a sign, a leading space or a trailing "x" fails the
    // error or end check. For example "80" gives 80, while "0", "80x" and "20000" give nothing.
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 10000)
        return std::nullopt;
    return value;
}

void set_width(const std::string& text, const char* switch_name, int& target,
               std::vector<std::string>& problems) {
    // An empty text means the switch was not given, so target keeps its earlier value (0, no
    // limit) and no problem is recorded.
    if (text.empty()) return;
    if (std::optional<int> value = width(text))
        target = *value;
    else
        problems.push_back(std::string(switch_name) + " " + text +
                           ": give a number of characters from 1 to 10000");
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    // The next search starts after the inserted text, so a replacement that contains `from` is not
    // scanned again. Replacing "x" with "xx" in "x" gives "xx" and stops, instead of looping.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string hexadecimal(unsigned long long value) {
    char digits[32];
    // Always 16 zero-padded lowercase digits, so the names line up in one column. For example
    // 0x1000 becomes "0000000000001000".
    std::snprintf(digits, sizeof digits, "%016llx", value);
    return digits;
}

std::string symbol_list(const char* title, const std::vector<PublicSymbol>& symbols,
                        const MapLayout& layout) {
    // A width of 0 or less leaves the text whole; otherwise the text is cut to that many chars.
    auto cut = [](std::string text, int width) {
        if (width > 0 && text.size() > static_cast<std::size_t>(width))
            text.resize(static_cast<std::size_t>(width));
        return text;
    };
    std::string text = std::string("\n") + title + "\n\n" +
                       cut(" Address           Name", layout.line_width) + "\n";
    for (const PublicSymbol& symbol : symbols) {
        // Appended, not " " + ...: g++ 12 at -O2 warns falsely (-Wrestrict) on that insert.
        std::string line(" ");
        // The name is cut first, then the whole line. One space, 16 digits and two spaces take 19
        // columns, so -mapwidth 25 leaves 6 characters of any name.
        line += hexadecimal(symbol.address) + "  " + cut(symbol.name, layout.name_width);
        text += cut(line, layout.line_width) + "\n";
    }
    return text;
}

} // namespace

MapLayout map_layout(const std::string& publist, const std::string& map_names,
                     const std::string& map_width, std::vector<std::string>& problems) {
    MapLayout layout;
    // The comparison ignores case, so "ByName" counts as byname. An empty text and "none" both
    // leave the two lists off with no problem; any other text is flagged and also leaves both off.
    std::string list = lower_ascii(publist);
    if (list == "byname" || list == "both") layout.by_name = true;
    if (list == "byvalue" || list == "both") layout.by_value = true;
    if (!list.empty() && list != "byname" && list != "byvalue" && list != "both" && list != "none")
        problems.push_back("-publist " + publist + ": give byname, byvalue, both or none");
    set_width(map_names, "-mapnames", layout.name_width, problems);
    set_width(map_width, "-mapwidth", layout.line_width, problems);
    return layout;
}

std::optional<std::vector<PublicSymbol>> public_symbols(const std::string& nm,
                                                        const std::string& linked_file) {
    ProcessResult listed =
        run_process_capturing({nm, "--defined-only", "--extern-only", linked_file});
    if (listed.status != 0) return std::nullopt;
    std::vector<PublicSymbol> symbols;
    std::istringstream lines(listed.output);
    std::string address, type, name;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Lines with fewer than three words are skipped, and so are lines whose first word is not
        // entirely hexadecimal (checked below).
        if (!(words >> address >> type >> name)) continue;
        PublicSymbol symbol{0, name};
        auto [end, error] =
            std::from_chars(address.data(), address.data() + address.size(), symbol.address, 16);
        if (error == std::errc() && end == address.data() + address.size())
            symbols.push_back(symbol);
    }
    return symbols;
}

std::string finished_map(std::string ld_map, const std::string& temporary_output,
                         const std::string& output, std::vector<PublicSymbol> symbols,
                         const MapLayout& layout) {
    // The replacement is done before the lists are appended, so symbol names are never rewritten.
    replace_all(ld_map, temporary_output, output);
    if (layout.by_name) {
        // Names compare byte by byte, so uppercase sorts before lowercase. symbols is a copy, so
        // the caller's order is untouched.
        std::stable_sort(
            symbols.begin(), symbols.end(),
            [](const PublicSymbol& a, const PublicSymbol& b) { return a.name < b.name; });
        ld_map += symbol_list("Public symbols by name", symbols, layout);
    }
    if (layout.by_value) {
        // The sort is stable, so when both lists are written, symbols at the same address stay in
        // name order.
        std::stable_sort(
            symbols.begin(), symbols.end(),
            [](const PublicSymbol& a, const PublicSymbol& b) { return a.address < b.address; });
        ld_map += symbol_list("Public symbols by value", symbols, layout);
    }
    return ld_map;
}

} // namespace toolkit
