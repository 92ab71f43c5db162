/*
 * Computes a 64-bit checksum of a byte string. Inputs of 32 bytes or more are first folded into
 * four accumulators, one 8-byte word each per 32-byte stripe, and these are then combined into
 * one. The remaining bytes are taken in 8-, 4- and 1-byte steps, and a final mix spreads every bit
 * over the result. round is the step for one word, merge the step for one accumulator, and load64
 * and load32 read words in little-endian order.
 */
#include "common/checksum64.hpp"

#include <bit>
#include <cstring>

namespace toolkit {

namespace {

constexpr std::uint64_t PRIME1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t PRIME2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t PRIME3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t PRIME4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t PRIME5 = 0x27D4EB2F165667C5ULL;

// Little-endian loads, whatever the alignment.
std::uint64_t load64(const char* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    // On a big-endian machine the bytes are swapped, so the same bytes give the same checksum on
    // any machine.
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

std::uint32_t load32(const char* p) {
    std::uint32_t value = 0;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

std::uint64_t round(std::uint64_t accumulator, std::uint64_t lane) {
    accumulator += lane * PRIME2;
    return std::rotl(accumulator, 31) * PRIME1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t accumulator) {
    hash ^= round(0, accumulator);
    return hash * PRIME1 + PRIME4;
}

} // namespace

std::uint64_t checksum64(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::uint64_t hash = 0;
    if (bytes.size() >= 32) {
        // Four independent lanes over 32-byte stripes: the processor keeps all four in flight.
        std::uint64_t v1 = PRIME1 + PRIME2, v2 = PRIME2, v3 = 0, v4 = 0 - PRIME1;
        for (; end - p >= 32; p += 32) {
            v1 = round(v1, load64(p));
            v2 = round(v2, load64(p + 8));
            v3 = round(v3, load64(p + 16));
            v4 = round(v4, load64(p + 24));
        }
        hash = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        hash = merge(merge(merge(merge(hash, v1), v2), v3), v4);
    } else {
        hash = PRIME5;
    }
    hash += bytes.size();
    // The tail starts where the stripes stopped: 40 bytes take one stripe here and one 8-byte
    // word, with nothing left for the 4-byte step or the single bytes; 13 bytes skip the stripes
    // and take one word, one 4-byte step and one byte.
    for (; end - p >= 8; p += 8)
        hash = std::rotl(hash ^ round(0, load64(p)), 27) * PRIME1 + PRIME4;
    if (end - p >= 4) {
        hash = std::rotl(hash ^ (std::uint64_t{load32(p)} * PRIME1), 23) * PRIME2 + PRIME3;
        p += 4;
    }
    for (; p < end; ++p)
        hash =
            std::rotl(hash ^ (std::uint64_t{static_cast<unsigned char>(*p)} * PRIME5), 11) * PRIME1;
    // Each shift folds high bits into low ones before the next multiply.
    hash ^= hash >> 33;
    hash *= PRIME2;
    hash ^= hash >> 29;
    hash *= PRIME3;
    hash ^= hash >> 32;
    return hash;
}

} // namespace toolkit
