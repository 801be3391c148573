// Stencil shadow volumes: silhouette walls compiled into each caster's list, and the darkening.
#pragma once
#include "geometry/mesh.h"
#include "render/flags.h"
#include "render/state.h"

// Silhouette; the light is in the mesh's own coordinates
void compute_face_planes(Mesh *mesh, const Vec3 *light); // plane and lit flag of every face
// Called with each outline edge, a to b in its lit face's order
typedef void (*SilhouetteEdge)(Vec3 a, Vec3 b, void *context);
// Every edge where a lit face meets an unlit neighbour (open borders give none), in face order
void walk_silhouette(const Mesh *mesh, SilhouetteEdge edge, void *context);
void extrude_silhouette(Mesh *mesh, const Vec3 *light,
                        float length); // one wall per lit face's edge with an unlit neighbour
void extrude_edge(const Vec3 *a, const Vec3 *b, const Vec3 *light,
                  float length); // two triangles, pushed away from the light, in an open
                                 // GL_TRIANGLES bracket

// Per frame
void draw_shadow_volume(Mesh *mesh, const Vec3 *light, float length,
                        RenderFlags flags); // RF_SHADOW_BUILD compiles, RF_SHADOW_DRAW stencils
void darken_shadows(float alpha);           // every pixel with a stencil value other than 0
