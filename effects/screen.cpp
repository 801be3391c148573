// Screen quads, the zoom blur's reduced copies and the glow, all through the window's corner.
#include "effects/screen.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/quad.h"
#include "render/apply.h"
#include "render/bind.h"
#include "render/state.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <vector>

namespace {

// Texture coordinates (s0, t0)-(s1, t1) over the rectangle (x0, y0)-(x1, y1).
void mapped_rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  glBegin(GL_POLYGON);
  glTexCoord2f(s0, t0);
  glVertex2f(x0, y0);
  glTexCoord2f(s1, t0);
  glVertex2f(x1, y0);
  glTexCoord2f(s1, t1);
  glVertex2f(x1, y1);
  glTexCoord2f(s0, t1);
  glVertex2f(x0, y1);
  glEnd();
}

// The reduced copies' places in the zoom-blur target, in its texture coordinates.
struct Region {
  float s0, t0, s1, t1;
};
const Region blur_regions[4] = {
    {0, 0, 0.25f, 0.25f},
    {0.875f, 0, 1, 0.125f},
    {0.9375f, 0.9375f, 1, 1},
    {0, 0.96875f, 0.03125f, 1},
};
const float blur_weights[4] = {0.75f, 1, 1.25f, 1.75f};

} // namespace

void glow_sample(int width, int height, int i, int j, int *x, int *y) {
  // Integer cells; the row step is three quarters of a cell, from the lower letterbox edge.
  int a = screen_width / width, b = screen_height / height;
  int r = (int)(b * 0.75f);
  *x = (int)(i * a + 0.5f * a) - 1;
  *y = (int)((j + 1) * r + 0.125f * screen_height) - 1;
}

void copy_screen(Texture *target) {
  bind_texture(target, 0);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 512, 256, 0);
}

void draw_screen_quad(Texture *texture, float shift_s, float shift_t, float divisor, float scale_s,
                      float scale_t, float angle, float brightness, RenderFlags flags) {
  open_layer();
  bind_texture(texture, flags);
  select_blend(flags);
  begin_ortho(flags);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(shift_s, shift_t, 0);
  glTranslatef(0.5f, 0.5f, 0);
  glScalef(scale_s / divisor, scale_t / divisor, 1);
  glRotatef(angle, 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
  plain_2d_state();
  glColor4f(brightness, brightness, brightness, brightness);
  draw_full_screen_quad();
  close_layer();
}

void draw_letterbox_image(Texture *texture, float brightness, RenderFlags flags) {
  open_layer();
  select_blend(flags);
  begin_ortho(flags);
  bind_texture(texture, flags);
  // On top of the texture's own scale: the band a window-sized picture shows in the letterbox.
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0, 0.125f, 1);
  glScalef(1, 0.75f, 1);
  glMatrixMode(GL_MODELVIEW);
  plain_2d_state();
  glColor4f(brightness, brightness, brightness, brightness);
  draw_full_screen_quad();
  close_layer();
}

void build_zoom_blur(Texture *target, int layers, float layer_scale, float shift_x, float shift_y) {
  open_layer();
  layers = zoom_blur_layer_count(layers, layer_scale, &layer_scale);
  GLint scissor[4];
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  copy_screen(target);

  // The reduced copies read a third of the blurred picture's pixels: for every region, the
  // pixel pairs around its samples in both directions. Each of the four phases (which of the
  // pair across, which up) of each region is a regular grid, so the layers are drawn only there,
  // into small pictures side by side, and interleaved again on the way back into the texture.
  // The blocks of interleaved pairs stand in a row along the bottom of the copy region.
  int block_x[4], blocks_width = 0;
  for (int level = 0; level < 4; level++) {
    block_x[level] = blocks_width;
    blocks_width += 1024 >> (level + 2);
  }
  const int blocks_height = 128;

  glEnable(GL_TEXTURE_2D);
  plain_2d_state();
  glEnable(GL_SCISSOR_TEST);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  bind_texture(target, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Every picture first, then every batch of layers: the phases cover pixels of their own, so
  // the order between them changes nothing, and the filter and the blending change twice, not
  // at every phase.
  for (int pass = 0; pass < 2; pass++) {
    const bool add_layers = pass == 1;
    if (add_layers && layers == 0)
      break;
    const GLint filter = add_layers ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (add_layers) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      const float weight = 1.0f / layers;
      glColor4f(weight, weight, weight, weight);
    } else {
      glDisable(GL_BLEND);
      glColor4f(1, 1, 1, 1);
    }
    for (int level = 0; level < 4; level++) {
      int w = 512 >> (level + 2), h = 256 >> (level + 2);
      for (int phase = 0; phase < 4; phase++) {
        int a = phase & 1, b = phase >> 1;
        int x0 = block_x[level] + a * w, y0 = b * h;
        // A pixel of this phase lands where its source pixel's centre would, moved by half a
        // pixel towards the grid: the same picture through a smaller window.
        glViewport(x0, y0, w, h);
        glScissor(x0, y0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslatef((1 - 2 * a) / 512.0f, (1 - 2 * b) / 256.0f, 0);
        gluOrtho2D(-1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        if (!add_layers) {
          // The picture itself, pixel for pixel, under the layers.
          mapped_rect(-1, -1, 1, 1, 0, 0, 1, 1);
          continue;
        }
        // Layer k is drawn under (scale . translate)^k, all in one batch.
        float dx = -0.1f * shift_x, dy = -0.1f * shift_y;
        float scale = 1, ox = 0, oy = 0;
        glBegin(GL_QUADS);
        for (int k = 0; k < layers; k++) {
          glTexCoord2f(0, 0);
          glVertex2f(ox - scale, oy - scale);
          glTexCoord2f(1, 0);
          glVertex2f(ox + scale, oy - scale);
          glTexCoord2f(1, 1);
          glVertex2f(ox + scale, oy + scale);
          glTexCoord2f(0, 1);
          glVertex2f(ox - scale, oy + scale);
          scale *= layer_scale;
          ox += scale * dx;
          oy += scale * dy;
        }
        glEnd();
      }
    }
  }
  // The texture samples linearly again wherever it is drawn next.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glDisable(GL_SCISSOR_TEST);
  glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);

  // Back in pairs: phase (a, b)'s pixel (i, j) becomes (2i + a, 2j + b) of its level's block.
  static std::vector<unsigned char> phases, blocks;
  phases.resize((size_t)blocks_width * blocks_height * 3);
  blocks.resize(phases.size());
  GLint pack = 4, unpack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(0, 0, blocks_width, blocks_height, GL_RGB, GL_UNSIGNED_BYTE, phases.data());
  for (int level = 0; level < 4; level++) {
    int w = 512 >> (level + 2), h = 256 >> (level + 2);
    for (int y = 0; y < 2 * h; y++)
      for (int x = 0; x < 2 * w; x++) {
        int sx = block_x[level] + (x & 1) * w + (x >> 1), sy = (y & 1) * h + (y >> 1);
        const unsigned char *src = &phases[((size_t)sy * blocks_width + sx) * 3];
        unsigned char *dst = &blocks[((size_t)y * blocks_width + block_x[level] + x) * 3];
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      }
  }
  bind_texture(target, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, blocks_width, blocks_height, GL_RGB, GL_UNSIGNED_BYTE,
                  blocks.data());
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);

  glViewport(0, 0, 512, 256);
  glClearDepth(1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Each region samples the middle of its block's pairs, as it would the full picture's.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  plain_2d_state();
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  for (int level = 0; level < 4; level++) {
    const Region &r = blur_regions[level];
    float s0 = block_x[level] / 512.0f, s1 = (block_x[level] + (1024 >> (level + 2))) / 512.0f;
    float t1 = (512 >> (level + 2)) / 256.0f;
    mapped_rect(r.s0, r.t0, r.s1, r.t1, s0, 0, s1, t1);
  }
  copy_screen(target);
  close_layer();
}

void draw_zoom_blur(Texture *target, float brightness, RenderFlags flags) {
  open_layer();
  bind_texture(target, flags);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  plain_2d_state();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Lightened, the finest copy is left out and its weight added to the next.
  const int first = 4 - zoom_blur_draw_levels();
  for (int level = first; level < 4; level++) {
    float k = blur_weights[level] * brightness;
    for (int j = 0; level == first && j < first; j++)
      k += blur_weights[j] * brightness;
    const Region &r = blur_regions[level];
    glColor4f(k, k, k, k);
    mapped_rect(0, 0, 1, 1, r.s0, r.t0, r.s1, r.t1);
  }
  close_layer();
}

void sample_glow_by_copies() {
  for (Texture *g : rt_glow) {
    bind_texture(g, 0);
    for (int i = 0; i < g->width; i++)
      for (int j = 0; j < g->height; j++) {
        int x, y;
        glow_sample(g->width, g->height, i, j, &x, &y);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, i, j, x, y, 1, 1);
      }
  }
}

void sample_glow_by_readback() {
  // One read of the rectangle that holds every sample of the four textures.
  int x0 = screen_width, y0 = screen_height, x1 = -1, y1 = -1;
  for (Texture *g : rt_glow) {
    int xa, ya, xb, yb;
    glow_sample(g->width, g->height, 0, 0, &xa, &ya);
    glow_sample(g->width, g->height, g->width - 1, g->height - 1, &xb, &yb);
    x0 = std::min(x0, xa), y0 = std::min(y0, ya);
    x1 = std::max(x1, xb), y1 = std::max(y1, yb);
  }
  int w = x1 - x0 + 1, h = y1 - y0 + 1;
  static std::vector<unsigned char> frame, texels;
  frame.resize((size_t)w * h * 3);

  // RGB rows of odd widths: no row padding either way.
  GLint pack = 4, unpack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(x0, y0, w, h, GL_RGB, GL_UNSIGNED_BYTE, frame.data());

  for (Texture *g : rt_glow) {
    texels.resize((size_t)g->width * g->height * 3);
    for (int j = 0; j < g->height; j++)
      for (int i = 0; i < g->width; i++) {
        int x, y;
        glow_sample(g->width, g->height, i, j, &x, &y);
        const unsigned char *src = &frame[((size_t)(y - y0) * w + (x - x0)) * 3];
        unsigned char *dst = &texels[((size_t)j * g->width + i) * 3];
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      }
    bind_texture(g, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g->width, g->height, GL_RGB, GL_UNSIGNED_BYTE,
                    texels.data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

namespace {

void glow(void (*sample)(), float brightness, RenderFlags flags) {
  if (radeon_workaround)
    return;
  open_layer();
  sample();
  // The coarsest glow is the brightest; the t scale of -1 stands the frame's copy upright.
  // Lightened, the finest levels are left out and their share added to the finest one drawn.
  const int first = 4 - glow_levels();
  for (int i = first; i < 4; i++) {
    float share = i + 1;
    if (i == first)
      for (int j = 0; j < first; j++)
        share += j + 1;
    draw_screen_quad(rt_glow[i], 0, 0, 1, 1, -1, 0, brightness * share * 0.25f, flags);
  }
  close_layer();
}

} // namespace

void draw_glow(float brightness, RenderFlags flags) {
  glow(sample_glow_by_readback, brightness, flags);
}

void draw_glow_by_copies(float brightness, RenderFlags flags) {
  glow(sample_glow_by_copies, brightness, flags);
}
