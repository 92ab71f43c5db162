#include "cache/file_digest.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "common/sha256.hpp"

namespace toolkit {

std::string remembered_digest(const std::string& path, const CacheStore& store) {
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    if (error) real = path;
    struct stat info {};
    if (stat(real.c_str(), &info) != 0) return std::string();
    auto time = [](const timespec& t) {
        return std::to_string(t.tv_sec) + '.' + std::to_string(t.tv_nsec);
    };
    std::string memo = sha256_hex(real + '\0' + std::to_string(info.st_size) + '\0' +
                                  time(info.st_mtim) + '\0' + time(info.st_ctim) + '\0' +
                                  std::to_string(info.st_ino) + '\0' + std::to_string(info.st_dev));
    std::optional<std::string> known = store.read_memo(memo);
    if (known && known->size() == 65 && known->back() == '\n') return known->substr(0, 64);
    std::string digest = sha256_file_hex(real);
    if (!digest.empty()) store.write_memo(memo, digest + "\n");
    return digest;
}

} // namespace toolkit
