#pragma once
// The compile cache: a source whose inputs are unchanged since an earlier compile gets that
// compile's object, module files and messages back instead of being compiled again.
//
// An entry's key is the SHA-256 of everything that decides the compile's outputs: gfortran's
// arguments, the compiler's identity (its version line and the bytes of gfortran and f951), the
// working directory, the source and every file it includes, and every module file it may read.
// Entries live in <dir>/v1/<first hex digit of the key>/<key>.entry; each is written under a
// temporary name and renamed, ends with a checksum of its bytes, and is touched on a hit so that
// eviction (oldest first, per bucket) keeps what is used.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/compile_jobs.hpp"

namespace toolkit {

constexpr std::uint64_t DEFAULT_CACHE_SIZE = std::uint64_t{5} << 30;
constexpr int CACHE_BUCKETS = 16;

struct CacheSettings {
    std::string dir; // "" when the cache is off
    std::uint64_t size_limit = DEFAULT_CACHE_SIZE;
    std::string off_reason;            // why it is off
    std::vector<std::string> warnings; // about the variables themselves
};

// The cache's settings from KOVRA_CACHE, KOVRA_CACHE_DIR, XDG_CACHE_HOME, HOME, KOVRA_CACHE_SIZE.
using EnvironmentLookup = std::function<const char*(const char* name)>;
CacheSettings cache_settings(const EnvironmentLookup& getenv);

// "4096", "512K", "2M", "5G", "1T" (binary multiples; "KiB", "GB" ... accepted too).
std::optional<std::uint64_t> parse_cache_size(std::string_view text);

struct CachedFile {
    std::string name; // a module file's name in the module directory ("m.mod", "p@s.smod")
    std::string bytes;
    bool operator==(const CachedFile&) const = default;
};

struct CacheEntry {
    std::string messages;              // what gfortran printed
    std::optional<std::string> object; // none under -syn
    std::vector<CachedFile> module_files;
    bool operator==(const CacheEntry&) const = default;
};

std::string encode_entry(std::string_view key, const CacheEntry& entry);
// Nothing when the bytes are not a whole, undamaged entry for this key.
std::optional<CacheEntry> decode_entry(std::string_view key, std::string_view bytes);

// Removes the oldest entries of one bucket until the rest fit in budget bytes, and temporary
// files that writers left behind long ago.
void trim_bucket(const std::string& bucket_dir, std::uint64_t budget);

enum class CacheLookup { hit, no_entry, damaged_entry, no_key, off };

class CompileCache {
  public:
    // A cache in settings.dir for compiles by gfortran. When the directory cannot be made or
    // written, or the compiler cannot be identified, the cache is off (with one warning when the
    // directory is at fault).
    CompileCache(const CacheSettings& settings, const std::string& gfortran);
    ~CompileCache(); // trims the buckets this run stored into
    CompileCache(const CompileCache&) = delete;
    CompileCache& operator=(const CompileCache&) = delete;

    bool on() const { return !root_.empty(); }
    const std::string& off_reason() const { return off_reason_; }
    const std::string& compiler_identity() const { return compiler_identity_; }

    CacheLookup lookup(const std::string& key, CacheEntry& entry) const;
    void store(const std::string& key, const CacheEntry& entry);

  private:
    std::string entry_path(const std::string& key) const;
    std::string bucket_dir(const std::string& key) const;
    void turn_off(const std::string& reason);

    std::string root_; // <dir>/v1, "" when off
    std::uint64_t size_limit_;
    std::string off_reason_;
    std::string compiler_identity_;
    std::set<std::string> stored_buckets_;
    bool warned_ = false;
};

// The identity of the compiler at path gfortran: its version line and the digests of its binary
// and of f951; "" when it cannot be found out. Digests are remembered in memo_dir by each file's
// path, size and modification time.
std::string compiler_identity(const std::string& gfortran, const std::string& memo_dir);

// How one source's compile goes through the cache.
struct CacheProbe {
    CacheLookup result = CacheLookup::off;
    std::string key; // "" when the compile cannot be cached
    CacheEntry entry;
};

// Computes the source's key (the modules it uses are built by now) and looks it up.
CacheProbe probe_cache(const CompileContext& context, std::size_t job);
std::string describe(CacheLookup result, const CompileCache& cache);

// Writes the entry's object under the record's name and its module files, and prints its
// messages; false when a file cannot be written (the source is then compiled).
bool restore_from_cache(const CompileContext& context, std::size_t job, const CacheEntry& entry);

// The module files one compile writes. "<module>.smod" is written only for a module with
// separate module procedures, so an old one is set aside during the compile: afterwards the file
// is there only when this compile wrote it.
class ModuleFileWatch {
  public:
    ModuleFileWatch(const CompileContext& context, std::size_t job);
    ModuleFileWatch(ModuleFileWatch&& other) noexcept;
    ModuleFileWatch& operator=(ModuleFileWatch&&) = delete;
    ModuleFileWatch(const ModuleFileWatch&) = delete;
    ModuleFileWatch& operator=(const ModuleFileWatch&) = delete;
    ~ModuleFileWatch(); // a watch never settled puts back what it set aside
    // After the compile: the files it wrote (nothing when it failed or an expected file is
    // missing). Puts back what was set aside and not rewritten.
    std::optional<std::vector<CachedFile>> settle(bool compiled);

  private:
    struct SetAside {
        std::string name;
        std::string aside; // "" when there was no such file
    };
    std::string module_dir_;
    std::vector<std::string> required_; // always written by a successful compile
    std::vector<SetAside> optional_;
    bool settled_ = false;
};

// Stores a successful compile: its messages, the object under the record's name, module files.
void store_in_cache(const CompileContext& context, std::size_t job, const std::string& key,
                    std::string messages, std::vector<CachedFile> module_files);

} // namespace toolkit
