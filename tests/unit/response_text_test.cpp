// The response-file reader's text rules: comment lines, line ends, dropped and kept bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/response_file.hpp"

namespace {

struct TextCase {
    std::string raw;
    std::string text;
};

const TextCase text_cases[] = {
    {"# comment\n  # x y z\n-g\n", "  # x y z -g "},
    {"a\r\nb\r\n", "a b "},
    {"#c\r\n-g\r\n", "-g "},
    {"a\rb", "a\rb"},
    {std::string("a\0b\xe9\xff", 5), "ab\xe9\xff"},
    {std::string("\0#x", 3), "#x"},
    {"#only", ""},
    {"a b\x1a garbage", "a b"},
    {"", ""},
};

TEST(ResponseText, CommentsLineEndsAndBytes) {
    for (const TextCase& c : text_cases)
        EXPECT_EQ(response_text(c.raw), c.text) << c.raw;
}

} // namespace
