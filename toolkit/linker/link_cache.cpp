#include "linker/link_cache.hpp"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cache/cache_key_builder.hpp"
#include "cache/file_digest.hpp"
#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/sha256.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/words.hpp"

namespace toolkit {

namespace {

// Variables that change which files gfortran, collect2 and ld find, or what they print: the
// programs along PATH, the libraries along LIBRARY_PATH, gcc's own directories, where ld looks
// for the libraries that shared libraries need, ld's default format, the language of messages
// and the time stamp of Windows programs.
constexpr const char* KEYED_ENVIRONMENT[] = {
    "PATH",        "LIBRARY_PATH",       "GCC_EXEC_PREFIX", "COMPILER_PATH",     "LD_LIBRARY_PATH",
    "LD_RUN_PATH", "LDEMULATION",        "GNUTARGET",       "SOURCE_DATE_EPOCH", "LANG",
    "LC_ALL",      "LC_MESSAGES",        "LC_CTYPE",        "GCC_COLORS",        "GCC_URLS",
    "TERM_URLS",   "COLLECT_NO_DEMANGLE"};

// ld's configuration of where a native link finds the libraries that shared libraries need.
constexpr const char* LD_SO_CONF = "/etc/ld.so.conf";
constexpr int LD_SO_CONF_NESTING = 8;

// A file ld found by itself counts as changed during the link when its change time is this
// close to the link's start: a file system's clock may lag the system's by a tick.
constexpr long CLOCK_SLACK_NANOSECONDS = 50'000'000;

// ld's words for a file it looked for: "attempt to open <path> succeeded" or "... failed" for an
// input or a library, "found <name> at <path>" for a library that a shared library needs (the
// places it was not are attempts that failed).
constexpr std::string_view ATTEMPT = "attempt to open ";
constexpr std::string_view SUCCEEDED = " succeeded";
constexpr std::string_view FAILED = " failed";
constexpr std::string_view FOUND = "found ";
constexpr std::string_view FOUND_AT = " at ";
constexpr std::size_t DIGEST_HEX_SIZE = 64;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first line a program prints for the argument, or "" when it fails.
std::string program_answer(const std::string& program, const std::string& argument) {
    ProcessResult answer = run_process_capturing({program, argument});
    if (answer.status != 0) return std::string();
    return answer.output.substr(0, answer.output.find('\n'));
}

// Where gfortran's link finds collect2 and ld: gfortran's own answers, remembered under its
// digest and the variables that move its directories, so that gfortran is asked once.
std::vector<std::string> linking_program_names(const std::string& gfortran,
                                               const std::string& gfortran_digest,
                                               const CacheStore& store) {
    std::string memo =
        sha256_hex(std::string("kovra link programs 1\n") + gfortran + '\0' + gfortran_digest +
                   '\0' + environment("GCC_EXEC_PREFIX") + '\0' + environment("COMPILER_PATH"));
    if (std::optional<std::string> known = store.read_memo(memo)) {
        std::vector<std::string> names = text_lines(*known);
        if (names.size() == 2 && !names[0].empty() && !names[1].empty()) return names;
    }
    std::vector<std::string> names{program_answer(gfortran, "-print-prog-name=collect2"),
                                   program_answer(gfortran, "-print-prog-name=ld")};
    if (names[0].empty() || names[1].empty()) return {};
    store.write_memo(memo, names[0] + "\n" + names[1] + "\n");
    return names;
}

// gfortran, collect2 and ld, each by path and digest: "" when gfortran cannot be read or does
// not answer. A bare name gfortran gives ("ld") is found along PATH, as collect2 finds it.
std::string linking_programs(const std::string& gfortran, const CacheStore& store) {
    std::string gfortran_digest = remembered_digest(gfortran, store);
    if (gfortran_digest.empty()) return std::string();
    std::vector<std::string> names = linking_program_names(gfortran, gfortran_digest, store);
    if (names.empty()) return std::string();
    std::string identity = "gfortran " + gfortran + " " + gfortran_digest + "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string path = find_program(names[i]);
        identity += (i == 0 ? "collect2 " : "ld ") + names[i] + " " + path + " " +
                    (path.empty() ? "" : remembered_digest(path, store)) + "\n";
    }
    return identity;
}

// /etc/ld.so.conf and the files its include lines name, as ld reads them (a relative pattern is
// relative to the including file's directory).
void add_ld_so_conf(const std::string& file, int depth, std::vector<std::string>& files) {
    if (depth > LD_SO_CONF_NESTING || std::find(files.begin(), files.end(), file) != files.end())
        return;
    files.push_back(file);
    std::optional<std::vector<std::string>> lines = read_lines(file);
    if (!lines) return;
    for (const std::string& line : *lines) {
        std::string text = trim(line.substr(0, line.find('#')));
        if (!text.starts_with("include") || text.size() < 8 || (text[7] != ' ' && text[7] != '\t'))
            continue;
        for (const std::string& word : split_items(trim(text.substr(8)), " \t")) {
            std::string pattern =
                word.starts_with('/') ? word : join_path(directory_part(file), word);
            glob_t found{};
            if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
                for (std::size_t i = 0; i < found.gl_pathc; ++i)
                    add_ld_so_conf(found.gl_pathv[i], depth + 1, files);
            globfree(&found);
        }
    }
}

// A Windows program or DLL records the time it was linked, unless SOURCE_DATE_EPOCH gives ld a
// time: a hit would give it the earlier link's, as a source that reads the clock would.
bool records_its_link_time() {
    if (!target().windows()) return false;
    std::string epoch = environment("SOURCE_DATE_EPOCH");
    return epoch.empty() || epoch.find_first_not_of("0123456789") != std::string::npos;
}

bool is_digest(std::string_view text) {
    return text.size() == DIGEST_HEX_SIZE &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// How a file ld looked for differs from what the entry says: "" when it does not.
std::string change_of(const FileLookedFor& file, const CacheStore& store) {
    if (file.digest.empty()) {
        struct stat info {};
        return stat(file.path.c_str(), &info) == 0 ? "did not find is there now" : "";
    }
    std::string digest = remembered_digest(file.path, store);
    if (digest.empty()) return "read is gone";
    return digest == file.digest ? "" : "read has changed";
}

bool changed_after(const struct stat& info, const timespec& started) {
    long long changed = info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec;
    long long start = started.tv_sec * 1'000'000'000LL + started.tv_nsec;
    return changed >= start - CLOCK_SLACK_NANOSECONDS;
}

} // namespace

namespace {

// The file a line of ld's report names, and whether ld opened it; nothing for other lines.
std::optional<std::pair<std::string, bool>> file_tried(const std::string& line) {
    if (line.starts_with(FOUND)) {
        std::size_t at = line.find(FOUND_AT, FOUND.size());
        if (at == std::string::npos || at + FOUND_AT.size() == line.size()) return std::nullopt;
        return std::make_pair(line.substr(at + FOUND_AT.size()), true);
    }
    if (!line.starts_with(ATTEMPT)) return std::nullopt;
    bool opened = line.ends_with(SUCCEEDED);
    if (!opened && !line.ends_with(FAILED)) return std::nullopt;
    std::size_t end = line.size() - (opened ? SUCCEEDED.size() : FAILED.size());
    if (end <= ATTEMPT.size()) return std::nullopt;
    return std::make_pair(line.substr(ATTEMPT.size(), end - ATTEMPT.size()), opened);
}

} // namespace

std::optional<std::vector<std::pair<std::string, bool>>>
files_ld_tried(std::string_view ld_report) {
    std::vector<std::pair<std::string, bool>> files;
    for (const std::string& line : text_lines(ld_report)) {
        std::optional<std::pair<std::string, bool>> tried = file_tried(line);
        if (!tried) continue;
        const std::string& name = tried->first;
        bool opened = tried->second;
        auto same = std::find_if(files.begin(), files.end(),
                                 [&name](const auto& file) { return file.first == name; });
        if (same == files.end())
            files.emplace_back(name, opened);
        else if (same->second != opened)
            return std::nullopt;
    }
    return files;
}

std::vector<EntryPart> link_entry_parts(const LinkResult& result) {
    std::vector<EntryPart> parts{{'M', "", result.messages}, {'O', "", result.output}};
    if (result.map) parts.push_back({'A', "", *result.map});
    for (const FileLookedFor& file : result.looked_for)
        parts.push_back({file.digest.empty() ? 'N' : 'R', file.path, file.digest});
    return parts;
}

std::optional<LinkResultView> link_result_of(const std::vector<EntryPartView>& parts) {
    LinkResultView result;
    bool has_messages = false, has_output = false;
    for (const EntryPartView& part : parts) {
        if (part.tag == 'M' && !has_messages && part.name.empty()) {
            result.messages = part.bytes;
            has_messages = true;
        } else if (part.tag == 'O' && !has_output && part.name.empty()) {
            result.output = part.bytes;
            has_output = true;
        } else if (part.tag == 'A' && !result.map && part.name.empty()) {
            result.map = part.bytes;
        } else if (part.tag == 'R' && !part.name.empty() && is_digest(part.bytes)) {
            result.looked_for.push_back({std::string(part.name), std::string(part.bytes)});
        } else if (part.tag == 'N' && !part.name.empty() && part.bytes.empty()) {
            result.looked_for.push_back({std::string(part.name), ""});
        } else {
            return std::nullopt;
        }
    }
    if (!has_messages || !has_output) return std::nullopt;
    return result;
}

std::optional<LinkResult> link_result_of(std::vector<EntryPart> parts) {
    std::vector<EntryPartView> views;
    for (const EntryPart& part : parts)
        views.push_back({part.tag, part.name, part.bytes});
    std::optional<LinkResultView> view = link_result_of(views);
    if (!view) return std::nullopt;
    LinkResult result{std::string(view->messages), std::string(view->output), std::nullopt,
                      std::move(view->looked_for)};
    if (view->map) result.map.emplace(*view->map);
    return result;
}

LinkCache::LinkCache(const CacheSettings& settings, const std::string& gfortran,
                     WorkerPool* workers)
    : store_(settings, CacheUse{"link cache", "linking without it"}), workers_(workers) {
    if (!store_.on()) return;
    tools_ = linking_programs(gfortran, store_);
    if (tools_.empty()) store_.turn_off("cannot identify the linking programs of " + gfortran);
}

std::string LinkCache::key_of(const LinkDescription& link) const {
    KeyBuilder key;
    key.field("kovra link", "2");
    key.field("target", target().name);
    key.field("programs", tools_);
    if (link.map_lists_symbols) {
        std::string nm = find_target_program("nm");
        key.field("nm", nm.empty() ? "" : nm + " " + remembered_digest(nm, store_));
    }
    for (const char* name : KEYED_ENVIRONMENT)
        if (const char* value = std::getenv(name)) key.field(name, value);
    for (const std::string& line : link.request_lines)
        key.field("request", line);
    for (const std::string& argument : link.arguments)
        key.field("argument", argument);
    key.field("definition", link.definition);
    key.field("output", link.output);
    key.field("map", link.map_file);
    std::vector<std::string> digests = sha256_files_hex(link.input_files, workers_);
    for (std::size_t i = 0; i < digests.size(); ++i) {
        if (digests[i].empty()) return std::string();
        key.field("input", link.input_files[i]);
        key.field("digest", digests[i]);
    }
    if (!target().windows()) {
        std::vector<std::string> configuration;
        add_ld_so_conf(LD_SO_CONF, 0, configuration);
        for (const std::string& file : configuration) {
            std::optional<std::string> bytes = read_whole_file(file);
            key.field(bytes ? "ld.so.conf" : "no ld.so.conf", file);
            key.field("bytes", bytes.value_or(""));
        }
    }
    return key.finish();
}

LinkCache::Probe LinkCache::probe(const LinkDescription& link) const {
    Probe probe;
    if (!on()) {
        probe.verdict = "link cache off: " + store_.off_reason();
        return probe;
    }
    if (records_its_link_time()) {
        probe.verdict = "link cache miss: a Windows program records the time it was linked "
                        "(SOURCE_DATE_EPOCH gives it one)";
        return probe;
    }
    probe.key = key_of(link);
    if (probe.key.empty()) {
        probe.verdict = "link cache miss: an input cannot be read";
        return probe;
    }
    auto entry = std::make_unique<std::string>();
    std::vector<EntryPartView> parts;
    switch (store_.lookup_parts(probe.key, *entry, parts)) {
    case CacheLookup::hit:
        break;
    case CacheLookup::no_entry:
        probe.verdict = "link cache miss: no entry";
        return probe;
    case CacheLookup::untrusted_entry:
        probe.verdict = "link cache miss: entry not usable (a link, not a regular file, not the "
                        "user's own or too large)";
        return probe;
    default:
        probe.verdict = "link cache miss: damaged entry";
        return probe;
    }
    std::optional<LinkResultView> result = link_result_of(parts);
    if (!result || result->map.has_value() == link.map_file.empty()) {
        probe.verdict = "link cache miss: damaged entry";
        return probe;
    }
    for (const FileLookedFor& file : result->looked_for) {
        if (std::string why = change_of(file, store_); !why.empty()) {
            probe.verdict = "link cache miss: " + file.path + " that ld " + why;
            return probe;
        }
    }
    probe.entry = std::move(entry);
    probe.hit = std::move(result);
    probe.verdict = "link cache hit";
    return probe;
}

bool LinkCache::restore(const LinkResultView& result, const LinkDescription& link) const {
    // A program is executable as ld makes it: by everyone the umask lets.
    PendingOutput output(link.output, 0777);
    if (!output.write(result.output)) return false;
    std::optional<PendingOutput> map;
    if (result.map) {
        map.emplace(link.map_file);
        if (!map->write(*result.map)) return false;
    }
    if (!output.commit() || (map && !map->commit())) return false;
    std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
    std::fflush(stderr);
    return true;
}

void LinkCache::store(const std::string& key, const LinkDescription& link, LinkResult result,
                      std::string_view ld_report, const std::vector<std::string>& temporaries,
                      const timespec& started) {
    if (!storing() || key.empty() || key_of(link) != key) return;
    std::optional<std::vector<std::pair<std::string, bool>>> tried = files_ld_tried(ld_report);
    if (!tried) return;
    for (const auto& attempt : *tried) {
        const std::string& path = attempt.first;
        bool opened = attempt.second;
        auto among = [&path](const std::vector<std::string>& files) {
            return std::find(files.begin(), files.end(), path) != files.end();
        };
        if (among(link.input_files) || among(temporaries)) continue;
        struct stat info {};
        bool there = stat(path.c_str(), &info) == 0;
        // A file ld could not open although it is there cannot be told apart from a new one.
        if (!opened) {
            if (there) return;
            result.looked_for.push_back({path, ""});
            continue;
        }
        if (!there || changed_after(info, started)) return;
        std::string digest = remembered_digest(path, store_);
        if (digest.empty()) return;
        result.looked_for.push_back({path, digest});
    }
    store_.store_parts(key, link_entry_parts(result));
}

} // namespace toolkit
