#pragma once
// Temporary files: made under unique names, removed at exit; stale working files removed before
// the front end runs.
#include <string>
#include <string_view>

#include "host/outcome.hpp"
#include "support/vlist.hpp"

// A new temporary file holding the contents, written once through the descriptor that created
// it. A failed write is fatal: the message (one %s, "Error writing %s" by default) names the file
// and the system's reason. Gives back the file's name.
Outcome<std::string> make_temp_file(std::string_view contents = {},
                                    std::string_view write_failure = {});
void delete_temp_file(std::string& name);
// Prints the -verbose line of delete_temp_file and removes nothing.
void name_temp_file(const std::string& name);
// Removes the files the front end will write, so that a stale one is never taken for new; a file
// that cannot be removed is fatal. One directory listing per directory stands in for a removal per
// name: a file the listing shows absent needs none. Without remove only the -verbose lines are
// printed.
Outcome<> predelete_working_files(VList& names, bool remove);
