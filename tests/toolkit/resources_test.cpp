// The resource file format and the resource-script compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "resources/resource_file.hpp"
#include "resources/resource_script.hpp"

namespace toolkit {
namespace {

TEST(ResourceFile, RoundTripsAnyBytesAndRejectsDamage) {
    // The explicit length 5 keeps the leading NUL byte, so together with the newline, tab and high
    // byte the round trip is checked on bytes other than printable text; the empty payload checks
    // a zero-length record.
    std::vector<Resource> resources = {{"ICON", "1", std::string("\0\n\xff\tx", 5)},
                                       {"STRING", "101", "Hello"},
                                       {"RCDATA", "empty", ""}};
    std::string text = resource_file_text(resources);
    // Comparing the whole vector checks every field of every record and the order of the records.
    EXPECT_EQ(parse_resource_file(text), resources);
    // The parser must report failure for each damaged text rather than return a partial list:
    // arbitrary text, the valid text missing its last three characters, and the valid text
    // followed by a record whose third field is a very large number or that has only two fields.
    for (std::string bad : {std::string("not a resource"), text.substr(0, text.size() - 3),
                            text + "X\tY\t99999999999999\n", text + "X\tY\n"})
        EXPECT_FALSE(parse_resource_file(bad)) << bad;
}

class ResourceScript : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing one
        // directory, and TearDown removes it with everything written into it.
        dir_ = std::filesystem::temp_directory_path() / ("kovra-rc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "inc");
        std::ofstream(dir_ / "app.ico") << "ICONBYTES";
        // The header mixes a #define, which the script below tests with #ifdef and uses as a
        // string id, with a C declaration that the compiler must pass over without error.
        std::ofstream(dir_ / "inc" / "ids.h") << "#define IDS_HELLO 101\nint c_code_is_ignored;\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    ScriptResult compile(const std::string& text) {
        // Each script is compiled as app.rc, with the temporary directory as its own directory and
        // inc as the only include path, so app.ico is found beside the script and ids.h through
        // that path.
        return compile_resource_text(text, "app.rc", dir_.string(), {(dir_ / "inc").string()});
    }
    std::filesystem::path dir_;
};

TEST_F(ResourceScript, CompilesFilesStringsAndBlocks) {
    ScriptResult r =
        compile("#include <windows.h>\n#include \"ids.h\"\n/* icons */\nLANGUAGE 9, 1\n"
                "1 ICON DISCARDABLE \"app.ico\"\n#ifdef IDS_HELLO\nSTRINGTABLE\nBEGIN\n"
                "  IDS_HELLO, \"Hello \"\"there\"\"\"\n  102 \"Second\" // note\nEND\n#else\n"
                "2 ICON missing.ico\n#endif\nIDD_ABOUT DIALOG 0, 0, 10, 10\nCAPTION \"About\"\n"
                "BEGIN\n  PUSHBUTTON \"OK\", 1, 0, 0, 5, 5\nEND\n");
    // The script must compile with no error even though windows.h is in neither directory, and the
    // #else branch naming a missing icon must be skipped because ids.h defines IDS_HELLO.
    ASSERT_EQ(r.error, "");
    // The LANGUAGE line, the comments and the preprocessor lines add no resource, which leaves the
    // icon, two strings and the dialog.
    ASSERT_EQ(r.resources.size(), 4u);
    EXPECT_EQ(r.resources[0], (Resource{"ICON", "1", "ICONBYTES"}));
    // The name 101 comes from the IDS_HELLO macro, and each doubled quote inside the string stands
    // for one quote.
    EXPECT_EQ(r.resources[1], (Resource{"STRING", "101", "Hello \"there\""}));
    EXPECT_EQ(r.resources[2], (Resource{"STRING", "102", "Second"}));
    EXPECT_EQ(r.resources[3].type, "DIALOG");
    // The dialog's data holds the text of its block, including the control line.
    EXPECT_NE(r.resources[3].data.find("PUSHBUTTON \"OK\""), std::string::npos);
}

TEST_F(ResourceScript, ReportsWhatIsWrongWithoutResult) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 ICON \"nothere.ico\"\n", "cannot open ICON file nothere.ico"},
        {"#include \"nothere.h\"\n", "cannot open include file"},
        {"#ifdef X\n", "#if without #endif"},
        {"#endif\n", "#endif without #if"},
        {"STRINGTABLE BEGIN 1 \"a\"\n", "STRINGTABLE without END"},
        {"IDD DIALOG 0,0,1,1 BEGIN\n", "has no END"},
        {"1\n", "has no type"},
        {"{\n", "unexpected"},
    };
    // Only a fragment of each message is checked, so the wording around it may change.
    for (const auto& [script, message] : cases) {
        ScriptResult r = compile(script);
        EXPECT_NE(r.error.find(message), std::string::npos) << script << " gave: " << r.error;
    }
}

} // namespace
} // namespace toolkit
