#pragma once
// Under -verbose, what a step prints before it runs a tool: the tool's name and each argument.
#include <string>
#include <string_view>

#include "support/string_utils.hpp"
#include "support/vlist.hpp"

void echo_invocation(const std::string& tool, const VList& arguments);

// A name enclosed in double quotes, as tools' argument lines carry file names.
inline std::string quoted(std::string_view name) {
    return concat_strings("\"", name, "\"");
}
