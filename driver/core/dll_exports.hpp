#pragma once
// The mixed-language convention of a DLL's exports, the text of -ml in force: "bc" and "msvc" get
// a module-definition file and an import library, any other text or none an import definition
// file.
#include <string>

inline constexpr const char* ML_BC = "bc";
inline constexpr const char* ML_MSVC = "msvc";

// The extension of the export fragment the front end writes for each object of a DLL.
const char* export_fragment_extension(const std::string& ml_convention);
