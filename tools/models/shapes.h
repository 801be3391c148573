// The ten compiled-in models: their targets and the distance fields that shape them.
#pragma once

#include "mesh.h"

#include "geometry/asset_list.h"

struct ModelRecipe {
  const char *name;
  int vertices;
  int triangles;
  bool tex_coords;
  bool neighbours;
  bool closed;
  Box extent;
};

#define MODEL_COUNT_ONE(...) +1
constexpr int kModelCount = 0 VELK_MODELS(MODEL_COUNT_ONE); // the program's list of models
// In load order.
extern const ModelRecipe model_recipes[kModelCount];

// Builds model i of model_recipes: sized to its extent, with texture coordinates if it has them.
TriMesh build_model(int i);
