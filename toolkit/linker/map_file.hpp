#pragma once
// The map file: the one ld writes, naming the output as the user named it (ld only ever sees
// its temporary name), with the public-symbol list that -publist, -mapnames and -mapwidth ask
// for.
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

struct PublicSymbol {
    unsigned long long address = 0;
    std::string name;
};

// How the public symbols are listed: -publist byname, byvalue, both or none; -mapnames n cuts
// names to n characters, -mapwidth n lines to n characters (0: no limit).
struct MapLayout {
    bool by_name = false;
    bool by_value = false;
    int name_width = 0;
    int line_width = 0;
};

// The layout the switches' texts ask for; a text that means nothing gets a warning in `problems`
// and leaves its part of the layout as it was.
MapLayout map_layout(const std::string& publist, const std::string& map_names,
                     const std::string& map_width, std::vector<std::string>& problems);

// The global symbols a linked file defines, as nm lists them; nothing when nm fails.
std::optional<std::vector<PublicSymbol>> public_symbols(const std::string& nm,
                                                        const std::string& linked_file);

// ld's map with every mention of the temporary output replaced by the output's name, then the
// public-symbol lists of the layout.
std::string finished_map(std::string ld_map, const std::string& temporary_output,
                         const std::string& output, std::vector<PublicSymbol> symbols,
                         const MapLayout& layout);

} // namespace toolkit
