#pragma once
// How a Windows C run-time splits a command line into argv, so that a tool started on POSIX
// receives exactly the words a Windows tool would.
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

} // namespace platform
