/*
 * Wraps a RemoteStore connection so that local misses are looked up and fresh entries written in
 * shared rounds. store queues writes, and fetch or flush sends them through round, which passes
 * the queued writes and any reads to the store in one exchange. The first failure of a round,
 * including an answer of the wrong length, goes to fail, which drops the store and the queue, so
 * on() turns false and every later call does nothing. The destructor flushes, so writes still
 * queued go out if the store is on.
 */
#include "cache/remote_store.hpp"

#include <utility>

#include "cache/cache_entry.hpp"
#include "common/messages.hpp"

namespace toolkit {

namespace {

// Queued writes are sent before they hold more than this in memory.
constexpr std::uint64_t MAX_QUEUED_BYTES = std::uint64_t{16} << 20;

} // namespace

// The names carry ENTRY_FORMAT_VERSION, so an entry written in another format is never found under
// this version's names: key "ab" becomes "kovra:entry", the version, ":ab".
std::string remote_name(const std::string& key) {
    return "kovra:entry" + std::string(ENTRY_FORMAT_VERSION) + ":" + key;
}

RemoteCache::RemoteCache(const RemoteSettings& settings, std::unique_ptr<RemoteStore> store)
    : store_(std::move(store)), shown_(settings.address ? settings.address->shown : ""),
      ttl_seconds_(settings.ttl_seconds), read_only_(settings.read_only) {
    if (settings.address && !store_)
        print_warning("KOVRA_CACHE_REMOTE is set, but this build has no Redis support (it was "
                      "built without hiredis); no remote cache");
}

RemoteCache::~RemoteCache() {
    flush();
}

void RemoteCache::fail(const std::string& why) {
    print_warning("the remote cache " + shown_ + " is not used for the rest of this build (" + why +
                  ")");
    store_.reset();
    queued_.clear();
}

RemoteRound RemoteCache::round(const std::vector<std::string>& reads) {
    // Every round, even one made for reads, carries all queued writes; the queue is emptied before
    // the exchange, so each write is sent at most once.
    std::vector<RemoteWrite> writes = std::exchange(queued_, {});
    queued_bytes_ = 0;
    RemoteRound answer = store_->exchange(writes, ttl_seconds_, reads);
    // An answer that reports success with a count of values other than the count of names counts
    // as a failure, which keeps fetch's indexing of values by key position in range.
    if (answer.failure.empty() && answer.values.size() != reads.size())
        answer.failure = "it answered " + std::to_string(answer.values.size()) + " of " +
                         std::to_string(reads.size()) + " reads";
    if (!answer.failure.empty()) fail(answer.failure);
    return answer;
}

std::map<std::string, std::string> RemoteCache::fetch(const std::vector<std::string>& keys) {
    std::map<std::string, std::string> found;
    if (!on() || keys.empty()) return found;
    std::vector<std::string> names;
    for (const std::string& key : keys)
        names.push_back(remote_name(key));
    RemoteRound answer = round(names);
    if (!answer.failure.empty()) return found;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (answer.values[i]) found[keys[i]] = std::move(*answer.values[i]);
    return found;
}

void RemoteCache::store(const std::string& key, std::string bytes) {
    if (!writes() || key.empty()) return;
    queued_bytes_ += bytes.size();
    queued_.push_back({remote_name(key), std::move(bytes)});
    // The entry that takes the total past MAX_QUEUED_BYTES is queued first, so even one entry
    // larger than the limit is still sent, in the same round as the writes before it.
    if (queued_bytes_ > MAX_QUEUED_BYTES) flush();
}

void RemoteCache::flush() {
    if (on() && !queued_.empty()) round({});
}

} // namespace toolkit
