// Running a tool with N arguments, in an argument file and on the command line. The show-only
// executor writes the argument file and shows the command instead of starting the tool, so the
// driver's own work is what is measured.
#include <cstdio>
#include <cstdlib>

#include "bench_support.hpp"
#include "host/run_tool.hpp"

namespace {

VList library_arguments(int n) {
    VList arguments;
    for (int i = 0; i < n; ++i)
        arguments.add("-lib  dir\\library" + std::to_string(i) + ".lib");
    return arguments;
}

void run_shown(benchmark::State& state, bool with_argument_file) {
    const int n = static_cast<int>(state.range(0));
    bench::ScratchDir dir;
    const std::string tool = dir.write("tool.exe", "");
    setenv("TMP", (dir / "").c_str(), 1);
    const ToolCommand command(tool, library_arguments(n),
                              with_argument_file ? ArgumentPassing::PrefixedArgumentFile
                                                 : ArgumentPassing::CommandLine);
    bench::reset_driver_state();
    VList temp_files;
    Executor executor("", temp_files, Execution::ShowOnly);
    bench::SilencedStdout silenced;
    for (auto _ : state) {
        benchmark::DoNotOptimize(executor.run(command));
        for (const std::string& file : temp_files)
            std::remove(file.c_str());
        temp_files.clear();
    }
    state.SetComplexityN(n);
}

void BM_CallsysArgumentFile(benchmark::State& state) {
    run_shown(state, true);
}
void BM_CallsysCommandLine(benchmark::State& state) {
    run_shown(state, false);
}

BENCHMARK(BM_CallsysArgumentFile)->Apply(bench::sizes);
BENCHMARK(BM_CallsysCommandLine)->Apply(bench::sizes);

} // namespace
