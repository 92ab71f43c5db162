// The manual page against the option table: it names every switch the parser accepts, and its
// FIXED SETTINGS section names exactly the options this edition fixes; and against the sources:
// its ENVIRONMENT section describes exactly the variables the installed programs read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "options/option_table.hpp"

namespace {

std::string read_page() {
    std::ifstream in(KOVRA_MANUAL_PAGE);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The roff text of a section: from its ".SH" line to the next one.
std::string section(const std::string& page, const std::string& title) {
    const std::size_t start = page.find("\n.SH " + title + "\n");
    if (start == std::string::npos) return "";
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the text writes the switch "-name" (roff "\-name"), not merely a longer one.
bool names_switch(const std::string& text, const std::string& name) {
    const std::string written = "\\-" + name;
    for (std::size_t at = text.find(written); at != std::string::npos;
         at = text.find(written, at + 1)) {
        const std::size_t after = at + written.size();
        if (after == text.size() || !is_name_character(text[after])) return true;
    }
    return false;
}

// Every option a user can name; the empty name is reached only as "-n".
template <typename Visit> void for_each_switch(Visit visit) {
    for (Option* option = switch_list; option; option = option->next_switch)
        if (*option->name != '\0') visit(*option);
}

class ManualPage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { init_options(); }
    const std::string page = read_page();
};

TEST_F(ManualPage, HasTheSectionsAUserLooksFor) {
    for (const char* title : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FIXED SETTINGS",
                              "THE FIG FILE AND RESPONSE FILES", "EXAMPLES", "EXIT STATUS",
                              "ENVIRONMENT", "FILES", "LINUX DIFFERENCES"})
        EXPECT_FALSE(section(page, title).empty()) << title;
}

TEST_F(ManualPage, NamesEverySwitchOfBothDrivers) {
    ASSERT_FALSE(page.empty()) << KOVRA_MANUAL_PAGE;
    for_each_switch([&](const Option& option) {
        EXPECT_TRUE(names_switch(page, option.name)) << "-" << option.name;
    });
}

TEST_F(ManualPage, FixedSettingsNameExactlyTheFixedOptions) {
    const std::string fixed = section(page, "FIXED SETTINGS");
    ASSERT_FALSE(fixed.empty());
    for_each_switch([&](const Option& option) {
        if (option.locked)
            EXPECT_TRUE(names_switch(fixed, option.name))
                << "fixed but not named: -" << option.name;
        else
            EXPECT_FALSE(names_switch(fixed, option.name)) << "free but named: -" << option.name;
    });
}

// The variables the ENVIRONMENT section describes: the names on the tag line of each entry.
std::set<std::string> documented_variables(const std::string& environment) {
    static const std::regex name(R"(\b[A-Z][A-Z0-9_]*[A-Z0-9]\b)");
    std::set<std::string> names;
    std::istringstream lines(environment);
    for (std::string line; std::getline(lines, line);) {
        if (line != ".TP" || !std::getline(lines, line)) continue;
        const std::string tag = line.substr(std::min(line.find(' '), line.size()));
        for (std::sregex_iterator it(tag.begin(), tag.end(), name), end; it != end; ++it)
            names.insert(it->str());
    }
    return names;
}

// The text of a source without its comments, string literals kept.
std::string without_comments(const std::string& text) {
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != quote && text[end] != '\n')
                end += text[end] == '\\' ? 2 : 1;
            kept.append(text, i, end + 1 - i);
            i = end;
        } else if (text.compare(i, 2, "//") == 0) {
            const std::size_t line_end = text.find('\n', i);
            if (line_end == std::string::npos) break;
            i = line_end - 1; // the line end is kept
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t comment_end = text.find("*/", i + 2);
            if (comment_end == std::string::npos) break;
            i = comment_end + 1;
        } else {
            kept += text[i];
        }
    }
    return kept;
}

void add_matches(const std::string& text, const std::regex& pattern, std::set<std::string>& names) {
    static const std::regex literal("\"([A-Z][A-Z0-9_]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::string found = (*it)[1].str();
        for (std::sregex_iterator name(found.begin(), found.end(), literal); name != end; ++name)
            names.insert((*name)[1].str());
    }
}

// The variables the installed programs read, found in their sources as they name them: a name
// handed to a lookup, f("NAME"), in a file that reads the environment (getenv, the platform
// layer's environment(), a settings function handed getenv), and every name in a constant whose
// name says it holds variable names (..._VARIABLE, ...ENVIRONMENT...), which the code hands to
// such a lookup.
std::set<std::string> variables_read_by_the_programs() {
    static const std::regex reads_environment(R"(getenv|[Ee]nvironment(Variable|Lookup)?\b)");
    static const std::regex lookup(R"(\w\s*\((\s*"[A-Z][A-Z0-9_]*"\s*)\))");
    static const std::regex named_constant(
        R"(\b\w*(?:VARIABLE|ENVIRONMENT)\w*\s*(?:\[\s*\])?\s*=\s*(\{[^}]*\}|"[^"]*"))");
    std::set<std::string> names;
    for (const char* tree : {"driver", "toolkit", "protocol"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 std::string(KOVRA_SOURCE_DIR) + "/" + tree)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string code = without_comments(text.str());
            if (std::regex_search(code, reads_environment)) add_matches(code, lookup, names);
            add_matches(code, named_constant, names);
        }
    }
    return names;
}

TEST_F(ManualPage, TheEnvironmentNamesEveryVariableThatIsRead) {
    const std::set<std::string> documented = documented_variables(section(page, "ENVIRONMENT"));
    const std::set<std::string> read = variables_read_by_the_programs();
    ASSERT_TRUE(read.count("PATH")) << "the sources were not found in " << KOVRA_SOURCE_DIR;
    for (const std::string& variable : read)
        EXPECT_TRUE(documented.count(variable)) << variable << " is read but not in the manual";
    for (const std::string& variable : documented)
        EXPECT_TRUE(read.count(variable)) << variable << " is in the manual but read by nothing";
}

} // namespace
