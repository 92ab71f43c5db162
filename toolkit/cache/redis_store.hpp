#pragma once
// The remote store on a Redis server, through hiredis: entries are SET with an expiry and read
// with GET, pipelined. It connects at its first round, within a short timeout, and waits at most
// a second for any answer. Built only where hiredis is found; elsewhere there is no such store.
#include <memory>

#include "cache/remote_settings.hpp"
#include "cache/remote_store.hpp"

namespace toolkit {

// Nothing when this build has no Redis support.
std::unique_ptr<RemoteStore> open_redis_store(const RemoteAddress& address);

} // namespace toolkit
