// The program's own 15-bit pseudo-random generator, shared by every draw in a fixed order.
#pragma once

// Next value in 0..32767; the sequence starts from seed 1.
int demo_rand();
// Restarts the sequence from the given seed (offline frames reseed per frame).
void demo_srand(unsigned seed);
