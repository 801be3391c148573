// The show's pictures and models, each named once: the program's tables and variables, the
// picture and model generators and the build's lists of their files all expand these lists.
#pragma once

// PICTURE(file, s, t, r, flags, texture): data/file.jpg into Texture *texture, with the scale
// (s, t, r) and the flags it is bound with; PICTURE_ALPHA(file, alpha, ...) adds its alpha
// picture data/alpha.jpg; PICTURE_INTO(file, ..., slot) loads into a slot of a table declared
// elsewhere. The order is the loading order. What each shows, and where:
#define VELK_PICTURES(PICTURE, PICTURE_ALPHA, PICTURE_INTO)                                        \
  PICTURE(flare1, 1, 1, 1, RF_CLAMP, tex_flare1)          /* glint: sparkles on the mirror head */ \
  PICTURE(hiekka, -0.5f, -0.5f, 1, RF_MIPMAP, tex_hiekka) /* fine sand ripples: dune ridges */     \
  PICTURE(hiekka2, 1, 1, 1, RF_MIPMAP, tex_hiekka2)       /* coarse sand: desert ground, stones */ \
  PICTURE(desert1, 1, 1, 1, RF_CLAMP, tex_desert1)        /* desert landscape behind the cubes */  \
  PICTURE(salty, 1, 1, 1, RF_MIPMAP, tex_salty)           /* salt flat: dunes, stones, pillars */  \
  PICTURE(taevas, 3, 1, 1, 0, tex_taevas)                 /* sky, clear day: stones, pillars */    \
  PICTURE(taevas2, 3, 1, 1, 0, tex_taevas2)               /* sky, pale haze: dunes */              \
  PICTURE(taevas3, 3, 1, 1, 0, tex_taevas3)          /* sky at dusk: flight, cross, silhouette */  \
  PICTURE(freud, 1, 1, 1, 0, tex_freud)              /* sepia marble bust (opening) */             \
  PICTURE(kiss, 1, 1, 1, 0, tex_kiss)                /* two heads in profile (closing) */          \
  PICTURE(cranium, 1, 1, 1, 0, tex_cranium)          /* pale skull, darkening (opening) */         \
  PICTURE(gold, 1, 1, 1, RF_TEXGEN_SPHERE, tex_gold) /* gold sphere map: fish, cubes, hall */      \
  PICTURE(inverse, 1, 1, 1, RF_TEXGEN_SPHERE, tex_inverse)  /* cold sphere map: the pillars */     \
  PICTURE(zarquen, 1, 1, 1, RF_CLAMP, tex_zarquen)          /* title card (opening) */             \
  PICTURE(kurli, 1, 1, 1, RF_CLAMP, tex_kurli)              /* credit card: code (opening) */      \
  PICTURE(visu, 1, 1, 1, RF_CLAMP, tex_visu)                /* credit card: graphics (opening) */  \
  PICTURE(elbee, 1, 1, 1, RF_CLAMP, tex_elbee)              /* credit card: music (opening) */     \
  PICTURE_ALPHA(kivitex, kivialph, 4, 2, 2, 0, tex_kivitex) /* stone with holes (silhouette) */    \
  PICTURE(canvas, 1, 1, 1, 0, tex_canvas) /* faint weave, every frame (overlay) */                 \
  PICTURE(border, 1, 1, 1, 0, tex_border) /* rough frame round the band (overlay) */               \
  PICTURE_ALPHA(sprite1, sprite1a, 1, 1, 1, RF_CLAMP, tex_sprite1) /* soft dot: the flight */      \
  PICTURE_ALPHA(sprite2, sprite2a, 1, 1, 1, RF_CLAMP, tex_sprite2) /* ring: the flight */          \
  PICTURE_ALPHA(sprite3, sprite3a, 1, 1, 1, RF_CLAMP, tex_sprite3) /* star: the flight */          \
  PICTURE(pallo, 1, 1, 1, 0, tex_pallo)                 /* shaded ball: dark balls (opening) */    \
  PICTURE(sumu, 1, 1, 1, 0, tex_sumu)                   /* mist: rays, sheens, the hall */         \
  PICTURE(kivi2, 0.03f, 0.03f, 0.03f, 0, tex_kivi2)     /* grey granite: the stone fish */         \
  PICTURE(enevi, 1, 1, 1, RF_CLAMP, tex_enevi)          /* tint over the reflection map */         \
  PICTURE_INTO(enevi2, 1, 1, 1, RF_CLAMP, flare_tex[4]) /* the reflection map's highlights */

// MODEL(name, flags, mesh, extra): the compiled-in model name into Mesh *mesh, drawn with the
// flags; extra is the array it carries beside its vertices and faces (neighbours for a shadow
// caster or the rays, tex_coords for a textured one, none). The order is the loading order.
#define VELK_MODELS(MODEL)                                                                         \
  MODEL(fisu, 0, mesh_fisu, neighbours)         /* fish: gold (opening), granite (pillars) */      \
  MODEL(tuet, 0, mesh_tuet, neighbours)         /* a row of pillars (pillars) */                   \
  MODEL(paamies1, 0, mesh_paamies1, neighbours) /* mask in the hall (hall) */                      \
  MODEL(paamies2, 0, mesh_paamies2, neighbours) /* bust that melts (hall) */                       \
  MODEL(jeesus, 0, mesh_jeesus, neighbours)     /* figure on the cross (cross) */                  \
  MODEL(risti, RF_FLAT, mesh_risti, neighbours) /* the cross's beams (cross) */                    \
  MODEL(nero, 0, mesh_nero, neighbours)         /* mirror head among the stones (stones) */        \
  MODEL(kivet, 0, mesh_kivet, neighbours)       /* standing stones (stones) */                     \
  MODEL(paa, RF_SEAM_FIX, mesh_paa, tex_coords) /* the cut-out head (silhouette) */                \
  MODEL(halli, RF_FLAT | RF_CULL_FRONT, mesh_halli, none) /* the hall, seen from inside (hall) */
