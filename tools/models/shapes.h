// The ten compiled-in models: their targets and the distance fields that shape them.
#pragma once

#include "mesh.h"

struct ModelRecipe {
  const char *name;
  int vertices;
  int triangles;
  bool tex_coords;
  bool neighbours;
  bool closed;
  Box extent;
};

constexpr int kModelCount = 10;
// In load order.
extern const ModelRecipe model_recipes[kModelCount];

// Builds model i of model_recipes: sized to its extent, with texture coordinates if it has them.
TriMesh build_model(int i);
