#pragma once
// File names as the driver writes them: '\' separates directories like '/', names may be quoted.
#include <string>
#include <string_view>

namespace toolkit {

// The name as Linux wants it: every '\' becomes '/'.
std::string posix_name(std::string_view name);

// The text without one pair of enclosing double quotes, when it has them.
std::string strip_quotes(std::string_view text);

// The name with quotes removed and '\' turned into '/'.
std::string file_argument(std::string_view text);

// Directory part with its trailing '/' ("" when none), final component, extension (lower case,
// without the dot, "" when none), and the name with its extension replaced by ext.
std::string directory_part(std::string_view name);
std::string final_component(std::string_view name);
std::string extension_of(std::string_view name);
std::string replace_extension(std::string_view name, std::string_view ext);
std::string without_extension(std::string_view name);

std::string join_path(std::string_view dir, std::string_view name);
std::string absolute_path(std::string_view name);

bool file_exists(const std::string& name);
bool is_directory(const std::string& name);
// Whether the directory a file would be written in exists ("" is the current directory).
bool parent_directory_exists(const std::string& file);

std::string lower_ascii(std::string_view text);
std::string trim(std::string_view text);

} // namespace toolkit
