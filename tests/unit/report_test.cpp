// The reporter: its formatter, the deferred warnings and notes, the order of everything pending
// before an error line, the banner, and the one exit routine. Anything that touches the once-flags
// runs in a child process, so every case starts from a fresh state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/report.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"
#include "test_support.hpp"

using test_support::output_of_exit;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature, while GCC defines
// __SANITIZE_ADDRESS__ instead; the allocation test checks both.
#define KOVRA_HAS_ASAN 1
#endif
#endif
#ifndef KOVRA_HAS_ASAN
// Defaults to 0 so that the #if in the allocation test works with compilers that lack
// __has_feature.
#define KOVRA_HAS_ASAN 0
#endif

namespace {

// This is the banner's first line without the debug suffix. Tests compare the start of the output
// against it and use its position to check order.
const std::string BANNER = "Vesk Zarnock Fortran 90 Compiler Release 4.00b\n";

// The banner's product line and the legal notices after it, as printed.
std::string banner_block(const std::string& out) {
    // The block ends at the third newline, which closes the product line and the two notice lines.
    // For "P\nN1\nN2\nERROR" the newlines sit at 1, 4 and 7, so the block is the first 8
    // characters.
    std::size_t notices_end = out.find('\n', out.find('\n', out.find('\n') + 1) + 1);
    // The +1 keeps the third newline inside the block, so the expected text can simply continue
    // with the next printed line.
    return out.substr(0, notices_end + 1);
}

// Every TEST_F case starts with keep and verbose off, w on and co off, so only the options a case
// sets itself change what is printed.
class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        opts::keep.value = 0;
        opts::verbose.value = 0;
        opts::w.value = 1;
        opts::co.value = 0; // the listing counts as printed and prints nothing
    }
};

} // namespace

// This is a plain TEST without the fixture, because the formatter touches no option or once-flag.
// A missing argument gives nothing, and a null const char* prints as empty.
TEST(FormatMessage, ImplementsPercentCDSAndPercent) {
    struct Case {
        std::string expected;
        std::string actual;
    };
    const Case cases[] = {
        {"plain text", format_message("plain text", {})},
        {"100%", format_message("100%%", {})},
        {"x=7 c=Q s=name", format_message("x=%d c=%c s=%s", {7, 'Q', "name"})},
        {"-42", format_message("%d", {-42})},
        {"a b", format_message("%s %s", {std::string("a"), std::string_view("b")})},
        {"[]", format_message("[%s]", {static_cast<const char*>(nullptr)})},
        {"kept next", format_message("%q%s", {"kept next"})}, // unknown conversion takes nothing
        {"50", format_message("50%", {})},                    // a lone final % gives nothing
        {"missing: ", format_message("missing: %s%d", {})},
        {"%s in text", format_message("%s", {"%s in text"})}, // arguments are never formats
        {"\xe9t\xe9", format_message("%c%s", {'\xe9', "t\xe9"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// The note comes out before both warnings even though a warning was reported first, and the error
// line comes last of all.
TEST_F(Report, FatalErrorPrintsBannerNotesWarningsThenTheErrorOnce) {
    // output_of_exit runs the code, expects the given exit status and returns what was printed.
    // Here the status is 4, the fatal end.
    std::string out = output_of_exit(
        [] {
            report(SEV_WARNING, "first %s", "warning");
            report(SEV_NOTE, "a note with %d", 2);
            report(SEV_WARNING, "second");
            report(SEV_FATAL, "Cannot find response file %s", "x.rsp");
        },
        4);
    // Every stored message gets a closing period. Warnings and errors carry their prefix, with two
    // spaces after the dashes.
    EXPECT_EQ(out, banner_block(out) + "a note with 2.\n"
                                       "WARNING --  first warning.\n"
                                       "WARNING --  second.\n"
                                       "ERROR --  Cannot find response file x.rsp.\n");
    // The banner is the very first thing printed, ahead of everything that was pending.
    EXPECT_EQ(out.substr(0, BANNER.size()), BANNER);
}

TEST_F(Report, ListingComesBetweenBannerAndNotes) {
    std::string out = output_of_exit(
        [] {
            // With co on, the option listing is printed as part of the pending output before the
            // error line.
            opts::co.value = 1;
            report(SEV_NOTE, "note");
            report(SEV_FATAL, "stop");
        },
        4);
    // The order checked below is banner, listing, notes, then the error line.
    std::size_t listing = out.find("Options:\n");
    ASSERT_NE(listing, std::string::npos) << out;
    EXPECT_LT(out.find(BANNER), listing);
    EXPECT_LT(listing, out.find("note.\n"));
    EXPECT_LT(out.find("note.\n"), out.find("ERROR --  stop.\n"));
}

// error and report(SEV_ERROR) print and return, so driver_exit(ExitStatus::Success) still runs and
// ends with 0. The fatal forms never return, so driver_exit is not reached and the status is 4.
TEST_F(Report, ErrorsContinueAndFatalErrorsEndTheRunWithFour) {
    struct Case {
        const char* what;
        void (*report_boom)();
        int status; // 0: the run went on to driver_exit(ExitStatus::Success)
    };
    const Case cases[] = {
        {"error", [] { error("boom"); }, 0},
        {"report(SEV_ERROR)", [] { report(SEV_ERROR, "boom"); }, 0},
        {"fatal", [] { fatal("boom"); }, 4},
        {"report(SEV_FATAL)", [] { report(SEV_FATAL, "boom"); }, 4},
    };
    for (const Case& c : cases) {
        // Each row runs in its own child, so the banner prints once per row rather than only in
        // the first.
        std::string out = output_of_exit(
            [&] {
                c.report_boom();
                driver_exit(ExitStatus::Success);
            },
            c.status);
        // Nothing but the banner block and the error line appears, because no warning or note was
        // pending.
        EXPECT_EQ(out, banner_block(out) + "ERROR --  boom.\n") << c.what;
    }
}

TEST_F(Report, WarningsAreDeferredToExitAndNeverRepeated) {
    // Printed after the temporary files are deleted.
    test_support::ScratchDir dir;
    // The scratch file stands in as a temporary file; the test checks afterwards that the exit
    // routine removed it.
    const std::string temp = dir.write("ZFT1");
    std::string at_exit = output_of_exit(
        [&] {
            // verbose makes the exit routine print each deletion.
            opts::verbose.value = 1;
            VList temp_files;
            // The list is registered while still empty and the file is added afterwards. It is
            // still deleted, so the list is read at exit.
            delete_at_exit(&temp_files);
            temp_files.add_copy(temp);
            report(SEV_WARNING, "Could not find specified library file %s", "m.lib");
            driver_exit(ExitStatus::Success);
        },
        0);
    // A successful run with only a warning prints no banner at all; the output starts with the
    // deletion lines.
    EXPECT_EQ(at_exit, "Deleting temp files:\n"
                       "  deleting temp file " +
                           temp +
                           "...\n"
                           "WARNING --  Could not find specified library file m.lib.\n");
    EXPECT_FALSE(std::filesystem::exists(temp));

    // After an error printed them, warnings reported later are never printed.
    std::string after_error = output_of_exit(
        [] {
            report(SEV_ERROR, "Unsuccessful compilation in source file %s", "a.f90");
            report(SEV_WARNING, "late");
            // NoCompleteReport ends the run with status 1.
            driver_exit(ExitStatus::NoCompleteReport);
        },
        1);
    EXPECT_EQ(after_error.find("late"), std::string::npos) << after_error;

    // With w off no warning is printed, at exit or before an error.
    std::string silenced = output_of_exit(
        [] {
            opts::w.value = 0;
            report(SEV_WARNING, "hidden");
            report(SEV_FATAL, "stop");
        },
        4);
    EXPECT_EQ(silenced.find("hidden"), std::string::npos);
    EXPECT_NE(silenced.find("ERROR --  stop.\n"), std::string::npos);
}

// A stored line is printed as it was formatted, so a "%d" taken in through %s stays literal, and a
// 700-character argument is printed whole.
TEST_F(Report, StoredLinesArePrintedAsTheyAreAndLongLinesWhole) {
    const std::string long_name(700, 'n');
    std::string out = output_of_exit(
        [&] {
            report(SEV_WARNING, "%s", "100%d of %s");
            report(SEV_NOTE, "Sending unknown switch \"-%s\" to the linker", long_name);
            // Printing the banner and the notes by hand, before driver_exit, puts the note ahead
            // of the warning, which stays deferred to exit.
            print_banner(false);
            print_notes();
            driver_exit(ExitStatus::Success);
        },
        0);
    EXPECT_EQ(out, banner_block(out) + "Sending unknown switch \"-" + long_name +
                       "\" to the linker.\n"
                       "WARNING --  100%d of %s.\n");
}

TEST_F(Report, BannerPrintsOnceWithTheDebugSuffix) {
    std::string out = output_of_exit(
        [] {
            // The first call fixes the banner with the debug suffix; the second call prints
            // nothing more.
            print_banner(true);
            print_banner(false);
            report(SEV_ERROR, "after");
            driver_exit(ExitStatus::Success);
        },
        0);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Vesk Zarnock Fortran 90 Compiler Release 4.00b DEBUG VERS\n");
    EXPECT_EQ(out.find("Release 4.00b", out.find('\n')), std::string::npos) << out;
    // Two legal-notice lines follow the product line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
}

TEST_F(Report, KeepLeavesTemporaryFilesAndPrintsNoDeletion) {
    test_support::ScratchDir dir;
    const std::string temp = dir.write("ZFT2");
    std::string out = output_of_exit(
        [&] {
            // With keep on, nothing is deleted and nothing is printed even though verbose is on.
            // LinkFailed ends the run with status 3.
            opts::keep.value = 1;
            opts::verbose.value = 1;
            VList temp_files;
            delete_at_exit(&temp_files);
            temp_files.add_copy(temp);
            driver_exit(ExitStatus::LinkFailed);
        },
        3);
    // There is no banner and no deletion line either.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(std::filesystem::exists(temp));
}

TEST_F(Report, AllocationFailurePrintsItsTextAndEndsWithFour) {
    // A direct call prints the two lines and exits with 4, whatever state the reporter is in.
    EXPECT_EQ(output_of_exit([] { allocation_failed(); }, 4),
              "ALLOCATION ERROR\nPlease call Zarnock Technical Support\n");
#if defined(__SANITIZE_ADDRESS__) || KOVRA_HAS_ASAN
    GTEST_SKIP() << "the sanitizer's allocator stops an impossible allocation before new does";
#else
    std::string out = output_of_exit(
        [] {
            // Once the handler is installed, a failed operator new calls allocation_failed, which
            // ends the run with 4 instead of returning.
            std::set_new_handler(allocation_failed);
            // A quarter of the address space is a request no allocator can meet.
            std::size_t huge = SIZE_MAX / 4;
            // The volatile pointer keeps the call and its result from being dropped as unused.
            void* volatile kept = ::operator new(huge);
            // This is reached only if operator new returned, which the exit status check would
            // also catch.
            EXPECT_EQ(kept, nullptr) << "new returned after a failed allocation";
        },
        4);
    EXPECT_EQ(out, "ALLOCATION ERROR\nPlease call Zarnock Technical Support\n");
#endif
}
