#pragma once
// The digests of files that seldom change (compilers, linkers, the system's libraries),
// remembered in the store's memo files so that each is read once, and the rule that decides when
// what was learnt of a file may be remembered at all.
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <string>

#include "cache/cache_store.hpp"

namespace toolkit {

// The wall clock that file times are compared with; none stands for the real one.
using WallClock = std::function<timespec()>;
timespec wall_clock_now(const WallClock& clock);

// How much older than the moment a file was read its change and modification times must be for
// what was read to be remembered by its status. A write after the reading then moves the change
// time, which no one can set at will; a file written just before it was read could be written
// again within the same timestamp tick (of the kernel's clock or of a file system that keeps
// whole seconds) and keep every time, so what is known of it is not remembered.
inline constexpr time_t SETTLED_SECONDS = 2;
bool settled_before(const struct stat& info, timespec moment);

// The SHA-256 of the file's bytes (its real path's), "" when it cannot be read. Remembered under
// its path, size, inode and times, the change time among them, so that an edit in place is seen
// even when it keeps the size and the modification time; not remembered when the file had not
// settled when it was read. The front end's compiler digests are remembered under the same names.
std::string remembered_digest(const std::string& path, const CacheStore& store,
                              const WallClock& clock = {});

} // namespace toolkit
