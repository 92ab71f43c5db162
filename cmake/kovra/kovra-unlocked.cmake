# CMake builds with kovra-unlocked, every option free, as the Fortran compiler:
#   cmake -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/kovra/kovra-unlocked.cmake ...
set(KOVRA_EDITION unlocked)
include("${CMAKE_CURRENT_LIST_DIR}/kovra-toolchain.cmake")
