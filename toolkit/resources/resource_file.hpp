#pragma once
// The resource file the resource compiler writes and the converter reads: a header line, then for
// every resource a line "<type>\t<name>\t<size>" followed by its bytes and a line end.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct Resource {
    std::string type; // ICON, STRING, DIALOG, ... or a user-defined type, upper case
    std::string name; // the resource's number or name
    std::string data;
    bool operator==(const Resource&) const = default;
};

std::string resource_file_text(const std::vector<Resource>& resources);

// The resources of a resource file's text, or nothing when it is not one.
std::optional<std::vector<Resource>> parse_resource_file(const std::string& text);

// Whether the bytes begin as this toolkit's resource files for Linux do (its header line), or as
// a Windows resource compiler's (an empty first resource of 32 bytes).
bool is_linux_resource_file(std::string_view bytes);
bool is_windows_resource_file(std::string_view bytes);

} // namespace toolkit
