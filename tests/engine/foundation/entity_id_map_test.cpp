// The hash map from entity ids: ids inserted and removed in random order,
// with removals in the middle of probe runs, always answer as a std::map
// holding the same entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "engine/foundation/entity_id_map.h"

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
        if (rng() % 3 != 0) {
            if (model.count(id)) continue;
            ASSERT_TRUE(map.reserveFor(std::int64_t{map.viewCount()} + 1));
            map.insert(id, step);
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

}  // namespace
