// A build without hiredis: there is no Redis store, and asking for one says so.
#include "cache/redis_store.hpp"

namespace toolkit {

std::unique_ptr<RemoteStore> open_redis_store(const RemoteAddress&) {
    return nullptr;
}

} // namespace toolkit
