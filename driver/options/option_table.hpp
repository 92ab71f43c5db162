#pragma once
// The one hundred options, named by their switch names. Always write them qualified (opts::out),
// since several names are single letters. Three names are not C++ names: the switch "#" is
// opts::show_only, "asm" is opts::asm_, and the option with the empty name is opts::unnamed.
#include <vector>

#include "options/option.hpp"

namespace opts {

// On/off switches.
extern Option ap, asm_, dbl, bind, chk, f90f, f90, dal, debug, dll, co, e0, e1, fix, g, hed, help,
    in, inln, d_intrinsic, show_only, keep, zisk, zfe_no_bad_exe, pause, pca, sav, self_check,
    unnamed, stchk, c, zfd_run, staticlink, syn, trace, vax, verbose, vm, wo, w, wisk, wrap,
    _settings, winflag, end_of_response_file;

// Switches with a text argument.
extern Option block, exe, file, i, lib, libpath, stack, maxdata, maxfatals, mod, o, out, swm, trap,
    pagesize, map, mapnames, mapwidth, minreal, maxreal, publist, ml;

// Listing switches with suboption lists.
extern Option lst, xref;

// Switches handed to the linker.
extern Option banner, nobanner, nomap, pack, nopack, twocase, tc, onecase, oc, warn, nowarn,
    fullwarn, zuninit, nozuninit;

// Pass-through prefixes.
extern Option zbe, zfe;

// Exclusive groups: the internal holders and their members.
extern Option opt, o0, o1, o2, o3;
extern Option proc, t3, t4, tp, tpp;
extern Option windowstype, win, nwin, win32s, winconsole;

} // namespace opts

// Window types: the index of the selected member of opts::windowstype.
constexpr int WINDOWS_WIN = 0;
constexpr int WINDOWS_NWIN = 1;
constexpr int WINDOWS_WIN32S = 2;
constexpr int WINDOWS_CONSOLE = 3;

// Heads of the two chains through the options (both start at opts::ap).
extern Option* switch_list;
extern Option* listing_list;

// Every option, in construction order (tests save and restore their states through it).
std::vector<Option*> every_option();

// Completes the options: list hooks, group members, text flags and owners, the chains, empty
// texts, this edition's fixed settings, and the default target (a Windows console program).
void init_options();

// This edition's fixed settings (step 7 of init_options); does nothing in kovra-unlocked.
void apply_edition_settings();

// Whether this build applies the fixed settings.
bool edition_is_locked();

// Prints the banner and the help text and ends the process with status 5.
[[noreturn]] void print_help();
