/*
 * Runs gfortran for the scheduler's jobs, first asking the compile cache when a job can be keyed.
 * start either files a cache question, answered by a worker or at once, or starts or queues a
 * compile under a cap on parallel processes. wait_any first takes the answers in the order they
 * were asked, then starts queued compiles by urgency, and only then waits for a process to end.
 * finish commits the temporary object, feeds the cache and writes assembly; abort_all waits for
 * workers before dropping everything.
 */
#include "front_end/compile_jobs.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"
#include "common/worker_pool.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/fortran_source.hpp"
#include "front_end/input_files.hpp"
#include "front_end/module_file_watch.hpp"
#include "front_end/module_path.hpp"
#include "front_end/progress.hpp"
#include "front_end/recorded_paths.hpp"

namespace toolkit {

namespace {

// Joins with single blanks and no quoting; used only for the verbose echo of a command.
std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

// A hit from the remote store counts as a hit just like a local one.
bool is_hit(CacheLookup lookup) {
    return lookup == CacheLookup::hit || lookup == CacheLookup::remote_hit;
}

// gfortran picks the language by the extension, case and all; a source with any other extension
// would be taken for a linker input and compile to nothing, so it is named Fortran of its form.
std::vector<std::string> language_of(const std::string& source) {
    // Empty for an extension gfortran already recognises, so no -x pair is added to the command.
    if (gfortran_knows_extension(source)) return {};
    return {"-x", form_of(source, false) == SourceForm::fixed ? "f77" : "f95"};
}

// What the cache needs to know of a job's compile: what it reads and where its outputs go.
CompileInputs cache_inputs(const CompileContext& context, std::size_t job) {
    const SourceRecord& record = (*context.records)[job];
    const SourceScan& scan = (*context.scans)[job];
    // Built with no object name, so no -o and no temporary name enters the key; argv[0], the
    // compiler path, is dropped from the keyed arguments.
    std::vector<std::string> argv = compile_command(context, record, "");
    return {std::vector<std::string>(argv.begin() + 1, argv.end()), record.source,
            scan.include_files, module_files_read(*context.settings, record.source, scan),
            scan.unfollowed_include};
}

CompileOutputs cache_outputs(const CompileContext& context, std::size_t job) {
    const std::string& object = (*context.records)[job].object;
    // A syntax-only run writes no object, so the cache is given no object path to restore.
    return {context.settings->syntax_only ? "" : object, module_output_dir(*context.settings)};
}

} // namespace

std::vector<std::string> compile_command(const CompileContext& context, const SourceRecord& record,
                                         const std::string& object_name) {
    // "-c" must stay at index 1: write_assembly overwrites argv[1] with "-S".
    std::vector<std::string> argv{context.gfortran, "-c"};
    // First, so that a map among the flags takes precedence (gfortran tries the last one first).
    std::string map = directory_map_for(context.directory, context.settings->flags, record.source);
    if (!map.empty()) argv.push_back(std::move(map));
    for (const std::string& flag : context.settings->flags)
        argv.push_back(flag);
    // Comes after the settings' flags.
    if (context.color) argv.push_back("-fdiagnostics-color=always");
    if (!object_name.empty()) {
        argv.push_back("-o");
        argv.push_back(object_name);
    }
    // The -x pair goes just before the source, since -x applies to the files named after it.
    for (std::string& language : language_of(record.source))
        argv.push_back(std::move(language));
    argv.push_back(record.source);
    return argv;
}

GfortranRunner::~GfortranRunner() {
    abort_all();
}

// Returns false only when the job fails at once; true means it is asked of the cache, running or
// waiting for a processor.
bool GfortranRunner::start(std::size_t job) {
    const SourceRecord& record = (*context_.records)[job];
    if (!context_.settings->syntax_only && !parent_directory_exists(record.object)) {
        print_error("cannot write object file " + record.object + ": its directory does not exist");
        return false;
    }
    // When the job cannot be keyed it is compiled with an empty key, so its result is not stored.
    if (context_.cache && asked_cache(job)) return true;
    return !compile_when_free(job, "");
}

std::optional<std::pair<std::size_t, bool>>
GfortranRunner::compile_when_free(std::size_t job, const std::string& cache_key) {
    // Behind the compiles already waiting: the most urgent of them takes the next processor.
    if (!waiting_.empty() || running_.size() >= std::max(1u, context_.max_compiles)) {
        waiting_.push_back({job, cache_key});
        return std::nullopt;
    }
    // nullopt means started or queued; only a compile that failed to start returns the job with
    // false.
    if (start_compile(job, cache_key)) return std::nullopt;
    return std::pair{job, false};
}

std::optional<std::pair<std::size_t, bool>> GfortranRunner::start_waiting() {
    static const std::vector<double> no_priority;
    const std::vector<double>& priority = context_.priority ? *context_.priority : no_priority;
    // Inverted comparison, so max_element picks the most urgent; among equals it picks the first
    // queued.
    auto less_urgent = [&priority](const WaitingCompile& a, const WaitingCompile& b) {
        return more_urgent(priority, b.job, a.job);
    };
    while (!waiting_.empty() && running_.size() < std::max(1u, context_.max_compiles)) {
        auto next = std::max_element(waiting_.begin(), waiting_.end(), less_urgent);
        WaitingCompile compile = std::move(*next);
        waiting_.erase(next);
        // The first failure is reported at once; the rest stay queued for the next wait_any.
        if (!start_compile(compile.job, compile.cache_key)) return std::pair{compile.job, false};
    }
    return std::nullopt;
}

bool GfortranRunner::start_compile(std::size_t job, const std::string& cache_key) {
    const SourceRecord& record = (*context_.records)[job];
    Running running{job, std::nullopt, cache_key, nullptr};
    // Only a compile that will be stored watches the module files it writes.
    if (!cache_key.empty())
        running.module_files = std::make_shared<ModuleFileWatch>(
            module_output_dir(*context_.settings), (*context_.scans)[job]);
    std::string object_name;
    if (!context_.settings->syntax_only) {
        // gfortran writes to the PendingOutput's temporary name; finish commits it only on
        // success.
        running.object.emplace(record.object);
        if (!running.object->error().empty()) {
            print_error("cannot write object file " + record.object + ": " +
                        running.object->error());
            return false;
        }
        object_name = running.object->temp_name();
    }
    std::vector<std::string> argv = compile_command(context_, record, object_name);
    if (context_.verbose) std::printf("%s: %s\n", tool_name().c_str(), command_text(argv).c_str());
    std::fflush(stdout);
    // A negative pid means the process could not be started.
    pid_t pid = processes_.start(argv);
    if (pid < 0) {
        print_error("cannot start " + context_.gfortran);
        return false;
    }
    // Keyed by pid so wait_any can match an ended process to its job.
    running_.emplace(pid, std::move(running));
    return true;
}

std::pair<std::size_t, bool> GfortranRunner::wait_any() {
    // Cache answers are always taken before any process is waited on, keeping reports in the order
    // jobs were asked; a miss that starts or queues its compile returns nothing and the loop goes
    // on.
    while (!questions_.empty())
        if (std::optional<std::pair<std::size_t, bool>> hit = take_answer()) return *hit;
    if (std::optional<std::pair<std::size_t, bool>> failed = start_waiting()) return *failed;
    for (;;) {
        RunningProcesses::Ended ended = processes_.wait_any();
        auto found = running_.find(ended.pid);
        // An ended process that is not a tracked compile is passed over.
        if (found == running_.end()) continue;
        // Moved out before erase, which destroys the map entry.
        Running running = std::move(found->second);
        running_.erase(found);
        bool ok = finish(running, ended.result);
        return {running.job, ok};
    }
}

bool GfortranRunner::finish(Running& running, const ProcessResult& result) {
    const SourceRecord& record = (*context_.records)[running.job];
    // gfortran may have written module files the scan did not foresee.
    if (context_.files) context_.files->changed(module_output_dir(*context_.settings));
    if (!result.output.empty()) {
        erase_progress_line();
        std::fwrite(result.output.data(), 1, result.output.size(), stderr);
        std::fflush(stderr);
    }
    bool ok = result.status == 0;
    // A failed compile's temporary object is never committed.
    if (ok && running.object) {
        if (WriteResult committed = running.object->commit(); !committed) {
            print_error("cannot write object file " + record.object + ": " + committed.error);
            ok = false;
        }
        if (context_.files) context_.files->written(record.object);
    }
    // Only a successful compile's messages are stored; whether anything is stored at all is left
    // to remember_compile.
    if (running.module_files) remember_compile(running, ok, ok ? result.output : "");
    // The assembly is a second gfortran run, done only after a good compile.
    if (ok && !context_.settings->asm_file.empty()) ok = write_assembly(record);
    // On failure, modules neither defined in this run nor found on the path are named as a likely
    // cause.
    if (!ok) {
        for (const MissingModule& missing : context_.plan->external[running.job])
            if (!missing.found_on_path)
                print_error("module " + missing.module + " used by " + record.source +
                            " is not defined by any source of this run and was not found on "
                            "the module path");
    }
    return ok;
}

void GfortranRunner::say_cache(std::size_t job, CacheLookup result) const {
    // Lookup results are printed only in verbose mode.
    if (!context_.verbose) return;
    std::printf("%s: %s: %s\n", tool_name().c_str(), (*context_.records)[job].source.c_str(),
                context_.cache->describe(result).c_str());
}

bool GfortranRunner::asked_cache(std::size_t job) {
    const CompileCache& cache = *context_.cache;
    CacheLookup why_not = CacheLookup::off;
    // An empty key means the job cannot be keyed; why_not then carries the reason printed.
    std::string key = cache.key(cache_inputs(context_, job), why_not);
    if (key.empty()) {
        say_cache(job, why_not);
        return false;
    }
    auto answer = std::make_shared<Answer>();
    // A prefetched remote entry is claimed on the main thread before the lookup is handed off.
    answer->remote_file = context_.cache->take_fetched(key);
    // Key, answer and outputs are captured by value so the worker does not touch the runner's
    // state; the outputs are computed here on the main thread.
    auto look_up = [&cache, key, answer, outputs = cache_outputs(context_, job)] {
        answer->lookup = cache.lookup(key, answer->entry, answer->remote_file);
        if (is_hit(answer->lookup))
            answer->restored = cache.restore(answer->entry, outputs, answer->files);
    };
    std::future<void> done;
    if (context_.workers) {
        done = context_.workers->run(look_up);
    } else {
        // With no workers the lookup runs now and an already-ready future keeps the same path as a
        // worker's.
        std::promise<void> now;
        look_up();
        now.set_value();
        done = now.get_future();
    }
    questions_.push_back({job, key, answer, std::move(done)});
    return true;
}

void GfortranRunner::ready(const std::vector<std::size_t>& jobs) {
    // Prefetching matters only for a remote store.
    if (!context_.cache || !context_.cache->has_remote()) return;
    // The modules a job uses are built by the time it is ready, so its key is known now.
    std::vector<std::string> keys;
    for (std::size_t job : jobs) {
        CacheLookup why_not = CacheLookup::off;
        // A job that cannot be keyed still adds its empty key.
        keys.push_back(context_.cache->key(cache_inputs(context_, job), why_not));
    }
    context_.cache->prefetch(keys);
}

std::optional<std::pair<std::size_t, bool>> GfortranRunner::take_answer() {
    CacheQuestion question = std::move(questions_.front());
    questions_.pop_front();
    // Blocks until the lookup ends, and rethrows anything the lookup threw.
    question.done.get();
    end_if_interrupted(); // a run of hits alone stops at an interrupt too
    const Answer& answer = *question.answer;
    say_cache(question.job, answer.lookup);
    if (context_.files) {
        for (const std::string& path : answer.files.written)
            context_.files->written(path);
        // The worker read these to compare them: keying the sources that use them later costs
        // a look at their status instead of another read.
        for (const UnchangedFile& file : answer.files.unchanged)
            context_.files->read_elsewhere(file.path, file.status, file.read_at,
                                           answer.entry.module_files[file.module].bytes);
    }
    if (answer.lookup == CacheLookup::remote_hit)
        context_.cache->keep_remote_hit(question.key, *answer.remote_file);
    if (!is_hit(answer.lookup) || !answer.restored) {
        // A miss or a failed restore compiles with the key, so the new result gets stored.
        return compile_when_free(question.job, question.key);
    }
    const std::string& messages = answer.entry.messages;
    // A hit replays the messages stored with the compile that made it.
    if (!messages.empty()) {
        erase_progress_line();
        std::fwrite(messages.data(), 1, messages.size(), stderr);
        std::fflush(stderr);
    }
    const SourceRecord& record = (*context_.records)[question.job];
    // Assembly is never cached: it is rerun on a hit too.
    bool ok = context_.settings->asm_file.empty() || write_assembly(record);
    return std::pair{question.job, ok};
}

// A compile is stored only when it succeeded and wrote every module file it should have.
void GfortranRunner::remember_compile(Running& running, bool compiled, std::string messages) {
    // settle gives nothing when the compile is not to be stored; the watch is released either way.
    std::optional<std::vector<CachedFile>> module_files = running.module_files->settle(compiled);
    running.module_files.reset();
    if (module_files)
        context_.cache->store(running.cache_key, cache_inputs(context_, running.job),
                              std::move(messages), std::move(*module_files),
                              cache_outputs(context_, running.job));
}

bool GfortranRunner::write_assembly(const SourceRecord& record) {
    // The assembly is written under a temporary name and committed only if gfortran succeeds.
    PendingOutput assembly(context_.settings->asm_file);
    if (!assembly.error().empty()) {
        print_error("cannot write assembly file " + assembly.target() + ": " + assembly.error());
        return false;
    }
    std::vector<std::string> argv = compile_command(context_, record, assembly.temp_name());
    // Swaps "-c" for "-S", relying on compile_command's argument order.
    argv[1] = "-S";
    if (context_.verbose) std::printf("%s: %s\n", tool_name().c_str(), command_text(argv).c_str());
    // Runs synchronously, holding the main thread until the assembly is written.
    if (run_process(argv) != 0) {
        print_error("cannot write assembly file " + assembly.target());
        return false;
    }
    if (WriteResult committed = assembly.commit(); !committed) {
        print_error("cannot write assembly file " + assembly.target() + ": " + committed.error);
        return false;
    }
    return true;
}

void GfortranRunner::skipped(std::size_t job, const JobOutcome& why) {
    const SourceRecord& record = (*context_.records)[job];
    const SourceRecord& failed = (*context_.records)[why.failed_dependency];
    // An empty module name means the conflict was over a shared object file, not a used module.
    std::string reason = why.module.empty() ? "it writes the same object file as " + failed.source
                                            : "it uses " + why.module + " from " + failed.source;
    print_error(record.source + " was not compiled: " + reason + ", which did not compile");
}

void GfortranRunner::abort_all() {
    for (CacheQuestion& question : questions_)
        question.done.wait(); // a worker may be writing its outputs
    questions_.clear();
    waiting_.clear();
    processes_.stop_all();
    // Processes are stopped first, so no compile is still writing when its PendingOutput goes.
    running_.clear(); // their temporary objects are removed with them
}

} // namespace toolkit
