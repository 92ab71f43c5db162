#pragma once
// The compile cache as a compile sees it: a source whose inputs are unchanged since an earlier
// compile gets that compile's object, module files and messages back instead of being compiled
// again. The parts: the settings from the environment (cache_settings.hpp), the key
// (cache_key.hpp), the entry's file (cache_entry.hpp) and the store with its eviction
// (cache_store.hpp), and the remote store behind it that machines share (remote_store.hpp).
#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache_entry.hpp"
#include "cache/cache_settings.hpp"
#include "cache/cache_store.hpp"
#include "cache/remote_store.hpp"
#include "front_end/cache_key.hpp"

namespace toolkit {

// Where one compile's outputs go.
struct CompileOutputs {
    std::string object;     // "" when the compile writes none (-syn)
    std::string module_dir; // where gfortran writes its module files
};

// A module file a restore found holding the entry's bytes already, and so left alone.
struct UnchangedFile {
    std::string path;
    struct stat status {}; // as it was when its bytes were read
    timespec read_at{};    // a moment before it was opened
    std::size_t module;    // its place in the entry's module files
};

// What a restore did with the files of an entry.
struct RestoredFiles {
    std::vector<std::string> written;
    std::vector<UnchangedFile> unchanged;
};

class CompileCache {
  public:
    // A cache as the settings say, for compiles by gfortran of the files as files has them. When
    // the directory cannot be made or written, or the compiler cannot be identified, the cache is
    // off (with one warning when the directory is at fault). remote: the shared store asked on a
    // local miss and given every fresh compile (none: the local cache alone).
    CompileCache(const CacheSettings& settings, const std::string& gfortran, InputFiles& files,
                 std::unique_ptr<RemoteCache> remote = nullptr);

    bool on() const { return store_.on(); }
    bool has_remote() const { return remote_ && remote_->on(); }

    // The compile's key (the modules it uses must be built by now): "" when the cache is off
    // (why_not: off) or the compile cannot be cached (why_not says why).
    std::string key(const CompileInputs& inputs, CacheLookup& why_not) const;
    // Asks the remote, in one round that also sends the entries queued for it, for those of the
    // keys that have no local entry; what it holds waits for take_fetched.
    void prefetch(const std::vector<std::string>& keys);
    // The file the remote gave for the key, taken from those prefetch brought.
    std::optional<std::string> take_fetched(const std::string& key);
    // Looks the key up, and on a local miss checks the remote's file for it when one is given:
    // remote_hit when it is a whole entry for this key. Safe on any thread, beside other lookups
    // and restores.
    CacheLookup lookup(const std::string& key, CacheEntry& entry,
                       const std::optional<std::string>& remote_file = std::nullopt) const;
    // Copies a remote hit's file into the local store.
    void keep_remote_hit(const std::string& key, const std::string& remote_file);
    // Sends what is still queued for the remote.
    void flush_remote();
    // "cache hit", "cache miss: <why>" or "cache off: <why>".
    std::string describe(CacheLookup result) const;

    // Writes the entry's object and module files where the compile would write them, with the
    // mode a compile gives a new file, and tells in files those it wrote and the module files
    // that held the entry's bytes already; false when a file cannot be written (the source is
    // then compiled). Safe on any thread, beside lookups and other restores of other outputs. The
    // entry's messages are the caller's to print.
    bool restore(const CacheEntry& entry, const CompileOutputs& outputs,
                 RestoredFiles& files) const;
    // Stores a successful compile: its messages, its object as written and its module files,
    // when its inputs still give the key they gave before it: a file edited while it compiled is
    // not stored under the key of its old text.
    void store(const std::string& key, const CompileInputs& inputs, std::string messages,
               std::vector<CachedFile> module_files, const CompileOutputs& outputs);

  private:
    CacheStore store_;
    KeyBasis basis_;
    InputFiles& files_;
    std::unique_ptr<RemoteCache> remote_;
    std::map<std::string, std::string> fetched_; // by key, until looked up
};

} // namespace toolkit
