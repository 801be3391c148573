// Ray-marched scenes: the desert landscape and the two mirror-ball sphere maps.
#include "noise.h"
#include "pictures.h"
#include "raymarch.h"

namespace {

// ---- desert landscape --------------------------------------------------------------------

// Dune field: sharp crests from folded noise over a slow swell, and flat-topped mesas far off.
float dune_height(float x, float z, int octaves) {
  float wx = x + 30.0f * fbm(x * 0.004f, z * 0.004f, 2, 0.5f, 401u);
  float crest = 0.0f, amp = 1.0f, f = 1.0f / 90.0f;
  for (int o = 0; o < octaves; ++o) {
    float n = 1.0f - std::fabs(gradient_noise(wx * f, z * f * 1.7f, 402u + o));
    crest += amp * n * n;
    amp *= 0.35f;
    f *= 2.3f;
  }
  float swell = fbm(x * 0.0025f, z * 0.0025f, 3, 0.5f, 403u);
  float far = smoothstep(500.0f, 1100.0f, z);
  if (far <= 0.0f) // the mesas stand far off only; near points skip their noise
    return 14.0f * crest + 18.0f * swell;
  float mesa = smoothstep(0.3f, 0.4f, fbm(x * 0.0016f + 3.0f, z * 0.0016f, 3, 0.5f, 404u));
  return 14.0f * crest + 18.0f * swell + 85.0f * mesa * far;
}

// clouds scales the high cloud: the plain at the stretched edges has none, as a stretched wisp
// would become one long line across the sky.
Vec3 desert_sky(Vec3 rd, Vec3 sun, float clouds = 1.0f) {
  float e = std::max(rd.y, 0.0f);
  // A clear blue over a thin warm haze: the white-fogged gold cubes float in front of it and
  // need a cool, deeper ground to read as gold rather than cream.
  Vec3 sky = mix(Vec3{0.86f, 0.82f, 0.76f}, Vec3{0.3f, 0.48f, 0.8f}, std::pow(e, 0.3f));
  float s = std::max(dot(rd, sun), 0.0f);
  sky = sky + Vec3{1.0f, 0.85f, 0.6f} * (0.35f * std::pow(s, 8.0f) + 0.5f * std::pow(s, 90.0f));
  if (s > 0.9995f)
    sky = Vec3{1.6f, 1.5f, 1.3f};
  // Thin streaks of high cloud.
  if (rd.y > 0.0f) {
    float d = 1.0f / (rd.y + 0.08f);
    float c = smoothstep(0.1f, 0.6f, fbm(rd.x * d * 1.5f, rd.z * d * 6.0f, 5, 0.55f, 405u));
    sky = mix(sky, Vec3{1.0f, 0.98f, 0.95f}, clouds * 0.55f * c * smoothstep(0.0f, 0.15f, rd.y));
  }
  return sky;
}

// ---- mirror-ball environments ------------------------------------------------------------

struct Environment {
  float (*distance)(Vec3 p);
  Vec3 (*albedo)(Vec3 p);
  Vec3 (*sky)(Vec3 rd);
  Vec3 sun;
  Vec3 sun_colour;
  // When above zero, the mirror ball itself (at ball_centre) shades the floor: its shadow and
  // the dimmer sky close under it.
  float ball_radius = 0.0f;
  Vec3 ball_centre = {0, 0, 0};
};

// Golden ball among columns on a sand floor.
float columns_distance(Vec3 p) {
  float d = p.y + 0.0f;
  for (int i = 0; i < 7; ++i) {
    float a = i * 2.0f * kPi / 7.0f + 0.3f;
    Vec3 c{5.0f * std::cos(a), 0.0f, 5.0f * std::sin(a)};
    Vec3 q = p - c;
    float shaft = sd_cylinder_y(q - Vec3{0, 2.5f, 0}, 0.38f + 0.04f * std::cos(q.y * 0.5f), 2.5f);
    float cap = sd_box(q - Vec3{0, 5.1f, 0}, {0.6f, 0.15f, 0.6f}, 0.03f);
    float base = sd_box(q - Vec3{0, 0.12f, 0}, {0.62f, 0.12f, 0.62f}, 0.03f);
    d = std::min(d, std::min(shaft, std::min(cap, base)));
  }
  d = std::min(d, sd_sphere(p - Vec3{2.2f, 0.5f, -2.0f}, 0.5f));
  d = std::min(d, sd_box(p - Vec3{-2.4f, 0.6f, 1.6f}, {0.6f, 0.6f, 0.6f}, 0.05f));
  return d;
}
Vec3 columns_albedo(Vec3 p) {
  if (p.y < 0.01f) {
    // Broad mottling only: fine ripples alias into stripes at the grazing angles of the rim.
    float mottle = fbm(p.x * 0.4f, p.z * 0.4f, 3, 0.5f, 411u);
    return Vec3{0.42f, 0.3f, 0.18f} * (0.9f + 0.1f * mottle); // dark sand: the ball's floor
  }
  return Vec3{0.92f, 0.88f, 0.8f};
}
// The same floor with a few flagstones round the ball's foot, dark joints crossing right under
// it: in the mirror they curve into bands across the top of the picture (the floor just below
// the ball), which the hall's block shows up close.
Vec3 paved_albedo(Vec3 p) {
  if (p.y >= 0.01f)
    return columns_albedo(p);
  const float tile = 1.8f;
  float mottle = fbm(p.x * 0.4f, p.z * 0.4f, 3, 0.5f, 411u);
  float gx = p.x / tile + 0.5f, gz = p.z / tile + 0.5f;
  float fx = std::fabs(gx - std::floor(gx + 0.5f)), fz = std::fabs(gz - std::floor(gz + 0.5f));
  float paved = smoothstep(1.5f, 1.0f, std::sqrt(p.x * p.x + p.z * p.z));
  float joint = paved * smoothstep(0.36f, 0.5f, std::max(fx, fz));
  float stone =
      0.65f + 0.6f * hash01((int)std::floor(gx + 0.5f), (int)std::floor(gz + 0.5f), 0, 419u);
  return Vec3{0.7f, 0.5f, 0.32f} *
         (mix(1.0f, stone, paved) * (0.9f + 0.1f * mottle) * (1.0f - 0.85f * joint));
}
const Vec3 kColumnsSun = normalize({0.5f, 0.8f, 0.4f});
Vec3 columns_sky(Vec3 rd) {
  float e = std::max(rd.y, 0.0f);
  Vec3 sky = mix(Vec3{1.0f, 0.92f, 0.75f}, Vec3{0.72f, 0.78f, 0.92f}, std::pow(e, 0.5f));
  // The sun and its aureole: the one sharp highlight the ball shows.
  float s = std::max(dot(rd, kColumnsSun), 0.0f);
  return sky + Vec3{1.0f, 0.95f, 0.85f} * (3.0f * std::pow(s, 150.0f) + 0.8f * std::pow(s, 6.0f));
}

// Standing slabs on a salt floor under a dusk sky; the picture is then inverted.
float slabs_distance(Vec3 p) {
  float d = p.y;
  for (int i = 0; i < 9; ++i) {
    float a = i * 2.0f * kPi / 9.0f;
    Vec3 q = rot_y(p - Vec3{6.0f * std::cos(a), 0, 6.0f * std::sin(a)}, -a);
    float h = 2.0f + 1.5f * hash01(i, 0, 0, 421u);
    d = std::min(d, sd_box(q - Vec3{0, h, 0}, {0.35f, h, 0.9f}, 0.08f));
  }
  d = std::min(d, sd_torus_y(p - Vec3{0, 0.15f, 0}, 3.0f, 0.15f));
  return d;
}
Vec3 slabs_albedo(Vec3 p) {
  if (p.y < 0.01f) {
    Cells c = cells_tiled(p.x * 0.05f, p.z * 0.05f, 8, 0.9f, 422u);
    float crack = smoothstep(0.06f, 0.0f, c.f2 - c.f1);
    return Vec3{0.95f, 0.95f, 0.95f} * (1.0f - 0.5f * crack);
  }
  return Vec3{0.5f, 0.48f, 0.46f};
}
Vec3 slabs_sky(Vec3 rd) {
  float e = std::max(rd.y, 0.0f);
  Vec3 sky = mix(Vec3{1.0f, 0.55f, 0.25f}, Vec3{0.15f, 0.12f, 0.35f}, std::pow(e, 0.4f));
  float bands =
      smoothstep(0.2f, 0.6f, fbm(rd.x / (rd.y + 0.1f), rd.z / (rd.y + 0.1f) * 3.0f, 4, 0.5f, 423u));
  return mix(sky, Vec3{0.3f, 0.15f, 0.2f}, 0.6f * bands * smoothstep(0.0f, 0.2f, e));
}

Vec3 environment(const Environment &env, Vec3 ro, Vec3 rd) {
  // The floor is met analytically: grazing rays would run out of steps before reaching it.
  float floor_t = rd.y < 0.0f ? -ro.y / rd.y : 1e9f;
  float t = trace(env.distance, ro, rd, std::min(60.0f, floor_t), 140);
  if (t < 0.0f && floor_t < 60.0f)
    t = floor_t;
  if (t < 0.0f)
    return env.sky(rd);
  Vec3 p = ro + rd * t;
  Vec3 n = sdf_normal(env.distance, p);
  float sh = soft_shadow(env.distance, p + n * 0.01f, env.sun, 0.02f, 20.0f, 12.0f, 40);
  float ao = ambient_occlusion(env.distance, p, n, 0.6f);
  Vec3 a = env.albedo(p);
  if (env.ball_radius > 0.0f && p.y < 0.01f) {
    // The sun's ray from the floor point passes the ball at this distance from its centre.
    Vec3 to_c = env.ball_centre - p;
    float along = std::max(dot(to_c, env.sun), 0.0f);
    float miss = length(to_c - env.sun * along);
    sh *= smoothstep(0.75f * env.ball_radius, 1.15f * env.ball_radius, miss);
    float foot = std::sqrt(p.x * p.x + p.z * p.z);
    ao *= 1.0f - 0.5f * std::exp(-(foot / 1.8f) * (foot / 1.8f));
  }
  Vec3 lit = env.sun_colour * (std::max(dot(n, env.sun), 0.0f) * sh) + env.sky(n) * (0.35f * ao);
  Vec3 c = a * lit;
  return mix(c, env.sky(rd), clamp01(t / 60.0f) * 0.5f);
}

// Sphere map of a mirror ball as OpenGL samples it: eye space, the viewer on +z; texture t
// grows with the reflection's y, so the sky lands in the picture's lower rows.
Image sphere_map(const Environment &env, const std::function<Vec3(Vec3 env, Vec3 normal)> &finish) {
  const int size = 512;
  Vec3 ball{0.0f, 1.3f, 0.0f};
  Image im = make_image(size, size);
  fill(im, [&](float u, float v) {
    float x = 2.0f * u - 1.0f, y = 2.0f * v - 1.0f;
    float r = std::sqrt(x * x + y * y);
    if (r > 0.995f) // outside the disc repeat the rim, which filtering may reach
      x *= 0.995f / r, y *= 0.995f / r, r = 0.995f;
    Vec3 n{x, y, std::sqrt(1.0f - r * r)};
    Vec3 rd = reflect(Vec3{0, 0, -1}, n);
    Vec3 c = environment(env, ball + n * 1.0f, rd);
    return finish(c, n);
  });
  return im;
}

} // namespace

Image make_desert1() {
  const int w = 1024, h = 512;
  Image im = make_image(w, h);
  // The picture is panned behind a scene: two thirds of its width fill the 16:9 letterbox
  // band at a time, so the camera sees 3/2 * 16/9 wide and the file holds it squeezed.
  const float shown_aspect = 1.5f * 16.0f / 9.0f;
  Camera cam = make_camera({0.0f, 34.0f, 0.0f}, {0.0f, 26.0f, 100.0f}, 34.0f, shown_aspect);
  Vec3 sun = normalize({-0.8f, 0.42f, 0.4f});
  auto dunes_at = [&](Vec3 rd) {
    Vec3 sky = desert_sky(rd, sun);
    if (rd.y > 0.08f)
      return sky;
    // March the height field with steps that grow with distance.
    float t = 1.0f, prev_t = t;
    bool hit = false;
    for (int i = 0; i < 300 && t < 3000.0f; ++i) {
      Vec3 p = cam.eye + rd * t;
      float gap = p.y - dune_height(p.x, p.z, t < 400.0f ? 3 : 2);
      if (gap < 0.0f) {
        // Refine between the last point above and this one.
        float a = prev_t, b = t;
        for (int k = 0; k < 6; ++k) {
          float m = 0.5f * (a + b);
          Vec3 q = cam.eye + rd * m;
          (q.y - dune_height(q.x, q.z, 3) < 0.0f ? b : a) = m;
        }
        t = 0.5f * (a + b);
        hit = true;
        break;
      }
      prev_t = t;
      t += std::max(0.5f * gap, 0.012f * t);
    }
    if (!hit)
      return sky;
    Vec3 p = cam.eye + rd * t;
    float e = 0.05f + 0.002f * t;
    float hx = dune_height(p.x + e, p.z, 3) - dune_height(p.x - e, p.z, 3);
    float hz = dune_height(p.x, p.z + e, 3) - dune_height(p.x, p.z - e, 3);
    Vec3 n = normalize({-hx, 2.0f * e, -hz});
    // Wind ripples on the near sand.
    float ripple =
        std::sin(p.z * 2.2f + p.x * 0.6f + 3.0f * gradient_noise(p.x * 0.1f, p.z * 0.1f, 406u));
    n = normalize(n + Vec3{0.0f, 0.0f, 0.08f * ripple * smoothstep(200.0f, 20.0f, t)});
    // Soft shadow along the sun ray over the height field.
    float shadow = 1.0f;
    for (float s = 2.0f; s < 600.0f; s *= 1.18f) {
      Vec3 q = p + sun * s;
      float gap = q.y - dune_height(q.x, q.z, 2);
      shadow = std::min(shadow, clamp01(8.0f * gap / s));
      if (shadow <= 0.0f)
        break;
    }
    float mesa = smoothstep(500.0f, 1100.0f, p.z) * smoothstep(40.0f, 70.0f, p.y);
    Vec3 sand = mix(Vec3{0.93f, 0.7f, 0.45f}, Vec3{0.78f, 0.5f, 0.34f}, mesa);
    Vec3 lit = Vec3{1.0f, 0.9f, 0.75f} * (1.25f * std::max(dot(n, sun), 0.0f) * shadow) +
               Vec3{0.5f, 0.6f, 0.8f} * (0.5f * (0.5f + 0.5f * n.y));
    Vec3 c = sand * lit;
    float haze = 1.0f - std::exp(-t / 1400.0f);
    return mix(c, Vec3{0.9f, 0.86f, 0.8f}, haze);
  };
  // The scene pans this picture past its ends, where the edge columns are stretched sideways:
  // towards each side the dunes flatten into an even plain under the same haze, so the stretch
  // reads as more sand and sky rather than streaks drawn out of single dune crests.
  auto plain = [&](Vec3 rd) {
    Vec3 sky = desert_sky(rd, sun, 0.0f);
    if (rd.y > -0.002f)
      return sky;
    float t = (5.0f - cam.eye.y) / rd.y;
    Vec3 lit =
        Vec3{1.0f, 0.9f, 0.75f} * (1.25f * std::max(sun.y, 0.0f)) + Vec3{0.5f, 0.6f, 0.8f} * 0.5f;
    // Long transverse ridges, straight across the view, lit on their windward side: stretched
    // sideways they stay the same ridges, rows of dunes running off to the horizon.
    float phase = t / 45.0f + 0.45f * std::sin(t / 110.0f) + 0.2f * std::sin(t / 37.0f);
    float f = phase - std::floor(phase);
    float ridge = smoothstep(0.0f, 0.55f, f) * (1.0f - smoothstep(0.6f, 0.72f, f));
    float fade = std::exp(-t / 900.0f);
    Vec3 c = Vec3{0.93f, 0.7f, 0.45f} * lit * (1.0f - fade * (0.45f - 0.55f * ridge));
    float haze = 1.0f - std::exp(-t / 1400.0f);
    // Close to the horizon the plain melts into the sky's own colour.
    return mix(mix(c, Vec3{0.9f, 0.86f, 0.8f}, haze), sky, smoothstep(-0.02f, -0.002f, rd.y));
  };
  fill(im, [&](float u, float v) {
    Vec3 rd = camera_ray(cam, u, v);
    float edge = smoothstep(0.1f, 0.015f, std::min(u, 1.0f - u));
    if (edge >= 1.0f)
      return plain(rd);
    Vec3 dunes = dunes_at(rd);
    return edge > 0.0f ? mix(dunes, plain(rd), edge) : dunes;
  });
  return im;
}

namespace {

// The colour at this light along n stops placed at rising lights, eased between them.
Vec3 colour_ramp(const Vec3 *stops, const float *at, int n, float light) {
  if (light <= at[0])
    return stops[0];
  for (int i = 1; i < n; ++i)
    if (light < at[i])
      return mix(stops[i - 1], stops[i], smoothstep(at[i - 1], at[i], light));
  return stops[n - 1];
}

// Gold as a ramp of its own colours over the light the ball receives: brown-gold in the floor's
// reflection, a saturated orange-gold body, pale gold only in the sun's highlight. The darks
// stay well above black so the dimly lit fish still reads as gold, and the body keeps green
// at about 0.62 of red: the hall's glow lifts it by half again, and a yellower gold clips red
// and green together into lemon; the cubes' white haze needs the saturation to stay gold.
Vec3 gold_ramp(float light) {
  static const Vec3 stops[5] = {{0.42f, 0.24f, 0.06f},
                                {0.7f, 0.43f, 0.11f},
                                {0.72f, 0.45f, 0.12f},
                                {0.86f, 0.58f, 0.2f},
                                {1.0f, 0.9f, 0.62f}};
  static const float at[5] = {0.0f, 0.18f, 0.5f, 1.0f, 1.5f};
  return colour_ramp(stops, at, 5, light);
}

// A wider ramp for the floor right under the ball: the hall lifts its block by about 1.6 and
// red clips from about 140 in the picture, so there the gold runs deeper, from dark amber in
// the joints and the ball's shadow to gold on the lit stones.
Vec3 deep_gold_ramp(float light) {
  static const Vec3 stops[6] = {{0.3f, 0.14f, 0.03f}, {0.52f, 0.25f, 0.05f}, {0.8f, 0.38f, 0.08f},
                                {0.9f, 0.44f, 0.1f},  {1.0f, 0.55f, 0.2f},   {1.0f, 0.75f, 0.5f}};
  static const float at[6] = {0.0f, 0.2f, 0.45f, 0.75f, 1.05f, 1.5f};
  return colour_ramp(stops, at, 6, light);
}

} // namespace

Image make_gold() {
  Environment env{columns_distance, columns_albedo, columns_sky, kColumnsSun, {1.3f, 1.15f, 0.95f}};
  Image im = sphere_map(env, [](Vec3 c, Vec3 n) {
    float light = dot(c, Vec3{0.35f, 0.5f, 0.15f});
    // Gold grows a little paler towards the rim, where the mirror turns to grazing.
    float fresnel = std::pow(1.0f - n.z, 5.0f);
    return gold_ramp(light * (1.0f + 0.3f * fresnel));
  });
  // The transition cube spins through this part of the map a few units from the lens, over the
  // grain's beat: the columns' dark arcs, kept sharp, sweep across its faces as reversals.
  // Softened before the paved floor goes in, so the hall's block keeps its flagstones.
  blur(im, 8.0f);
  // The top of the picture, the floor just below the ball, is the part the hall's block shows
  // over most of its face: there the floor is paved and the ball shades it, in the deeper ramp.
  // Everywhere else the picture stays soft and even: the transition cube spins through it close
  // to the lens, and sharp or contrasty detail there flickers as its faces turn.
  Environment paved{columns_distance,    paved_albedo, columns_sky,       kColumnsSun,
                    {1.5f, 1.3f, 1.05f}, 1.0f,         {0.0f, 1.3f, 0.0f}};
  Image floor = sphere_map(paved, [](Vec3 c, Vec3) {
    return deep_gold_ramp(dot(c, Vec3{0.35f, 0.5f, 0.15f})) * 0.72f;
  });
  for (int y = 0; y < im.height; ++y) {
    float ny = 2.0f * (y + 0.5f) / im.height - 1.0f;
    float w = smoothstep(-0.38f, -0.58f, ny);
    for (int x = 0; w > 0.0f && x < im.width; ++x)
      at(im, x, y) = mix(at(im, x, y), at(floor, x, y), w);
  }
  // The transition cube passes close to the lens and magnifies the map: a slight softening keeps
  // the columns' outlines smooth there while the highlight stays a highlight.
  blur(im, 3.0f);
  return im;
}

Image make_inverse() {
  Environment env{slabs_distance,
                  slabs_albedo,
                  slabs_sky,
                  normalize({-0.6f, 0.35f, -0.5f}),
                  {1.2f, 0.8f, 0.6f}};
  return sphere_map(env, [](Vec3 c, Vec3 n) {
    float facing = n.z;
    // Inverted, then mostly drained of colour: the pillars read as pale stone with a cool cast.
    Vec3 inv = Vec3{1, 1, 1} - clamp01(c);
    float grey = 0.3f * inv.x + 0.55f * inv.y + 0.15f * inv.z;
    Vec3 stone = mix(Vec3{grey, grey, grey}, inv, 0.15f) * Vec3{0.96f, 0.95f, 0.97f};
    return stone * (0.8f + 0.15f * facing);
  });
}
