// The recording stub tool. Installed under every tool name, it records each call (argv and the
// argument file it was given) in the log named by KOVRA_STUB_LOG, then does what the scenario
// file named by KOVRA_STUB_SCENARIO says for its name, or its default:
//   front end ("kovra_1.exe", "kovra_1d.exe"): a successful compile: every file record of its
//     argument file gets its object (and listing and export files when the record names them),
//     and the compiler-to-driver file gets a "successful" record per source and a closing line;
//   linker ("386link.exe"): writes the file named by "-exe" (a copy of the stub, so it can be
//     run) or "-dll" in its response file;
//   any other name: exits with 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/tool_protocol.hpp"
#include "stub_protocol.hpp"

namespace {

constexpr std::string_view REPORT_SWITCH = protocol::REPORT_FILE_SWITCH;
constexpr std::string_view FILENAMES_SWITCH = protocol::FILENAMES_SWITCH;
constexpr std::string_view EXE_SWITCH = "-exe ";
constexpr std::string_view DLL_SWITCH = "-dll ";
const std::string SEPARATOR(1, protocol::FIELD_SEPARATOR);
const std::string CLOSING_LINE =
    protocol::REPORT_CLOSING_MARK + std::string("stub front end: compilation complete)\n");

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On Windows the names are the system's own; elsewhere '\\' separates directories too.
std::string os_name(std::string name) {
#ifndef _WIN32
    for (char& c : name)
        if (c == '\\') c = '/';
#endif
    return name;
}

bool is_file(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(os_name(name), ec);
}

// The stub's own executable, copied as the program the linker "builds".
std::string own_executable() {
#ifdef _WIN32
    return _pgmptr ? _pgmptr : "";
#else
    return "/proc/self/exe";
#endif
}

// An argument file as a tool reads it: in text mode, so that CR LF line ends count as newlines.
std::string read_text_file(const std::string& name) {
    std::ifstream in(os_name(name));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_front_end(const std::string& tool) {
    return tool == protocol::FRONT_END || tool == protocol::FRONT_END_DEBUG;
}

// The argument file: an "@file" argument, else for the front end (and the debugger running it)
// the last argument.
std::string find_argfile(const std::string& tool, const std::vector<std::string>& argv) {
    for (std::size_t i = 1; i < argv.size(); ++i)
        if (argv[i].size() > 1 && argv[i][0] == '@' && is_file(argv[i].substr(1)))
            return argv[i].substr(1);
    bool names_plain_argfile = is_front_end(tool) || tool == protocol::DEBUGGER;
    if (names_plain_argfile && argv.size() > 1 && is_file(argv.back())) return argv.back();
    return "";
}

void append_to_log(const stub::Call& call) {
    const char* log = std::getenv(stub::LOG_VARIABLE);
    if (!log) return;
    std::ofstream(log, std::ios::binary | std::ios::app) << stub::encode_call(call);
}

int calls_so_far(const std::string& tool) {
    const char* log = std::getenv(stub::LOG_VARIABLE);
    if (!log) return 0;
    int count = 0;
    for (const stub::Call& call : stub::read_log(log))
        count += call.tool == tool;
    return count;
}

// The rules for every call of the tool, then those for this call, merged in that order.
stub::ToolAction action_for(const std::string& tool, int call_number) {
    stub::ToolAction merged;
    const char* scenario = std::getenv(stub::SCENARIO_VARIABLE);
    if (!scenario) return merged;
    std::vector<stub::ToolAction> actions = stub::decode_actions(stub::read_whole_file(scenario));
    for (int pass = 0; pass < 2; ++pass) {
        for (const stub::ToolAction& a : actions) {
            if (a.tool != tool || (pass == 0) != (a.call == 0)) continue;
            if (pass == 1 && a.call != call_number) continue;
            if (a.exit_status) merged.exit_status = a.exit_status;
            if (a.signal) merged.signal = a.signal;
            merged.print += a.print;
            merged.files.insert(merged.files.end(), a.files.begin(), a.files.end());
            if (a.report) merged.report = a.report;
            merged.skip_default = merged.skip_default || a.skip_default;
        }
    }
    return merged;
}

void write_file(const std::string& name, const std::string& content, bool executable = false) {
    std::string path = os_name(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "stub: cannot write %s\n", path.c_str());
        return;
    }
    out << content;
    out.close();
    if (executable) {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add, ec);
    }
}

std::vector<std::string> split_record(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= record.size()) {
        std::size_t star = record.find(protocol::FIELD_SEPARATOR, start);
        if (star == std::string::npos) star = record.size();
        fields.push_back(record.substr(start, star - start));
        start = star + 1;
    }
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

// Records: source*object*[listing*] or source*object*[listing*]export list*export fragment.
std::string compile_record(const std::string& record) {
    std::vector<std::string> f = split_record(record);
    if (f.size() < 2) return "";
    write_file(f[1], "stub object compiled from " + f[0] + "\n");
    if (f.size() == 3 || f.size() == 5) write_file(f[2], "stub listing of " + f[0] + "\n");
    if (f.size() >= 4) {
        write_file(f[f.size() - 2], "");
        write_file(f[f.size() - 1], "");
    }
    return f[0] + SEPARATOR + f[1] + SEPARATOR + protocol::REPORT_SUCCESSFUL + SEPARATOR +
           protocol::REPORT_NO_FILE + "\n";
}

void front_end(const std::string& argfile_text, const stub::ToolAction& action) {
    std::string report_name;
    std::string report;
    bool in_records = false;
    for (const std::string& line : stub::split_lines(argfile_text)) {
        if (line.rfind(REPORT_SWITCH, 0) == 0) {
            report_name = line.substr(REPORT_SWITCH.size());
        } else if (line.rfind(FILENAMES_SWITCH, 0) == 0) {
            in_records = true;
            if (!action.report) report += compile_record(line.substr(FILENAMES_SWITCH.size()));
        } else if (in_records && !action.report) {
            report += compile_record(line);
        }
    }
    if (report_name.empty()) return;
    write_file(report_name, action.report ? *action.report : report + CLOSING_LINE);
}

std::string unquoted(std::string name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

void linker(const std::string& argfile_text) {
    for (const std::string& line : stub::split_lines(argfile_text)) {
        if (line.rfind(EXE_SWITCH, 0) == 0) {
            write_file(unquoted(line.substr(EXE_SWITCH.size())),
                       stub::read_whole_file(own_executable()), true);
        } else if (line.rfind(DLL_SWITCH, 0) == 0) {
            write_file(unquoted(line.substr(DLL_SWITCH.size())), "stub dll\n");
        }
    }
}

[[noreturn]] void die_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

int main(int argc, char** argv) {
    stub::Call call;
    call.argv.assign(argv, argv + argc);
    call.tool = argc > 0 ? base_name(argv[0]) : "";
    call.argfile = find_argfile(call.tool, call.argv);
    if (!call.argfile.empty()) call.argfile_text = read_text_file(call.argfile);

    stub::ToolAction action = action_for(call.tool, calls_so_far(call.tool) + 1);
    append_to_log(call);

    if (action.signal) die_by_signal(action.signal);
    std::fwrite(action.print.data(), 1, action.print.size(), stdout);
    for (const auto& [name, content] : action.files)
        write_file(name, content);
    if (!action.skip_default) {
        if (is_front_end(call.tool)) front_end(call.argfile_text, action);
        if (call.tool == protocol::LINKER) linker(call.argfile_text);
    } else if (action.report && is_front_end(call.tool)) {
        front_end(call.argfile_text, action);
    }
    std::fflush(stdout);
    return action.exit_status.value_or(0);
}
