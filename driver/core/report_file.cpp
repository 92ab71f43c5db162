// The front end's answer, the compiler-to-driver file: one record per event, saying which objects
// compiled, which failed, which files are temporary and which module objects form which library.
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "protocol/tool_protocol.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_PROCESSING = "***** Processing compiler to driver file %s\n";
constexpr const char* MSG_LINE = "  comp->driver line %d: %s\n";
constexpr const char* MSG_UNSUCCESSFUL = "Unsuccessful compilation in source file %s";
constexpr const char* MSG_UNKNOWN_STATUS =
    "Unknown compiler status code: %s\nPlease call Zarnock Technical Support";
constexpr const char* MSG_LIBRARY_FAILED = "module library creation error! (%s)";
constexpr const char* MSG_LIBRARY_MANAGER_RUN = "Lib mgr was run\n";

constexpr char CLOSING_MARK = protocol::REPORT_CLOSING_MARK;
constexpr char FIELD_SEPARATOR = protocol::FIELD_SEPARATOR;
constexpr char LINE_END = '\n';
constexpr char CARRIAGE_RETURN = '\r';

constexpr std::string_view KW_SUCCESSFUL = protocol::REPORT_SUCCESSFUL;
constexpr std::string_view KW_LIBRARY = protocol::REPORT_LIBRARY;
constexpr std::string_view KW_OBJECT = protocol::REPORT_OBJECT;
constexpr std::string_view KW_NO = protocol::REPORT_NO;
constexpr std::string_view KW_UNSUCCESSFUL = protocol::REPORT_UNSUCCESSFUL;
constexpr std::string_view KW_DELETE = protocol::REPORT_DELETE;

// The next line, whole, with its line end when it has one; a CR before the line end is part of
// the line end, as a text-mode read would have it. False at the end of the file.
bool read_line(std::istream& in, std::string& line) {
    line.clear();
    if (!std::getline(in, line)) return false;
    if (!in.eof()) {
        if (!line.empty() && line.back() == CARRIAGE_RETURN) line.pop_back();
        line += LINE_END;
    }
    return true;
}

std::string without_trailing_space(std::string_view text) {
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

struct Record {
    std::optional<std::string_view> source, object, status, file;
};

// Fields 1 to 3 are runs of characters other than '*', each after any '*'s; field 4 is the rest
// of the line after the '*' that ended field 3, without line ends. An empty field is absent.
std::optional<std::string_view> next_field(std::string_view line, std::size_t& pos, bool& ended) {
    while (pos < line.size() && line[pos] == FIELD_SEPARATOR)
        ++pos;
    std::size_t start = pos;
    while (pos < line.size() && line[pos] != FIELD_SEPARATOR)
        ++pos;
    ended = pos < line.size();
    if (ended) ++pos;
    if (pos == start) return std::nullopt;
    return line.substr(start, (ended ? pos - 1 : pos) - start);
}

Record split_record(std::string_view line) {
    Record record;
    std::size_t pos = 0;
    bool ended = false;
    record.source = next_field(line, pos, ended);
    record.object = next_field(line, pos, ended);
    record.status = next_field(line, pos, ended);
    if (!record.status || !ended) return record;
    std::string_view rest = line.substr(pos);
    while (!rest.empty() && rest.front() == LINE_END)
        rest.remove_prefix(1);
    rest = rest.substr(0, rest.find(LINE_END));
    if (!rest.empty()) record.file = rest;
    return record;
}

// One pass over the file.
class ReportPass {
  public:
    ReportPass(RunState& run, const ModuleLibraryBuilder& build_module_library, bool single_source,
               bool front_end_failed)
        : run_(run), build_module_library_(build_module_library), failed_(front_end_failed),
          single_source_(single_source) {}

    Outcome<> take_line(const std::string& line) {
        ++line_count_;
        if (opts::verbose.value) print_out(MSG_LINE, line_count_, without_trailing_space(line));
        if (!line.empty() && line.front() == CLOSING_MARK) {
            complete_ = true;
            success_ = line_count_ != 1;
            return {};
        }
        Record record = split_record(line);
        if (!record.file) {
            short_record_ = true;
            success_ = false;
        }
        if (!record.status) return fatal_error(MSG_UNKNOWN_STATUS, "");
        if (short_record_) {
            if (*record.status == KW_OBJECT && record.file) {
                module_objects_.add_copy(*record.file);
                run_.temp_files.add_copy(*record.file);
            }
            return {};
        }
        return act_on(record);
    }

    // After the last line: the last module library, and the end of a run whose report stopped
    // before its closing line.
    Outcome<> finish() {
        if (library_open_)
            if (Outcome<> built = finish_last_library(); built.ended()) return built;
        if (!complete_) {
            if (opts::asm_.value) run_.temp_files.add_copy(run_.asm_file_name);
            run_.temp_files.add_all(run_.compiled_objects);
            return RunEnd{ExitStatus::NoCompleteReport};
        }
        return {};
    }

    // A module library that could not be made fails the run, whatever the closing line says.
    bool succeeded() const { return success_ && !failed_ && !library_failed_; }

  private:
    Outcome<> act_on(const Record& record) {
        std::string_view status = *record.status;
        if (status == KW_SUCCESSFUL) {
            run_.link_objects.add_copy(*record.object);
        } else if (status == KW_LIBRARY) {
            if (failed_)
                run_.temp_files.add_copy(*record.file);
            else
                return start_library(*record.file);
        } else if (status == KW_OBJECT) {
            if (failed_)
                run_.temp_files.add_copy(*record.file);
            else
                module_objects_.add_copy(*record.file);
        } else if (status == KW_UNSUCCESSFUL) {
            success_ = false;
            if (!single_source_) error(MSG_UNSUCCESSFUL, *record.source);
            run_.temp_files.add_copy(*record.object);
            failed_ = true;
        } else if (status == KW_DELETE) {
            run_.temp_files.add_copy(*record.file);
        } else if (status != KW_NO) {
            return fatal_error(MSG_UNKNOWN_STATUS, status);
        }
        return {};
    }

    // A new module library: the one filled so far is built first.
    Outcome<> start_library(std::string_view name) {
        if (!first_library_)
            if (Outcome<> built = build_library(); built.ended()) return built;
        first_library_ = false;
        current_library_ = without_trailing_space(name);
        library_open_ = true;
        return {};
    }

    Outcome<> finish_last_library() {
        if (failed_) {
            discard_module_objects();
            return {};
        }
        if (opts::verbose.value) print_out(MSG_LIBRARY_MANAGER_RUN);
        return build_library();
    }

    // The module objects reported so far become the library; they are temporary files either way.
    Outcome<> build_library() {
        Outcome<bool> made = build_module_library_(current_library_, module_objects_);
        if (made.ended()) return made.end();
        discard_module_objects();
        module_objects_.clear();
        if (*made) return {};
        warning(MSG_LIBRARY_FAILED, current_library_);
        success_ = false;
        library_failed_ = true;
        return {};
    }

    // The module objects go with the temporary files, the last reported first.
    void discard_module_objects() {
        for (int i = module_objects_.count() - 1; i >= 0; --i)
            run_.temp_files.add_copy(module_objects_.at(i));
    }

    RunState& run_;
    const ModuleLibraryBuilder& build_module_library_;
    std::string current_library_; // the module library being filled
    VList module_objects_;        // its module objects so far
    bool success_ = false;
    bool complete_ = false;
    bool failed_;
    bool short_record_ = false;
    bool single_source_;
    bool library_open_ = false;
    bool first_library_ = true;
    bool library_failed_ = false;
    int line_count_ = 0;
};

} // namespace

Outcome<bool> process_report_file(RunState& run, bool single_source, bool front_end_failed,
                                  const ModuleLibraryBuilder& build_module_library) {
    if (opts::verbose.value) print_out(MSG_PROCESSING, run.report_file_name);
    if (run.report_file_name.empty()) return false;
    std::ifstream file(platform::os_name(run.report_file_name), std::ios::binary);
    if (!file) return false;
    // Read whole and closed before any record is acted on: a record may end the run, and a file
    // still open cannot be deleted at exit on Windows.
    std::stringstream text;
    text << file.rdbuf();
    file.close();

    ReportPass pass(run, build_module_library, single_source, front_end_failed);
    std::string line;
    while (read_line(text, line))
        if (Outcome<> taken = pass.take_line(line); taken.ended()) return taken.end();
    if (Outcome<> finished = pass.finish(); finished.ended()) return finished.end();
    return pass.succeeded();
}
