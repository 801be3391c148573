// Camera-facing textured squares: whole point sets, single sprites, glints on facing vertices.
#pragma once
#include "geometry/mesh.h"
#include "geometry/points.h"
#include "render/flags.h"
#include "render/state.h"

struct Texture;

// Each reads the camera's right and up vectors from the modelview on entry, so call them after
// the camera and any model transformation are set. The render state comes back afterwards; the
// blend factors keep the flags' choice.

// One billboard per point; point i takes textures[i % texture_count]. One texture, or an atlas
// of the textures made by texture_atlas, draws the whole set at once; without, one per point
void draw_point_sprites(PointSet *set, Texture **textures, int texture_count, float size,
                        float brightness, RenderFlags flags, const Texture *atlas = nullptr);
// One billboard at a position, its texture turned by whole turns
void draw_sprite(const Vec3 *position, Texture *texture, float size, float brightness, float turns,
                 RenderFlags flags);
// Glints on every stride-th vertex whose normal faces the direction more than the threshold
void draw_facing_sprites(Mesh *mesh, Texture **textures, int texture_count, const Vec3 *direction,
                         int max_points, float threshold, int stride, float size, float brightness,
                         RenderFlags flags);
