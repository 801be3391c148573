// Where the data files are read from.
#pragma once
#include <string>

// Picks the data folder: the override if given, else ./data, beside the executable, then
// PREFIX/share/velk/data for an executable in PREFIX/bin. False when none of them exists; the
// folder is then "data" (so messages name data/<file>).
bool choose_data_dir(const std::string &override_dir, const char *argv0);
const std::string &data_folders_tried(); // the folders looked in, after a false choose_data_dir
std::string data_path(const char *file); // folder + "/" + file
