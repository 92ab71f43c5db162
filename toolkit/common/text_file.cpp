#include "common/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/file_names.hpp"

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
std::atomic<unsigned> temp_counter{0};

std::string unique_suffix() {
    return ".kovtmp" + std::to_string(getpid()) + "_" + std::to_string(temp_counter++);
}
} // namespace

PendingOutput::PendingOutput(std::string target)
    : target_(std::move(target)),
      temp_(directory_part(target_) + "." + final_component(target_) + unique_suffix()) {}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), done_(other.done_) {
    other.done_ = true;
}

PendingOutput::~PendingOutput() {
    discard();
}

void PendingOutput::discard() {
    if (done_) return;
    std::remove(temp_.c_str());
    done_ = true;
}

bool PendingOutput::commit() {
    if (done_) return false;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    done_ = true;
    return true;
}

bool write_file_atomically(const std::string& name, const std::string& text) {
    PendingOutput output(name);
    // A file that already exists keeps its permissions (the driver's report file is 0600).
    struct stat existing {};
    bool keep_mode = stat(name.c_str(), &existing) == 0;
    int fd = open(output.temp_name().c_str(), O_CREAT | O_EXCL | O_WRONLY,
                  keep_mode ? existing.st_mode & 07777 : 0666);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    bool ok = close(fd) == 0 && written == text.size();
    return ok && output.commit();
}

std::string make_temp_file(const char* tag) {
    std::string dir = "/tmp";
    if (const char* tmp = std::getenv("TMP"); tmp && is_directory(strip_quotes(tmp)))
        dir = strip_quotes(tmp);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = join_path(dir, std::string("kovra-") + tag + unique_suffix());
        int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    return std::string();
}

} // namespace toolkit
