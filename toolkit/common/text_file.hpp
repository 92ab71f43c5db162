#pragma once
// Reading the driver's text files and writing outputs so that no half-written file is ever left.
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// The file's lines without their line ends (a final line without one counts too); NUL bytes are
// dropped and a carriage return before the line end is removed. Nothing when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::string& name);
std::optional<std::string> read_whole_file(const std::string& name);

// An output file written under a temporary name beside the target and renamed onto it by
// commit(); when it is dropped uncommitted the temporary file is removed.
class PendingOutput {
  public:
    explicit PendingOutput(std::string target);
    ~PendingOutput();
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&&) = delete;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& temp_name() const { return temp_; }
    const std::string& target() const { return target_; }
    bool commit(); // false (and the temporary file removed) when the rename fails
    void discard();

  private:
    std::string target_;
    std::string temp_;
    bool done_ = false;
};

// Writes the whole text through a PendingOutput; false when any part of it fails. A file that
// already exists keeps its permissions.
bool write_file_atomically(const std::string& name, const std::string& text);

// A fresh empty file in the temporary directory (TMP when it names a directory, else /tmp), or
// "" when none can be made. The caller removes it.
std::string make_temp_file(const char* tag);

} // namespace toolkit
