#pragma once
// The options, one global object per row of options.def, named by their switch names. Always
// write them qualified (opts::out), since several names are single letters. Three names are not
// C++ names: the switch "#" is opts::show_only, "asm" is opts::asm_, and the option with the
// empty name is opts::unnamed.
#include "options/option.hpp"

// Window types: the index of the selected member of opts::windowstype.
constexpr int WINDOWS_WIN = 0;
constexpr int WINDOWS_NWIN = 1;
constexpr int WINDOWS_WIN32S = 2;
constexpr int WINDOWS_CONSOLE = 3;

namespace opts {
#define OPTION_DECLARE(id, ...) extern Option id;
#define OPTION_FLAG OPTION_DECLARE
#define OPTION_INTERNAL_FLAG OPTION_DECLARE
#define OPTION_TEXT OPTION_DECLARE
#define OPTION_LISTING OPTION_DECLARE
#define OPTION_LINKER OPTION_DECLARE
#define OPTION_FE_PASS OPTION_DECLARE
#define OPTION_BE_PASS OPTION_DECLARE
#define OPTION_GROUP OPTION_DECLARE
#define OPTION_MEMBER OPTION_DECLARE
#define OPTION_TARGET OPTION_DECLARE
#include "options/options.def"
#undef OPTION_DECLARE
} // namespace opts

// Heads of the two chains through the options (both start at opts::ap).
extern Option* switch_list;
extern Option* listing_list;

// Completes the options: list hooks, group members, text flags and owners, the chains, empty
// texts, this edition's fixed settings, and the default target (a Windows console program).
void init_options();

// Puts every option back to the state it was built with, then completes them (init_options).
void reset_options();

// Fixes the options this edition does not let a switch change: their states are set once here,
// and locked, so a switch that names them only reaches the linker. Does nothing in kovra-unlocked.
void apply_edition_settings();

// Prints the banner and the help text and ends the process with status 5.
[[noreturn]] void print_help();
