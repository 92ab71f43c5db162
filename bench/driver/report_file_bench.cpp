// Reading a compiler-to-driver file of N records: compiled objects, files to delete and module
// objects, then the closing line.
#include "bench_support.hpp"
#include "core/steps.hpp"

namespace {

void BM_ReportFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::ScratchDir dir;
    // Each copy gives two records for one source, a successful compile and the deletion of its
    // listing, so n copies make 2n records; the "(" line after them closes the file.
    const std::string report =
        dir.write("report.c2d", bench::numbered_words(n,
                                                      "src%d.f90*src%d.obj*successful*x\n"
                                                      "src%d.f90*src%d.obj*delete*src%d.lst\n",
                                                      "") +
                                    "(\n");
    // Module library building is replaced by a callback that reports success and does nothing, so
    // only reading the report is timed.
    const ModuleLibraryBuilder no_libraries = [](const std::string&, const VList&) {
        return Outcome<bool>(true);
    };
    for (auto _ : state) {
        bench::reset_driver_state();
        RunState run;
        run.report_file_name = report;
        benchmark::DoNotOptimize(process_report_file(run, false, false, no_libraries).ended());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_ReportFile)->Apply(bench::sizes);

} // namespace
