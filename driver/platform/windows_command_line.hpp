#pragma once
// How a Windows C run-time splits a command line into argv, so that a tool started on POSIX
// receives exactly the words a Windows tool would, and how an argument is written as a word of it.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line by the Windows C run-time's rules. The program name (first word) ends at
// white space, or when it starts with a double quote, at the next double quote. Every later word:
// double quotes group white space and are removed; 2n backslashes before a quote give n
// backslashes and the quote groups, 2n+1 give n backslashes and a literal quote; a doubled quote
// inside a group gives a literal quote and ends the group; other backslashes are literal.
std::vector<std::string> split_windows_command_line(std::string_view line);

// One argument as a word of the command line a user would have typed: as it is without white
// space or when it holds a double quote (its writer quoted it), "" when empty, a suboption list
// "(...)" with each run of white space quoted, and any other word in double quotes. POSIX rebuilds
// the driver's raw command line by this rule.
std::string command_line_word(std::string_view arg);

} // namespace platform
