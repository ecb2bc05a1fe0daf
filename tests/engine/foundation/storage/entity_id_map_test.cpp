// The hash map from entity ids: ids inserted, assigned and removed in random order,
// with removals in the middle of probe runs, always answer as a std::map
// holding the same entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/foundation/storage/entity_id_map.h"

namespace {

TEST(EntityIdMapTest, RandomInsertsAndRemovalsAnswerAsAnOrderedMap) {
    std::mt19937 rng(7);
    ENTITY_ID_MAP<std::int32_t> map;
    std::map<std::int32_t, std::int32_t> model;
    // Neighbouring ids (as entities are numbered) and a few far apart, over a
    // small range so that probe runs meet and removals shift entries back.
    auto randomId = [&rng] {
        return static_cast<std::int32_t>(rng() % 8 == 0 ? rng() % 16777216 : rng() % 300);
    };
    for (int step = 0; step < 20000; ++step) {
        const std::int32_t id = randomId();
        const unsigned op = rng() % 6;
        if (op < 2) {
            if (model.count(id)) continue;
            ASSERT_TRUE(map.reserveFor(std::int64_t{map.viewCount()} + 1));
            map.insert(id, step);
            model[id] = step;
        } else if (op < 4) {
            // assign: a new entry, or the value of the one there set.
            ASSERT_TRUE(map.reserveFor(std::int64_t{map.viewCount()} + 1));
            map.assign(id, step);
            model[id] = step;
        } else {
            map.erase(id);
            model.erase(id);
        }
        ASSERT_EQ(map.viewCount(), static_cast<std::int32_t>(model.size()));
        if (step % 97 == 0) {
            for (std::int32_t probe = 0; probe < 300; ++probe) {
                const std::int32_t* found = map.find(probe);
                const auto it = model.find(probe);
                ASSERT_EQ(found != nullptr, it != model.end()) << "id " << probe << " at step " << step;
                if (found) {
                    ASSERT_EQ(*found, it->second);
                }
            }
        }
    }
    std::int32_t visited = 0;
    map.forEach([&](std::int32_t id, std::int32_t& value) {
        ++visited;
        EXPECT_EQ(model.at(id), value);
    });
    EXPECT_EQ(visited, static_cast<std::int32_t>(model.size()));
}

// Runs of neighbouring ids fill neighbouring slots, so probe runs grow long
// and meet across the end of the table; ids a power of two apart and record
// references (page in the low bits, slot in the high) land in other blocks.
// Filled to the reserved half and emptied in shuffled order, every pattern
// answers every id as the model does at each tenth of the way.
TEST(EntityIdMapTest, DenseRunsStridesAndWrapAroundAnswerAfterEveryRemoval) {
    struct PATTERN {
        const char* name;
        std::int32_t (*id)(std::int32_t k);
    };
    const PATTERN patterns[] = {
        {"dense from 1", [](std::int32_t k) { return k + 1; }},
        {"dense near the top of the table", [](std::int32_t k) { return 4096 - 100 + k; }},
        {"stride 64", [](std::int32_t k) { return 64 * k + 5; }},
        {"stride 4096", [](std::int32_t k) { return 4096 * k; }},
        {"record references", [](std::int32_t k) { return (k % 409) << 16 | (3 + k / 409); }},
    };
    for (const PATTERN& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        ENTITY_ID_MAP<std::int32_t> map;
        std::map<std::int32_t, std::int32_t> model;
        constexpr std::int32_t COUNT = 2047;  // a table of 4096 slots, half full
        ASSERT_TRUE(map.reserveFor(COUNT));
        std::vector<std::int32_t> ids;
        for (std::int32_t k = 0; k < COUNT; ++k) {
            ids.push_back(pattern.id(k));
            map.insert(ids.back(), k);
            model[ids.back()] = k;
        }
        std::mt19937 rng(11);
        std::shuffle(ids.begin(), ids.end(), rng);
        const auto check = [&]() {
            for (std::int32_t k = 0; k < COUNT; ++k) {
                const std::int32_t id = pattern.id(k);
                const std::int32_t* found = map.find(id);
                const auto it = model.find(id);
                ASSERT_EQ(found != nullptr, it != model.end()) << "id " << id;
                if (found) {
                    ASSERT_EQ(*found, it->second);
                }
            }
        };
        check();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            map.erase(ids[i]);
            model.erase(ids[i]);
            if (i % (ids.size() / 10) == 0) check();
        }
        EXPECT_EQ(map.viewCount(), 0);
    }
}

}  // namespace
