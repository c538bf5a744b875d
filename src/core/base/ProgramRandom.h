// The program's random generator, seeded from the clock at start-up.
#pragma once

#include <cstdint>

void SeedProgramRandom(uint64_t seed);
void SeedProgramRandomFromClock();
// A whole number from 0 to bound - 1, each with equal chance.
int ProgramRandom(int bound);
