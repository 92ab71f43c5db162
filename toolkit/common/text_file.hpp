#pragma once
// Reading the driver's text files and writing outputs so that no half-written file is ever left.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include <sys/stat.h>

#include "common/new_file.hpp"

namespace toolkit {

// The file's lines without their line ends (a final line without one counts too); NUL bytes are
// dropped and a carriage return before the line end is removed. Nothing when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::string& name);
std::optional<std::string> read_whole_file(const std::string& name);
// Reads the whole file into text, reusing its storage (so that many files read in turn through one
// string cost no allocation each); false when it cannot be read, text then holding anything.
bool read_file_into(const std::string& name, std::string& text);
// The same, from an open file whose status is known.
bool read_open_file_into(int fd, const struct stat& info, std::string& text);

// Makes room in text for size bytes that are about to be written into it. A large string is
// backed by huge pages where the system gives them on request: filling several megabytes (a
// program restored from the link cache) a small page at a time costs more in page faults than
// the copying itself.
void reserve_for_filling(std::string& text, std::size_t size);

// The text split into lines as read_lines splits a file.
std::vector<std::string> text_lines(std::string_view text);

// The exit status of a tool that refuses a file it was told to read (a file the driver or the
// user wrote for it, not the user's own) because another account could have written it.
inline constexpr int STATUS_UNTRUSTED_FILE = 4;

// A file a tool reads by name as its instructions (argument, response and back-end switch
// files): what it tells the tool to do must come from the user, so it is read only when it is a
// regular file of the user's that no other account can write. It is opened without following a
// symbolic link or blocking on a FIFO, and checked on the descriptor, so nothing can be swapped in
// between the check and the read.
struct OwnFile {
    std::optional<std::vector<std::string>> lines; // as read_lines has them
    std::string error;      // why it could not be read or was refused, "" when it was read
    bool untrusted = false; // it was refused as not the user's own
};
OwnFile read_own_lines(const std::string& name);

// Whether a file was written; when not, the system's reason.
struct WriteResult {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// Where a temporary name beside a file must be unique: among the processes of this machine
// (".<name>.kovtmp<process>_<n>"), or among every machine that shares the directory, as the
// compile cache may be shared over a network file system
// ("<name>.tmp-<host>-<process>-<random>-<n>").
enum class TempScope { machine, shared };

// The mark in every shared temporary name.
inline constexpr std::string_view SHARED_TEMP_MARK = ".tmp-";

// A fresh temporary name beside target.
std::string temporary_name(const std::string& target, TempScope scope);

// Removes the machine-scoped temporary files of the targets (".<name>.kovtmp<process>_<n>") that a
// run killed before it could remove them left beside them: only the user's own regular files, and
// only those whose process has gone. Each directory is listed once, however many targets it holds.
void remove_stale_temporaries(const std::vector<std::string>& targets);

// An output file written under a temporary name beside the target and renamed onto it by
// commit(); when it is dropped uncommitted, or the run is interrupted, the temporary file is
// removed. The temporary file is created at once, new, so that whoever writes it (this process or
// a tool it runs) never writes through a name someone else put there.
class PendingOutput {
  public:
    explicit PendingOutput(std::string target, mode_t mode = 0666,
                           TempScope scope = TempScope::machine);
    ~PendingOutput();
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&&) = delete;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& temp_name() const { return temp_; }
    const std::string& target() const { return target_; }
    // Why the temporary file could not be created ("" when it was).
    const std::string& error() const { return error_; }
    // Writes the bytes through the descriptor that created the file, and closes it.
    WriteResult write(std::string_view bytes);
    WriteResult commit(); // on failure the temporary file is removed
    void discard();

  private:
    std::string target_;
    std::string temp_;
    UniqueFd fd_;
    std::string error_;
    bool done_ = false;
};

// Writes the whole text through a PendingOutput. A file that already exists keeps its
// permissions; a new one gets new_mode (less the umask).
WriteResult write_file_atomically(const std::string& name, std::string_view text,
                                  mode_t new_mode = 0666, TempScope scope = TempScope::machine);

// A new file holding the text in the temporary directory (TMP when it names a directory, else
// /tmp), removed when dropped and when the run is interrupted. Its name ends with the extension
// when one is given (".def": some tools know a file by it).
class TemporaryFile {
  public:
    TemporaryFile(const char* tag, std::string_view text, std::string_view extension = "");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }
    // Why it could not be written, with its name ("" when it was).
    const std::string& error() const { return error_; }

  private:
    std::string name_;
    std::string error_;
};

} // namespace toolkit
