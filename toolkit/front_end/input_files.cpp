/*
 * Keeps directory listings and file digests for a run behind one mutex. listing_of lists each
 * normalised directory on its first ask, and listed and may_exist answer name questions from that
 * listing. read_and_remember reads and digests a regular file. It keeps the digest in settled_
 * with its fstat status only when settled_before accepts that status for the read time. digest
 * reuses an entry while stat still matches it and reads afresh otherwise, while written, changed
 * and read_elsewhere keep both maps in step with writes.
 */
#include "front_end/input_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/file_names.hpp"
#include "common/new_file.hpp"
#include "common/sha256.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Any differing field, nanoseconds included, makes a remembered digest unusable.
bool same_status(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
           a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
           same_time(a.st_ctim, b.st_ctim);
}

// The preprocessor puts the time of the compile in for these: no two compiles are alike.
bool reads_the_clock(std::string_view bytes) {
    // A plain substring search, so a mention in a comment counts too.
    for (std::string_view macro : {"__TIME__", "__DATE__", "__TIMESTAMP__"})
        if (bytes.find(macro) != std::string_view::npos) return true;
    return false;
}

FileDigest digest_of(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return {true, hash.finish(), bytes.size(), reads_the_clock(bytes)};
}

// The directory a listing is kept under: "src/", "./src" and "src" are one.
std::string normal_directory(std::string dir) {
    // "././src//" becomes "src", "./" becomes "." and "/" stays "/".
    while (dir.starts_with("./"))
        dir.erase(0, 2);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir.empty() ? "." : dir;
}

} // namespace

InputFiles::InputFiles(Clock clock) : clock_(std::move(clock)) {}

const InputFiles::Listing& InputFiles::listing_of(const std::string& dir) {
    // An existing entry, even one not known, is returned without listing again until changed()
    // erases it.
    auto [at, fresh] = listings_.try_emplace(dir);
    Listing& listing = at->second;
    if (!fresh) return listing;
    ++directories_listed_;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) {
        // A directory that is not there holds nothing; one that cannot be read is asked name by
        // name.
        listing.known = errno == ENOENT || errno == ENOTDIR;
        return listing;
    }
    while (const dirent* entry = readdir(stream))
        listing.names.insert(entry->d_name);
    closedir(stream);
    listing.known = true;
    return listing;
}

bool InputFiles::listed(const std::string& path) {
    std::string name = final_component(path);
    // These are never ruled out by a listing.
    if (name.empty() || name == "." || name == "..") return true;
    const Listing& listing = listing_of(normal_directory(directory_part(path)));
    // An unreadable directory rules nothing out.
    return !listing.known || listing.names.count(name) != 0;
}

bool InputFiles::may_exist(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return listed(path);
}

std::optional<std::string> InputFiles::read_and_remember(const std::string& path,
                                                         FileDigest& digest) {
    // A failed read returns a digest with found false.
    digest = FileDigest{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropped before reading, so a failed or unsettled read leaves no older digest behind.
        settled_.erase(path);
    }
    // Taken before the open, so the file's times are judged against a moment no later than its
    // read.
    timespec read_at = wall_clock_now(clock_);
    // Not blocking on a FIFO: only a regular file is read.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    ++files_read_;
    // The status is taken before the bytes: a write in between leaves a status that is not
    // met again, never old bytes under a new status.
    std::string bytes;
    if (!read_open_file_into(fd.get(), status, bytes)) return std::nullopt;
    digest = digest_of(bytes);
    // An unsettled file is not remembered and is read again on every ask.
    if (settled_before(status, read_at)) {
        std::lock_guard<std::mutex> lock(mutex_);
        settled_[path] = {status, digest};
    }
    return bytes;
}

void InputFiles::read_elsewhere(const std::string& path, const struct stat& status,
                                timespec read_at, std::string_view bytes) {
    // The size must match so the status describes exactly these bytes.
    bool remembered = S_ISREG(status.st_mode) &&
                      static_cast<std::uint64_t>(status.st_size) == bytes.size() &&
                      settled_before(status, read_at);
    FileDigest digest = remembered ? digest_of(bytes) : FileDigest{}; // outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased first, so an unsettled read also clears any older entry.
    settled_.erase(path);
    if (remembered) settled_[path] = {status, digest};
}

std::optional<std::string> InputFiles::read(const std::string& path) {
    FileDigest digest;
    return read_and_remember(path, digest);
}

FileDigest InputFiles::digest(const std::string& path, bool use_listing) {
    std::optional<Remembered> known;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // listed needs mutex_, so the listing check is made inside this lock.
        if (use_listing && !listed(path)) return FileDigest{};
        if (auto found = settled_.find(path); found != settled_.end()) known = found->second;
    }
    if (known) {
        struct stat status {};
        // A failed stat or any changed field falls through to a fresh read.
        if (stat(path.c_str(), &status) == 0 && same_status(status, known->status))
            return known->digest;
    }
    FileDigest digest;
    read_and_remember(path, digest);
    return digest;
}

void InputFiles::written(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    settled_.erase(path);
    auto listing = listings_.find(normal_directory(directory_part(path)));
    // A directory not yet listed picks the name up when it is first listed.
    if (listing != listings_.end()) listing->second.names.insert(final_component(path));
}

void InputFiles::changed(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased, so the next ask lists the directory again.
    listings_.erase(normal_directory(dir));
}

} // namespace toolkit
