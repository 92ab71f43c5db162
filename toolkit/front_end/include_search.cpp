/*
 * Resolves an include line to the file a gfortran compile would read, and records every path tried
 * on the way in looked_at. look_for picks the directories by kind. An absolute name is tried
 * alone. An INCLUDE line searches the source's directory and then fortran_dirs. A preprocessor
 * line searches beside its includer first, then the directories gfortran reports.
 * preprocessor_dirs runs the query for those directories at most once and keeps the answer in
 * asked_. gfortran_include_search builds that query as a `gfortran -v` run whose output
 * parse_search_list reads.
 */
#include "front_end/include_search.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// A directory where a file is looked for is passed over, by gfortran and its preprocessor alike.
std::optional<std::string> read_include_file(const std::string& name, InputFiles* files) {
    // With an InputFiles, a name its directory's listing lacks is absent without a read. Without
    // one, the file system is asked directly, and a stat error lands in error instead of throwing.
    if (files) return files->may_exist(name) ? files->read(name) : std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
    return read_whole_file(name);
}

// Candidates are tried in order and the first readable one wins; looked_at ends with it. A path
// met twice is tried once, so dirs {"a","a","b"} and "x.inc" try a/x.inc, then b/x.inc.
IncludeLookup look_in(const std::string& name, const std::vector<std::string>& dirs,
                      InputFiles* files) {
    IncludeLookup lookup;
    std::vector<std::string> candidates;
    if (name.starts_with('/') || dirs.empty())
        candidates.push_back(name);
    else
        for (const std::string& dir : dirs)
            candidates.push_back(join_path(dir, name));
    for (std::string& candidate : candidates) {
        if (std::find(lookup.looked_at.begin(), lookup.looked_at.end(), candidate) !=
            lookup.looked_at.end())
            continue;
        lookup.looked_at.push_back(candidate);
        if (std::optional<std::string> text = read_include_file(candidate, files)) {
            // The candidate may be moved out because the loop stops at once.
            lookup.found = IncludedText{std::move(candidate), std::move(*text)};
            break;
        }
    }
    return lookup;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The flags as the compiles get them, less those that would make the question write a
// dependency file.
std::vector<std::string> flags_for_question(const std::vector<std::string>& flags) {
    // -MF, -MT and -MQ take their argument as the next flag, which goes with them; other -M flags
    // stand alone. {"-O2","-MD","-MF","x.d","-Iinc"} gives {"-O2","-Iinc"}.
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::string& flag = flags[i];
        if (!flag.starts_with("-M")) {
            kept.push_back(flag);
        } else if (flag == "-MF" || flag == "-MT" || flag == "-MQ") {
            ++i; // and its argument
        }
    }
    return kept;
}

} // namespace

// The quoted header must come first; a non-indented line after the bracketed group completes the
// list, and output ending before that gives nothing.
std::optional<PreprocessorDirs> parse_search_list(std::string_view verbose_output) {
    PreprocessorDirs dirs;
    std::vector<std::string>* group = nullptr;
    bool quoted_seen = false;
    for (std::string_view line : split_lines(verbose_output)) {
        if (line.starts_with("#include \"")) {
            group = &dirs.quoted;
            quoted_seen = true;
        } else if (line.starts_with("#include <") && quoted_seen) {
            group = &dirs.bracketed;
        } else if (group != nullptr && line.starts_with(' ')) {
            group->emplace_back(line.substr(1));
        } else if (group == &dirs.bracketed) {
            return dirs; // "End of search list."
        } else {
            group = nullptr;
        }
    }
    return std::nullopt;
}

IncludeSearch::IncludeSearch(std::vector<std::string> fortran_dirs, PreprocessorQuery ask,
                             InputFiles* files)
    : fortran_dirs_(std::move(fortran_dirs)), ask_(std::move(ask)), files_(files) {}

const std::optional<PreprocessorDirs>& IncludeSearch::preprocessor_dirs() const {
    // A failed query is kept as an empty inner optional, so it is never run again.
    if (!asked_) asked_.emplace(ask_ ? ask_() : std::nullopt);
    return *asked_;
}

IncludeLookup IncludeSearch::find(const IncludeLine& line, const std::string& source,
                                  const std::string& from_dir) const {
    return look_for(line, source, from_dir, nullptr);
}

IncludeLookup IncludeSearch::look_for(const IncludeLine& line, const std::string& source,
                                      const std::string& from_dir, bool* unasked) const {
    // Not looked for: no paths, not followed.
    if (line.kind == IncludeKind::unknown) return IncludeLookup{std::nullopt, {}, false};
    if (line.name.starts_with('/')) return look_in(line.name, {}, files_);
    if (line.kind == IncludeKind::fortran) {
        // The source's own directory, not from_dir, as the header says of INCLUDE lines.
        std::vector<std::string> dirs{directory_part(source)};
        append(dirs, fortran_dirs_);
        return look_in(line.name, dirs, files_);
    }
    std::vector<std::string> dirs;
    if (line.kind == IncludeKind::quoted) {
        // Found beside its includer, as most are, it needs no question to gfortran.
        if (IncludeLookup beside = look_in(line.name, {from_dir}, files_); beside.found)
            return beside;
        // from_dir stays at the head so the full lookup lists it among the paths tried.
        dirs.push_back(from_dir);
    }
    // Once asked_ holds anything, even a failed answer, the search goes on without asking.
    if (unasked && !asked_) {
        *unasked = true;
        return IncludeLookup{std::nullopt, {}, false};
    }
    bool followed = true;
    if (const std::optional<PreprocessorDirs>& known = preprocessor_dirs()) {
        if (line.kind == IncludeKind::quoted) append(dirs, known->quoted);
        append(dirs, known->bracketed);
    } else {
        // With no answer, fortran_dirs stand in and the result is marked not followed.
        append(dirs, fortran_dirs_);
        followed = false;
    }
    IncludeLookup lookup = look_in(line.name, dirs, files_);
    lookup.followed = followed;
    return lookup;
}

IncludeResolver IncludeSearch::resolver_for(const std::string& source) const {
    // The resolver holds this, so the IncludeSearch must outlive it; source is held by value.
    return [this, source](const IncludeLine& line, const std::string& from_dir) {
        return find(line, source, from_dir);
    };
}

IncludeResolver IncludeSearch::resolver_without_asking(const std::string& source,
                                                       bool& unasked) const {
    // unasked is held by reference and only ever set to true, never cleared here.
    return [this, source, &unasked](const IncludeLine& line, const std::string& from_dir) {
        return look_for(line, source, from_dir, &unasked);
    };
}

IncludeSearch gfortran_include_search(const CompileSettings& settings, const std::string& gfortran,
                                      InputFiles* files) {
    // gfortran puts the -J directory after every -I one, wherever it is given.
    std::vector<std::string> fortran_dirs;
    // module_dirs {"m","n"} and include_dirs {"i"} give {"n","i","m"}.
    if (settings.module_dirs.size() > 1)
        fortran_dirs.assign(settings.module_dirs.begin() + 1, settings.module_dirs.end());
    append(fortran_dirs, settings.include_dirs);
    if (!settings.module_dirs.empty()) fortran_dirs.push_back(settings.module_dirs.front());
    std::vector<std::string> question{gfortran};
    append(question, flags_for_question(settings.flags));
    // Warnings off, preprocessing on, search list printed, stop after parsing, and /dev/null read
    // as free-form Fortran.
    append(question, {"-w", "-cpp", "-v", "-fsyntax-only", "-x", "f95", "/dev/null"});
    return IncludeSearch(
        std::move(fortran_dirs),
        [question]() -> std::optional<PreprocessorDirs> {
            ProcessResult answer = run_process_capturing(question);
            // A failed run leaves the search to fall back on fortran_dirs.
            if (answer.status != 0) return std::nullopt;
            return parse_search_list(answer.output);
        },
        files);
}

} // namespace toolkit
