#pragma once
// Source listings: the numbered source (-lst) and a cross reference of names to lines (-xref),
// paged by the width, length and include setting the driver renders.
#include <optional>
#include <string>
#include <vector>

#include "front_end/compile_settings.hpp"
#include "front_end/fortran_source.hpp"
#include "front_end/include_search.hpp"

namespace toolkit {

struct ListingRequest {
    std::string source;
    SourceForm form = SourceForm::free;
    ListingFormat format;
    bool numbered_source = true;
    bool cross_reference = false;
    const IncludeSearch* includes = nullptr; // where include files are found (none: nowhere)
};

// The listing's text, or nothing when the source cannot be read.
std::optional<std::string> make_listing(const ListingRequest& request);

// Names (lower case) and the source lines they appear on, in name order; keywords, numbers,
// comments and string literals are left out.
std::vector<std::pair<std::string, std::vector<int>>> cross_reference(const std::string& text,
                                                                      SourceForm form);

} // namespace toolkit
