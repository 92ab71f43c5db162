#pragma once
// Everything a run changes as it goes: the driver's directory, the build stage, the names of the
// run's outputs, the lists that carry data from one step to the next, and what the reporter and
// the option listing have printed. One object owns it all, so that a fresh run is one assignment.
#include <string>

#include "host/names.hpp"
#include "support/vlist.hpp"

constexpr int STAGE_SYNTAX = 0;  // syntax check only (-syn)
constexpr int STAGE_COMPILE = 1; // compile only (-c)
constexpr int STAGE_LINK = 2;    // compile and link
constexpr int STAGE_RUN = 3;     // link, then run the program (-zfd_run)

struct RunState {
    // Where the driver lives and what it is building.
    std::string home_dir;                   // ends with a separator
    std::string front_end_name = FRONT_END; // or FRONT_END_DEBUG with -self_check
    int build_stage = STAGE_LINK;
    std::string first_file_name; // first source or object named: the default output
    bool first_file_recorded = false;
    bool object_wildcard_used = false; // an object pattern matched at least one file
    std::string object_file_name;      // object of the current source ("" when none)
    std::string asm_file_name;
    std::string listing_file_name; // listing named by an f= suboption ("" when none)
    std::string current_module_library;
    bool inline_intrinsics_ok = true;
    std::string fig_path;        // the FIG file that was read ("" when none)
    int response_file_depth = 0; // response files being read, one inside another

    // The front end's files: made by build_front_end_args, "" until then.
    std::string backend_file_name; // the back-end switch file
    std::string report_file_name;  // the compiler-to-driver file

    // Lists that carry data from step to step.
    VList source_specs;         // source names as written, possibly with wildcards
    VList sources;              // source files after expansion
    VList cmdline_objects;      // object files named, wildcards expanded
    VList cmdline_libraries;    // "-lib  name" for each library named
    VList import_defs;          // import definition files (.imp) named
    VList rc_scripts;           // the resource script, in double quotes (at most one)
    VList res_files;            // the compiled resource file (at most one)
    VList fe_switches;          // front-end switches the driver derives
    VList fe_args;              // lines of the front-end argument file
    VList be_switches;          // back-end switches
    VList link_switches;        // linker switches by target kind, output, stub, imports
    VList link_option_switches; // linker switches from options and unknown switches
    VList compiled_objects;     // objects the front end is asked to produce
    VList link_objects;         // objects reported as compiled
    VList module_objects;       // module objects of the current module library
    VList export_fragments;     // per-object export fragment files of a DLL
    VList bind_args;            // arguments of the binder
    VList working_files;        // files the front end will write, removed before it runs
    VList temp_files;           // files to delete at exit

    // What has been printed, and what is kept to print later.
    VList warnings;
    VList notes;
    bool banner_printed = false;
    bool notes_printed = false;
    bool warnings_printed = false;
    bool listing_printed = false;
    int listing_column = 1; // where the option listing's next entry starts
};

// The run in progress.
extern RunState run;
