// Where the data files are read from.
#pragma once
#include <string>

// Picks the data folder: the override if given, else ./data, beside the executable, the share
// folder; "data" when none of them exists (so messages name data/<file>).
void choose_data_dir(const std::string &override_dir, const char *argv0);
std::string data_path(const char *file); // folder + "/" + file
