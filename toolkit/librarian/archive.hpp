#pragma once
// Reading the members of an ar archive, as the library manager needs to know what an update by
// `ar r` would change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct ArchiveMember {
    std::string name;       // as ar lists it ("" for the symbol index and the long-name table)
    std::string_view bytes; // into the archive's text
};

struct Archive {
    std::vector<ArchiveMember> members; // in the archive's order, without the index and names table
    bool has_symbol_index = false;
};

// The members of a System V / GNU archive; nothing when the text is not one or is damaged.
std::optional<Archive> read_archive(std::string_view text);

// Whether `ar r` of the files, in this order, would leave every member of the archive as it is.
// A member is named by the file's last path component; ar replaces the k-th member of a name with
// the k-th file of that name given in one run (a second file of one name becomes a second
// member), so each file must equal that member byte for byte. files_bytes holds each file's
// content, in the order of files.
bool adding_changes_nothing(const Archive& archive, const std::vector<std::string>& files,
                            const std::vector<std::string>& files_bytes);

} // namespace toolkit
