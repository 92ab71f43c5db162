#pragma once
// What every cache key is made of: length-prefixed fields hashed with SHA-256, and the working
// directory as a key names it.
#include <string>
#include <string_view>

#include "common/sha256.hpp"

namespace toolkit {

// Length-prefixed fields, so that no two different inputs give the same text to hash.
class KeyBuilder {
  public:
    void field(std::string_view tag, std::string_view value);
    std::string finish() { return to_hex(hash_.finish()); }

  private:
    Sha256 hash_;
};

// The working directory, as a key names it: "." when it cannot be found out.
std::string current_directory();

} // namespace toolkit
