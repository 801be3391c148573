// Pure logic of the spine: helpers, error texts, capability messages, dialog rules, keys.
#include "audio/music.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/random.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/benchmark.h"
#include "shell/keys.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <cmath>
#include <gtest/gtest.h>

TEST(NextPowerOfTwo, EdgesAndRange) {
  const int cases[][2] = {{-5, 0},    {0, 0},     {1, 0},         {2, 2},         {3, 4},
                          {256, 256}, {257, 512}, {65535, 65536}, {65536, 65536}, {65537, 0}};
  for (auto &c : cases)
    EXPECT_EQ(next_power_of_two(c[0]), c[1]) << "n = " << c[0];
}

TEST(ScalarHelpers, NamedValues) {
  EXPECT_FLOAT_EQ(triangle_wave(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(triangle_wave(0.75f), 0.5f);
  EXPECT_FLOAT_EQ(triangle_wave(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ease_cos(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(ease_cos(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(ease_cos(2.0f), 1.0f);
  EXPECT_NEAR(signed_pow(-8.0f, 1.0f / 3.0f), -2.0f, 1e-5);
  EXPECT_EQ(saturate(NAN), 0.0f);
  EXPECT_EQ(saturate(-0.5f), 0.0f);
  EXPECT_EQ(saturate(1.5f), 1.0f);
  EXPECT_EQ(clamp_byte(-1), 0);
  EXPECT_EQ(clamp_byte(300), 255);
  EXPECT_EQ(whole_part(2.7f), 2.0f);
  EXPECT_EQ(whole_part(-0.5f), 0.0f);
}

TEST(Random, ClassicSequenceFromSeedOne) {
  demo_srand(1);
  EXPECT_EQ(demo_rand(), 41);
  EXPECT_EQ(demo_rand(), 18467);
  EXPECT_EQ(demo_rand(), 6334);
}

TEST(ErrorTexts, SoundAndGl) {
  EXPECT_STREQ(fmod_error_text(0), "No errors");
  EXPECT_STREQ(fmod_error_text(3), "Error initializing output device.");
  EXPECT_STREQ(fmod_error_text(10), "Unknown file format");
  EXPECT_STREQ(fmod_error_text(12), "Not enough memory ");
  EXPECT_STREQ(fmod_error_text(18), "Required Mediaplayer codec is not installed");
  EXPECT_STREQ(fmod_error_text(19), "Unknown error");
  EXPECT_STREQ(fmod_error_text(-1), "Unknown error");
  EXPECT_STREQ(gl_error_text(GL_INVALID_OPERATION), "GL_INVALID_OPERATION");
  EXPECT_STREQ(gl_error_text(GL_STACK_UNDERFLOW), "GL_STACK_UNDERFLOW");
  EXPECT_STREQ(gl_error_text(0x1234), "UNKNOWN GL_ERROR");
}

TEST(GlCaps, MessagesAndClampMode) {
  const char *depth = "Failed to initialize 24bpp mode, buy some decent hardware asshole!";
  const char *stencil = "Failed to initialize stencil buffer, buy some decent hardware asshole!";
  EXPECT_EQ(gl_caps_problem(8, 8, 8, 8), "");
  EXPECT_EQ(gl_caps_problem(5, 6, 5, 8), depth);
  EXPECT_EQ(gl_caps_problem(5, 6, 5, 0), depth); // colour depth is checked first
  EXPECT_EQ(gl_caps_problem(8, 8, 8, 0), stencil);
  const struct {
    const char *version;
    unsigned mode;
  } versions[] = {{"1.1.0", GL_CLAMP},   {"1.2 Mesa", 0x812F}, {"1.3", 0x812F},
                  {"2.0", 0x812F},       {"1.10", 0x812F},     {"4.5 (Compatibility)", 0x812F},
                  {"garbage", GL_CLAMP}, {"3", GL_CLAMP},      {nullptr, GL_CLAMP}};
  for (auto &v : versions)
    EXPECT_EQ(clamp_mode_for_version(v.version), v.mode) << (v.version ? v.version : "null");
}

// The overlay's one pass needs both extensions, matched as whole names in any order.
TEST(GlCaps, ExtensionsForTheOverlayPass) {
  const std::string lacks = "Failed to initialize multitexturing: the OpenGL driver lacks ";
  const struct {
    const char *extensions;
    std::string problem;
  } cases[] = {
      {"GL_ARB_multitexture GL_ARB_texture_env_combine", ""},
      {"GL_EXT_abgr GL_ARB_texture_env_combine  GL_ARB_multitexture ", ""},
      {"GL_ARB_texture_env_combine", lacks + "GL_ARB_multitexture"},
      {"GL_ARB_multitexture", lacks + "GL_ARB_texture_env_combine"},
      {"GL_ARB_multitexture_x GL_ARB_texture_env_combine", lacks + "GL_ARB_multitexture"},
      {"GL_ARB_multitexture GL_ARB_texture_env_combine_y", lacks + "GL_ARB_texture_env_combine"},
      {"", lacks + "GL_ARB_multitexture"},
      {nullptr, lacks + "GL_ARB_multitexture"},
  };
  for (auto &c : cases)
    EXPECT_EQ(gl_extensions_problem(c.extensions), c.problem)
        << (c.extensions ? c.extensions : "null");
}

// The command line lets sizes up to 16384 a side through; a renderer that draws less says
// the limit it has, whichever side breaks it.
TEST(GlCaps, FrameSizeAgainstTheViewportLimit) {
  EXPECT_EQ(frame_size_problem(16384, 16384, 16384, 16384), "");
  EXPECT_EQ(frame_size_problem(640, 480, 8192, 8192), "");
  const char *over = "is larger than this renderer draws, at most 8192x8192";
  for (auto size : {std::pair{8193, 480}, std::pair{640, 8193}, std::pair{16384, 16384}}) {
    std::string problem = frame_size_problem(size.first, size.second, 8192, 8192);
    EXPECT_EQ(problem, std::to_string(size.first) + "x" + std::to_string(size.second) + " " + over);
  }
}

TEST(Fullscreen, ScaledFrameKeepsItsAspectCentred) {
  struct Case {
    int width, height, area_w, area_h;
    int rect[4];
  } cases[] = {
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},   // taller screen: bars above and below
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}}, // wider screen: bars left and right
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},    // same size: no bars
      {1000, 500, 1280, 1024, {0, 192, 1280, 640}}, // a wide frame
      {800, 600, 2560, 1600, {213, 0, 2133, 1600}}, // a high-density screen
  };
  for (const Case &c : cases) {
    int r[4];
    platform_fit_rect(c.width, c.height, c.area_w, c.area_h, r);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(r[i], c.rect[i]) << c.width << "x" << c.height << " in " << c.area_w << "x"
                                 << c.area_h << ", field " << i;
  }
}

// The show's window waits for the display, adaptively where the driver allows it and every
// refresh where it does not (as on the offscreen driver); the offline modes and --no-vsync
// never wait.
TEST(Window, SwapIntervalFollowsTheVsyncChoice) {
  ASSERT_TRUE(platform_video_init(true)) << platform_video_error();
  for (bool vsync : {true, false, true}) {
    platform_set_vsync(vsync);
    ASSERT_TRUE(platform_open_window(false, 640, 480, "velk test")) << platform_video_error();
    int interval = platform_swap_interval();
    if (!vsync)
      EXPECT_EQ(interval, 0);
    else if (interval == 0) // only a driver without any swap control may leave it at 0
      EXPECT_NE(SDL_GL_SetSwapInterval(1), 0)
          << "vsync was available on " << SDL_GetCurrentVideoDriver();
    else
      EXPECT_TRUE(interval == -1 || interval == 1) << interval;
    printf("vsync %s on %s: swap interval %d\n", vsync ? "on" : "off", SDL_GetCurrentVideoDriver(),
           interval);
    platform_close_window();
  }
  platform_set_vsync(false);
}

TEST(SetupDialog, ABuildWithoutModelsRefusesToStart) {
  offline_mode = true;
  EXPECT_EXIT(require_embedded_data(false), ::testing::ExitedWithCode(1),
              "no compiled-in models.*VELK_BUILD_DATA");
  require_embedded_data(true); // returns
  offline_mode = false;
}

TEST(SetupDialog, RunRules) {
  struct Case {
    DialogChoice choice;
    int width, height;
  } cases[] = {
      {{true, false, false, true, false, false}, 640, 480},
      {{false, true, true, false, true, false}, 800, 600},
      {{true, false, false, false, false, true}, 1024, 768},
      {{true, false, false, false, false, false}, 1024, 768}, // none checked: unchanged
      {{true, false, false, true, true, false}, 800, 600},    // a later button wins
  };
  for (auto &c : cases) {
    screen_width = 1024, screen_height = 768;
    apply_dialog_choice(c.choice);
    EXPECT_EQ(screen_width, c.width);
    EXPECT_EQ(screen_height, c.height);
    EXPECT_EQ(fullscreen, c.choice.fullscreen);
    EXPECT_EQ(loop_music, c.choice.loop);
    EXPECT_EQ(radeon_workaround, c.choice.radeon);
  }
}

TEST(Bands, SumTheirBinsWithoutOverlap) {
  float bins[512], bands[4];
  for (int k = 0; k < 512; k++)
    bins[k] = 1.0f;
  sum_bands(bins, bands);
  EXPECT_EQ(bands[0], 16.0f);
  EXPECT_EQ(bands[1], 48.0f);
  EXPECT_EQ(bands[2], 64.0f);
  EXPECT_EQ(bands[3], 384.0f);
  for (int k = 0; k < 512; k++)
    bins[k] = 0.0f;
  bins[15] = 2.0f;
  bins[16] = 3.0f;
  bins[127] = 5.0f;
  bins[128] = 7.0f;
  sum_bands(bins, bands);
  EXPECT_EQ(bands[0], 2.0f);
  EXPECT_EQ(bands[1], 3.0f);
  EXPECT_EQ(bands[2], 5.0f);
  EXPECT_EQ(bands[3], 7.0f);
}

TEST(Clock, PatternConversions) {
  tempo = 128.0f;
  EXPECT_EQ(demo_time_to_ms(1.0f), 7500);
  EXPECT_EQ(demo_time_to_ms(3.0f), 22500);
  EXPECT_EQ(demo_time_to_ms(36.0f), 270000);
  EXPECT_EQ(demo_time_to_ms(-1.0f), -7500);
}

// Keys drive the clock of a 60 s stream on the offline output.
class Keys : public ::testing::Test {
protected:
  void SetUp() override {
    offline_mode = true;
    sound_output_choice = SOUND_OFFLINE;
    std::string dir = make_temp_dir("keys");
    ASSERT_TRUE(write_file(dir + "/music.ogg", make_sine_ogg(60.0, 440, 0.0)));
    start_music((dir + "/music.ogg").c_str(), 128.0f, false);
  }
  void TearDown() override { stop_music(); }
  static void at(float patterns) { sound_offline_set_ms(patterns * 7500.0); }
};

TEST_F(Keys, SeekByWholePatterns) {
  const struct {
    float from;
    int key;
    float expected;
  } cases[] = {
      {2.3f, 0x22, 3.0f}, // Page Down
      {2.3f, 0x21, 1.0f}, // Page Up
      {0.5f, 0x21, 0.0f}, // Page Up in the first pattern stops at 0
      {4.9f, 0x24, 0.0f}, // Home
      {5.0f, 0x22, 5.0f + 1.0f},
  };
  for (auto &c : cases) {
    at(c.from);
    handle_key_down(c.key);
    EXPECT_FLOAT_EQ(demo_time(), c.expected) << "key " << c.key << " at " << c.from;
  }
}

TEST_F(Keys, EscapeOverlayAndAliases) {
  int before = quit_requested;
  handle_key_down(0x1B);
  EXPECT_EQ(quit_requested, before + 1);
  quit_requested = 0;

  show_info = 0;
  handle_char('i');
  EXPECT_EQ(show_info, 1);
  handle_key_down(0x69); // keypad 9 shares the code of 'i'
  EXPECT_EQ(show_info, 0);
  handle_key_down('I'); // the letter key itself acts through its character only
  handle_char('I');
  EXPECT_EQ(show_info, 0);

  float yaw = debug_yaw;
  handle_key_down(0x25);
  handle_key_down(0x25);
  handle_key_down(0x27);
  EXPECT_EQ(debug_yaw, yaw + 1);
}

// 's' asks for the plain shot and 'f' for the blurred one, through their characters and through
// the key codes that share them (keypad 6 is 'f', F4 is 's'); the capitals' key codes ask for none.
TEST_F(Keys, ScreenshotKeys) {
  const struct {
    bool is_char;
    int code;
    int shots;
  } rows[] = {
      {true, 's', SHOT_PLAIN},   {true, 'f', SHOT_DEPTH_OF_FIELD},
      {false, 0x73, SHOT_PLAIN}, {false, 0x66, SHOT_DEPTH_OF_FIELD},
      {false, 'S', SHOT_NONE},   {false, 'F', SHOT_NONE},
      {true, 'S', SHOT_NONE},    {true, 'g', SHOT_NONE},
  };
  take_screenshot_requests();
  for (auto &r : rows) {
    if (r.is_char)
      handle_char((unsigned char)r.code);
    else
      handle_key_down(r.code);
    EXPECT_EQ(take_screenshot_requests(), r.shots) << (r.is_char ? "character " : "key ") << r.code;
  }
}

TEST(KeyCodes, SdlKeysToVirtualKeys) {
  const struct {
    int sym;
    bool num_lock;
    int vk;
  } cases[] = {
      {SDLK_a, false, 'A'},       {SDLK_s, true, 'S'},          {SDLK_f, false, 'F'},
      {SDLK_z, false, 'Z'},       {SDLK_1, false, '1'},         {SDLK_F1, false, 0x70},
      {SDLK_F4, false, 0x73},     {SDLK_KP_0, true, 0x60},      {SDLK_KP_9, true, 0x69},
      {SDLK_KP_5, true, 0x65},    {SDLK_KP_9, false, 0x21},     {SDLK_KP_3, false, 0x22},
      {SDLK_KP_7, false, 0x24},   {SDLK_KP_4, false, 0x25},     {SDLK_KP_0, false, 0x2D},
      {SDLK_PAGEUP, false, 0x21}, {SDLK_PAGEDOWN, false, 0x22}, {SDLK_HOME, false, 0x24},
      {SDLK_ESCAPE, false, 0x1B}, {SDLK_LEFT, false, 0x25},     {SDLK_RIGHT, false, 0x27},
      {SDLK_LSHIFT, false, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(platform_virtual_key(c.sym, c.num_lock), c.vk)
        << SDL_GetKeyName(c.sym) << (c.num_lock ? " with" : " without") << " Num Lock";
}

// Alt combinations belong to the window manager: Alt+F4 or Alt+S reach neither table.
TEST(KeyCodes, AltHeldGivesNoKey) {
  ASSERT_TRUE(platform_video_init(true));
  PlatformEvent e;
  while (platform_poll_event(&e)) {
  }
  for (Uint16 mod : {(Uint16)KMOD_NONE, (Uint16)KMOD_LALT, (Uint16)KMOD_RALT}) {
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_F4;
    key.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    bool got_key = false;
    while (platform_poll_event(&e))
      got_key |= e.kind == PlatformEvent::KEY_DOWN;
    EXPECT_EQ(got_key, mod == KMOD_NONE) << "modifiers " << mod;
  }
}

// Each cut with the scene a hundredth of a pattern before it and at it: a row that ends early
// or late hands the last moments of one scene to the next.
TEST(Timeline, EveryCutWithTheSceneBeforeAndAt) {
  using Moment = ExpectedMoment;
  auto check = [](float t, const Moment &m) {
    float local = -99;
    RenderFlags mode = 0xFFFF;
    EXPECT_EQ(timeline_select(t, &local, &mode), m.scene) << "t = " << t;
    EXPECT_NEAR(local, m.local, 1e-4f) << "t = " << t;
    EXPECT_EQ(mode, m.mode) << "t = " << t;
  };
  for (const ExpectedCut &c : expected_cuts) {
    SCOPED_TRACE(c.name);
    check(c.at - 0.01f, c.before);
    check(c.at, c.after);
  }
  // Before the music and long after the end.
  check(-0.5f, {SCENE_OPENING, -0.5f, 0});
  check(0, {SCENE_OPENING, 0, 0});
  check(100, {SCENE_NONE, 0, 0});
}

// The moments the flash check's flicker figure leaves out: the frame just after a cut, a camera
// jump or an opening part, and the frames a beat flash lights; the rest is measured.
TEST(Timeline, MarksCutsJumpsAndFlashes) {
  const float frame = 1.0f / 450; // 60 fps
  const struct {
    float t;
    bool marked;
  } cases[] = {
      {9.5f, true},   {9.5f + 2 * frame, true}, // the cut to the dunes, and their flash on it
      {9.9f, false},  {11, true},               // the dunes' camera jumps every half pattern
      {11.6f, true},  {11.8f, false},           // their flash at L = 2 is gone by 2.25
      {4, true},      {4.25f, false},           // the opening's insert begins; its middle
      {19.3f, false}, {19.5f, true},            // the cross's rays; its flash and jump
      {21.55f, true}, {21.7f, false},           // the transition layer's flash after 21.5
      {24.5f, false}, {25, true},               // the pillars jump every pattern
      {36.5f, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(timeline_marks(c.t, frame), c.marked) << "t = " << c.t;
  EXPECT_EQ(scene_beat_flash(SCENE_CROSS).rate, 1);
  EXPECT_EQ(scene_beat_flash(SCENE_PILLARS).rate, 0);
}

// The benchmark's frames at 30 per second of show time, each with the scene it is counted in.
TEST(Benchmark, FramePlan) {
  EXPECT_EQ(benchmark_frame_count(), 8100);
  const struct {
    int frame;
    double show_ms;
    SceneId scene;
  } rows[] = {
      {0, 0, SCENE_OPENING},         {2137, 71233.33, SCENE_OPENING}, // 9.5 patterns are 71250 ms
      {2138, 71266.67, SCENE_DUNES}, {5399, 179966.67, SCENE_CUBES},
      {5400, 180000, SCENE_PILLARS}, {8099, 269966.67, SCENE_CLOSING},
  };
  for (auto &r : rows) {
    BenchmarkFrame f = benchmark_frame(r.frame);
    EXPECT_NEAR(f.show_ms, r.show_ms, 0.01) << "frame " << r.frame;
    EXPECT_EQ(f.scene, r.scene) << "frame " << r.frame;
  }
}
