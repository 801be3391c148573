// Billboards oriented by the camera's right and up vectors, read from the modelview matrix.
#include "effects/sprites.h"
#include "render/apply.h"
#include "render/bind.h"

#include <GL/gl.h>
#include <cmath>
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

// Where a picture sits in its texture: the texture coordinates (s0, t0) + (s, t) * scale.
struct SpriteCell {
  float s0, t0, scale;
};

// Cell i of an atlas made by texture_atlas: a 2 x 2 grid, each picture a quarter cell in.
SpriteCell atlas_cell(int i) {
  return {(2 * (i % 2) + 0.5f) * 0.25f, (2 * (i / 2) + 0.5f) * 0.25f, 0.25f};
}

// The billboard's four corner texture coordinates, turned by angle degrees about the picture's
// centre as turn_texture turns them, then placed in the cell.
struct CornerCoords {
  float s[4], t[4];
};
CornerCoords turned_corners(float angle, SpriteCell cell) {
  static const float s0[4] = {0, 1, 1, 0}, t0[4] = {0, 0, 1, 1};
  float c = 1, n = 0;
  if (angle != 0) {
    float r = angle * 0.017453292519943295f;
    c = std::cos(r), n = std::sin(r);
  }
  CornerCoords out;
  for (int k = 0; k < 4; k++) {
    float x = s0[k] - 0.5f, y = t0[k] - 0.5f;
    out.s[k] = cell.s0 + (c * x - n * y + 0.5f) * cell.scale;
    out.t[k] = cell.t0 + (n * x + c * y + 0.5f) * cell.scale;
  }
  return out;
}

// The billboard as the two triangles its polygon makes, in the polygon's vertex order.
void billboard_triangles(const Corners &c, float x, float y, float z, const CornerCoords &tc) {
  const float corner[4][3] = {{x - c.sum.x, y - c.sum.y, z - c.sum.z},
                              {x + c.difference.x, y + c.difference.y, z + c.difference.z},
                              {x + c.sum.x, y + c.sum.y, z + c.sum.z},
                              {x - c.difference.x, y - c.difference.y, z - c.difference.z}};
  for (int k : {0, 1, 2, 0, 2, 3}) {
    glTexCoord2f(tc.s[k], tc.t[k]);
    glVertex3fv(corner[k]);
  }
}

} // namespace

void draw_point_sprites(PointSet *set, Texture **textures, int texture_count, float size,
                        float brightness, RenderFlags flags, const Texture *atlas) {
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
  if (texture_count == 1 || atlas) {
    // One draw for the whole set: a texture change between sprites would cost the renderer a
    // draw of its own per sprite.
    bind_texture(texture_count == 1 ? textures[0] : atlas, flags | RF_CLAMP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    turn_texture(0);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < set->count; i++) {
      float v = (set->value_flags & PS_BRIGHTNESS) ? set->values[i] * brightness : brightness;
      glColor4f(v, v, v, v);
      float angle = (set->value_flags & PS_ROTATION) ? set->values[i] * 360 : 0;
      SpriteCell cell = texture_count == 1 ? SpriteCell{0, 0, 1} : atlas_cell(i % texture_count);
      const float *p = set->positions + (std::size_t)i * 4;
      billboard_triangles(corners, p[0], p[1], p[2], turned_corners(angle, cell));
    }
    glEnd();
  } else {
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
