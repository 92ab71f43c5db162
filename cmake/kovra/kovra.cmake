# CMake builds with this edition's driver, kovra, as the Fortran compiler:
#   cmake -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/kovra/kovra.cmake ...
# The edition's fixed settings decide what a project may ask for; configuring says what it cannot.
set(KOVRA_EDITION locked)
include("${CMAKE_CURRENT_LIST_DIR}/kovra-toolchain.cmake")
