#include "core/dll_exports.hpp"

#include "host/names.hpp"
#include "options/option_table.hpp"

bool ml_convention_is(const char* convention) {
    return opts::ml.effective_text() == convention;
}

const char* export_fragment_extension() {
    return ml_convention_is(ML_MSVC) || ml_convention_is(ML_BC) ? EXT_DEF_FRAGMENT
                                                                : EXT_IMPORT_FRAGMENT;
}
