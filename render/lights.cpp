// Fog and light presets; each call sets everything it touches.
#include "render/lights.h"

#include <GL/gl.h>

// Sets up linear fog and light 0 through the fixed-function pipeline. With start 10 and end 30, a
// fragment at distance 20 is half fog colour. The three light presets differ only in the LightLook
// they pass to set_light, which writes light and material together. Fog and lighting are switched
// on here and stay on until other code, such as reset_render_state, switches them off.
void set_fog(Vec4 colour, float start, float end) {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_DENSITY, 1.0f);
  glFogfv(GL_FOG_COLOR, &colour.x);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
  glHint(GL_FOG_HINT, GL_NICEST);
}

namespace {

struct LightLook {
  bool light_specular; // else black
  bool soft_ambient;   // light and material ambient = a fifth of the colour, else black
  bool material_specular;
  float shininess;
};

void set_light(Vec3 d, Vec4 c, const LightLook &look) {
  const float black4[4] = {0, 0, 0, 1};
  const float colour[4] = {c.x, c.y, c.z, c.w};
  const float ambient[4] = {0.2f * c.x, 0.2f * c.y, 0.2f * c.z, 1};
  // A w of 0 puts the light infinitely far away towards d. GL transforms it by the modelview
  // matrix of this moment, so later matrix changes do not move it.
  const float position[4] = {d.x, d.y, d.z, 0};
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
  glLightfv(GL_LIGHT0, GL_SPECULAR, look.light_specular ? colour : black4);
  glLightfv(GL_LIGHT0, GL_AMBIENT, look.soft_ambient ? ambient : black4);
  // Attenuation applies to positional lights only; with w = 0 GL uses a factor of 1, so these
  // zeros divide nothing.
  glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, look.soft_ambient ? ambient : black4);
  // The colour is in both light and material and GL multiplies them, so a channel of 0.5 gives
  // 0.25 on a surface facing the light.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, look.material_specular ? colour : black4);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black4);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, look.shininess);
}

} // namespace

void set_light_shiny(Vec3 d, Vec4 c) {
  set_light(d, c, LightLook{true, false, true, 128});
}
void set_light_matte(Vec3 d, Vec4 c) {
  // The black material specular cancels the light's coloured one.
  set_light(d, c, LightLook{true, false, false, 0});
}
void set_light_soft(Vec3 d, Vec4 c) {
  set_light(d, c, LightLook{false, true, false, 64});
}
