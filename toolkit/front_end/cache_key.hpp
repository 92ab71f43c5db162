#pragma once
// A compile's cache key: the SHA-256 of everything that decides its outputs, so that equal keys
// mean equal objects, module files and messages.
#include <string>
#include <vector>

#include "cache/cache_store.hpp"

namespace toolkit {

// What one compile reads besides the environment and the working directory.
struct CompileInputs {
    std::vector<std::string> arguments;     // gfortran's, after its name, without "-o"
    std::string source;                     // as named to gfortran
    std::vector<std::string> include_files; // every name its includes are looked for under
    std::vector<std::string> module_files;  // every module file it may read, found or not
    bool unfollowed_include = false;        // an include that cannot be looked for as gfortran does
};

// The key of a compile by the compiler of that identity: its arguments, the working directory
// (debugging information names it), the variables that change what gfortran, its preprocessor
// or its messages produce, and the bytes (or absence) of every file it reads. "" when the compile
// cannot be cached, and why_not then says why: the source cannot be read (no_key); it or a file
// it includes names __TIME__, __DATE__ or __TIMESTAMP__ (reads_clock), for the preprocessor would
// give each compile its own time; or one of its includes cannot be followed (unfollowed_include).
std::string compile_key(const std::string& compiler_identity, const CompileInputs& inputs,
                        CacheLookup* why_not = nullptr);

// The identity of the compiler at path gfortran: its version line and the digests of its binary
// and of f951; "" when it cannot be found out. Digests are remembered in the store's memo files
// by each file's path, size, inode and times, the change time among them, so that each is read
// once and an edit in place is seen even when it keeps the size and the modification time.
std::string compiler_identity(const std::string& gfortran, const CacheStore& store);

} // namespace toolkit
