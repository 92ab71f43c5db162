// Growth of the string list and the text buffer by N items.
#include <sstream>

#include "bench_support.hpp"
#include "support/strbuf.hpp"
#include "support/vlist.hpp"

namespace {

void BM_VListAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string item = "c:\\some\\directory\\source_file_name.f90";
    for (auto _ : state) {
        // A new list is made each iteration, so every pass measures growth from empty to n copies
        // of the same text.
        VList list;
        for (int i = 0; i < n; ++i)
            list.add_copy(item);
        benchmark::DoNotOptimize(list.count());
    }
    state.SetComplexityN(n);
}

void BM_VListWriteTo(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The list is filled once, outside the timed loop; each iteration writes all n items into a
    // fresh stream, and tellp keeps that write from being dropped.
    VList list;
    for (int i = 0; i < n; ++i)
        list.add("-lib  library" + std::to_string(i) + ".lib");
    for (auto _ : state) {
        std::ostringstream out;
        list.write_to(out);
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetComplexityN(n);
}

void BM_StrBufAppend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The 13-character word is appended n times from an empty buffer; for n = 256 the buffer
        // ends at 3328 characters.
        StrBuf text;
        for (int i = 0; i < n; ++i)
            text.append("-switch word ");
        benchmark::DoNotOptimize(text.text());
    }
    state.SetComplexityN(n);
}

void BM_StrBufAppendChar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Growth one character at a time, to compare with appending whole words.
        StrBuf text;
        for (int i = 0; i < n; ++i)
            text.append_char('x');
        benchmark::DoNotOptimize(text.text());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_VListAdd)->Apply(bench::sizes);
BENCHMARK(BM_VListWriteTo)->Apply(bench::sizes);
BENCHMARK(BM_StrBufAppend)->Apply(bench::sizes);
BENCHMARK(BM_StrBufAppendChar)->Apply(bench::sizes);

} // namespace
