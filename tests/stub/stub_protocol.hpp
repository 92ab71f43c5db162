#pragma once
// What passes between the recording stub tool and the tests that use it: the scenario file that
// tells the stub what to do, and the log in which it records every call. Both are sequences of
// length-prefixed fields ("<length>:<bytes>"), so any text survives, newlines and NULs included.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stub {

// Environment variables of the stub's own (the driver passes its environment through).
inline constexpr const char* SCENARIO_VARIABLE = "KOVRA_STUB_SCENARIO";
inline constexpr const char* LOG_VARIABLE = "KOVRA_STUB_LOG";

// What one tool does; call 0 applies to every call of the tool, n to its n-th call only (and
// is applied after the rules for every call).
struct ToolAction {
    std::string tool;
    int call = 0;
    std::optional<int> exit_status;
    int signal = 0;                                         // die by this signal first of all
    std::string print;                                      // written to standard output
    std::vector<std::pair<std::string, std::string>> files; // name -> content
    std::optional<std::string> report; // front end: the compiler-to-driver text
    bool skip_default = false;         // no default behaviour
};

// One call as the stub saw it.
struct Call {
    std::string tool;              // the name the stub was started under
    std::vector<std::string> argv; // argv[0] included
    std::string argfile;           // the argument file's name ("" when none)
    std::string argfile_text;      // its text at the moment of the call
};

inline void put_field(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// Reads one field at pos; nothing when the text is malformed or ends.
inline std::optional<std::string> get_field(const std::string& in, std::size_t& pos) {
    std::size_t colon = in.find(':', pos);
    if (colon == std::string::npos || colon == pos) return std::nullopt;
    std::size_t length = 0;
    for (std::size_t i = pos; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(in[i] - '0');
        if (length > in.size()) return std::nullopt;
    }
    if (colon + 1 + length > in.size()) return std::nullopt;
    pos = colon + 1 + length;
    return in.substr(colon + 1, length);
}

inline std::optional<int> get_int(const std::string& in, std::size_t& pos) {
    std::optional<std::string> field = get_field(in, pos);
    if (!field || field->empty() || field->size() > 9) return std::nullopt;
    int value = 0;
    bool negative = (*field)[0] == '-';
    for (std::size_t i = negative ? 1 : 0; i < field->size(); ++i) {
        char c = (*field)[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

inline std::string read_whole_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string encode_actions(const std::vector<ToolAction>& actions) {
    std::string out;
    for (const ToolAction& a : actions) {
        put_field(out, a.tool);
        put_field(out, std::to_string(a.call));
        put_field(out, a.exit_status ? std::to_string(*a.exit_status) : "");
        put_field(out, std::to_string(a.signal));
        put_field(out, a.print);
        put_field(out, a.report ? "1" : "0");
        put_field(out, a.report.value_or(""));
        put_field(out, a.skip_default ? "1" : "0");
        put_field(out, std::to_string(a.files.size()));
        for (const auto& [name, content] : a.files) {
            put_field(out, name);
            put_field(out, content);
        }
        out += '\n';
    }
    return out;
}

inline std::vector<ToolAction> decode_actions(const std::string& in) {
    std::vector<ToolAction> actions;
    std::size_t pos = 0;
    while (pos < in.size()) {
        ToolAction a;
        std::optional<std::string> tool = get_field(in, pos);
        std::optional<int> call = get_int(in, pos);
        std::optional<std::string> exit_status = get_field(in, pos);
        std::optional<int> signal = get_int(in, pos);
        std::optional<std::string> print = get_field(in, pos);
        std::optional<std::string> has_report = get_field(in, pos);
        std::optional<std::string> report = get_field(in, pos);
        std::optional<std::string> skip = get_field(in, pos);
        std::optional<int> file_count = get_int(in, pos);
        if (!tool || !call || !exit_status || !signal || !print || !has_report || !report ||
            !skip || !file_count)
            break;
        a.tool = *tool;
        a.call = *call;
        if (!exit_status->empty()) a.exit_status = std::stoi(*exit_status);
        a.signal = *signal;
        a.print = *print;
        if (*has_report == "1") a.report = *report;
        a.skip_default = *skip == "1";
        for (int i = 0; i < *file_count; ++i) {
            std::optional<std::string> name = get_field(in, pos);
            std::optional<std::string> content = get_field(in, pos);
            if (!name || !content) return actions;
            a.files.emplace_back(*name, *content);
        }
        actions.push_back(std::move(a));
        if (pos < in.size() && in[pos] == '\n') ++pos;
    }
    return actions;
}

inline std::string encode_call(const Call& call) {
    std::string out;
    put_field(out, call.tool);
    put_field(out, std::to_string(call.argv.size()));
    for (const std::string& arg : call.argv)
        put_field(out, arg);
    put_field(out, call.argfile);
    put_field(out, call.argfile_text);
    out += '\n';
    return out;
}

inline std::vector<Call> decode_calls(const std::string& in) {
    std::vector<Call> calls;
    std::size_t pos = 0;
    while (pos < in.size()) {
        Call call;
        std::optional<std::string> tool = get_field(in, pos);
        std::optional<int> argc = get_int(in, pos);
        if (!tool || !argc) break;
        call.tool = *tool;
        for (int i = 0; i < *argc; ++i) {
            std::optional<std::string> arg = get_field(in, pos);
            if (!arg) return calls;
            call.argv.push_back(*arg);
        }
        std::optional<std::string> argfile = get_field(in, pos);
        std::optional<std::string> text = get_field(in, pos);
        if (!argfile || !text) break;
        call.argfile = *argfile;
        call.argfile_text = *text;
        calls.push_back(std::move(call));
        if (pos < in.size() && in[pos] == '\n') ++pos;
    }
    return calls;
}

inline std::vector<Call> read_log(const std::string& log_file) {
    return decode_calls(read_whole_file(log_file));
}

// The lines of a text: split at newlines, the empty piece after a final newline dropped.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace stub
