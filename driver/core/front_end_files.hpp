#pragma once
// The two temporary files build_front_end_args names for the front end: the back-end switch file
// (written by build_backend_switches) and the compiler-to-driver file (read by
// process_report_file). Both are "" until named.
#include <string>

extern std::string backend_file_to_write;
extern std::string report_file_name;
