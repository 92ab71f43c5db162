#pragma once
// SHA-256 (FIPS 180-4), for the caches' keys and the digests of the files they read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class WorkerPool;

class Sha256 {
  public:
    using Digest = std::array<std::uint8_t, 32>;
    // How blocks are hashed: with the processor's SHA extensions where it has them (the caches
    // digest every file a key names), or in plain C++.
    enum class Code { fastest, portable };

    explicit Sha256(Code code = Code::fastest);
    void update(std::string_view bytes);
    // The digest of everything given; the object must not be updated afterwards.
    Digest finish();

    // Whether this processor has the SHA extensions that Code::fastest uses.
    static bool processor_extensions();

  private:
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

    Compress compress_;
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes given so far
};

std::string to_hex(const Sha256::Digest& digest);
std::string sha256_hex(std::string_view bytes);

// The digest of a file's bytes, read in pieces; "" when the file cannot be read.
std::string sha256_file_hex(const std::string& name);
// The digests of the files, in their order, read on the pool's threads and the caller's (on the
// caller's alone without one); "" for each file that cannot be read.
std::vector<std::string> sha256_files_hex(const std::vector<std::string>& names,
                                          WorkerPool* workers = nullptr);

} // namespace toolkit
