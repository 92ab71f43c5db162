#pragma once
// Running the GNU tools: found along PATH, started with posix_spawn (never through a shell).
#include <string>
#include <vector>

#include <sys/types.h>

namespace toolkit {

// The program's path along PATH ("" when it is not there); a name with a '/' is taken as it is.
std::string find_program(const std::string& name);

// Starts argv[0] (a path) with the arguments. When output_file is not empty the child's standard
// output and error go to that file. Returns the child's id, or -1 when it cannot start.
pid_t start_process(const std::vector<std::string>& argv, const std::string& output_file = "");

// The exit status of a waited child: its code, or 128 + signal.
int exit_status_of(int wait_status);

// Runs the program to its end (its output to output_file when one is named): its exit status, or
// -1 when it cannot start.
int run_process(const std::vector<std::string>& argv, const std::string& output_file = "");

// Copies a file's bytes to standard error.
void copy_to_stderr(const std::string& name);

// The number of processors this process may run on (at least 1).
unsigned processor_count();

// Writes arguments into a response file that GNU tools read with "@file": each argument quoted so
// that blanks, quotes and backslashes survive.
std::string gnu_response_text(const std::vector<std::string>& arguments);

} // namespace toolkit
