// Costs of the effects on one 640 x 480 frame in an offscreen context: the glow by both paths,
// the reflection map and its parts, and a frame with one caster's shadow.
#include "base/base.h"
#include "base/settings.h"
#include "effects/environment.h"
#include "effects/screen.h"
#include "effects/shadow.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "platform/window.h"
#include "render/bind.h"
#include "render/state.h"
#include "shell/setup.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// The GL work runs on the driver's threads: wall-clock time, and the CPU time of the whole
// process (all threads), which a busy machine inflates less.
#define GL_BENCHMARK(...)                                                                          \
  BENCHMARK(__VA_ARGS__)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)

// The frame the glow samples: the noise render target over the letterbox, stretched.
void glow_source_frame() {
  reset_render_state(&black);
  draw_screen_quad(rt_screen_b, 0, 0, 0.5f, 1, 1, 30, 1, 0);
  glFinish();
}

template <void (*glow)(float, RenderFlags)> void BM_Glow(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    glow_source_frame();
    state.ResumeTiming();
    glow(0.5f, RF_ADDITIVE);
    glFinish();
  }
}
GL_BENCHMARK(BM_Glow<draw_glow>)->Name("draw_glow/readback");
GL_BENCHMARK(BM_Glow<draw_glow_by_copies>)->Name("draw_glow/single_pixel_copies");

// The sampling alone, without the four quads that both paths draw alike.
template <void (*sample)()> void BM_GlowSampling(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    glow_source_frame();
    state.ResumeTiming();
    sample();
    glFinish();
  }
}
GL_BENCHMARK(BM_GlowSampling<sample_glow_by_readback>)->Name("draw_glow/sampling_by_readback");
GL_BENCHMARK(BM_GlowSampling<sample_glow_by_copies>)->Name("draw_glow/sampling_by_copies");

// What both paths draw alike: the four glow textures added over the letterbox.
void BM_GlowQuads(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    glow_source_frame();
    state.ResumeTiming();
    for (int i = 0; i < 4; i++)
      draw_screen_quad(rt_glow[i], 0, 0, 1, 1, -1, 0, 0.5f * (i + 1) * 0.25f, RF_ADDITIVE);
    glFinish();
  }
}
GL_BENCHMARK(BM_GlowQuads)->Name("draw_glow/four_quads");

// Surroundings for the capture: six walls textured with the noise target, cleared first.
void room(float, int pass) {
  if (pass == -1)
    reset_render_state(&black);
  glDisable(GL_CULL_FACE);
  bind_texture(rt_screen_b, 0);
  const float d = 1000;
  const float walls[6][4][3] = {
      {{-d, -d, d}, {d, -d, d}, {d, d, d}, {-d, d, d}},
      {{-d, -d, -d}, {d, -d, -d}, {d, d, -d}, {-d, d, -d}},
      {{d, -d, -d}, {d, d, -d}, {d, d, d}, {d, -d, d}},
      {{-d, -d, -d}, {-d, d, -d}, {-d, d, d}, {-d, -d, d}},
      {{-d, d, -d}, {d, d, -d}, {d, d, d}, {-d, d, d}},
      {{-d, -d, -d}, {d, -d, -d}, {d, -d, d}, {-d, -d, d}},
  };
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (auto &w : walls) {
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      glTexCoord2fv(st[k]);
      glVertex3fv(w[k]);
    }
    glEnd();
  }
}

const Camera reflection_viewer = {0, 50, 400, 60};
const Vec3 reflection_object = {0, 0, 0};

void BM_UpdateReflectionMap(benchmark::State &state) {
  for (auto _ : state) {
    update_reflection_map(0, room, &reflection_viewer, &reflection_object, rt_screen_b, RF_MULTIPLY,
                          rt_glow[3], RF_ADDITIVE);
    glFinish();
  }
}
GL_BENCHMARK(BM_UpdateReflectionMap)->Name("update_reflection_map");

// Its two halves: the six views (mostly the callback's drawing and six copies) ...
void BM_CaptureEnvironment(benchmark::State &state) {
  for (auto _ : state) {
    save_render_state();
    capture_environment(0, room, &reflection_viewer, &reflection_object);
    restore_render_state();
    glFinish();
  }
}
GL_BENCHMARK(BM_CaptureEnvironment)->Name("update_reflection_map/capture_environment");

// ... and the disc of 1472 polygons with its overlays and the last copy.
void BM_BuildReflectionMap(benchmark::State &state) {
  for (auto _ : state) {
    save_render_state();
    build_reflection_map(rt_screen_b, RF_MULTIPLY, rt_glow[3], RF_ADDITIVE);
    restore_render_state();
    glFinish();
  }
}
GL_BENCHMARK(BM_BuildReflectionMap)->Name("update_reflection_map/build_reflection_map");

// One caster, the pillars, on a grey ground under the pillars scene's light and a camera of it.
const Vec3 shadow_light = {5000, 10000, -5000};
const Camera shadow_camera = {-50, 100, -100, 60};
const Vec3 shadow_target = {-50, 100, 100};

void shadow_frame(bool with_shadow) {
  reset_render_state(&black);
  look_at(shadow_camera, shadow_target, 0);
  glColor4f(0.8f, 0.8f, 0.8f, 1);
  glBegin(GL_QUADS);
  glVertex3f(-3000, 0, 3000);
  glVertex3f(3000, 0, 3000);
  glVertex3f(3000, 0, -3000);
  glVertex3f(-3000, 0, -3000);
  glEnd();
  if (with_shadow)
    draw_shadow_volume(mesh_tuet, &shadow_light, 300, RF_SHADOW_DRAW);
  glColor4f(1, 1, 1, 1);
  draw_mesh(mesh_tuet, with_shadow ? RF_STENCIL_DEC : 0);
  if (with_shadow)
    darken_shadows(0.5f);
  glFinish();
}

void BM_ShadowFrame(benchmark::State &state) {
  for (auto _ : state)
    shadow_frame(state.range(0) != 0);
}
GL_BENCHMARK(BM_ShadowFrame)->Name("shadow_frame/with_volume_and_darkening")->Arg(1);
GL_BENCHMARK(BM_ShadowFrame)->Name("shadow_frame/without_shadow")->Arg(0);

// The darkening quad alone, over the stencil that the volume left.
void BM_DarkenShadows(benchmark::State &state) {
  shadow_frame(true);
  for (auto _ : state) {
    darken_shadows(0.5f);
    glFinish();
  }
}
GL_BENCHMARK(BM_DarkenShadows)->Name("shadow_frame/darken_shadows");

} // namespace

int main(int argc, char **argv) {
  offline_mode = true;
  music_started = 1; // textures made here draw no loading frames
  screen_width = 640;
  screen_height = 480;
  if (!platform_video_init(true) || !platform_open_window(false, 640, 480, "velk bench")) {
    fprintf(stderr, "no GL context\n");
    return 1;
  }
  create_render_targets();
  build_embedded_models();
  if (!mesh_tuet) {
    fprintf(stderr, "built without the model data\n");
    return 1;
  }
  while (reset_calls < 8)
    reset_render_state(&black);
  draw_shadow_volume(mesh_tuet, &shadow_light, 300, RF_SHADOW_BUILD);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
