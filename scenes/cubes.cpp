// Cube clusters: four blocks of gold cubes turning in a white haze before a panning desert.
#include "effects/screen.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"

#include <GL/gl.h>

// One block: cubes on a grid (the same values on x, y and z, in the block's space scaled by
// 4), turned about an axis through the block's place.
struct CubeBlock {
  Vec3 place;
  float degrees_per_pattern;
  Vec3 axis;
  float coordinates[4];
  int count; // values used of coordinates
};

static const CubeBlock cube_blocks[] = {
    {{128, 64, 0}, 90, {1, 1, 1}, {-6, -3, 0, 3}, 4},
    {{40, 64, 0}, -45, {1, 0, -1}, {-3, 0}, 2},
    {{-96, 0, 0}, -90, {1, 1, 1}, {-4.5f, -1.5f, 1.5f}, 3},
    {{-350, 32, 0}, 90, {-1, -1, 1}, {-6, -3, 0, 3}, 4},
};

static void draw_cube_block(const CubeBlock &block, float local_time) {
  glPushMatrix();
  glTranslatef(block.place.x, block.place.y, block.place.z);
  glRotatef(block.degrees_per_pattern * local_time, block.axis.x, block.axis.y, block.axis.z);
  glScalef(4, 4, 4);
  for (int k = 0; k < block.count; k++)
    for (int j = 0; j < block.count; j++)
      for (int i = 0; i < block.count; i++) {
        glPushMatrix();
        glTranslatef(block.coordinates[i], block.coordinates[j], block.coordinates[k]);
        draw_mesh(mesh_cube, 0);
        glPopMatrix();
      }
  glPopMatrix();
}

void scene_cubes(float local_time) {
  reset_render_state(&black);
  // A window two thirds as wide as the desert picture slides across it (edges stretched).
  draw_screen_quad(tex_desert1, 0.6f * (local_time - 1.5f), 0, 1, 0.6666667f, 1, 0, 1, RF_NO_DEPTH);

  // A very long lens tracking sideways, looking straight along +z.
  float xc = -525 * (local_time - 1.5f);
  look_at(Camera{xc, 0, -2048, 10}, Vec3{xc, 0, 0}, 0);

  bind_texture(tex_gold, 0);
  set_fog(white, 1000, 3000);
  for (const CubeBlock &block : cube_blocks)
    draw_cube_block(block, local_time);

  float canvas = saturate(local_time - 2);
  draw_frame_overlay(canvas * canvas, 0, 0, 0.85f);
}
