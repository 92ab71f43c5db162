#include "front_end/compile_jobs.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/progress.hpp"

namespace toolkit {

namespace {

volatile sig_atomic_t interrupt_signal = 0;

extern "C" void note_interrupt(int signal) {
    interrupt_signal = signal;
}

std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

} // namespace

void watch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: waiting must return to look at the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool interrupted() {
    return interrupt_signal != 0;
}

std::vector<std::string> compile_command(const CompileContext& context, const SourceRecord& record,
                                         const std::string& object_name) {
    std::vector<std::string> argv{context.gfortran, "-c"};
    for (const std::string& flag : context.settings->flags)
        argv.push_back(flag);
    if (context.color) argv.push_back("-fdiagnostics-color=always");
    if (!object_name.empty()) {
        argv.push_back("-o");
        argv.push_back(object_name);
    }
    argv.push_back(record.source);
    return argv;
}

GfortranRunner::~GfortranRunner() {
    abort_all();
}

bool GfortranRunner::start(std::size_t job) {
    const SourceRecord& record = (*context_.records)[job];
    if (!context_.settings->syntax_only && !parent_directory_exists(record.object)) {
        print_error("cannot write object file " + record.object + ": its directory does not exist");
        return false;
    }
    Running running{job, make_temp_file("messages"), std::nullopt, "", nullptr};
    if (context_.cache && answered_from_cache(running)) {
        if (!running.capture.empty()) std::remove(running.capture.c_str());
        return true;
    }
    std::string object_name;
    if (!context_.settings->syntax_only) {
        running.object.emplace(record.object);
        object_name = running.object->temp_name();
    }
    std::vector<std::string> argv = compile_command(context_, record, object_name);
    if (context_.verbose) std::printf("%s: %s\n", tool_name().c_str(), command_text(argv).c_str());
    std::fflush(stdout);
    pid_t pid = start_process(argv, running.capture);
    if (pid < 0) {
        print_error("cannot start " + context_.gfortran);
        if (!running.capture.empty()) std::remove(running.capture.c_str());
        return false;
    }
    running_.emplace(pid, std::move(running));
    return true;
}

std::pair<std::size_t, bool> GfortranRunner::wait_any() {
    if (!restored_.empty()) {
        std::pair<std::size_t, bool> done = restored_.front();
        restored_.pop_front();
        return done;
    }
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR && !interrupted()) continue;
            abort_all();
            std::exit(interrupted() ? 128 + interrupt_signal : 1);
        }
        auto found = running_.find(pid);
        if (found == running_.end()) continue;
        Running running = std::move(found->second);
        running_.erase(found);
        bool ok = finish(running, exit_status_of(status));
        return {running.job, ok};
    }
}

bool GfortranRunner::finish(Running& running, int status) {
    const SourceRecord& record = (*context_.records)[running.job];
    std::string messages;
    if (!running.cache_key.empty() && status == 0)
        messages = read_whole_file(running.capture).value_or("");
    if (!running.capture.empty()) {
        erase_progress_line();
        copy_to_stderr(running.capture);
        std::remove(running.capture.c_str());
    }
    bool ok = status == 0;
    if (ok && running.object && !running.object->commit()) {
        print_error("cannot write object file " + record.object);
        ok = false;
    }
    if (running.module_files) remember_compile(running, ok, std::move(messages));
    if (ok && !context_.settings->asm_file.empty()) ok = write_assembly(record);
    if (!ok) {
        for (const MissingModule& missing : context_.plan->external[running.job])
            if (!missing.found_on_path)
                print_error("module " + missing.module + " used by " + record.source +
                            " is not defined by any source of this run and was not found on "
                            "the module path");
    }
    return ok;
}

bool GfortranRunner::answered_from_cache(Running& running) {
    const SourceRecord& record = (*context_.records)[running.job];
    CacheProbe probe = probe_cache(context_, running.job);
    if (context_.verbose)
        std::printf("%s: %s: %s\n", tool_name().c_str(), record.source.c_str(),
                    describe(probe.result, *context_.cache).c_str());
    if (probe.result == CacheLookup::hit &&
        restore_from_cache(context_, running.job, probe.entry)) {
        bool ok = context_.settings->asm_file.empty() || write_assembly(record);
        restored_.emplace_back(running.job, ok);
        return true;
    }
    if (!probe.key.empty()) {
        running.cache_key = probe.key;
        running.module_files = std::make_shared<ModuleFileWatch>(context_, running.job);
    }
    return false;
}

// A compile is stored only when it succeeded and wrote every module file it should have.
void GfortranRunner::remember_compile(Running& running, bool compiled, std::string messages) {
    std::optional<std::vector<CachedFile>> module_files = running.module_files->settle(compiled);
    running.module_files.reset();
    if (module_files)
        store_in_cache(context_, running.job, running.cache_key, std::move(messages),
                       std::move(*module_files));
}

bool GfortranRunner::write_assembly(const SourceRecord& record) {
    PendingOutput assembly(context_.settings->asm_file);
    std::vector<std::string> argv = compile_command(context_, record, assembly.temp_name());
    argv[1] = "-S";
    if (context_.verbose) std::printf("%s: %s\n", tool_name().c_str(), command_text(argv).c_str());
    if (run_process(argv) != 0 || !assembly.commit()) {
        print_error("cannot write assembly file " + context_.settings->asm_file);
        return false;
    }
    return true;
}

void GfortranRunner::skipped(std::size_t job, const JobOutcome& why) {
    const SourceRecord& record = (*context_.records)[job];
    const SourceRecord& failed = (*context_.records)[why.failed_dependency];
    std::string reason = why.module.empty() ? "it writes the same object file as " + failed.source
                                            : "it uses " + why.module + " from " + failed.source;
    print_error(record.source + " was not compiled: " + reason + ", which did not compile");
}

void GfortranRunner::abort_all() {
    for (auto& [pid, running] : running_)
        kill(pid, SIGTERM);
    for (auto& [pid, running] : running_) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!running.capture.empty()) std::remove(running.capture.c_str());
        if (running.object) running.object->discard();
    }
    running_.clear();
}

} // namespace toolkit
