/*
 * Picks the extension of a DLL's per-object export fragment by exact comparison: "bc" or "msvc"
 * give EXT_DEF_FRAGMENT, any other text gives EXT_IMPORT_FRAGMENT.
 */
#include "core/dll_exports.hpp"

#include "host/names.hpp"

const char* export_fragment_extension(const std::string& ml_convention) {
    return ml_convention == ML_MSVC || ml_convention == ML_BC ? EXT_DEF_FRAGMENT
                                                              : EXT_IMPORT_FRAGMENT;
}
