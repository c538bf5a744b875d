/*
 * One generator for the whole program behind one mutex, so draws and reseeds from different
 * threads never interleave; it starts from the steady clock, and reseeding from the clock mixes
 * both clocks by XOR.
 */
#include "base/ProgramRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {
std::mutex gLock;
std::mt19937_64& Engine() {
    static std::mt19937_64 engine(
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return engine;
}
} // namespace

void SeedProgramRandom(uint64_t seed) {
    std::lock_guard lock(gLock);
    Engine().seed(seed);
}

void SeedProgramRandomFromClock() {
    SeedProgramRandom(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

int ProgramRandom(int bound) {
    std::lock_guard lock(gLock);
    // bound must be at least 1, since for zero or less the range from 0 to bound - 1 is empty.
    return std::uniform_int_distribution<int>(0, bound - 1)(Engine());
}
