/*
 * Wraps a descriptor so that it is closed once, and provides create, write and read helpers that
 * loop over interrupted or partial system calls and report failure as the system's reason in text
 * rather than by throwing.
 */
#include "common/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace toolkit {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor already held before taking the other's, so none leaks; the self
        // check keeps a self-move from closing its own descriptor.
        reset();
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string UniqueFd::close() {
    if (fd_ < 0) return std::string();
    // Linux releases the descriptor even when close fails, so it is never retried.
    int rc = ::close(release());
    // A close interrupted by EINTR is reported as success, since the descriptor is already
    // released.
    return rc == 0 || errno == EINTR ? std::string() : std::strerror(errno);
}

NewFile create_new_file(const std::string& name, mode_t mode) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return {UniqueFd(), std::strerror(errno)};
    return {UniqueFd(fd), std::string()};
}

std::string write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        // A write that takes no bytes would loop forever, so it is reported as a full device.
        if (n == 0) return std::strerror(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::string();
}

std::optional<std::size_t> read_up_to(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace toolkit
