// JPEG decoding through libjpeg and the texture constructors built on it.
#include "textures/texture.h"
#include "base/base.h"
#include "render/random.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

struct JpegErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
  unsigned char
      *buffer; // freed on the error path; lives here because locals do not survive longjmp
};

void jpeg_error_exit(j_common_ptr info) {
  JpegErrorManager *err = (JpegErrorManager *)info->err;
  (*info->err->format_message)(info, err->message);
  longjmp(err->escape, 1);
}

// A warning means damaged data (a premature end of data, which libjpeg would pad with grey;
// corrupt entropy data): the file fails as an error does. Trace messages stay quiet.
void jpeg_warning_is_fatal(j_common_ptr info, int level) {
  if (level < 0)
    (*info->err->error_exit)(info);
}

} // namespace

int texture_max_side = 16384;

JpegImage load_jpeg(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file)
    fatal_error(path + " not found");

  jpeg_decompress_struct info;
  JpegErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_error_exit;
  err.base.emit_message = jpeg_warning_is_fatal;
  err.buffer = nullptr;
  if (setjmp(err.escape)) {
    std::string text = path + ": " + err.message;
    jpeg_destroy_decompress(&info);
    fclose(file);
    delete[] err.buffer;
    fatal_error(text);
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Checked before decoding starts: a damaged header can claim a size that no texture can hold,
  // and libjpeg would allocate the whole image for a progressive file.
  int width = (int)info.image_width, height = (int)info.image_height;
  if (width < 2 || height < 2 || width > texture_max_side || height > texture_max_side) {
    jpeg_destroy_decompress(&info);
    fclose(file);
    fatal_error(path + ": picture size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not supported");
  }
  // Four-component files cannot be converted by the library: take CMYK and convert below.
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);

  int components = info.output_components;
  JSAMPARRAY row =
      (*info.mem->alloc_sarray)((j_common_ptr)&info, JPOOL_IMAGE, width * components, 1);
  JpegImage image;
  image.rgb = err.buffer = new unsigned char[(size_t)width * height * 3];
  image.width = width;
  image.height = height;
  // Adobe writes CMYK inverted; other writers store it straight.
  bool inverted = cmyk && info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    unsigned char *out = image.rgb + (size_t)info.output_scanline * width * 3;
    jpeg_read_scanlines(&info, row, 1);
    if (!cmyk) {
      memcpy(out, row[0], (size_t)width * 3);
      continue;
    }
    for (int x = 0; x < width; x++) {
      const unsigned char *p = row[0] + x * 4;
      int c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      }
      // Here c, m, y, k hold the inverted (1 - ink) values.
      out[x * 3 + 0] = (unsigned char)(c * k / 255);
      out[x * 3 + 1] = (unsigned char)(m * k / 255);
      out[x * 3 + 2] = (unsigned char)(y * k / 255);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  fclose(file);
  return image;
}

int next_power_of_two(int n) {
  for (int p = 0; p <= 15; p++) {
    if ((1 << p) < n && n <= (1 << (p + 1)))
      return 1 << (p + 1);
  }
  return 0;
}

static void upload(const Texture *tex, const unsigned char *rgba, const std::string &what) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Pictures loaded after this one are refused before they are decoded.
  if (max_size > 0)
    texture_max_side = max_size;
  if (tex->width > max_size || tex->height > max_size)
    fatal_error(what + ": texture " + std::to_string(tex->width) + "x" +
                std::to_string(tex->height) + " exceeds the GL's maximum of " +
                std::to_string(max_size));
  glBindTexture(GL_TEXTURE_2D, tex->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (tex->flags & RF_MIPMAP)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, tex->width, tex->height, GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

unsigned char *jpeg_texels(const std::string &path, const JpegImage &colour, const char *alpha_path,
                           const JpegImage *alpha, int *pw, int *ph) {
  int w = colour.width, h = colour.height;
  if (alpha && (alpha->width != w || alpha->height != h))
    fatal_error(std::string(alpha_path) + ": alpha picture is " + std::to_string(alpha->width) +
                "x" + std::to_string(alpha->height) + ", " + path + " is " + std::to_string(w) +
                "x" + std::to_string(h));
  *pw = next_power_of_two(w);
  *ph = next_power_of_two(h);
  if (*pw == 0 || *ph == 0 || *pw > texture_max_side || *ph > texture_max_side)
    fatal_error(path + ": picture size " + std::to_string(w) + "x" + std::to_string(h) +
                " is not supported");
  unsigned char *texels = new unsigned char[(size_t)*pw * *ph * 4];
  memset(texels, 255, (size_t)*pw * *ph * 4);
  for (int i = 0; i < h; i++) {
    for (int j = 0; j < w; j++) {
      const unsigned char *src = colour.rgb + ((size_t)i * w + j) * 3;
      unsigned char *dst = texels + ((size_t)i * *pw + j) * 4;
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = alpha ? alpha->rgb[((size_t)i * w + j) * 3] : 255;
    }
  }
  return texels;
}

Texture *texture_from_jpeg(const std::string &path, const char *alpha_path, Vec4 scale,
                           RenderFlags flags) {
  Texture *tex = new Texture();
  JpegImage alpha = {nullptr, 0, 0};
  if (alpha_path)
    alpha = load_jpeg(alpha_path);
  JpegImage colour = load_jpeg(path);
  int pw = 0, ph = 0;
  unsigned char *texels =
      jpeg_texels(path, colour, alpha_path, alpha_path ? &alpha : nullptr, &pw, &ph);
  glGenTextures(1, &tex->name);
  tex->flags = flags;
  tex->width = pw;
  tex->height = ph;
  tex->scale[0] = (float)colour.width / (float)pw * scale.x;
  tex->scale[1] = (float)colour.height / (float)ph * scale.y;
  tex->scale[2] = scale.z;
  upload(tex, texels, path);
  delete[] colour.rgb;
  delete[] alpha.rgb;
  delete[] texels;
  loading_step();
  return tex;
}

Texture *texture_from_pixels(const unsigned char *rgba, int width, int height, Vec4 scale,
                             RenderFlags flags) {
  Texture *tex = new Texture();
  glGenTextures(1, &tex->name);
  tex->scale[0] = scale.x;
  tex->scale[1] = scale.y;
  tex->scale[2] = scale.z;
  tex->width = width;
  tex->height = height;
  tex->flags = flags;
  upload(tex, rgba, "generated texture");
  loading_step();
  return tex;
}

Texture *texture_atlas(Texture *const *pictures, int count, RenderFlags flags) {
  if (count < 1 || count > 4)
    fatal_error("A texture atlas holds one to four pictures, not " + std::to_string(count) + ".");
  const int w = pictures[0]->width, h = pictures[0]->height;
  for (int i = 1; i < count; i++)
    if (pictures[i]->width != w || pictures[i]->height != h)
      fatal_error("The pictures of a texture atlas differ in size.");
  const int side_w = 4 * w, side_h = 4 * h;
  std::vector<unsigned char> picture((size_t)w * h * 4), atlas((size_t)side_w * side_h * 4, 0);
  GLint pack = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int i = 0; i < count; i++) {
    glBindTexture(GL_TEXTURE_2D, pictures[i]->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    // The cell is twice the picture each way; past the picture its edge texels carry on, so
    // coordinates up to half a picture outside read what clamping to the edge would.
    const int cell_x = (i % 2) * 2 * w, cell_y = (i / 2) * 2 * h;
    for (int y = 0; y < 2 * h; y++)
      for (int x = 0; x < 2 * w; x++) {
        int px = std::clamp(x - w / 2, 0, w - 1), py = std::clamp(y - h / 2, 0, h - 1);
        memcpy(&atlas[((size_t)(cell_y + y) * side_w + cell_x + x) * 4],
               &picture[((size_t)py * w + px) * 4], 4);
      }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  return texture_from_pixels(atlas.data(), side_w, side_h, Vec4{1, 1, 1, 0}, flags);
}

Texture *noise_texture(int width, int height, int low, int high, Vec4 scale, RenderFlags flags) {
  unsigned char *texels = new unsigned char[(size_t)width * height * 4];
  for (int i = 0; i < width * height; i++) {
    unsigned char g = (unsigned char)(low + demo_rand() % (high - low));
    texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = g;
    texels[i * 4 + 3] = 255;
  }
  // The loading frame comes before the buffer is released; the order does not show.
  Texture *tex = texture_from_pixels(texels, width, height, scale, flags);
  delete[] texels;
  return tex;
}
