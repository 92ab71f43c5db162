// The option listing and switch rendering, with option texts of N entries.
#include "bench_support.hpp"

namespace {

// The module path holds n directories; the listing shows it whole.
void set_long_texts(int n) {
    bench::reset_driver_state();
    opts::mod.set_text_given(bench::numbered_words(n, "dir%d\\mods", ";"));
    opts::out.set_text_given(bench::numbered_words(n, "d%d", "\\") + ".exe");
}

void BM_OptionListing(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    set_long_texts(n);
    bench::SilencedStdout silenced;
    for (auto _ : state) {
        reset_option_listing();
        print_option_listing(DerivedOptions{});
    }
    state.SetComplexityN(n);
}

void BM_RenderSwitches(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    set_long_texts(n);
    for (auto _ : state) {
        for (const Option* option = switch_list; option; option = option->next_switch)
            benchmark::DoNotOptimize(option->render_switch());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_OptionListing)->Apply(bench::sizes);
BENCHMARK(BM_RenderSwitches)->Apply(bench::sizes);

} // namespace
