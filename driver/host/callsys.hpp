#pragma once
// Running a tool as a child process, and the two helpers around it.
#include <string>

#include "support/vlist.hpp"

// Finds the tool, names the argument file (already written by its maker) when there is one, else
// passes the arguments on the command line, echoes as the #, keep and verbose options ask, runs
// the tool and waits. A tool is looked for beside the driver, then along PATH, never in the working
// directory unless its name has a directory part; the user's own program (-zfd_run) is first
// looked for as named. Returns the tool's exit status (128 + signal when it was killed), or -1
// with errno 2 (not found), 12 (no memory) or another value when it cannot start.
int callsys(const std::string& tool, const VList& arguments, const char* argfile_prefix,
            const char* argfile_name, bool under_debugger, bool user_program = false);

// Explains a status of -1 from the error number, and names the signal that killed a tool; prints
// nothing for any other status.
void report_tool_failure(const std::string& tool, int status);

// Prints "<label> <name> contains:", the file's lines indented by four blanks, and a blank line.
void show_file(const std::string& label, const std::string& file_name);
