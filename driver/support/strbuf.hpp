#pragma once
// A growable text buffer: the command text and response-file contents are gathered in one before
// they are split into words.
#include <string>
#include <string_view>

class StrBuf {
  public:
    // Appends s and returns the whole text (always NUL-terminated).
    const char* append(std::string_view s);
    void append_char(char c);

    const char* text() const { return text_.c_str(); }
    const std::string& str() const { return text_; }

  private:
    std::string text_;
};
