#pragma once
// The driver's front-end and back-end switches, mapped onto gfortran flags.
#include <string>
#include <vector>

namespace toolkit {

struct ListingFormat {
    int width = 128;
    int length = 57;      // lines per page; 0 or less: one endless page
    bool include = false; // list the text of include files inline
};

struct CompileSettings {
    std::vector<std::string> flags;        // gfortran flags for every source
    std::vector<std::string> include_dirs; // -i
    std::vector<std::string> module_dirs;  // -mod: the first one receives the module files
    bool fixed_form = false;               // -fix: every source is fixed form
    bool syntax_only = false;              // -syn
    bool listing_source = false;           // -lst
    bool listing_xref = false;             // -xref
    ListingFormat listing;
    std::vector<std::string> gfortran_options; // -zfe-... and -zbe ..., in the order given
    std::string asm_file;                      // the back end's assembly output, "" when none
    bool dll = false;
    std::vector<std::string> ignored; // switches that have no meaning on Linux
    std::vector<std::string> unknown; // switches this front end does not know
};

CompileSettings map_switches(const std::vector<std::string>& front_end_switches,
                             const std::vector<std::string>& backend_switches);

// "128,57,n" as the driver renders a listing format.
ListingFormat parse_listing_format(const std::string& text);

} // namespace toolkit
