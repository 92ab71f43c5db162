/*
 * Both appends grow one std::string; a pointer returned earlier may be invalidated by a later
 * append.
 */
#include "support/strbuf.hpp"

const char* StrBuf::append(std::string_view s) {
    text_.append(s);
    return text_.c_str();
}

void StrBuf::append_char(char c) {
    text_.push_back(c);
}
