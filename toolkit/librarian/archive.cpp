/*
 * Reads the member list of an ar archive through a byte-reader callback, so one parser serves both
 * an in-memory string and a file read with pread. Each 60-byte header gives a blank-padded name
 * and a decimal size. The symbol index is only noted; the GNU "//" table supplies the long names
 * that later "/offset" headers point into; every other member keeps its offset and size for later
 * reads. adding_changes_nothing uses this list to decide whether adding the given files would
 * leave every replaced member byte-for-byte the same.
 */
#include "librarian/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unordered_map>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

constexpr std::string_view MAGIC = "!<arch>\n";
constexpr std::size_t HEADER_SIZE = 60;
constexpr std::size_t NAME_FIELD = 16;
// The header layout is the name in bytes 0 to 15, the size in bytes 48 to 57, and "`\n" in the
// last two bytes.
constexpr std::size_t SIZE_OFFSET = 48;
constexpr std::size_t SIZE_FIELD = 10;
constexpr std::string_view HEADER_END = "`\n";

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> parse_size(std::string_view field) {
    field = trim_right(field);
    std::size_t size = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
    // An empty or blank field, a sign, trailing non-digits and values too large for size_t all
    // fail.
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        return std::nullopt;
    return size;
}

// A GNU long name "/<offset>" into the names table, where each name ends in "/\n".
std::optional<std::string> long_name(std::string_view field, std::string_view names) {
    // The leading slash is skipped, so "/26" reads the name from offset 26 up to the next "/\n".
    std::optional<std::size_t> offset = parse_size(field.substr(1));
    // Before a "//" member has been read, names is empty and every long name fails.
    if (!offset || *offset >= names.size()) return std::nullopt;
    std::size_t end = names.find("/\n", *offset);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(names.substr(*offset, end - *offset));
}

} // namespace

std::optional<Archive> read_archive(std::uint64_t size, const ArchiveBytes& bytes_at) {
    std::string header;
    if (!bytes_at(0, MAGIC.size(), header) || header != MAGIC) return std::nullopt;
    Archive archive;
    std::string names;
    std::uint64_t pos = MAGIC.size();
    while (pos < size) {
        // A short or unreadable header rejects the whole archive, not just that member.
        if (size - pos < HEADER_SIZE || !bytes_at(pos, HEADER_SIZE, header)) return std::nullopt;
        if (std::string_view(header).substr(HEADER_SIZE - HEADER_END.size()) != HEADER_END)
            return std::nullopt;
        std::optional<std::size_t> member_size =
            parse_size(std::string_view(header).substr(SIZE_OFFSET, SIZE_FIELD));
        pos += HEADER_SIZE;
        // Comparing against the bytes that remain, rather than adding to pos, cannot overflow.
        if (!member_size || *member_size > size - pos) return std::nullopt;
        ArchiveMember member{"", pos, *member_size};
        // An odd-sized member is followed by one byte of padding: a 5-byte member at offset 68
        // puts the next header at 74, not 73.
        pos += *member_size + (*member_size % 2); // members start on even offsets
        std::string_view field = trim_right(std::string_view(header).substr(0, NAME_FIELD));
        // The symbol index, in either its 32-bit or 64-bit form, is not listed as a member.
        if (field == "/" || field == "/SYM64/") {
            archive.has_symbol_index = true;
            continue;
        }
        if (field == "//") {
            // The long-names table is kept whole; a later "//" member would replace it.
            if (!bytes_at(member.offset, member.size, names)) return std::nullopt;
            continue;
        }
        if (field.starts_with('/')) {
            std::optional<std::string> name = long_name(field, names);
            if (!name) return std::nullopt;
            member.name = std::move(*name);
        } else {
            // A short name ending in "/" loses that slash; names without one are kept as they are.
            if (field.ends_with('/')) field.remove_suffix(1);
            member.name = std::string(field);
        }
        archive.members.push_back(std::move(member));
    }
    return archive;
}

std::optional<Archive> read_archive(std::string_view text) {
    return read_archive(text.size(),
                        [text](std::uint64_t offset, std::size_t count, std::string& bytes) {
                            // The check is written so that offset plus count cannot overflow.
                            if (offset > text.size() || count > text.size() - offset) return false;
                            bytes.assign(text.substr(offset, count));
                            return true;
                        });
}

// When the open, the stat or the parse fails, or the file is not a regular file, archive_ stays
// empty, and adding_changes_nothing then answers false.
ArchiveFile::ArchiveFile(const std::string& name) : fd_(open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    if (!fd_.valid() || fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    archive_ = read_archive(static_cast<std::uint64_t>(info.st_size),
                            [this](std::uint64_t offset, std::size_t count, std::string& bytes) {
                                return read_at(offset, count, bytes);
                            });
}

bool ArchiveFile::read_at(std::uint64_t offset, std::size_t count, std::string& bytes) const {
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        // pread reads at an explicit offset and leaves the descriptor's position alone, so no seek
        // is needed between reads.
        ssize_t n =
            pread(fd_.get(), bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // an error, or the file ends early: it shrank
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ArchiveFile::member_bytes(const ArchiveMember& member, std::string& bytes,
                               std::uint64_t limit) const {
    // limit caps the read, so a member larger than the limit is read only up to the limit.
    return read_at(member.offset, static_cast<std::size_t>(std::min(member.size, limit)), bytes);
}

std::optional<std::vector<const ArchiveMember*>>
members_replaced(const Archive& archive, const std::vector<std::string>& files) {
    // Members are grouped by name in archive order, because an archive may hold several members
    // with the same name.
    std::unordered_map<std::string, std::vector<const ArchiveMember*>> by_name;
    for (const ArchiveMember& member : archive.members)
        by_name[member.name].push_back(&member);
    std::unordered_map<std::string, std::size_t> taken;
    std::vector<const ArchiveMember*> replaced;
    replaced.reserve(files.size());
    for (const std::string& file : files) {
        std::string name = final_component(file);
        // The k-th file with a given final name matches the k-th member with that name. Files
        // a/x.o and b/x.o take the first and second x.o members; a third x.o file against only two
        // such members makes the result empty.
        std::size_t k = taken[name]++;
        auto found = by_name.find(name);
        if (found == by_name.end() || k >= found->second.size()) return std::nullopt;
        replaced.push_back(found->second[k]);
    }
    return replaced;
}

bool adding_changes_nothing(const ArchiveFile& archive, const std::vector<std::string>& files) {
    if (!archive.archive()) return false;
    std::optional<std::vector<const ArchiveMember*>> members =
        members_replaced(*archive.archive(), files);
    if (!members) return false;
    // All sizes are checked with stat first, so a size mismatch is found without reading any file.
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info {};
        if (stat(files[i].c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uint64_t>(info.st_size) != (*members)[i]->size)
            return false;
    }
    std::string file_bytes;
    std::string member_bytes;
    // Each file is then compared byte for byte with its member, reusing both buffers across files.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!read_file_into(files[i], file_bytes) ||
            !archive.member_bytes(*(*members)[i], member_bytes) || file_bytes != member_bytes)
            return false;
    return true;
}

} // namespace toolkit
