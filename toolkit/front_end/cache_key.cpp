#include "front_end/cache_key.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cache/cache_key_builder.hpp"
#include "cache/file_digest.hpp"
#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/sha256.hpp"
#include "common/text_file.hpp"
#include "front_end/recorded_paths.hpp"

namespace toolkit {

namespace {

// Variables that change what gfortran, its preprocessor or its messages produce.
constexpr const char* KEYED_ENVIRONMENT[] = {
    "CPATH",    "C_INCLUDE_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH", "SOURCE_DATE_EPOCH",
    "LANG",     "LC_ALL",         "LC_MESSAGES",     "LC_CTYPE",      "GCC_COLORS",
    "GCC_URLS", "TERM_URLS"};

// A compile's key: its fields, and the files it reads by digest.
class InputKey : public KeyBuilder {
  public:
    // A file's name and digest, or that it is not there: whether it is there.
    bool file(std::string_view tag, const std::string& name, const FileDigest& digest) {
        if (digest.reads_clock) reads_clock_ = true;
        field(tag, name);
        field(digest.found ? "sha256" : "absent",
              digest.found ? std::string_view(reinterpret_cast<const char*>(digest.sha256.data()),
                                              digest.sha256.size())
                           : std::string_view());
        return digest.found;
    }
    bool reads_clock() const { return reads_clock_; }

  private:
    bool reads_clock_ = false;
};

// What a program prints for the arguments, or nothing when it fails.
std::optional<std::string> program_output(const std::string& program, const std::string& argument) {
    ProcessResult answer = run_process_capturing({program, argument});
    if (answer.status != 0) return std::nullopt;
    return answer.output;
}

// Its first line, or "" when it fails.
std::string program_answer(const std::string& program, const std::string& argument) {
    std::optional<std::string> output = program_output(program, argument);
    return output ? output->substr(0, output->find('\n')) : std::string();
}

std::string real_path(const std::string& path) {
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    return error ? path : real;
}

std::string time_text(const timespec& t) {
    return std::to_string(t.tv_sec) + '.' + std::to_string(t.tv_nsec);
}

// A file's or directory's status as a memo records it: what any change to it, or to the
// entries of a directory, moves.
std::string status_text(const struct stat& info) {
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_mode) + ':' + std::to_string(info.st_size) + ':' +
           time_text(info.st_mtim) + ':' + time_text(info.st_ctim);
}

// The status of path now: "absent" when there is nothing there; nothing when it exists but has
// not settled since the moment given.
std::optional<std::string> settled_status(const std::string& path, const timespec& since) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string("absent");
    if (!settled_before(info, since)) return std::nullopt;
    return status_text(info);
}

std::string current_status(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? status_text(info) : std::string("absent");
}

// Where gfortran looks for its own programs (f951 among them), from -print-search-dirs: the
// second line, "programs: =dir:dir:...", whatever the language of its label.
std::vector<std::string> program_directories(const std::string& gfortran) {
    std::optional<std::string> output = program_output(gfortran, "-print-search-dirs");
    std::vector<std::string> dirs;
    if (!output) return dirs;
    std::size_t line = output->find('\n');
    std::size_t end = line == std::string::npos ? line : output->find('\n', line + 1);
    if (end == std::string::npos) return dirs;
    std::string_view programs = std::string_view(*output).substr(line + 1, end - line - 1);
    std::size_t equals = programs.find(": =");
    if (equals == std::string_view::npos) return dirs;
    programs.remove_prefix(equals + 3);
    while (!programs.empty()) {
        std::size_t colon = programs.find(':');
        std::string dir(programs.substr(0, colon));
        if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
            dirs.push_back(dir);
        if (colon == std::string_view::npos) break;
        programs.remove_prefix(colon + 1);
    }
    return dirs;
}

constexpr std::string_view IDENTITY_MEMO = "kovra compiler identity 1";
constexpr std::size_t IDENTITY_MEMO_LIMIT = 4096;

// The memo of the identity of the compiler whose driver is at real, with that status, as the
// environment steers it.
std::string identity_memo_name(const std::string& real, const std::string& driver_status) {
    std::string text = std::string(IDENTITY_MEMO) + '\0' + real + '\0' + driver_status;
    for (const char* name : KEYED_ENVIRONMENT) {
        const char* value = std::getenv(name);
        text += std::string("\0", 1) + name + (value ? std::string("=") + value : "");
    }
    return sha256_hex(text);
}

// A remembered identity: the header, a "watch <status> <path>" line for every file and directory
// whose change could change it, "identity", and the identity. Its text when every watched status
// is still the same.
std::optional<std::string> remembered_identity(const std::string& memo) {
    std::string_view rest = memo;
    auto next_line = [&rest]() {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return line;
    };
    if (next_line() != IDENTITY_MEMO) return std::nullopt;
    for (std::string_view line = next_line(); line != "identity"; line = next_line()) {
        if (!line.starts_with("watch ")) return std::nullopt;
        line.remove_prefix(6);
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        if (current_status(std::string(line.substr(space + 1))) != line.substr(0, space))
            return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

// The memo of an identity found out since the moment given, watching the files and
// directories; nothing when one of them changed too lately to be watched.
std::optional<std::string> identity_memo(const std::vector<std::string>& watched,
                                         const std::string& identity, const timespec& since) {
    std::string memo = std::string(IDENTITY_MEMO) + "\n";
    for (const std::string& path : watched) {
        std::optional<std::string> status = settled_status(path, since);
        if (!status || path.find('\n') != std::string::npos) return std::nullopt;
        memo += "watch " + *status + " " + path + "\n";
    }
    memo += "identity\n" + identity;
    if (memo.size() > IDENTITY_MEMO_LIMIT) return std::nullopt;
    return memo;
}

// How a key names the paths of a compile that records the working directory as ".": an include
// directory, include file or module file under the directory by its place in it, as the map
// records it (a source keeps its name: gfortran's run-time messages name it as given); else
// each as given.
class KeyedNames {
  public:
    KeyedNames(const KeyBasis& basis, const CompileInputs& inputs)
        : directory_(basis.directory), map_(directory_map_option(basis.directory)),
          relative_(records_directory_as_dot(basis, inputs)) {}

    bool relative() const { return relative_; }
    std::string path(const std::string& name) const {
        if (!relative_ || !name.starts_with(directory_)) return name;
        std::string_view rest = std::string_view(name).substr(directory_.size());
        if (!rest.empty() && !rest.starts_with('/')) return name;
        return std::string(WORKING_DIRECTORY) + std::string(rest);
    }
    std::string argument(const std::string& argument) const {
        if (!relative_) return argument;
        if (argument == map_) return "-ffile-prefix-map=" + std::string(WORKING_DIRECTORY) + "=.";
        if (argument.starts_with("-I")) return "-I" + path(argument.substr(2));
        return argument;
    }

  private:
    // What stands for the directory: no path starts with a NUL.
    static constexpr std::string_view WORKING_DIRECTORY{"\0directory", 10};

    const std::string& directory_;
    std::string map_;
    bool relative_;
};

} // namespace

std::string compile_key(const KeyBasis& basis, const CompileInputs& inputs, InputFiles& files,
                        bool recheck, CacheLookup* why_not) {
    auto none = [why_not](CacheLookup why) {
        if (why_not) *why_not = why;
        return std::string();
    };
    if (inputs.unfollowed_include) return none(CacheLookup::unfollowed_include);
    bool use_listing = !recheck;
    InputKey key;
    key.field("kovra compile", "3");
    key.field("compiler", basis.compiler_identity);
    KeyedNames names(basis, inputs);
    for (const std::string& argument : inputs.arguments)
        key.field("argument", names.argument(argument));
    if (!names.relative()) key.field("directory", basis.directory);
    for (const char* name : KEYED_ENVIRONMENT)
        if (const char* value = std::getenv(name)) key.field(name, value);
    bool readable = key.file("source", inputs.source, files.digest(inputs.source, use_listing));
    for (const std::string& include : inputs.include_files)
        key.file("include", names.path(include), files.digest(include, use_listing));
    for (const std::string& module_file : inputs.module_files)
        key.file("module file", names.path(module_file), files.digest(module_file, use_listing));
    if (!readable) return none(CacheLookup::no_key);
    if (key.reads_clock()) return none(CacheLookup::reads_clock);
    return key.finish();
}

bool records_directory_as_dot(const KeyBasis& basis, const CompileInputs& inputs) {
    std::string map = directory_map_option(basis.directory);
    return !map.empty() && std::find(inputs.arguments.begin(), inputs.arguments.end(), map) !=
                               inputs.arguments.end();
}

std::string directory_key(const KeyBasis& basis, const std::string& key) {
    KeyBuilder builder;
    builder.field("kovra compile in a directory", "1");
    builder.field("key", key);
    builder.field("directory", basis.directory);
    return builder.finish();
}

std::string compiler_identity(const std::string& gfortran, const CacheStore& store,
                              const WallClock& clock) {
    timespec since = wall_clock_now(clock);
    std::string driver = real_path(gfortran);
    std::string memo_name = identity_memo_name(driver, current_status(driver));
    if (std::optional<std::string> memo = store.read_memo(memo_name))
        if (std::optional<std::string> known = remembered_identity(*memo)) return *known;

    std::string version = program_answer(gfortran, "--version");
    if (version.empty()) return std::string();
    std::string driver_digest = remembered_digest(gfortran, store, clock);
    std::string f951 = program_answer(gfortran, "-print-prog-name=f951");
    // Without its own f951 gfortran reports the bare name; the version line then has to do.
    std::string compiler = f951.starts_with('/') ? remembered_digest(f951, store, clock) : "";
    if (driver_digest.empty()) return std::string();
    std::string identity = version + "\n" + driver_digest + "\n" + f951 + " " + compiler;

    // Remembered while the driver, f951 and every directory gfortran looks for its programs in
    // (where another f951 could appear) stay as they are.
    std::vector<std::string> watched{driver};
    if (f951.starts_with('/')) watched.push_back(real_path(f951));
    std::vector<std::string> dirs = program_directories(gfortran);
    watched.insert(watched.end(), dirs.begin(), dirs.end());
    std::optional<std::string> memo =
        dirs.empty() ? std::nullopt : identity_memo(watched, identity, since);
    if (memo && identity_memo_name(driver, current_status(driver)) == memo_name)
        store.write_memo(memo_name, *memo);
    return identity;
}

} // namespace toolkit
