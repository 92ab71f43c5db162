#pragma once
// Reading the members of an ar archive, as the library manager needs to know what an update by
// `ar r` would change.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/new_file.hpp"

namespace toolkit {

struct ArchiveMember {
    std::string name;         // as ar lists it
    std::uint64_t offset = 0; // of its bytes in the archive
    std::uint64_t size = 0;
};

struct Archive {
    std::vector<ArchiveMember> members; // in the archive's order, without the index and names table
    bool has_symbol_index = false;
};

// Gives the count bytes of an archive that start at offset; false when they are not all there.
using ArchiveBytes =
    std::function<bool(std::uint64_t offset, std::size_t count, std::string& bytes)>;

// The members of a System V / GNU archive of the given size, of which only the headers and the
// long-name table are read; nothing when it is not one or is damaged.
std::optional<Archive> read_archive(std::uint64_t size, const ArchiveBytes& bytes_at);
// The same, of an archive held in memory.
std::optional<Archive> read_archive(std::string_view text);

// An archive on disk, read a member at a time: an unchanged library of many objects is not
// copied whole to find that it is unchanged.
class ArchiveFile {
  public:
    explicit ArchiveFile(const std::string& name);
    // Its members; nothing when it cannot be read or is not an archive.
    const std::optional<Archive>& archive() const { return archive_; }
    // At most limit bytes of the member into bytes (reusing its storage); false when they
    // cannot be read.
    bool member_bytes(const ArchiveMember& member, std::string& bytes,
                      std::uint64_t limit = UINT64_MAX) const;

  private:
    bool read_at(std::uint64_t offset, std::size_t count, std::string& bytes) const;
    UniqueFd fd_;
    std::optional<Archive> archive_;
};

// The member each file would replace in `ar r` of the files, in this order, or nothing when one
// of them would add a member. A member is named by the file's last path component; ar replaces
// the k-th member of a name with the k-th file of that name given in one run (a second file of
// one name becomes a second member).
std::optional<std::vector<const ArchiveMember*>>
members_replaced(const Archive& archive, const std::vector<std::string>& files);

// Whether `ar r` of the files, in this order, would leave every member of the archive as it is:
// each file holds the bytes of the member it replaces. The files' sizes are compared first, so
// that a changed one is mostly found without reading any; a file that cannot be read counts as a
// change (ar says what is wrong with it).
bool adding_changes_nothing(const ArchiveFile& archive, const std::vector<std::string>& files);

} // namespace toolkit
