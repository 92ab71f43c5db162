// callsys with N arguments, in an argument file and on the command line. Under the # option it
// writes the argument file and shows the command instead of starting the tool, so the driver's
// own work is what is measured.
#include <cstdio>

#include "bench_support.hpp"
#include "host/callsys.hpp"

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
    const std::string argument_file = dir / "ZFT1";
    const VList arguments = library_arguments(n);
    bench::reset_driver_state();
    opts::show_only.value = 1;
    bench::SilencedStdout silenced;
    for (auto _ : state) {
        callsys(tool, arguments, "@", with_argument_file ? argument_file.c_str() : nullptr, false);
        run.temp_files.clear();
        std::remove(argument_file.c_str());
    }
    opts::show_only.value = 0;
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
