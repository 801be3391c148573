// Depth-of-field blur of a read-back frame: each pixel spread over a disc that grows with its
// distance from a fixed focal depth, in 16.16 fixed point.
#pragma once

// The disc of one pixel
float dof_radius(float depth); // 1 at the focal depth .. 9 near; depth 0 = near, 1 = far plane
float dof_area(float radius);  // 0.75 pi r^2, what every weight is divided by

// The blur. rgb and out hold width * height * 3 bytes, depth width * height floats, rows in the
// same order; out may not alias rgb.
void dof_blur_reference(const unsigned char *rgb, const float *depth, int width, int height,
                        unsigned char *out); // plain: every channel and offset, for tests
void dof_blur(const unsigned char *rgb, const float *depth, int width, int height,
              unsigned char *out); // the one the show uses: two threads, the same bytes
