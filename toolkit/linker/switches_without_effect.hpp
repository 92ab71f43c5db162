#pragma once
// The linker switches that the user gave and that change nothing on Linux.
#include <string>
#include <vector>

#include "linker/link_request.hpp"

namespace toolkit {

// From the lines the linker ignores: the driver writes none of these switches for reasons of its
// own, except the memory sizes of DOS targets, which are named only when they differ from the
// driver's defaults. -mapnames and -mapwidth are named when no map is written. Each switch once,
// as "-name".
std::vector<std::string> linker_switches_without_effect(const LinkRequest& request);

// The switch that made the driver name a run-time library of a Windows GUI kit (winter.lib:
// -wisk; zisk.lib, ziskw.lib: -zisk), "" for any other library.
std::string kit_switch(const std::string& library);

} // namespace toolkit
