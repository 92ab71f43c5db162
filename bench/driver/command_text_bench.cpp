// The command text: parsing N words of each kind, and reading and parsing a response file of N
// lines.
#include "bench_support.hpp"
#include "core/steps.hpp"
#include "support/strbuf.hpp"
#include "support/string_utils.hpp"

namespace {

// Each iteration clears the global state and uses a new RunState, so nothing one parse sets is
// carried into the next; the text of n copies is built once, outside the timed loop.
void parse_words(benchmark::State& state, std::string_view pattern) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = bench::numbered_words(n, pattern, " ");
    // Anything the parser prints to standard output while the loop runs is discarded.
    bench::SilencedStdout silenced;
    for (auto _ : state) {
        bench::reset_driver_state();
        RunState run;
        parse_command_text(run, text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
    // Bytes are counted as iterations times text length; for 256 copies of "src%d.f90" that length
    // is 10·8 + 90·9 + 156·10 = 2450 characters plus 255 blanks, 2705 in all.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SourceWords(benchmark::State& state) {
    parse_words(state, "src%d.f90");
}
void BM_QuotedSourceWords(benchmark::State& state) {
    // Each copy is a quoted word with blanks inside it, such as "dir 0\a b.f90", so the blanks
    // must be kept as part of the word.
    parse_words(state, "\"dir %d\\a b.f90\"");
}
void BM_FlagSwitches(benchmark::State& state) {
    // The pattern has no "%d", so every copy is the same four flag switches and n copies give 4n
    // switches.
    parse_words(state, "-c -nc -co -pause");
}
void BM_TextSwitches(benchmark::State& state) {
    parse_words(state, "-out prog%d.exe");
}
void BM_LibrarySwitches(benchmark::State& state) {
    parse_words(state, "-lib lib%d.lib");
}
void BM_ListingSwitches(benchmark::State& state) {
    parse_words(state, "-lst (f=l%d.lst, w=80)");
}
void BM_CrossReferenceSwitches(benchmark::State& state) {
    parse_words(state, "-xref (i=y)");
}
void BM_UnknownSwitches(benchmark::State& state) {
    // An unknown switch runs on to the next '-' word, so each copy becomes one linker entry such
    // as "-foo0 bar ".
    parse_words(state, "-foo%d bar");
}
void BM_LongSwitchArgument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // One switch whose argument grows with n; for n = 256 it is "-out " followed by 256 x's and
    // ".exe", which times argument length rather than word count.
    const std::string text = "-out " + std::string(static_cast<std::size_t>(n), 'x') + ".exe";
    for (auto _ : state) {
        bench::reset_driver_state();
        RunState run;
        parse_command_text(run, text.c_str());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_SourceWords)->Apply(bench::sizes);
BENCHMARK(BM_QuotedSourceWords)->Apply(bench::sizes);
BENCHMARK(BM_FlagSwitches)->Apply(bench::sizes);
BENCHMARK(BM_TextSwitches)->Apply(bench::sizes);
BENCHMARK(BM_LibrarySwitches)->Apply(bench::sizes);
BENCHMARK(BM_ListingSwitches)->Apply(bench::sizes);
BENCHMARK(BM_CrossReferenceSwitches)->Apply(bench::sizes);
BENCHMARK(BM_UnknownSwitches)->Apply(bench::sizes);
BENCHMARK(BM_LongSwitchArgument)->Apply(bench::sizes);

// N lines of a response file: comments, CRLF line ends, switches and sources.
std::string response_file_text(int n) {
    // For n = 2 this gives "# line\r\n-c src0.f90 -out p.exe\r\n# line\r\n-c src1.f90 -out p.exe".
    return bench::numbered_words(n, "# line\r\n-c src%d.f90 -out p.exe", "\r\n");
}

void BM_ReadResponseFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::ScratchDir dir;
    const std::string name = dir.write("words.rsp", response_file_text(n));
    // The file is written once; each iteration only reads it into a fresh buffer, without parsing
    // it.
    RunState run;
    for (auto _ : state) {
        StrBuf text;
        read_response_file(run, name, text);
        benchmark::DoNotOptimize(text.text());
    }
    state.SetComplexityN(n);
}

void BM_ParseResponseFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::ScratchDir dir;
    // The word "@" followed by the path makes parse_command_text read the file and parse its
    // contents, so this times reading and parsing together.
    const std::string word = concat_strings("@", dir.write("words.rsp", response_file_text(n)));
    bench::SilencedStdout silenced;
    for (auto _ : state) {
        bench::reset_driver_state();
        RunState run;
        parse_command_text(run, word.c_str());
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_ReadResponseFile)->Apply(bench::sizes);
BENCHMARK(BM_ParseResponseFile)->Apply(bench::sizes);

} // namespace
