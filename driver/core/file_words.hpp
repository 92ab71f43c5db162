#pragma once
// Sorting the file words of the command text into the lists of the build, by extension.
#include <string>

// Sources, objects, libraries, import definitions and resources each go to their own list after
// their checks; a .mod file is refused.
void sort_file_word(const std::string& word);
