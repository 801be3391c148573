// Stand-ins for a build configured without the data generators (VELK_BUILD_DATA=OFF): such a
// build has no compiled-in models or pictures, so those meshes and clouds stay null.
#include "geometry/assets.h"

const bool embedded_data_built = false;

void build_embedded_models() {}

void build_embedded_clouds(float *, float *) {}
