#include "front_end/compile_cache.hpp"

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "cache/file_digest.hpp"
#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/new_file.hpp"
#include "common/text_file.hpp"
#include "front_end/recorded_paths.hpp"

namespace toolkit {

namespace {

// The settings' own warnings come before anything the store has to say.
const CacheSettings& announced(const CacheSettings& settings) {
    for (const std::string& warning : settings.warnings)
        print_warning(warning);
    return settings;
}

// Whether a file or the messages of the entry name the directory.
bool entry_names(const CacheEntry& entry, const std::string& directory) {
    if (names_directory(entry.messages, directory)) return true;
    if (entry.object && names_directory(*entry.object, directory)) return true;
    for (const CachedFile& file : entry.module_files)
        if (names_directory(file.bytes, directory)) return true;
    return false;
}

// The status of the file at path when it is a regular file holding exactly bytes, taken before
// they were read; nothing otherwise.
std::optional<struct stat> status_if_holding(const std::string& path, std::string_view bytes) {
    // Not blocking on a FIFO: only a regular file can hold them.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) != bytes.size())
        return std::nullopt;
    // The size is known: one read, without a second one to meet the end. Bytes written after the
    // status was taken leave a status that is not met again, so they are never taken for these.
    std::unique_ptr<char[]> read = std::make_unique_for_overwrite<char[]>(bytes.size());
    std::optional<std::size_t> got = read_up_to(fd.get(), read.get(), bytes.size());
    if (!got || std::string_view(read.get(), *got) != bytes) return std::nullopt;
    return status;
}

// Writes an output of a hit as the compile writes it: under a temporary name renamed onto it,
// with the mode of a new file whatever a file it replaces had.
bool write_output(const std::string& path, std::string_view bytes) {
    PendingOutput output(path);
    return output.error().empty() && output.write(bytes) && output.commit();
}

} // namespace

CompileCache::CompileCache(const CacheSettings& settings, const std::string& gfortran,
                           InputFiles& files, std::unique_ptr<RemoteCache> remote)
    : store_(announced(settings)), files_(files) {
    if (!store_.on()) return;
    basis_ = {compiler_identity(gfortran, store_), recorded_directory()};
    if (basis_.compiler_identity.empty())
        store_.turn_off("cannot identify the compiler " + gfortran);
    else
        remote_ = std::move(remote);
}

std::string CompileCache::key(const CompileInputs& inputs, CacheLookup& why_not) const {
    why_not = CacheLookup::off;
    if (!on()) return std::string();
    why_not = CacheLookup::no_key;
    return compile_key(basis_, inputs, files_, false, &why_not);
}

void CompileCache::prefetch(const std::vector<std::string>& keys) {
    if (!has_remote()) return;
    std::vector<std::string> missing;
    for (const std::string& key : keys)
        if (!key.empty() && !store_.has_entry(key) && !fetched_.count(key)) missing.push_back(key);
    fetched_.merge(remote_->fetch(missing));
}

std::optional<std::string> CompileCache::take_fetched(const std::string& key) {
    auto found = fetched_.find(key);
    if (found == fetched_.end()) return std::nullopt;
    std::string file = std::move(found->second);
    fetched_.erase(found);
    return file;
}

CacheLookup CompileCache::lookup(const std::string& key, CacheEntry& entry,
                                 const std::optional<std::string>& remote_file) const {
    CacheLookup local = store_.lookup(key, entry);
    if (local == CacheLookup::no_entry) {
        CacheLookup own = store_.lookup(directory_key(basis_, key), entry);
        if (own == CacheLookup::hit) return own;
        if (own != CacheLookup::no_entry) local = own;
    }
    if (local == CacheLookup::hit || !remote_file) return local;
    // A damaged or foreign remote entry is a miss like a local one.
    std::optional<CacheEntry> decoded = decode_entry(key, *remote_file);
    if (!decoded) return CacheLookup::damaged_entry;
    entry = std::move(*decoded);
    return CacheLookup::remote_hit;
}

void CompileCache::keep_remote_hit(const std::string& key, const std::string& remote_file) {
    store_.store_encoded(key, remote_file);
}

void CompileCache::flush_remote() {
    if (remote_) remote_->flush();
}

std::string CompileCache::describe(CacheLookup result) const {
    switch (result) {
    case CacheLookup::hit:
        return "cache hit";
    case CacheLookup::remote_hit:
        return "cache hit (remote)";
    case CacheLookup::no_entry:
        return "cache miss: no entry";
    case CacheLookup::damaged_entry:
        return "cache miss: damaged entry";
    case CacheLookup::untrusted_entry:
        return "cache miss: entry not usable (a link, not a regular file, not the user's own "
               "or too large)";
    case CacheLookup::reads_clock:
        return "cache miss: the source uses __TIME__, __DATE__ or __TIMESTAMP__";
    case CacheLookup::unfollowed_include:
        return "cache miss: the source includes a file that cannot be looked for as gfortran does "
               "(#include of a macro, #include_next)";
    case CacheLookup::no_key:
        return "cache miss: the source cannot be read";
    case CacheLookup::off:
        break;
    }
    return "cache off: " + store_.off_reason();
}

bool CompileCache::restore(const CacheEntry& entry, const CompileOutputs& outputs,
                           RestoredFiles& files) const {
    if (entry.object.has_value() == outputs.object.empty()) return false;
    for (std::size_t i = 0; i < entry.module_files.size(); ++i) {
        const CachedFile& file = entry.module_files[i];
        std::string path = join_path(outputs.module_dir, file.name);
        // gfortran leaves a module file that would not change untouched; so does a hit.
        timespec read_at = wall_clock_now({});
        if (std::optional<struct stat> status = status_if_holding(path, file.bytes)) {
            files.unchanged.push_back({std::move(path), *status, read_at, i});
            continue;
        }
        if (!write_output(path, file.bytes)) return false;
        files.written.push_back(std::move(path));
    }
    if (entry.object && !write_output(outputs.object, *entry.object)) return false;
    if (entry.object) files.written.push_back(outputs.object);
    return true;
}

void CompileCache::store(const std::string& key, const CompileInputs& inputs, std::string messages,
                         std::vector<CachedFile> module_files, const CompileOutputs& outputs) {
    if (compile_key(basis_, inputs, files_, true) != key) return;
    CacheEntry entry{std::move(messages), std::nullopt, std::move(module_files)};
    if (!outputs.object.empty()) {
        entry.object = read_whole_file(outputs.object);
        if (!entry.object) return;
    }
    // Outputs that name the directory all the same (an option the map does not reach) are this
    // directory's alone, and stay out of the store that other machines share.
    bool own = records_directory_as_dot(basis_, inputs) && entry_names(entry, basis_.directory);
    const std::string stored_key = own ? directory_key(basis_, key) : key;
    std::string file = encode_entry(stored_key, entry);
    store_.store_encoded(stored_key, file);
    if (remote_ && !own) remote_->store(key, std::move(file));
}

} // namespace toolkit
