#include "linker/switches_without_effect.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/file_names.hpp"

namespace toolkit {

namespace {

// The banner, case-insensitive linking, warnings off, and the segment packing and uninitialised
// data of DOS-extended programs: ld has nothing for them. (-nobanner, -twocase, -tc and -warn ask
// for what ld does anyway.)
constexpr std::string_view NO_EFFECT[] = {"banner", "onecase", "oc",      "nowarn",
                                          "pack",   "nopack",  "zuninit", "nozuninit"};

// The memory sizes of DOS-extended programs, with the values the driver gives them itself.
constexpr std::pair<std::string_view, std::string_view> MEMORY_SIZES[] = {
    {"maxdata", "0"}, {"minreal", "0h"}, {"maxreal", "ffffh"}};

constexpr std::pair<std::string_view, std::string_view> KIT_LIBRARIES[] = {
    {"winter.lib", "-wisk"}, {"zisk.lib", "-zisk"}, {"ziskw.lib", "-zisk"}};

bool given_without_effect(const std::string& name, const std::string& text) {
    if (std::find(std::begin(NO_EFFECT), std::end(NO_EFFECT), name) != std::end(NO_EFFECT))
        return true;
    for (const auto& [size, default_text] : MEMORY_SIZES)
        if (name == size) return lower_ascii(text) != default_text;
    return false;
}

} // namespace

std::vector<std::string> linker_switches_without_effect(const LinkRequest& request) {
    std::vector<std::string> named;
    for (const std::string& line : request.ignored) {
        std::size_t cut = line.find_first_of(" \t");
        std::string name = lower_ascii(line.substr(1, cut == std::string::npos ? cut : cut - 1));
        std::string text = cut == std::string::npos ? "" : trim(line.substr(cut));
        std::string written = "-" + name;
        if (given_without_effect(name, text) &&
            std::find(named.begin(), named.end(), written) == named.end())
            named.push_back(written);
    }
    // They lay out the map, so without one they do nothing. (-publist is not named: this edition's
    // trace support writes it for every run.)
    if (!request.map_wanted) {
        if (!request.map_names.empty()) named.push_back("-mapnames");
        if (!request.map_width.empty()) named.push_back("-mapwidth");
    }
    return named;
}

std::string kit_switch(const std::string& library) {
    std::string base = lower_ascii(final_component(library));
    for (const auto& [kit_library, name] : KIT_LIBRARIES)
        if (base == kit_library) return std::string(name);
    return "";
}

} // namespace toolkit
