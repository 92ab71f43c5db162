#pragma once
// The exit statuses of the driver: each names where a build stopped.
enum class ExitStatus : int {
    Success = 0,
    NoCompleteReport = 1, // the front end wrote no complete compiler-to-driver file
    LibraryFailed = 2,    // the library manager could not make the object library
    LinkFailed = 3,
    Failed = 4, // a fatal error, a source that failed, or a program that failed
    HelpShown = 5,
    BindFailed = 7,
    ResourceConversionFailed = 8, // the resource file could not be turned into an object
    ResourceCompileFailed = 9,
};

// A run ended by SIGINT, SIGTERM or SIGHUP ends as the shell reports a process the signal killed.
inline ExitStatus interrupted_by(int signal) {
    return static_cast<ExitStatus>(128 + signal);
}
