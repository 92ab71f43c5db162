#pragma once
// What a link for Windows needs beyond a Linux one: the DLL's module-definition file, and the
// run-time DLLs a program or DLL needs, copied beside it so that its directory runs as it is.
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The driver's run-time objects (kovinitw.obj, zfsold.obj, ...) beside the linker are empty ELF
// objects: gfortran's start-up code does their work, and a Windows link leaves them out.
bool is_driver_runtime_object(const std::string& object, const std::string& own_dir);

// The module-definition file of a DLL: its LIBRARY name is the DLL's file name (ld would record
// the temporary name it is written under), its EXPORTS the names of the -export lines ("name" or
// "name DATA").
std::string dll_definition_text(const std::string& dll_file_name,
                                const std::vector<std::string>& exports);

// The DLLs a program or DLL imports, from objdump -p's listing ("DLL Name: x.dll" lines).
std::vector<std::string> imported_dlls(std::string_view objdump_listing);

// Copies beside the output every DLL of the compiler's run time that it imports (looked for in
// the compiler's library directories), and those they import in turn; the system's DLLs and the
// user's are found in none of them. False, after an error, when one cannot be read or copied.
bool copy_runtime_dlls(const std::string& output, const std::string& objdump,
                       const std::vector<std::string>& compiler_dirs);

} // namespace toolkit
