// The help text: the banner, the usage lines exactly, and status 5 without the driver's exit
// routine (pending warnings are never printed).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../rows.hpp"
#include "child_output.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"

namespace {

// Compared as the exact start of the child's output, for each of the three ways of asking for
// help.
const std::string product_line = "Vesk Zarnock Fortran 90 Compiler Release 4.00b\n";

// Compared as the exact end of the output, trailing newline included, so nothing may follow the
// usage lines.
const std::string help_text =
    "usage: Kovra [@RESPFILE] [FILENAMES] [SWITCHES]\n"
    "  @RESPFILE is a file containing switches, file names, or other response files\n"
    "  FILENAMES are the names of source or object files\n"
    "  SWITCHES are option switches\n"
    "\n"
    "You may mix command line switches in any order.  They will be evaluated\n"
    "from left to right, with the rightmost value used.\n"
    "\n"
    "Option switches:\n"
    "  -[n]bind              bind dos extender\n"
    "  -[n]c                 suppress linking\n"
    "  -[n]lst <args>        create source listings\n"
    "  -mod <path>           path for module files\n"
    "  -out <name>           specify output file name\n"
    "  -[n]pause             pause after program complete\n"
    "  -[n]syn               syntax check only\n"
    "  -[n]win               create Windows application\n"
    "  -winconsole           create Windows console application\n"
    "  -[n]wisk              use Winteracter Starter Kit\n"
    "  -[n]xref <args>       create cross reference listings\n";

TEST(HelpDeathTest, BannerAndHelpTextEndTheRunWithStatus5) {
    struct Case {
        const char* label;
        std::function<void()> ask_for_help;
    };
    // Both -help and -nhelp must end the run: setting the help option's given value to 0 or to 1
    // brings the same banner and text as calling print_help directly.
    const Case cases[] = {
        {"print_help", [] { print_help(); }},
        {"-help", [] { opts::help.set_value_given(1); }},
        {"-nhelp", [] { opts::help.set_value_given(0); }},
    };
    ChildOutput output;
    for_each_row(cases, [&](const Case& c) {
        // Cleared before each row so text captured for one row cannot satisfy the checks of the
        // next.
        output.reset();
        // The child queues a warning before asking for help, and the empty pattern leaves stderr
        // unchecked. Exit status 5 plus the absent WARNING text show that the exit skips the
        // pending warnings.
        EXPECT_EXIT(
            {
                output.capture();
                init_options();
                report(SEV_WARNING, "a warning that must stay unprinted");
                c.ask_for_help();
            },
            testing::ExitedWithCode(5), "")
            << c.label;
        const std::string printed = output.text();
        EXPECT_EQ(printed.substr(0, product_line.size()), product_line) << c.label;
        // Stops this row's lambda when the output is too short, before the start offset of the
        // substr below would wrap below zero.
        ASSERT_GE(printed.size(), product_line.size() + help_text.size()) << printed;
        EXPECT_EQ(printed.substr(printed.size() - help_text.size()), help_text) << c.label;
        EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    });
}

} // namespace
