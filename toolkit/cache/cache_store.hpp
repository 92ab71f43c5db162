#pragma once
// Where the compile cache keeps its entries: <dir>/v1/<first hex digit of the key>/<key>.entry.
// Each entry is written under a temporary name and renamed, so that builds running at once, on
// one machine or several sharing the directory, never read half an entry; a hit marks its entry
// used (unless it was marked within the hour), and at the end of a run each bucket stored into is
// trimmed to its share of the size limit, least recently used entries first. The store trusts its
// files only as cache_trust.hpp says: a store it cannot trust is off, with one warning; one it
// cannot write is still read.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache_entry.hpp"
#include "cache/cache_settings.hpp"
#include "cache/cache_trust.hpp"

namespace toolkit {

constexpr int CACHE_BUCKETS = 16;

enum class CacheLookup {
    hit,
    remote_hit, // from the remote store, copied into this one
    no_entry,
    damaged_entry,
    untrusted_entry,
    no_key,
    reads_clock,
    unfollowed_include,
    off
};

// What the store's messages call the cache, and what the tool does when it cannot use it.
struct CacheUse {
    const char* name = "compile cache";
    const char* without = "compiling every source";
};

class CacheStore {
  public:
    // A store in settings.dir, made with its parents when missing. When it cannot be made or
    // trusted the store is off, with one warning; when it cannot be written it is read-only,
    // with one note.
    explicit CacheStore(const CacheSettings& settings, CacheUse use = {});
    ~CacheStore(); // trims the buckets this run stored into
    CacheStore(const CacheStore&) = delete;
    CacheStore& operator=(const CacheStore&) = delete;

    bool on() const { return !root_.empty(); }
    const std::string& off_reason() const { return off_reason_; }
    void turn_off(const std::string& reason);

    bool read_only() const { return read_only_; }

    // Small files of the cache's own (the compilers' digests), by name; read as entries are.
    std::optional<std::string> read_memo(const std::string& name) const;
    void write_memo(const std::string& name, std::string_view bytes) const;

    CacheLookup lookup(const std::string& key, CacheEntry& entry) const;
    void store(const std::string& key, const CacheEntry& entry);
    // Whether a file stands under the key's name, unread: a cheap guess at a hit.
    bool has_entry(const std::string& key) const;
    // Stores an entry's file as encode_entry or encode_parts made it.
    void store_encoded(const std::string& key, std::string_view bytes);
    // The same for an entry of any tool's result, as parts: views into bytes, which holds the
    // entry's file, checked whole, on a hit.
    CacheLookup lookup_parts(const std::string& key, std::string& bytes,
                             std::vector<EntryPartView>& parts) const;
    void store_parts(const std::string& key, const std::vector<EntryPart>& parts);

  private:
    std::string entry_path(const std::string& key) const;
    std::string bucket_dir(const std::string& key) const;
    CacheLookup read_entry(const std::string& key, std::string& bytes) const;
    // hit when the key's bucket exists and is trusted, else why its entry cannot be read.
    CacheLookup check_bucket(const std::string& key) const;
    // Whether the key's bucket was found trusted this run, for a key whose bucket is one of the
    // CACHE_BUCKETS (nullptr: the bucket is checked every time).
    std::atomic<bool>* bucket_checked(const std::string& key) const;
    void write_entry(const std::string& key, std::string_view bytes);

    std::string root_; // <dir>/v1, "" when off
    std::string memo_dir_;
    std::uint64_t size_limit_;
    std::string off_reason_;
    std::set<std::string> stored_buckets_;
    CacheUse use_;
    bool warned_ = false;
    bool read_only_ = false;
    CacheTrust trust_;
    mutable std::array<std::atomic<bool>, CACHE_BUCKETS> buckets_checked_{};
};

// Removes the oldest entries of one bucket until the rest fit in budget bytes, and temporary
// files that writers left behind long ago.
void trim_bucket(const std::string& bucket_dir, std::uint64_t budget);

} // namespace toolkit
