// Writes the fuzzers' seed corpora: small valid pictures and Ogg Vorbis files of each kind.
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace {

// Generates small, valid sample files for two decoders: JPEGs through libjpeg and Ogg Vorbis
// streams through libvorbisenc. The picture bytes and the sine tones are computed here, so no
// input files are needed. main takes two existing folders and writes one file per call, each
// differing in one trait such as colour components, scan layout, channel count or length. The
// calls are chained, so the first failure stops the rest and makes the exit code 1.
enum JpegKind { BASELINE, PROGRESSIVE, RESTARTS, ARITHMETIC };

// Components must be 1, 3 or 4. The standard libjpeg error handler ends the process on an encoding
// error, so a false result only reports that the file could not be opened or closed.
bool write_jpeg(const std::string &path, int width, int height, int components, JpegKind kind,
                bool adobe) {
  std::vector<unsigned char> px((size_t)width * height * components);
  // i / components / width is the row, so each row is shifted by 11. For a 24-wide RGB picture,
  // byte 72 starts row 1 and gets (2664 + 11) & 0xFF = 115.
  for (size_t i = 0; i < px.size(); i++)
    px[i] = (unsigned char)((i * 37 + (i / components / width) * 11) & 0xFF);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
  // The defaults depend on in_color_space, so that is set first. They also reset the marker, scan,
  // restart and arithmetic settings, so the changes below must follow this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  // For CMYK the defaults turn the Adobe marker on; passing false removes it. With other component
  // counts the argument has no effect.
  if (components == 4)
    info.write_Adobe_marker = adobe;
  if (kind == PROGRESSIVE)
    jpeg_simple_progression(&info);
  if (kind == RESTARTS)
    info.restart_interval = 1;
  if (kind == ARITHMETIC)
    info.arith_code = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &px[(size_t)info.next_scanline * width * components];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not close the stdio file, so it is closed here.
  return fclose(f) == 0;
}

// Collects the whole stream in memory and writes it in one go at the end. A length of 0 still
// gives a stream with its three headers and an end.
bool write_ogg(const std::string &path, int channels, int rate, double seconds) {
  std::vector<unsigned char> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.0f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  auto emit = [&](const ogg_page &p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  // Flushing forces the headers out now, so that the first audio packet starts on a fresh page, as
  // Vorbis in Ogg requires.
  while (ogg_stream_flush(&os, &page))
    emit(page);
  // The product is truncated: 0.004 s at 44100 Hz is 176 samples.
  long total = (long)(seconds * rate), done = 0;
  bool eos = false;
  while (!eos) {
    long n = std::min(1024L, total - done);
    if (n > 0) {
      float **buf = vorbis_analysis_buffer(&vd, (int)n);
      // Channel c plays 440 + 110 * c Hz at half amplitude. Using done + i keeps the wave
      // continuous from one chunk to the next.
      for (long i = 0; i < n; i++)
        for (int c = 0; c < channels; c++)
          buf[c][i] = (float)(0.5 * std::sin(2 * M_PI * (440 + 110 * c) * (done + i) / rate));
      vorbis_analysis_wrote(&vd, (int)n);
      done += n;
    } else {
      // Zero samples tell the encoder that the input has ended. It then marks its last packet, and
      // the page carrying that mark ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          emit(page);
          eos = eos || ogg_page_eos(&page);
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the condition so that the file is closed even after a short write.
  return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_seeds JPEG_DIR OGG_DIR\n");
    return 2;
  }
  std::string j = argv[1], o = argv[2];
  bool ok = write_jpeg(j + "/rgb.jpg", 24, 16, 3, BASELINE, false) &&
            write_jpeg(j + "/grey.jpg", 16, 16, 1, BASELINE, false) &&
            write_jpeg(j + "/cmyk_adobe.jpg", 16, 8, 4, BASELINE, true) &&
            write_jpeg(j + "/cmyk_plain.jpg", 8, 16, 4, BASELINE, false) &&
            write_jpeg(j + "/progressive.jpg", 20, 12, 3, PROGRESSIVE, false) &&
            write_jpeg(j + "/restarts.jpg", 24, 24, 3, RESTARTS, false) &&
            write_jpeg(j + "/arithmetic.jpg", 16, 16, 3, ARITHMETIC, false) &&
            write_ogg(o + "/stereo.ogg", 2, 44100, 0.1) &&
            write_ogg(o + "/mono_22k.ogg", 1, 22050, 0.1) &&
            write_ogg(o + "/few_ms.ogg", 2, 44100, 0.004) &&
            write_ogg(o + "/no_audio.ogg", 2, 44100, 0.0) &&
            write_ogg(o + "/six_channels.ogg", 6, 8000, 0.05);
  return ok ? 0 : 1;
}
