// RANDOM (the rules are in the header).
#include "engine/effects/framework/random.h"

namespace {

thread_local RANDOM_STATE sharedRandomState;

}  // namespace

void RANDOM_STATE::seed(std::int32_t seed) noexcept {
    current = seed;
    if (seed > 0 && output != 0) return;
    // -seed below 1 (0, a positive seed, and the one seed without a
    // negative) starts from 1; so does -(2^31 - 1), the modulus, from which
    // the sequence would answer 0 for ever.
    std::int32_t k = seed >= 0 || seed <= -2147483647 ? 1 : -seed;
    for (int j = 39; j >= 0; --j) {
        k = step(k);
        if (j < 32) table[j] = k;
    }
    current = k;
    output = table[0];
}

void RANDOM::setSeed(std::int32_t* word, std::int32_t seed) {
    if (word) *word = seed;
    sharedRandomState.seed(seed);
}

std::int32_t RANDOM::next() { return sharedRandomState.next(); }

RANDOM_STATE& RANDOM::viewSharedState() noexcept { return sharedRandomState; }
