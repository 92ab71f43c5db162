// The linker's result cache: real links with gfortran, whose hits must give the program, map and
// messages of the earlier link without running gfortran, and which must miss whenever anything
// the link reads has changed.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "cache/cache_entry.hpp"
#include "common/process.hpp"
#include "linker/link_cache.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using toolkit::EntryPart;

// The main program calls greet, which lives in the library, and both common-block subroutines, so
// every link needs all three objects and greet.lib.
constexpr const char* MAIN = "program main\n  call greet()\n  call small()\n  call large()\n"
                             "end program\n";
constexpr const char* GREET = "subroutine greet()\n  print '(a)', 'hello'\nend subroutine\n";
// One common block of two sizes: with -fullwarn ld warns, and a hit must say the same.
constexpr const char* SMALL = "subroutine small()\n  common /shared/ a\n  a = 1\nend\n";
// Declares /shared/ with two variables where SMALL declares one, so linking both gives ld the
// larger common to warn about under -fullwarn.
constexpr const char* LARGE = "subroutine large()\n  common /shared/ a, b\n  a = 1\n  b = 2\nend\n";
// Searched for in the link's output: a hit must replay this line exactly as the cold link printed
// it.
constexpr const char* LD_WARNING = "warning: common of `shared_' overriding smaller common";

// What the linker is asked for: the lines beyond the objects and library, and the program.
struct LinkSetup {
    // Appended after -fullwarn in the response file, so each line must end in its own newline.
    std::string extra_lines;
    // Named after -exe; EverythingTheLinkReadsIsInTheKey also runs this file to check what the
    // program prints.
    std::string output = "prog.exe";
};

// Each test starts in a fresh workspace holding main, small and large as objects and greet inside
// greet.lib, built by gfortran before any link is counted.
class LinkCacheTest : public ::testing::Test {
  protected:
    // The objects and library are built first, then the counting wrapper is put in front of
    // gfortran on PATH.
    void SetUp() override {
        ws.write("main.f90", MAIN);
        ws.write("greet.f90", GREET);
        ws.write("small.f90", SMALL);
        ws.write("large.f90", LARGE);
        // greet is left out here because make_library compiles it itself and archives it.
        for (const char* name : {"main", "small", "large"})
            compile(name);
        make_library("greet");
        // Every link gfortran does is counted: a hit must do none.
        std::string real = toolkit::find_program("gfortran");
        // Logs a line only when the first argument starts with @, so compiles with -c never add to
        // the count, then passes every argument on unchanged.
        ws.write("bin/gfortran", "#!/bin/sh\ncase \"$1\" in @*) echo link >> '" +
                                     ws.path("links.log") + "';; esac\nexec '" + real +
                                     "' \"$@\"\n");
        // The script is written without permissions, and owner_all makes it executable for the
        // owner.
        fs::permissions(ws.path("bin/gfortran"), fs::perms::owner_all);
        // bin comes first so the wrapper is found before the real gfortran.
        ws.set_env("PATH", ws.path("bin") + ":" + std::getenv("PATH"));
        // verdict() looks for the tool's cache line in the output and gives "(none)" when it is
        // not there.
        ws.set_env("KOVRA_TOOLKIT_VERBOSE", "1");
    }

    // flags is pushed as one argument, so it can hold a single switch such as "-fPIC". An ASSERT
    // failing here ends only this helper, not the calling test.
    void compile(const std::string& name, const std::string& flags = "") {
        std::vector<std::string> args{"-c", name + ".f90", "-o", name + ".obj"};
        if (!flags.empty()) args.push_back(flags);
        RunResult r = ws.run(toolkit::find_program("gfortran"), args);
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // The old archive is removed first because ar rcs adds to an existing archive, which could
    // keep members from before.
    void make_library(const std::string& name) {
        compile(name);
        fs::remove(ws.path(name + ".lib"));
        RunResult r = ws.run(toolkit::find_program("ar"), {"rcs", name + ".lib", name + ".obj"});
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // The response file is rewritten on every call from the setup, so a change to setup between
    // calls changes what the link is asked for.
    RunResult link(const LinkSetup& setup) {
        ws.write("link.rsp", "\"main.obj\"\n\"small.obj\"\n\"large.obj\"\n-lib greet.lib\n-exe \"" +
                                 setup.output + "\"\n-fullwarn\n" + setup.extra_lines);
        return ws.tool("386link.exe", {"@" + ws.path("link.rsp")});
    }

    // The links gfortran did so far.
    int links() const {
        std::string log = ws.read("links.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    // What the link said of the cache: "hit", "miss: no entry", ...
    static std::string verdict(const RunResult& r) {
        const std::string mark = "386link: link cache ";
        std::size_t at = r.output.find(mark);
        if (at == std::string::npos) return "(none)";
        at += mark.size();
        return r.output.substr(at, r.output.find('\n', at) - at);
    }

    // Collects every .entry file at any depth. It is empty when the cache directory was never
    // made, as after a link that failed.
    std::vector<std::string> entries() const {
        std::vector<std::string> found;
        if (!fs::exists(ws.cache_dir())) return found;
        for (const auto& e : fs::recursive_directory_iterator(ws.cache_dir()))
            if (e.path().extension() == ".entry") found.push_back(e.path().string());
        return found;
    }

    // Files that ld finds by itself are stored only once they are older than the link by more
    // than the file system's clock may lag.
    static void let_the_clock_pass() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    Workspace ws;
};

// Looks only at the owner's execute bit, the bit a restored program needs to be run by the test.
bool is_executable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Gives the whole line holding the first match. For "a\nxwarn y\nb" and "warn": the match is at 3,
// the line begins at 2 and ends at 9, so the result is "xwarn y". It gives "" when there is no
// match.
std::string line_with(const std::string& text, const std::string& part) {
    std::size_t at = text.find(part);
    if (at == std::string::npos) return "";
    std::size_t begin = text.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, text.find('\n', at) - begin);
}

TEST_F(LinkCacheTest, AnUnchangedLinkIsAHitThatRunsNoLinker) {
    // The map and a public-symbol list, so that the hit has to restore a second output file
    // besides the program.
    const LinkSetup setup{"-map\n-publist both\n"};
    RunResult cold = link(setup);
    ASSERT_EQ(cold.status, 0) << cold.output;
    EXPECT_EQ(verdict(cold), "miss: no entry");
    EXPECT_EQ(links(), 1);
    // Without the warning in the cold output, the comparison of warning lines after the hit would
    // pass with two empty strings.
    ASSERT_NE(line_with(cold.output, LD_WARNING), "") << cold.output;
    // Kept to check that the hit writes back the same bytes.
    const std::string program = ws.read("prog.exe"), map = ws.read("prog.map");
    ASSERT_EQ(ws.run(ws.path("prog.exe"), {}).output, "hello\n");

    // As the driver does before every link: the target is gone.
    fs::remove(ws.path("prog.exe"));
    // The map is removed as well, so the map read after the hit can only have come from the entry.
    fs::remove(ws.path("prog.map"));
    RunResult warm = link(setup);
    ASSERT_EQ(warm.status, 0) << warm.output;
    EXPECT_EQ(verdict(warm), "hit") << warm.output;
    // Still one line in links.log: the hit gave the program without calling gfortran.
    EXPECT_EQ(links(), 1) << "gfortran linked again";
    EXPECT_EQ(ws.read("prog.exe"), program);
    EXPECT_EQ(ws.read("prog.map"), map);
    // The hit has to set the execute bit itself, since the program is written from the entry's
    // bytes.
    EXPECT_TRUE(is_executable(ws.path("prog.exe")));
    EXPECT_EQ(ws.run(ws.path("prog.exe"), {}).output, "hello\n");
    EXPECT_EQ(line_with(warm.output, LD_WARNING), line_with(cold.output, LD_WARNING));
    // A hit must not leave temporary files behind in the workspace.
    for (const std::string& name : ws.files())
        EXPECT_TRUE(name.find(".kovtmp") == std::string::npos &&
                    name.find(".tmp-") == std::string::npos)
            << name;

    // Off means off: gfortran links, nothing is looked up.
    ws.set_env("KOVRA_CACHE", "off");
    RunResult off = link(setup);
    ASSERT_EQ(off.status, 0) << off.output;
    // The verdict names the variable that turned the cache off.
    EXPECT_EQ(verdict(off), "off: KOVRA_CACHE=off");
    EXPECT_EQ(links(), 2);
    // With the cache off, gfortran produces the same program bytes as the link that filled the
    // entry.
    EXPECT_EQ(ws.read("prog.exe"), program);
}

// The same objects in a checkout elsewhere: ld records no directory, so the entry is shared.
TEST_F(LinkCacheTest, ACheckoutInAnotherDirectoryGetsTheSameProgramAndMap) {
    const LinkSetup setup{"-map\n-publist both\n"};
    ASSERT_EQ(link(setup).status, 0);
    // A second directory that shares the first one's cache through KOVRA_CACHE_DIR.
    Workspace other;
    // The response file names its files relative to the directory, so it works unchanged in the
    // other one.
    for (const char* name : {"main.obj", "small.obj", "large.obj", "greet.lib", "link.rsp"})
        other.write(name, ws.read(name));
    other.set_env("KOVRA_CACHE_DIR", ws.cache_dir());
    // The same wrapper as the first workspace, so links made here are counted in the first
    // workspace's links.log.
    other.set_env("PATH", ws.path("bin") + ":" + std::getenv("PATH"));
    other.set_env("KOVRA_TOOLKIT_VERBOSE", "1");
    // Removes both outputs and links again. An empty verdict_wanted skips the verdict check, as
    // for the link with the cache off.
    auto link_there = [&other](const std::string& verdict_wanted) {
        fs::remove(other.path("prog.exe"));
        fs::remove(other.path("prog.map"));
        RunResult r = other.tool("386link.exe", {"@" + other.path("link.rsp")});
        EXPECT_EQ(r.status, 0) << r.output;
        if (!verdict_wanted.empty()) {
            EXPECT_EQ(verdict(r), verdict_wanted) << r.output;
        }
        return std::pair{other.read("prog.exe"), other.read("prog.map")};
    };
    std::pair<std::string, std::string> hit = link_there("hit");
    EXPECT_EQ(links(), 1);
    other.set_env("KOVRA_CACHE", "off");
    // A fresh link in the other directory has to produce exactly the bytes the shared entry gave.
    EXPECT_TRUE(hit == link_there("")) << "the hit differs from a fresh link";
    EXPECT_EQ(other.run(other.path("prog.exe"), {}).output, "hello\n");
}

TEST_F(LinkCacheTest, EverythingTheLinkReadsIsInTheKey) {
    LinkSetup setup;
    // Fills the cache with the default setup before any change is made.
    ASSERT_EQ(link(setup).status, 0);
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* program_says; // "" when the program is not run
    };
    // Each change comes on top of the ones before: every link is one not made before.
    const std::vector<Change> changes{
        {"an object's bytes",
         [&] {
             // "program main\n" is 13 characters, so a second "call greet()" comes right after the
             // first line and the program prints its greeting twice.
             ws.write("main.f90", std::string(MAIN).insert(13, "  call greet()\n"));
             compile("main");
         },
         "hello\nhello\n"},
        {"a library's bytes",
         [&] {
             // main still calls greet twice, so the run after this change prints hi twice.
             ws.write("greet.f90", "subroutine greet()\n  print '(a)', 'hi'\nend subroutine\n");
             make_library("greet");
         },
         "hi\nhi\n"},
        {"a switch", [&] { setup.extra_lines = "-stack 40000h\n"; }, "hi\nhi\n"},
        {"a map asked for", [&] { setup.extra_lines += "-map\n"; }, ""},
        {"the map's name", [&] { setup.extra_lines = "-stack 40000h\n-map other.map\n"; }, ""},
        {"public symbols listed in the map", [&] { setup.extra_lines += "-publist byname\n"; }, ""},
        {"a switch that shapes the map alone", [&] { setup.extra_lines += "-mapwidth 30\n"; }, ""},
        {"the program's name", [&] { setup.output = "other.exe"; }, "hi\nhi\n"},
        {"a variable that moves the libraries",
         [&] { ws.set_env("LIBRARY_PATH", ws.path("nowhere")); }, ""},
    };
    // Each change has to cost exactly one more gfortran link and report that no entry was found.
    for (const Change& change : changes) {
        change.make();
        int before = links();
        RunResult r = link(setup);
        ASSERT_EQ(r.status, 0) << change.what << "\n" << r.output;
        EXPECT_EQ(verdict(r), "miss: no entry") << change.what;
        EXPECT_EQ(links(), before + 1) << change.what;
        // An empty program_says skips running the program for the changes that only touch the map
        // or the library path.
        if (*change.program_says) {
            EXPECT_EQ(ws.run(ws.path(setup.output), {}).output, change.program_says) << change.what;
        }
    }
    // The map named other.map since the fifth change must list public symbols by name, as the
    // sixth change asked.
    EXPECT_NE(ws.read("other.map").find("Public symbols by name"), std::string::npos);
}

TEST_F(LinkCacheTest, AFailedLinkIsNeverStored) {
    // Only main.obj is listed, so greet and the common-block subroutines stay undefined and the
    // link fails.
    ws.write("link.rsp", "\"main.obj\"\n-exe \"prog.exe\"\n"); // greet, small, large missing
    // Both runs miss: the first failure left nothing for the second run to find.
    for (int run = 1; run <= 2; ++run) {
        RunResult r = ws.tool("386link.exe", {"@" + ws.path("link.rsp")});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("undefined reference to `greet_'"), std::string::npos) << r.output;
        EXPECT_EQ(verdict(r), "miss: no entry") << run;
        EXPECT_EQ(links(), run);
        EXPECT_FALSE(ws.exists("prog.exe"));
    }
    // No entry was written for either failed link.
    EXPECT_TRUE(entries().empty());
}

TEST_F(LinkCacheTest, ADamagedEntryIsAMissAndIsReplaced) {
    ASSERT_EQ(link({}).status, 0);
    const std::string program = ws.read("prog.exe");
    struct Damage {
        const char* what;
        std::function<void(const std::string& entry)> apply;
    };
    // Each kind of damage is applied to the entry that the previous case's relink wrote, so
    // exactly one entry is found every time.
    for (const Damage& damage : std::vector<Damage>{
             {"cut short", [](const std::string& e) { fs::resize_file(e, fs::file_size(e) / 2); }},
             {"a byte of the program changed",
              [](const std::string& e) {
                  std::FILE* file = std::fopen(e.c_str(), "r+b");
                  // Overwrites the byte halfway through the entry with 'X'.
                  std::fseek(file, static_cast<long>(fs::file_size(e) / 2), SEEK_SET);
                  std::fputc('X', file);
                  std::fclose(file);
              }},
             {"emptied", [](const std::string& e) { fs::resize_file(e, 0); }},
         }) {
        std::vector<std::string> stored = entries();
        ASSERT_EQ(stored.size(), 1u) << damage.what;
        damage.apply(stored[0]);
        fs::remove(ws.path("prog.exe"));
        RunResult r = link({});
        ASSERT_EQ(r.status, 0) << damage.what << "\n" << r.output;
        // A damaged entry is passed over, and gfortran still gives the same program.
        EXPECT_EQ(verdict(r), "miss: damaged entry") << damage.what;
        EXPECT_EQ(ws.read("prog.exe"), program) << damage.what;
        // The relink must have written a new entry, because this link right after it is a hit.
        EXPECT_EQ(verdict(link({})), "hit") << damage.what << ": the entry was not replaced";
    }
}

// A DLL's name is in the key (the DLL records it), and the libraries a DLL needs are found by ld
// itself: every hit checks the files ld read and the places where it found nothing.
TEST_F(LinkCacheTest, WhatLdFindsByItselfIsCheckedOnEveryHit) {
    // A chain of three: m calls d_sub in d.dll, which calls e_sub in e.dll.
    ws.write("e.f90", "subroutine e_sub()\n  print '(a)', 'from e'\nend subroutine\n");
    ws.write("d.f90", "subroutine d_sub()\n  call e_sub()\nend subroutine\n");
    ws.write("m.f90", "program m\n  call d_sub()\nend program\n");
    for (const char* name : {"e", "d", "m"})
        compile(name, "-fPIC");
    // The .keep files only make lib1 and lib2 exist as directories.
    ws.write("lib1/.keep", "");
    ws.write("lib2/.keep", "");
    ws.write("e.rsp", "\"e.obj\"\n-dll \"lib2/e.dll\"\n");
    // d.dll is linked against lib2/e.dll, and m.exe only against lib1/d.dll.
    ws.write("d.rsp", "\"d.obj\"\n-dll \"lib1/d.dll\"\n-implib lib2/e.dll\n");
    ws.write("m.rsp", "\"m.obj\"\n-implib lib1/d.dll\n-exe \"m.exe\"\n");
    auto link_file = [this](const std::string& rsp) {
        RunResult r = ws.tool("386link.exe", {"@" + ws.path(rsp)});
        EXPECT_EQ(r.status, 0) << rsp << "\n" << r.output;
        return verdict(r);
    };
    for (const char* rsp : {"e.rsp", "d.rsp", "m.rsp"})
        EXPECT_EQ(link_file(rsp), "miss: no entry") << rsp;
    // Kept to check that the hit on d.rsp writes back the same d.dll.
    const std::string dll = ws.read("lib1/d.dll");
    EXPECT_EQ(link_file("d.rsp"), "hit");
    EXPECT_EQ(ws.read("lib1/d.dll"), dll);
    // The same object with another output name must miss, since the name is part of the key.
    ws.write("d.rsp", "\"d.obj\"\n-dll \"lib1/d2.dll\"\n-implib lib2/e.dll\n");
    EXPECT_EQ(link_file("d.rsp"), "miss: no entry") << "the DLL's name";
    // lib1/d.dll is unchanged because the link just before wrote d2.dll, so m.exe hits.
    EXPECT_EQ(link_file("m.rsp"), "hit");
    EXPECT_EQ(ws.run(ws.path("m.exe"), {}).output, "from e\n");

    // lib2/e.dll is found through d.dll's run path, after ld looked in vain along m.exe's (lib1).
    ws.write("e.f90", "subroutine e_sub()\n  print '(a)', 'from the new e'\nend subroutine\n");
    // A new e_sub, relinked into lib2/e.dll, makes a file that m.exe's link read change.
    compile("e", "-fPIC");
    EXPECT_EQ(link_file("e.rsp"), "miss: no entry");
    // Waits until the new e.dll is old enough to be stored with the next link.
    let_the_clock_pass();
    // The miss names the changed file. The path sits between a known beginning and a known end, so
    // each end is checked separately.
    std::string changed = link_file("m.rsp");
    EXPECT_TRUE(changed.starts_with("miss: " + ws.path("lib2/")) &&
                changed.ends_with("e.dll that ld read has changed"))
        << changed;
    // The miss stored a new entry, so the next link of m.rsp is a hit.
    EXPECT_EQ(link_file("m.rsp"), "hit");

    // A file now stands where ld looked and found nothing. Being a copy of the new e, it still
    // makes m.exe print the new text.
    fs::copy_file(ws.path("lib2/e.dll"), ws.path("lib1/e.dll"));
    EXPECT_EQ(link_file("m.rsp"),
              "miss: " + ws.path("lib1/e.dll") + " that ld did not find is there now");
    EXPECT_EQ(ws.run(ws.path("m.exe"), {}).output, "from the new e\n");
}

// The uid of the nobody account, with a fixed fallback when getpwnam finds no such account.
uid_t nobody() {
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

// The store is the compile cache's, with its trust rules: only its use by the linker is shown.
TEST_F(LinkCacheTest, TheCachesTrustRulesHold) {
    // Each case changes the stored entry or the store's v1 directory, and verdict gives the start
    // of the cache line expected after that change.
    struct Attack {
        const char* what;
        bool needs_root;
        std::function<void(const std::string& entry)> apply;
        const char* verdict;
    };
    const std::vector<Attack> attacks{
        {"a link in place of the entry", false,
         [](const std::string& e) {
             // The entry's bytes stay the same and are only reached through a symbolic link.
             fs::rename(e, e + ".real");
             fs::create_symlink(e + ".real", e);
         },
         "miss: entry not usable"},
        {"an entry of another account", true,
         [](const std::string& e) { ASSERT_EQ(chown(e.c_str(), nobody(), -1), 0); },
         "miss: entry not usable"},
        {"the entry writable by the group", false,
         [](const std::string& e) {
             // Only the group write bit is added, and the other permission bits are kept.
             fs::permissions(e, fs::perms::group_write, fs::perm_options::add);
         },
         "miss: entry not usable"},
        {"v1 writable by others", false,
         [this](const std::string&) { chmod((ws.cache_dir() + "/v1").c_str(), 0777); },
         "off: the cache directory"},
    };
    for (const Attack& attack : attacks) {
        // chown to another account needs root, so this case is reported on stdout and skipped when
        // not running as root.
        if (attack.needs_root && geteuid() != 0) {
            std::cout << "skipped (giving a file to another account needs root): " << attack.what
                      << "\n";
            continue;
        }
        // The cache is wiped for each case, so exactly one entry exists after the link that
        // follows.
        fs::remove_all(ws.cache_dir());
        ASSERT_EQ(link({}).status, 0) << attack.what;
        const std::string program = ws.read("prog.exe");
        std::vector<std::string> stored = entries();
        ASSERT_EQ(stored.size(), 1u) << attack.what;
        attack.apply(stored[0]);
        fs::remove(ws.path("prog.exe"));
        int before = links();
        RunResult r = link({});
        ASSERT_EQ(r.status, 0) << attack.what << "\n" << r.output;
        EXPECT_TRUE(verdict(r).starts_with(attack.verdict)) << attack.what << ": " << r.output;
        // Every case must end in a real gfortran link rather than a use of the changed entry.
        EXPECT_EQ(links(), before + 1) << attack.what;
        EXPECT_EQ(ws.read("prog.exe"), program) << attack.what;
        // When the whole cache is turned off, the output must also carry the message explaining
        // why.
        if (std::string(attack.verdict).starts_with("off")) {
            EXPECT_NE(r.output.find("cannot use the link cache"), std::string::npos) << r.output;
        }
    }
}

TEST(LinkCacheParts, LdsReportGivesEveryFileOnce) {
    // A repeated success, the "needed by" line, the empty "attempt to open" line and the opened
    // script file add nothing. A "found ... at" line counts as a success with the whole path,
    // spaces included.
    const std::string report = "GNU ld (GNU Binutils) 2.40\n"
                               "attempt to open /usr/lib/crt1.o succeeded\n"
                               "attempt to open main.obj succeeded\n"
                               "attempt to open /opt/lib/libm.so failed\n"
                               "attempt to open /usr/lib/libm.so succeeded\n"
                               "attempt to open /usr/lib/libm.so succeeded\n"
                               "e.dll needed by d.dll\n"
                               "attempt to open /lib/e.dll failed\n"
                               "found e.dll at /home/u/lib with spaces/e.dll\n"
                               "attempt to open \n"
                               "opened script file /usr/lib/libc.so\n";
    using Tried = std::vector<std::pair<std::string, bool>>;
    // Files come in first-seen order, and /usr/lib/libm.so appears once although it was opened
    // twice.
    EXPECT_EQ(toolkit::files_ld_tried(report), (Tried{{"/usr/lib/crt1.o", true},
                                                      {"main.obj", true},
                                                      {"/opt/lib/libm.so", false},
                                                      {"/usr/lib/libm.so", true},
                                                      {"/lib/e.dll", false},
                                                      {"/home/u/lib with spaces/e.dll", true}}));
    // A file that was there and not, during one link, cannot be recorded either way.
    EXPECT_EQ(toolkit::files_ld_tried("attempt to open x.so failed\nattempt to open x.so "
                                      "succeeded\n"),
              std::nullopt);
}

TEST(LinkCacheParts, AnEntryIsALinksResultOrNothing) {
    // The fields are the messages, the program, the map, and files with their digests, one of them
    // an empty digest.
    toolkit::LinkResult result{
        "warning\n",
        "\x7f"
        "ELF program",
        "the map",
        {{"/usr/lib/libc.so.6", std::string(64, 'a')}, {"/opt/none.so", ""}}};
    std::vector<EntryPart> parts = toolkit::link_entry_parts(result);
    // Turning the result into entry parts and back must give the same result.
    EXPECT_EQ(toolkit::link_result_of(parts), result);
    // The map is optional: a result without one must also survive the round trip.
    result.map.reset();
    EXPECT_EQ(toolkit::link_result_of(toolkit::link_entry_parts(result)), result);

    // Drops every part with the given tag.
    auto without = [&parts](char tag) {
        std::vector<EntryPart> fewer;
        for (const EntryPart& part : parts)
            if (part.tag != tag) fewer.push_back(part);
        return fewer;
    };
    // Adds one part after all the others.
    auto with = [&parts](EntryPart extra) {
        std::vector<EntryPart> more = parts;
        more.push_back(std::move(extra));
        return more;
    };
    // Each malformed set of parts must give nullopt as a whole, never a partly filled result.
    for (const auto& [what, foreign] : std::vector<std::pair<const char*, std::vector<EntryPart>>>{
             {"no program", without('O')},
             {"no messages", without('M')},
             {"two programs", with({'O', "", "other"})},
             {"a compile's object", with({'F', "m.mod", "module"})},
             {"a digest that is none", with({'R', "/lib/x.so", "not hex"})},
             {"a file without a name", with({'N', "", ""})},
         })
        EXPECT_EQ(toolkit::link_result_of(foreign), std::nullopt) << what;
}

} // namespace
} // namespace toolkit_test
