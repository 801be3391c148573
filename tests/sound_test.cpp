// The sound layer on its three outputs: clock, seeking, looping, the end signal, the spectrum.
#include "audio/music.h"
#include "platform/sound.h"
#include "tests/fixtures.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

TEST(SoundOffline, PastTheEndIsSilence) {
  Stream s(SOUND_OFFLINE, 1.0, BIN40, 1.0, false);
  float bins[512];
  sound_offline_set_ms(500);
  sound_spectrum(bins);
  ASSERT_GT(bins[40], 0.5f);
  // Just past the end, and far past it after a jump.
  for (double ms : {1000.0 + 1024 * 1000.0 / 44100 + 1, 30000.0}) {
    sound_offline_set_ms(ms);
    sound_spectrum(bins);
    float most = 0;
    for (float b : bins)
      most = std::max(most, b);
    EXPECT_EQ(most, 0.0f) << ms << " ms";
  }
}

// What a playing output has really played, to judge its clock by: for the device (SDL's disk
// driver), the stream frames it has written to its file; for the null output, the time since
// play. Checks wait for states with generous deadlines, never for fixed times, so a loaded
// machine slows them down but cannot fail them; the bounds are what the clock may differ from
// what was played, so a clock that runs at the wrong rate still fails.
class Played {
public:
  explicit Played(SoundOutput output) : output_(output) {
    if (output_ == SOUND_DEVICE) {
      const char *before = getenv("SDL_DISKAUDIOFILE");
      had_before_ = before != nullptr;
      before_ = before ? before : "";
      file_ = make_temp_dir("device") + "/out.raw";
      setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
  }
  ~Played() {
    if (file_.empty())
      return;
    unlink(file_.c_str());
    if (had_before_)
      setenv("SDL_DISKAUDIOFILE", before_.c_str(), 1);
    else
      unsetenv("SDL_DISKAUDIOFILE");
  }
  void play() {
    before_play_ = now();
    sound_play();
    after_play_ = now();
  }
  // Bounds, in milliseconds of the stream, of what the clock may report just after low() and
  // just before high() are taken.
  double low() {
    if (output_ == SOUND_NULL)
      return (now() - after_play_) * 1000.0 - 1;
    // The device reports what it plays, a buffer behind what it was handed, smoothed over
    // callbacks: allow five buffers.
    return (stream_frames_written() - 5.0 * BUFFER) * 1000.0 / 44100.0;
  }
  double high() {
    if (output_ == SOUND_NULL)
      return (now() - before_play_) * 1000.0 + 1;
    // The buffer being handed over may not have reached the file yet.
    return (stream_frames_written() + BUFFER) * 1000.0 / 44100.0 + 1;
  }

private:
  static constexpr int BUFFER = 1024;   // frames per device buffer
  static constexpr int FRAME_BYTES = 8; // stereo float
  static double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  // The driver writes silent buffers while the device is paused; the stream starts at the
  // first buffer that is not silent (the test tones start at once).
  long long stream_frames_written() {
    struct stat st;
    if (stat(file_.c_str(), &st) != 0)
      return 0;
    long long frames = st.st_size / FRAME_BYTES;
    if (silence_ < 0) {
      FILE *f = fopen(file_.c_str(), "rb");
      std::vector<float> block(BUFFER * 2);
      for (long long at = 0;
           f && silence_ < 0 && fread(block.data(), FRAME_BYTES, BUFFER, f) == (size_t)BUFFER;
           at += BUFFER)
        for (float v : block)
          if (v != 0.0f) {
            silence_ = at;
            break;
          }
      if (f)
        fclose(f);
      if (silence_ < 0)
        return 0;
    }
    return std::max(frames - silence_, 0LL);
  }

  SoundOutput output_;
  std::string file_, before_;
  bool had_before_ = false;
  long long silence_ = -1;
  double before_play_ = 0, after_play_ = 0;
};

// Samples the clock until done(ms) holds, checking it against what was played (modulo the
// length when looping) and that it never runs backwards except at a loop's wrap.
template <typename Done> void follow_clock(Played &played, long length_ms, bool loop, Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long last = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    double low = played.low();
    long ms = sound_time_ms();
    double high = played.high();
    if (loop) {
      // The clock against the played position folded into the loop, by the nearer way round.
      double middle = std::fmod((low + high) / 2, (double)length_ms);
      double off = std::fmod(ms - middle + 1.5 * length_ms, (double)length_ms) - 0.5 * length_ms;
      EXPECT_LE(std::fabs(off), (high - low) / 2) << "clock " << ms << " played " << middle;
    } else {
      EXPECT_GE(ms, std::min(low, (double)length_ms)) << "the clock lags what was played";
      EXPECT_LE(ms, high) << "the clock runs ahead of what was played";
      EXPECT_GE(ms, last) << "the clock ran backwards";
    }
    if (::testing::Test::HasFailure() || done(ms, last))
      return;
    last = ms;
    sleep_ms(2);
  }
  ADD_FAILURE() << "the clock did not reach the awaited state within 60 s; it reads " << last;
}

class SoundPlaying : public ::testing::TestWithParam<SoundOutput> {};

TEST_P(SoundPlaying, ClockFollowsWhatWasPlayed) {
  Played played(GetParam());
  Stream s(GetParam(), 3.0, 440, 0.5, false);
  played.play();
  // Long enough that a clock a few per cent fast or slow leaves the bounds.
  follow_clock(played, 3000, false, [](long ms, long) { return ms >= 2500; });
}

TEST_P(SoundPlaying, SeekHoldAtTheEndAndOneEndCallback) {
  Played played(GetParam());
  Stream s(GetParam(), 1.0, 440, 0.5, false);
  played.play();
  follow_clock(played, 1000, false, [](long ms, long) { return ms >= 100; });
  auto before = std::chrono::steady_clock::now();
  sound_seek_ms(700);
  long after_seek = sound_time_ms();
  double took =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  // The target is reported at once and the clock goes on from there.
  EXPECT_GE(after_seek, 700);
  EXPECT_LE(after_seek, 700 + took + 1);
  // Then it reaches the end, holds there, and the end is signalled once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long last = after_seek;
  while ((last < 1000 || ends == 0) && std::chrono::steady_clock::now() < deadline) {
    long ms = sound_time_ms();
    EXPECT_GE(ms, last);
    last = ms;
    sleep_ms(2);
  }
  EXPECT_EQ(last, 1000);
  EXPECT_EQ(ends.load(), 1) << "the end callback did not come within 60 s";
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(sound_time_ms(), 1000); // held at the end
    sleep_ms(2);
  }
  EXPECT_EQ(ends.load(), 1);
}

TEST_P(SoundPlaying, LoopingWrapsAndNeverEnds) {
  Played played(GetParam());
  Stream s(GetParam(), 0.5, 440, 0.5, true);
  played.play();
  follow_clock(played, 500, true, [](long ms, long last) { return ms < last; });
  EXPECT_EQ(ends.load(), 0);
}

TEST_P(SoundPlaying, SpectrumFollowsWhatPlays) {
  Played played(GetParam());
  Stream s(GetParam(), 2.0, BIN40, 1.0, false);
  played.play();
  // Once more than one FFT window of the tone has been played.
  follow_clock(played, 2000, false, [](long ms, long) { return ms >= 100; });
  float bins[512];
  sound_spectrum(bins);
  EXPECT_NEAR(bins[40] / SOUND_SPECTRUM_SCALE, 1.0f, 0.15f);
}

// Paused, the clock holds and moves only by steps and seeks; the spectrum is the held moment's;
// resumed, the clock goes on from there.
TEST_P(SoundPlaying, PauseHoldsStepsSeeksAndResumes) {
  Played played(GetParam());
  Stream s(GetParam(), 3.0, BIN40, 1.0, false);
  played.play();
  follow_clock(played, 3000, false, [](long ms, long) { return ms >= 200; });
  sound_set_paused(true);
  EXPECT_TRUE(sound_paused());
  const double held = sound_time_ms_exact();
  sleep_ms(300);
  EXPECT_EQ(sound_time_ms_exact(), held);
  const double frame = 1000.0 / 60.0;
  sound_step_ms(frame);
  EXPECT_NEAR(sound_time_ms_exact(), held + frame, 1e-6);
  sound_step_ms(-frame);
  sound_step_ms(-frame);
  EXPECT_NEAR(sound_time_ms_exact(), held - frame, 1e-6);
  sound_seek_ms(1500);
  sleep_ms(100);
  EXPECT_EQ(sound_time_ms_exact(), 1500.0);
  EXPECT_TRUE(sound_paused());
  float bins[512];
  sound_spectrum(bins);
  EXPECT_NEAR(bins[40] / SOUND_SPECTRUM_SCALE, 1.0f, 0.15f);
  // Steps stop at either end of the stream.
  sound_seek_ms(0);
  sound_step_ms(-frame);
  EXPECT_EQ(sound_time_ms_exact(), 0.0);
  sound_seek_ms(3000);
  sound_step_ms(frame);
  EXPECT_EQ(sound_time_ms_exact(), 3000.0);
  EXPECT_EQ(ends.load(), 0) << "a paused stream does not end";

  sound_seek_ms(1500);
  auto resumed = std::chrono::steady_clock::now();
  sound_set_paused(false);
  EXPECT_FALSE(sound_paused());
  long last = 1500;
  while (last < 1800 && std::chrono::steady_clock::now() - resumed < std::chrono::seconds(10)) {
    long ms = sound_time_ms();
    double since =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - resumed)
            .count();
    EXPECT_GE(ms, last) << "the clock ran backwards";
    EXPECT_LE(ms, 1500 + since + 1) << "the clock ran ahead";
    last = ms;
    sleep_ms(2);
  }
  EXPECT_GE(last, 1800) << "the clock did not go on after the pause";
  // Stepping does nothing while playing.
  long before = sound_time_ms();
  sound_step_ms(-500);
  EXPECT_GE(sound_time_ms(), before);
}

// Slower playback: the clock runs at the speed asked for from where it stood (through a pause
// too), the spectrum is that of the position, and back at full speed it goes on from there.
TEST_P(SoundPlaying, SlowerSpeedsRunTheClockSlower) {
  Played played(GetParam());
  Stream s(GetParam(), 4.0, BIN40, 1.0, false);
  played.play();
  follow_clock(played, 4000, false, [](long ms, long) { return ms >= 200; });
  using clock = std::chrono::steady_clock;
  auto rate_over = [](int wait_ms) {
    double ms0 = sound_time_ms_exact();
    auto t0 = clock::now();
    sleep_ms(wait_ms);
    double ms1 = sound_time_ms_exact();
    double took = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    return (ms1 - ms0) / took;
  };
  const double before = sound_time_ms_exact();
  sound_set_speed(0.5);
  EXPECT_EQ(sound_speed(), 0.5);
  EXPECT_NEAR(sound_time_ms_exact(), before, 50) << "the clock jumped at the change";
  EXPECT_NEAR(rate_over(400), 0.5, 0.02);
  float bins[512];
  sound_spectrum(bins);
  EXPECT_NEAR(bins[40] / SOUND_SPECTRUM_SCALE, 1.0f, 0.15f);
  sound_set_paused(true);
  const double held = sound_time_ms_exact();
  sleep_ms(100);
  EXPECT_EQ(sound_time_ms_exact(), held);
  sound_set_speed(0.25);
  sound_set_paused(false);
  EXPECT_NEAR(rate_over(400), 0.25, 0.02);
  // Back at full speed: on from where the clock stood, at the music's own pace.
  const double slow = sound_time_ms_exact();
  sound_set_speed(1);
  EXPECT_GE(sound_time_ms_exact(), slow - 1) << "the clock ran backwards";
  auto resumed = clock::now();
  long last = (long)slow;
  while (last < slow + 500 && clock::now() - resumed < std::chrono::seconds(10)) {
    long ms = sound_time_ms();
    EXPECT_GE(ms, last) << "the clock ran backwards";
    last = ms;
    sleep_ms(2);
  }
  double took = std::chrono::duration<double, std::milli>(clock::now() - resumed).count();
  EXPECT_GE(last, slow + 500) << "the clock did not go on at full speed";
  EXPECT_LT(took, 1000) << "the clock went on too slowly";
  // Speeds outside 0..1 are not taken.
  sound_set_speed(2);
  sound_set_speed(0);
  EXPECT_EQ(sound_speed(), 1.0);
}

// Streams with no frames, or fewer than one device buffer, play or end without hanging.
TEST_P(SoundPlaying, EmptyAndTinyStreamsPlayOrEnd) {
  struct Case {
    double seconds;
    bool loop;
  };
  for (Case c : {Case{0.0, true}, Case{0.0, false}, Case{0.001, true}, Case{0.001, false}}) {
    Stream s(GetParam(), c.seconds, 440, 0.5, c.loop);
    sound_play();
    // A stream with frames that loops plays on; every other one ends.
    bool should_end = c.seconds == 0 || !c.loop;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(should_end ? 30000 : 300);
    while (ends.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      EXPECT_LE(sound_time_ms(), sound_length_ms());
      sleep_ms(2);
    }
    if (should_end && ends.load() == 0) {
      // The audio thread is stuck holding the device: closing it would wait for ever.
      ADD_FAILURE() << c.seconds << " s, loop " << c.loop << ": the stream never ended";
      fflush(stdout);
      std::_Exit(1);
    }
    EXPECT_EQ(ends.load(), should_end ? 1 : 0) << c.seconds << " s, loop " << c.loop;
  }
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

// A second start opens no second device: one device plays, as before.
TEST(Music, SecondStartKeepsOneDevice) {
  sound_output_choice = SOUND_DEVICE;
  std::string path = make_temp_dir("music") + "/tone.ogg";
  ASSERT_TRUE(write_file(path, make_sine_ogg(2.0, 440, 0.5)));
  start_music(path.c_str(), 128, false);
  ASSERT_EQ(sound_output(), SOUND_DEVICE);
  start_music(path.c_str(), 128, false);
  int open = 0;
  for (SDL_AudioDeviceID id = 1; id < 32; id++)
    open += SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED;
  EXPECT_EQ(open, 1);
  stop_music();
}

// With no usable device the show plays silently on the null output's clock.
TEST(Music, UnopenableDeviceFallsBackToSilentPlay) {
  struct Case {
    const char *variable, *value; // what makes the device fail
  };
  const Case cases[] = {{"SDL_AUDIODRIVER", "no_such_driver"},
                        {"SDL_DISKAUDIOFILE", "/nonexistent/folder/out.raw"}};
  std::string path = make_temp_dir("music") + "/tone.ogg";
  ASSERT_TRUE(write_file(path, make_sine_ogg(2.0, 440, 0.5)));
  for (const Case &c : cases) {
    const char *old = getenv(c.variable);
    std::string saved = old ? old : "";
    setenv(c.variable, c.value, 1);
    sound_output_choice = SOUND_DEVICE;
    start_music(path.c_str(), 128, false);
    EXPECT_EQ(sound_output(), SOUND_NULL) << c.variable;
    // The null output's clock runs: wait for it rather than for a fixed time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (music_ms() < 100 && std::chrono::steady_clock::now() < deadline)
      sleep_ms(2);
    EXPECT_GE(music_ms(), 100) << c.variable;
    stop_music();
    if (old)
      setenv(c.variable, saved.c_str(), 1);
    else
      unsetenv(c.variable);
  }
}
