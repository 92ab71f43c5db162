# Run after a DLL is linked: cmake -DKOVRA_DLL=<dll> -DKOVRA_IMPORT=<import file> -P ...
# The driver writes a DLL's import file beside it (d.dll, d.imp), and a program linked with an
# import file is linked against the DLL of the same name beside it. When CMake wants the import
# file in another directory (its libraries' directory), it goes there with a link to the DLL.
if(KOVRA_IMPORT STREQUAL "")
  return() # a module library, which no program links with
endif()
get_filename_component(dll "${KOVRA_DLL}" ABSOLUTE)
get_filename_component(dll_dir "${dll}" DIRECTORY)
get_filename_component(dll_name "${dll}" NAME_WLE)
set(written "${dll_dir}/${dll_name}.imp")
if(NOT EXISTS "${written}")
  message(FATAL_ERROR "Kovra: the driver wrote no import file ${written} for ${dll}")
endif()
get_filename_component(wanted "${KOVRA_IMPORT}" ABSOLUTE)
if(written STREQUAL wanted)
  return()
endif()
get_filename_component(import_dir "${wanted}" DIRECTORY)
get_filename_component(import_name "${wanted}" NAME_WLE)
file(MAKE_DIRECTORY "${import_dir}")
file(RENAME "${written}" "${wanted}")
set(dll_beside "${import_dir}/${import_name}.dll")
if(NOT dll STREQUAL dll_beside)
  file(REMOVE "${dll_beside}")
  file(CREATE_LINK "${dll}" "${dll_beside}" SYMBOLIC)
endif()
