#pragma once
// Every tool that runs others starts in the one main() of tool_main.cpp: an interrupt passes to
// the tools being run, and the run then ends with 128 + the signal, leaving no temporary file
// behind. The debugger, which becomes gdb, has a main of its own.
namespace toolkit {

// The tool's own work, given its command line: its exit status. Each tool defines it.
int run_tool(int argc, char** argv);

} // namespace toolkit
