// Deriving the tools' switches from the options, with a module path of N directories (each also
// becomes a library search directory).
#include "bench_support.hpp"
#include "core/steps.hpp"

namespace {

void BM_DeriveSwitches(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string module_path = bench::numbered_words(n, "dir%d\\mods", ";");
    for (auto _ : state) {
        bench::reset_driver_state();
        opts::mod.set_text_given(module_path);
        RunState run;
        benchmark::DoNotOptimize(derive_switches(run).ended());
        benchmark::DoNotOptimize(run.library_path.size());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_DeriveSwitches)->Apply(bench::sizes);

} // namespace
