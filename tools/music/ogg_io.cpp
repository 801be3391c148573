// Ogg Vorbis files: writing the rendered piece and reading it back.
#include "ogg_io.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

// Encodes a stereo buffer as a variable-bitrate Vorbis file and decodes a file back into float
// samples. The writer feeds samples to the encoder in chunks, turns the blocks it yields into
// packets and the packets into pages; this helper writes out whichever pages are ready, or
// everything pending when flush is set. The reader leaves all parsing to vorbisfile and fills both
// channels even from mono. Failures come back as false.
static bool write_pages(ogg_stream_state &os, FILE *f, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    if (fwrite(page.header, 1, size_t(page.header_len), f) != size_t(page.header_len) ||
        fwrite(page.body, 1, size_t(page.body_len), f) != size_t(page.body_len))
      return false;
  }
  return true;
}

bool ogg_write(const std::string &path, const Stereo &s, float quality) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, quality) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "demo3");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x56454C4B); // fixed serial: the same input gives the same bytes
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  // Flushing closes the page after the three headers, because Vorbis requires audio to start on a
  // fresh page.
  bool ok = write_pages(os, f, true);

  const size_t chunk = 4096;
  size_t pos = 0;
  bool eos = false;
  while (ok && !eos) {
    size_t count = std::min(chunk, s.l.size() - pos);
    // A zero count tells the encoder that the input has ended; it then releases its remaining
    // blocks, and the packet marked e_o_s stops the outer loop.
    if (count == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float **buf = vorbis_analysis_buffer(&vd, int(count));
      std::copy_n(s.l.data() + pos, count, buf[0]);
      std::copy_n(s.r.data() + pos, count, buf[1]);
      vorbis_analysis_wrote(&vd, int(count));
      pos += count;
    }
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is taken here, since the bitrate manager hands them out below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (ok && vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        ok = write_pages(os, f, false);
        if (op.e_o_s)
          eos = true;
      }
    }
  }
  ok = ok && write_pages(os, f, true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // fclose comes first so that the file is closed even after an error; it also reports buffered
  // data that could not be written.
  return std::fclose(f) == 0 && ok;
}

bool ogg_read(const std::string &path, Stereo &s, OggInfo &info) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0)
    return false;
  vorbis_info *vi = ov_info(&vf, -1);
  info.rate = int(vi->rate);
  info.channels = vi->channels;
  info.frames = ov_pcm_total(&vf, -1);
  s.l.clear();
  s.r.clear();
  // The total is negative when the length cannot be determined, and casting that to size_t would
  // ask for an enormous reserve.
  s.l.reserve(size_t(std::max(info.frames, 0LL)));
  s.r.reserve(size_t(std::max(info.frames, 0LL)));
  int section = 0;
  for (;;) {
    float **pcm = nullptr;
    long got = ov_read_float(&vf, &pcm, 4096, &section);
    if (got < 0) {
      ov_clear(&vf);
      return false;
    }
    if (got == 0)
      break;
    // The pcm pointers belong to vorbisfile and hold only until the next read, hence the copies.
    const float *right = info.channels > 1 ? pcm[1] : pcm[0];
    s.l.insert(s.l.end(), pcm[0], pcm[0] + got);
    s.r.insert(s.r.end(), right, right + got);
  }
  ov_clear(&vf);
  return true;
}
