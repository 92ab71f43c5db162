#pragma once
// Temporary files: made under unique names, removed at exit; stale working files removed before
// the front end runs.
#include <string>

std::string make_temp_file();
void delete_temp_file(std::string& name);
void predelete_working_file(std::string& name);
