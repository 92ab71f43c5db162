#pragma once
// The system the tools build for, chosen by KOVRA_TARGET: Linux (unset, empty or "linux"), or
// 32- or 64-bit Windows ("win32", "win64") with Debian's MinGW-w64 cross tools. Every tool asks
// here which programs to run, what to install when one is missing, and how the target's files
// look.
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The variable that chooses the target.
inline constexpr const char* TARGET_VARIABLE = "KOVRA_TARGET";

enum class TargetKind { linux, win32, win64 };

struct Target {
    TargetKind kind = TargetKind::linux;
    const char* name = "linux";        // as KOVRA_TARGET spells it
    const char* description = "Linux"; // for messages: "64-bit Windows"
    const char* tool_prefix = "";      // of the cross tools: "x86_64-w64-mingw32-"
    const char* compiler_package = ""; // the Debian package of the cross gfortran
    const char* binutils_package = ""; // the Debian package of the cross binutils
    const char* pe_machine = "";       // objdump's name for its programs: "pe-x86-64"

    bool windows() const { return kind != TargetKind::linux; }
    // 32-bit Windows objects name a C symbol with a leading underscore ("_add" for add).
    bool underscored_symbols() const { return kind == TargetKind::win32; }
    // The program that does a GNU tool's work for this target: "gfortran" becomes
    // "x86_64-w64-mingw32-gfortran" for 64-bit Windows.
    std::string program(std::string_view gnu_tool) const;
    // The Debian package that brings it, "" when the tool is no cross tool (gdb).
    std::string package_of(std::string_view gnu_tool) const;
    // Whether a program built for the target can run on this machine: Linux always, 64-bit
    // Windows under wine64, 32-bit Windows never (the kernel here runs no 32-bit programs).
    bool runs_here() const;
};

// The target of that kind.
const Target& target_of(TargetKind kind);

// The target a KOVRA_TARGET value names (nullptr, "", "linux", "win32", "win64", any case);
// nothing for any other value.
std::optional<Target> parse_target(const char* value);

// The target of this run, read from the environment once. When the variable names no target the
// tools build nothing: target_is_usable() says so. Until then target() is Linux.
const Target& target();

// False, after an error that names the value and the choices, when KOVRA_TARGET names no
// target.
bool target_is_usable();

// wine64's path when it is installed ("" when not).
std::string wine_program();

} // namespace toolkit
