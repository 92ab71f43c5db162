#pragma once
// The front end's argument file: switches one per line, then the file records.
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// One source of the run, with the files the front end writes for it (names as Linux wants them).
struct SourceRecord {
    std::string source;
    std::string object;
    std::string listing;         // "" when no listing is asked for
    std::string export_list;     // DLL runs only
    std::string export_fragment; // DLL runs only
    std::string written_source;  // the first two names exactly as the driver wrote them
    std::string written_object;
};

struct FrontEndArgs {
    std::vector<std::string> switches; // every line before the records, in order
    std::string backend_file;          // from "-backend_fig="
    std::string report_file;           // from "-compiler_to_driver"
    bool dll = false;                  // "-dllname" was given
    std::vector<SourceRecord> records;
};

struct ParsedArgs {
    std::optional<FrontEndArgs> args;
    std::string error; // why the lines are not a valid argument file
};

ParsedArgs parse_front_end_args(const std::vector<std::string>& lines);

// Splits one file record ("a.f90*a.obj*", with a listing and DLL export files when present).
std::optional<SourceRecord> parse_file_record(const std::string& line, bool dll);

} // namespace toolkit
