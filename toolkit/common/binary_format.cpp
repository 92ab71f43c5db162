#include "common/binary_format.hpp"

#include <fcntl.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "common/import_library.hpp"
#include "common/new_file.hpp"

namespace toolkit {

namespace {

constexpr std::string_view ELF_MAGIC = "\x7f"
                                       "ELF";
constexpr std::string_view ARCHIVE_MAGIC = "!<arch>\n";
constexpr std::size_t MEMBER_HEADER = 60;
constexpr std::uint16_t MACHINE_I386 = 0x14c;
constexpr std::uint16_t MACHINE_AMD64 = 0x8664;
// Enough for any header this reads; archives are walked member by member instead.
constexpr std::size_t HEAD_BYTES = BINARY_HEAD_BYTES;
// An archive whose first few members hold no object is told by none.
constexpr int MEMBERS_LOOKED_AT = 16;

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

std::optional<TargetKind> by_machine(std::uint32_t machine) {
    if (machine == MACHINE_I386) return TargetKind::win32;
    if (machine == MACHINE_AMD64) return TargetKind::win64;
    return std::nullopt;
}

// A PE image: "MZ", and at the offset in 0x3c the signature "PE\0\0" and the machine.
std::optional<TargetKind> image_target(std::string_view bytes) {
    std::size_t pe = little_endian(bytes, 0x3c, 4);
    if (pe + 6 > bytes.size() || bytes.substr(pe, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    return by_machine(little_endian(bytes, pe + 4, 2));
}

// A COFF object starts with its machine; an import member (and a big object) with the
// signatures 0 and 0xffff, a version and then the machine.
std::optional<TargetKind> coff_target(std::string_view bytes) {
    if (bytes.size() < 20) return std::nullopt;
    if (little_endian(bytes, 0, 2) == 0 && little_endian(bytes, 2, 2) == 0xffff)
        return by_machine(little_endian(bytes, 6, 2));
    return by_machine(little_endian(bytes, 0, 2));
}

std::optional<TargetKind> single_file_target(std::string_view bytes) {
    if (bytes.starts_with(ELF_MAGIC)) return TargetKind::linux;
    if (bytes.starts_with("MZ")) return image_target(bytes);
    return coff_target(bytes);
}

// The archive's symbol tables and long-name tables, which hold no object.
bool is_index_member(std::string_view name) {
    return name == "/" || name == "//" || name == "/SYM64/" || name.starts_with("__.SYMDEF") ||
           name == "ARFILENAMES/";
}

// The first object member of an ar archive decides; the stream is positioned after the magic.
std::optional<TargetKind> archive_target(std::istream& in) {
    for (int member = 0; member < MEMBERS_LOOKED_AT; ++member) {
        std::string header(MEMBER_HEADER, '\0');
        if (!in.read(header.data(), MEMBER_HEADER)) return std::nullopt;
        std::string_view name = std::string_view(header).substr(0, 16);
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        std::string_view size_text = std::string_view(header).substr(48, 10);
        unsigned long long size = 0;
        auto parsed = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
        if (parsed.ec != std::errc()) return std::nullopt;
        std::streamoff skip = static_cast<std::streamoff>(size + (size & 1));
        if (is_index_member(name)) {
            if (!in.seekg(skip, std::ios::cur)) return std::nullopt;
            continue;
        }
        // A BSD archive keeps a long name ("#1/<length>") at the start of the member's data.
        unsigned long long name_length = 0;
        if (name.starts_with("#1/")) {
            std::from_chars(name.data() + 3, name.data() + name.size(), name_length);
            if (name_length > size) return std::nullopt;
            in.seekg(static_cast<std::streamoff>(name_length), std::ios::cur);
        }
        std::string head(std::min<unsigned long long>(size - name_length, HEAD_BYTES), '\0');
        if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
        return single_file_target(head);
    }
    return std::nullopt;
}

// The file's first bytes (fewer when it is shorter; none when it cannot be read).
std::string file_head(std::ifstream& in) {
    std::string head(HEAD_BYTES, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// The same, read from the named file.
std::string file_head(const std::string& file) {
    std::string head(HEAD_BYTES, '\0');
    UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    head.resize(fd.valid() ? read_up_to(fd.get(), head.data(), head.size()).value_or(0) : 0);
    return head;
}

} // namespace

std::optional<TargetKind> made_for_bytes(std::string_view bytes) {
    if (bytes.starts_with(ARCHIVE_MAGIC)) {
        std::string copy(bytes.substr(ARCHIVE_MAGIC.size()));
        std::istringstream in(copy);
        return archive_target(in);
    }
    return single_file_target(bytes);
}

std::optional<TargetKind> made_for(const std::string& file) {
    // A link asks this of every object it is given: the head is read without a stream, which
    // costs more to set up than the read; an archive is walked through one.
    std::string head = file_head(file);
    if (head.starts_with(ARCHIVE_MAGIC)) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(ARCHIVE_MAGIC.size()));
        return archive_target(in);
    }
    if (opens_as_import_library(head) && imported_shared_object(file)) return TargetKind::linux;
    return single_file_target(head);
}

std::string target_mismatch(const std::string& file, const Target& chosen) {
    std::optional<TargetKind> kind = made_for(file);
    if (!kind || *kind == chosen.kind) return std::string();
    std::string how = chosen.windows() ? std::string("with ") + TARGET_VARIABLE + "=" + chosen.name
                                       : std::string("without ") + TARGET_VARIABLE;
    return file + " was made for " + target_of(*kind).description + ", not for " +
           chosen.description + ": build it again " + how;
}

bool is_windows_image(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head = file_head(in);
    return head.starts_with("MZ") && image_target(head).has_value();
}

} // namespace toolkit
