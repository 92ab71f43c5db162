#pragma once
// The compiler-to-driver file: a "successful" or "unsuccessful" record for every source, then the
// closing line that tells the driver the report is complete.
#include <string>
#include <vector>

#include "front_end/front_end_args.hpp"

namespace toolkit {

std::string report_text(const std::vector<SourceRecord>& records,
                        const std::vector<bool>& compiled);

} // namespace toolkit
