#pragma once
// The files a run reads, as the scan, the plan and the compile cache's key ask about them. Each
// directory is listed once, so that the many names looked for in vain (include files and module
// files in every directory of a search path) cost no system call each; and each file is read and
// digested once for as long as it cannot have changed, so that a module file that 300 sources use
// is digested once, not 300 times.
//
// A remembered digest is used only while the file's status (device, inode, mode, size,
// modification and change times) is the one it had when it was read, and only when the file had
// settled then (cache/file_digest.hpp): a file written just before it was read (and so perhaps
// again within the same tick, keeping every time) is read again whenever it is asked for, until
// it has settled.
//
// A listing holds the names its directory had when it was listed and those the run has written
// into it since (written()); a directory that a compile may have written into is listed again
// when next asked (changed()). Only regular files are read: anything else counts as absent.
//
// The sources are read and scanned on every processor at once, so any thread may ask: one mutex
// guards what is remembered, and the reading and digesting are done outside it, so that threads
// wait for one another only to look a name up. A directory is listed under the mutex, so that it
// is listed once however many threads ask for it first. Two threads that read one file at once
// both read it; what either remembers is used only while the file's status is the same.
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cache/file_digest.hpp"

namespace toolkit {

struct FileDigest {
    bool found = false;                    // a regular file that could be read
    std::array<std::uint8_t, 32> sha256{}; // of its bytes
    std::uint64_t size = 0;
    bool reads_clock = false; // it names __TIME__, __DATE__ or __TIMESTAMP__
};

class InputFiles {
  public:
    using Clock = WallClock;

    // clock: the wall clock file times are compared with (the real one when none is given).
    explicit InputFiles(Clock clock = {});

    // Whether path may name an entry of its directory: false only when the directory's listing
    // does not hold the name (or the directory does not exist).
    bool may_exist(const std::string& path);
    // The bytes of the regular file at path, which are digested on the way; nothing when there
    // is none or it cannot be read.
    std::optional<std::string> read(const std::string& path);
    // The digest of the file at path as it is now. With use_listing, a name its directory's
    // listing does not hold is absent without a look; without, the file itself is looked at.
    FileDigest digest(const std::string& path, bool use_listing = true);

    // The regular file at path held bytes when it was read elsewhere (a cache hit compared it with
    // an entry's): status as fstat gave it before the bytes were read, read_at a moment before
    // the file was opened. Its digest is remembered as if it had been read here.
    void read_elsewhere(const std::string& path, const struct stat& status, timespec read_at,
                        std::string_view bytes);

    // This run wrote the file at path: its directory's listing holds it from now on, and it is
    // read again when next asked for.
    void written(const std::string& path);
    // Something this run does not name (a compile) may have written into the directory.
    void changed(const std::string& dir);

    // How many files have been read and how many directories listed, for the tests.
    std::size_t files_read() const { return files_read_; }
    std::size_t directories_listed() const { return directories_listed_; }

  private:
    struct Listing {
        bool known = false; // false when the directory could not be listed: ask the file itself
        std::set<std::string> names;
    };
    struct Remembered {
        struct stat status {};
        FileDigest digest;
    };

    // With mutex_ held.
    const Listing& listing_of(const std::string& dir);
    bool listed(const std::string& path);

    std::optional<std::string> read_and_remember(const std::string& path, FileDigest& digest);

    const Clock clock_;
    std::mutex mutex_;                          // guards the two maps
    std::map<std::string, Listing> listings_;   // by directory, as normalised
    std::map<std::string, Remembered> settled_; // digests that may be used again, by path
    std::atomic<std::size_t> files_read_ = 0;
    std::atomic<std::size_t> directories_listed_ = 0;
};

} // namespace toolkit
