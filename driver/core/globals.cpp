/*
 * Defines the shared build state with its starting values: the stage begins at link, inline
 * intrinsics are allowed, and the names and lists start empty.
 */
#include "core/globals.hpp"

#include "core/names.hpp"

std::string home_dir;
std::string front_end_name = FRONT_END;
// -c, -syn and -zfd_run move the stage away from link.
int build_stage = STAGE_LINK;
std::string first_file_name;
bool first_file_recorded = false;
bool object_wildcard_used = false;
std::string object_file_name;
std::string asm_file_name;
std::string listing_file_name;
std::string current_module_library;
bool inline_intrinsics_ok = true;
std::string fig_path;
bool verbose_mode = false;

VList source_specs;
VList sources;
VList cmdline_objects;
VList cmdline_libraries;
VList import_defs;
VList rc_scripts;
VList res_files;
VList fe_switches;
VList fe_args;
VList be_switches;
VList link_switches;
VList link_option_switches;
VList compiled_objects;
VList link_objects;
VList module_objects;
VList export_fragments;
VList bind_args;
VList working_files;
VList temp_files;
