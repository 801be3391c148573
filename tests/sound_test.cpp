// The sound layer on its three outputs: clock, seeking, looping, the end signal, the spectrum.
#include "audio/music.h"
#include "platform/sound.h"
#include "tests/fixtures.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::atomic<int> ends{0};
void count_end() {
  ends++;
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// 1722.66 Hz sits exactly on bin 40 of a 1024-point FFT at 44.1 kHz.
const double BIN40 = 40 * 44100.0 / 1024.0;

struct Stream {
  std::vector<unsigned char> bytes;
  Stream(SoundOutput output, double seconds, double freq, double amp, bool loop) {
    bytes = make_sine_ogg(seconds, freq, amp);
    EXPECT_EQ(sound_init(output), SOUND_OK);
    EXPECT_EQ(sound_open_stream(bytes.data(), bytes.size(), loop), SOUND_OK);
    ends = 0;
    sound_set_end_callback(count_end);
  }
  ~Stream() { sound_close(); }
};

} // namespace

TEST(SoundOffline, PositionIsTheCallersAndSeeksClamp) {
  Stream s(SOUND_OFFLINE, 2.0, 440, 0.5, false);
  EXPECT_EQ(sound_length_ms(), 2000);
  sound_offline_set_ms(1234.0);
  EXPECT_EQ(sound_time_ms(), 1234);
  sound_seek_ms(-7500);
  EXPECT_EQ(sound_time_ms(), 0);
  sound_seek_ms(99999);
  EXPECT_EQ(sound_time_ms(), 2000);
}

TEST(SoundOffline, FullScaleSineGivesTheScaleInItsBin) {
  Stream s(SOUND_OFFLINE, 1.0, BIN40, 1.0, false);
  sound_offline_set_ms(500);
  float bins[512];
  sound_spectrum(bins);
  int peak = 0;
  for (int k = 1; k < 512; k++)
    if (bins[k] > bins[peak])
      peak = k;
  EXPECT_EQ(peak, 40);
  EXPECT_NEAR(bins[40] / SOUND_SPECTRUM_SCALE, 1.0f, 0.1f);
  // The bands sum exactly the bins they cover: all energy near bin 40 lands in band 1.
  float bands[4];
  sum_bands(bins, bands);
  float all = 0;
  for (int k = 0; k < 512; k++)
    all += bins[k];
  EXPECT_NEAR(bands[0] + bands[1] + bands[2] + bands[3], all, 1e-3f);
  EXPECT_GT(bands[1], 0.9f * SOUND_SPECTRUM_SCALE);
  EXPECT_LT(bands[0] + bands[2] + bands[3], 0.2f * bands[1]);
}

TEST(SoundOffline, SilenceGivesZeroBands) {
  Stream s(SOUND_OFFLINE, 1.0, 440, 0.0, false);
  sound_offline_set_ms(600);
  float bins[512], bands[4];
  sound_spectrum(bins);
  sum_bands(bins, bands);
  for (float b : bands)
    EXPECT_LT(b, 1e-3f);
}

// The clock of a playing output, sampled for a while: never backwards between seeks.
static void expect_monotonic_for(int ms) {
  long last = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    long now = sound_time_ms();
    EXPECT_GE(now, last);
    last = now;
    sleep_ms(2);
  }
  EXPECT_GT(last, ms / 2);
}

class SoundPlaying : public ::testing::TestWithParam<SoundOutput> {};

TEST_P(SoundPlaying, ClockSeekAndOneEndCallback) {
  Stream s(GetParam(), 1.0, 440, 0.5, false);
  sound_play();
  expect_monotonic_for(300);
  sound_seek_ms(700);
  long after_seek = sound_time_ms();
  EXPECT_GE(after_seek, 700);
  EXPECT_LT(after_seek, 800);
  sleep_ms(800);
  EXPECT_EQ(sound_time_ms(), 1000); // held at the end
  sleep_ms(200);
  sound_time_ms();
  EXPECT_EQ(ends.load(), 1);
}

TEST_P(SoundPlaying, LoopingWrapsAndNeverEnds) {
  Stream s(GetParam(), 0.5, 440, 0.5, true);
  sound_play();
  bool wrapped = false;
  long last = 0;
  for (int i = 0; i < 400; i++) {
    long now = sound_time_ms();
    if (now < last)
      wrapped = true;
    last = now;
    sleep_ms(2);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(ends.load(), 0);
}

TEST_P(SoundPlaying, SpectrumFollowsWhatPlays) {
  Stream s(GetParam(), 2.0, BIN40, 1.0, false);
  sound_play();
  sleep_ms(300);
  float bins[512];
  sound_spectrum(bins);
  EXPECT_NEAR(bins[40] / SOUND_SPECTRUM_SCALE, 1.0f, 0.15f);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundPlaying, ::testing::Values(SOUND_NULL, SOUND_DEVICE),
                         [](const auto &info) {
                           return std::string(info.param == SOUND_NULL ? "Null" : "Device");
                         });

TEST(SoundErrors, NotVorbisIsUnknownFormat) {
  const unsigned char junk[] = "this is not an ogg stream at all";
  ASSERT_EQ(sound_init(SOUND_OFFLINE), SOUND_OK);
  EXPECT_EQ(sound_open_stream(junk, sizeof junk, false), SOUND_ERR_FORMAT);
  sound_close();
}

TEST(SoundErrors, MissingAndBadMusicFilesAreFatal) {
  sound_output_choice = SOUND_OFFLINE;
  std::string dir = make_temp_dir("music");
  EXPECT_EXIT(start_music((dir + "/none.ogg").c_str(), 128, false), ::testing::ExitedWithCode(1),
              "none.ogg not found");
  write_file(dir + "/bad.ogg", {'n', 'o', 'p', 'e'});
  EXPECT_EXIT(start_music((dir + "/bad.ogg").c_str(), 128, false), ::testing::ExitedWithCode(1),
              "bad.ogg: Unknown file format");
  EXPECT_EXIT(start_music(dir.c_str(), 128, false), ::testing::ExitedWithCode(1),
              "Error loading file");
}
