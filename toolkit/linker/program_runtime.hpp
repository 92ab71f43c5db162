#pragma once
// What the linker adds to every program it builds (never to a DLL): the toolkit's run-time object,
// which runs the main program on the stack -stack asks for and reports stack overflows and
// floating-point traps in words, and the stack size itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The run-time object's file name, beside the linker.
inline constexpr const char* PROGRAM_RUNTIME_OBJECT = "kovra_runtime.obj";

// The bytes a -stack text asks for: decimal ("1048576"), or hexadecimal ending in h ("20000h") or
// starting with 0x; nothing when the text is no such number.
std::optional<unsigned long long> parse_stack_size(std::string_view text);

// gfortran's arguments that link the run-time object into a program and record the stack size in
// the program's PT_GNU_STACK header, where the run-time object reads it.
std::vector<std::string> program_runtime_arguments(const std::string& runtime_object,
                                                   unsigned long long stack_bytes);

} // namespace toolkit
