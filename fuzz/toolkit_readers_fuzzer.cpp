// Every reader of outside input in the toolkit on any bytes: the source scanner and the
// cross-reference in both source forms, the resource script compiler and the resource file
// reader, the front end's, linker's and library manager's argument lines, the compile cache's
// entry files, the reader of which target an object, library or program was made for, and the
// readers of nm's and objdump's listings for Windows targets. The first byte picks the reader, so
// that each gets the whole of the rest.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/binary_format.hpp"
#include "common/target.hpp"
#include "front_end/compile_cache.hpp"
#include "front_end/dll_exports.hpp"
#include "front_end/front_end_args.hpp"
#include "front_end/listing.hpp"
#include "front_end/source_scanner.hpp"
#include "librarian/library_commands.hpp"
#include "linker/link_request.hpp"
#include "linker/windows_link.hpp"
#include "resources/resource_file.hpp"
#include "resources/resource_script.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

toolkit::IncludeLookup include_as_use(const toolkit::IncludeLine& line, const std::string&) {
    toolkit::IncludedText found{"inc/" + line.name, "use " + line.name + "\n"};
    return {found, {found.path}};
}

// An entry file whose body is the input and whose checksum is right, so that the parts reader
// behind the checksum is reached. Whatever it accepts must survive encoding and decoding again.
void check_cache_entry(const std::string& body) {
    const std::string key = "k";
    std::string header = toolkit::encode_entry(key, {});
    header.resize(header.find('\n') + 1);
    std::string bytes = header + body;
    bytes += toolkit::entry_checksum(bytes);
    std::optional<toolkit::CacheEntry> entry = toolkit::decode_entry(key, bytes);
    if (!entry) return;
    if (toolkit::decode_entry(key, toolkit::encode_entry(key, *entry)) != entry) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace toolkit;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const SourceForm form = (data[0] & 1) ? SourceForm::fixed : SourceForm::free;
    switch ((data[0] >> 1) % 12) {
    case 0:
        scan_source_text(text, form, "", include_as_use);
        break;
    case 1:
        cross_reference(text, form);
        break;
    case 2:
        compile_resource_text(text, "fuzz.rc", "/nonexistent", {});
        break;
    case 3:
        parse_resource_file("KOVRA-RES 1\n" + text);
        break;
    case 4:
        parse_front_end_args(lines_of(text));
        break;
    case 5:
        parse_link_lines(lines_of(text));
        break;
    case 6:
        parse_library_lines(lines_of(text));
        break;
    case 7:
        parse_file_record(text, data[0] & 1);
        break;
    case 8:
        made_for_bytes(text);
        break;
    case 9:
        exported_symbols(text, *parse_target((data[0] & 1) ? "win32" : "win64"));
        break;
    case 10:
        imported_dlls(text);
        break;
    default:
        check_cache_entry(text);
        break;
    }
    return 0;
}
