/*
 * Keeps cache entries as files under a versioned root, spread into bucket directories by the key's
 * first character, beside a directory of compiler memos. The constructor makes these directories
 * and publishes an empty probe file; any failure records a reason and leaves root_ unset. lookup
 * reads and decodes an entry, then touches it so eviction treats it as recently used. store
 * publishes an entry atomically and remembers its bucket. The destructor trims only those
 * remembered buckets, each to an equal share of the size limit, oldest entries first.
 */
#include "front_end/cache_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

constexpr std::string_view ENTRY_SUFFIX = ".entry";
// Shared temporaries older than this are taken to be left by a writer that stopped, and
// trim_bucket removes them.
constexpr std::time_t ABANDONED_TEMP_SECONDS = 3600;
constexpr mode_t ENTRY_MODE = 0644;

// Writes the bytes under a temporary name no other writer of the store picks, and renames them
// onto path; "" or why it failed.
std::string publish(const std::string& path, std::string_view bytes) {
    return write_file_atomically(path, bytes, ENTRY_MODE, TempScope::shared).error;
}

std::string make_directory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return std::string();
    return std::strerror(errno);
}

// The cache directory with every missing parent: on a new account even ~/.cache may not exist.
std::string make_directories(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // Even when creation reports no error, the path is checked: an existing non-directory there
    // gives ENOTDIR.
    if (!error && !std::filesystem::is_directory(dir, error) && !error)
        return std::strerror(ENOTDIR);
    return error ? std::strerror(error.value()) : std::string();
}

struct BucketFile {
    std::string path;
    std::uint64_t size;
    timespec used;
};

// Orders by last use, seconds first and then nanoseconds, so sorting puts the least recently used
// entry first.
bool older(const BucketFile& a, const BucketFile& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
}

bool is_abandoned_temp(const std::string& name, const struct stat& info) {
    return name.find(SHARED_TEMP_MARK) != std::string::npos &&
           std::time(nullptr) - info.st_mtim.tv_sec > ABANDONED_TEMP_SECONDS;
}

} // namespace

CacheStore::CacheStore(const CacheSettings& settings)
    : size_limit_(settings.size_limit), off_reason_(settings.off_reason) {
    if (settings.dir.empty()) return;
    std::string root = join_path(settings.dir, "v1");
    memo_dir_ = join_path(root, "compilers");
    std::string failure = make_directories(settings.dir);
    for (const std::string& dir : {root, memo_dir_})
        if (failure.empty()) failure = make_directory(dir);
    // Proves a file can actually be published into the root, not only that the directories exist;
    // it is the last check before root_ is set.
    if (failure.empty()) failure = publish(join_path(root, "probe"), "");
    if (!failure.empty()) {
        off_reason_ = "cannot write the cache directory " + settings.dir;
        print_warning("cannot write the compile cache " + settings.dir + " (" + failure +
                      "); compiling every source");
        return;
    }
    root_ = root;
}

CacheStore::~CacheStore() {
    // An equal share per bucket: a limit of 1000 bytes over 10 buckets leaves 100 for each.
    std::uint64_t budget = size_limit_ / CACHE_BUCKETS;
    for (const std::string& bucket : stored_buckets_)
        trim_bucket(bucket, budget);
}

void CacheStore::turn_off(const std::string& reason) {
    root_.clear();
    off_reason_ = reason;
}

std::string CacheStore::bucket_dir(const std::string& key) const {
    // Callers reject an empty key before this, so there is always a first character to take.
    return join_path(root_, key.substr(0, 1));
}

std::string CacheStore::entry_path(const std::string& key) const {
    return join_path(bucket_dir(key), key + std::string(ENTRY_SUFFIX));
}

CacheLookup CacheStore::lookup(const std::string& key, CacheEntry& entry) const {
    if (!on()) return CacheLookup::off;
    if (key.empty()) return CacheLookup::no_key;
    std::string path = entry_path(key);
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) return CacheLookup::no_entry;
    std::optional<CacheEntry> decoded = decode_entry(key, *bytes);
    if (!decoded) return CacheLookup::damaged_entry;
    entry = std::move(*decoded);
    // Sets both times to now; the modification time is what trim_bucket sorts by.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0); // recently used: evicted last
    return CacheLookup::hit;
}

void CacheStore::store(const std::string& key, const CacheEntry& entry) {
    if (!on() || key.empty()) return;
    std::string bucket = bucket_dir(key);
    if (make_directory(bucket).empty() &&
        publish(entry_path(key), encode_entry(key, entry)).empty()) {
        stored_buckets_.insert(bucket);
        return;
    }
    // One warning per store, however many stores fail.
    if (!warned_) print_warning("cannot store in the compile cache " + root_);
    warned_ = true;
}

void trim_bucket(const std::string& bucket_dir, std::uint64_t budget) {
    DIR* dir = opendir(bucket_dir.c_str());
    if (dir == nullptr) return;
    std::vector<BucketFile> entries;
    std::uint64_t total = 0;
    while (const dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        std::string path = join_path(bucket_dir, name);
        struct stat info {};
        // Skips names starting with a dot, anything stat cannot read and anything that is not a
        // regular file.
        if (name[0] == '.' || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (is_abandoned_temp(name, info)) {
            std::remove(path.c_str());
        } else if (name.ends_with(ENTRY_SUFFIX)) {
            entries.push_back({path, static_cast<std::uint64_t>(info.st_size), info.st_mtim});
            total += static_cast<std::uint64_t>(info.st_size);
        }
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), older);
    for (const BucketFile& entry : entries) {
        // Stops as soon as the rest fits: entries of 40, 30 and 50 bytes (120) against a budget of
        // 70 lose the 40 (80 left), then the 30 (50 left), and the 50 stays.
        if (total <= budget) break;
        // The total drops whether or not this removal succeeds.
        std::remove(entry.path.c_str()); // another build may have removed it already
        total -= entry.size;
    }
}

} // namespace toolkit
