#include "front_end/build_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/messages.hpp"

namespace toolkit {

namespace {
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(50);

// Whether the locked descriptor is still the file under the lock's name: the build before may
// have removed the file (and a third build made a new one) while this one waited for it.
bool still_named(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

UniqueFd open_lock_file(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.valid() && (errno == EACCES || errno == EROFS))
        fd = UniqueFd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    return fd;
}
} // namespace

BuildLock::BuildLock(const std::string& dir)
    : path_(dir.empty() ? std::string(BUILD_LOCK_NAME) : join_path(dir, BUILD_LOCK_NAME)) {
    bool said = false;
    for (;;) {
        UniqueFd fd = open_lock_file(path_);
        if (!fd.valid()) return;
        // Polled rather than blocking, so that an interrupt ends the wait.
        while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (!said) print_note("waiting for another build in " + (dir.empty() ? "." : dir));
            said = true;
            end_if_interrupted();
            std::this_thread::sleep_for(RETRY_PAUSE);
        }
        if (still_named(fd.get(), path_)) {
            fd_ = std::move(fd);
            remember_temporary(path_); // an interrupted build removes it too
            return;
        }
    }
}

BuildLock::~BuildLock() {
    if (!fd_.valid()) return;
    // Removed while still held: a build that waits on it then finds it gone and makes a new one.
    unlink(path_.c_str());
    forget_temporary(path_);
}

} // namespace toolkit
