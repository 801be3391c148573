// Fuzz target: any bytes as the music through the sound layer's Ogg path: open from memory,
// decode, seek and take spectra on the offline output, looping or not.
#include "platform/sound.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The bytes live in a buffer of their own size, so that any read past them is seen.
  std::vector<unsigned char> file(data, data + size);
  bool loop = size > 0 && (data[size - 1] & 1);
  if (sound_init(SOUND_OFFLINE) != SOUND_OK)
    __builtin_trap();
  if (sound_open_stream(file.data(), file.size(), loop) == SOUND_OK) {
    long length = sound_length_ms();
    if (length < 0)
      __builtin_trap();
    // Positions across and past the stream, forward and backward, as a viewer's seeks make them.
    const double at[] = {0, 10, 0.5 * length, length - 5.0, (double)length, length + 500.0, 3};
    float bins[512];
    for (double ms : at) {
      sound_offline_set_ms(ms);
      sound_spectrum(bins);
      for (float b : bins)
        if (!std::isfinite(b) || b < 0)
          __builtin_trap();
      if (sound_time_ms() < 0)
        __builtin_trap();
    }
    sound_seek_ms(-7500);
    sound_seek_ms(length / 3);
    sound_spectrum(bins);
    sound_seek_ms(length + 1000);
    if (sound_time_ms() > length)
      __builtin_trap();
    sound_spectrum(bins);
  }
  sound_close();
  return 0;
}
