// The front end: compiles every source of the driver's argument file with gfortran, in module
// order and in parallel, and answers with the compiler-to-driver file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cache/redis_store.hpp"
#include "cache/remote_settings.hpp"
#include "common/command_echo.hpp"
#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/messages.hpp"
#include "common/no_effect_notice.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "common/worker_pool.hpp"
#include "front_end/build_lock.hpp"
#include "front_end/build_plan.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/compile_jobs.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/dll_exports.hpp"
#include "front_end/front_end_args.hpp"
#include "front_end/include_search.hpp"
#include "front_end/input_files.hpp"
#include "front_end/listing.hpp"
#include "front_end/module_path.hpp"
#include "front_end/module_target.hpp"
#include "front_end/progress.hpp"
#include "front_end/recorded_paths.hpp"
#include "front_end/report_file.hpp"
#include "front_end/scheduler.hpp"
#include "front_end/source_scanner.hpp"
#include "front_end/switches_without_effect.hpp"
#include "protocol/tool_protocol.hpp"

namespace {

using namespace toolkit;

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENTS = 2;
// How many jobs per processor the schedule starts while the cache answers them.
constexpr unsigned JOBS_AHEAD_PER_PROCESSOR = 8;

// The front end speaks under the name the driver runs it by, without ".exe"; started as the
// debugging front end, it shows what it does.
std::string front_end_name(bool verbose) {
    return without_extension(verbose ? protocol::FRONT_END_DEBUG : protocol::FRONT_END);
}

bool is_verbose_program(const char* argv0) {
    return final_component(argv0 ? argv0 : "").starts_with(front_end_name(true));
}

void write_listings(const FrontEndArgs& args, const CompileSettings& settings,
                    const IncludeSearch& includes) {
    for (const SourceRecord& record : args.records) {
        if (record.listing.empty()) continue;
        ListingRequest request{
            record.source,         form_of(record.source, settings.fixed_form),
            settings.listing,      settings.listing_source || !settings.listing_xref,
            settings.listing_xref, &includes};
        std::optional<std::string> text = make_listing(request);
        WriteResult written = text ? write_file_atomically(record.listing, *text)
                                   : WriteResult{"cannot read " + record.source};
        if (!written)
            print_error("cannot write listing file " + record.listing + ": " + written.error);
    }
}

int answer_driver(const FrontEndArgs& args, const std::vector<bool>& compiled) {
    end_if_interrupted(); // an interrupted run writes no report
    if (WriteResult written =
            write_file_atomically(args.report_file, report_text(args.records, compiled));
        !written) {
        print_error("cannot write " + args.report_file + ": " + written.error);
        return STATUS_FAILED;
    }
    for (bool ok : compiled)
        if (!ok) return STATUS_FAILED;
    return 0;
}

struct PlannedSources {
    BuildPlan plan;
    std::vector<SourceScan> scans;
    // A source's weight for the scheduler: its size, with a floor for the cost of starting
    // gfortran.
    std::vector<double> costs;
};

// The sources are read and scanned on every processor; the plan is made of their scans in order.
PlannedSources plan_sources(const FrontEndArgs& args, const CompileSettings& settings,
                            const IncludeSearch& includes, InputFiles& files, WorkerPool& workers) {
    std::vector<SourceToScan> sources;
    PlanInput input;
    for (const SourceRecord& record : args.records) {
        sources.push_back({record.source, form_of(record.source, settings.fixed_form)});
        input.sources.push_back(record.source);
        input.objects.push_back(record.object);
    }
    PlannedSources planned;
    for (ScannedSource& scanned : scan_source_files(sources, includes, &workers)) {
        input.scans.push_back(scanned.scan ? std::move(*scanned.scan) : SourceScan{});
        planned.costs.push_back(4096.0 + static_cast<double>(scanned.size));
    }
    planned.plan = plan_build(input, [&](std::size_t source, const std::string& module) {
        return module_file_on_path(settings, args.records[source].source, module, &files);
    });
    planned.scans = std::move(input.scans);
    return planned;
}

void report_blocked(const BuildPlan& plan) {
    std::vector<std::string> said;
    for (const std::string& reason : plan.blocked) {
        if (reason.empty()) continue;
        bool repeated = false;
        for (const std::string& s : said)
            repeated = repeated || s == reason;
        if (!repeated) print_error(reason);
        said.push_back(reason);
    }
}

// gfortran writes module files only into a directory that exists: one that does not is made
// here, or named once, rather than failing every source with the same error.
bool make_module_directory(const CompileSettings& settings) {
    if (settings.module_dirs.empty()) return true;
    const std::string& dir = settings.module_dirs.front();
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error) return true;
    print_error("cannot create the module directory " + dir + ": " + error.message());
    return false;
}

void show_settings(const CompileSettings& settings) {
    std::string flags;
    for (const std::string& f : settings.flags)
        flags += " " + f;
    std::printf("%s: gfortran flags:%s\n", tool_name().c_str(), flags.c_str());
    for (const std::string& s : settings.ignored)
        std::printf("%s: no meaning on %s, ignored: %s\n", tool_name().c_str(),
                    target().description, s.c_str());
    for (const std::string& s : settings.unknown)
        std::printf("%s: unknown switch, ignored: %s\n", tool_name().c_str(), s.c_str());
}

// A file that cannot be read is a bad call (status 2); one that another account could have
// written is refused with status 4.
int refuse_unreadable(const std::string& what, const std::string& name, const OwnFile& file) {
    if (file.untrusted) {
        print_error("refusing " + what + " " + name + ": it " + file.error +
                    "; only the user's own files are read");
        return STATUS_UNTRUSTED_FILE;
    }
    print_error("cannot read " + what + " " + name + ": " + file.error);
    return STATUS_BAD_ARGUMENTS;
}

// Module files of another target are neither read nor overwritten; the module directory is then
// marked as this target's.
bool modules_suit_target(const CompileSettings& settings, const std::vector<SourceRecord>& records,
                         const std::vector<SourceScan>& scans, InputFiles& files) {
    std::vector<std::string> conflicts =
        module_target_conflicts(settings, records, scans, target(), &files);
    for (const std::string& conflict : conflicts)
        print_error(conflict);
    return conflicts.empty() && claim_module_directory(settings, scans, target());
}

// The shared store behind the compile cache, when KOVRA_CACHE_REMOTE names one.
std::unique_ptr<RemoteCache> remote_cache() {
    RemoteSettings settings = remote_settings(std::getenv);
    for (const std::string& warning : settings.warnings)
        print_warning(warning);
    if (!settings.address) return nullptr;
    return std::make_unique<RemoteCache>(settings, open_redis_store(*settings.address));
}

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    bool verbose = is_verbose_program(argc > 0 ? argv[0] : nullptr);
    set_tool_name(front_end_name(verbose).c_str());
    if (argc != 2) {
        print_error("usage: " + tool_name() + " <argument file>");
        return STATUS_BAD_ARGUMENTS;
    }
    std::string argument_file = file_argument(argv[1]);
    OwnFile lines = read_own_lines(argument_file);
    if (!lines.lines) return refuse_unreadable("argument file", argument_file, lines);
    ParsedArgs parsed = parse_front_end_args(*lines.lines);
    if (!parsed.args) {
        print_error(argument_file + ": " + parsed.error);
        return STATUS_BAD_ARGUMENTS;
    }
    const FrontEndArgs& args = *parsed.args;
    std::vector<std::string> backend;
    if (!args.backend_file.empty()) {
        OwnFile be_lines = read_own_lines(args.backend_file);
        if (!be_lines.lines)
            return refuse_unreadable("back-end switch file", args.backend_file, be_lines);
        backend = std::move(*be_lines.lines);
    }
    CompileSettings settings = map_switches(args.switches, backend);
    if (verbose) show_settings(settings);
    print_no_effect_notice(switches_without_effect(args.switches, backend));

    std::vector<bool> compiled(args.records.size(), false);
    CompileContext context;
    if (target_is_usable()) context.gfortran = find_required_program(GFORTRAN, "compile");
    if (context.gfortran.empty()) {
        answer_driver(args, compiled);
        return STATUS_FAILED;
    }
    if (!make_module_directory(settings)) {
        answer_driver(args, compiled);
        return STATUS_FAILED;
    }
    BuildLock lock(settings.module_dirs.empty() ? std::string() : settings.module_dirs.front());
    std::vector<std::string> objects;
    for (const SourceRecord& record : args.records)
        objects.push_back(record.object);
    remove_stale_temporaries(objects);
    InputFiles files;
    IncludeSearch includes = gfortran_include_search(settings, context.gfortran, &files);
    WorkerPool workers(processor_count());
    PlannedSources planned = plan_sources(args, settings, includes, files, workers);
    const BuildPlan& plan = planned.plan;
    const std::vector<SourceScan>& scans = planned.scans;
    for (const std::string& warning : plan.warnings)
        print_warning(warning);
    report_blocked(plan);
    if (!modules_suit_target(settings, args.records, scans, files)) {
        answer_driver(args, compiled);
        return STATUS_FAILED;
    }

    context.directory = recorded_directory();
    context.settings = &settings;
    context.records = &args.records;
    context.plan = &plan;
    context.color = isatty(STDERR_FILENO) != 0;
    context.verbose = verbose && !command_echo_on(); // the echo shows the commands already
    CacheSettings cache_wanted = cache_settings(std::getenv);
    CompileCache cache(cache_wanted, context.gfortran, files,
                       cache_wanted.dir.empty() ? nullptr : remote_cache());
    context.cache = &cache;
    context.scans = &scans;
    context.files = &files;
    if (cache.on()) context.workers = &workers;
    const std::vector<double> priority = critical_path_lengths(plan, planned.costs);
    context.priority = &priority;
    context.max_compiles = processor_count();
    // With the cache, the schedule runs ahead of the compiles: the workers answer hits while the
    // main thread keys the jobs after them, and never wait for a key.
    const unsigned jobs_at_once =
        cache.on() ? context.max_compiles * JOBS_AHEAD_PER_PROCESSOR : context.max_compiles;
    GfortranRunner runner(context);
    ProgressRunner progress(runner, args.records, progress_wanted(verbose || command_echo_on()));
    std::vector<JobOutcome> outcome = run_schedule(plan, priority, progress, jobs_at_once);
    cache.flush_remote();

    for (std::size_t i = 0; i < outcome.size(); ++i)
        compiled[i] = outcome[i].state == JobState::succeeded;
    write_listings(args, settings, includes);
    if (settings.dll) {
        for (std::size_t i = 0; i < args.records.size(); ++i)
            if (compiled[i] && !settings.syntax_only && !write_export_files(args.records[i])) {
                print_error("cannot write the export files of " + args.records[i].object);
                compiled[i] = false;
            }
    }
    return answer_driver(args, compiled);
}
