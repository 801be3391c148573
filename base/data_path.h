// Where the data files are read from.
#pragma once
#include <string>
#include <vector>

// Picks the data folder: the override if given, else the first of ./data, data/ beside the
// executable and PREFIX/share/velk/data (for an executable in PREFIX/bin) that holds every file
// of needed. False when none of them does; the folder is then "data" (so messages name
// data/<file>).
bool choose_data_dir(const std::string &override_dir, const char *argv0,
                     const std::vector<std::string> &needed = {});
// The folders looked in after a false choose_data_dir, each one that exists with a file it lacks
const std::string &data_folders_tried();
std::string data_path(const char *file); // folder + "/" + file
