#pragma once
// Files a tool creates: always new (O_EXCL, so never one opened over an existing name or through
// a symbolic link planted in its place) and written through the descriptor that created them.
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace toolkit {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();
    // Closes the descriptor: "" or the system's reason (a failed close can lose written data).
    std::string close();

  private:
    int fd_ = -1;
};

struct NewFile {
    UniqueFd fd;
    std::string error; // the system's reason when the file could not be created
};

// Creates name for writing; it must not exist (EEXIST when it does, whatever it is).
NewFile create_new_file(const std::string& name, mode_t mode);

// Writes every byte: "" or the system's reason.
std::string write_all(int fd, std::string_view bytes);

// Reads until size bytes are in or the file ends: how many were read, or nothing on an error.
std::optional<std::size_t> read_up_to(int fd, char* into, std::size_t size);

} // namespace toolkit
