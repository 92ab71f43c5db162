// What a run remembers of the files it reads, so that each is listed, read and digested once:
// a remembered digest or listing must never let a key miss a change, and the compiler's identity
// must not be asked of gfortran again while nothing it depends on changed.
#include "front_end/input_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "cache/cache_settings.hpp"
#include "cache/cache_store.hpp"
#include "common/worker_pool.hpp"
#include "front_end/cache_key.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using toolkit::FileDigest;
using toolkit::InputFiles;

timespec real_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A clock that runs well ahead: every file written by the test has settled by its time.
InputFiles::Clock later_clock() {
    return [] {
        timespec now = real_now();
        now.tv_sec += 10;
        return now;
    };
}

// Rewrites the file through its own inode, then puts its modification time back: only the change
// time tells.
void edit_in_place(const std::string& path, const std::string& text) {
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        std::fstream in_place(path, std::ios::in | std::ios::out | std::ios::binary);
        in_place << text;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
}

TEST(InputFiles, ADigestIsUsedAgainOnlyWhileItsFileCannotHaveChanged) {
    struct Case {
        const char* what;
        InputFiles::Clock clock;
        std::size_t reads_when_unchanged; // of two digests of the unchanged file
    };
    const Case cases[] = {
        {"a file that had settled when it was read", later_clock(), 1},
        // Written within the timestamp granularity of its reading: a second write within the same
        // tick could keep every time, so it is read each time it is asked for.
        {"a file written just before it was read", {}, 2},
    };
    for (const Case& c : cases) {
        Workspace ws;
        const std::string module = ws.path("m.mod");
        ws.write("m.mod", "module m, first text");
        InputFiles files(c.clock);
        FileDigest first = files.digest(module);
        ASSERT_TRUE(first.found) << c.what;
        EXPECT_EQ(files.digest(module).sha256, first.sha256) << c.what;
        EXPECT_EQ(files.files_read(), c.reads_when_unchanged) << c.what;

        // The same size, the same modification time, within the same second.
        edit_in_place(module, "module m, other text");
        FileDigest edited = files.digest(module);
        EXPECT_TRUE(edited.found) << c.what;
        EXPECT_NE(edited.sha256, first.sha256) << c.what;

        // Replaced by another file of the same size and modification time, and then gone.
        struct stat old {};
        ASSERT_EQ(stat(module.c_str(), &old), 0);
        ws.write("other.mod", "module m, third text");
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, ws.path("other.mod").c_str(), times, 0), 0);
        fs::rename(ws.path("other.mod"), module);
        FileDigest replaced = files.digest(module);
        EXPECT_NE(replaced.sha256, edited.sha256) << c.what;
        EXPECT_NE(replaced.sha256, first.sha256) << c.what;
        fs::remove(module);
        EXPECT_FALSE(files.digest(module).found) << c.what;
        EXPECT_FALSE(files.read(module)) << c.what;
    }
}

// What a cache hit read of a file while comparing it is remembered under the rule for what the
// run read itself: never once the file may have changed, and only when it had settled.
TEST(InputFiles, AFileReadElsewhereIsRememberedAsIfReadHere) {
    struct Case {
        const char* what;
        timespec read_at;
        std::string told_bytes;
        std::size_t reads; // when the digest is asked for next
    };
    timespec later = later_clock()();
    const Case cases[] = {
        {"a file that had settled", later, "module m, first text", 0},
        {"a file written just before it was read", real_now(), "module m, first text", 1},
        {"bytes that are not the whole file", later, "module m", 1},
    };
    for (const Case& c : cases) {
        Workspace ws;
        const std::string module = ws.path("m.mod");
        ws.write("m.mod", "module m, first text");
        struct stat status {};
        ASSERT_EQ(stat(module.c_str(), &status), 0);
        InputFiles files(later_clock());
        FileDigest read_here = InputFiles(later_clock()).digest(module);
        files.read_elsewhere(module, status, c.read_at, c.told_bytes);
        FileDigest told = files.digest(module);
        EXPECT_EQ(files.files_read(), c.reads) << c.what;
        EXPECT_TRUE(told.found) << c.what;
        EXPECT_EQ(told.sha256, read_here.sha256) << c.what;
        EXPECT_EQ(told.size, read_here.size) << c.what;

        // Edited in place after it was told of, within the same second: read again.
        edit_in_place(module, "module m, other text");
        EXPECT_NE(files.digest(module).sha256, read_here.sha256) << c.what;
    }
}

TEST(InputFiles, ReadingDigestsOnTheWayAndOnlyRegularFilesCount) {
    Workspace ws;
    ws.write("a.f90", "print *, __DATE__\nend\n");
    ws.write("dir.inc/x", "");
    InputFiles files(later_clock());
    ASSERT_EQ(files.read(ws.path("a.f90")), "print *, __DATE__\nend\n");
    FileDigest digest = files.digest(ws.path("a.f90"));
    EXPECT_TRUE(digest.found && digest.reads_clock);
    EXPECT_EQ(digest.size, 22u);
    EXPECT_EQ(files.files_read(), 1u);
    EXPECT_FALSE(files.read(ws.path("dir.inc")));
    EXPECT_FALSE(files.digest(ws.path("dir.inc")).found);
    ASSERT_EQ(mkfifo(ws.path("pipe.inc").c_str(), 0600), 0);
    EXPECT_FALSE(files.read(ws.path("pipe.inc"))); // and does not wait for a writer
}

TEST(InputFiles, ProbesAreAnsweredFromOneListingPerDirectory) {
    Workspace ws;
    ws.write("mod/a.mod", "a");
    InputFiles files;
    EXPECT_TRUE(files.may_exist(ws.path("mod/a.mod")));
    EXPECT_FALSE(files.may_exist(ws.path("mod/b.mod")));
    EXPECT_FALSE(files.may_exist(ws.path("mod/") + "./../mod/c.inc"));
    EXPECT_FALSE(files.may_exist(ws.path("nowhere/a.mod")));
    EXPECT_EQ(files.directories_listed(), 3u); // mod, mod/./.. and nowhere

    // Files the run did not write are as the listing found them; those it wrote are known.
    ws.write("mod/b.mod", "b");
    ws.write("mod/c.mod", "c");
    EXPECT_FALSE(files.may_exist(ws.path("mod/b.mod")));
    EXPECT_FALSE(files.digest(ws.path("mod/b.mod")).found);
    files.written(ws.path("mod/b.mod"));
    EXPECT_TRUE(files.may_exist(ws.path("mod/b.mod")));
    EXPECT_TRUE(files.digest(ws.path("mod/b.mod")).found);
    // Without the listing, after a compile, every file is looked at itself.
    EXPECT_TRUE(files.digest(ws.path("mod/c.mod"), false).found);
    // A directory a compile wrote into is listed again.
    files.changed(ws.path("mod/"));
    EXPECT_TRUE(files.may_exist(ws.path("mod/c.mod")));
    EXPECT_EQ(files.directories_listed(), 4u);
}

// A stand-in for gfortran that notes each question it is asked and answers as gfortran would,
// with its f951 and its program directories in the workspace.
class RememberedCompiler : public ::testing::Test {
  protected:
    void SetUp() override {
        ws.write("gcc/libexec/f951", "the compiler proper, first build");
        ws.write("gcc/other/as", "");
        ws.write("bin/gfortran", "#!/bin/sh\necho \"$1\" >> " + ws.path("asked") +
                                     "\ncase \"$1\" in\n"
                                     "--version) echo 'GNU Fortran (stand-in) 1.0' ;;\n"
                                     "-print-prog-name=f951) echo " +
                                     ws.path("gcc/libexec/f951") +
                                     " ;;\n"
                                     "-print-search-dirs) echo 'install: " +
                                     ws.path("gcc/") + "'; echo 'programs: =" +
                                     ws.path("gcc/libexec/") + ":" + ws.path("gcc/other/") +
                                     "'; echo 'libraries: =/lib/' ;;\n"
                                     "esac\n");
        fs::permissions(ws.path("bin/gfortran"), fs::perms::owner_all);
        settings.dir = ws.cache_dir();
    }

    // The identity, and how many questions it took.
    std::pair<std::string, std::size_t> identity(const InputFiles::Clock& clock) {
        fs::remove(ws.path("asked"));
        toolkit::CacheStore store(settings);
        std::string found = toolkit::compiler_identity(ws.path("bin/gfortran"), store, clock);
        std::size_t questions = 0;
        for (char c : ws.read("asked"))
            questions += c == '\n';
        return {found, questions};
    }

    Workspace ws;
    toolkit::CacheSettings settings;
};

TEST_F(RememberedCompiler, NothingIsAskedWhileNothingItDependsOnChanged) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool asked;
        bool same_identity;
    };
    const Step steps[] = {
        {"the first look", [] {}, true, false},
        {"nothing changed", [] {}, false, true},
        {"f951 edited in place",
         [&] { edit_in_place(ws.path("gcc/libexec/f951"), "the compiler proper, other build"); },
         true, false},
        {"nothing changed since", [] {}, false, true},
        {"a program appeared where gfortran looks for its programs",
         [&] { ws.write("gcc/other/f951", ""); }, true, true},
        {"the driver edited in place",
         [&] {
             std::string text = ws.read("bin/gfortran");
             text[text.find("1.0")] = '2';
             edit_in_place(ws.path("bin/gfortran"), text);
         },
         true, false},
        {"a variable that steers gfortran", [] { setenv("GCC_EXEC_PREFIX", "/nowhere/", 1); }, true,
         true},
        {"the same variable again", [] {}, false, true},
    };
    std::string before;
    for (const Step& step : steps) {
        step.change();
        auto [found, questions] = identity(later_clock());
        ASSERT_FALSE(found.empty()) << step.what;
        EXPECT_EQ(questions != 0, step.asked) << step.what;
        EXPECT_EQ(found == before, step.same_identity) << step.what;
        before = found;
    }
    unsetenv("GCC_EXEC_PREFIX");
}

// A compiler written just before it was looked at may change again within the same tick: it is
// not remembered until it has settled.
TEST_F(RememberedCompiler, ACompilerJustWrittenIsAskedAgain) {
    EXPECT_NE(identity({}).second, 0u);
    EXPECT_NE(identity({}).second, 0u);
    // Nor are the digests of its files remembered.
    EXPECT_TRUE(fs::is_empty(ws.cache_dir() + "/v1/compilers"));
}

// Two tasks that each wait for the other finish only when both run at once.
TEST(WorkerPool, RunsTasksOnEveryThreadAtOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool both_at_once = true;
    auto meet = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 2; }))
            both_at_once = false;
    };
    toolkit::WorkerPool pool(2);
    std::future<void> first = pool.run(meet);
    std::future<void> second = pool.run(meet);
    first.get();
    second.get();
    EXPECT_TRUE(both_at_once);
}

// Every index is done once, on the calling thread and the pool's at once (the first two indices
// wait for each other), and what a call throws comes out once every call has ended.
TEST(WorkerPool, DoesEveryIndexOnceOnTheCallerAndThePoolTogether) {
    struct Case {
        unsigned threads;
        std::size_t count;
        bool together; // a pool thread works beside the caller
    };
    const Case cases[] = {
        {1, 5, false}, {3, 0, false}, {3, 1, false}, {3, 2, true}, {2, 300, true}};
    for (const Case& c : cases) {
        toolkit::WorkerPool pool(c.threads);
        std::vector<std::atomic<int>> done(c.count);
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool met = true;
        pool.for_each_index(c.count, [&](std::size_t i) {
            ++done[i];
            if (!c.together || i > 1) return;
            std::unique_lock<std::mutex> lock(mutex);
            ++arrived;
            changed.notify_all();
            met = changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 2; }) &&
                  met;
        });
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(done[i].load(), 1) << c.threads << " threads, index " << i;
        EXPECT_TRUE(met) << c.threads << " threads, " << c.count << " indices";
    }
    toolkit::WorkerPool pool(3);
    std::atomic<int> running = 0;
    EXPECT_THROW(pool.for_each_index(100,
                                     [&](std::size_t i) {
                                         ++running;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         --running;
                                         if (i == 7) throw std::runtime_error("index 7");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

} // namespace
} // namespace toolkit_test
