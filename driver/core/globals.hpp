#pragma once
// The state that the build steps share: the driver's directory, the build stage, the names of the
// run's outputs, and the lists that carry data from one step to the next.
#include <string>

#include "support/vlist.hpp"

constexpr int STAGE_SYNTAX = 0;  // syntax check only (-syn)
constexpr int STAGE_COMPILE = 1; // compile only (-c)
constexpr int STAGE_LINK = 2;    // compile and link
constexpr int STAGE_RUN = 3;     // link, then run the program (-zfd_run)

extern std::string home_dir;       // ends with a separator
extern std::string front_end_name; // "kovra_1.exe", or "kovra_1d.exe" with -self_check
extern int build_stage;
extern std::string first_file_name; // first source or object named: the default output name
extern bool first_file_recorded;
extern bool object_wildcard_used;    // an object pattern matched at least one file
extern std::string object_file_name; // object of the current source ("" when none)
extern std::string asm_file_name;
extern std::string listing_file_name; // listing named by an f= suboption ("" when none)
extern std::string current_module_library;
extern bool inline_intrinsics_ok;
extern std::string fig_path; // the FIG file that was read ("" when none)
extern bool verbose_mode;    // the driver's verbose flag, set by the verbose option

extern VList source_specs;         // source names as written, possibly with wildcards
extern VList sources;              // source files after expansion
extern VList cmdline_objects;      // object files named, wildcards expanded
extern VList cmdline_libraries;    // "-lib  name" for each library named
extern VList import_defs;          // import definition files (.imp) named
extern VList rc_scripts;           // the resource script, in double quotes (at most one)
extern VList res_files;            // the compiled resource file (at most one)
extern VList fe_switches;          // front-end switches the driver derives
extern VList fe_args;              // lines of the front-end argument file
extern VList be_switches;          // back-end switches
extern VList link_switches;        // linker switches by target kind, output, stub, imports
extern VList link_option_switches; // linker switches from options and unknown switches
extern VList compiled_objects;     // objects the front end is asked to produce
extern VList link_objects;         // objects reported as compiled
extern VList module_objects;       // module objects of the current module library
extern VList export_fragments;     // per-object export fragment files of a DLL
extern VList bind_args;            // arguments of the binder
extern VList working_files;        // files the front end will write, removed before it runs
extern VList temp_files;           // files to delete at exit
