// The meshes and clouds made from the compiled-in models and pictures.
#include "base/base.h"
#include "geometry/assets.h"
#include "geometry/cloud_images.h"
#include "geometry/embedded_models.h"
#include "geometry/points.h"

#include <cstring>

const bool embedded_data_built = true;

void build_embedded_models() {
  for (int i = 0; i < MODEL_COUNT; i++) {
    const EmbeddedModel &m = embedded_models[i];
    const ModelEntry &e = model_table[i];
    // The generator and this table are kept apart; a reordering must not swap meshes.
    if (std::strcmp(m.name, e.name) != 0)
      fatal_error(std::string("Compiled-in model ") + m.name + " is not " + e.name);
    *e.target = build_mesh(m.faces, m.vertices, m.tex_coords, m.neighbours, m.vertex_count,
                           m.triangle_count, e.flags, m.name);
  }
}

void build_embedded_clouds(float *points, float *values) {
  make_clouds(cloud_image_a, cloud_image_b, points, values);
}
