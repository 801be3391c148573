// Every binding rewrites the texturing state, so nothing of an earlier binding carries over.
#include "render/bind.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "platform/window.h"
#include "render/apply.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// A generated coordinate is the dot product of its plane with the vertex in object space. The
// vertex (2, 3, 4) gets 2 + 4 = 6 from plane_xz and 3 + 4 = 7 from plane_yz.
const float plane_x[4] = {1, 0, 0, 0};
const float plane_y[4] = {0, 1, 0, 0};
const float plane_z[4] = {0, 0, 1, 0};
const float plane_xz[4] = {1, 0, 1, 0};
const float plane_yz[4] = {0, 1, 1, 0};

void object_linear(const float *s_plane, const float *t_plane) {
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
}

// Returns false when no texgen bit is set.
bool apply_texgen(RenderFlags flags) {
  switch (texgen_mode(flags)) {
  case RF_TEXGEN_SPHERE:
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    return true;
  case RF_TEXGEN_YZ:
    object_linear(plane_y, plane_z);
    return true;
  case RF_TEXGEN_XZ:
    object_linear(plane_x, plane_z);
    return true;
  case RF_TEXGEN_XY:
    object_linear(plane_x, plane_y);
    return true;
  case RF_TEXGEN_DIAG:
    object_linear(plane_yz, plane_xz);
    return true;
  case RF_TEXGEN_EYE:
    // The eye planes are whatever the GL holds.
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    return true;
  default:
    return false;
  }
}

void filters(GLint mag, GLint min) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

void wrap(GLint mode) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

} // namespace

// Works on the active texture unit, and texture must not be null. The caller's flags can only add
// to the texture's own: a caller cannot take clamping off a texture that has RF_CLAMP.
void bind_texture(const Texture *texture, RenderFlags flags) {
  glDisable(GL_TEXTURE_1D);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->name);

  // GL keeps filters and wrap modes in the texture object, so both are written on every bind;
  // otherwise a caller's RF_NEAREST or RF_CLAMP would stick to the texture for later binds.
  if (texture->flags & RF_NEAREST)
    filters(GL_NEAREST, GL_NEAREST);
  else
    filters(GL_LINEAR, GL_LINEAR);
  if (flags & RF_NEAREST)
    filters(GL_NEAREST, GL_NEAREST);
  // Comes after both nearest checks, so a mipmapped texture keeps its mipmap minification filter,
  // and RF_NEAREST then affects magnification only.
  if (texture->flags & RF_MIPMAP)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps_one_level() ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);

  wrap((texture->flags & RF_CLAMP) ? (GLint)clamp_mode : GL_REPEAT);
  if (flags & RF_CLAMP)
    wrap((GLint)clamp_mode);

  // Generation is switched off only when the texture asks for none. The second call's result is
  // ignored on purpose: with no texgen bit from the caller, the texture's own mode stays.
  if (!apply_texgen(texture->flags)) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  apply_texgen(flags);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Any earlier texture matrix is lost here, so a caller's own texture transform has to follow the
  // bind. The scale applies to generated coordinates too.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(texture->scale[0], texture->scale[1], texture->scale[2]);
  glMatrixMode(GL_MODELVIEW);
}

// Fetched from the context: the system's GL library need not export the extension's names.
static PFNGLACTIVETEXTUREARBPROC active_texture;
static PFNGLMULTITEXCOORD2FARBPROC multi_tex_coord;

// Must have returned null before either function below is called, as they use the pointers
// unchecked.
const char *load_texture_units() {
  active_texture = (PFNGLACTIVETEXTUREARBPROC)platform_gl_proc("glActiveTextureARB");
  if (!active_texture)
    return "glActiveTextureARB";
  multi_tex_coord = (PFNGLMULTITEXCOORD2FARBPROC)platform_gl_proc("glMultiTexCoord2fARB");
  if (!multi_tex_coord)
    return "glMultiTexCoord2fARB";
  return nullptr;
}

void select_texture_unit(int unit) {
  active_texture(GL_TEXTURE0_ARB + unit);
}

void texture_unit_coord(int unit, float s, float t) {
  multi_tex_coord(GL_TEXTURE0_ARB + unit, s, t);
}
