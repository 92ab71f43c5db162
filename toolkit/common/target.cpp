/*
 * Describes the three build targets as constant Target records and picks one from KOVRA_TARGET.
 * choice reads and parses the variable once. target falls back to Linux on a value that names
 * nothing, while target_is_usable reports that value. Target's methods map GNU tool names to
 * cross-tool programs and Debian packages.
 */
#include "common/target.hpp"

#include <unistd.h>

#include <cstdlib>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"

namespace toolkit {

namespace {

// Takes all the member initializers' defaults: kind linux, name "linux", and an empty prefix and
// empty packages.
constexpr Target LINUX{};
constexpr Target WIN32_TARGET{TargetKind::win32,
                              "win32",
                              "32-bit Windows",
                              "i686-w64-mingw32-",
                              "gfortran-mingw-w64-i686-posix",
                              "binutils-mingw-w64-i686",
                              "pe-i386"};
constexpr Target WIN64_TARGET{TargetKind::win64,
                              "win64",
                              "64-bit Windows",
                              "x86_64-w64-mingw32-",
                              "gfortran-mingw-w64-x86-64-posix",
                              "binutils-mingw-w64-x86-64",
                              "pe-x86-64"};

// Debian's wine64 puts its loader here, outside PATH.
constexpr const char* DEBIAN_WINE64 = "/usr/lib/wine/wine64";

struct Choice {
    std::optional<Target> target;
    std::string value; // the variable's text, for the message
};

const Choice& choice() {
    // Runs once, on the first call, so a later change to the environment is not seen; an unset
    // variable is recorded as "" for the message.
    static const Choice chosen = [] {
        const char* value = std::getenv(TARGET_VARIABLE);
        return Choice{parse_target(value), value ? value : ""};
    }();
    return chosen;
}

} // namespace

std::string Target::program(std::string_view gnu_tool) const {
    // gdb keeps its own name on every target; the other tools get the cross prefix only on
    // Windows.
    if (!windows() || gnu_tool == "gdb") return std::string(gnu_tool);
    return tool_prefix + std::string(gnu_tool);
}

std::string Target::package_of(std::string_view gnu_tool) const {
    if (!windows() || gnu_tool == "gdb") return std::string();
    // Any tool but gfortran is taken to come from the binutils package.
    return gnu_tool == "gfortran" ? compiler_package : binutils_package;
}

bool Target::runs_here() const {
    switch (kind) {
    case TargetKind::linux:
        return true;
    case TargetKind::win64:
        // Searches for wine64 afresh on every call.
        return !wine_program().empty();
    case TargetKind::win32:
        return false;
    }
    return false;
}

const Target& target_of(TargetKind kind) {
    switch (kind) {
    case TargetKind::win32:
        return WIN32_TARGET;
    case TargetKind::win64:
        return WIN64_TARGET;
    case TargetKind::linux:
        break;
    }
    return LINUX;
}

std::optional<Target> parse_target(const char* value) {
    // Trims and lowercases the value first, so " Win64 " names 64-bit Windows; unset and empty
    // both mean Linux.
    std::string name = lower_ascii(trim(value ? value : ""));
    if (name.empty() || name == LINUX.name) return LINUX;
    if (name == WIN32_TARGET.name) return WIN32_TARGET;
    if (name == WIN64_TARGET.name) return WIN64_TARGET;
    return std::nullopt;
}

const Target& target() {
    const Choice& chosen = choice();
    return chosen.target ? *chosen.target : LINUX;
}

bool target_is_usable() {
    const Choice& chosen = choice();
    if (chosen.target) return true;
    print_error(std::string(TARGET_VARIABLE) + "=" + chosen.value +
                " names no target: use linux (or leave it unset), win32 or win64");
    return false;
}

std::string wine_program() {
    std::string wine = find_program("wine64");
    // Looks on PATH first, then at the fixed Debian path if that is executable.
    if (wine.empty() && access(DEBIAN_WINE64, X_OK) == 0) wine = DEBIAN_WINE64;
    return wine;
}

} // namespace toolkit
