#pragma once
// The response-file reader's text rules, apart from the file system.
#include <string>
#include <string_view>

// Raw file bytes as command text: '#' lines are comments, line ends become blanks, NULs go.
std::string response_text(std::string_view raw);
