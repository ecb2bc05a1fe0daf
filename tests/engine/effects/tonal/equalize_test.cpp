// Equalize: the table of worked counts (one level, the brightest level, an
// empty area), the pixel rule on both roads against the rule typed again
// with the table of the area counted, equivalence and copies, and the
// operation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/equalize.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "support/effect_roads.h"

namespace {

using u8 = std::uint8_t;
using point_roads::Bytes;

// The table typed again: S_u / (T x f) truncated, f = 1/255 in single
// precision (bits 0x3B808081); the identity for an empty count.
std::vector<int> typedTable(const HISTOGRAM_ARRAY& counts) {
    std::vector<long long> combined(256, 0);
    long long total = 0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i) {
            combined[static_cast<std::size_t>(i)] += counts.histogram(k).count(i);
            total += counts.histogram(k).count(i);
        }
    std::vector<int> out(256);
    const float f = 0.0039215688593685627f;
    long long s = 0;
    for (int i = 0; i < 256; ++i) {
        s += combined[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] =
            total ? static_cast<int>(static_cast<double>(s) / (static_cast<double>(total) * f)) : i;
    }
    return out;
}

std::vector<int> tableOf(const EQUALIZE_EFFECT& effect) {
    std::vector<int> out;
    for (int i = 0; i < 256; ++i) out.push_back(effect.viewTable().count(i));
    return out;
}

// The pixel rule through a table.
point_roads::PixelRule equalizeRule(const std::vector<int>& table) {
    return [table](const u8* in, u8* out, int b, bool block) {
        if (in[0] == 0) {
            if (!block) std::memcpy(out, in, static_cast<std::size_t>(b));
            return;
        }
        out[0] = in[0];
        for (int k = 1; k < b; ++k) {
            const int u = std::min(in[k] * 255 / in[0], 255);
            out[k] = static_cast<u8>(in[0] * table[static_cast<std::size_t>(u)] / 255);
        }
    };
}

class EqualizeTest : public point_roads::PointEffectRoadsTest {};

// Worked tables: every component at one level u maps that level to 254 and
// the levels below to 0; the brightest level of an area maps to 254; an
// empty area gives the identity; a mixed count follows the typed rule.
TEST_F(EqualizeTest, TheTablesOfWorkedCounts) {
    HISTOGRAM_ARRAY one_level;
    one_level.histogram(0).setCount(90, 40);
    one_level.histogram(1).setCount(90, 7);
    HISTOGRAM_ARRAY mixed;
    for (int i = 0; i < 256; i += 3) mixed.histogram(i % 4 == 0 ? 2 : 0).setCount(i, i * 7 % 50 + 1);
    std::vector<int> identity(256);
    for (int i = 0; i < 256; ++i) identity[static_cast<std::size_t>(i)] = i;
    struct CASE {
        const char* what;
        HISTOGRAM_ARRAY counts;
    } const CASES[] = {{"one level", one_level}, {"mixed", mixed}, {"empty", HISTOGRAM_ARRAY{}}};
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        EQUALIZE_EFFECT effect;
        effect.buildTable(c.counts);
        EXPECT_EQ(tableOf(effect), typedTable(c.counts));
    }
    EQUALIZE_EFFECT effect;
    effect.buildTable(one_level);
    EXPECT_EQ(effect.viewTable().count(89), 0);
    EXPECT_EQ(effect.viewTable().count(90), 254);
    EXPECT_EQ(effect.viewTable().count(255), 254);
    effect.buildTable(HISTOGRAM_ARRAY{});
    EXPECT_EQ(tableOf(effect), identity);
    effect.buildTable(mixed);
    EXPECT_EQ(effect.viewTable().count(255), 254) << "the brightest level";
    // One counted level u maps to 254 scaled by alpha; clear pixels stay.
    effect.buildTable(one_level);
    effect.initEffect(nullptr, RGBA8);
    // (51, 18): level 18 x 255 / 51 = 90, 51 x 254 / 255 = 50.
    u8 px[12] = {255, 90, 90, 90, 51, 18, 18, 18, 0, 0, 0, 0};
    effect.applyToPixels(px, 3);
    EXPECT_EQ(std::vector<u8>(px, px + 12), (std::vector<u8>{255, 254, 254, 254, 51, 50, 50, 50, 0, 0, 0, 0}));
}

// The count of what the pass reads: the area the interpreter covers (the
// whole picture, or the rectangle through the shown region), and both roads
// map every pixel by the rule typed again with the table of that count;
// clear pixels stay on both roads. No current picture is needed.
TEST_F(EqualizeTest, BothRoadsMapByTheCountOfTheAreaTheyRead) {
    for (const point_roads::RoadPicture& picture : point_roads::roadPictures()) {
        HISTOGRAM_ARRAY whole;
        whole.countPixels(picture.pixels.data(), point_roads::RW * point_roads::RH, RGBA8);
        const std::vector<int> table = typedTable(whole);
        for (point_roads::Road road : {point_roads::Road::WHOLE_AREA, point_roads::Road::VECTORS_FEATHERED}) {
            SCOPED_TRACE(std::string(picture.name) + " " + point_roads::roadName(road));
            EQUALIZE_EFFECT effect;
            FILL_INTERP fill;
            std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
            const bool vectors = road == point_roads::Road::VECTORS_FEATHERED;
            const auto pass = [&](EFFECT* e) {
                makeRoadPicture(picture.pixels, 64, 64);
                if (vectors) {
                    REGION* r = region(30, 40, 260, 170);
                    r->setSoftEdge(12);
                    road_picture_->viewRegionLayer()->addRegion(r, TRUE);
                }
                road_picture_->softCommitActiveStore();
                road_picture_->applyEffect(&fill, vectors ? shape.get() : nullptr, FALSE, 0, e, 1.0f, 0, 0, nullptr);
                EXPECT_NO_FAILURE();
                return pixelsOf(road_store_.get(), RGBA8, point_roads::ROAD_ALL);
            };
            const Bytes got = pass(&effect);
            const std::vector<int> counted = typedTable(effect.viewCounts());
            EXPECT_EQ(tableOf(effect), counted);
            EXPECT_NE(got, picture.pixels);
            if (vectors) {
                point_roads::REFERENCE_POINT_EFFECT reference(equalizeRule(counted));
                const Bytes want = pass(&reference);
                EXPECT_TRUE(imagesMatch(point_roads::roadView(got), point_roads::roadView(want), 0, "equalize_vectors"));
            } else {
                // The whole picture counted: the table of all its pixels.
                EXPECT_EQ(counted, table);
                EXPECT_EQ(got, point_roads::ruleOverAll(picture.pixels, equalizeRule(table)));
                // Another picture current (a file replaying in the
                // background, a second window): the pass still counts what
                // it reads.
                PICTURE other(point_roads::RW, point_roads::RH);
                session_->setCurrentPicture(&other);
                EQUALIZE_EFFECT again;
                EXPECT_EQ(pass(&again), got);
                EXPECT_EQ(tableOf(again), table);
                session_->setCurrentPicture(nullptr);
            }
            dropRoadPicture();
        }
    }
}

// Equivalence ignores the areas counted; the copy takes the two point-effect
// parameters only.
TEST_F(EqualizeTest, EquivalenceAndCopies) {
    EQUALIZE_EFFECT a, b;
    HISTOGRAM_ARRAY counts;
    counts.histogram(0).setCount(3, 9);
    a.buildTable(counts);
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setInteger(4);
    EXPECT_FALSE(a.isEquivalent(&b));
    b.copyParametersTo(&a);
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_EQ(a.viewTable().count(3), 254) << "the table is not copied";
    EFFECT* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<EFFECT> owned(copy);
    EXPECT_TRUE(copy->isEquivalent(&a));
    EXPECT_FALSE(a.isEquivalent(nullptr));
    EXPECT_TRUE(a.performsWholeArea(RGBA8));
}

TEST_F(EqualizeTest, TheOperation) {
    EQUALIZE_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 30);
    EXPECT_EQ(op.viewClassId(), 126);
    EXPECT_TRUE(op.viewSharedFill());
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::NO_SHAPE);
    EXPECT_NE(dynamic_cast<EQUALIZE_EFFECT*>(op.viewEffect()), nullptr);
    EXPECT_NE(viewEffectPairMakers(126).make_op, nullptr);
    EXPECT_NE(dynamic_cast<EQUALIZE_OP*>(viewCachedObject("EqualizeOp")), nullptr);
}

}  // namespace
