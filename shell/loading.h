// The loading screen and the outline-font text it and the info overlay draw with.
#pragma once

extern unsigned font_base;       // first of 256 display lists, one per character code
extern float glyph_advance[256]; // advance of each code in em units (255: 0)
extern int loading_calls;        // loading_step calls so far
extern float loading_phase;      // sway of the loading text, +0.1 per drawn frame

// Font and text
void create_outline_font();         // fatal when no outline font can be found
float text_width(const char *text); // sum of the advances
void draw_text(const char *text);   // centred, about 1 unit high, in the current frame

// One loading-screen frame (nothing once the music has started); base/'s loading_step calls it
void draw_loading_frame();
