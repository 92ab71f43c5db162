# How CMake builds Fortran with Kovra's driver. KOVRA_EDITION (set by the toolchain file) is
# "unlocked" for kovra-unlocked, every option free, or "locked" for kovra, whose fixed settings
# leave some of these rules out.
#
# Every compile is one driver run on one source that writes the object CMake names. gfortran's own
# options reach it through -zbe: preprocessor definitions (their case kept), the flags of
# preprocessed sources, position-independent code.
get_filename_component(_kovra_share_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_kovra_quiet "-nco") # the option listing of every run would bury the build's own lines

# The driver links only objects named .obj, makes a library of an output named .lib, and gives a
# program without an extension the extension .exe.
set(CMAKE_Fortran_OUTPUT_EXTENSION .obj)
set(CMAKE_STATIC_LIBRARY_PREFIX_Fortran "")
set(CMAKE_STATIC_LIBRARY_SUFFIX_Fortran .lib)
set(CMAKE_EXECUTABLE_SUFFIX_Fortran .exe)

set(CMAKE_Fortran_DEFINE_FLAG "-zbe -D")
# One -zbe -I for each directory: -i takes one list, and the last -i would win where CMake gives
# two (Ninja adds the source's own directory when it compiles a preprocessed copy). The front end
# treats a passed -I like a directory of -i.
set(CMAKE_INCLUDE_FLAG_Fortran "-zbe -I")
set(CMAKE_Fortran_MODDIR_FLAG "-mod ")
set(CMAKE_Fortran_SUBMODULE_SEP "@")
set(CMAKE_Fortran_SUBMODULE_EXT ".smod")
set(CMAKE_Fortran_POSTPROCESS_FLAG "-zbe -fpreprocessed")
# Options, each a list of the driver's words.
set(CMAKE_Fortran_COMPILE_OPTIONS_PREPROCESS_ON -zbe -cpp)
set(CMAKE_Fortran_COMPILE_OPTIONS_PREPROCESS_OFF -zbe -nocpp)
set(CMAKE_Fortran_COMPILE_OPTIONS_PIC -zbe -fPIC)
set(CMAKE_Fortran_COMPILE_OPTIONS_PIE -zbe -fPIE)
unset(CMAKE_INCLUDE_SYSTEM_FLAG_Fortran) # gfortran finds no module file along -isystem

# Linking goes through the driver, which knows no linker options of the system compilers.
foreach(_kovra_var
    CMAKE_Fortran_LINK_OPTIONS_PIE CMAKE_Fortran_LINK_OPTIONS_NO_PIE
    CMAKE_SHARED_LIBRARY_CREATE_Fortran_FLAGS CMAKE_SHARED_LIBRARY_LINK_Fortran_FLAGS
    CMAKE_SHARED_LIBRARY_RUNTIME_Fortran_FLAG CMAKE_SHARED_LIBRARY_RUNTIME_Fortran_FLAG_SEP
    CMAKE_SHARED_LIBRARY_RPATH_LINK_Fortran_FLAG CMAKE_SHARED_LIBRARY_SONAME_Fortran_FLAG
    CMAKE_EXECUTABLE_RUNTIME_Fortran_FLAG CMAKE_EXECUTABLE_RUNTIME_Fortran_FLAG_SEP
    CMAKE_EXECUTABLE_RPATH_LINK_Fortran_FLAG CMAKE_EXE_EXPORTS_Fortran_FLAG
    CMAKE_SHARED_MODULE_CREATE_Fortran_FLAGS CMAKE_Fortran_LINK_WHAT_YOU_USE_FLAG)
  set(${_kovra_var} "")
endforeach()

set(CMAKE_Fortran_CREATE_STATIC_LIBRARY
  "<CMAKE_COMMAND> -E rm -f <TARGET>"
  "<CMAKE_Fortran_COMPILER> ${_kovra_quiet} <OBJECTS> -out <TARGET>")
set(CMAKE_Fortran_LINK_EXECUTABLE
  "<CMAKE_Fortran_COMPILER> ${_kovra_quiet} <FLAGS> <CMAKE_Fortran_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -out <TARGET> <LINK_LIBRARIES>")

if(KOVRA_EDITION STREQUAL "unlocked")
  set(CMAKE_Fortran_COMPILE_OBJECT
    "<CMAKE_Fortran_COMPILER> ${_kovra_quiet} -c <SOURCE> -o <OBJECT> <DEFINES> <INCLUDES> <FLAGS>")
  # For Ninja's module scanning: gfortran's preprocessor writes the source to scan.
  set(CMAKE_Fortran_PREPROCESS_SOURCE
    "<CMAKE_Fortran_COMPILER> ${_kovra_quiet} -c <SOURCE> -o <PREPROCESSED_SOURCE> <DEFINES> <INCLUDES> <FLAGS> -zbe -cpp -zbe -E")
  set(CMAKE_Fortran_CREATE_PREPROCESSED_SOURCE "${CMAKE_Fortran_PREPROCESS_SOURCE}")
  set(CMAKE_Fortran_FORMAT_FIXED_FLAG "-fix")

  # A DLL comes with its import file (d.dll, d.imp), and programs are linked with the import file,
  # as on Windows. CMake then places the DLL with the programs and the import file with the
  # libraries; kovra-import.cmake puts the import file where CMake wants it.
  set(CMAKE_IMPORT_LIBRARY_PREFIX "")
  set(CMAKE_IMPORT_LIBRARY_SUFFIX .imp)
  set(CMAKE_SHARED_LIBRARY_PREFIX_Fortran "")
  set(CMAKE_SHARED_LIBRARY_SUFFIX_Fortran .dll)
  set(CMAKE_SHARED_LIBRARY_Fortran_FLAGS "") # CMAKE_Fortran_COMPILE_OPTIONS_PIC
  set(CMAKE_Fortran_CREATE_SHARED_LIBRARY
    "<CMAKE_Fortran_COMPILER> ${_kovra_quiet} -dll <LANGUAGE_COMPILE_FLAGS> <LINK_FLAGS> <OBJECTS> -out <TARGET> <LINK_LIBRARIES>"
    "<CMAKE_COMMAND> -DKOVRA_DLL=<TARGET> -DKOVRA_IMPORT=<TARGET_IMPLIB> -P \"${_kovra_share_dir}/kovra-import.cmake\"")
  set(CMAKE_Fortran_CREATE_SHARED_MODULE "${CMAKE_Fortran_CREATE_SHARED_LIBRARY}")

  # The build types in the driver's switches. -g alone compiles without optimisation, so an
  # optimised build with debugging information asks gfortran for it.
  string(APPEND CMAKE_Fortran_FLAGS_DEBUG_INIT " -g")
  string(APPEND CMAKE_Fortran_FLAGS_RELEASE_INIT " -o3")
  string(APPEND CMAKE_Fortran_FLAGS_RELWITHDEBINFO_INIT " -o2 -zbe -g")
  string(APPEND CMAKE_Fortran_FLAGS_MINSIZEREL_INIT " -o1 -zbe -Os")
  return()
endif()

# The locked edition. It names no object (-o is fixed): kovra-compile.sh compiles a copy of the
# source beside the object and renames what the driver wrote.
set(_kovra_compile "sh \"${_kovra_share_dir}/kovra-compile.sh\" <CMAKE_Fortran_COMPILER>")
set(CMAKE_Fortran_COMPILE_OBJECT
  "${_kovra_compile} <SOURCE> <OBJECT> <DEFINES> <INCLUDES> <FLAGS>")
set(CMAKE_Fortran_PREPROCESS_SOURCE
  "${_kovra_compile} <SOURCE> <PREPROCESSED_SOURCE> <DEFINES> <INCLUDES> <FLAGS> -zbe -cpp -zbe -E")
set(CMAKE_Fortran_CREATE_PREPROCESSED_SOURCE "${CMAKE_Fortran_PREPROCESS_SOURCE}")
# One module directory for every target, so that targets find each other's modules without
# include directories.
if(NOT DEFINED CMAKE_Fortran_MODULE_DIRECTORY AND NOT CMAKE_IN_TRY_COMPILE)
  set(CMAKE_Fortran_MODULE_DIRECTORY "${CMAKE_BINARY_DIR}/modules")
endif()

if(NOT CMAKE_IN_TRY_COMPILE)
  message(STATUS "Kovra: kovra compiles with this edition's fixed settings (implicit none, "
                 "run-time checks, traps, -g, -o0), whatever the build type; it builds no shared "
                 "library (-dll), takes no include directory (-i) and no fixed form for "
                 "free-form file names (-fix). kovra-unlocked.cmake has every option free.")
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _kovra_refuse_what_is_fixed)
endif()

# True when the target compiles at least one Fortran source.
function(_kovra_has_fortran target result)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.([^./]+)$")
      if(CMAKE_MATCH_1 IN_LIST CMAKE_Fortran_SOURCE_FILE_EXTENSIONS)
        set(${result} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

function(_kovra_targets_of directory result)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _kovra_targets_of("${subdirectory}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# What this edition cannot build ends the configuration, naming each target and why.
function(_kovra_refuse_what_is_fixed)
  _kovra_targets_of("${CMAKE_SOURCE_DIR}" targets)
  set(problems "")
  foreach(target IN LISTS targets)
    _kovra_has_fortran(${target} fortran)
    if(NOT fortran)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      string(APPEND problems "\n  ${target}: a shared library (-dll is fixed off)")
    endif()
    get_target_property(includes ${target} INCLUDE_DIRECTORIES)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      if(TARGET ${library})
        get_target_property(more ${library} INTERFACE_INCLUDE_DIRECTORIES)
        if(more)
          list(APPEND includes ${more})
        endif()
      endif()
    endforeach()
    list(FILTER includes EXCLUDE REGEX "-NOTFOUND$")
    if(includes)
      string(APPEND problems "\n  ${target}: include directories ${includes} (-i has no value)")
    endif()
    get_target_property(format ${target} Fortran_FORMAT)
    if(format STREQUAL "FIXED")
      string(APPEND problems "\n  ${target}: Fortran_FORMAT FIXED (-fix is fixed off)")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Kovra: kovra's fixed settings cannot build these targets:${problems}\n"
                        "Use kovra-unlocked.cmake, which has every option free.")
  endif()
endfunction()
