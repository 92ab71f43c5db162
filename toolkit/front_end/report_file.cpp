/*
 * Builds the compiler-to-driver report: one line per record holding its written source, its
 * written object, a status and the no-file field, joined by the protocol separator, then the
 * closing mark and a count of sources compiled.
 */
#include "front_end/report_file.hpp"

#include "protocol/tool_protocol.hpp"

namespace toolkit {

std::string report_text(const std::vector<SourceRecord>& records,
                        const std::vector<bool>& compiled) {
    const std::string separator(1, protocol::FIELD_SEPARATOR);
    std::string text;
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A record with no matching entry in compiled counts as unsuccessful.
        bool ok = i < compiled.size() && compiled[i];
        count += ok ? 1 : 0;
        // Every record carries a fourth field; for these two statuses it names no file.
        text += records[i].written_source + separator + records[i].written_object + separator +
                (ok ? protocol::REPORT_SUCCESSFUL : protocol::REPORT_UNSUCCESSFUL) + separator +
                protocol::REPORT_NO_FILE + "\n";
    }
    text += protocol::REPORT_CLOSING_MARK;
    text += "end of compilation: " + std::to_string(count) + " of " +
            std::to_string(records.size()) + " sources compiled)\n";
    return text;
}

} // namespace toolkit
