// Six views from the reflective object, redrawn as a mirrored sphere-map disc into rt_reflection.
#include "effects/environment.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/quad.h"
#include "geometry/mesh.h"
#include "render/apply.h"
#include "render/bind.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <vector>

const CaptureView capture_views[6] = {
    {0, 1, 0, 0},    // forward
    {90, -1, 0, 0},  // up
    {90, 1, 0, 0},   // down
    {90, 0, -1, 0},  // left
    {90, 0, 1, 0},   // right
    {180, -1, 0, 0}, // back, upside down
};

namespace {

// The disc's polygons as triangles, each vertex s, t, x, y, z. The geometry never changes,
// so it is worked out once, and each view is one draw rather than one per polygon.
typedef std::vector<float> DiscPart;

// One corner of the disc: the view's texture coordinate, the direction's place on the map.
void disc_corner(DiscPart *part, Vec3 direction, float s, float t) {
  vec3_normalize(&direction);
  MapPoint p = sphere_map_point(&direction);
  part->insert(part->end(), {s, t, p.x, p.y, 1.001f});
}

// A quadrilateral split as the renderer splits a polygon: the fan from its first corner.
void disc_quad(DiscPart *part, const Vec3 d[4], const float st[4][2]) {
  for (int k : {0, 1, 2, 0, 2, 3})
    disc_corner(part, d[k], st[k][0], st[k][1]);
}

void draw_disc_part(const DiscPart &part) {
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), part.data());
  glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), part.data() + 2);
  glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(part.size() / 5));
  glPopClientAttrib();
}

// The back view as 32 segments of 6 rings around the centre. The innermost radius is not 0,
// so no corner has the direction (0, 0, -1), which has no place on the map.
DiscPart back_ring() {
  const float pi = 3.14159265358979f;
  DiscPart part;
  for (int i = 0; i < 32; i++) {
    float a0 = i * pi / 16, a1 = (i + 1) * pi / 16;
    for (int j = 0; j < 6; j++) {
      float r0 = 0.0001f + 0.25f * j, r1 = 0.0001f + 0.25f * (j + 1);
      const float corners[4][2] = {{r0, a0}, {r0, a1}, {r1, a1}, {r1, a0}};
      Vec3 d[4];
      float st[4][2];
      for (int k = 0; k < 4; k++) {
        float x = corners[k][0] * std::sin(corners[k][1]);
        float y = corners[k][0] * std::cos(corners[k][1]);
        d[k] = Vec3{x, y, -1};
        st[k][0] = (x + 1) / 2, st[k][1] = (1 - y) / 2;
      }
      disc_quad(&part, d, st);
    }
  }
  return part;
}

// Direction and texture coordinate of grid corner (i, j) of one side view.
typedef void (*GridCorner)(int i, int j, Vec3 *direction, float *s, float *t);

// c_n runs from -1 to 1 in 16 steps; the divisions must stay in floating point.
float grid_c(int n) {
  return n / 8.0f - 1;
}

void left_corner(int i, int j, Vec3 *d, float *s, float *t) {
  *d = {-1, grid_c(j), grid_c(i)};
  *s = i / 16.0f, *t = j / 16.0f;
}
void down_corner(int i, int j, Vec3 *d, float *s, float *t) {
  *d = {grid_c(i), -1, grid_c(j)};
  *s = i / 16.0f, *t = j / 16.0f;
}
void right_corner(int i, int j, Vec3 *d, float *s, float *t) {
  *d = {1, grid_c(j), grid_c(i)};
  *s = 1 - i / 16.0f, *t = j / 16.0f;
}
void up_corner(int i, int j, Vec3 *d, float *s, float *t) {
  *d = {grid_c(i), 1, grid_c(j)};
  *s = i / 16.0f, *t = 1 - j / 16.0f;
}
void forward_corner(int i, int j, Vec3 *d, float *s, float *t) {
  *d = {grid_c(i), grid_c(j), 1};
  *s = i / 16.0f, *t = j / 16.0f;
}

DiscPart view_grid(GridCorner corner) {
  const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  DiscPart part;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) {
      Vec3 d[4];
      float st[4][2];
      for (int k = 0; k < 4; k++)
        corner(i + steps[k][0], j + steps[k][1], &d[k], &st[k][0], &st[k][1]);
      disc_quad(&part, d, st);
    }
  return part;
}

void overlay(Texture *texture, RenderFlags flags) {
  if (!texture)
    return;
  select_blend(flags);
  bind_texture(texture, flags);
  plain_2d_state();
  draw_full_screen_quad();
}

} // namespace

MapPoint sphere_map_point(const Vec3 *d) {
  float m = std::sqrt(d->x * d->x + d->y * d->y + (d->z + 1) * (d->z + 1));
  return {d->x / m, d->y / m};
}

void capture_view_origin(int view, int width, int height, int *x, int *y) {
  int columns = width / 128;
  if (columns < 1 || (6 + columns - 1) / columns * 128 > height) {
    *x = *y = 0;
    return;
  }
  *x = view % columns * 128;
  *y = view / columns * 128;
}

void capture_environment(float time, scene_callback callback, const Camera *viewer,
                         const Vec3 *object) {
  // Side by side, the renderer can draw all six views before the first copy waits for it,
  // rather than finishing each view's few tiles alone before the next is set up. Each view
  // clears only its own square: nothing reads the rest of the window before the frame's own
  // clear.
  int origin[6][2];
  for (int k = 0; k < 6; k++)
    capture_view_origin(k, screen_width, screen_height, &origin[k][0], &origin[k][1]);
  const bool apart = origin[1][0] != 0 || origin[1][1] != 0;
  // Lightened, each frame redraws every second or third view and keeps the rest from the frames
  // before; a map last drawn for another backdrop, or not in the frame before, is redrawn whole.
  static scene_callback last_callback = nullptr;
  static unsigned last_frame = 0;
  const int groups = 6 / reflection_views_per_frame();
  const bool whole = groups == 1 || callback != last_callback || adaptive_frame != last_frame + 1;
  last_callback = callback;
  last_frame = adaptive_frame;
  bool due[6];
  for (int k = 0; k < 6; k++)
    due[k] = whole || k % groups == (int)(adaptive_frame % groups);
  for (int k = 0; k < 6; k++) {
    if (!due[k])
      continue;
    const int x = origin[k][0], y = origin[k][1];
    limit_clears(x, y, 128, 128);
    glViewport(x, y, 128, 128);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90, 1, 1, 6000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The view's turn comes first, so it turns the look-at camera in its own frame.
    const CaptureView &v = capture_views[k];
    glRotatef(v.angle, v.x, v.y, v.z);
    gluLookAt(object->x, object->y, object->z, viewer->x, viewer->y, viewer->z, 0, 1, 0);
    callback(time, -1);
    if (apart) {
      // The next view is set up while this one is shaded.
      hand_over_drawing();
    } else {
      bind_texture(rt_cube[k], 0);
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, x, y, 128, 128, 0);
    }
  }
  if (apart)
    for (int k = 0; k < 6; k++) {
      if (!due[k])
        continue;
      bind_texture(rt_cube[k], 0);
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, origin[k][0], origin[k][1], 128, 128, 0);
    }
  limit_clears(0, 0, 0, 0);
}

void build_reflection_map(Texture *overlay_a, RenderFlags flags_a, Texture *overlay_b,
                          RenderFlags flags_b) {
  begin_ortho(0);
  glViewport(0, 0, 256, 256);
  glScalef(-1, 1, 1);
  plain_2d_state();
  glDisable(GL_POLYGON_SMOOTH);
  glColor4f(1, 1, 1, 1);

  // Outside the disc: the colour at the centre of the back view.
  bind_texture(rt_cube[5], 0);
  glTexCoord2f(0.5f, 0.5f);
  fill_full_screen();
  static const DiscPart ring = back_ring();
  draw_disc_part(ring);

  // Later views cover earlier ones where they overlap on the disc.
  static const struct {
    int view;
    DiscPart part;
  } grids[5] = {{3, view_grid(left_corner)},
                {2, view_grid(down_corner)},
                {4, view_grid(right_corner)},
                {1, view_grid(up_corner)},
                {0, view_grid(forward_corner)}};
  for (auto &g : grids) {
    bind_texture(rt_cube[g.view], 0);
    draw_disc_part(g.part);
  }

  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  overlay(overlay_a, flags_a);
  overlay(overlay_b, flags_b);

  bind_texture(rt_reflection, 0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 256, 256, 0);
}

void update_reflection_map(float time, scene_callback callback, const Camera *viewer,
                           const Vec3 *object, Texture *overlay_a, RenderFlags flags_a,
                           Texture *overlay_b, RenderFlags flags_b) {
  open_layer();
  capture_environment(time, callback, viewer, object);
  build_reflection_map(overlay_a, flags_a, overlay_b, flags_b);
  close_layer();
}
