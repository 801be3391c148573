// The classic linear congruential generator, so every build draws the same sequence.
#include "render/random.h"

static unsigned rand_state = 1;

int demo_rand() {
  rand_state = rand_state * 214013u + 2531011u;
  return (int)((rand_state >> 16) & 0x7FFF);
}

void demo_srand(unsigned seed) {
  rand_state = seed;
}
