// Display settings, the setup dialog's rules and the resources made before any asset loads.
#include "shell/setup.h"
#include "base/settings.h"
#include "geometry/assets.h"
#include "shell/loading.h"
#include "shell/shell.h"
#include "shell/window_gl.h"
#include "textures/texture.h"

#include <cstdlib>

LaunchOptions launch;

void apply_dialog_choice(const DialogChoice &choice) {
  fullscreen = choice.fullscreen;
  radeon_workaround = choice.radeon;
  loop_music = choice.loop;
  // Tested in this order, so a later checked button would win.
  if (choice.res_640)
    screen_width = 640, screen_height = 480;
  if (choice.res_800)
    screen_width = 800, screen_height = 600;
  if (choice.res_1024)
    screen_width = 1024, screen_height = 768;
}

void apply_launch_options(const LaunchOptions &options) {
  fullscreen = options.fullscreen;
  screen_width = options.width;
  screen_height = options.height;
  loop_music = options.loop;
  radeon_workaround = options.no_glow;
}

void create_render_targets() {
  const Vec4 one = {1, 1, 1, 1};
  rt_screen_a = noise_texture(512, 256, 0, 255, one, 0);
  rt_screen_b = noise_texture(512, 256, 0, 255, one, 0);
  for (int i = 0; i < 6; i++)
    rt_cube[i] = noise_texture(128, 128, 0, 255, one, RF_CLAMP);
  rt_reflection = noise_texture(256, 256, 0, 255, one, RF_CLAMP | RF_TEXGEN_SPHERE);
  static const int glow_w[4] = {16, 8, 4, 2}, glow_h[4] = {64, 32, 16, 8};
  for (int i = 0; i < 4; i++)
    rt_glow[i] = noise_texture(glow_w[i], glow_h[i], 0, 255, one, RF_CLAMP);
}

void require_embedded_data(bool built) {
  // Every scene draws the compiled-in models: without them the first frame would crash.
  if (!built)
    fatal_error("This build has no compiled-in models: it was configured with "
                "-DVELK_BUILD_DATA=OFF. Configure it with the data generators and build again.");
}

void init_demo() {
  require_embedded_data(embedded_data_built);
  fullscreen = 1;
  screen_width = 1024;
  screen_height = 768;
  if (launch.show_dialog) {
    DialogChoice choice = {};
    int result = platform_run_setup_dialog(&choice);
    if (result == 0)
      exit(0);
    // A dialog that cannot be shown leaves the values above.
    if (result == 1)
      apply_dialog_choice(choice);
  } else {
    apply_launch_options(launch);
  }
  if (!create_gl_window(fullscreen, screen_width, screen_height, "VELK"))
    fatal_error("Init failed!");
  create_render_targets();
  create_outline_font();
  loading_step();
}
