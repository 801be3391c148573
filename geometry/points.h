// Point sets for the sprite drawer, and the two point clouds read out of grey pictures.
#pragma once

// How the sprite drawer uses a set's values.
const int PS_BRIGHTNESS = 0x2; // scales each sprite's colour and alpha
const int PS_ROTATION = 0x4;   // turns each sprite by value x 360 degrees

struct PointSet {
  float *positions; // count x (x, y, z, 1)
  float *values;    // count values, or nullptr when value_flags is 0
  int count;
  int value_flags;
};

// The clouds made at load time; the *_copy sets are rewritten by the scene that animates them.
extern PointSet *cloud_a, *cloud_a_copy, *cloud_a200, *cloud_a300;
extern PointSet *cloud_b, *cloud_b_copy;

// Copies count points (4 floats each, w ignored) and, with value flags, count values; draws
// one loading frame
PointSet *make_point_set(const float *points, const float *values, int count, int value_flags);

// Cloud rules: append the accepted samples of a picture to points (4 floats each) and values,
// one demo_rand() draw per accepted sample; return how many were accepted
int cloud_from_picture_a(const unsigned char *picture_128x128, float *points, float *values);
int cloud_from_picture_b(const unsigned char *picture_64x64, float *points, float *values);
// Both clouds and their six point sets, A first; points and values are scratch room for 65536
void make_clouds(const unsigned char *picture_a, const unsigned char *picture_b, float *points,
                 float *values);
