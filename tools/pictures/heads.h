// Signed-distance heads: the modelled human head shared by the portraits and the face relief.
#pragma once

#include "vec.h"

// Proportions that tell one head from another.
struct HeadShape {
  float jaw_width; // 1 = the average jaw; smaller reads as a finer face
  float nose_size; // scales the nose ridge and tip
  float brow;      // strength of the brow ridge
  bool beard;      // full beard and moustache over the lower face
  bool hair_bun;   // hair gathered at the back of the head
  float curls;     // relief of curly hair; 0 gives hair combed back in fine grooves
};

// Head space: y up, the face looks along +z, the head is about 2 units tall with the eyes
// near y = 0.08. `detail` adds the noise relief of hair and beard (costly; off for bounds).
float head_distance(Vec3 p, const HeadShape &shape, bool detail);

// Which part of the head a surface point belongs to, for colouring.
enum class HeadPart { skin, hair, beard, eye, lips };
HeadPart head_part(Vec3 p, const HeadShape &shape);
