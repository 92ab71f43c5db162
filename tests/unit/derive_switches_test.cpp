// The starter kit's library directory and the module path split into library directories.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/derive_switches.hpp"

namespace {

struct KitCase {
    const char* module_path;
    const char* home;
    const char* expected;
};

// With an empty module path "." is used; the last directory of home gives way to lib beside it, so
// "/bin/" gives "/lib" and a home of only one directory ("./", "bin/") leaves the library part
// empty.
const KitCase kit_cases[] = {
    {"", "/opt/kovra/bin/", ".;/opt/kovra/lib"},
    {"mods", "/opt/kovra/bin/", "mods;/opt/kovra/lib"},
    {"", "C:\\kovra\\bin\\", ".;C:\\kovra\\lib"},
    {"", "/bin/", ".;/lib"},
    {"", "./", ".;"},
    {"m", "bin/", "m;"},
};

TEST(KitModulePath, AddsTheLibraryDirectoryBesideTheDriver) {
    for (const KitCase& c : kit_cases)
        EXPECT_EQ(module_path_with_kit(c.module_path, c.home), c.expected) << c.home;
}

// Splitting happens at every ';', so ".;" gives "." and an empty piece, and ";" gives two empty
// pieces.
TEST(SplitModulePath, KeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(split_module_path("a;b"), (Pieces{"a", "b"}));
    EXPECT_EQ(split_module_path(".;"), (Pieces{".", ""}));
    EXPECT_EQ(split_module_path(";"), (Pieces{"", ""}));
    EXPECT_EQ(split_module_path("x"), (Pieces{"x"}));
}

} // namespace
