// The flare's four generated pictures: a rayed glow and three ghosts, entries 0..3 of flare_tex.
#pragma once

void make_flare_textures();                                // entries 0..3 of flare_tex
void flare_texture_pixels(int entry, unsigned char *rgba); // 512x512 (entry 0) or 128x128
