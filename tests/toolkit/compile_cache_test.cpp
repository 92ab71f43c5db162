// The front end's compile cache: its parts (hash, settings, entries, eviction), then real builds
// with gfortran that must give the same files as a fresh compile and miss whenever an input
// changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "cache/cache_entry.hpp"
#include "cache/cache_settings.hpp"
#include "cache/cache_store.hpp"
#include "common/checksum64.hpp"
#include "common/process.hpp"
#include "common/sha256.hpp"
#include "common/worker_pool.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/input_files.hpp"
#include "front_end/recorded_paths.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using toolkit::CacheEntry;

// Each vector is hashed whole by sha256_hex, then fed to a Sha256 of each kind in pieces of 1 to
// 4096 bytes; pieces of 63, 64 and 65 put a 64-byte block boundary just inside, on and just past a
// piece's end, and the empty text leaves the update loop unrun, so finish sees no input at all.
TEST(Sha256, MatchesTheStandardsTestVectorsInAnyPieces) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The processor's SHA extensions, where it has them, and the plain code.
    for (toolkit::Sha256::Code code :
         {toolkit::Sha256::Code::fastest, toolkit::Sha256::Code::portable}) {
        for (const auto& [text, digest] : vectors) {
            EXPECT_EQ(toolkit::sha256_hex(text), digest) << text.size() << " bytes";
            for (std::size_t piece : {1, 7, 63, 64, 65, 1000, 4096}) {
                toolkit::Sha256 hash(code);
                for (std::size_t at = 0; at < text.size(); at += piece)
                    hash.update(std::string_view(text).substr(at, piece));
                EXPECT_EQ(toolkit::to_hex(hash.finish()), digest) << "pieces of " << piece;
            }
        }
    }
}

// Suffixes such as K, m, G, T and GiB multiply by powers of 1024; a blank, a sign, a fraction, a
// bare suffix, an unknown one or the empty text give no size. The largest accepted value here is
// 16777215T = (2^24 - 1) x 2^40, just under 2^64, while 16777216T and 17179869184G are both
// exactly 2^64.
TEST(CacheSettings, SizesWithAndWithoutUnits) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"4096", 4096},
        {"512K", 512u << 10},
        {"2m", 2u << 20},
        {"5G", 5ull << 30},
        {"5GiB", 5ull << 30},
        {"3 GB", std::nullopt},
        {"1T", 1ull << 40},
        {"0", 0},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"-1", std::nullopt},
        {"10X", std::nullopt},
        {"1.5G", std::nullopt},
        {"16777215T", 16777215ull << 40},
        // 2^64 bytes and more are refused, not wrapped round to a tiny limit.
        {"16777216T", std::nullopt},
        {"17179869184G", std::nullopt},
        {"999999999999999T", std::nullopt}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(toolkit::parse_cache_size(text), size) << text;
}

// The directory comes from KOVRA_CACHE_DIR first, else from an absolute XDG_CACHE_HOME with kovra
// appended, else from HOME as .cache/kovra; with none of them, or with KOVRA_CACHE=OFF (upper case
// here, lower case in the builds below), the cache is off. A size that can't be read costs one
// warning and leaves the default limit.
TEST(CacheSettings, DirectoryAndSwitchFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::string dir; // "" when off
        std::uint64_t limit;
        std::size_t warnings;
    };
    const Case cases[] = {
        {{{"KOVRA_CACHE_DIR", "/c"}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}},
         "/c",
         toolkit::DEFAULT_CACHE_SIZE,
         0},
        {{{"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}, "/x/kovra", toolkit::DEFAULT_CACHE_SIZE, 0},
        {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}},
         "/h/.cache/kovra",
         toolkit::DEFAULT_CACHE_SIZE,
         0},
        {{}, "", toolkit::DEFAULT_CACHE_SIZE, 0},
        {{{"KOVRA_CACHE", "OFF"}, {"KOVRA_CACHE_DIR", "/c"}}, "", toolkit::DEFAULT_CACHE_SIZE, 0},
        {{{"KOVRA_CACHE", "on"}, {"HOME", "/h"}, {"KOVRA_CACHE_SIZE", "64M"}},
         "/h/.cache/kovra",
         64u << 20,
         0},
        {{{"HOME", "/h"}, {"KOVRA_CACHE_SIZE", "lots"}},
         "/h/.cache/kovra",
         toolkit::DEFAULT_CACHE_SIZE,
         1},
    };
    for (const Case& c : cases) {
        // The getter stands in for getenv: a name missing from the case's map gives nullptr, so
        // the process's own environment plays no part.
        toolkit::CacheSettings settings = toolkit::cache_settings([&c](const char* name) {
            auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(settings.dir, c.dir);
        // In every case here the two fields agree: no directory goes with a reason for being off,
        // and a directory goes with none.
        EXPECT_EQ(settings.dir.empty(), !settings.off_reason.empty()) << settings.off_reason;
        EXPECT_EQ(settings.size_limit, c.limit);
        EXPECT_EQ(settings.warnings.size(), c.warnings);
    }
}

// KOVRA_CACHE_SHARED is matched with blanks and case set aside (" Group " still asks for group
// sharing); "no" keeps the cache private silently, and an unknown word keeps it private with one
// warning.
TEST(CacheSettings, GroupSharingIsAskedForByName) {
    const std::tuple<const char*, toolkit::CacheSharing, std::size_t> cases[] = {
        {"group", toolkit::CacheSharing::group, 0},
        {" Group ", toolkit::CacheSharing::group, 0},
        {"no", toolkit::CacheSharing::private_to_user, 0},
        {"everyone", toolkit::CacheSharing::private_to_user, 1}};
    for (const auto& [value, sharing, warnings] : cases) {
        toolkit::CacheSettings settings = toolkit::cache_settings([&](const char* name) {
            // HOME is answered too, so the settings have a directory as in a real run.
            return std::string(name) == "KOVRA_CACHE_SHARED" ? value
                   : std::string(name) == "HOME"             ? "/h"
                                                             : nullptr;
        });
        EXPECT_EQ(settings.sharing, sharing) << value;
        EXPECT_EQ(settings.warnings.size(), warnings) << value;
    }
}

// The option -ffile-prefix-map=<dir>=. rewrites paths by their text, so it is given only when no
// flag, source or CPATH entry holds a path that merely starts with the directory's text without
// lying inside it: with /a/proj mapped, /a/proj2/inc would be recorded as .2/inc.
TEST(RecordedPaths, TheDirectoryIsMappedOnlyWhereEveryPathStaysRight) {
    struct Case {
        std::string directory;
        std::vector<std::string> flags;
        std::string source;
        std::string cpath; // "" when unset
        bool mapped;
    };
    // The other refusals: the user's own prefix map, the root, a trailing slash, a directory
    // holding '=', which the option uses to part its two paths, and "." for a directory that isn't
    // known.
    const Case cases[] = {
        {"/a/proj", {"-g", "-Iinc", "-Jmods"}, "src/x.f90", "", true},
        {"/a/proj", {"-I/a/proj/inc", "-I/a/proj"}, "/a/proj/x.f90", "/a/proj/h:/usr/h", true},
        {"/a/proj", {"-I/elsewhere/a/projects"}, "x.f90", "", false}, // merely looks alike
        {"/a/proj", {"-I/a/proj2/inc"}, "x.f90", "", false},
        {"/a/proj", {}, "/a/proj-old/x.f90", "", false},
        {"/a/proj", {}, "x.f90", "/usr/h:/a/proj.h", false},
        {"/a/proj", {"-ffile-prefix-map=/a/proj=/src"}, "x.f90", "", false}, // the user's own
        {"/", {}, "x.f90", "", false},
        {"/a/proj/", {}, "x.f90", "", false},
        {"/a/x=y", {}, "x.f90", "", false},
        {".", {}, "x.f90", "", false}, // the directory is unknown
    };
    // CPATH is read from the process's environment, so each case sets or clears the real variable,
    // and the caller's value is put back after the loop.
    const char* saved = std::getenv("CPATH");
    std::string saved_cpath = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.cpath.empty())
            unsetenv("CPATH");
        else
            setenv("CPATH", c.cpath.c_str(), 1);
        std::string option = toolkit::directory_map_for(c.directory, c.flags, c.source);
        EXPECT_EQ(option, c.mapped ? "-ffile-prefix-map=" + c.directory + "=." : "")
            << c.directory << " " << c.source << " " << c.cpath;
    }
    if (saved)
        setenv("CPATH", saved_cpath.c_str(), 1);
    else
        unsetenv("CPATH");
}

TEST(Sha256, AFileIsDigestedAsItsBytesWhateverItsSize) {
    Workspace ws;
    // Around the size the file is read by, largest first, so that a shorter file read after a
    // longer one would show any of the longer one's bytes left over.
    for (std::size_t size : {200000, 65537, 65536, 65535, 64, 1, 0}) {
        // The byte pattern depends on both index and size, so files of neighbouring sizes differ
        // from their first byte on: taken modulo 256, 65536 starts with 0 and 65535 with 255.
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 131 + size);
        ws.write("file.bin", bytes);
        EXPECT_EQ(toolkit::sha256_file_hex(ws.path("file.bin")), toolkit::sha256_hex(bytes))
            << size << " bytes";
    }
    // A missing file and a directory both give the empty text rather than a digest.
    EXPECT_EQ(toolkit::sha256_file_hex(ws.path("missing.bin")), "");
    EXPECT_EQ(toolkit::sha256_file_hex(ws.dir()), "") << "a directory";
}

// Every length class of the algorithm: under 4, 4-7 and 8-31 bytes, whole 32-byte stripes, and
// stripes with a tail of every kind.
TEST(Checksum64, MatchesTheAlgorithmsPublishedValues) {
    const std::pair<std::string, std::uint64_t> vectors[] = {
        {"", 0xef46db3751d8e999},
        {"a", 0xd24ec4f1a98c6e5b},
        {"abc", 0x44bc2cf5ad770999},
        {"abcd", 0xde0327b0d25d92cc},
        {"abcdefgh", 0x3ad351775b4634b7},
        {"0123456789abcdef0123456789abcdef", 0x642a94958e71e6c5},
        {"The quick brown fox jumps over the lazy dog", 0x0b242d361fda71bc},
        {std::string(100000, 'x'), 0x7c37a271025b345b},
    };
    // The vectors cover each class: "", "a" and "abc" are under 4 bytes, "abcd" is 4, "abcdefgh"
    // is 8, the 32-character text is one whole stripe, the 43-byte sentence is one stripe and an
    // 11-byte tail, and the 100000 x's are exactly 3125 stripes.
    for (const auto& [text, sum] : vectors)
        EXPECT_EQ(toolkit::checksum64(text), sum) << text.size() << " bytes";
}

// A link's key takes the digests in the order of its inputs, however many threads read them.
TEST(Sha256, ManyFilesAreDigestedInTheirOrderOnAnyNumberOfThreads) {
    // Sixty files, each sized from the six-value pattern plus its index: file 8, for one, holds
    // 65536 + 8 bytes of 'i'.
    Workspace ws;
    std::vector<std::string> names;
    std::vector<std::string> wanted;
    for (int i = 0; i < 60; ++i) {
        // Sizes on both sides of the read buffer's, mixed, so that each thread's buffer holds a
        // longer file's bytes when it reads a shorter one.
        std::size_t size = std::vector<std::size_t>{70000, 3, 65536, 0, 65537, 1500}[i % 6] + i;
        std::string bytes(size, static_cast<char>('a' + i % 26));
        ws.write("in" + std::to_string(i) + ".obj", bytes);
        names.push_back(ws.path("in" + std::to_string(i) + ".obj"));
        wanted.push_back(toolkit::sha256_hex(bytes));
    }
    // A missing file goes in at the end, at 31 and at 0, in that order, so each position is taken
    // before later insertions shift it, and in both vectors alike; each must give "" in its place
    // among the 63 names.
    for (std::size_t at : {names.size(), std::size_t{31}, std::size_t{0}}) {
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), ws.path("missing.obj"));
        wanted.insert(wanted.begin() + static_cast<std::ptrdiff_t>(at), "");
    }
    EXPECT_EQ(toolkit::sha256_files_hex(names), wanted) << "on the caller's thread";
    // The largest pool has more threads than there are names.
    for (unsigned threads : {1u, 2u, 64u}) {
        toolkit::WorkerPool pool(threads);
        EXPECT_EQ(toolkit::sha256_files_hex(names, &pool), wanted) << threads << " threads";
    }
    // No names give no digests.
    EXPECT_TRUE(toolkit::sha256_files_hex({}).empty());
}

// Every count from none to a thousand runs on a pool the size of the machine, and each index must
// be seen exactly once.
TEST(WorkerPool, EveryTaskRunsOnceAndAFailureReachesTheCaller) {
    toolkit::WorkerPool pool(toolkit::processor_count());
    for (std::size_t count : {0, 1, 2, 1000}) {
        std::vector<std::atomic<int>> runs(count);
        pool.for_each_index(count, [&runs](std::size_t i) { ++runs[i]; });
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(count))
            << count << " tasks";
    }
    std::atomic<int> started{0};
    auto failing = [&started](std::size_t i) {
        ++started;
        if (i == 3) throw std::runtime_error("task 3");
    };
    // The exception thrown by task 3 comes out of for_each_index to the caller; with many workers
    // other tasks may already have started, so only the one-thread pool's count is checked.
    EXPECT_THROW(pool.for_each_index(100000, failing), std::runtime_error);
    // On one thread the order is fixed: nothing after the failing task starts.
    started = 0;
    // On one worker the indexes run in order, so tasks 0 to 3 start and the failure keeps the
    // other 99996 from starting.
    toolkit::WorkerPool one(1);
    EXPECT_THROW(one.for_each_index(100000, failing), std::runtime_error);
    EXPECT_EQ(started.load(), 4) << "the tasks after the failure were not stopped";
}

// Parts are tagged by one character and carry a name, bytes or both; the round trip through
// encode_parts and decode_parts must give them back equal, and the views must give the same
// fields.
TEST(CacheEntryFile, PartsAreReadInPlaceAsTheyWereWritten) {
    const std::string key = toolkit::sha256_hex("key");
    const std::vector<toolkit::EntryPart> parts{
        {'M', "", "ld: warning\n"}, {'O', "", std::string(3 << 20, '\x90')}, {'R', "/lib/c", ""}};
    const std::string bytes = toolkit::encode_parts(key, parts);
    EXPECT_EQ(toolkit::decode_parts(key, bytes), parts);
    std::optional<std::vector<toolkit::EntryPartView>> views =
        toolkit::decode_part_views(key, bytes);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const toolkit::EntryPartView& view = (*views)[i];
        EXPECT_EQ(view.tag, parts[i].tag) << i;
        EXPECT_EQ(view.name, parts[i].name) << i;
        EXPECT_EQ(view.bytes, parts[i].bytes) << i;
        // Into the entry's own bytes, not a copy.
        EXPECT_GE(view.bytes.data(), bytes.data()) << i;
        EXPECT_LE(view.bytes.data() + view.bytes.size(), bytes.data() + bytes.size()) << i;
    }
    // Flipping the lowest bit of the middle byte, which lies inside the 3 MiB part, and dropping
    // the first byte both make decode_part_views give nothing.
    std::string damaged = bytes;
    damaged[bytes.size() / 2] ^= 1;
    EXPECT_FALSE(toolkit::decode_part_views(key, damaged));
    EXPECT_FALSE(toolkit::decode_part_views(key, std::string_view(bytes).substr(1)));
}

// An entry holds the compiler's messages, an optional object (absent in the syntax-only case) and
// named module files; the object and module bytes here hold NULs and high bytes, so the format
// must carry any byte.
TEST(CacheEntryFile, EveryDamageOrForeignKeyIsRefused) {
    const std::string key = toolkit::sha256_hex("key");
    const CacheEntry entry{"a.f90:3: Warning: x\n",
                           std::string("\x7f"
                                       "ELF\0\1",
                                       6),
                           {{"a.mod", std::string("\x1f\x8b\0z", 4)}, {"p@s.smod", "s"}}};
    std::string bytes = toolkit::encode_entry(key, entry);
    EXPECT_EQ(toolkit::decode_entry(key, bytes), entry);
    const CacheEntry syntax_only{"", std::nullopt, {}};
    EXPECT_EQ(toolkit::decode_entry(key, toolkit::encode_entry(key, syntax_only)), syntax_only);

    // Decoding with another key fails although the bytes are whole, so an entry can't answer for a
    // key it wasn't written under.
    EXPECT_FALSE(toolkit::decode_entry(toolkit::sha256_hex("other"), bytes));
    // Every prefix, down to the empty one, is refused, and so is a flip of bit 0x20 at each
    // position, so no byte of the entry goes unchecked.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(toolkit::decode_entry(key, bytes.substr(0, size))) << "cut at " << size;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] ^= 0x20;
        EXPECT_FALSE(toolkit::decode_entry(key, damaged)) << "byte " << at;
    }
    // Names that would leave the module directory, hide the file, lack a module suffix, or are
    // empty are written by encode_entry but refused by decode_entry, so no such name comes back
    // from a decoded entry.
    for (const char* name : {"../a.mod", "/tmp/a.mod", ".hidden.mod", "a.obj", ""}) {
        CacheEntry escaping{"", std::nullopt, {{name, "x"}}};
        EXPECT_FALSE(toolkit::decode_entry(key, toolkit::encode_entry(key, escaping))) << name;
    }
}

// trim_bucket removes entries oldest first by modification time until they fit the limit: the four
// entries hold 400 bytes; dropping old (300 s) leaves 300, still over 250, and dropping middle
// (200 s) leaves 200.
TEST(CacheEviction, OldestEntriesGoFirstUntilTheBucketFits) {
    Workspace ws;
    auto make = [&ws](const std::string& name, std::size_t size, int age_seconds) {
        ws.write(name, std::string(size, 'x'));
        fs::last_write_time(ws.path(name),
                            fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    };
    make("old.entry", 100, 300);
    make("used.entry", 100, 10);
    make("middle.entry", 100, 200);
    make("new.entry", 100, 0);
    make("x.entry.tmp-h-1-2-3", 500, 7200); // a writer that died long ago
    make("y.entry.tmp-h-1-2-4", 500, 5);    // a writer at work
    make("unrelated.txt", 1000, 9000);      // not the cache's
    toolkit::trim_bucket(ws.dir(), 250);
    // The two-hour-old temporary file is gone while the five-second-old one and the unrelated file
    // stay; at a limit of 0 every entry goes and those two still stay.
    EXPECT_EQ(ws.files(), (std::vector<std::string>{"new.entry", "unrelated.txt", "used.entry",
                                                    "y.entry.tmp-h-1-2-4"}));
    toolkit::trim_bucket(ws.dir(), 0);
    EXPECT_EQ(ws.files(), (std::vector<std::string>{"unrelated.txt", "y.entry.tmp-h-1-2-4"}));
}

// A store in a workspace's cache directory, with one entry in it.
class StoreWithEntry : public ::testing::Test {
  protected:
    // A temporary store writes the entry and is destroyed before any test makes its own.
    void SetUp() override {
        settings.dir = ws.cache_dir();
        toolkit::CacheStore(settings).store(key, stored);
    }

    // The layout the tests expect: v1, then a bucket named by the key's first hex digit, then
    // <key>.entry.
    std::string entry_path() const {
        return ws.cache_dir() + "/v1/" + key.substr(0, 1) + "/" + key + ".entry";
    }
    std::string bucket_path() const { return ws.cache_dir() + "/v1/" + key.substr(0, 1); }

    static timespec modified(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mtim;
    }

    // The found entry is thrown away: these tests look only at the lookup's verdict.
    toolkit::CacheLookup lookup(const toolkit::CacheStore& store) const {
        CacheEntry found;
        return store.lookup(key, found);
    }

    Workspace ws;
    toolkit::CacheSettings settings;
    const std::string key = toolkit::sha256_hex("an entry");
    const CacheEntry stored{"note\n", std::string("object"), {{"m.mod", "module"}}};
};

// Eviction goes by the time an entry was last marked used: a hit marks it when that time is an
// hour old or more, and leaves it alone (no write) when it is more recent.
TEST_F(StoreWithEntry, AHitMarksItsEntryUsedOnlyWhenItsTimeIsAnHourOld) {
    struct Case {
        const char* what;
        int age_seconds;
        bool marked;
    };
    const Case cases[] = {
        {"written a moment ago", 0, false},
        {"used ten minutes ago", 600, false},
        {"used an hour and a minute ago", 3660, true},
        {"used a month ago", 30 * 86400, true},
        {"stamped in the future by another machine's clock", -600, false},
    };
    toolkit::CacheStore store(settings);
    for (const Case& c : cases) {
        // The entry's access and modification times are set to age seconds before now with zero
        // nanoseconds, so an untouched time reads back exactly as set.
        timespec before{};
        clock_gettime(CLOCK_REALTIME, &before);
        before.tv_sec -= c.age_seconds;
        before.tv_nsec = 0;
        const timespec times[2] = {before, before};
        ASSERT_EQ(utimensat(AT_FDCWD, entry_path().c_str(), times, 0), 0);
        ASSERT_EQ(lookup(store), toolkit::CacheLookup::hit) << c.what;
        timespec after = modified(entry_path());
        // before.tv_sec + age is the current second, so a mark must have moved the time to within
        // a minute of now; an unmarked entry keeps exactly the value set, which no write would
        // leave.
        if (c.marked)
            EXPECT_GT(after.tv_sec, before.tv_sec + c.age_seconds - 60) << c.what;
        else
            EXPECT_TRUE(after.tv_sec == before.tv_sec && after.tv_nsec == 0) << c.what;
    }
}

// A bucket is checked for trust when a run first reads from it; one that is missing or refused
// is checked again when next asked, so neither is ever taken for one found trusted.
TEST_F(StoreWithEntry, ABucketNotTheUsersOwnIsRefusedInEveryRun) {
    // aside lies in another workspace, so the real bucket can be moved away and a link put in its
    // place.
    Workspace elsewhere;
    const std::string aside = elsewhere.path("aside");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"writable by the group", [&] { chmod(bucket_path().c_str(), 0770); },
         [&] { chmod(bucket_path().c_str(), 0700); }},
        {"writable by anyone", [&] { chmod(bucket_path().c_str(), 0777); },
         [&] { chmod(bucket_path().c_str(), 0700); }},
        {"a link to a directory holding the entry",
         [&] {
             fs::rename(bucket_path(), aside);
             fs::create_directory_symlink(aside, bucket_path());
         },
         [&] {
             fs::remove(bucket_path());
             fs::rename(aside, bucket_path());
         }},
    };
    // Each spoiled bucket is refused on two lookups by one store, and once mended the same store
    // hits, so a refusal isn't kept past the bucket's repair.
    for (const Case& c : cases) {
        c.spoil();
        toolkit::CacheStore store(settings);
        EXPECT_EQ(lookup(store), toolkit::CacheLookup::untrusted_entry) << c.what;
        EXPECT_EQ(lookup(store), toolkit::CacheLookup::untrusted_entry) << c.what;
        c.mend();
        EXPECT_EQ(lookup(store), toolkit::CacheLookup::hit) << c.what;
    }
    // Missing when first asked, then there with another account's rights.
    fs::rename(bucket_path(), aside);
    toolkit::CacheStore store(settings);
    EXPECT_EQ(lookup(store), toolkit::CacheLookup::no_entry);
    fs::rename(aside, bucket_path());
    chmod(bucket_path().c_str(), 0777);
    // The same store refuses it now, so the earlier absence wasn't kept as an acceptance.
    EXPECT_EQ(lookup(store), toolkit::CacheLookup::untrusted_entry);
    chmod(bucket_path().c_str(), 0700);
}

// A hit writes what differs as a compile writes it, and leaves a module file that holds the
// entry's bytes alone, telling its status as it was when its bytes were compared.
TEST(CompileCacheRestore, WritesWhatDiffersAndTellsWhatItFoundInPlace) {
    Workspace ws;
    ws.write("same.mod", "module same");
    ws.write("longer.mod", "module other, longer");
    ws.write("edited.mod", "module edite"); // as long as the entry's
    ws.write("a.obj", "old object");
    // The old object is mode 0600, so keeping its mode would show in the check at the end.
    chmod(ws.path("a.obj").c_str(), 0600);
    struct stat same_before {};
    ASSERT_EQ(stat(ws.path("same.mod").c_str(), &same_before), 0);
    // A FIFO under a module's name must end up holding the module's bytes; opening it to read
    // would wait for a writer.
    ASSERT_EQ(mkfifo(ws.path("fifo.mod").c_str(), 0600), 0);

    toolkit::InputFiles files;
    toolkit::CompileCache cache(toolkit::CacheSettings{}, "gfortran", files);
    const CacheEntry entry{"",
                           std::string("new object"),
                           {{"same.mod", "module same"},
                            {"longer.mod", "module other"},
                            {"edited.mod", "module other"},
                            {"fifo.mod", "module fifo"},
                            {"new.mod", "module new"}}};
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    toolkit::RestoredFiles restored;
    // Default settings have no cache directory: restoring writes only into the workspace, the
    // object to its path and module files into the directory.
    ASSERT_TRUE(cache.restore(entry, {ws.path("a.obj"), ws.dir()}, restored));

    ASSERT_EQ(restored.unchanged.size(), 1u);
    const toolkit::UnchangedFile& same = restored.unchanged[0];
    EXPECT_EQ(same.path, ws.path("same.mod"));
    // module is the file's index in the entry's module list, where same.mod is first.
    EXPECT_EQ(same.module, 0u);
    EXPECT_EQ(same.status.st_ino, same_before.st_ino);
    EXPECT_EQ(same.status.st_size, same_before.st_size);
    // The time its bytes were compared is not before the restore began.
    EXPECT_GE(same.read_at.tv_sec, before.tv_sec);
    struct stat same_after {};
    ASSERT_EQ(stat(ws.path("same.mod").c_str(), &same_after), 0);
    EXPECT_EQ(same_after.st_ino, same_before.st_ino); // not written again
    // An equal change time, to the nanosecond, shows that neither the bytes nor the file's
    // metadata were touched.
    EXPECT_EQ(same_after.st_ctim.tv_nsec, same_before.st_ctim.tv_nsec);

    // Module files come in the entry's order, the untouched same.mod left out, and the object
    // last.
    EXPECT_EQ(restored.written, (std::vector<std::string>{
                                    ws.path("longer.mod"), ws.path("edited.mod"),
                                    ws.path("fifo.mod"), ws.path("new.mod"), ws.path("a.obj")}));
    for (const auto& [name, bytes] :
         std::map<std::string, std::string>{{"longer.mod", "module other"},
                                            {"edited.mod", "module other"},
                                            {"fifo.mod", "module fifo"},
                                            {"new.mod", "module new"},
                                            {"a.obj", "new object"}})
        EXPECT_EQ(ws.read(name), bytes) << name;
    // As a compile writes it: a new file, whatever mode the one it replaced had.
    mode_t mask = umask(0);
    // umask is read by setting it, so the line before set 0 and this puts the old mask back; with
    // umask 022, for one, the replaced object must be 0644, not the old 0600.
    umask(mask);
    struct stat object {};
    ASSERT_EQ(stat(ws.path("a.obj").c_str(), &object), 0);
    EXPECT_EQ(object.st_mode & 0777, 0666 & ~mask);
}

// Real builds with the front end under its debugging name, which tells how each source fared.
constexpr const char* MODULE_A =
    "module a\n  implicit none\ncontains\n  integer function twice(i)\n"
    "    integer, intent(in) :: i\n    twice = 2 * i\n"
    "  end function\nend module a\n";
// Both users read module a, so an edit of a's interface reaches them.
constexpr const char* USER_1 = "module user1\n  use a\n  implicit none\ncontains\n"
                               "  integer function four()\n    four = twice(2)\n  end function\n"
                               "end module\n";
constexpr const char* USER_2 = "program user2\n  use a\n  implicit none\n"
                               "  print *, twice(21)\nend program\n";
// A module with a separate module procedure and its submodule: .smod files.
constexpr const char* PARENT = "module p\n  implicit none\n  interface\n"
                               "    module integer function half(i)\n"
                               "      integer, intent(in) :: i\n    end function\n"
                               "  end interface\nend module\n";
constexpr const char* CHILD = "submodule (p) child\ncontains\n  module procedure half\n"
                              "    half = i / 2\n  end procedure\nend submodule\n";
// gfortran warns about it: a hit must say the same.
constexpr const char* WARNS = "subroutine warns(x)\n  real :: x\n  x = 1\n  if (x) 10, 10, 10\n"
                              "10 continue\nend\n";

// The users come before a.f90 and the submodule before its parent, so the build can't simply
// follow the list's order.
const std::vector<std::string> PROJECT = {"user2.f90", "user1.f90", "a.f90",
                                          "child.f90", "p.f90",     "warns.f90"};

class CachedBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        ws.write("a.f90", MODULE_A);
        ws.write("user1.f90", USER_1);
        ws.write("user2.f90", USER_2);
        ws.write("p.f90", PARENT);
        ws.write("child.f90", CHILD);
        ws.write("warns.f90", WARNS);
    }

    // Compiles the sources as the driver asks the front end to; object a.f90 -> a.obj.
    RunResult compile(const std::vector<std::string>& sources, const std::string& switches = "",
                      const Workspace* where = nullptr) {
        const Workspace& w = where ? *where : ws;
        // The argument file as the driver writes it: option lines, the report switch naming the
        // file "report", then one source*object* record per line, the first behind -filenames.
        std::string text = "-g\n-in\n" + switches + "-compiler_to_driver report\n";
        for (std::size_t i = 0; i < sources.size(); ++i)
            text += (i == 0 ? "-filenames " : "") + sources[i] + "*" +
                    toolkit_replace_ext(sources[i]) + "*\n";
        w.write("fe.args", text);
        return w.tool("kovra_1d.exe", {"fe.args"});
    }
    // Replaces the text after the last dot: a.f90 gives a.obj, and a name with no dot gets .obj
    // appended.
    static std::string toolkit_replace_ext(const std::string& source) {
        return source.substr(0, source.rfind('.')) + ".obj";
    }

    // Walks a std::map, so the names come back sorted whatever order they were compiled in; the
    // expected lists below are written sorted to match.
    static std::vector<std::string> sources_with(const std::map<std::string, std::string>& v,
                                                 const std::string& verdict) {
        std::vector<std::string> names;
        for (const auto& [source, said] : v)
            if (said == verdict) names.push_back(source);
        return names;
    }

    // Every object and module file with its bytes.
    std::map<std::string, std::string> outputs(const Workspace& w) const {
        // The suffix mod takes in both .mod and .smod, and the report is compared too, so a hit
        // must write the same compiler-to-driver file as a compile.
        std::map<std::string, std::string> files;
        for (const std::string& name : w.files())
            if (name.ends_with(".obj") || name.ends_with("mod") || name == "report")
                files[name] = w.read(name);
        return files;
    }

    // As the driver does before every run: no object survives.
    void remove_objects(const Workspace& w) const {
        for (const std::string& name : w.files())
            if (name.ends_with(".obj")) fs::remove(w.path(name));
    }

    std::vector<std::string> entries(const std::string& cache_dir) const {
        std::vector<std::string> found;
        // A cache directory not yet made means no entries; the iterator would throw on it.
        if (!fs::exists(cache_dir)) return found;
        for (const auto& e : fs::recursive_directory_iterator(cache_dir))
            if (e.path().extension() == ".entry") found.push_back(e.path().string());
        return found;
    }

    // A run after an edit: the source compiled again (not a hit), and the objects and module
    // files the same as a run with the cache off gives.
    void expect_compiled_as_without_cache(const std::vector<std::string>& sources,
                                          const std::string& switches, const std::string& edited,
                                          Workspace& w, const std::string& what) {
        // Objects go first so the cached run can't pass on files left from before; the edited
        // source must miss, and the outputs' digests are then compared with a run made with
        // KOVRA_CACHE=off in the same workspace.
        remove_objects(w);
        RunResult cached = compile(sources, switches, &w);
        ASSERT_EQ(cached.status, 0) << what << "\n" << cached.output;
        EXPECT_EQ(cache_verdicts(cached)[edited], "miss: no entry") << what << "\n"
                                                                    << cached.output;
        std::map<std::string, std::string> with_cache = digests(outputs(w));
        remove_objects(w);
        w.set_env("KOVRA_CACHE", "off");
        RunResult fresh = compile(sources, switches, &w);
        // Turned back on at once, so the caller's later runs use the cache again.
        w.set_env("KOVRA_CACHE", "on");
        ASSERT_EQ(fresh.status, 0) << what << "\n" << fresh.output;
        EXPECT_EQ(with_cache, digests(outputs(w))) << what;
    }

    // Sixteen hex digits of each file's SHA-256 stand for its bytes, so a difference prints short
    // lines instead of whole objects.
    static std::map<std::string, std::string> digests(std::map<std::string, std::string> files) {
        for (auto& [name, bytes] : files)
            bytes = toolkit::sha256_hex(bytes).substr(0, 16);
        return files;
    }

    // A directory of the workspace that goes before the others on PATH, holding a gfortran
    // written by the test (its text, with REAL standing for the real compiler's path).
    void put_gfortran_first(Workspace& w, const std::string& script) {
        // Each REAL becomes the real gfortran's path, looked up before PATH is changed below, so
        // the script never runs itself.
        std::string text = script;
        for (std::size_t at; (at = text.find("REAL")) != std::string::npos;)
            text.replace(at, 4, toolkit::find_program("gfortran"));
        w.write("bin/gfortran", text);
        // owner_all makes the script runnable; PATH then lists bin first, so the front end finds
        // this gfortran.
        fs::permissions(w.path("bin/gfortran"), fs::perms::owner_all);
        w.set_env("PATH", w.path("bin") + ":" + std::getenv("PATH"));
    }

    Workspace ws;
};

TEST_F(CachedBuild, AHitGivesTheFilesAndMessagesOfAFreshCompile) {
    RunResult cold = compile(PROJECT);
    ASSERT_EQ(cold.status, 0) << cold.output;
    EXPECT_EQ(sources_with(cache_verdicts(cold), "miss: no entry").size(), PROJECT.size());
    ASSERT_NE(cold.output.find("Arithmetic IF"), std::string::npos) << cold.output;
    std::map<std::string, std::string> fresh = outputs(ws);
    // The submodule's files exist, so the cache is tested on .smod files as well as on .mod files.
    ASSERT_TRUE(fresh.count("p.smod") && fresh.count("p@child.smod") && fresh.count("a.mod"));

    // Module files too may be gone: the hit brings them back.
    for (const char* gone : {"a.mod", "p.smod", "p@child.smod"})
        fs::remove(ws.path(gone));
    remove_objects(ws);
    // Every source hits although three module files were gone, and every output, the report
    // included, is as the cold run left it.
    RunResult warm = compile(PROJECT);
    ASSERT_EQ(warm.status, 0) << warm.output;
    EXPECT_EQ(sources_with(cache_verdicts(warm), "hit").size(), PROJECT.size()) << warm.output;
    EXPECT_EQ(outputs(ws), fresh);
    // Takes the text from gfortran's first message for warns.f90 to the end of "Arithmetic IF" (13
    // characters), so the hit's replayed warning must equal the compile's, location and all.
    auto gfortran_messages = [](const std::string& output) {
        std::size_t from = output.find("warns.f90:4:19:");
        return output.substr(from, output.find("Arithmetic IF") + 13 - from);
    };
    EXPECT_EQ(gfortran_messages(warm.output), gfortran_messages(cold.output));
    // No temporary file is left in the workspace.
    for (const std::string& name : ws.files())
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(CachedBuild, OnlyWhatAnEditReachesIsCompiledAgain) {
    ASSERT_EQ(compile(PROJECT).status, 0);
    struct Edit {
        const char* what;
        std::string a_f90;
        std::vector<std::string> compiled;
    };
    // Edits carry over from one to the next: the body edit changes a.obj only, so the users still
    // hit; a new procedure changes the module file, so both users miss; the original text then
    // finds all its first entries still there.
    const Edit edits[] = {
        {"inside a procedure: the module file stays the same",
         std::string(MODULE_A).replace(std::string(MODULE_A).find("2 * i"), 5, "i + i"),
         {"a.f90"}},
        {"the interface: users read a new module file",
         std::string(MODULE_A).replace(std::string(MODULE_A).find("end module"), 0,
                                       "  subroutine more()\n  end subroutine\n"),
         {"a.f90", "user1.f90", "user2.f90"}},
        {"back as it was: every entry is still there", MODULE_A, {}},
    };
    for (const Edit& edit : edits) {
        ws.write("a.f90", edit.a_f90);
        remove_objects(ws);
        RunResult r = compile(PROJECT);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(sources_with(cache_verdicts(r), "miss: no entry"), edit.compiled) << edit.what;
        EXPECT_EQ(sources_with(cache_verdicts(r), "hit").size(),
                  PROJECT.size() - edit.compiled.size())
            << edit.what;
    }
}

TEST_F(CachedBuild, FlagsIncludedFilesAndTheCompilerAreInTheKey) {
    ws.write("inc.f90", "program inc\n  implicit none\n  include 'values.inc'\n"
                        "  print *, v\nend program\n");
    ws.write("values.inc", "integer, parameter :: v = 1\n");
    ws.write("pre.F90", "#include \"defs.h\"\nprogram pre\n  print *, VALUE\nend program\n");
    ws.write("defs.h", "#define VALUE 1\n");
    // A gfortran that reports another version and otherwise runs the real compiler; it comes first
    // on PATH only from the "the compiler" change on.
    std::string wrappers = ws.path("other-gfortran");
    std::string real = toolkit::find_program("gfortran");
    ws.write("other-gfortran/gfortran",
             "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'GNU Fortran 99.1'; exit 0; fi\n"
             "exec " +
                 real + " \"$@\"\n");
    fs::permissions(ws.path("other-gfortran/gfortran"), fs::perms::owner_all);
    const std::vector<std::string> sources = {"inc.f90", "pre.F90", "warns.f90"};
    ASSERT_EQ(compile(sources).status, 0);

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::string switches;
        std::vector<std::string> compiled;
    };
    // PATH with the wrapper's directory first, applied by the fifth change.
    std::string path = wrappers + ":" + std::getenv("PATH");
    const Change changes[] = {
        {"nothing", [] {}, "", {}},
        {"a flag", [] {}, "-dbl\n", {"inc.f90", "pre.F90", "warns.f90"}},
        {"an include file",
         [&] { ws.write("values.inc", "integer, parameter :: v = 2\n"); },
         "",
         {"inc.f90"}},
        {"a preprocessor header",
         [&] { ws.write("defs.h", "#define VALUE 2\n"); },
         "",
         {"pre.F90"}},
        {"the compiler",
         [&] { ws.set_env("PATH", path); },
         "",
         {"inc.f90", "pre.F90", "warns.f90"}},
        {"nothing, with that compiler", [] {}, "", {}},
    };
    // Changes to files and PATH stay for later runs, but the switches belong to one run: after "a
    // flag" the runs are back without -dbl, so their hits come from the first build's entries.
    for (const Change& change : changes) {
        change.apply();
        remove_objects(ws);
        RunResult r = compile(sources, change.switches);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(sources_with(cache_verdicts(r), "miss: no entry"), change.compiled)
            << change.what;
    }
}

// gfortran's own options (-zfe-..., and -zbe's lines of the back-end file) are inputs like the
// designed flags, and an include directory among them is followed like one of -i.
TEST_F(CachedBuild, PassedGfortranOptionsAndTheirIncludeDirectoriesAreInTheKey) {
    ws.write("level.F90", "program level\n  implicit none\n  include 'more.inc'\n"
                          "  print *, LEVEL + more\nend program\n");
    // more.inc lies only in inc, which only the back-end file's -I names, so the include is found
    // through that option.
    ws.write("inc/more.inc", "integer, parameter :: more = 1\n");
    struct Run {
        const char* what;
        std::function<void()> apply;
        std::string backend;  // the back-end file's lines
        std::string switches; // more front-end switches
        bool compiled;
    };
    // Each run rewrites be.fig; a run misses exactly when its define, its -zfe- option or the
    // included file's text differs from every earlier run, and -I with inc on the next line gives
    // the same key as -Iinc.
    const Run runs[] = {
        {"the first build", [] {}, "-DLEVEL=1\n-I\ninc\n", "", true},
        {"nothing", [] {}, "-DLEVEL=1\n-I\ninc\n", "", false},
        {"the define", [] {}, "-DLEVEL=2\n-I\ninc\n", "", true},
        {"a -zfe- option", [] {}, "-DLEVEL=2\n-I\ninc\n", "-zfe-fno-range-check\n", true},
        {"the include file in the passed directory",
         [&] { ws.write("inc/more.inc", "integer, parameter :: more = 2\n"); },
         "-DLEVEL=2\n-I\ninc\n", "", true},
        {"nothing, the directory written as one word", [] {}, "-DLEVEL=2\n-Iinc\n", "", false},
    };
    for (const Run& run : runs) {
        run.apply();
        remove_objects(ws);
        ws.write("be.fig", run.backend);
        RunResult r = compile({"level.F90"}, "-backend_fig=be.fig\n" + run.switches);
        ASSERT_EQ(r.status, 0) << run.what << "\n" << r.output;
        EXPECT_EQ(cache_verdicts(r)["level.F90"], run.compiled ? "miss: no entry" : "hit")
            << run.what;
    }
}

TEST_F(CachedBuild, ADamagedEntryIsAMissAndIsReplaced) {
    const std::vector<std::string> sources = {"a.f90", "warns.f90"};
    ASSERT_EQ(compile(sources).status, 0);
    std::map<std::string, std::string> fresh = outputs(ws);
    std::vector<std::string> stored = entries(ws.cache_dir());
    ASSERT_EQ(stored.size(), 2u);
    // Three damages: the entry cut to half, cut to nothing, and one byte at offset 100 overwritten
    // with '#'.
    const std::function<void(const std::string&)> damages[] = {
        [](const std::string& e) { fs::resize_file(e, fs::file_size(e) / 2); },
        [](const std::string& e) { fs::resize_file(e, 0); },
        [](const std::string& e) {
            FILE* f = std::fopen(e.c_str(), "r+b");
            std::fseek(f, 100, SEEK_SET);
            std::fputc('#', f);
            std::fclose(f);
        },
    };
    // Each damage must read as a damaged entry, the sources must be compiled again to the same
    // outputs, and the rewritten entries must hit on the next run, ready for the next damage.
    for (const auto& damage : damages) {
        for (const std::string& e : stored)
            damage(e);
        remove_objects(ws);
        RunResult r = compile(sources);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(sources_with(cache_verdicts(r), "miss: damaged entry"), sources) << r.output;
        EXPECT_EQ(outputs(ws), fresh);
        remove_objects(ws);
        r = compile(sources);
        EXPECT_EQ(sources_with(cache_verdicts(r), "hit"), sources) << r.output;
        EXPECT_EQ(outputs(ws), fresh);
    }
}

TEST_F(CachedBuild, AFailedCompileIsNeverStored) {
    // x has no declaration under implicit none, so this compile fails.
    ws.write("broken.f90", "program broken\n  implicit none\n  x = 1\nend program\n");
    for (int run = 0; run < 2; ++run) {
        RunResult r = compile({"broken.f90", "warns.f90"});
        // The run fails as a whole, yet warns.f90 is still compiled; one entry is all the cache
        // holds at the end.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("has no IMPLICIT type"), std::string::npos) << r.output;
        // The second run misses as well, so the first stored nothing for broken.f90.
        EXPECT_EQ(cache_verdicts(r)["broken.f90"], "miss: no entry") << run;
        EXPECT_FALSE(ws.exists("broken.obj"));
    }
    EXPECT_EQ(entries(ws.cache_dir()).size(), 1u);
}

TEST_F(CachedBuild, TwoBuildsAtOnceShareOneCache) {
    Workspace other;
    // The copy holds the same sources and uses ws's cache, so the two builds meet in one cache.
    for (const std::string& source : PROJECT)
        other.write(source, ws.read(source));
    other.set_env("KOVRA_CACHE_DIR", ws.cache_dir());
    for (int round = 0; round < 2; ++round) { // both cold, then both warm
        RunResult first, second;
        // One build runs in ws on a second thread while this one builds the copy, so both reach
        // the cache at the same time.
        std::thread t([&] { first = compile(PROJECT); });
        second = compile(PROJECT, "", &other);
        t.join();
        ASSERT_EQ(first.status, 0) << first.output;
        ASSERT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(outputs(ws).size(), outputs(other).size());
        remove_objects(ws);
        remove_objects(other);
    }
    // The two directories share every entry (gfortran records the directory as ".").
    EXPECT_EQ(entries(ws.cache_dir()).size(), PROJECT.size());
    // A third run in ws hits for every source from the entries the two wrote.
    RunResult r = compile(PROJECT);
    EXPECT_EQ(sources_with(cache_verdicts(r), "hit").size(), PROJECT.size()) << r.output;
}

// A project with a module used by two sources and an include file, in checkouts that share one
// cache wherever they live.
class CheckoutsInTwoPlaces : public CachedBuild {
  protected:
    // main.f90 uses a and includes values.inc, which only the checkout's inc directory holds, so
    // -i must name it.
    static constexpr const char* MAIN =
        "program main\n  use a\n  implicit none\n"
        "  include 'values.inc'\n  print *, twice(v)\nend program\n";
    const std::vector<std::string> sources = {"a.f90", "user1.f90", "main.f90"};

    void check_out(const Workspace& w) const {
        w.write("a.f90", MODULE_A);
        w.write("user1.f90", USER_1);
        w.write("main.f90", MAIN);
        w.write("inc/values.inc", "integer, parameter :: v = 4\n");
    }
    // The switches, with DIR standing for the checkout's own directory.
    static std::string switches_in(std::string switches, const Workspace& w) {
        // DIR becomes the checkout's absolute directory, so one switch text names a different
        // directory in each checkout.
        for (std::size_t at; (at = switches.find("DIR")) != std::string::npos;)
            switches.replace(at, 3, w.dir());
        return switches;
    }
    // Builds the checkout afresh; every source must say the verdict, unless it is "".
    std::map<std::string, std::string> build(const Workspace& w, const std::string& switches,
                                             const std::string& verdict, const std::string& what) {
        // Objects go first so every source is compiled or restored afresh; the outputs returned
        // include the report.
        remove_objects(w);
        RunResult r = compile(sources, switches_in(switches, w), &w);
        EXPECT_EQ(r.status, 0) << what << "\n" << r.output;
        if (!verdict.empty()) {
            EXPECT_EQ(sources_with(cache_verdicts(r), verdict).size(), sources.size())
                << what << "\n"
                << r.output;
        }
        return outputs(w);
    }
};

TEST_F(CheckoutsInTwoPlaces, TheSecondCheckoutBuildsWithoutACompile) {
    struct Case {
        const char* what;
        std::string switches;
        bool through_a_link; // the second checkout's PWD names a link to it
    };
    const Case cases[] = {
        {"include directory named relative", "-i inc\n-mod mods\n", false},
        {"include directory named absolute", "-i DIR/inc\n-mod mods\n", false},
        {"second checkout reached through a link", "-i inc\n", true},
    };
    for (const Case& c : cases) {
        Workspace first, second, links;
        // The second checkout uses the first's cache, so its hits can only come from the first's
        // compiles.
        second.set_env("KOVRA_CACHE_DIR", first.cache_dir());
        check_out(first);
        check_out(second);
        // PWD names a link while the real directory is the checkout itself, and the hits must
        // still apply.
        if (c.through_a_link) {
            fs::create_directory_symlink(second.dir(), links.path("checkout"));
            second.set_env("PWD", links.path("checkout"));
        }
        std::map<std::string, std::string> cold =
            build(first, c.switches, "miss: no entry", c.what);
        std::map<std::string, std::string> hits = build(second, c.switches, "hit", c.what);
        second.set_env("KOVRA_CACHE", "off");
        // The same checkout built with the cache off gives what the hits must equal, while the
        // digests compare the hits with the first checkout's own compiles.
        std::map<std::string, std::string> fresh = build(second, c.switches, "", c.what);
        EXPECT_EQ(hits, fresh) << c.what;
        EXPECT_EQ(digests(hits), digests(cold)) << c.what;
        // One entry per source: the second checkout stored nothing new.
        EXPECT_EQ(entries(first.cache_dir()).size(), sources.size()) << c.what;
    }
}

// The same bytes at another absolute path outside the checkout are another source: gfortran's
// run-time messages name it. A path beside the checkout whose name only starts like it keeps its
// own name in the debugging information.
TEST_F(CheckoutsInTwoPlaces, PathsOutsideTheCheckoutKeepTheirNames) {
    constexpr const char* SHOUTS = "subroutine shouts()\n  print *, 'here'\nend subroutine\n";
    Workspace first, second, libraries;
    second.set_env("KOVRA_CACHE_DIR", first.cache_dir());
    // The neighbour lies beside the workspace, not in it, so it is removed here when the test
    // ends, even after a failed assertion.
    struct RemovedAtEnd {
        std::string path;
        ~RemovedAtEnd() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } neighbour{second.dir() + "-lib"};
    // The first pair puts one text in two directories outside both checkouts; the second puts it
    // inside the first checkout and in a directory whose name is the second checkout's followed by
    // -lib.
    const std::pair<std::string, std::string> places[] = {
        {libraries.path("first/shouts.f90"), libraries.path("second/shouts.f90")},
        {first.path("shouts.f90"), neighbour.path + "/shouts.f90"}};
    for (const auto& [first_path, second_path] : places) {
        for (const std::string& path : {first_path, second_path}) {
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path) << SHOUTS;
        }
        remove_objects(first);
        remove_objects(second);
        RunResult r = compile({first_path}, "", &first);
        ASSERT_EQ(r.status, 0) << r.output;
        r = compile({second_path}, "", &second);
        ASSERT_EQ(r.status, 0) << r.output;
        // The same bytes at another path outside the checkout miss, since the path is recorded in
        // the object.
        EXPECT_EQ(cache_verdicts(r)[second_path], "miss: no entry") << second_path << "\n"
                                                                    << r.output;
        std::ifstream in(toolkit_replace_ext(second_path), std::ios::binary);
        std::string object{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(object.find(second_path), std::string::npos) << second_path;
        // Had the second checkout's directory been mapped to ".", the -lib directory's path would
        // have been recorded as .-lib; it must keep its own name.
        EXPECT_EQ(object.find(".-lib"), std::string::npos) << second_path;
    }
}

// An option can make gfortran record the directory where the map does not reach: such a compile
// is the directory's own, and hits in that directory alone.
TEST_F(CheckoutsInTwoPlaces, AnObjectThatNamesItsDirectoryIsNotShared) {
    Workspace first, second;
    second.set_env("KOVRA_CACHE_DIR", first.cache_dir());
    check_out(first);
    check_out(second);
    const std::string switches = "-i inc\n-zfe-fprofile-arcs\n";
    build(first, switches, "miss: no entry", "first checkout");
    build(second, switches, "miss: no entry", "second checkout");
    build(second, switches, "hit", "second checkout again");
    // Each checkout keeps its own entries: 2 x 3 = 6.
    EXPECT_EQ(entries(first.cache_dir()).size(), 2 * sources.size());
}

TEST_F(CheckoutsInTwoPlaces, TheDebuggerFindsTheSourcesOfAHitFromElsewhere) {
    std::string gdb = toolkit::find_program("gdb");
    if (gdb.empty()) GTEST_SKIP() << "gdb is not installed";
    Workspace second;
    check_out(second);
    {
        Workspace first;
        first.set_env("KOVRA_CACHE_DIR", second.cache_dir());
        check_out(first);
        build(first, "-i inc\n", "miss: no entry", "first checkout");
    } // gone, with every file it named
    // The hits carry the first checkout's compiles, yet gdb must list the sources from the second
    // checkout, since the first and its files are already gone.
    build(second, "-i inc\n", "hit", "second checkout");
    RunResult linked = second.run(toolkit::find_program("gfortran"),
                                  {"main.obj", "a.obj", "user1.obj", "-o", "main"});
    ASSERT_EQ(linked.status, 0) << linked.output;
    RunResult listed = second.run(
        gdb, {"-batch", "-nx", "-ex", "list main.f90:5,5", "-ex", "list a.f90:6,6", "main"});
    EXPECT_NE(listed.output.find("print *, twice(v)"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("twice = 2 * i"), std::string::npos) << listed.output;
}

// A new account has no ~/.cache yet: the cache directory is made with its parents.
TEST_F(CachedBuild, AMissingCacheDirectoryIsMadeWithItsParents) {
    Workspace fresh;
    for (const std::string& source : PROJECT)
        fresh.write(source, ws.read(source));
    // Three levels that don't exist yet under the fresh workspace.
    const std::string nested = fresh.path("home/.cache/kovra");
    fresh.set_env("KOVRA_CACHE_DIR", nested);
    RunResult first = compile(PROJECT, "", &fresh);
    ASSERT_EQ(first.status, 0) << first.output;
    // No warning: the directory was made, not refused.
    EXPECT_EQ(first.output.find("cannot use the compile cache"), std::string::npos) << first.output;
    remove_objects(fresh);
    RunResult second = compile(PROJECT, "", &fresh);
    EXPECT_EQ(sources_with(cache_verdicts(second), "hit").size(), PROJECT.size()) << second.output;
}

TEST_F(CachedBuild, WithoutAUsableCacheEverySourceIsCompiledAsBefore) {
    ws.write("not-a-directory", "");
    struct Case {
        const char* variable;
        std::string value;
        std::string verdict;
        std::size_t warnings;
    };
    // Turning the cache off is silent; a directory under a regular file can't be made, which gives
    // one warning a run.
    const Case cases[] = {
        {"KOVRA_CACHE", "off", "off: KOVRA_CACHE=off", 0},
        {"KOVRA_CACHE_DIR", ws.path("not-a-directory/cache"), "off: the cache directory", 1},
    };
    for (const Case& c : cases) {
        Workspace fresh;
        for (const std::string& source : PROJECT)
            fresh.write(source, ws.read(source));
        fresh.set_env(c.variable, c.value);
        for (int run = 0; run < 2; ++run) {
            RunResult r = compile(PROJECT, "", &fresh);
            ASSERT_EQ(r.status, 0) << r.output;
            for (const auto& [source, verdict] : cache_verdicts(r))
                EXPECT_TRUE(verdict.starts_with(c.verdict)) << source << ": " << verdict;
            std::size_t warnings = 0;
            // Steps one past each match while counting the warnings in the output.
            for (std::size_t at = 0;
                 (at = r.output.find("cannot use the compile cache", at)) != std::string::npos;
                 ++at)
                ++warnings;
            EXPECT_EQ(warnings, c.warnings) << r.output;
            EXPECT_TRUE(fresh.exists("user1.obj"));
            remove_objects(fresh);
        }
        // The workspace's cache directory was never made in either case.
        EXPECT_FALSE(fs::exists(fresh.cache_dir())) << c.variable;
    }
}

TEST_F(CachedBuild, TheSizeLimitEvictsWhatDoesNotFit) {
    const std::vector<std::string> sources = {"a.f90", "warns.f90"};
    // With 1K, none of the two entries is left after the build.
    ws.set_env("KOVRA_CACHE_SIZE", "1K"); // smaller than any entry
    ASSERT_EQ(compile(sources).status, 0);
    EXPECT_TRUE(entries(ws.cache_dir()).empty());
    // With room again, both are stored.
    ws.set_env("KOVRA_CACHE_SIZE", "1G");
    remove_objects(ws);
    ASSERT_EQ(compile(sources).status, 0);
    EXPECT_EQ(entries(ws.cache_dir()).size(), 2u);
}

// The preprocessor gives each compile its own time: a hit would replay the old one.
TEST_F(CachedBuild, SourcesThatReadTheClockAreNeverCached) {
    ws.write("clock.h", "#define STAMP __TIMESTAMP__\n");
    // __TIMESTAMP__ is reached only through clock.h, so the check must follow included headers,
    // not just the source's own text.
    const std::pair<const char*, const char*> sources[] = {
        {"time.F90", "program t\n  print *, __TIME__\nend program\n"},
        {"date.F90", "program d\n  print *, __DATE__\nend program\n"},
        {"stamp.F90", "#include \"clock.h\"\nprogram s\n  print *, STAMP\nend program\n"},
    };
    for (const auto& [name, text] : sources) {
        ws.write(name, text);
        // Both runs miss with the same reason and still write the object, and no entry is ever
        // made.
        for (int run = 0; run < 2; ++run) {
            remove_objects(ws);
            RunResult r = compile({name});
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(cache_verdicts(r)[name],
                      "miss: the source uses __TIME__, __DATE__ or __TIMESTAMP__")
                << name << r.output;
            EXPECT_TRUE(ws.exists(toolkit_replace_ext(name))) << name;
        }
    }
    EXPECT_TRUE(entries(ws.cache_dir()).empty());
}

// An edit of any file gfortran reads is a miss, wherever gfortran found the file: the key holds
// the very files it opens, found by its own rules, and the hit gives what a compile with the
// cache off gives.
TEST_F(CachedBuild, EveryFileGfortranReadsIsInTheKeyWhereverItIsFound) {
    const std::string prints_v = "program p\n  implicit none\n  include 'x.inc'\n"
                                 "  print *, v\nend program\n";
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string switches;
        std::vector<std::string> sources;
        std::string edited_file;      // rewritten with "1" in its text turned into "2"
        std::string environment = {}; // NAME=value, a directory of the workspace
    };
    // In the nested case sub/c.inc, beside its includer, is a decoy holding v = 5; the edit goes
    // to c.inc beside the source. In fixed form blanks don't count, so "U S E M" uses m and ties
    // u.f to m.f90.
    const Case cases[] = {
        {"an include file in the -mod directory",
         {{"p.f90", prints_v}, {"mod/x.inc", "integer, parameter :: v = 1\n"}},
         "-mod mod\n",
         {"p.f90"},
         "mod/x.inc"},
        {"an include file in the second -mod directory",
         {{"p.f90", prints_v}, {"more/x.inc", "integer, parameter :: v = 1\n"}},
         "-mod out;more\n",
         {"p.f90"},
         "more/x.inc"},
        {"a header in the -mod directory",
         {{"p.F90", "program p\n#include \"h.h\"\n  print *, V\nend program\n"},
          {"mod/h.h", "#define V 1\n"}},
         "-mod mod\n",
         {"p.F90"},
         "mod/h.h"},
        {"a nested include that gfortran finds beside the source, not beside its includer",
         {{"p.f90",
           "program p\n  implicit none\n  include 'sub/b.inc'\n  print *, v\nend program\n"},
          {"sub/b.inc", "include 'c.inc'\n"},
          {"c.inc", "integer, parameter :: v = 1\n"},
          {"sub/c.inc", "integer, parameter :: v = 5\n"}},
         "",
         {"p.f90"},
         "c.inc"},
        {"a header found through CPATH",
         {{"p.F90", "program p\n#include \"h.h\"\n  print *, V\nend program\n"},
          {"headers/h.h", "#define V 1\n"}},
         "",
         {"p.F90"},
         "headers/h.h",
         "CPATH=headers"},
        {"a header found through C_INCLUDE_PATH",
         {{"p.F90", "program p\n#include <h.h>\n  print *, V\nend program\n"},
          {"headers/h.h", "#define V 1\n"}},
         "",
         {"p.F90"},
         "headers/h.h",
         "C_INCLUDE_PATH=headers"},
        {"a module a fixed-form use names with blanks inside",
         {{"m.f90", "module m\n  integer, parameter :: k = 1\nend module\n"},
          {"u.f", "      PROGRAM U\n      U S E M\n      PRINT *, K\n      END\n"}},
         "",
         {"m.f90", "u.f"},
         "m.f90"},
    };
    for (const Case& c : cases) {
        Workspace w;
        for (const auto& [name, text] : c.files)
            w.write(name, text);
        // NAME=dir becomes NAME=<workspace>/dir, an absolute path.
        if (std::size_t eq = c.environment.find('='); eq != std::string::npos)
            w.set_env(c.environment.substr(0, eq), w.path(c.environment.substr(eq + 1)));
        RunResult first = compile(c.sources, c.switches, &w);
        ASSERT_EQ(first.status, 0) << c.what << "\n" << first.output;
        std::string text = w.read(c.edited_file);
        // The first '1' in each edited file is the value it sets, so 1 becomes 2.
        text[text.find('1')] = '2';
        w.write(c.edited_file, text);
        // The last source listed is the one that reads the edited file, so it is the one that must
        // miss.
        expect_compiled_as_without_cache(c.sources, c.switches, c.sources.back(), w, c.what);
    }
}

// A source edited while it compiles: gfortran may read the new text, so the compile is not
// stored under the key of the old one.
TEST_F(CachedBuild, ASourceEditedWhileItCompilesIsNotStoredUnderItsOldText) {
    const std::string old_text = "program p\n  print *, 1\nend program\n";
    ws.write("p.f90", old_text);
    ws.write("saved.f90", "program p\n  print *, 2\nend program\n");
    // The editor's save lands as gfortran starts.
    put_gfortran_first(ws, "#!/bin/sh\nfor a; do\n  if [ \"$a\" = -c ] && [ -f saved.f90 ]; then "
                           "mv saved.f90 p.f90; fi\ndone\nexec REAL \"$@\"\n");
    // gfortran reads saved.f90's text under p.f90's name while the key was built from the old
    // text, and no entry is stored.
    ASSERT_EQ(compile({"p.f90"}).status, 0);
    EXPECT_TRUE(entries(ws.cache_dir()).empty());
    // The old text again must miss, since nothing was stored under its key, and give what a
    // compile without the cache gives.
    ws.write("p.f90", old_text);
    expect_compiled_as_without_cache({"p.f90"}, "", "p.f90", ws, "the old text again");
}

// The compiler's identity is its content: an edit in place that keeps its size, inode and
// modification time is seen.
TEST_F(CachedBuild, ACompilerEditedInPlaceIsANewCompiler) {
    ws.write("level.F90", "program level\n  print *, LEVEL\nend program\n");
    // The wrapper adds -DLEVEL=1, so its own text decides what LEVEL prints.
    put_gfortran_first(ws, "#!/bin/sh\nexec REAL -DLEVEL=1 \"$@\"\n");
    ASSERT_EQ(compile({"level.F90"}).status, 0);
    const std::string compiler = ws.path("bin/gfortran");
    struct stat before {};
    ASSERT_EQ(stat(compiler.c_str(), &before), 0);
    std::string text = ws.read("bin/gfortran");
    // find gives the L; six characters on is the '1' of LEVEL=1, turned into '2'.
    text[text.find("LEVEL=1") + 6] = '2';
    {
        // Opened for reading and writing, the file is overwritten in place without truncation:
        // same inode, and the same size since the new text is as long.
        std::fstream in_place(compiler, std::ios::in | std::ios::out | std::ios::binary);
        in_place << text;
    }
    // Access and modification times are put back as they were, nanoseconds included.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, compiler.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(compiler.c_str(), &after), 0);
    ASSERT_EQ(
        std::tie(after.st_ino, after.st_size, after.st_mtim.tv_sec, after.st_mtim.tv_nsec),
        std::tie(before.st_ino, before.st_size, before.st_mtim.tv_sec, before.st_mtim.tv_nsec));
    expect_compiled_as_without_cache({"level.F90"}, "", "level.F90", ws, "the edited compiler");
}

// The cache's own files and directories are private unless sharing is asked for.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    // lstat gives a link's own mode; the mask keeps the setuid, setgid and sticky bits with the
    // permissions.
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Steps one past each match, so overlapping matches count too.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// The account named nobody, or a fixed uid where there is no such account.
uid_t nobody() {
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

TEST_F(CachedBuild, TheCacheIsPrivateOrSharedWithAGroupOnlyWhenAsked) {
    const std::vector<std::string> sources = {"a.f90", "warns.f90"};
    for (bool shared : {false, true}) {
        Workspace w;
        for (const std::string& source : sources)
            w.write(source, ws.read(source));
        if (shared) w.set_env("KOVRA_CACHE_SHARED", "group");
        ASSERT_EQ(compile(sources, "", &w).status, 0);
        // Shared: directories 02770, setgid and group-writable, and files 0660; private: 0700 and
        // 0600.
        const mode_t dir_mode = shared ? 02770 : 0700, file_mode = shared ? 0660 : 0600;
        EXPECT_EQ(mode_of(w.cache_dir()), dir_mode) << shared;
        EXPECT_EQ(mode_of(w.cache_dir() + "/v1"), dir_mode) << shared;
        EXPECT_EQ(mode_of(w.cache_dir() + "/v1/compilers"), dir_mode) << shared;
        std::vector<std::string> stored = entries(w.cache_dir());
        ASSERT_EQ(stored.size(), 2u);
        for (const std::string& entry : stored) {
            // The bucket holding each entry is checked as well as the entry.
            EXPECT_EQ(mode_of(fs::path(entry).parent_path()), dir_mode) << entry;
            EXPECT_EQ(mode_of(entry), file_mode) << entry;
        }
        remove_objects(w);
        // The cache still hits in either mode.
        RunResult warm = compile(sources, "", &w);
        EXPECT_EQ(sources_with(cache_verdicts(warm), "hit"), sources) << warm.output;
    }
}

using CacheAttack = std::pair<const char*, std::function<void(const std::string& cache_dir)>>;

// A planted file: what it does to each entry (the memo files become FIFOs too), and what the
// run must say of each source.
struct Plant {
    // Names the case in failure messages.
    const char* what;
    // Applied to each entry's path in turn.
    std::function<void(const std::string& entry)> apply;
};

class CacheUnderAttack : public CachedBuild {
  protected:
    // Two sources give two entries.
    const std::vector<std::string> sources = {"a.f90", "warns.f90"};

    // Whoever can write the cache chooses what a hit links: after each attack the cache is not
    // used at all, with one warning, and every source is compiled as before.
    void expect_cache_unused(const std::vector<CacheAttack>& attacks) {
        // Each attack gets a new workspace with its own cache, built once before the attack so
        // there are outputs to compare against.
        for (const auto& [what, attack] : attacks) {
            Workspace w;
            for (const std::string& source : sources)
                w.write(source, ws.read(source));
            ASSERT_EQ(compile(sources, "", &w).status, 0);
            std::map<std::string, std::string> fresh = outputs(w);
            attack(w.cache_dir());
            // Two runs after the attack: the cache must be off in both, with exactly one warning
            // each, and the outputs must be as before.
            for (int run = 0; run < 2; ++run) {
                remove_objects(w);
                RunResult r = compile(sources, "", &w);
                ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
                for (const std::string& source : sources)
                    EXPECT_TRUE(cache_verdicts(r)[source].starts_with("off: "))
                        << what << ": " << r.output;
                EXPECT_EQ(count_of(r.output, "cannot use the compile cache"), 1u)
                    << what << r.output;
                EXPECT_EQ(outputs(w), fresh) << what;
            }
        }
    }

    // Each planted file is a miss, passed over without blocking, following a link or filling
    // memory, and the victim's files are untouched.
    void expect_planted_files_missed(const std::vector<Plant>& plants) {
        for (const Plant& plant : plants) {
            Workspace w;
            for (const std::string& source : sources)
                w.write(source, ws.read(source));
            // A 64M limit lies far below the 2 GiB entry one plant makes.
            w.set_env("KOVRA_CACHE_SIZE", "64M");
            ASSERT_EQ(compile(sources, "", &w).status, 0);
            std::map<std::string, std::string> fresh = outputs(w);
            for (const std::string& e : entries(w.cache_dir()))
                plant.apply(e);
            // The files under v1/compilers become FIFOs as well, so reading them must not block
            // either.
            for (const auto& memo : fs::directory_iterator(w.cache_dir() + "/v1/compilers")) {
                fs::remove(memo.path());
                mkfifo(memo.path().c_str(), 0600);
            }
            remove_objects(w);
            // The front end is started directly, not through compile, so timeout can bound it.
            w.write("fe.args", "-g\n-in\n-compiler_to_driver report\n-filenames a.f90*a.obj*\n"
                               "warns.f90*warns.obj*\n");
            // timeout ends a run stuck on a FIFO after 120 seconds with a non-zero status, failing
            // the test instead of hanging it.
            RunResult r = w.run("/usr/bin/timeout", {"120", bin("kovra_1d.exe"), "fe.args"});
            ASSERT_EQ(r.status, 0) << plant.what << "\n" << r.output;
            for (const std::string& source : sources)
                EXPECT_TRUE(cache_verdicts(r)[source].starts_with("miss: entry not usable"))
                    << plant.what << ": " << r.output;
            EXPECT_EQ(outputs(w), fresh) << plant.what;
            // The victim directory must still hold only precious.txt with its text.
            EXPECT_EQ(victim.files(), std::vector<std::string>{"precious.txt"}) << plant.what;
            EXPECT_EQ(victim.read("precious.txt"), "keep me") << plant.what;
        }
    }

    void SetUp() override {
        CachedBuild::SetUp();
        victim.write("precious.txt", "keep me");
    }

    Workspace victim;
};

TEST_F(CacheUnderAttack, ACacheOthersCanWriteIsNotUsed) {
    // Each attack leaves v1 writable by others or a link; the cache must then be off for both
    // runs.
    expect_cache_unused({
        {"v1 made 0777 by another account",
         [](const std::string& c) { chmod((c + "/v1").c_str(), 0777); }},
        {"v1 writable by the group",
         [](const std::string& c) { chmod((c + "/v1").c_str(), 0770); }},
        {"v1 a link to a directory of the user's",
         [](const std::string& c) {
             fs::rename(c + "/v1", c + "/elsewhere");
             fs::create_directory_symlink(c + "/elsewhere", c + "/v1");
         }},
    });
}

TEST_F(CacheUnderAttack, ACacheOfAnotherAccountIsNotUsed) {
    // Handing a file to another account needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
    expect_cache_unused({
        {"the root owned by nobody", [](const std::string& c) { chown(c.c_str(), nobody(), -1); }},
        {"the memo directory owned by nobody",
         [](const std::string& c) { chown((c + "/v1/compilers").c_str(), nobody(), -1); }},
        {"v1 made by nobody, mode 0777, before the first build",
         [](const std::string& c) {
             // The third attack starts over: only the root and an empty v1, owned by nobody with
             // mode 0777, remain.
             fs::remove_all(c);
             fs::create_directories(c + "/v1");
             chmod(c.c_str(), 0700);
             chmod((c + "/v1").c_str(), 0777);
             chown((c + "/v1").c_str(), nobody(), -1);
         }},
    });
}

// Files planted in the cache: a FIFO would block a reader for ever, a link would send a trim
// into someone's directory, /dev/zero-like sizes would fill memory.
TEST_F(CacheUnderAttack, PlantedFilesAreMissesAndNeverFollowed) {
    expect_planted_files_missed({
        {"a FIFO for the entry",
         [](const std::string& e) {
             fs::remove(e);
             mkfifo(e.c_str(), 0600);
         }},
        {"an entry of 2 GiB", [](const std::string& e) { fs::resize_file(e, 2ull << 30); }},
        {"a link to an entry",
         [](const std::string& e) {
             // The entry is moved aside and a link in its place points at it.
             fs::rename(e, e + ".real");
             fs::create_symlink(e + ".real", e);
         }},
        {"a bucket linked to the victim's directory",
         [this](const std::string& e) {
             // The bucket becomes a link to the victim's directory, so a trim that followed it
             // would remove precious.txt.
             std::string bucket = fs::path(e).parent_path().string();
             fs::remove_all(bucket);
             fs::create_directory_symlink(victim.dir(), bucket);
         }},
    });
}

TEST_F(CacheUnderAttack, AnEntryOfAnotherAccountIsAMiss) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
    expect_planted_files_missed({{"an entry of another user's",
                                  [](const std::string& e) { chown(e.c_str(), nobody(), -1); }}});
}

// A cache the user may read but not write (a shared one of someone else's group, a read-only
// mount) still serves its hits; nothing is stored, and one note says so.
TEST_F(CachedBuild, AReadOnlyCacheIsStillRead) {
    const std::vector<std::string> sources = {"a.f90", "warns.f90"};
    ASSERT_EQ(compile(sources).status, 0);
    std::map<std::string, std::string> fresh = outputs(ws);
    ws.write("new.f90", "subroutine new\nend\n");
    const std::string v1 = ws.cache_dir() + "/v1";
    // root writes whatever the mode says: an immutable tree stands for a read-only one.
    bool root = geteuid() == 0;
    // root ignores mode bits, so for root the tree is made immutable instead; where neither
    // command works the test is skipped.
    std::string freeze = root ? "chattr -R +i " + v1 : "chmod -R a-w " + v1;
    std::string thaw = root ? "chattr -R -i " + v1 : "chmod -R u+w " + v1;
    if (std::system((freeze + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot make the cache read-only here";
    // The thaw runs when the test ends, even after a failed assertion, so the workspace can be
    // removed.
    struct Thaw {
        std::string command;
        ~Thaw() { std::ignore = std::system(command.c_str()); }
    } thaw_at_end{thaw};
    remove_objects(ws);
    RunResult r = compile({"a.f90", "warns.f90", "new.f90"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The two stored sources hit and new.f90 misses; one note says the cache is read-only and no
    // warning is given.
    EXPECT_EQ(sources_with(cache_verdicts(r), "hit"), sources) << r.output;
    EXPECT_EQ(cache_verdicts(r)["new.f90"], "miss: no entry") << r.output;
    EXPECT_EQ(count_of(r.output, "is read-only"), 1u) << r.output;
    EXPECT_EQ(count_of(r.output, ": warning: "), 0u) << r.output;
    std::map<std::string, std::string> now = outputs(ws);
    // new.obj exists only in this run, so it and the report are left out of the comparison.
    for (const char* name : {"new.obj", "report"}) { // the report names new.f90 too
        now.erase(name);
        fresh.erase(name);
    }
    EXPECT_EQ(now, fresh);
}

// Once the compiler has been identified, a build that the cache answers whole starts no program:
// the identity is remembered while the compiler and where it looks for its programs stay as they
// are (gfortran here was installed long before the test).
TEST_F(CachedBuild, AnUnchangedBuildStartsNoProgram) {
    // Verbose output lists the programs started, which the checks below search for gfortran's
    // path.
    ws.set_env("KOVRA_TOOLKIT_VERBOSE", "1");
    const std::string gfortran = toolkit::find_program("gfortran");
    RunResult cold = compile(PROJECT);
    ASSERT_EQ(cold.status, 0) << cold.output;
    // The cold run identifies the compiler by running gfortran --version.
    ASSERT_NE(cold.output.find(gfortran + " --version"), std::string::npos) << cold.output;
    std::map<std::string, std::string> fresh = outputs(ws);
    remove_objects(ws);
    RunResult warm = compile(PROJECT);
    ASSERT_EQ(warm.status, 0) << warm.output;
    // The warm run never mentions gfortran's path, so neither an identification nor a compile was
    // started.
    EXPECT_EQ(warm.output.find(gfortran), std::string::npos) << warm.output;
    EXPECT_EQ(outputs(ws), fresh);
}

// Hits are read and written out on worker threads, but told in the order their compiles were
// started: a large object that takes longest to write out still has its messages first.
TEST_F(CachedBuild, HitsSayTheirMessagesInTheOrderTheyWereStarted) {
    // Each source gives the same arithmetic-IF warning, so each names itself in the output.
    auto warning_source = [](const std::string& name, const std::string& more) {
        return "subroutine " + name + "(x)\n  real :: x\n" + more +
               "  x = 1\n  if (x) 10, 10, 10\n10 continue\nend\n";
    };
    std::vector<std::string> sources = {"big.f90"};
    // big.f90 has a saved table of 500000 initialised reals, so its object is far larger than the
    // small ones.
    ws.write("big.f90", warning_source("big", "  real, save :: table(500000) = 1.0\n"
                                              "  x = table(2)\n"));
    for (int i = 1; i <= 6; ++i) {
        std::string name = "small" + std::to_string(i);
        ws.write(name + ".f90", warning_source(name, ""));
        sources.push_back(name + ".f90");
    }
    // Orders the sources by where "<name>:" first appears in the output; sources not mentioned are
    // dropped.
    auto order_told = [&sources](const std::string& output) {
        std::vector<std::pair<std::size_t, std::string>> found;
        for (const std::string& source : sources)
            found.emplace_back(output.find(source + ":"), source);
        std::sort(found.begin(), found.end());
        std::vector<std::string> order;
        for (const auto& [at, source] : found)
            if (at != std::string::npos) order.push_back(source);
        return order;
    };
    ASSERT_EQ(compile(sources).status, 0);
    // Three warm runs, since the worker threads may finish in a different order each time.
    for (int run = 0; run < 3; ++run) {
        remove_objects(ws);
        RunResult warm = compile(sources);
        ASSERT_EQ(warm.status, 0) << warm.output;
        ASSERT_EQ(sources_with(cache_verdicts(warm), "hit").size(), sources.size()) << warm.output;
        EXPECT_EQ(order_told(warm.output), sources) << warm.output;
    }
}

// The schedule runs ahead of the compiles to keep the workers busy with hits; the misses among
// the jobs it starts still run no more gfortran processes at once than there are processors.
TEST_F(CachedBuild, MissesRunNoMoreCompilesAtOnceThanThereAreProcessors) {
    const unsigned processors = toolkit::processor_count();
    // Each compile counts the compiles running beside it (itself included) while it runs.
    put_gfortran_first(ws, "#!/bin/sh\ncase \" $* \" in *\" -c \"*)\n"
                           "  touch running.$$; ls running.* | wc -l >> counts; sleep 0.3\n"
                           "  REAL \"$@\"; s=$?; rm -f running.$$; exit $s;;\n"
                           "esac\nexec REAL \"$@\"\n");
    std::vector<std::string> sources;
    // 4 x processors + 2 sources, so there are more misses than processors.
    for (unsigned i = 0; i < 4 * processors + 2; ++i) {
        std::string name = "s" + std::to_string(i);
        ws.write(name + ".f90", "subroutine " + name + "\nend subroutine\n");
        sources.push_back(name + ".f90");
    }
    // Each -c compile goes through the wrapper, which creates running.<pid>, appends the number of
    // running.* files to counts, sleeps 0.3 s so compiles overlap, runs the real gfortran, removes
    // its file and keeps the exit status.
    RunResult cold = compile(sources);
    ASSERT_EQ(cold.status, 0) << cold.output;
    for (const std::string& source : sources)
        EXPECT_TRUE(ws.exists(toolkit_replace_ext(source))) << source;
    unsigned most = 0, counted = 0;
    std::istringstream counts(ws.read("counts"));
    for (unsigned n; counts >> n; ++counted)
        most = std::max(most, n);
    // One count line per compile: every source went through the wrapper once.
    EXPECT_EQ(counted, sources.size());
    EXPECT_LE(most, processors);
    // With more than one processor, some compiles must have run together.
    if (processors > 1) {
        EXPECT_GT(most, 1u) << "the compiles ran one at a time";
    }
}

} // namespace
} // namespace toolkit_test
