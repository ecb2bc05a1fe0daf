// RANDOM: the engine's seeded generator, the minimal standard multiplicative
// congruential sequence (multiplier 16807, modulus 2^31 - 1, each step exact
// in 32-bit arithmetic by Schrage's method with 127773 and 2836) behind a
// Bays-Durham shuffle table of 32 entries, answering whole numbers.
//
// A RANDOM object is one 32-bit seed word (an effect keeps it in its body);
// the generator's state is RANDOM_STATE: the current value of the sequence,
// the output value (the last value answered, whose top bits pick the next
// table entry; 0 while the table was never filled) and the table.
//
// Seeding (RANDOM_STATE::seed):
//  1. current := seed;
//  2. a positive seed on a state whose table was filled changes nothing more;
//  3. otherwise the table is filled from k := -seed (1 when that is below 1,
//     so 0 acts as -1 and a positive seed on a fresh state starts from 1,
//     and 1 when it is the modulus 2^31 - 1, which the sequence never
//     leaves):
//     40 steps, j counting down from 39, table[j] := k for j < 32 (the first
//     8 values are dropped); current := k; output := table[0].
// Drawing (RANDOM_STATE::next): current := step(current); j := output /
// 2^26; the answer is table[j], which current replaces; output := answer.
// Every answer after a seeding lies in 1 .. 2^31 - 2; a state never seeded
// answers 0.
//
// RANDOM::setSeed and RANDOM::next work on the shared state: one state for
// each thread (a worker of a tile-parallel pass never disturbs the engine
// thread's sequence). Effects whose draws follow their tiles keep a
// RANDOM_STATE of their own for each tile instead.
#pragma once

#include <cstdint>

struct RANDOM_STATE {
    std::int32_t current = 0;
    std::int32_t output = 0;
    std::int32_t table[32] = {};

    // One step of the sequence (Schrage's method).
    static std::int32_t step(std::int32_t k) noexcept {
        const std::int32_t q = k / 127773;
        k = 16807 * (k - q * 127773) - 2836 * q;
        return k < 0 ? k + 2147483647 : k;
    }
    // The seeding steps above.
    void seed(std::int32_t seed) noexcept;
    // The next value, 1 .. 2^31 - 2 (0 before any seeding).
    std::int32_t next() noexcept {
        current = step(current);
        const std::int32_t j = (output / 67108864) & 31;
        const std::int32_t result = table[j];
        table[j] = current;
        output = result;
        return result;
    }
};

class RANDOM {
public:
    // The word := seed, and the calling thread's shared state seeded with it.
    static void setSeed(std::int32_t* word, std::int32_t seed);
    // The next value of the calling thread's shared state.
    static std::int32_t next();
    // The calling thread's shared state.
    static RANDOM_STATE& viewSharedState() noexcept;
};
