// Every reader of outside input survives arbitrary bytes: no crash, no hang, no read out of bounds
// (the sanitizer build runs the same cases).
#include <gtest/gtest.h>

#include <random>

#include "front_end/front_end_args.hpp"
#include "front_end/listing.hpp"
#include "front_end/source_scanner.hpp"
#include "librarian/library_commands.hpp"
#include "linker/link_request.hpp"
#include "resources/resource_file.hpp"
#include "resources/resource_script.hpp"

namespace toolkit {
namespace {

// Random texts built from the characters these readers treat specially, plus any byte.
std::vector<std::string> random_texts(unsigned seed, int count) {
    const std::string special = "\"'!&;*#(){},:=\\/<>\n\r\t -+@%$&cCdD0123456789abz";
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        // Lengths run from 0 to 199, so the empty text is among the cases.
        int length = static_cast<int>(random() % 200);
        for (int j = 0; j < length; ++j) {
            // Eight picks in ten come from the special characters and two from all 256 byte
            // values, NUL and bytes above 127 included.
            unsigned pick = random() % 10;
            text +=
                pick < 8 ? special[random() % special.size()] : static_cast<char>(random() % 256);
        }
        texts.push_back(text);
    }
    // Cut-off forms of real statements.
    for (const char* text : {"use", "use ,", "use , intrinsic", "submodule (", "submodule (a:",
                             "module", "include '", "#include \"", "STRINGTABLE BEGIN 1", "1 ICON",
                             "#if", "#define", "\"unclosed", "-filenames ", "&", "'&"})
        texts.push_back(text);
    // With a count of 3000 this gives 3016 texts: the random ones followed by the 16 cut-off
    // statements.
    return texts;
}

// Splits at '\n' alone and keeps any '\r'. A text ending in a newline yields a last empty line,
// and an empty text yields one empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

TEST(MalformedInput, EveryReaderReturnsNormally) {
    // Every include resolves, to a one-line use of the included name, so the scanner's include
    // path runs on each include it meets instead of stopping at a missing file.
    IncludeResolver resolve = [](const std::string& name,
                                 const std::string&) -> std::optional<IncludedText> {
        return IncludedText{"inc/" + name, "use " + name + "\n"};
    };
    // The fixed seed feeds the same texts on every run, so a failure repeats.
    for (const std::string& text : random_texts(20261216, 3000)) {
        for (SourceForm form : {SourceForm::free, SourceForm::fixed}) {
            scan_source_text(text, form, "", resolve);
            cross_reference(text, form);
        }
        compile_resource_text(text, "fuzz.rc", "/nonexistent", {});
        parse_resource_file("KOVRA-RES 1\n" + text);
        std::vector<std::string> lines = lines_of(text);
        parse_front_end_args(lines);
        parse_link_lines(lines);
        parse_library_lines(lines);
        // Both values of the second argument are tried on the same text.
        parse_file_record(text, true);
        parse_file_record(text, false);
    }
    // Results are ignored: reaching this line without a crash or a hang is the pass.
    SUCCEED();
}

} // namespace
} // namespace toolkit
