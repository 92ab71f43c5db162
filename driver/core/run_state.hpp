#pragma once
// Everything a run gathers as it goes: the driver's directory, what the command text names, what
// the steps derive, the switch lists the tools receive, the front end's files and what its report
// says, and the temporary files. The main sequence owns the one RunState of a run and hands it to
// the steps that use it.
#include <map>
#include <string>

#include "host/names.hpp"
#include "options/derived_options.hpp"
#include "options/option.hpp"
#include "support/vlist.hpp"

constexpr int STAGE_SYNTAX = 0;  // syntax check only (-syn)
constexpr int STAGE_COMPILE = 1; // compile only (-c)
constexpr int STAGE_LINK = 2;    // compile and link
constexpr int STAGE_RUN = 3;     // link, then run the program (-zfd_run)

struct RunState {
    // Where the driver lives and which front end it runs.
    std::string home_dir;                   // ends with a separator
    std::string front_end_name = FRONT_END; // or FRONT_END_DEBUG with -self_check

    // What the command text names.
    VList source_specs;          // source names as written, possibly with wildcards
    VList cmdline_objects;       // object files named, wildcards expanded
    VList cmdline_libraries;     // "-lib  name" for each library named
    VList import_defs;           // import definition files (.imp) named
    VList rc_scripts;            // the resource script, in double quotes (at most one)
    VList res_files;             // the compiled resource file (at most one)
    std::string first_file_name; // first source or object named: the default output
    bool first_file_recorded = false;
    bool object_wildcard_used = false; // an object pattern matched at least one file
    std::string fig_path;              // the FIG file that was read ("" when none)
    int response_file_depth = 0;       // response files being read, one inside another

    // What the steps derive: the values that stand in for options (the output's name among
    // them), and the rest.
    DerivedOptions derived;
    VList sources; // source files after expansion
    int build_stage = STAGE_LINK;
    bool inline_intrinsics_ok = true;
    std::string object_file_name;  // the object -o names for the one source ("" when none)
    std::string listing_file_name; // the listing an f= suboption names ("" when none)
    std::string asm_file_name;     // the assembly file of the one source under -asm
    std::string library_path;      // -libpath's directories, then the module path's, quoted
    // The texts a DOS target gives the linker's memory options the user left unset.
    std::map<const Option*, const char*> linker_defaults;

    // The switches each tool receives, gathered step by step in the order the tool reads them.
    VList fe_switches;          // front-end switches the driver derives
    VList be_switches;          // back-end switches
    VList link_switches;        // linker switches by target kind, output, stub, imports
    VList link_option_switches; // linker switches from options and unknown switches

    // The front end's files (made by make_front_end_files, "" until then) and what it is asked.
    std::string backend_file_name; // the back-end switch file
    std::string report_file_name;  // the compiler-to-driver file
    VList fe_args;                 // lines of the front-end argument file
    VList compiled_objects;        // objects the front end is asked to produce
    VList working_files;           // files the front end will write, removed before it runs
    VList export_fragments;        // per-object export fragment files of a DLL

    VList link_objects; // objects the front end reported as compiled
    VList temp_files;   // files to delete when the run ends
    // The user's files a real run would delete when it ends (a syntax check's object): a
    // show-only run names them under -verbose and leaves them alone.
    VList deletions_only_shown;
};
