// Drawing compiled meshes under their own and the caller's flags, and projecting points.
#pragma once
#include "geometry/mesh.h"

// One coordinate of a moved vertex from its undeformed position (t, x, y, z, p1, p2).
typedef float (*VertexFunction)(float t, float x, float y, float z, float p1, float p2);

// The state a mesh is drawn under: its own cull, depth and blend groups in full, then the
// caller's groups and RF_STENCIL_DEC as overrides
void apply_mesh_flags(RenderFlags mesh_flags, RenderFlags caller_flags);

// Drawing; both add the mesh to vertex_count and polygon_count and restore the saved state,
// which leaves the blend function of the mesh's flags behind (the next draw sets its own)
void draw_mesh(const Mesh *mesh, RenderFlags flags); // its list, or the parts the view can see
void draw_mesh_deformed(const Mesh *mesh, float t, VertexFunction fx, VertexFunction fy,
                        VertexFunction fz, float p1, float p2,
                        RenderFlags flags); // moved vertices, recomputed smooth normals

// Whether a sphere in object coordinates lies wholly outside the view of clip = projection x
// modelview (column-major), so nothing inside it can reach a pixel
bool sphere_outside_view(const float clip[16], Vec3 centre, float radius);

// (x/w, y/w, w) of the point under the current projection and modelview; w is left 0.
// A negative z means the point lies behind the camera.
Vec4 project_to_screen(Vec3 point);
