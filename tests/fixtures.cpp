// Test inputs: Vorbis-encoded tones, JPEGs in several colour spaces, fixture data folders.
#include "tests/fixtures.h"
#include "base/settings.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "shell/shell.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

// Builds what tests feed to the program and what they compare its results with. Tones and flat
// JPEGs are encoded in memory or straight to disk, and make_fixture_data_dir combines them into
// one temporary folder, driven by fixture_pictures, whose row index also decides each picture's
// size. The GL helpers work on the current context, so open_test_context has to succeed before
// read_pixel or take_gl_snapshot is of use. Two snapshots are compared by position, which works
// because both are filled from the same fixed tables. expected_cuts is plain reference data.
std::vector<unsigned char> make_sine_ogg(double seconds, double frequency, double amplitude) {
  std::vector<unsigned char> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 2, 44100, 0.6f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  // A page only points at memory held by the ogg stream, which later stream calls may reuse, so
  // header and body are copied out at once.
  auto emit = [&](const ogg_page &p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  // Flushing forces the three header packets out although they don't fill a page, so that audio
  // data starts on a page of its own, as Vorbis in Ogg requires.
  while (ogg_stream_flush(&os, &page))
    emit(page);
  // The sample count is cut to a whole number: 0.5 s gives 22050, written as five chunks of 4096
  // and one of 1570.
  long total = (long)(seconds * 44100), done = 0;
  bool eos = false;
  // Running out of samples does not end the loop; it goes on until the page marked as end of
  // stream has been copied out.
  while (!eos) {
    long n = std::min(4096L, total - done);
    if (n > 0) {
      float **buf = vorbis_analysis_buffer(&vd, (int)n);
      for (long i = 0; i < n; i++) {
        // The phase comes from the absolute sample number, done + i, so the wave runs on without a
        // jump between chunks.
        float v = (float)(amplitude * std::sin(2 * M_PI * frequency * (done + i) / 44100.0));
        buf[0][i] = buf[1][i] = v;
      }
      vorbis_analysis_wrote(&vd, (int)n);
      done += n;
    } else {
      // A write of zero samples tells the encoder that the input is over. It then drains what it
      // holds and marks the last packet, which is what finally sets eos.
      vorbis_analysis_wrote(&vd, 0);
    }
    // One chunk may complete no block, one or several, because the encoder buffers samples and
    // picks its own block sizes.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        // Packets collect in the stream until a page is worth writing or the stream ends, so many
        // packets yield no page here.
        while (ogg_stream_pageout(&os, &page)) {
          emit(page);
          if (ogg_page_eos(&page))
            eos = true;
        }
      }
    }
  }
  // The encoder state refers to vi, so the info struct is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  // An empty vector's data may be null, which fwrite must not be given.
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may fail to reach the disk only then.
  return fclose(f) == 0 && ok;
}

// Expects width * height * components bytes, rows from the top without padding. False means that
// the file could not be opened or closed; on an encoding error libjpeg's standard handler ends the
// process instead of returning.
bool write_jpeg(const std::string &path, int width, int height, int components,
                const std::vector<unsigned char> &pixels, bool adobe) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler has to be in place before the compressor is created, because creation can
  // already report errors through it.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 3 ? JCS_RGB : JCS_CMYK);
  // The defaults depend on in_color_space, so that is set first; they also overwrite quality and
  // marker settings, so those come after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (components == 4)
    info.write_Adobe_marker = adobe;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Widening to size_t first keeps the offset from overflowing. With width 4 and 3 components,
    // row 2 starts at byte 24. jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = (JSAMPROW)&pixels[(size_t)info.next_scanline * width * components];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return fclose(f) == 0;
}

// JPEG is lossy, so a decoded pixel may differ slightly from r, g, b and needs a tolerance when
// compared.
bool write_solid_jpeg(const std::string &path, int width, int height, unsigned char r,
                      unsigned char g, unsigned char b) {
  std::vector<unsigned char> px((size_t)width * height * 3);
  for (size_t i = 0; i < px.size(); i += 3)
    px[i] = r, px[i + 1] = g, px[i + 2] = b;
  return write_jpeg(path, width, height, 3, px);
}

// Returns an empty string when the folder can't be created. The caller owns the folder; nothing
// here removes it.
std::string make_temp_dir(const char *tag) {
  std::string templ = std::string("/tmp/velk_") + tag + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Row order matters: the index selects the size in fixture_size. The last column holds the address
// of each texture pointer, so it can be read after loading has filled it.
const FixturePicture fixture_pictures[28] = {
    {"flare1.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_flare1},
    {"hiekka.jpg", nullptr, {-0.5f, -0.5f, 1}, RF_MIPMAP, &tex_hiekka},
    {"hiekka2.jpg", nullptr, {1, 1, 1}, RF_MIPMAP, &tex_hiekka2},
    {"desert1.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_desert1},
    {"salty.jpg", nullptr, {1, 1, 1}, RF_MIPMAP, &tex_salty},
    {"taevas.jpg", nullptr, {3, 1, 1}, 0, &tex_taevas},
    {"taevas2.jpg", nullptr, {3, 1, 1}, 0, &tex_taevas2},
    {"taevas3.jpg", nullptr, {3, 1, 1}, 0, &tex_taevas3},
    {"freud.jpg", nullptr, {1, 1, 1}, 0, &tex_freud},
    {"kiss.jpg", nullptr, {1, 1, 1}, 0, &tex_kiss},
    {"cranium.jpg", nullptr, {1, 1, 1}, 0, &tex_cranium},
    {"gold.jpg", nullptr, {1, 1, 1}, RF_TEXGEN_SPHERE, &tex_gold},
    {"inverse.jpg", nullptr, {1, 1, 1}, RF_TEXGEN_SPHERE, &tex_inverse},
    {"zarquen.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_zarquen},
    {"kurli.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_kurli},
    {"visu.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_visu},
    {"elbee.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_elbee},
    {"kivitex.jpg", "kivialph.jpg", {4, 2, 2}, 0, &tex_kivitex},
    {"canvas.jpg", nullptr, {1, 1, 1}, 0, &tex_canvas},
    {"border.jpg", nullptr, {1, 1, 1}, 0, &tex_border},
    {"sprite1.jpg", "sprite1a.jpg", {1, 1, 1}, RF_CLAMP, &tex_sprite1},
    {"sprite2.jpg", "sprite2a.jpg", {1, 1, 1}, RF_CLAMP, &tex_sprite2},
    {"sprite3.jpg", "sprite3a.jpg", {1, 1, 1}, RF_CLAMP, &tex_sprite3},
    {"pallo.jpg", nullptr, {1, 1, 1}, 0, &tex_pallo},
    {"sumu.jpg", nullptr, {1, 1, 1}, 0, &tex_sumu},
    {"kivi2.jpg", nullptr, {0.03f, 0.03f, 0.03f}, 0, &tex_kivi2},
    {"enevi.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &tex_enevi},
    {"enevi2.jpg", nullptr, {1, 1, 1}, RF_CLAMP, &flare_tex[4]},
};

// Remainder and quotient by 6 together identify the index, so no two rows share a size. Picture 27
// gives 2 << 3 by 2 << 4, or 16 x 32.
void fixture_size(int picture, int *width, int *height) {
  *width = 2 << (picture % 6);
  *height = 2 << (picture / 6);
}

std::string make_fixture_data_dir(double music_seconds) {
  std::string dir = make_temp_dir("data");
  for (int i = 0; i < 28; i++) {
    const FixturePicture &p = fixture_pictures[i];
    int w, h;
    fixture_size(i, &w, &h);
    write_solid_jpeg(dir + "/" + p.file, w, h, 200, 150, 100);
    // The alpha picture gets the same size as its colour picture.
    if (p.alpha_file)
      write_solid_jpeg(dir + "/" + p.alpha_file, w, h, FIXTURE_ALPHA, FIXTURE_ALPHA, FIXTURE_ALPHA);
  }
  // With amplitude 0 every sample is zero, so the frequency has no effect.
  write_file(dir + "/demo3.ogg", make_sine_ogg(music_seconds, 440, 0.0));
  return dir;
}

// The settings are globals and stay changed after the call, even when it returns false.
bool open_test_context(int width, int height) {
  offline_mode = true;
  screen_width = width;
  screen_height = height;
  if (!platform_video_init(true))
    return false;
  return platform_open_window(false, width, height, "velk test");
}

// GL counts y from the bottom row of the window.
void read_pixel(int x, int y, unsigned char rgb[3]) {
  GLint alignment = 4;
  // The caller's alignment is put back afterwards, since take_gl_snapshot records it and a pixel
  // read between two snapshots would otherwise show up as a difference.
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

GlStateSnapshot take_gl_snapshot() {
  GlStateSnapshot s;
  auto add = [&](const std::string &name, double v) { s.values.emplace_back(name, v); };
  static const struct {
    GLenum cap;
    const char *name;
  } caps[] = {{GL_BLEND, "GL_BLEND"},
              {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
              {GL_CULL_FACE, "GL_CULL_FACE"},
              {GL_LIGHTING, "GL_LIGHTING"},
              {GL_FOG, "GL_FOG"},
              {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
              {GL_TEXTURE_GEN_S, "GL_TEXTURE_GEN_S"},
              {GL_TEXTURE_GEN_T, "GL_TEXTURE_GEN_T"},
              {GL_STENCIL_TEST, "GL_STENCIL_TEST"},
              {GL_POLYGON_SMOOTH, "GL_POLYGON_SMOOTH"}};
  // The texture enables are those of the active texture unit only.
  for (auto &c : caps)
    add(c.name, glIsEnabled(c.cap));
  static const struct {
    GLenum what;
    int count;
    const char *name;
  } ints[] = {{GL_VIEWPORT, 4, "GL_VIEWPORT"},
              {GL_MATRIX_MODE, 1, "GL_MATRIX_MODE"},
              {GL_MODELVIEW_STACK_DEPTH, 1, "GL_MODELVIEW_STACK_DEPTH"},
              {GL_PROJECTION_STACK_DEPTH, 1, "GL_PROJECTION_STACK_DEPTH"},
              {GL_TEXTURE_STACK_DEPTH, 1, "GL_TEXTURE_STACK_DEPTH"},
              {GL_ATTRIB_STACK_DEPTH, 1, "GL_ATTRIB_STACK_DEPTH"},
              {GL_DEPTH_FUNC, 1, "GL_DEPTH_FUNC"},
              {GL_DEPTH_WRITEMASK, 1, "GL_DEPTH_WRITEMASK"},
              {GL_COLOR_WRITEMASK, 4, "GL_COLOR_WRITEMASK"},
              {GL_STENCIL_FUNC, 1, "GL_STENCIL_FUNC"},
              {GL_STENCIL_REF, 1, "GL_STENCIL_REF"},
              {GL_STENCIL_FAIL, 1, "GL_STENCIL_FAIL"},
              {GL_STENCIL_PASS_DEPTH_PASS, 1, "GL_STENCIL_PASS_DEPTH_PASS"},
              {GL_CULL_FACE_MODE, 1, "GL_CULL_FACE_MODE"},
              {GL_FRONT_FACE, 1, "GL_FRONT_FACE"},
              {GL_TEXTURE_BINDING_2D, 1, "GL_TEXTURE_BINDING_2D"},
              {GL_BLEND_SRC, 1, "GL_BLEND_SRC"},
              {GL_BLEND_DST, 1, "GL_BLEND_DST"},
              {GL_ACTIVE_TEXTURE_ARB, 1, "GL_ACTIVE_TEXTURE"},
              {GL_PACK_ALIGNMENT, 1, "GL_PACK_ALIGNMENT"},
              {GL_UNPACK_ALIGNMENT, 1, "GL_UNPACK_ALIGNMENT"}};
  for (auto &q : ints) {
    // GL writes as many values as the query defines, whatever count says, so the buffer must fit
    // the largest query in the table, here 4.
    GLint v[4] = {};
    glGetIntegerv(q.what, v);
    for (int k = 0; k < q.count; k++)
      add(std::string(q.name) + "[" + std::to_string(k) + "]", v[k]);
  }
  static const struct {
    GLenum what;
    int count;
    const char *name;
  } floats[] = {{GL_CURRENT_COLOR, 4, "GL_CURRENT_COLOR"},
                {GL_MODELVIEW_MATRIX, 16, "GL_MODELVIEW_MATRIX"},
                {GL_PROJECTION_MATRIX, 16, "GL_PROJECTION_MATRIX"},
                {GL_TEXTURE_MATRIX, 16, "GL_TEXTURE_MATRIX"}};
  // Matrices arrive column by column, so GL_MODELVIEW_MATRIX[12] to [14] are the translation.
  for (auto &q : floats) {
    GLfloat v[16] = {};
    glGetFloatv(q.what, v);
    for (int k = 0; k < q.count; k++)
      add(std::string(q.name) + "[" + std::to_string(k) + "]", v[k]);
  }
  return s;
}

// Values are compared exactly, up to the end of the shorter list. A line reads like "GL_BLEND:
// 0.000000 -> 1.000000"; a difference below the six printed decimals still gives a line, with two
// equal-looking numbers.
std::string gl_snapshot_differences(const GlStateSnapshot &before, const GlStateSnapshot &after) {
  std::string out;
  for (size_t i = 0; i < before.values.size() && i < after.values.size(); i++)
    if (before.values[i].second != after.values[i].second)
      out += before.values[i].first + ": " + std::to_string(before.values[i].second) + " -> " +
             std::to_string(after.values[i].second) + "\n";
  return out;
}

// Each "before" moment lies 0.01 s ahead of the cut: the dunes start at 9.5, so at 13.49 their
// local time is 3.99. The silhouette runs from 26 to 28, resumes at 30 with local time 2 and so
// reaches 3.99 just before 32.
const ExpectedCut expected_cuts[11] = {
    {"the dunes at 9.5", 9.5f, {SCENE_OPENING, 9.49f, 0}, {SCENE_DUNES, 0, 0}},
    {"the stones at 13.5", 13.5f, {SCENE_DUNES, 3.99f, 0}, {SCENE_STONES, 0, RF_SHADOW_DRAW}},
    {"the cross at 17.5", 17.5f, {SCENE_STONES, 3.99f, RF_SHADOW_DRAW}, {SCENE_CROSS, 0, 0}},
    {"the cubes at 21.5", 21.5f, {SCENE_CROSS, 3.99f, 0}, {SCENE_CUBES, 0, 0}},
    {"the pillars at 24", 24, {SCENE_CUBES, 2.49f, 0}, {SCENE_PILLARS, 0, RF_SHADOW_DRAW}},
    {"the silhouette at 26",
     26,
     {SCENE_PILLARS, 1.99f, RF_SHADOW_DRAW},
     {SCENE_SILHOUETTE_RAYS, 0, 0}},
    {"the hall at 28", 28, {SCENE_SILHOUETTE_RAYS, 1.99f, 0}, {SCENE_HALL, 0, 0}},
    // The resumed scenes go on from where their first visit stopped.
    {"the silhouette again at 30", 30, {SCENE_HALL, 1.99f, 0}, {SCENE_SILHOUETTE_RAYS, 2, 0}},
    {"the pillars again at 32",
     32,
     {SCENE_SILHOUETTE_RAYS, 3.99f, 0},
     {SCENE_PILLARS, 2, RF_SHADOW_DRAW}},
    {"the closing at 34", 34, {SCENE_PILLARS, 3.99f, RF_SHADOW_DRAW}, {SCENE_CLOSING, 0, 0}},
    {"the end at 36", 36, {SCENE_CLOSING, 1.99f, 0}, {SCENE_NONE, 0, 0}},
};
