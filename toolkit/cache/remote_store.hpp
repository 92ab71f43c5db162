#pragma once
// A store of cache entries shared by many machines, behind the local cache: a local miss asks it,
// and a fresh compile is written to it. The entries are the local cache's own files (the entry
// format and its checksum), under names that carry the format's version. The remote can only make
// a build faster: it is asked in pipelined rounds, and at its first failure (down, slow, refusing)
// it is off for the rest of the run, with one warning that never shows a password.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/remote_settings.hpp"

namespace toolkit {

struct RemoteWrite {
    std::string name;
    std::string bytes;
};

struct RemoteRound {
    std::vector<std::optional<std::string>> values; // one per name read; nothing where none
    std::string failure;                            // "" when the round succeeded
};

// The connection to the server: one round trip sends the writes (each living ttl_seconds) and
// the reads together and waits for every answer, within a bound on each wait.
class RemoteStore {
  public:
    virtual ~RemoteStore() = default;
    virtual RemoteRound exchange(const std::vector<RemoteWrite>& writes, std::uint64_t ttl_seconds,
                                 const std::vector<std::string>& reads) = 0;
};

// The name of an entry's key in the remote store.
std::string remote_name(const std::string& key);

class RemoteCache {
  public:
    // store: none when this build has no client for the address's kind of server (one warning).
    RemoteCache(const RemoteSettings& settings, std::unique_ptr<RemoteStore> store);
    ~RemoteCache(); // sends what is still queued
    RemoteCache(const RemoteCache&) = delete;
    RemoteCache& operator=(const RemoteCache&) = delete;

    bool on() const { return store_ != nullptr; }
    bool writes() const { return on() && !read_only_; }

    // The stored bytes of those of the keys the remote holds, in one round that also sends the
    // queued writes; nothing when it is off or fails.
    std::map<std::string, std::string> fetch(const std::vector<std::string>& keys);
    // Queues an entry for the next round (sent at once when much is queued); nothing when the
    // remote is off or only read.
    void store(const std::string& key, std::string bytes);
    // Sends the queued writes.
    void flush();

  private:
    RemoteRound round(const std::vector<std::string>& reads);
    void fail(const std::string& why);

    std::unique_ptr<RemoteStore> store_;
    std::string shown_;
    std::uint64_t ttl_seconds_;
    bool read_only_;
    std::vector<RemoteWrite> queued_;
    std::uint64_t queued_bytes_ = 0;
};

} // namespace toolkit
