// The table of values by version-record reference: values set, replaced and
// forgotten at random over pages and slots (the edges of both included)
// answer as a std::map; references outside the store's pages and slots are
// never kept; clear forgets everything and gives every block back.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "engine/foundation/storage/record_ref_table.h"

namespace {

std::uint32_t refOf(std::uint32_t page, std::uint32_t slot) { return page | slot << 16; }

TEST(RecordRefTableTest, RandomSetsAnswerAsAMapAndClearForgetsAll) {
    std::mt19937 rng(418);
    RECORD_REF_TABLE table;
    EXPECT_EQ(table.get(refOf(3, 0)), 0u);
    std::map<std::uint32_t, std::uint32_t> model;
    // A few pages, their first and last slots, and the last page of all.
    const std::uint32_t pages[] = {3, 4, 700, 32767};
    auto randomRef = [&] {
        const std::uint32_t page = pages[rng() % 4];
        const std::uint32_t r = rng() % 8;
        const std::uint32_t slot = r == 0 ? 0 : r == 1 ? RECORD_REF_TABLE::SLOTS - 1 : rng() % RECORD_REF_TABLE::SLOTS;
        return refOf(page, slot);
    };
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 5000; ++step) {
            const std::uint32_t ref = randomRef();
            const std::uint32_t value = rng() % 4 == 0 ? 0 : 1 + rng() % 1000000;
            ASSERT_TRUE(table.set(ref, value));
            if (value == 0) {
                model.erase(ref);
            } else {
                model[ref] = value;
            }
            if (step % 250 == 0) {
                for (std::uint32_t page : pages) {
                    for (std::uint32_t slot = 0; slot < RECORD_REF_TABLE::SLOTS; ++slot) {
                        const auto it = model.find(refOf(page, slot));
                        ASSERT_EQ(table.get(refOf(page, slot)), it == model.end() ? 0u : it->second)
                            << "page " << page << " slot " << slot << " step " << step;
                    }
                }
            }
        }
        EXPECT_EQ(table.viewBlockCount(), 4);
        table.clear();
        model.clear();
        EXPECT_EQ(table.viewBlockCount(), 0);
        for (std::uint32_t page : pages) EXPECT_EQ(table.get(refOf(page, 5)), 0u);
    }
    // Outside the pages and slots of a store: never kept.
    for (const std::uint32_t ref : {refOf(32768, 0), refOf(5, RECORD_REF_TABLE::SLOTS), refOf(65535, 65535)}) {
        EXPECT_FALSE(table.set(ref, 9));
        EXPECT_EQ(table.get(ref), 0u);
    }
    // Forgetting a value of a page without a block makes none.
    EXPECT_TRUE(table.set(refOf(9, 1), 0));
    EXPECT_EQ(table.viewBlockCount(), 0);
}

}  // namespace
