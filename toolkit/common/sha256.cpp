/*
 * Computes SHA-256 digests of strings and files. Sha256 gathers input into 64-byte blocks and
 * hands whole blocks to one of two compression functions, chosen at construction: the plain C++
 * one, or one built on the SHA instructions when an x86-64 processor reports them. Both update the
 * same eight-word state in place, so either can process any block. finish pads the message and
 * reads the digest out of the state. The free functions wrap this for a string, for a file read in
 * 64 KiB pieces, and for a list of files spread over a worker pool.
 */
#include "common/sha256.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "common/new_file.hpp"
#include "common/worker_pool.hpp"

namespace toolkit {

namespace {

// Both compression functions index these by round number, and the extension code loads them four
// at a time.
constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, since a shift by 32 is undefined; every call passes a fixed count in that
// range.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Folds count consecutive 64-byte blocks into state, reading each of a block's 16 words
// big-endian.
void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t{blocks[4 * i]} << 24 | std::uint32_t{blocks[4 * i + 1]} << 16 |
                   std::uint32_t{blocks[4 * i + 2]} << 8 | std::uint32_t{blocks[4 * i + 3]};
        // Extends the block's 16 words to the 64-entry schedule, each new word built from four
        // earlier ones.
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // Each of the 64 rounds moves the eight working words down by one place, and only e and a
        // take new values.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                               ROUND_CONSTANTS[i] + w[i];
            std::uint32_t t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state rather than stored, so the chaining value
        // carries from block to block.
        const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i)
            state[i] += add[i];
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOVRA_SHA_EXTENSIONS 1

// The x86 SHA extensions: two rounds per instruction, the message schedule in four registers
// of four words, each group of four rounds extending the schedule for the groups ahead.
__attribute__((target("sha,sse4.1"))) void
compress_extensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The state as the instructions hold it: ABEF and CDGH.
    __m128i dcba =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        // Kept so the block's rounds can be added back afterwards, as the portable code adds its
        // working words.
        const __m128i abef_before = abef, cdgh_before = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
        // Runs 16 groups of four rounds, with w[group % 4] holding the current group's words. Each
        // register is refilled for the group four ahead: group 1 begins and group 3 finishes group
        // 4's words in w[0], which group 0 has just used. The bounds stop at 12 and 14 because
        // group 15's words are the last of the schedule.
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group % 4];
            __m128i message = _mm_add_epi32(
                current,
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ROUND_CONSTANTS[4 * group])));
            // Two rounds with the group's low two words; the shuffle passed to the second call
            // moves the high two words down for the next two rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            if (group >= 3 && group <= 14) { // finishes the words of the next group
                __m128i& next = w[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, w[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
            if (group >= 1 && group <= 12) { // begins the words of the group after next
                __m128i& later = w[(group + 3) % 4];
                later = _mm_sha256msg1_epu32(later, current);
            }
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    // Undoes the ABEF/CDGH packing so the state holds a through h in order, the layout
    // compress_portable reads and writes, which lets the two functions share one state.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

#ifdef KOVRA_SHA_EXTENSIONS
// Asked of cpuid itself: not every compiler knows "sha" as a feature name of its built-ins.
bool processor_has_sha_and_sse41() {
    constexpr unsigned SSE41_BIT = 1u << 19; // leaf 1, ecx
    constexpr unsigned SHA_BIT = 1u << 29;   // leaf 7, ebx
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid fails for a leaf beyond the processor's highest, so each leaf's call is checked
    // before its bits are read.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & SSE41_BIT)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & SHA_BIT) != 0;
}
#endif

} // namespace

bool Sha256::processor_extensions() {
#ifdef KOVRA_SHA_EXTENSIONS
    // A function-local static, so cpuid is asked once and its initialization is done once even
    // when several threads call.
    static const bool present = processor_has_sha_and_sse41();
    return present;
#else
    return false;
#endif
}

// Starts from the standard's initial hash values. The portable code stays unless the caller asks
// for fastest and the processor has the extensions.
Sha256::Sha256(Code code)
    : compress_(compress_portable), state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
#ifdef KOVRA_SHA_EXTENSIONS
    if (code == Code::fastest && processor_extensions()) compress_ = compress_extensions;
#else
    (void)code;
#endif
}

void Sha256::update(std::string_view bytes) {
    length_ += bytes.size();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        // With 10 bytes buffered and 200 given, 54 fill the buffer and are compressed, the next
        // 128 go straight from the input as two blocks, and the last 18 wait in the buffer.
        if (buffered_ == 0 && left >= 64) { // whole blocks straight from the input
            std::size_t blocks = left / 64;
            compress_(state_.data(), data, blocks);
            data += 64 * blocks;
            left -= 64 * blocks;
            continue;
        }
        std::size_t take = std::min(left, 64 - buffered_);
        std::copy(data, data + take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += take;
        data += take;
        left -= take;
        if (buffered_ == 64) {
            compress_(state_.data(), buffer_.data(), 1);
            buffered_ = 0;
        }
    }
}

Sha256::Digest Sha256::finish() {
    // The bit count is taken before the padding goes through update, which adds the padding's
    // bytes to length_ as well.
    std::uint64_t bits = length_ * 8;
    std::string padding(1, '\x80');
    // Adds enough zeros that the 0x80 byte, the zeros and the 8-byte length end a block. With 20
    // bytes buffered, 35 zeros make 20 + 1 + 35 + 8 = 64. With 56 buffered the length does not
    // fit, so 63 zeros carry it into a second block: 56 + 72 = 128.
    padding.append((buffered_ < 56 ? 55 - buffered_ : 119 - buffered_), '\0');
    // Appends the bit count most significant byte first.
    for (int i = 7; i >= 0; --i)
        padding += static_cast<char>(bits >> (8 * i));
    update(padding);
    Digest digest{};
    // Each state word gives four digest bytes, most significant first.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

// Two lowercase hex digits per byte, high nibble first, so a digest gives 64 characters.
std::string to_hex(const Sha256::Digest& digest) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return to_hex(hash.finish());
}

std::string sha256_file_hex(const std::string& name) {
    UniqueFd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::string();
    // One buffer per thread, left as it is between files: a link digests hundreds of objects in
    // a row, and a fresh zeroed buffer for each cost more than reading them.
    constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 16;
    thread_local std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(BUFFER_SIZE);
    Sha256 hash;
    for (;;) {
        // A short count is taken as the end of the file, so a file whose size is a multiple of 64
        // KiB needs one more read, which returns 0. An empty file gives the digest of no bytes,
        // and a failed read drops the partial digest.
        std::optional<std::size_t> n = read_up_to(fd.get(), buffer.get(), BUFFER_SIZE);
        if (!n) return std::string();
        hash.update(std::string_view(buffer.get(), *n));
        if (*n < BUFFER_SIZE) return to_hex(hash.finish());
    }
}

std::vector<std::string> sha256_files_hex(const std::vector<std::string>& names,
                                          WorkerPool* workers) {
    // Sized up front so that each call writes only its own slot, and the results follow the order
    // of names whichever thread digests which file.
    std::vector<std::string> digests(names.size());
    auto digest = [&](std::size_t i) { digests[i] = sha256_file_hex(names[i]); };
    if (workers) {
        workers->for_each_index(names.size(), digest);
    } else {
        for (std::size_t i = 0; i < names.size(); ++i)
            digest(i);
    }
    return digests;
}

} // namespace toolkit
