#include "front_end/compile_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/sha256.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

constexpr std::string_view ENTRY_MAGIC = "KOVRA-CACHE-ENTRY 1\n";
constexpr std::string_view ENTRY_SUFFIX = ".entry";
constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t DIGEST_SIZE = 32;
constexpr std::time_t ABANDONED_TEMP_SECONDS = 3600;

// Variables that change what gfortran, its preprocessor or its messages produce.
constexpr const char* KEYED_ENVIRONMENT[] = {
    "CPATH",       "GCC_EXEC_PREFIX", "COMPILER_PATH", "SOURCE_DATE_EPOCH", "LANG",     "LC_ALL",
    "LC_MESSAGES", "LC_CTYPE",        "GCC_COLORS",    "GCC_URLS",          "TERM_URLS"};

std::atomic<unsigned> temp_counter{0};

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}

// A temporary name beside target that no other process, on this machine or another one sharing
// the directory, picks at the same time.
std::string cache_temp_name(const std::string& target) {
    static const std::string host = host_name();
    static const unsigned salt = std::random_device{}();
    return target + std::string(TEMP_MARK) + host + "-" + std::to_string(getpid()) + "-" +
           std::to_string(salt) + "-" + std::to_string(temp_counter++);
}

// Writes the bytes under a temporary name and renames them onto target.
bool publish_file(const std::string& target, std::string_view bytes) {
    std::string temp = cache_temp_name(target);
    NewFile file = create_new_file(temp, 0644);
    if (!file.fd.valid()) return false;
    remember_temporary(temp);
    bool ok = write_all(file.fd.get(), bytes).empty();
    ok = file.fd.close().empty() && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    forget_temporary(temp);
    return ok;
}

bool make_directory(const std::string& dir) {
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// The cache directory with every missing parent: on a new account even ~/.cache may not exist.
bool make_directories(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) errno = error.value();
    return !error && std::filesystem::is_directory(dir, error);
}

void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(value >> (8 * i));
}

std::optional<std::uint64_t> take_u64(std::string_view& in) {
    if (in.size() < 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    in.remove_prefix(8);
    return value;
}

void put_part(std::string& out, char tag, std::string_view name, std::string_view bytes) {
    out += tag;
    put_u64(out, name.size());
    out += name;
    put_u64(out, bytes.size());
    out += bytes;
}

std::optional<std::string_view> take_bytes(std::string_view& in) {
    std::optional<std::uint64_t> size = take_u64(in);
    if (!size || *size > in.size()) return std::nullopt;
    std::string_view bytes = in.substr(0, *size);
    in.remove_prefix(*size);
    return bytes;
}

// Only plain module file names are restored: an entry from a shared directory must not write
// anywhere else.
bool is_module_file_name(std::string_view name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
           (name.ends_with(".mod") || name.ends_with(".smod"));
}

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
        field(tag, name);
        field(bytes ? "bytes" : "absent", bytes ? *bytes : "");
        return bytes.has_value();
    }
    std::string finish() { return to_hex(hash_.finish()); }

  private:
    Sha256 hash_;
};

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string module_directory(const CompileSettings& settings) {
    return settings.module_dirs.empty() ? "." : settings.module_dirs.front();
}

// Every place gfortran may read a module file from: the module and include paths, the current
// directory, and (to be safe) the source's own directory.
std::vector<std::string> module_search_dirs(const CompileSettings& settings,
                                            const std::string& source) {
    std::vector<std::string> dirs = settings.module_dirs;
    dirs.insert(dirs.end(), settings.include_dirs.begin(), settings.include_dirs.end());
    dirs.push_back(".");
    dirs.push_back(directory_part(source).empty() ? "." : directory_part(source));
    std::vector<std::string> unique;
    for (const std::string& dir : dirs)
        if (std::find(unique.begin(), unique.end(), dir) == unique.end()) unique.push_back(dir);
    return unique;
}

// The module files a source may read: those of every module it uses (but defines not itself)
// and of the ancestor submodules it extends, wherever gfortran may look for them.
std::vector<std::string> module_files_read(const CompileSettings& settings,
                                           const std::string& source, const SourceScan& scan) {
    std::vector<std::string> names;
    for (const ModuleUse& use : scan.uses) {
        if (use.nature == ModuleNature::intrinsic) continue;
        if (std::find(scan.modules.begin(), scan.modules.end(), use.name) != scan.modules.end())
            continue;
        names.push_back(use.name + ".mod");
        names.push_back(use.name + ".smod");
    }
    for (const std::string& extended : scan.needed_submodules) {
        std::string name = extended;
        std::replace(name.begin(), name.end(), ':', '@');
        names.push_back(name + ".smod");
    }
    std::vector<std::string> paths;
    for (const std::string& dir : module_search_dirs(settings, source))
        for (const std::string& name : names)
            paths.push_back(join_path(dir, name));
    return paths;
}

std::string first_line_of(const std::string& file) {
    std::optional<std::vector<std::string>> lines = read_lines(file);
    return lines && !lines->empty() ? lines->front() : std::string();
}

// What a program prints for the arguments (first line), or "" when it fails.
std::string program_answer(const std::string& program, const std::string& argument) {
    ProcessResult answer = run_process_capturing({program, argument});
    if (answer.status != 0) return std::string();
    return answer.output.substr(0, answer.output.find('\n'));
}

// A file's digest, remembered in memo_dir under its path, size, modification time and inode.
std::string remembered_digest(const std::string& path, const std::string& memo_dir) {
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    if (error) real = path;
    struct stat info {};
    if (stat(real.c_str(), &info) != 0) return std::string();
    std::string memo = join_path(memo_dir, sha256_hex(real + '\0' + std::to_string(info.st_size) +
                                                      '\0' + std::to_string(info.st_mtim.tv_sec) +
                                                      '.' + std::to_string(info.st_mtim.tv_nsec) +
                                                      '\0' + std::to_string(info.st_ino) + '\0' +
                                                      std::to_string(info.st_dev)));
    std::string known = first_line_of(memo);
    if (known.size() == 64) return known;
    std::string digest = sha256_file_hex(real);
    if (!digest.empty()) publish_file(memo, digest + "\n");
    return digest;
}

struct BucketFile {
    std::string path;
    std::uint64_t size;
    timespec used;
};

bool older(const BucketFile& a, const BucketFile& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                          : a.used.tv_nsec < b.used.tv_nsec;
}

bool is_abandoned_temp(const std::string& name, const struct stat& info) {
    return name.find(TEMP_MARK) != std::string::npos &&
           std::time(nullptr) - info.st_mtim.tv_sec > ABANDONED_TEMP_SECONDS;
}

} // namespace

std::optional<std::uint64_t> parse_cache_size(std::string_view text) {
    std::string t = lower_ascii(trim(text));
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 15) return std::nullopt;
    std::uint64_t value = std::stoull(t.substr(0, digits));
    std::string unit = t.substr(digits);
    for (std::string_view suffix : {"ib", "b"})
        if (unit.size() > suffix.size() && unit.ends_with(suffix))
            unit.resize(unit.size() - suffix.size());
    if (unit == "b") unit.clear();
    const std::string units = "kmgt";
    if (unit.empty()) return value;
    std::size_t power = units.find(unit);
    if (unit.size() != 1 || power == std::string::npos) return std::nullopt;
    return value << (10 * (power + 1));
}

CacheSettings cache_settings(const EnvironmentLookup& getenv) {
    CacheSettings settings;
    auto value = [&getenv](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    std::string switch_value = lower_ascii(trim(value("KOVRA_CACHE")));
    if (switch_value == "off" || switch_value == "0" || switch_value == "no" ||
        switch_value == "false") {
        settings.off_reason = "KOVRA_CACHE=" + value("KOVRA_CACHE");
        return settings;
    }
    if (std::string size = value("KOVRA_CACHE_SIZE"); !size.empty()) {
        if (std::optional<std::uint64_t> limit = parse_cache_size(size))
            settings.size_limit = *limit;
        else
            settings.warnings.push_back("KOVRA_CACHE_SIZE=" + size +
                                        " is not a size such as 5G or 500M; using 5G");
    }
    if (std::string dir = value("KOVRA_CACHE_DIR"); !dir.empty())
        settings.dir = dir;
    else if (std::string xdg = value("XDG_CACHE_HOME"); xdg.starts_with('/'))
        settings.dir = join_path(xdg, "kovra");
    else if (std::string home = value("HOME"); !home.empty())
        settings.dir = join_path(home, ".cache/kovra");
    else
        settings.off_reason = "no cache directory (KOVRA_CACHE_DIR and HOME are not set)";
    return settings;
}

std::string encode_entry(std::string_view key, const CacheEntry& entry) {
    std::string out(ENTRY_MAGIC);
    out += key;
    out += '\n';
    put_part(out, 'M', "", entry.messages);
    if (entry.object) put_part(out, 'O', "", *entry.object);
    for (const CachedFile& file : entry.module_files)
        put_part(out, 'F', file.name, file.bytes);
    Sha256 hash;
    hash.update(out);
    Sha256::Digest digest = hash.finish();
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return out;
}

std::optional<CacheEntry> decode_entry(std::string_view key, std::string_view bytes) {
    std::string header = std::string(ENTRY_MAGIC) + std::string(key) + "\n";
    if (bytes.size() < header.size() + DIGEST_SIZE || !bytes.starts_with(header))
        return std::nullopt;
    std::string_view body = bytes.substr(0, bytes.size() - DIGEST_SIZE);
    Sha256 hash;
    hash.update(body);
    Sha256::Digest digest = hash.finish();
    if (bytes.substr(body.size()) !=
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()))
        return std::nullopt;
    body.remove_prefix(header.size());
    CacheEntry entry;
    bool has_messages = false;
    while (!body.empty()) {
        char tag = body.front();
        body.remove_prefix(1);
        std::optional<std::string_view> name = take_bytes(body);
        std::optional<std::string_view> data = name ? take_bytes(body) : std::nullopt;
        if (!data) return std::nullopt;
        if (tag == 'M' && !has_messages && name->empty()) {
            entry.messages = std::string(*data);
            has_messages = true;
        } else if (tag == 'O' && !entry.object && name->empty()) {
            entry.object = std::string(*data);
        } else if (tag == 'F' && is_module_file_name(*name)) {
            entry.module_files.push_back({std::string(*name), std::string(*data)});
        } else {
            return std::nullopt;
        }
    }
    if (!has_messages) return std::nullopt;
    return entry;
}

void trim_bucket(const std::string& bucket_dir, std::uint64_t budget) {
    DIR* dir = opendir(bucket_dir.c_str());
    if (dir == nullptr) return;
    std::vector<BucketFile> entries;
    std::uint64_t total = 0;
    while (const dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        std::string path = join_path(bucket_dir, name);
        struct stat info {};
        if (name[0] == '.' || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (is_abandoned_temp(name, info)) {
            std::remove(path.c_str());
        } else if (name.ends_with(ENTRY_SUFFIX)) {
            entries.push_back({path, static_cast<std::uint64_t>(info.st_size), info.st_mtim});
            total += static_cast<std::uint64_t>(info.st_size);
        }
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), older);
    for (const BucketFile& entry : entries) {
        if (total <= budget) break;
        std::remove(entry.path.c_str()); // another build may have removed it already
        total -= entry.size;
    }
}

std::string compiler_identity(const std::string& gfortran, const std::string& memo_dir) {
    std::string version = program_answer(gfortran, "--version");
    if (version.empty()) return std::string();
    std::string driver = remembered_digest(gfortran, memo_dir);
    std::string f951 = program_answer(gfortran, "-print-prog-name=f951");
    // Without its own f951 gfortran reports the bare name; the version line then has to do.
    std::string compiler = f951.starts_with('/') ? remembered_digest(f951, memo_dir) : "";
    if (driver.empty()) return std::string();
    return version + "\n" + driver + "\n" + f951 + " " + compiler;
}

CompileCache::CompileCache(const CacheSettings& settings, const std::string& gfortran)
    : size_limit_(settings.size_limit), off_reason_(settings.off_reason) {
    for (const std::string& warning : settings.warnings)
        print_warning(warning);
    if (settings.dir.empty()) return;
    std::string root = join_path(settings.dir, "v1");
    std::string memo = join_path(root, "compilers");
    std::string probe = join_path(root, "probe");
    bool writable = make_directories(settings.dir) && make_directory(root) &&
                    make_directory(memo) && publish_file(probe, "");
    if (!writable) {
        off_reason_ = "cannot write the cache directory " + settings.dir;
        print_warning("cannot write the compile cache " + settings.dir + " (" +
                      std::strerror(errno) + "); compiling every source");
        return;
    }
    compiler_identity_ = toolkit::compiler_identity(gfortran, memo);
    if (compiler_identity_.empty()) {
        off_reason_ = "cannot identify the compiler " + gfortran;
        return;
    }
    root_ = root;
}

CompileCache::~CompileCache() {
    std::uint64_t budget = size_limit_ / CACHE_BUCKETS;
    for (const std::string& bucket : stored_buckets_)
        trim_bucket(bucket, budget);
}

std::string CompileCache::bucket_dir(const std::string& key) const {
    return join_path(root_, key.substr(0, 1));
}

std::string CompileCache::entry_path(const std::string& key) const {
    return join_path(bucket_dir(key), key + std::string(ENTRY_SUFFIX));
}

CacheLookup CompileCache::lookup(const std::string& key, CacheEntry& entry) const {
    if (!on()) return CacheLookup::off;
    if (key.empty()) return CacheLookup::no_key;
    std::string path = entry_path(key);
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) return CacheLookup::no_entry;
    std::optional<CacheEntry> decoded = decode_entry(key, *bytes);
    if (!decoded) return CacheLookup::damaged_entry;
    entry = std::move(*decoded);
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0); // recently used: evicted last
    return CacheLookup::hit;
}

void CompileCache::store(const std::string& key, const CacheEntry& entry) {
    if (!on() || key.empty()) return;
    std::string bucket = bucket_dir(key);
    if (make_directory(bucket) && publish_file(entry_path(key), encode_entry(key, entry))) {
        stored_buckets_.insert(bucket);
        return;
    }
    if (!warned_) print_warning("cannot store in the compile cache " + root_);
    warned_ = true;
}

CacheProbe probe_cache(const CompileContext& context, std::size_t job) {
    CacheProbe probe;
    const CompileCache& cache = *context.cache;
    if (!cache.on()) return probe;
    const SourceRecord& record = (*context.records)[job];
    const SourceScan& scan = (*context.scans)[job];
    KeyBuilder key;
    key.field("kovra compile", "1");
    key.field("compiler", cache.compiler_identity());
    std::vector<std::string> argv = compile_command(context, record, "");
    for (std::size_t i = 1; i < argv.size(); ++i)
        key.field("argument", argv[i]);
    key.field("directory", current_directory());
    for (const char* name : KEYED_ENVIRONMENT)
        if (const char* value = std::getenv(name)) key.field(name, value);
    bool readable = key.file("source", record.source);
    for (const std::string& include : scan.include_files)
        key.file("include", include);
    for (const std::string& module_file : module_files_read(*context.settings, record.source, scan))
        key.file("module file", module_file);
    if (readable) probe.key = key.finish();
    probe.result = cache.lookup(probe.key, probe.entry);
    return probe;
}

std::string describe(CacheLookup result, const CompileCache& cache) {
    switch (result) {
    case CacheLookup::hit:
        return "cache hit";
    case CacheLookup::no_entry:
        return "cache miss: no entry";
    case CacheLookup::damaged_entry:
        return "cache miss: damaged entry";
    case CacheLookup::no_key:
        return "cache miss: the source cannot be read";
    case CacheLookup::off:
        break;
    }
    return "cache off: " + cache.off_reason();
}

bool restore_from_cache(const CompileContext& context, std::size_t job, const CacheEntry& entry) {
    const SourceRecord& record = (*context.records)[job];
    bool syntax_only = context.settings->syntax_only;
    if (entry.object.has_value() == syntax_only) return false;
    std::string module_dir = module_directory(*context.settings);
    for (const CachedFile& file : entry.module_files) {
        std::string path = join_path(module_dir, file.name);
        // gfortran leaves a module file that would not change untouched; so does a hit.
        if (read_whole_file(path) == file.bytes) continue;
        if (!write_file_atomically(path, file.bytes)) return false;
    }
    if (entry.object && !write_file_atomically(record.object, *entry.object)) return false;
    std::fwrite(entry.messages.data(), 1, entry.messages.size(), stderr);
    std::fflush(stderr);
    return true;
}

ModuleFileWatch::ModuleFileWatch(const CompileContext& context, std::size_t job)
    : module_dir_(module_directory(*context.settings)) {
    const SourceScan& scan = (*context.scans)[job];
    for (const std::string& module : scan.modules) {
        required_.push_back(module + ".mod");
        SetAside& smod = optional_.emplace_back(SetAside{module + ".smod", ""});
        std::string path = join_path(module_dir_, smod.name);
        if (!file_exists(path)) continue;
        std::string aside = cache_temp_name(join_path(module_dir_, "." + smod.name));
        if (std::rename(path.c_str(), aside.c_str()) != 0) continue;
        smod.aside = aside;
        remember_temporary(aside); // an interrupted compile rewrites the module anyway
    }
    for (std::string submodule : scan.submodules) {
        std::replace(submodule.begin(), submodule.end(), ':', '@');
        required_.push_back(submodule + ".smod");
    }
}

ModuleFileWatch::ModuleFileWatch(ModuleFileWatch&& other) noexcept
    : module_dir_(std::move(other.module_dir_)), required_(std::move(other.required_)),
      optional_(std::move(other.optional_)), settled_(other.settled_) {
    other.settled_ = true;
}

ModuleFileWatch::~ModuleFileWatch() {
    settle(false);
}

std::optional<std::vector<CachedFile>> ModuleFileWatch::settle(bool compiled) {
    if (settled_) return std::nullopt;
    settled_ = true;
    std::vector<CachedFile> written;
    bool complete = compiled;
    for (std::size_t i = 0; compiled && i < required_.size(); ++i) {
        std::optional<std::string> bytes = read_whole_file(join_path(module_dir_, required_[i]));
        if (bytes)
            written.push_back({required_[i], std::move(*bytes)});
        else
            complete = false;
    }
    for (const SetAside& smod : optional_) {
        if (!smod.aside.empty()) forget_temporary(smod.aside);
        std::string path = join_path(module_dir_, smod.name);
        std::optional<std::string> bytes = compiled ? read_whole_file(path) : std::nullopt;
        if (!bytes) {
            if (!smod.aside.empty()) std::rename(smod.aside.c_str(), path.c_str());
            continue;
        }
        // Unchanged: the old file goes back, so that its time stays as gfortran would leave it.
        if (!smod.aside.empty()) {
            if (read_whole_file(smod.aside) == *bytes)
                std::rename(smod.aside.c_str(), path.c_str());
            else
                std::remove(smod.aside.c_str());
        }
        written.push_back({smod.name, std::move(*bytes)});
    }
    if (!complete) return std::nullopt;
    return written;
}

void store_in_cache(const CompileContext& context, std::size_t job, const std::string& key,
                    std::string messages, std::vector<CachedFile> module_files) {
    CacheEntry entry{std::move(messages), std::nullopt, std::move(module_files)};
    if (!context.settings->syntax_only) {
        entry.object = read_whole_file((*context.records)[job].object);
        if (!entry.object) return;
    }
    context.cache->store(key, entry);
}

} // namespace toolkit
