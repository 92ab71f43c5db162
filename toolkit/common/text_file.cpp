#include "common/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"

namespace toolkit {

std::optional<std::string> read_whole_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::vector<std::string>> read_lines(const std::string& name) {
    std::optional<std::string> text = read_whole_file(name);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    for (char c : *text) {
        if (c == '\0') continue;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {
constexpr int CREATE_ATTEMPTS = 100;
std::atomic<unsigned> machine_counter{0};
std::atomic<unsigned> shared_counter{0};

std::string unique_suffix() {
    return ".kovtmp" + std::to_string(getpid()) + "_" + std::to_string(machine_counter++);
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}

std::string shared_suffix() {
    static const std::string host = host_name();
    static const unsigned salt = std::random_device{}();
    return std::string(SHARED_TEMP_MARK) + host + "-" + std::to_string(getpid()) + "-" +
           std::to_string(salt) + "-" + std::to_string(shared_counter++);
}

// Creates a new file under a fresh name from make_name; a name that exists already (a file, or
// a symbolic link someone planted) is passed over.
template <class NameMaker>
NewFile create_with_fresh_name(const NameMaker& make_name, mode_t mode, std::string& name) {
    NewFile file;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        name = make_name();
        file = create_new_file(name, mode);
        if (file.fd.valid() || file.error != std::strerror(EEXIST)) break;
    }
    if (file.fd.valid()) remember_temporary(name);
    return file;
}

std::string temporary_directory() {
    if (const char* tmp = std::getenv("TMP"); tmp && is_directory(strip_quotes(tmp)))
        return strip_quotes(tmp);
    return "/tmp";
}
} // namespace

std::string temporary_name(const std::string& target, TempScope scope) {
    if (scope == TempScope::shared) return target + shared_suffix();
    return directory_part(target) + "." + final_component(target) + unique_suffix();
}

PendingOutput::PendingOutput(std::string target, mode_t mode, TempScope scope)
    : target_(std::move(target)) {
    NewFile file = create_with_fresh_name([this, scope] { return temporary_name(target_, scope); },
                                          mode, temp_);
    fd_ = std::move(file.fd);
    error_ = std::move(file.error);
    done_ = !fd_.valid();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::move(other.fd_)),
      error_(std::move(other.error_)), done_(other.done_) {
    other.done_ = true;
}

PendingOutput::~PendingOutput() {
    discard();
}

void PendingOutput::discard() {
    fd_.reset();
    if (done_) return;
    std::remove(temp_.c_str());
    forget_temporary(temp_);
    done_ = true;
}

WriteResult PendingOutput::write(std::string_view bytes) {
    if (!fd_.valid()) return {error_.empty() ? std::strerror(EBADF) : error_};
    std::string error = write_all(fd_.get(), bytes);
    std::string close_error = fd_.close();
    return {error.empty() ? close_error : error};
}

WriteResult PendingOutput::commit() {
    if (done_) return {error_.empty() ? std::strerror(ENOENT) : error_};
    if (std::string error = fd_.close(); !error.empty()) {
        discard();
        return {error};
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        discard();
        return {reason};
    }
    forget_temporary(temp_);
    done_ = true;
    return {};
}

WriteResult write_file_atomically(const std::string& name, std::string_view text, mode_t new_mode,
                                  TempScope scope) {
    // A file that already exists keeps its permissions (the driver's report file is 0600).
    struct stat existing {};
    bool keep_mode = stat(name.c_str(), &existing) == 0;
    PendingOutput output(name, keep_mode ? existing.st_mode & 07777 : new_mode, scope);
    if (!output.error().empty()) return {output.error()};
    if (WriteResult written = output.write(text); !written) return written;
    return output.commit();
}

TemporaryFile::TemporaryFile(const char* tag, std::string_view text) {
    std::string prefix = join_path(temporary_directory(), std::string("kovra-") + tag);
    NewFile file =
        create_with_fresh_name([&prefix] { return prefix + unique_suffix(); }, 0600, name_);
    bool made = file.fd.valid();
    std::string error = made ? write_all(file.fd.get(), text) : file.error;
    if (error.empty()) error = file.fd.close();
    if (!error.empty()) error_ = name_ + ": " + error;
    if (!made) name_.clear(); // not ours to remove
}

TemporaryFile::~TemporaryFile() {
    if (!name_.empty()) {
        std::remove(name_.c_str());
        forget_temporary(name_);
    }
}

} // namespace toolkit
