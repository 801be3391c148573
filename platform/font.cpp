// FreeType outlines found through fontconfig, tessellated with GLU into display lists.
#include "platform/font.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

// Turns the glyphs of one font file into extruded solids, one display list per character code.
// platform_build_outline_font drives it: FreeType walks each outline through the walk_ callbacks,
// which flatten curves into an OutlineWalker, then tessellate fills the cap and draw_glyph emits
// caps and walls into the open list. The GLU callbacks pass their results through the file-level
// combined and cap_triangles, so only one tessellation can run at a time. A current GL context is
// needed throughout.
struct Point {
  double x, y;
};
typedef std::vector<Point> Contour;

// Windows-1252 code to Unicode for the 0x80..0x9F block; the rest map to themselves.
unsigned cp1252_to_unicode(unsigned code) {
  // Zero marks the five codes with no character. Code 0x99 reads entry 25, which is 0x2122, the
  // trademark sign.
  static const unsigned short high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code >= 0x80 && code < 0xA0)
    return high[code - 0x80];
  return code;
}

std::string find_font_file() {
  std::string path;
  if (!FcInit())
    return path;
  FcPattern *pattern = FcNameParse((const FcChar8 *)"Arial:weight=heavy");
  // Both substitutions must be applied before FcFontMatch. The match is the nearest installed
  // font, so it need not be the one named.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    // The string belongs to match, so it is copied into path before the pattern is destroyed.
    FcChar8 *file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = (const char *)file;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

// Flattens quadratic and cubic segments into polylines, in em units.
struct OutlineWalker {
  std::vector<Contour> contours;
  double scale;
  // FreeType passes only control and end points, so the current pen position is kept here as the
  // start of the next segment.
  Point last;
};

Point to_point(const FT_Vector *v, double scale) {
  return Point{v->x * scale, v->y * scale};
}

// Opens the contour that the other callbacks append to, so it has to come first. Returning 0 tells
// FreeType to carry on.
int walk_move(const FT_Vector *to, void *user) {
  OutlineWalker *w = (OutlineWalker *)user;
  w->contours.emplace_back();
  w->last = to_point(to, w->scale);
  w->contours.back().push_back(w->last);
  return 0;
}

int walk_line(const FT_Vector *to, void *user) {
  OutlineWalker *w = (OutlineWalker *)user;
  w->last = to_point(to, w->scale);
  w->contours.back().push_back(w->last);
  return 0;
}

int walk_conic(const FT_Vector *control, const FT_Vector *to, void *user) {
  OutlineWalker *w = (OutlineWalker *)user;
  Point p0 = w->last, p1 = to_point(control, w->scale), p2 = to_point(to, w->scale);
  const int steps = 3;
  // Starts at 1 because p0 is already in the contour. At t = 1/3 the weights are 4/9, 4/9 and 1/9;
  // at t = 1 the point is exactly p2.
  for (int i = 1; i <= steps; i++) {
    double t = (double)i / steps, u = 1 - t;
    w->contours.back().push_back(Point{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                       u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  w->last = p2;
  return 0;
}

int walk_cubic(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  OutlineWalker *w = (OutlineWalker *)user;
  Point p0 = w->last, p1 = to_point(c1, w->scale), p2 = to_point(c2, w->scale),
        p3 = to_point(to, w->scale);
  const int steps = 4;
  for (int i = 1; i <= steps; i++) {
    double t = (double)i / steps, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    w->contours.back().push_back(Point{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                       a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  w->last = p3;
  return 0;
}

// Vertices the tessellator creates at intersections live until the polygon ends.
std::deque<std::vector<GLdouble>> combined;
// Triangles of the cap being tessellated, three points each.
std::vector<Point> cap_triangles;

// data is either a pointer given to gluTessVertex or one stored by tess_combine; both lead to
// three doubles.
void GLAPIENTRY tess_vertex(void *data) {
  const GLdouble *v = (const GLdouble *)data;
  cap_triangles.push_back(Point{v[0], v[1]});
}

// Only the position matters here, so the source vertices and weights are ignored. A deque leaves
// earlier entries in place as it grows, so pointers already given to GLU stay valid.
void GLAPIENTRY tess_combine(GLdouble coords[3], void *[4], GLfloat[4], void **out) {
  combined.emplace_back(coords, coords + 3);
  *out = combined.back().data();
}

// With an edge-flag callback the tessellator emits plain triangles only.
void GLAPIENTRY tess_edge_flag(GLboolean) {}
void GLAPIENTRY tess_begin(GLenum) {}
void GLAPIENTRY tess_end() {}

// Tessellates the outline once; both caps reuse the triangles.
std::vector<Point> tessellate(GLUtesselator *tess, const std::vector<Contour> &contours) {
  cap_triangles.clear();
  // Filled completely before tessellation starts, because GLU holds pointers to these numbers
  // until gluTessEndPolygon.
  std::vector<std::vector<GLdouble>> coords;
  for (const Contour &c : contours)
    for (const Point &p : c)
      coords.push_back({p.x, p.y, 0.0});
  // A fixed normal makes the triangles counter-clockwise seen from +z, as the front cap needs, and
  // saves GLU from estimating one.
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
  size_t k = 0;
  for (const Contour &c : contours) {
    gluTessBeginContour(tess);
    for (size_t i = 0; i < c.size(); i++, k++)
      gluTessVertex(tess, coords[k].data(), coords[k].data());
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  combined.clear();
  return cap_triangles;
}

// One triangle list per glyph keeps the draw calls down: front cap, back cap, side walls.
void draw_glyph(const std::vector<Point> &tris, const std::vector<Contour> &contours,
                double depth) {
  glBegin(GL_TRIANGLES);
  glNormal3d(0, 0, 1);
  for (const Point &p : tris)
    glVertex3d(p.x, p.y, 0);
  // The back cap faces -z: same triangles, reversed winding.
  glNormal3d(0, 0, -1);
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    glVertex3d(tris[i].x, tris[i].y, -depth);
    glVertex3d(tris[i + 2].x, tris[i + 2].y, -depth);
    glVertex3d(tris[i + 1].x, tris[i + 1].y, -depth);
  }
  for (const Contour &c : contours) {
    for (size_t i = 0; i < c.size(); i++) {
      const Point &p = c[i];
      // The modulo joins the last point to the first, which is why the repeated end point must
      // have been dropped.
      const Point &q = c[(i + 1) % c.size()];
      // The edge turned right by 90 degrees: (0, 0) to (1, 0) gives (0, -1), the side the two wall
      // triangles wind towards. A zero-length edge is not divided by.
      double nx = q.y - p.y, ny = -(q.x - p.x), len = std::hypot(nx, ny);
      if (len > 0)
        glNormal3d(nx / len, ny / len, 0);
      glVertex3d(p.x, p.y, 0);
      glVertex3d(p.x, p.y, -depth);
      glVertex3d(q.x, q.y, -depth);
      glVertex3d(p.x, p.y, 0);
      glVertex3d(q.x, q.y, -depth);
      glVertex3d(q.x, q.y, 0);
    }
  }
  glEnd();
}

} // namespace

bool platform_build_outline_font(unsigned list_base, float depth, float advances[256]) {
  // Cleared first, so each failing return leaves zero widths, and code 255 keeps its zero.
  for (int i = 0; i < 256; i++)
    advances[i] = 0;
  std::string file = find_font_file();
  FT_Library library;
  if (file.empty() || FT_Init_FreeType(&library))
    return false;
  FT_Face face;
  if (FT_New_Face(library, file.c_str(), 0, &face)) {
    FT_Done_FreeType(library);
    return false;
  }
  double scale = 1.0 / face->units_per_EM; // unscaled glyphs come in font units
  FT_Outline_Funcs funcs = {walk_move, walk_line, walk_conic, walk_cubic, 0, 0};
  GLUtesselator *tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN, (void(GLAPIENTRY *)())tess_begin);
  gluTessCallback(tess, GLU_TESS_END, (void(GLAPIENTRY *)())tess_end);
  gluTessCallback(tess, GLU_TESS_VERTEX, (void(GLAPIENTRY *)())tess_vertex);
  gluTessCallback(tess, GLU_TESS_COMBINE, (void(GLAPIENTRY *)())tess_combine);
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, (void(GLAPIENTRY *)())tess_edge_flag);
  // Overlapping contours that run the same way merge into one solid, while one running the
  // opposite way cuts a hole.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);

  for (unsigned code = 0; code < 255; code++) {
    // A code without a glyph still gets a list, with a zero advance, so any string can be drawn.
    glNewList(list_base + code, GL_COMPILE);
    unsigned index = FT_Get_Char_Index(face, cp1252_to_unicode(code));
    float advance = 0;
    if (index && !FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) {
      advance = (float)(face->glyph->advance.x * scale);
      OutlineWalker walker;
      walker.scale = scale;
      walker.last = Point{0, 0};
      if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &walker);
      // Outlines close themselves; drop the repeated end point.
      for (Contour &c : walker.contours)
        if (c.size() > 1 && std::fabs(c.front().x - c.back().x) < 1e-9 &&
            std::fabs(c.front().y - c.back().y) < 1e-9)
          c.pop_back();
      // Fewer than three points enclose no area. A glyph left with no contours, such as a space,
      // compiles to its advance alone.
      std::vector<Contour> contours;
      for (Contour &c : walker.contours)
        if (c.size() >= 3)
          contours.push_back(c);
      if (!contours.empty())
        draw_glyph(tessellate(tess, contours), contours, depth);
    }
    // Compiled into the list, so calling the lists of a string in turn sets its glyphs side by
    // side.
    glTranslatef(advance, 0, 0);
    glEndList();
    advances[code] = advance;
  }
  glNewList(list_base + 255, GL_COMPILE);
  glEndList();
  gluDeleteTess(tess);
  // The face goes first, because closing the library also destroys the faces it still owns.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}
