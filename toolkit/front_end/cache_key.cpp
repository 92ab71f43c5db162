#include "front_end/cache_key.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/sha256.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// Variables that change what gfortran, its preprocessor or its messages produce.
constexpr const char* KEYED_ENVIRONMENT[] = {
    "CPATH",    "C_INCLUDE_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH", "SOURCE_DATE_EPOCH",
    "LANG",     "LC_ALL",         "LC_MESSAGES",     "LC_CTYPE",      "GCC_COLORS",
    "GCC_URLS", "TERM_URLS"};

// Length-prefixed fields, so that no two different inputs give the same text to hash.
class KeyBuilder {
  public:
    void field(std::string_view tag, std::string_view value) {
        hash_.update(tag);
        hash_.update(std::string_view("\0", 1));
        hash_.update(std::to_string(value.size()));
        hash_.update(std::string_view("\0", 1));
        hash_.update(value);
    }
    // A file's name and bytes, or that it is not there.
    bool file(std::string_view tag, const std::string& name) {
        std::optional<std::string> bytes = read_whole_file(name);
        if (bytes && reads_the_clock(*bytes)) reads_clock_ = true;
        field(tag, name);
        field(bytes ? "bytes" : "absent", bytes ? *bytes : "");
        return bytes.has_value();
    }
    std::string finish() { return to_hex(hash_.finish()); }
    bool reads_clock() const { return reads_clock_; }

  private:
    // The preprocessor puts the time of the compile in for these: no two compiles are alike.
    static bool reads_the_clock(std::string_view bytes) {
        for (std::string_view macro : {"__TIME__", "__DATE__", "__TIMESTAMP__"})
            if (bytes.find(macro) != std::string_view::npos) return true;
        return false;
    }

    Sha256 hash_;
    bool reads_clock_ = false;
};

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// What a program prints for the arguments (first line), or "" when it fails.
std::string program_answer(const std::string& program, const std::string& argument) {
    ProcessResult answer = run_process_capturing({program, argument});
    if (answer.status != 0) return std::string();
    return answer.output.substr(0, answer.output.find('\n'));
}

// A file's digest, remembered in the store's memo files under its path, size, inode and times.
// The change time is among them: an edit in place that restores the size and the modification
// time still moves it.
std::string remembered_digest(const std::string& path, const CacheStore& store) {
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    if (error) real = path;
    struct stat info {};
    if (stat(real.c_str(), &info) != 0) return std::string();
    auto time = [](const timespec& t) {
        return std::to_string(t.tv_sec) + '.' + std::to_string(t.tv_nsec);
    };
    std::string memo = sha256_hex(real + '\0' + std::to_string(info.st_size) + '\0' +
                                  time(info.st_mtim) + '\0' + time(info.st_ctim) + '\0' +
                                  std::to_string(info.st_ino) + '\0' + std::to_string(info.st_dev));
    std::optional<std::string> known = store.read_memo(memo);
    if (known && known->size() == 65 && known->back() == '\n') return known->substr(0, 64);
    std::string digest = sha256_file_hex(real);
    if (!digest.empty()) store.write_memo(memo, digest + "\n");
    return digest;
}

} // namespace

std::string compile_key(const std::string& compiler_identity, const CompileInputs& inputs,
                        CacheLookup* why_not) {
    auto none = [why_not](CacheLookup why) {
        if (why_not) *why_not = why;
        return std::string();
    };
    if (inputs.unfollowed_include) return none(CacheLookup::unfollowed_include);
    KeyBuilder key;
    key.field("kovra compile", "1");
    key.field("compiler", compiler_identity);
    for (const std::string& argument : inputs.arguments)
        key.field("argument", argument);
    key.field("directory", current_directory());
    for (const char* name : KEYED_ENVIRONMENT)
        if (const char* value = std::getenv(name)) key.field(name, value);
    bool readable = key.file("source", inputs.source);
    for (const std::string& include : inputs.include_files)
        key.file("include", include);
    for (const std::string& module_file : inputs.module_files)
        key.file("module file", module_file);
    if (!readable) return none(CacheLookup::no_key);
    if (key.reads_clock()) return none(CacheLookup::reads_clock);
    return key.finish();
}

std::string compiler_identity(const std::string& gfortran, const CacheStore& store) {
    std::string version = program_answer(gfortran, "--version");
    if (version.empty()) return std::string();
    std::string driver = remembered_digest(gfortran, store);
    std::string f951 = program_answer(gfortran, "-print-prog-name=f951");
    // Without its own f951 gfortran reports the bare name; the version line then has to do.
    std::string compiler = f951.starts_with('/') ? remembered_digest(f951, store) : "";
    if (driver.empty()) return std::string();
    return version + "\n" + driver + "\n" + f951 + " " + compiler;
}

} // namespace toolkit
