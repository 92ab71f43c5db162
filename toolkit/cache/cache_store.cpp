#include "cache/cache_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
constexpr std::time_t ABANDONED_TEMP_SECONDS = 3600;
// No entry is read beyond this, whatever the size limit: it is held in memory whole.
constexpr std::uint64_t MAX_ENTRY_BYTES = std::uint64_t{1} << 30;
constexpr std::uint64_t MAX_MEMO_BYTES = 4096;

// Writes the bytes under a temporary name no other writer of the store picks, with the store's
// mode whatever the umask, and renames them onto path; "" or why it failed.
std::string publish(const std::string& path, std::string_view bytes, mode_t mode) {
    PendingOutput output(path, mode, TempScope::shared);
    if (!output.error().empty()) return output.error();
    if (chmod(output.temp_name().c_str(), mode) != 0) return std::strerror(errno);
    if (WriteResult written = output.write(bytes); !written) return written.error;
    return output.commit().error;
}

// A directory of the store, made with the trust's mode (setgid and group-writable when shared,
// whatever the umask) when missing; "" or why it cannot be used.
std::string make_directory(const std::string& dir, const CacheTrust& trust) {
    if (mkdir(dir.c_str(), trust.directory_mode()) == 0) {
        if (chmod(dir.c_str(), trust.directory_mode()) != 0) return std::strerror(errno);
    } else if (errno != EEXIST) {
        return std::strerror(errno);
    }
    return trust.directory_problem(dir);
}

// The parents of the cache directory, made when missing: on a new account even ~/.cache may not
// exist.
std::string make_parents(const std::string& dir) {
    std::error_code error;
    std::filesystem::path parent = std::filesystem::path(dir).parent_path();
    if (parent.empty()) return std::string();
    std::filesystem::create_directories(parent, error);
    if (!error && !std::filesystem::is_directory(parent, error) && !error)
        return std::strerror(ENOTDIR);
    return error ? std::strerror(error.value()) : std::string();
}

// The group a shared cache belongs to: the group its directory has, or will get.
gid_t cache_group(const std::string& dir) {
    struct stat info {};
    if (lstat(dir.c_str(), &info) == 0) return info.st_gid;
    std::string parent = std::filesystem::path(dir).parent_path().string();
    if (stat(parent.c_str(), &info) == 0 && (info.st_mode & S_ISGID)) return info.st_gid;
    return getegid();
}

struct BucketFile {
    std::string path;
    std::uint64_t size;
    timespec used;
};

// The value of a hexadecimal digit, or -1.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool older(const BucketFile& a, const BucketFile& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
}

bool is_abandoned_temp(const std::string& name, const struct stat& info) {
    return name.find(SHARED_TEMP_MARK) != std::string::npos &&
           std::time(nullptr) - info.st_mtim.tv_sec > ABANDONED_TEMP_SECONDS;
}

} // namespace

CacheStore::CacheStore(const CacheSettings& settings, CacheUse use)
    : size_limit_(settings.size_limit), off_reason_(settings.off_reason), use_(use),
      trust_(settings.sharing, cache_group(settings.dir)) {
    if (settings.dir.empty()) return;
    std::string root = join_path(settings.dir, "v1");
    memo_dir_ = join_path(root, "compilers");
    std::string failure = make_parents(settings.dir);
    for (const std::string& dir : {settings.dir, root, memo_dir_}) {
        if (!failure.empty()) break;
        failure = make_directory(dir, trust_);
        if (!failure.empty()) failure = dir + ": " + failure;
    }
    if (failure.empty())
        failure = untrusted_ancestor(settings.dir, settings.sharing, cache_group(settings.dir));
    if (!failure.empty()) {
        off_reason_ = "the cache directory " + settings.dir + " cannot be used";
        print_warning(std::string("cannot use the ") + use_.name + " " + settings.dir + " (" +
                      failure + "); " + use_.without);
        return;
    }
    if (std::string why = publish(join_path(root, "probe"), "", trust_.file_mode()); !why.empty()) {
        read_only_ = true;
        print_note(std::string("the ") + use_.name + " " + settings.dir + " is read-only (" + why +
                   "): its entries are used, nothing is stored");
    }
    root_ = root;
}

CacheStore::~CacheStore() {
    std::uint64_t budget = size_limit_ / CACHE_BUCKETS;
    for (const std::string& bucket : stored_buckets_)
        trim_bucket(bucket, budget);
}

void CacheStore::turn_off(const std::string& reason) {
    root_.clear();
    off_reason_ = reason;
}

std::string CacheStore::bucket_dir(const std::string& key) const {
    return join_path(root_, key.substr(0, 1));
}

std::string CacheStore::entry_path(const std::string& key) const {
    return join_path(bucket_dir(key), key + std::string(ENTRY_SUFFIX));
}

std::atomic<bool>* CacheStore::bucket_checked(const std::string& key) const {
    int digit = key.empty() ? -1 : hex_digit_value(key[0]);
    return digit < 0 ? nullptr : &buckets_checked_[static_cast<std::size_t>(digit)];
}

// A bucket is checked once a run: what the check guards against is a bucket that another account
// made or can write, or a link planted in its place, before the run, as whoever can write a
// bucket chooses its entries. Within the run it cannot become one: the directory above it is the
// user's alone (or the sharing group's), as the store checked when it started, so only they could
// replace it; and every entry is still opened without following a link and checked on its
// descriptor to be a regular file of the user's that others cannot write.
CacheLookup CacheStore::check_bucket(const std::string& key) const {
    std::atomic<bool>* checked = bucket_checked(key);
    if (checked && checked->load(std::memory_order_acquire)) return CacheLookup::hit;
    std::string bucket = bucket_dir(key);
    struct stat info {};
    if (lstat(bucket.c_str(), &info) != 0) return CacheLookup::no_entry;
    if (!trust_.directory_problem(info).empty()) return CacheLookup::untrusted_entry;
    if (checked) checked->store(true, std::memory_order_release);
    return CacheLookup::hit;
}

CacheLookup CacheStore::read_entry(const std::string& key, std::string& bytes) const {
    if (!on()) return CacheLookup::off;
    if (key.empty()) return CacheLookup::no_key;
    if (CacheLookup bucket = check_bucket(key); bucket != CacheLookup::hit) return bucket;
    std::string problem;
    std::uint64_t limit = std::min(MAX_ENTRY_BYTES, size_limit_ / CACHE_BUCKETS);
    std::optional<std::string> read = trust_.read_file(entry_path(key), limit, &problem, true);
    if (!read)
        return problem == std::strerror(ENOENT) ? CacheLookup::no_entry
                                                : CacheLookup::untrusted_entry;
    bytes = std::move(*read);
    return CacheLookup::hit;
}

CacheLookup CacheStore::lookup(const std::string& key, CacheEntry& entry) const {
    std::string bytes;
    if (CacheLookup read = read_entry(key, bytes); read != CacheLookup::hit) return read;
    std::optional<CacheEntry> decoded = decode_entry(key, bytes);
    if (!decoded) return CacheLookup::damaged_entry;
    entry = std::move(*decoded);
    return CacheLookup::hit;
}

CacheLookup CacheStore::lookup_parts(const std::string& key, std::string& bytes,
                                     std::vector<EntryPartView>& parts) const {
    if (CacheLookup read = read_entry(key, bytes); read != CacheLookup::hit) return read;
    std::optional<std::vector<EntryPartView>> decoded = decode_part_views(key, bytes);
    if (!decoded) return CacheLookup::damaged_entry;
    parts = std::move(*decoded);
    return CacheLookup::hit;
}

void CacheStore::write_entry(const std::string& key, std::string_view bytes) {
    if (!on() || read_only_ || key.empty()) return;
    std::string bucket = bucket_dir(key);
    std::string failure = make_directory(bucket, trust_);
    if (failure.empty()) {
        if (std::atomic<bool>* checked = bucket_checked(key))
            checked->store(true, std::memory_order_release);
        failure = publish(entry_path(key), bytes, trust_.file_mode());
    }
    if (failure.empty()) {
        stored_buckets_.insert(bucket);
        return;
    }
    if (!warned_)
        print_warning(std::string("cannot store in the ") + use_.name + " " + bucket + " (" +
                      failure + ")");
    warned_ = true;
}

void CacheStore::store(const std::string& key, const CacheEntry& entry) {
    if (on() && !read_only_ && !key.empty()) write_entry(key, encode_entry(key, entry));
}

bool CacheStore::has_entry(const std::string& key) const {
    struct stat info {};
    return on() && !key.empty() && lstat(entry_path(key).c_str(), &info) == 0;
}

void CacheStore::store_encoded(const std::string& key, std::string_view bytes) {
    write_entry(key, bytes);
}

void CacheStore::store_parts(const std::string& key, const std::vector<EntryPart>& parts) {
    if (on() && !read_only_ && !key.empty()) write_entry(key, encode_parts(key, parts));
}

std::optional<std::string> CacheStore::read_memo(const std::string& name) const {
    if (!on()) return std::nullopt;
    return trust_.read_file(join_path(memo_dir_, name), MAX_MEMO_BYTES);
}

void CacheStore::write_memo(const std::string& name, std::string_view bytes) const {
    if (on() && !read_only_) publish(join_path(memo_dir_, name), bytes, trust_.file_mode());
}

void trim_bucket(const std::string& bucket_dir, std::uint64_t budget) {
    // Never through a link: a bucket linked to someone's directory would empty it.
    int fd = open(bucket_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    std::vector<BucketFile> entries;
    std::uint64_t total = 0;
    while (const dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        std::string path = join_path(bucket_dir, name);
        struct stat info {};
        if (name[0] == '.' || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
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
        if (total <= budget) break;
        std::remove(entry.path.c_str()); // another build may have removed it already
        total -= entry.size;
    }
}

} // namespace toolkit
