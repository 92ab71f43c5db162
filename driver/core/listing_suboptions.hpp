#pragma once
// The suboption list of -lst and -xref: page width, page length, include setting and file name.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct ListingLayout {
    int width = 128;
    int length = 57;
    char include = 'n';
    std::optional<std::string> file_name; // from f=, with "lst" added when it has no extension
};

// A refused suboption list: the message and what it names (the text and/or the keyword).
struct SuboptionError {
    const char* message;
    std::string subject;
    char keyword = '\0';
};

// Reads a list of keyword=value pairs separated by commas; blanks are dropped except inside the
// value of f. An empty text gives the default layout.
std::variant<ListingLayout, SuboptionError> scan_listing_suboptions(std::string_view text);

// The listing option's text in its rewritten form "width,length,include".
std::string format_listing_layout(const ListingLayout& layout);

// What a listing option passes on: its text, with a suboption list rewritten as
// "width,length,include", and the file an f= names.
struct ListingSuboptions {
    std::string text;
    std::optional<std::string> file_name;
};
