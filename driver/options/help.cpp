// The help text: the banner and a summary of the command line and the main switches.
#include <cstdio>
#include <cstdlib>

#include "host/report.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* HELP_LINE_FORMAT = "%s\n";

constexpr const char* help_lines[] = {
    "usage: Kovra [@RESPFILE] [FILENAMES] [SWITCHES]",
    "  @RESPFILE is a file containing switches, file names, or other response files",
    "  FILENAMES are the names of source or object files",
    "  SWITCHES are option switches",
    "",
    "You may mix command line switches in any order.  They will be evaluated",
    "from left to right, with the rightmost value used.",
    "",
    "Option switches:",
    "  -[n]bind              bind dos extender",
    "  -[n]c                 suppress linking",
    "  -[n]lst <args>        create source listings",
    "  -mod <path>           path for module files",
    "  -out <name>           specify output file name",
    "  -[n]pause             pause after program complete",
    "  -[n]syn               syntax check only",
    "  -[n]win               create Windows application",
    "  -winconsole           create Windows console application",
    "  -[n]wisk              use Winteracter Starter Kit",
    "  -[n]xref <args>       create cross reference listings",
};
} // namespace

// Ends the process at once: no temporary file is deleted and no deferred message is printed.
void print_help() {
    print_banner(false);
    for (const char* line : help_lines)
        print_out(HELP_LINE_FORMAT, line);
    std::fflush(stdout);
    std::exit(static_cast<int>(ExitStatus::HelpShown));
}
