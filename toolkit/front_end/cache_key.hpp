#pragma once
// A compile's cache key: the SHA-256 of everything that decides its outputs, so that equal keys
// mean equal objects, module files and messages.
#include <string>
#include <vector>

#include "cache/cache_key_builder.hpp"
#include "cache/cache_store.hpp"
#include "cache/file_digest.hpp"
#include "front_end/input_files.hpp"

namespace toolkit {

// What one compile reads besides the environment and the working directory.
struct CompileInputs {
    std::vector<std::string> arguments;     // gfortran's, after its name, without "-o"
    std::string source;                     // as named to gfortran
    std::vector<std::string> include_files; // every name its includes are looked for under
    std::vector<std::string> module_files;  // every module file it may read, found or not
    bool unfollowed_include = false;        // an include that cannot be looked for as gfortran does
};

// What every compile of a run has in common: the compiler and the working directory, as gfortran
// records it (recorded_paths.hpp).
struct KeyBasis {
    std::string compiler_identity;
    std::string directory;
};

// The key of a compile: the basis (the directory only when the arguments do not map it to "."),
// its arguments, the variables that change what gfortran, its
// preprocessor or its messages produce, and the digest (or absence) of every file it reads, as
// files has them; with recheck, no directory listing is trusted (after a compile, which may have
// seen files appear). "" when the compile cannot be cached, and why_not then says why: the source
// cannot be read (no_key); it or a file it includes names __TIME__, __DATE__ or __TIMESTAMP__
// (reads_clock), for the preprocessor would give each compile its own time; or one of its
// includes cannot be followed (unfollowed_include).
std::string compile_key(const KeyBasis& basis, const CompileInputs& inputs, InputFiles& files,
                        bool recheck = false, CacheLookup* why_not = nullptr);

// Whether the compile records the working directory as ".": then its key leaves the directory
// out, and checkouts in different directories share its entries.
bool records_directory_as_dot(const KeyBasis& basis, const CompileInputs& inputs);

// The key of a compile whose outputs name the working directory all the same (an option that
// records it where the map does not reach): the compile's key and the directory.
std::string directory_key(const KeyBasis& basis, const std::string& key);

// The identity of the compiler at path gfortran: its version line and the digests of its driver
// and of f951; "" when it cannot be found out. It is remembered in the store's memo files under
// the driver's real path and status and the variables that steer gfortran, with the status of
// f951 and of every directory gfortran looks for its programs in; while each of those is as it
// was, nothing is started to find it out again. A status holds the change time, so that an edit
// in place that keeps the size, inode and modification time is seen, and nothing that changed
// shortly before it was looked at is remembered (see input_files.hpp). The digests themselves are
// remembered by each file's path and status too, so that a compiler is read once. clock: the
// wall clock file times are compared with (the real one when none is given).
std::string compiler_identity(const std::string& gfortran, const CacheStore& store,
                              const WallClock& clock = {});

} // namespace toolkit
