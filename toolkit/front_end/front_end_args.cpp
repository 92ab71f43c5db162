/*
 * Parses the driver's argument file for the front end: switch lines until the file-names switch,
 * then one file record per line. Lines before the records are trimmed and kept in order as
 * switches, and the back-end file, the report file and the DLL flag are also picked out of them.
 * The DLL flag must come before the records, because it changes how each record is split. An error
 * names the first malformed record. An argument file without a report file or without records is
 * rejected.
 */
#include "front_end/front_end_args.hpp"

#include "common/file_names.hpp"
#include "protocol/tool_protocol.hpp"

namespace toolkit {

namespace {
constexpr std::string_view FILENAMES = protocol::FILENAMES_SWITCH;
constexpr std::string_view BACKEND_FIG = protocol::BACKEND_FILE_SWITCH;
constexpr std::string_view REPORT_FILE = protocol::REPORT_FILE_SWITCH;
constexpr std::string_view DLL_NAME = protocol::DLL_NAME_SWITCH;

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        // With no separator the whole line is one field. A trailing separator yields a final empty
        // field.
        std::size_t star = line.find(protocol::FIELD_SEPARATOR, start);
        fields.push_back(line.substr(start, star == std::string::npos ? star : star - start));
        if (star == std::string::npos) break;
        start = star + 1;
    }
    return fields;
}

// The driver writes names as the user typed them, blanks included; the tools use them as Linux
// paths.
std::string record_name(const std::string& field) {
    return posix_name(field);
}
} // namespace

std::optional<SourceRecord> parse_file_record(const std::string& line, bool dll) {
    std::vector<std::string> fields = split_fields(line);
    // Outside DLL runs a trailing empty field is dropped, so "a.f90*a.obj*" has two fields. In DLL
    // runs it is kept and counts toward the field total.
    if (!fields.empty() && trim(fields.back()).empty() && !dll) fields.pop_back();
    SourceRecord record;
    if (fields.size() < 2) return std::nullopt;
    record.source = record_name(fields[0]);
    record.object = record_name(fields[1]);
    // The raw text is kept alongside the converted names.
    record.written_source = fields[0];
    record.written_object = fields[1];
    if (record.source.empty() || record.object.empty()) return std::nullopt;
    if (dll) {
        // A DLL record holds source, object, an optional listing and the two export files, which
        // are always the last two fields.
        if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
        if (fields.size() == 5) record.listing = record_name(fields[2]);
        record.export_list = record_name(fields[fields.size() - 2]);
        record.export_fragment = record_name(fields[fields.size() - 1]);
        if (record.export_list.empty() || record.export_fragment.empty()) return std::nullopt;
    } else {
        if (fields.size() > 3) return std::nullopt;
        if (fields.size() == 3) record.listing = record_name(fields[2]);
    }
    return record;
}

ParsedArgs parse_front_end_args(const std::vector<std::string>& lines) {
    FrontEndArgs args;
    bool in_records = false;
    for (const std::string& raw : lines) {
        std::string line = raw;
        if (!in_records) {
            // The switch must start the raw, untrimmed line. The rest of that line is read as the
            // first record.
            if (line.starts_with(FILENAMES)) {
                in_records = true;
                line = line.substr(FILENAMES.size());
            } else {
                std::string text = trim(line);
                if (text.empty()) continue;
                if (text.starts_with(BACKEND_FIG))
                    args.backend_file = file_argument(text.substr(BACKEND_FIG.size()));
                else if (text.starts_with(REPORT_FILE))
                    args.report_file = file_argument(text.substr(REPORT_FILE.size()));
                else if (text.starts_with(DLL_NAME))
                    args.dll = true;
                // Switches recognised above are kept here too, so switches holds every line before
                // the records.
                args.switches.push_back(text);
                continue;
            }
        }
        if (trim(line).empty()) continue;
        std::optional<SourceRecord> record = parse_file_record(line, args.dll);
        if (!record) return {std::nullopt, "malformed file record: " + line};
        args.records.push_back(std::move(*record));
    }
    // The report file is checked before the records, so a file lacking both reports the missing
    // report file.
    if (args.report_file.empty()) return {std::nullopt, "no " + trim(REPORT_FILE) + " file named"};
    if (args.records.empty()) return {std::nullopt, "no " + trim(FILENAMES) + " record"};
    return {std::move(args), ""};
}

} // namespace toolkit
