// How fast the front end plans a run: scanning sources for modules, and ordering ten thousand
// sources before the first compile can start.
#include <benchmark/benchmark.h>

#include <string>

#include "front_end/build_plan.hpp"
#include "front_end/source_scanner.hpp"

namespace {

using namespace toolkit;

// A free-form module of the given number of procedures that uses two other modules.
std::string module_text(int procedures) {
    std::string text = "module bench_mod\n  use first, only: a\n  use, intrinsic :: iso_c_binding\n"
                       "  use second\n  implicit none\ncontains\n";
    for (int p = 0; p < procedures; ++p)
        text += "  subroutine step_" + std::to_string(p) +
                "(x, n)\n    integer, intent(in) :: n\n    real(8) :: x(n) ! comment, use none\n"
                "    x = x * 2d0; print *, 'use nothing', &\n      & sum(x)\n  end subroutine\n";
    return text + "end module bench_mod\n";
}

void scan_source(benchmark::State& state) {
    std::string text = module_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SourceScan scan = scan_source_text(text, SourceForm::free, "", nullptr);
        benchmark::DoNotOptimize(scan);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(scan_source)->Arg(10)->Arg(1000);

// Sources in chains of ten: each uses the module of the one before it.
void plan_many_sources(benchmark::State& state) {
    PlanInput input;
    auto count = static_cast<std::size_t>(state.range(0));
    // Names are built with append: g++ 12 misreads "s" + std::to_string(i) as overlapping copies.
    auto name = [](const char* prefix, std::size_t i, const char* suffix) {
        std::string text(prefix);
        text.append(std::to_string(i)).append(suffix);
        return text;
    };
    for (std::size_t i = 0; i < count; ++i) {
        input.sources.push_back(name("s", i, ".f90"));
        input.objects.push_back(name("s", i, ".obj"));
        SourceScan scan;
        scan.modules.push_back(name("m", i, ""));
        if (i % 10 != 0) scan.uses.push_back({name("m", i - 1, ""), ModuleNature::unspecified});
        input.scans.push_back(scan);
    }
    std::vector<double> cost(count, 1.0);
    for (auto _ : state) {
        BuildPlan plan = plan_build(input, [](std::size_t, const std::string&) { return false; });
        benchmark::DoNotOptimize(critical_path_lengths(plan, cost));
    }
}
BENCHMARK(plan_many_sources)->Arg(100)->Arg(10000);

} // namespace
