#pragma once
// Which target an object, library, program or DLL was made for, told from its first bytes, so
// that a file built for one target is never silently handed to another's tools.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/target.hpp"

namespace toolkit {

// An ELF file (or the toolkit's Linux import library) was made for Linux; a COFF object, a PE
// program or DLL, or a short import member for 32- or 64-bit Windows by its machine; an archive
// for what its first object member was made for. Nothing when that cannot be told (an empty
// archive, a text file, a machine of no target's).
std::optional<TargetKind> made_for_bytes(std::string_view bytes);
// How many of a file's first bytes are enough for made_for_bytes (of a single file, not an
// archive).
inline constexpr std::size_t BINARY_HEAD_BYTES = 4096;
std::optional<TargetKind> made_for(const std::string& file);

// "" when the file suits the chosen target or its kind cannot be told; otherwise the error that
// says which target it was made for and how to build it for this one.
std::string target_mismatch(const std::string& file, const Target& chosen);

// Whether the file is a Windows program or DLL (a PE image).
bool is_windows_image(const std::string& file);

} // namespace toolkit
