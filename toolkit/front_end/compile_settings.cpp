#include "front_end/compile_settings.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "common/file_names.hpp"
#include "common/target.hpp"
#include "common/words.hpp"
#include "front_end/edition_lines.hpp"
#include "protocol/tool_protocol.hpp"

namespace toolkit {

namespace {

// One front-end switch: its name as the driver renders it, the gfortran flags it gives.
struct FlagRule {
    std::string_view name;
    std::array<std::string_view, 2> flags;
};

constexpr FlagRule FRONT_END_FLAGS[] = {
    {"g", {"-g"}},
    {"chk", {"-fcheck=bounds,do,mem,pointer,recursion"}},
    {"dbl", {"-fdefault-real-8", "-fdefault-double-8"}},
    {"in", {"-fimplicit-none"}},
    {"sav", {"-fno-automatic"}},
    {"stchk", {"-fstack-check"}},
    {"trace", {"-fbacktrace"}},
    {"vax", {"-fdec"}},
    {"nw", {"-w"}},
    {"fix", {"-ffixed-form"}},
    {"syn", {"-fsyntax-only"}},
    // Obsolescent features (-wo), what is not standard (-f90, -f90f): gfortran's one warning
    // option for both. It also refuses the argument mismatches -fallow-argument-mismatch allows,
    // so this edition's fixed -f90f does not get it.
    {"wo", {"-Wpedantic"}},
    {"f90", {"-Wpedantic"}},
    {"f90f", {"-Wpedantic"}},
    {"dllname", {"-fPIC"}},
};

// Switches that are meaningful only to the original code generator or to Windows; their negated
// forms ("-nxxx") are ignored as well.
constexpr std::string_view IGNORED_SWITCHES[] = {
    "base",
    "stack",
    "block",
    "dal",
    "swm",
    "debug",
    "e0",
    "e1",
    "hed",
    "zisk",
    "pause",
    "pca",
    "wrap",
    "ml",
    "win",
    "win32s",
    "winconsole",
    "d_intrinsic",
    "w",
    "zfe_vesk",
    "zfe_version_major",
    "zfe_version_minor",
    "zfe_version_patch",
    "zfe_inline_intrinsic",
};

// Back-end switches that change how gfortran compiles; every other one is ignored.
constexpr FlagRule BACKEND_FLAGS[] = {
    {"-mP1FOPT_convert_real_to_double", {"-fdefault-real-8", "-fdefault-double-8"}},
    {"-mP1FOPT_saveall_but_do_variable", {"-fno-automatic"}},
    {"-mP3OPT_check_stack", {"-fstack-check"}},
    {"-mP1FOPT_vms", {"-fdec"}},
    {"-mGLOB_maintain_precision", {"-ffloat-store"}},
};

// The back end's own switches, as the driver writes them into the back-end file. Every other line
// of that file is the argument of a -zbe switch: one of gfortran's options.
constexpr std::string_view BACKEND_SWITCH_PREFIXES[] = {"-mGLOB_",  "-mP1OPT_", "-mP1FOPT_",
                                                        "-mP2OPT_", "-mP3OPT_", "-mIPOPT_"};
constexpr std::string_view BACKEND_NO_OPTIMISATION = "-O0";
// A front-end switch "-zfe-xxx" carries the gfortran option "-xxx".
constexpr std::string_view FRONT_END_PASS = "-zfe-";

constexpr std::string_view ASM_OUTPUT = "-mGLOB_as_output_file=";
constexpr std::string_view OPT_LEVEL = "-mGLOB_opt_level=";
constexpr std::string_view INTERPROCEDURAL = "-mIPOPT_activate";

struct Switch {
    std::string name; // lower case, without the '-'
    std::string text; // the argument after the blank, ',' or '='
};

Switch split_switch(const std::string& line) {
    std::string body = line.starts_with('-') ? line.substr(1) : line;
    std::size_t cut = body.find_first_of(" ,=");
    if (cut == std::string::npos) return {lower_ascii(body), ""};
    return {lower_ascii(body.substr(0, cut)), trim(body.substr(cut + 1))};
}

void add_flags(std::vector<std::string>& flags, const std::array<std::string_view, 2>& more) {
    for (std::string_view flag : more)
        if (!flag.empty() && std::find(flags.begin(), flags.end(), flag) == flags.end())
            flags.emplace_back(flag);
}

// The switches that name the argument file's companions mean nothing to gfortran either.
bool is_argument_file_switch(const std::string& name) {
    return name == split_switch(protocol::BACKEND_FILE_SWITCH).name ||
           name == split_switch(protocol::REPORT_FILE_SWITCH).name;
}

bool is_ignored(const std::string& name) {
    auto known = [](std::string_view n) {
        return std::find(std::begin(IGNORED_SWITCHES), std::end(IGNORED_SWITCHES), n) !=
               std::end(IGNORED_SWITCHES);
    };
    if (known(name) || name.starts_with("zfe") || is_argument_file_switch(name)) return true;
    // "-nxxx" negates a switch; a negated switch asks for the default behaviour.
    if (name.size() > 1 && name[0] == 'n') return true;
    return false;
}

std::vector<std::string> directory_list(const std::string& text) {
    std::vector<std::string> dirs;
    for (const std::string& item : split_items(text, ";,"))
        if (!trim(item).empty()) dirs.push_back(posix_name(trim(item)));
    return dirs;
}

// The letters of -trap: d divide by zero, i invalid, o overflow, u underflow.
std::string trap_flag(const std::string& letters) {
    std::string list;
    auto add = [&](const char* what) {
        if (!list.empty()) list += ',';
        list += what;
    };
    for (char c : lower_ascii(letters)) {
        if (c == 'd') add("zero");
        if (c == 'i') add("invalid");
        if (c == 'o') add("overflow");
        if (c == 'u') add("underflow");
    }
    return list.empty() ? "" : "-ffpe-trap=" + list;
}

// Returns false when the switch is not one the front end knows.
bool apply_front_end_switch(const Switch& sw, CompileSettings& settings) {
    for (const FlagRule& rule : FRONT_END_FLAGS) {
        if (sw.name != rule.name) continue;
        // Windows code is position-independent as it is; gfortran warns of -fPIC there.
        if (sw.name != "dllname" || !target().windows()) add_flags(settings.flags, rule.flags);
        if (sw.name == "fix") settings.fixed_form = true;
        if (sw.name == "syn") settings.syntax_only = true;
        if (sw.name == "dllname") settings.dll = true;
        return true;
    }
    if (sw.name == "nfix") { // each source's form follows its extension again
        settings.fixed_form = false;
        std::erase(settings.flags, "-ffixed-form");
    } else if (sw.name == "i") {
        for (std::string& dir : directory_list(sw.text))
            settings.include_dirs.push_back(dir);
    } else if (sw.name == "mod") {
        for (std::string& dir : directory_list(sw.text))
            settings.module_dirs.push_back(dir);
    } else if (sw.name == "maxfatals") {
        if (!sw.text.empty()) settings.flags.push_back("-fmax-errors=" + sw.text);
    } else if (sw.name == "trap") {
        std::string flag = trap_flag(sw.text);
        if (!flag.empty()) settings.flags.push_back(flag);
    } else if (sw.name == "lst") {
        settings.listing_source = true;
        settings.listing = parse_listing_format(sw.text);
    } else if (sw.name == "xref") {
        settings.listing_xref = true;
        settings.listing = parse_listing_format(sw.text);
    } else {
        return false;
    }
    return true;
}

bool is_backend_switch(const std::string& line) {
    if (line == BACKEND_NO_OPTIMISATION) return true;
    return std::any_of(std::begin(BACKEND_SWITCH_PREFIXES), std::end(BACKEND_SWITCH_PREFIXES),
                       [&line](std::string_view prefix) { return line.starts_with(prefix); });
}

std::string optimisation_flag(const std::vector<std::string>& backend) {
    std::string flag = "-O0";
    for (const std::string& line : backend) {
        if (line.starts_with(OPT_LEVEL))
            flag = line.substr(OPT_LEVEL.size()) == "0" ? "-O0" : "-O2";
        if (line == BACKEND_NO_OPTIMISATION) flag = "-O0";
    }
    for (const std::string& line : backend)
        if (line == INTERPROCEDURAL && flag != "-O0") flag = "-O3";
    return flag;
}

// gfortran's own options reach it after the flags of the designed switches, so that they win. An
// include directory among them ("-Idir" or "-I dir") joins the include path, where the scanner
// follows include lines and the compile cache looks for module files.
void add_gfortran_options(CompileSettings& settings) {
    const std::vector<std::string>& options = settings.gfortran_options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "-I" && i + 1 < options.size())
            settings.include_dirs.push_back(options[++i]);
        else if (option.starts_with("-I") && option.size() > 2)
            settings.include_dirs.push_back(option.substr(2));
        else
            settings.flags.push_back(option);
    }
}

// gfortran prints a backtrace on a crash unless told not to: only -trace asks for one. It names
// file and line even without -g, from line tables alone (-g1).
void add_trace_flags(CompileSettings& settings) {
    const std::vector<std::string>& flags = settings.flags;
    auto has = [&flags](std::string_view flag) {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    };
    if (!has("-fbacktrace"))
        settings.flags.push_back("-fno-backtrace");
    else if (!has("-g"))
        settings.flags.push_back("-g1");
}

} // namespace

ListingFormat parse_listing_format(const std::string& text) {
    ListingFormat format;
    std::vector<std::string> parts = split_items(text, ",");
    if (parts.size() != 3) return format;
    format.width = std::clamp(std::atoi(parts[0].c_str()), 20, 1000);
    format.length = std::atoi(parts[1].c_str());
    format.include = lower_ascii(trim(parts[2])) == "y";
    return format;
}

CompileSettings map_switches(const std::vector<std::string>& front_end_switches,
                             const std::vector<std::string>& backend_switches) {
    CompileSettings settings;
    settings.flags.push_back(optimisation_flag(backend_switches));
    std::vector<std::string> fixed = edition_fixed_lines(front_end_switches);
    for (const std::string& line : front_end_switches) {
        if (std::find(fixed.begin(), fixed.end(), trim(line)) != fixed.end()) {
            settings.ignored.push_back(line);
            continue;
        }
        if (line.starts_with(FRONT_END_PASS) && line.size() > FRONT_END_PASS.size()) {
            settings.gfortran_options.push_back(line.substr(FRONT_END_PASS.size() - 1));
            continue;
        }
        Switch sw = split_switch(line);
        if (apply_front_end_switch(sw, settings)) continue;
        if (is_ignored(sw.name))
            settings.ignored.push_back(line);
        else
            settings.unknown.push_back(line);
    }
    add_trace_flags(settings);
    for (const std::string& raw : backend_switches) {
        std::string line = trim(raw);
        if (line.empty()) continue;
        if (!is_backend_switch(line)) {
            settings.gfortran_options.push_back(line);
            continue;
        }
        for (const FlagRule& rule : BACKEND_FLAGS)
            if (line == rule.name) add_flags(settings.flags, rule.flags);
        if (line.starts_with(ASM_OUTPUT))
            settings.asm_file = file_argument(line.substr(ASM_OUTPUT.size()));
    }
    add_gfortran_options(settings);
    if (!settings.module_dirs.empty()) {
        settings.flags.push_back("-J" + settings.module_dirs.front());
        for (std::size_t i = 1; i < settings.module_dirs.size(); ++i)
            settings.flags.push_back("-I" + settings.module_dirs[i]);
    }
    for (const std::string& dir : settings.include_dirs)
        settings.flags.push_back("-I" + dir);
    return settings;
}

} // namespace toolkit
