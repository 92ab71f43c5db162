#pragma once
// A fast 64-bit checksum (the XXH64 algorithm, seed 0) for telling damaged files from whole ones:
// a cache entry is checked whole on every hit, so its check must cost far less than reading it.
// Not a defence against anyone who means harm: anyone can compute it for any bytes.
#include <cstdint>
#include <string_view>

namespace toolkit {

std::uint64_t checksum64(std::string_view bytes);

} // namespace toolkit
