/*
 * Supplies the names the steps build command lines, file names and messages from, as inline
 * constexpr values that every including file shares without separate definitions. The tool names
 * are taken from the protocol header, so the driver and that header use the same words.
 */
#pragma once
// The driver's fixed file, tool and switch names.
#include "protocol/tool_protocol.hpp"

// Tools.
using protocol::BINDER;
using protocol::DEBUGGER;
using protocol::FRONT_END;
using protocol::FRONT_END_DEBUG;
using protocol::IMPLIB_TOOL;
using protocol::LIB_TOOL;
using protocol::LIBRARY_MANAGER;
using protocol::LINKER;
using protocol::RESOURCE_COMPILER;
using protocol::RESOURCE_CONVERTER;

// Extensions.
inline constexpr const char* EXT_ASM = "asm";
// Each extension is written without a leading dot.
inline constexpr const char* EXT_EXE = "exe";
inline constexpr const char* EXT_OBJ = "obj";
inline constexpr const char* EXT_LIB = "lib";
inline constexpr const char* EXT_MOD = "mod";
inline constexpr const char* EXT_LST = "lst";
inline constexpr const char* EXT_DLL = "dll";
inline constexpr const char* EXT_RC = "rc";
inline constexpr const char* EXT_RES = "res";
inline constexpr const char* EXT_DEF = "def";
inline constexpr const char* EXT_EXPORT_LIST = "xp$";
inline constexpr const char* EXT_IMPORT_FRAGMENT = "im$";
inline constexpr const char* EXT_DEF_FRAGMENT = "de$";
inline constexpr const char* EXT_IMP = "imp";

// Files.
inline constexpr const char* FIG_FILE = "kovra.fig";
inline constexpr const char* DOS_STARTUP_OBJECT = "kovinit.obj";
inline constexpr const char* WINDOWS_STARTUP_OBJECT = "kovinitw.obj";
inline constexpr const char* TRACE_OBJECT = "zfsold.obj";
inline constexpr const char* ZISK_WINDOWS_OBJECT = "ziskw.obj";
inline constexpr const char* BINDER_FILE = "vmmdrvb.exp";
inline constexpr const char* DOS_STUB = "gotntvm";
inline constexpr const char* WINDOWS_STUB = "zfdummy.exe";

// Library switches and libraries.
inline constexpr const char* LIB_ZISK = "-lib zisk.lib";
// Each LIB_ value is a whole switch followed by its library names, so one value can add several
// libraries; the LIBRARY_ values below are bare file names with no switch.
inline constexpr const char* LIB_IMPORTS = "-lib import1.lib import2.lib import3.lib";
inline constexpr const char* LIB_KOVRAW = "-lib kovraw.lib";
inline constexpr const char* LIB_KOVRAWIO = "-lib kovrawio.lib";
inline constexpr const char* LIB_ZF90WIOD = "-lib zf90wiod.lib";
inline constexpr const char* LIB_ZISKW = "-lib ziskw.lib";
inline constexpr const char* LIB_WINTER = "-lib winter.lib";
inline constexpr const char* LIBRARY_KOVRA = "kovra.lib";
inline constexpr const char* LIBRARY_DOSX = "dosx.lib";

// Switch prefixes and the argument-file prefix.
inline constexpr const char* SWITCH_LIB = "-lib ";
// Each switch prefix ends in a blank so a name can be appended at once; ARGFILE_PREFIX has no
// blank because rest_of_command_line in callsys.cpp joins it directly to the argument file's name.
inline constexpr const char* SWITCH_EXE = "-exe ";
inline constexpr const char* SWITCH_MAP = "-map ";
inline constexpr const char* SWITCH_STUB = "-stub ";
inline constexpr const char* ARGFILE_PREFIX = "@";

// Memory and stack defaults.
inline constexpr const char* DEFAULT_MAXDATA = "0";
// The defaults are kept as text, so they go onto a command line exactly as written, suffix
// included.
inline constexpr const char* DEFAULT_MINREAL = "0h";
inline constexpr const char* DEFAULT_MAXREAL = "ffffh";
inline constexpr const char* DEFAULT_STACK = "20000h";

// Response files.
inline constexpr char COMMENT_CHAR = '#';

// Messages shared by the switch parser and the steps that read switches and suboption lists.
inline constexpr const char* MSG_INVALID_SWITCH = "Invalid switch";
// The %s is filled by format_message; the keyword text is only ever an argument, never part of the
// format.
inline constexpr const char* MSG_INCOMPLETE_KEYWORD = "Incomplete suboption keyword %s";
// One message with no arguments, split over two source lines.
inline constexpr const char* MSG_KEYWORD_PAIRS_REQUIRED =
    "Suboption list must contain keyword=arg pairs";

// Messages shared by several steps.
inline constexpr const char* MSG_WINDOWS_INCOMPATIBLE =
    "-%s switch incompatible with -win switch, ignoring";
