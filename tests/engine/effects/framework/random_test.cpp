// The seeded generator: the sequence against a reference typed again with
// 64-bit arithmetic, what each kind of seed does with the table, the range
// of every answer, and a thread's shared state before any seeding.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/effects/framework/random.h"

namespace {

// The generator typed again: the plain sequence k := 16807 k mod (2^31 -
// 1) in 64 bits, a table of its values 9 to 40 (entry j value 40 - j), and
// draws that swap the next value of the sequence into the entry picked by
// the last answer's top five bits.
std::vector<std::int32_t> typedDraws(std::int64_t start, int count) {
    std::vector<std::int64_t> seq(1, start);
    for (int i = 0; i < 40 + count; ++i) seq.push_back(seq.back() * 16807 % 2147483647);
    std::int64_t table[32];
    for (int j = 0; j < 32; ++j) table[j] = seq[static_cast<std::size_t>(40 - j)];
    std::int64_t output = table[0];
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) {
        const std::int64_t next = seq[static_cast<std::size_t>(41 + i)];
        const auto j = static_cast<std::size_t>(output / 67108864);
        output = table[j];
        table[j] = next;
        out.push_back(static_cast<std::int32_t>(output));
    }
    return out;
}

std::vector<std::int32_t> sharedDraws(int count) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(RANDOM::next());
    return out;
}

TEST(RandomTest, TheFirstDrawsAfterSeedMinusOneEqualTheTypedReference) {
    std::int32_t word = 0;
    RANDOM::setSeed(&word, -1);
    EXPECT_EQ(word, -1);
    const std::vector<std::int32_t> first = sharedDraws(10);
    EXPECT_EQ(first, typedDraws(1, 10));
    // The sequence's step is Park and Miller's: the 10000th value from 1.
    std::int64_t k = 1;
    for (int i = 0; i < 10000; ++i) k = k * 16807 % 2147483647;
    EXPECT_EQ(k, 1043618065);
    std::int32_t s = 1;
    for (int i = 0; i < 10000; ++i) s = RANDOM_STATE::step(s);
    EXPECT_EQ(s, 1043618065);
    // Another start: seed -12345 starts the table from 12345.
    RANDOM::setSeed(&word, -12345);
    EXPECT_EQ(sharedDraws(10), typedDraws(12345, 10));
}

// What each seed does: -1 repeats its sequence whatever was drawn before; 0
// acts as -1; a positive seed on a fresh state starts from 1, and after a
// fill only replaces the current value (the table and the last answer stay,
// so the next draws follow from the table the earlier draws left).
TEST(RandomTest, SeedsOfEachKind) {
    RANDOM_STATE fresh;
    EXPECT_EQ(fresh.next(), 0) << "a state never seeded answers 0";
    std::int32_t word = 0;
    RANDOM::setSeed(&word, -1);
    const std::vector<std::int32_t> from_one = sharedDraws(200);
    struct CASE {
        const char* what;
        std::int32_t seed;
        int drawn_before;
    } const CASES[] = {{"-1 again", -1, 17}, {"0 as -1", 0, 3}, {"-1 after nothing", -1, 0}};
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        sharedDraws(c.drawn_before);
        RANDOM::setSeed(&word, c.seed);
        EXPECT_EQ(word, c.seed);
        EXPECT_EQ(sharedDraws(200), from_one);
    }
    RANDOM_STATE positive;
    positive.seed(5);
    RANDOM_STATE minus_one;
    minus_one.seed(-1);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(positive.next(), minus_one.next()) << "draw " << i;
    // After a fill a positive seed replaces the current value only.
    RANDOM_STATE filled;
    filled.seed(-99);
    filled.next();
    filled.next();
    const RANDOM_STATE before = filled;
    filled.seed(5);
    EXPECT_EQ(filled.current, 5);
    EXPECT_EQ(filled.output, before.output);
    for (int j = 0; j < 32; ++j) EXPECT_EQ(filled.table[j], before.table[j]);
    const std::int32_t answer = filled.next();
    EXPECT_EQ(answer, before.table[(before.output / 67108864) & 31]) << "from the table the earlier draws left";
    EXPECT_EQ(filled.table[(before.output / 67108864) & 31], RANDOM_STATE::step(5));
}

// Every answer after a seeding lies in 1 .. 2^31 - 2, for seeds of every
// kind, the extremes among them.
TEST(RandomTest, EveryAnswerStaysInRange) {
    for (std::int32_t seed : {-1, 0, 7, -2147483647, INT32_MIN, 2147483647, -16807}) {
        SCOPED_TRACE(seed);
        RANDOM_STATE s;
        s.seed(seed);
        for (int i = 0; i < 20000; ++i) {
            const std::int32_t v = s.next();
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 2147483646);
        }
    }
}

// The shared state is one for each thread: a new thread's answers 0 before
// any seeding, and its draws leave the calling thread's sequence alone.
TEST(RandomTest, EachThreadHasItsOwnSharedState) {
    std::int32_t word = 0;
    RANDOM::setSeed(&word, -1);
    const std::int32_t first = RANDOM::next();
    std::int32_t unseeded = -1;
    std::vector<std::int32_t> other;
    std::thread worker([&] {
        unseeded = RANDOM::next();
        std::int32_t w = 0;
        RANDOM::setSeed(&w, -1);
        other = sharedDraws(5);
    });
    worker.join();
    EXPECT_EQ(unseeded, 0);
    EXPECT_EQ(other, typedDraws(1, 5));
    EXPECT_EQ(first, other[0]);
    EXPECT_EQ(RANDOM::next(), typedDraws(1, 2)[1]) << "the calling thread's sequence goes on";
}

}  // namespace
