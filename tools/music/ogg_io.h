// Ogg Vorbis files: writing the rendered piece and reading it back.
#pragma once

#include "synth.h"

#include <string>

// What a decoded file holds besides its samples.
struct OggInfo {
  int rate = 0;
  int channels = 0;
  long long frames = 0;
};

// Files
bool ogg_write(const std::string &path, const Stereo &s, float quality); // VBR at that quality
bool ogg_read(const std::string &path, Stereo &s, OggInfo &info);        // mono is duplicated
