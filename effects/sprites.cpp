// Billboards oriented by the camera's right and up vectors, read from the modelview matrix.
#include "effects/sprites.h"
#include "render/apply.h"
#include "render/bind.h"

#include <GL/gl.h>
#include <cstddef>
#include <vector>

namespace {

// The two corner offsets (R + U)h and (R - U)h; the other two are their negatives.
struct Corners {
  Vec3 sum, difference;
};

// R and U are the first two rows of the modelview's rotation part, not normalised.
Corners camera_corners(float size) {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  Vec3 r = {m[0], m[4], m[8]}, u = {m[1], m[5], m[9]};
  return {{(r.x + u.x) * size, (r.y + u.y) * size, (r.z + u.z) * size},
          {(r.x - u.x) * size, (r.y - u.y) * size, (r.z - u.z) * size}};
}

void sprite_depth(RenderFlags flags) {
  if (flags & RF_NO_DEPTH) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask((flags & RF_NO_DEPTH_WRITE) ? GL_FALSE : GL_TRUE);
  }
}

// Texture coordinates turned by angle degrees about the texture's centre.
void turn_texture(float angle) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glRotatef(angle, 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
}

void billboard(const Corners &c, float x, float y, float z) {
  glBegin(GL_POLYGON);
  glTexCoord2f(0, 0);
  glVertex3f(x - c.sum.x, y - c.sum.y, z - c.sum.z);
  glTexCoord2f(1, 0);
  glVertex3f(x + c.difference.x, y + c.difference.y, z + c.difference.z);
  glTexCoord2f(1, 1);
  glVertex3f(x + c.sum.x, y + c.sum.y, z + c.sum.z);
  glTexCoord2f(0, 1);
  glVertex3f(x - c.difference.x, y - c.difference.y, z - c.difference.z);
  glEnd();
}

} // namespace

void draw_point_sprites(PointSet *set, Texture **textures, int texture_count, float size,
                        float brightness, RenderFlags flags) {
  // Without a texture to cycle through there is nothing to draw.
  if (texture_count < 1)
    return;
  Corners corners = camera_corners(size);
  save_render_state();
  sprite_depth(flags);
  apply_blend_full(flags);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  for (int i = 0; i < set->count; i++) {
    bind_texture(textures[i % texture_count], flags | RF_CLAMP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    float v = (set->value_flags & PS_BRIGHTNESS) ? set->values[i] * brightness : brightness;
    glColor4f(v, v, v, v);
    turn_texture((set->value_flags & PS_ROTATION) ? set->values[i] * 360 : 0);
    const float *p = set->positions + (std::size_t)i * 4;
    billboard(corners, p[0], p[1], p[2]);
  }
  polygon_count += set->count / 2;
  vertex_count += set->count;
  restore_render_state();
}

void draw_sprite(const Vec3 *position, Texture *texture, float size, float brightness, float turns,
                 RenderFlags flags) {
  Corners corners = camera_corners(size);
  save_render_state();
  sprite_depth(flags);
  apply_blend_full(flags);
  bind_texture(texture, flags);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glColor4f(brightness, brightness, brightness, brightness);
  turn_texture(turns * 360);
  billboard(corners, position->x, position->y, position->z);
  polygon_count += 2;
  vertex_count += 4;
  restore_render_state();
}

void draw_facing_sprites(Mesh *mesh, Texture **textures, int texture_count, const Vec3 *direction,
                         int max_points, float threshold, int stride, float size, float brightness,
                         RenderFlags flags) {
  std::vector<float> points((std::size_t)(max_points > 0 ? max_points : 0) * 4);
  std::vector<float> weights(max_points > 0 ? max_points : 0);
  Vec3 d = *direction;
  save_render_state();
  int n = 0;
  // A threshold of 1 or more takes nothing: no unit normal lies beyond it, and the weight
  // would divide by zero.
  if (threshold < 1 && stride > 0) {
    for (int i = 0; i < mesh->num_vertices; i += stride) {
      vec3_normalize(&d);
      float dot = vec3_dot(d, vertex_position(mesh->normals, i));
      if (n < max_points && dot > threshold) {
        Vec3 p = vertex_position(mesh->vertices, i);
        points[n * 4 + 0] = p.x;
        points[n * 4 + 1] = p.y;
        points[n * 4 + 2] = p.z;
        points[n * 4 + 3] = 1;
        weights[n] = (dot - threshold) / (1 - threshold);
        n++;
      }
    }
  }
  PointSet *set = make_point_set(points.data(), weights.data(), n, PS_BRIGHTNESS);
  draw_point_sprites(set, textures, texture_count, size, brightness, flags);
  delete[] set->positions;
  delete[] set->values;
  delete set;
  restore_render_state();
}
