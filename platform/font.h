// Outline glyphs of a heavy sans-serif face as extruded GL display lists.
#pragma once

// Compiles list_base + code for codes 0..254 (code 255 stays empty): front cap at z = 0, back
// cap at z = -depth, side walls between, em height 1, each list ending with the pen moved by
// its advance. Fills advances[0..255] in em units. False when no font can be loaded.
bool platform_build_outline_font(unsigned list_base, float depth, float advances[256]);
