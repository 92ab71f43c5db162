#pragma once
// The digests of files that seldom change (compilers, linkers, the system's libraries),
// remembered in the store's memo files so that each is read once.
#include <string>

#include "cache/cache_store.hpp"

namespace toolkit {

// The SHA-256 of the file's bytes (its real path's), "" when it cannot be read. Remembered under
// its path, size, inode and times, the change time among them, so that an edit in place is seen
// even when it keeps the size and the modification time. The front end's compiler digests are
// remembered under the same names.
std::string remembered_digest(const std::string& path, const CacheStore& store);

} // namespace toolkit
