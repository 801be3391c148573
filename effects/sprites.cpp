// Billboards oriented by the camera's right and up vectors, read from the modelview matrix.
#include "effects/sprites.h"
#include "render/apply.h"
#include "render/bind.h"

#include <GL/gl.h>
#include <algorithm>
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

// Texture coordinates turned by angle degrees about the texture's centre.
void turn_texture(float angle) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glRotatef(angle, 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
}

// The corner of the billboard at texture coordinates (s, t) of the square: p + (s + t - 1)(R + U)h
// + (s - t)(R - U)h, so the whole square's corners are exactly p - sum, p + difference, p + sum
// and p - difference.
void billboard_corner(const Corners &c, float x, float y, float z, float s, float t, float out[3]) {
  float a = s + t - 1, b = s - t;
  out[0] = x + a * c.sum.x + b * c.difference.x;
  out[1] = y + a * c.sum.y + b * c.difference.y;
  out[2] = z + a * c.sum.z + b * c.difference.z;
}

// The box's corners in the polygon's order: (s0, t0), (s1, t0), (s1, t1), (s0, t1).
const int box_s[4] = {0, 2, 2, 0}, box_t[4] = {1, 1, 3, 3};

// The part of the billboard between texture coordinates (s0, t0) and (s1, t1).
void billboard(const Corners &c, float x, float y, float z, const float box[4]) {
  glBegin(GL_POLYGON);
  for (int k = 0; k < 4; k++) {
    float corner[3];
    billboard_corner(c, x, y, z, box[box_s[k]], box[box_t[k]], corner);
    glTexCoord2f(box[box_s[k]], box[box_t[k]]);
    glVertex3fv(corner);
  }
  glEnd();
}

// Whether texels outside a texture's lit box may be left undrawn: black adds nothing under
// the additive and screen blends, and no depth is written. A repeating texture would bring
// lit texels in from the far edge, so it must be clamped.
bool crops_to_lit(const Texture *texture, RenderFlags flags) {
  RenderFlags mode = blend_mode(flags);
  bool writes_depth = !(flags & (RF_NO_DEPTH | RF_NO_DEPTH_WRITE));
  bool clamped = ((flags | texture->flags) & RF_CLAMP) != 0;
  return (mode == RF_ADDITIVE || mode == RF_SCREEN) && !writes_depth && clamped;
}

// The drawn box for a texture: its lit box, or for a turned sprite the square around the
// centre that holds the lit box in every turn.
void drawn_box(const Texture *texture, bool crop, bool turned, float box[4]) {
  const float whole[4] = {0, 0, 1, 1};
  const float *lit = crop ? texture->lit : whole;
  if (!turned) {
    for (int k = 0; k < 4; k++)
      box[k] = lit[k];
    return;
  }
  float r = 0;
  for (float s : {lit[0], lit[2]})
    for (float t : {lit[1], lit[3]})
      r = std::max(r, std::sqrt((s - 0.5f) * (s - 0.5f) + (t - 0.5f) * (t - 0.5f)));
  if (!crop || r >= 0.5f) {
    for (int k = 0; k < 4; k++)
      box[k] = whole[k];
    return;
  }
  box[0] = box[1] = 0.5f - r;
  box[2] = box[3] = 0.5f + r;
}

// Where a picture sits in its texture: the texture coordinates (s0, t0) + (s, t) * scale.
struct SpriteCell {
  float s0, t0, scale;
};

// Cell i of an atlas made by texture_atlas: a 2 x 2 grid, each picture a quarter cell in.
SpriteCell atlas_cell(int i) {
  return {(2 * (i % 2) + 0.5f) * 0.25f, (2 * (i / 2) + 0.5f) * 0.25f, 0.25f};
}

// The four corner texture coordinates of the box's part of the billboard, turned by angle
// degrees about the picture's centre as turn_texture turns them, then placed in the cell.
struct CornerCoords {
  float s[4], t[4];
};
CornerCoords turned_corners(float angle, SpriteCell cell, const float box[4]) {
  const float s0[4] = {box[0], box[2], box[2], box[0]}, t0[4] = {box[1], box[1], box[3], box[3]};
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

// The box's part of the billboard as the two triangles its polygon makes, in the polygon's
// vertex order.
void billboard_triangles(const Corners &c, float x, float y, float z, const CornerCoords &tc,
                         const float box[4]) {
  float corner[4][3];
  for (int k = 0; k < 4; k++)
    billboard_corner(c, x, y, z, box[box_s[k]], box[box_t[k]], corner[k]);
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
  apply_depth_test(flags);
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
    // The atlas has no lit box of its own cells: its sprites are drawn whole.
    float box[4];
    drawn_box(textures[0], texture_count == 1 && crops_to_lit(textures[0], flags | RF_CLAMP),
              (set->value_flags & PS_ROTATION) != 0, box);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < set->count; i++) {
      float v = (set->value_flags & PS_BRIGHTNESS) ? set->values[i] * brightness : brightness;
      glColor4f(v, v, v, v);
      float angle = (set->value_flags & PS_ROTATION) ? set->values[i] * 360 : 0;
      SpriteCell cell = texture_count == 1 ? SpriteCell{0, 0, 1} : atlas_cell(i % texture_count);
      const float *p = set->positions + (std::size_t)i * 4;
      billboard_triangles(corners, p[0], p[1], p[2], turned_corners(angle, cell, box), box);
    }
    glEnd();
  } else {
    for (int i = 0; i < set->count; i++) {
      Texture *texture = textures[i % texture_count];
      bind_texture(texture, flags | RF_CLAMP);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      float v = (set->value_flags & PS_BRIGHTNESS) ? set->values[i] * brightness : brightness;
      glColor4f(v, v, v, v);
      turn_texture((set->value_flags & PS_ROTATION) ? set->values[i] * 360 : 0);
      const float *p = set->positions + (std::size_t)i * 4;
      float box[4];
      drawn_box(texture, crops_to_lit(texture, flags | RF_CLAMP),
                (set->value_flags & PS_ROTATION) != 0, box);
      billboard(corners, p[0], p[1], p[2], box);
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
  apply_depth_test(flags);
  apply_blend_full(flags);
  bind_texture(texture, flags);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glColor4f(brightness, brightness, brightness, brightness);
  turn_texture(turns * 360);
  float box[4];
  drawn_box(texture, crops_to_lit(texture, flags), turns != 0, box);
  billboard(corners, position->x, position->y, position->z, box);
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
