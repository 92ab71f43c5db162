#pragma once
// The link cache: a link whose inputs are byte for byte those of an earlier successful link gets
// that link's program (or DLL), map file and messages back without running gfortran. Its entries
// live in the compile cache's store (cache/), under the same settings and trust rules.
//
// The key holds every line of the linker's response files (switches that only shape the map
// among them) and what the linker resolves before it links: gfortran's arguments with the
// outputs under their final names, the bytes of every object, library, DLL and run-time object
// they name, a DLL's module-definition text, the linking programs (gfortran, collect2, ld, and nm
// when the map lists symbols) by digest, the target and the variables that change what gfortran
// and ld find or print. Not the working directory: ld records none, and every name a link is
// given is in the key as given, so checkouts in different directories share entries. What ld finds
// by itself (the C library, gfortran's run time, the start-up files) ld reports as it links: the
// entry records every file it opened, by digest, and every name it looked for in vain, and a hit
// needs each of them as it was.
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/cache_settings.hpp"
#include "cache/cache_store.hpp"

namespace toolkit {

// One link as the linker resolved it.
struct LinkDescription {
    std::vector<std::string> request_lines; // every line of the response files, switches and all
    std::vector<std::string> arguments;     // gfortran's, the outputs under their final names
    std::vector<std::string> input_files;   // the files among them that the link reads
    std::string definition;                 // a DLL's module-definition text, "" when none
    std::string output;                     // the program or DLL
    std::string map_file;                   // "" when no map is written
    bool map_lists_symbols = false;         // nm lists the output's symbols into the map
};

// A file ld looked for by itself: its digest when it was there, "" when it was not.
struct FileLookedFor {
    std::string path;
    std::string digest;
    bool operator==(const FileLookedFor&) const = default;
};

// What a successful link wrote and printed.
struct LinkResult {
    std::string messages;           // what gfortran and ld printed
    std::string output;             // the program's or DLL's bytes
    std::optional<std::string> map; // the finished map file
    std::vector<FileLookedFor> looked_for;
    bool operator==(const LinkResult&) const = default;
};

// A link's result as it stands in its entry's bytes, which must outlive it: a hit writes the
// program out of the entry it read, without copying it first.
struct LinkResultView {
    std::string_view messages;
    std::string_view output;
    std::optional<std::string_view> map;
    std::vector<FileLookedFor> looked_for;
};

// gfortran's argument that makes ld say on its standard output which files it tried to open.
inline constexpr const char* LD_REPORTS_FILES = "-Wl,--verbose";

// The files that ld's --verbose report says it tried to open, in order, each name once, with
// whether it opened it; nothing when one name was both opened and not (it changed meanwhile).
std::optional<std::vector<std::pair<std::string, bool>>> files_ld_tried(std::string_view ld_report);

// The parts of an entry and back; nothing when the parts are no link's result.
std::vector<EntryPart> link_entry_parts(const LinkResult& result);
std::optional<LinkResult> link_result_of(std::vector<EntryPart> parts);
std::optional<LinkResultView> link_result_of(const std::vector<EntryPartView>& parts);

class WorkerPool;

class LinkCache {
  public:
    // A cache as the settings say, for links by gfortran; off when the linking programs cannot
    // be identified, or the store is off (with one warning when its directory is at fault). The
    // inputs are digested on the pool's threads too, when there is one.
    LinkCache(const CacheSettings& settings, const std::string& gfortran,
              WorkerPool* workers = nullptr);

    bool on() const { return store_.on(); }
    // Whether a link's result is stored: then the link must run with LD_REPORTS_FILES.
    bool storing() const { return store_.on() && !store_.read_only(); }

    struct Probe {
        std::string key;                          // "" when the link cannot be cached
        std::unique_ptr<const std::string> entry; // the bytes a hit's views are into
        std::optional<LinkResultView> hit;
        std::string verdict; // "link cache hit", "link cache miss: <why>", "link cache off: <why>"
    };
    Probe probe(const LinkDescription& link) const;

    // Writes the hit's output (executable) and map under their names, each under a temporary
    // name first, and prints its messages; false when a file cannot be written.
    bool restore(const LinkResultView& result, const LinkDescription& link) const;

    // Stores a successful link that started at `started`, with what ld reported (the link's own
    // temporary files aside): only when its inputs still give the key and no file ld found by
    // itself changed after the link began.
    void store(const std::string& key, const LinkDescription& link, LinkResult result,
               std::string_view ld_report, const std::vector<std::string>& temporaries,
               const timespec& started);

  private:
    std::string key_of(const LinkDescription& link) const;

    CacheStore store_;
    std::string tools_; // the linking programs' identity, "" when unknown
    WorkerPool* workers_;
};

} // namespace toolkit
