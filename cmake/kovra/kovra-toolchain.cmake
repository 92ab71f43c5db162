# What both toolchain files share. The driver is the one in this installation's bin directory.
# It is a compiler of its own to CMake ("Kovra"): CMake takes its rules from
# Compiler/Kovra-Fortran.cmake beside this file instead of identifying it by building a program.
get_filename_component(_kovra_bin_dir "${CMAKE_CURRENT_LIST_DIR}/../../bin" ABSOLUTE)
if(KOVRA_EDITION STREQUAL "locked")
  set(_kovra_driver "${_kovra_bin_dir}/kovra")
else()
  set(_kovra_driver "${_kovra_bin_dir}/kovra-unlocked")
endif()
if(NOT EXISTS "${_kovra_driver}")
  message(FATAL_ERROR "Kovra: ${_kovra_driver} does not exist. This toolchain file works from "
                      "<prefix>/share/kovra of a Kovra installation, whose drivers are in "
                      "<prefix>/bin.")
endif()

set(CMAKE_Fortran_COMPILER "${_kovra_driver}")
set(CMAKE_Fortran_COMPILER_ID Kovra)
set(CMAKE_Fortran_COMPILER_ID_RUN TRUE)
if(NOT "${CMAKE_CURRENT_LIST_DIR}" IN_LIST CMAKE_MODULE_PATH)
  list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
endif()
