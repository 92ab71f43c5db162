# The toolchain files through which CMake projects build with Kovra as their Fortran compiler.
# They find the drivers in ../../bin, so they go to <prefix>/share/kovra, and into share/kovra of
# the build directory too, which keeps the build directory a complete installation.
set(KOVRA_TOOLCHAIN_FILES kovra.cmake kovra-unlocked.cmake kovra-toolchain.cmake kovra-import.cmake
    kovra-compile.sh Compiler/Kovra-Fortran.cmake)
foreach(file ${KOVRA_TOOLCHAIN_FILES})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kovra/${file} ${CMAKE_BINARY_DIR}/share/kovra/${file}
                 COPYONLY)
  get_filename_component(subdirectory ${file} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/kovra/${file} DESTINATION share/kovra/${subdirectory})
endforeach()
