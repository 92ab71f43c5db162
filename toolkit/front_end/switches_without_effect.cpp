#include "front_end/switches_without_effect.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/file_names.hpp"
#include "front_end/edition_lines.hpp"

namespace toolkit {

namespace {

// Front-end settings of the Windows compiler that gfortran has nothing for; the driver renders
// each (in either form) only when the user gave it.
constexpr std::string_view NO_EFFECT[] = {"block", "dal", "hed", "e0",
                                          "e1",    "pca", "swm", "d_intrinsic"};
// Rendered only when the user turned it off.
constexpr std::string_view NO_EFFECT_WHEN_OFF[] = {"nwrap"};

// The processor switches by the machine model the back end is told. -tp writes the default's
// line; -t3 writes none, which is also this edition's fixed setting.
constexpr std::string_view MACHINE_MODEL = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_";
constexpr std::pair<std::string_view, std::string_view> PROCESSORS[] = {{"P4", "-t4"},
                                                                        {"PA", "-tpp"}};
constexpr std::string_view NO_MACHINE_MODEL = "-t3";

template <typename List> bool among(const List& list, std::string_view item) {
    return std::find(std::begin(list), std::end(list), item) != std::end(list);
}

// The switch's name, lower case, without the '-' and its argument.
std::string switch_name(const std::string& line) {
    std::string body = trim(line);
    if (body.starts_with('-')) body.erase(0, 1);
    return lower_ascii(body.substr(0, body.find_first_of(" ,=")));
}

bool has_no_effect(const std::string& name) {
    if (among(NO_EFFECT, name) || among(NO_EFFECT_WHEN_OFF, name)) return true;
    return name.starts_with('n') && among(NO_EFFECT, std::string_view(name).substr(1));
}

// The processor switch the user gave, when it is one the back end's line tells.
std::string processor_switch(const std::vector<std::string>& backend, bool fixed_edition) {
    for (const std::string& raw : backend) {
        std::string line = trim(raw);
        if (!line.starts_with(MACHINE_MODEL)) continue;
        std::string_view model = std::string_view(line).substr(MACHINE_MODEL.size());
        for (const auto& [code, name] : PROCESSORS)
            if (model == code) return std::string(name);
        return "";
    }
    return fixed_edition ? "" : std::string(NO_MACHINE_MODEL);
}

void add_once(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(std::move(item));
}

} // namespace

std::vector<std::string> switches_without_effect(const std::vector<std::string>& front_end_switches,
                                                 const std::vector<std::string>& backend_switches) {
    std::vector<std::string> trimmed;
    for (const std::string& line : front_end_switches)
        trimmed.push_back(trim(line));
    std::vector<std::string> fixed = edition_fixed_lines(trimmed);
    bool fixed_edition = !fixed.empty();
    std::vector<std::string> named;
    for (const std::string& line : trimmed) {
        if (std::find(fixed.begin(), fixed.end(), line) != fixed.end()) continue;
        std::string name = switch_name(line);
        if (has_no_effect(name)) add_once(named, "-" + name);
    }
    add_once(named, processor_switch(backend_switches, fixed_edition));
    return named;
}

} // namespace toolkit
