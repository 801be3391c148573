// The ten models compiled into the program, as the mesh builder reads them in place.
#pragma once

// One compiled-in model: the arrays that the mesh builder reads in place.
struct EmbeddedModel {
  const char *name;      // "fisu", ...
  const float *vertices; // 4 floats per vertex (x, y, z, 0)
  int vertex_count;
  const int *faces; // 3 vertex indices per triangle
  int triangle_count;
  const float *tex_coords; // 4 floats per vertex (u, v, 0, 0), or nullptr
  const int *neighbours;   // 3 triangle indices per triangle (-1 = open edge), or nullptr
};

// In load order: fisu, tuet, paamies1, paamies2, jeesus, risti, nero, kivet, paa, halli.
extern const EmbeddedModel embedded_models[10];
