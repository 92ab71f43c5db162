#pragma once
// The words the driver and the tools it runs agree on: the tools' file names, the front end's
// argument file and its answer (the compiler-to-driver file), and the variable that makes the
// tools show what they run. The driver, the toolkit and the test stub spell them only here.

namespace protocol {

// The tools, by the file names the driver runs them under.
inline constexpr const char* FRONT_END = "kovra_1.exe";
inline constexpr const char* FRONT_END_DEBUG = "kovra_1d.exe"; // the front end under -self_check
inline constexpr const char* DEBUGGER = "mdb.exe";
inline constexpr const char* LIBRARY_MANAGER = "lm.exe";
inline constexpr const char* LINKER = "386link.exe";
inline constexpr const char* RESOURCE_COMPILER = "rc.exe";
inline constexpr const char* RESOURCE_CONVERTER = "res2obj.exe";
inline constexpr const char* IMPLIB_TOOL = "implib.exe";
inline constexpr const char* LIB_TOOL = "lib.exe";
inline constexpr const char* BINDER = "rebindb.exe";

// The front end's argument file: switch lines, among them the names of the back-end switch file
// and of the report file and the DLL's name, then the records, the first one after
// FILENAMES_SWITCH on its line: source*object*[listing*][export list*export fragment].
inline constexpr const char* BACKEND_FILE_SWITCH = "-backend_fig=";
inline constexpr const char* REPORT_FILE_SWITCH = "-compiler_to_driver ";
inline constexpr const char* DLL_NAME_SWITCH = "-dllname ";
inline constexpr const char* FILENAMES_SWITCH = "-filenames ";
inline constexpr char FIELD_SEPARATOR = '*';

// The compiler-to-driver file: records source*object*<status>*<file>, then a closing line that
// begins with REPORT_CLOSING_MARK; a report without one is incomplete.
inline constexpr const char* REPORT_SUCCESSFUL = "successful";
inline constexpr const char* REPORT_UNSUCCESSFUL = "unsuccessful";
inline constexpr const char* REPORT_LIBRARY = "library"; // a module library to make: <file>
inline constexpr const char* REPORT_OBJECT = "object";   // a module object for that library
inline constexpr const char* REPORT_DELETE = "delete";   // a file the driver removes at the end
inline constexpr const char* REPORT_NO = "no";           // nothing to do
inline constexpr const char* REPORT_NO_FILE = "-";       // the <file> of a record that has none
inline constexpr char REPORT_CLOSING_MARK = '(';

// Set (to anything but "" or "0") when the driver traces its run: every tool then shows each
// command it runs in turn.
inline constexpr const char* TOOLS_VERBOSE_VARIABLE = "KOVRA_TOOLKIT_VERBOSE";

} // namespace protocol
