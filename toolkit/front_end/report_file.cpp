#include "front_end/report_file.hpp"

namespace toolkit {

namespace {
constexpr const char* SUCCESSFUL = "successful";
constexpr const char* UNSUCCESSFUL = "unsuccessful";
// Every record carries a fourth field; for these two keywords it has no use.
constexpr const char* UNUSED_FIELD = "-";
} // namespace

std::string report_text(const std::vector<SourceRecord>& records,
                        const std::vector<bool>& compiled) {
    std::string text;
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        bool ok = i < compiled.size() && compiled[i];
        count += ok ? 1 : 0;
        text += records[i].written_source + "*" + records[i].written_object + "*" +
                (ok ? SUCCESSFUL : UNSUCCESSFUL) + "*" + UNUSED_FIELD + "\n";
    }
    text += "(end of compilation: " + std::to_string(count) + " of " +
            std::to_string(records.size()) + " sources compiled)\n";
    return text;
}

} // namespace toolkit
