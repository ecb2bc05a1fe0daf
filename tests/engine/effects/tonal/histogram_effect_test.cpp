// The histogram effect and its operation: applied on every whole-area road
// at one and eight threads it leaves every pixel and reports nothing; counts that
// differ still compare equal, a copy makes them equal and a duplicated op
// owns an effect with the same counts; a stored op with its counts comes
// back from a real object file with the counts at their offsets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/histogram_effect.h"
#include "engine/effects/tonal/tonal_effects.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "support/effect_roads.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;

// Counts that differ in every histogram.
HISTOGRAM_ARRAY countedHistograms(int seed) {
    HISTOGRAM_ARRAY array;
    for (int k = 0; k < HISTOGRAM_ARRAY::COUNT; ++k)
        for (int level = 0; level < 256; level += 5) array.histogram(k).setCount(level, seed * 1000 + k * 256 + level);
    return array;
}

class HistogramEffectTest : public point_roads::PointEffectRoadsTest {};

TEST_F(HistogramEffectTest, ApplyingItLeavesEveryPixelOnEveryRoad) {
    for (const point_roads::RoadPicture& picture : point_roads::roadPictures()) {
        for (point_roads::Road road : point_roads::ROADS) {
            // The pixel-vector road is not the effect's (its operation
            // covers whole areas; loadPixelData stays the base's).
            if (point_roads::isVectorRoad(road)) continue;
            for (std::int32_t threads : {1, 8}) {
                SCOPED_TRACE(std::string(picture.name) + " " + point_roads::roadName(road) + " " +
                             std::to_string(threads));
                HISTOGRAM_EFFECT effect;
                effect.setHistograms(countedHistograms(3));
                EXPECT_EQ(runRoad(road, effect, picture.pixels, 64, 64, threads), picture.pixels);
                EXPECT_NO_FAILURE();
                EXPECT_TRUE(effect.viewHistograms() == countedHistograms(3)) << "the counts are not touched";
            }
        }
    }
}

TEST_F(HistogramEffectTest, CountsAreNotComparedAndACopyTakesThem) {
    HISTOGRAM_EFFECT a, b;
    EXPECT_TRUE(a.viewHistograms() == HISTOGRAM_ARRAY()) << "a new effect counts nothing";
    a.setHistograms(countedHistograms(1));
    b.setHistograms(countedHistograms(2));
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.viewHistograms() == b.viewHistograms());
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(a.isEquivalent(&negative));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    // The copy takes the counts and leaves the target's words.
    b.setBodyInt32(HISTOGRAM_EFFECT::IMAGE_OFFSET, 0x1234);
    b.setBodyInt32(HISTOGRAM_EFFECT::IMAGE_OFFSET + 4, 0x5678);
    a.copyParametersTo(&b);
    EXPECT_TRUE(a.viewHistograms() == b.viewHistograms());
    EXPECT_EQ(b.viewBodyInt32(HISTOGRAM_EFFECT::IMAGE_OFFSET), 0x1234);
    EXPECT_EQ(b.viewBodyInt32(HISTOGRAM_EFFECT::IMAGE_OFFSET + 4), 0x5678);
    a.copyParametersTo(&negative);
    EXPECT_EQ(negative.viewInteger(), 0) << "another class is left";
    // The effect's duplicate.
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> own(copy);
    EXPECT_EQ(copy->viewClassId(), 239);
    EXPECT_TRUE(static_cast<HISTOGRAM_EFFECT*>(copy)->viewHistograms() == a.viewHistograms());
}

class HistogramOpFileTest : public ObjectRoundTripTest {};

TEST_F(HistogramOpFileTest, AStoredOpLoadsRoundTripsAndDuplicates) {
    auto* op = new HISTOGRAM_OP;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op->viewKind(), 84);
    EXPECT_TRUE(op->viewSharedFill());
    EXPECT_EQ(op->viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    ASSERT_NE(op->viewHistogramEffect(), nullptr);
    op->setLinksOwned(TRUE);
    const HISTOGRAM_ARRAY counts = countedHistograms(7);
    op->viewHistogramEffect()->setHistograms(counts);
    const std::vector<std::int32_t> ids = writeObjects("histogram_op.q418", {op});
    auto* loaded = readBack<HISTOGRAM_OP>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 244);
    HISTOGRAM_EFFECT* effect = loaded->viewHistogramEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewClassId(), 239);
    EXPECT_EQ(effect->viewBodyLength() + 4, 4120);
    EXPECT_TRUE(effect->viewHistograms() == counts);
    // The counts at their offsets: histogram k's level i at body 12 + 1028 k
    // + 4 i (stored byte 8 + ...).
    const std::vector<u8> stored = storedBody(effect);
    ASSERT_EQ(stored.size(), 4116u);
    for (int k = 0; k < 4; ++k)
        for (int level : {0, 5, 250, 255}) {
            const std::size_t at = 8 + 1028 * static_cast<std::size_t>(k) + 4 * static_cast<std::size_t>(level);
            EXPECT_EQ(getI32(stored.data() + at), counts.histogram(k).count(level)) << k << " " << level;
        }
    // A duplicate owns an effect with the same counts.
    BRED_OP* copy = nullptr;
    Boolean made = FALSE;
    loaded->duplicate(nullptr, &copy, &made);
    ASSERT_NO_FAILURE();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<BRED_OP> own(copy);
    auto* duplicate = dynamic_cast<HISTOGRAM_OP*>(copy);
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(duplicate->viewHistogramEffect(), nullptr);
    EXPECT_NE(duplicate->viewHistogramEffect(), effect);
    EXPECT_TRUE(duplicate->viewHistogramEffect()->viewHistograms() == counts);
    EXPECT_TRUE(duplicate->isEquivalent(loaded));
    // Copying into another op of the kind.
    HISTOGRAM_OP other;
    loaded->copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.viewHistogramEffect()->viewHistograms() == counts);
    // Built in the catalogue, with no getter of the session.
    const EFFECT_PAIR_MAKERS makers = viewEffectPairMakers(244);
    EXPECT_NE(makers.make_op, nullptr);
    EXPECT_NE(makers.make_effect, nullptr);
}

}  // namespace
