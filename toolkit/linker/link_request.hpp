#pragma once
// The linker's response file, read line by line into what gfortran is to link.
#include <string>
#include <vector>

namespace toolkit {

struct LinkRequest {
    std::vector<std::string> objects;        // in order
    std::vector<std::string> libraries;      // as named by -lib, in order
    std::vector<std::string> library_dirs;   // -libpath
    std::vector<std::string> shared_objects; // -implib: DLLs to link against
    std::string output;                      // -exe or -dll
    bool shared = false;                     // -dll
    bool static_runtime = false;             // -staticlink: gfortran's run time linked in
    bool warn_common = false;                // -fullwarn
    bool map_wanted = false;                 // -map
    std::string map_file;                    // the name -map gives, "" for the output's name
    std::string stack;                       // the text of the last -stack, "" when none
    std::string publist;                     // the map's public-symbol list: the last -publist
    std::string map_names;                   // the last -mapnames
    std::string map_width;                   // the last -mapwidth
    std::string subsystem;                   // the last -subsystem: console, windows, dosstyle
    std::vector<std::string> exports;        // -export: "name", or "name DATA", in order
    std::vector<std::string> ignored;        // switches without meaning for the target
    std::vector<std::string> unknown;        // switches this linker does not know
};

LinkRequest parse_link_lines(const std::vector<std::string>& lines);

} // namespace toolkit
