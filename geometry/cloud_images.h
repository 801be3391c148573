// Grey pictures compiled into the program, from which the two point clouds are derived.
#pragma once

// 128 x 128 grey levels, first row first: a bust in hard light and shadow on a faint wall.
extern const unsigned char cloud_image_a[128 * 128];
// 64 x 64 grey levels, first row first: a line drawing of an eye, black strokes on white.
extern const unsigned char cloud_image_b[64 * 64];
