// The manual page against the option table: it names every switch the parser accepts, and its
// FIXED SETTINGS section names exactly the options this edition fixes.
#include <gtest/gtest.h>

#include <fstream>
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

TEST_F(ManualPage, TheEnvironmentNamesEveryVariableThatIsRead) {
    const std::string environment = section(page, "ENVIRONMENT");
    for (const char* variable : {"PATH", "TMP", "KOVRA_TOOLKIT_VERBOSE"})
        EXPECT_NE(environment.find(".B " + std::string(variable) + "\n"), std::string::npos)
            << variable;
}

} // namespace
