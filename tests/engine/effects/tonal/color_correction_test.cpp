// Color Correction: a new op's effect (mode 200, three new lines that turn
// every level over), the line modes, the tables against one evaluation per
// component on photographs on every road, the counts that grow with every
// pass and stop at 2^31 - 1, the model and mode failures, the copy and
// equivalence, the 4148-byte body with its two lists through a real object
// file (a stored mode outside 200..204 included), and the operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/framework/effect_catalogue.h"
#include "engine/effects/tonal/color_correction.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/graph_line.h"
#include "engine/model/picture/root_lists.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "support/effect_roads.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

using u8 = std::uint8_t;
using point_roads::Bytes;

// A new op's effect, duplicated (owned by the caller).
std::unique_ptr<COLOR_CORR_EFFECT> newCorrection() {
    COLOR_CORR_OP op;
    EFFECT* copy = nullptr;
    op.viewEffect()->duplicate(&copy);
    return std::unique_ptr<COLOR_CORR_EFFECT>(static_cast<COLOR_CORR_EFFECT*>(copy));
}

// The component rule typed again: trunc(255 y) with y the line's
// evaluation of v / 255 (a missing or disabled line passes v).
int mappedBy(GRAPH_LINE* line, int v) {
    if (!line) return v;
    float y = static_cast<float>(v) / 255.0f;
    Boolean found = FALSE;
    line->evaluate(static_cast<float>(v) / 255.0f, y, found);
    return static_cast<int>(255.0f * y);
}

// The lines of each component (blue, green, red) by mode.
std::vector<GRAPH_LINE*> componentLines(COLOR_CORR_EFFECT& effect) {
    if (effect.viewLineMode() == COLOR_CORR_EFFECT::MODE_MASTER) {
        GRAPH_LINE* master = effect.viewMasterList()->viewLineAt(0);
        return {master, master, master};
    }
    return effect.viewChannelList()->viewLines();
}

// The pixel rule: alpha kept, a clear pixel left, every colour byte through
// its line evaluated per component, held to the alpha.
point_roads::PixelRule correctionRule(COLOR_CORR_EFFECT& effect) {
    const std::vector<GRAPH_LINE*> lines = componentLines(effect);
    return [lines](const u8* in, u8* out, int b, bool) {
        std::memcpy(out, in, static_cast<std::size_t>(b));
        if (in[0] == 0) return;
        out[1] = static_cast<u8>(std::min<int>(mappedBy(lines[2], in[1]), in[0]));
        out[2] = static_cast<u8>(std::min<int>(mappedBy(lines[1], in[2]), in[0]));
        out[3] = static_cast<u8>(std::min<int>(mappedBy(lines[0], in[3]), in[0]));
    };
}

class ColorCorrectionTest : public point_roads::PointEffectRoadsTest {};

// A new op's effect: model 901, mode 200, box (0, 0, 128, 128), three
// enabled lines blue, green, red of 7 points; no master list. It turns 0
// into 255 and 255 into 0 in every component; the mapping falls between.
TEST_F(ColorCorrectionTest, ANewOpsEffectTurnsEveryLevelOver) {
    COLOR_CORR_OP op;
    ASSERT_NO_FAILURE();
    auto* effect = op.viewColorEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->viewColorModel(), 901);
    EXPECT_EQ(effect->viewLineMode(), 200);
    EXPECT_EQ(effect->viewBox(), BBOX(0, 0, 128, 128));
    EXPECT_EQ(effect->viewMasterList(), nullptr);
    ASSERT_NE(effect->viewChannelList(), nullptr);
    const std::vector<GRAPH_LINE*> lines = effect->viewChannelList()->viewLines();
    ASSERT_EQ(lines.size(), 3u);
    const std::uint32_t words[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k]->viewColor(), words[k]);
        EXPECT_TRUE(lines[k]->isEnabled());
        EXPECT_EQ(lines[k]->viewPoints()->viewCount(), 7);
    }
    EXPECT_EQ(effect->viewCurrentLine(), lines[2]) << "the red line";
    effect->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    u8 px[12] = {255, 0, 0, 0, 255, 255, 255, 255, 255, 128, 64, 200};
    effect->applyToPixels(px, 3);
    EXPECT_EQ(std::vector<u8>(px, px + 8), (std::vector<u8>{255, 255, 255, 255, 255, 0, 0, 0}));
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t* table = effect->viewTable(k);
        for (int v = 1; v < 255; ++v) {
            ASSERT_NEAR(table[v], 255 - v, 4) << v;
            ASSERT_LE(table[v], table[v - 1]) << v;
        }
    }
}

// The modes: 201 changes red only, 202 green only, 203 blue only, 200 all
// three, 204 all three through the master line (made at the first switch).
TEST_F(ColorCorrectionTest, EachModeMapsItsComponents) {
    struct CASE {
        std::int16_t mode;
        bool red, green, blue;
    } const CASES[] = {{201, true, false, false}, {202, false, true, false}, {203, false, false, true},
                       {200, true, true, true},   {204, true, true, true}};
    const u8 in[4] = {255, 10, 100, 220};
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.mode);
        std::unique_ptr<COLOR_CORR_EFFECT> effect = newCorrection();
        effect->_setLineMode(c.mode);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(effect->viewLineMode(), c.mode);
        effect->initEffect(nullptr, RGBA8);
        u8 px[4] = {in[0], in[1], in[2], in[3]};
        effect->applyToPixels(px, 1);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1] != in[1], c.red);
        EXPECT_EQ(px[2] != in[2], c.green);
        EXPECT_EQ(px[3] != in[3], c.blue);
        if (c.mode == 204) {
            ASSERT_NE(effect->viewMasterList(), nullptr);
            GRAPH_LINE* master = effect->viewMasterList()->viewLineAt(0);
            EXPECT_EQ(master->viewColor(), 0x00BFBFBFu);
            EXPECT_EQ(effect->viewCurrentLine(), master);
        }
    }
}

class ColorCorrectionPictureTest : public effect_roads::EffectRoadsTest {};

// The tables equal one evaluation per component, on the opaque and the
// cut-out photograph, over the whole picture and through a feathered
// region, with bent lines in straight and curve mode and through the master
// line.
TEST_F(ColorCorrectionPictureTest, TheTablesEqualAnEvaluationPerComponent) {
    struct CASE {
        const char* what;
        std::int16_t mode;
        std::uint8_t curve;
    } const CASES[] = {{"channels_straight", 200, 0}, {"channels_curve", 200, 1}, {"master_curve", 204, 1}};
    for (const CASE& c : CASES) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<COLOR_CORR_EFFECT> shaped = newCorrection();
        shaped->_setLineMode(c.mode);
        GRAPH_LINE_LIST* list = c.mode == 204 ? shaped->viewMasterList() : shaped->viewChannelList();
        float lift = 0.0f;
        for (GRAPH_LINE* line : list->viewLines()) {
            line->setCurveMode(c.curve);
            line->viewPoints()->setPointAt(2, FLOAT_POINT(42.67f, 20.0f + lift));
            line->viewPoints()->setPointAt(4, FLOAT_POINT(85.33f, 110.0f - lift));
            lift += 15.0f;
        }
        const point_roads::PixelRule rule = correctionRule(*shaped);
        for (const point_roads::RoadPicture& picture : point_roads::roadPictures()) {
            SCOPED_TRACE(picture.name);
            const Bytes& before = picture.pixels;
            const Bytes effected = point_roads::ruleOverAll(before, rule);
            makePicture(before, point_roads::RW, point_roads::RH, RGBA8, 64, 64);
            // Over the whole of the opaque picture (as a picture's stores
            // are), every pixel as the rule gives it.
            if (before[0] == 255) {
                EFFECT* whole = nullptr;
                shaped->duplicate(&whole);
                std::unique_ptr<EFFECT> owned_whole(whole);
                applyWhole(whole);
                ASSERT_NO_FAILURE();
                EXPECT_TRUE(imagesMatch(view(pixels()), view(effected), 0,
                                        std::string("color_correction_whole_") + c.what + "_" + picture.name));
                refill(before);
            }
            EFFECT* through = nullptr;
            shaped->duplicate(&through);
            std::unique_ptr<EFFECT> owned_through(through);
            const Bytes coverage = applyThroughFeatheredRegion(through);
            ASSERT_NO_FAILURE();
            expectComposite(pixels(), before, effected, coverage,
                            std::string("color_correction_region_") + c.what + "_" + picture.name);
        }
    }
}

// The counts: every pass adds the components it maps (the whole picture
// once: what HISTOGRAM_ARRAY counts of its pixels), so two passes double
// them; a count stops at 2^31 - 1.
TEST_F(ColorCorrectionTest, TheCountsGrowWithEveryPassAndStopAtTheTop) {
    const Bytes photo = point_roads::cutoutPhoto();
    HISTOGRAM_ARRAY once;
    once.countPixels(photo.data(), point_roads::RW * point_roads::RH, RGBA8);
    std::unique_ptr<COLOR_CORR_EFFECT> effect = newCorrection();
    for (std::int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        effect->setHistograms(HISTOGRAM_ARRAY{});
        runRoad(point_roads::Road::WHOLE_AREA, *effect, photo, 64, 64, threads);
        EXPECT_TRUE(effect->viewHistograms() == once);
        runRoad(point_roads::Road::WHOLE_AREA, *effect, photo, 96, 96, threads);
        HISTOGRAM_ARRAY twice = once;
        twice.add(once);
        EXPECT_TRUE(effect->viewHistograms() == twice) << "doubled";
    }
    HISTOGRAM_ARRAY near_top;
    near_top.histogram(0).setCount(255, std::numeric_limits<std::int32_t>::max() - 1);
    near_top.histogram(2).setCount(0, 5);
    effect->setHistograms(near_top);
    effect->initEffect(nullptr, RGBA8);
    u8 white[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    effect->applyToPixels(white, 3);
    EXPECT_EQ(effect->viewHistograms().histogram(0).count(255), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(effect->viewHistograms().histogram(2).count(0), 5);
    EXPECT_EQ(effect->viewHistograms().histogram(1).count(255), 3);
}

// Every alpha with every level of each component, through a bent line on
// each channel: each pixel mapped as the rule typed again gives it (the
// lines evaluated per component, held to the alpha, clear pixels kept) and
// counted as HISTOGRAM_ARRAY counts it; runs of equal opaque pixels (two
// neighbours of one level counted together) and an odd count included.
TEST_F(ColorCorrectionTest, EveryAlphaAndLevelMapsAndCountsByTheRule) {
    std::unique_ptr<COLOR_CORR_EFFECT> effect = newCorrection();
    float lift = 0.0f;
    for (GRAPH_LINE* line : effect->viewChannelList()->viewLines()) {
        line->setCurveMode(1);
        line->viewPoints()->setPointAt(3, FLOAT_POINT(64.0f, 30.0f + lift));
        lift += 25.0f;
    }
    const point_roads::PixelRule rule = correctionRule(*effect);
    Bytes in;
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            const u8 px[4] = {static_cast<u8>(a), static_cast<u8>(v), static_cast<u8>((v * 7 + a) & 255),
                              static_cast<u8>((v * 13 + 3) & 255)};
            in.insert(in.end(), px, px + 4);
        }
    }
    for (int run = 0; run < 9; ++run) {
        const u8 px[4] = {255, static_cast<u8>(40 + run / 3), 200, static_cast<u8>(run * 30)};
        for (int k = 0; k < 5; ++k) in.insert(in.end(), px, px + 4);
    }
    const std::int32_t count = static_cast<std::int32_t>(in.size() / 4);
    ASSERT_EQ(count % 2, 1);
    HISTOGRAM_ARRAY expected_counts;
    expected_counts.countPixels(in.data(), count, RGBA8);
    effect->setHistograms(HISTOGRAM_ARRAY{});
    effect->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    Bytes out = in;
    effect->applyToPixels(out.data(), count);
    for (std::int32_t i = 0; i < count; ++i) {
        u8 want[4];
        rule(&in[4 * static_cast<std::size_t>(i)], want, 4, false);
        ASSERT_EQ(std::memcmp(&out[4 * static_cast<std::size_t>(i)], want, 4), 0)
            << "pixel " << i << " alpha " << int(in[4 * i]) << " levels " << int(in[4 * i + 1]) << " "
            << int(in[4 * i + 2]) << " " << int(in[4 * i + 3]);
    }
    EXPECT_TRUE(effect->viewHistograms() == expected_counts);
}

// The failures of the model and the mode.
TEST_F(ColorCorrectionTest, ModelAndModeFailures) {
    COLOR_CORR_EFFECT bare;
    EXPECT_EQ(bare.viewColorModel(), 0);
    bare.initEffect(nullptr, RGBA8);
    EXPECT_EQ(statusCode(), -15500);
    EXPECT_STREQ(statusMessage(), "No Implementation for the color model.");
    EXPECT_STREQ(statusLocation(), "COLOR_CORR_EFFECT::initEffect( PIX_STORE *, Otype )");
    clearError();
    bare.setColorModel(900);
    EXPECT_EQ(statusCode(), -15500);
    EXPECT_STREQ(statusLocation(), "COLOR_CORR_EFFECT::setColorModel( short new_model )");
    clearError();
    EXPECT_EQ(bare.viewChannelList(), nullptr);
    bare._setLineMode(205);
    EXPECT_EQ(statusCode(), -15501);
    EXPECT_STREQ(statusMessage(), "Invalid Line Mode");
    EXPECT_STREQ(statusLocation(), "COLOR_CORR_EFFECT::_setLineMode( short new_line_mode )");
    clearError();
    std::unique_ptr<COLOR_CORR_EFFECT> effect = newCorrection();
    effect->_setLineMode(199);
    EXPECT_EQ(statusCode(), -15501);
    EXPECT_STREQ(statusLocation(), "COLOR_CORR_EFFECT::__drawHistogram( )") << "with a current list";
    clearError();
    EXPECT_EQ(effect->viewLineMode(), 200) << "the mode kept";
}

// The copy: box, model, mode, counts and the current mode's list (as a
// duplicate replacing the other effect's list there); equivalence ignores
// the lines and compares the rest.
TEST_F(ColorCorrectionTest, CopiesAndEquivalence) {
    std::unique_ptr<COLOR_CORR_EFFECT> a = newCorrection(), b = newCorrection();
    EXPECT_TRUE(a->isEquivalent(b.get()));
    a->viewChannelList()->viewLineAt(1)->viewPoints()->setPointAt(3, FLOAT_POINT(64, 10));
    EXPECT_TRUE(a->isEquivalent(b.get())) << "the lines are not compared";
    HISTOGRAM_ARRAY counts;
    counts.histogram(1).setCount(7, 3);
    a->setHistograms(counts);
    EXPECT_FALSE(a->isEquivalent(b.get()));
    GRAPH_LINE_LIST* b_channels = b->viewChannelList();
    a->copyParametersTo(b.get());
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(a->isEquivalent(b.get()));
    EXPECT_NE(b->viewChannelList(), b_channels) << "replaced by a duplicate";
    EXPECT_NE(b->viewChannelList(), a->viewChannelList());
    EXPECT_EQ(b->viewChannelList()->viewLineAt(1)->viewBox(), BBOX(0, 0, 128, 128));
    a->initEffect(nullptr, RGBA8);
    b->initEffect(nullptr, RGBA8);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(a->viewTable(k), b->viewTable(k), 256), 0) << "the same mapping";
    a->_setLineMode(204);
    EXPECT_FALSE(a->isEquivalent(b.get()));
    a->copyParametersTo(b.get());
    EXPECT_NE(b->viewMasterList(), nullptr);
    EXPECT_EQ(b->viewLineMode(), 204);
    a->setBox(BBOX(0, 0, -1, -1));
    b->setBox(BBOX(5, 5, 1, 1));
    EXPECT_TRUE(a->isEquivalent(b.get())) << "two empty boxes";
    a->setFloat(0.5f);
    EXPECT_FALSE(a->isEquivalent(b.get()));
    EXPECT_FALSE(a->isEquivalent(nullptr));
}

class ColorCorrectionFileTest : public ObjectRoundTripTest {};

// The body at its offsets with both lists, through a real object file; a
// stored mode outside 200..204 is refused on load and leaves no lines to
// map with.
TEST_F(ColorCorrectionFileTest, TheBodyAndListsReadBack) {
    std::unique_ptr<COLOR_CORR_EFFECT> made = newCorrection();
    auto* effect = made.release();
    effect->_setLineMode(204);
    effect->_setLineMode(202);
    HISTOGRAM_ARRAY counts;
    counts.histogram(0).setCount(0, 11);
    counts.histogram(3).setCount(255, 0x01020304);
    effect->setHistograms(counts);
    effect->setBox(BBOX(0, 0, 128, 128));
    const std::vector<std::int32_t> ids = writeObjects("correction.q418", {effect});
    auto* loaded = readBack<COLOR_CORR_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 44);
    EXPECT_EQ(loaded->viewBodyLength() + 4, 4148);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 2);
    StoredBytes want(4144);
    want.f32(0, 1.0f).i32(8, 0).i32(12, 0).i32(16, 128).i32(20, 128);
    std::vector<u8> bytes = want.bytes();
    bytes[24] = 0x85;  // 901
    bytes[25] = 0x03;
    bytes[26] = 202;  // 202
    bytes[27] = 0;
    // Counts: histogram k's level i at stored 28 + 8 + 1028 k + 4 i.
    bytes[28 + 8] = 11;
    const std::size_t at = 28 + 8 + 1028 * 3 + 4 * 255;
    bytes[at] = 0x04;
    bytes[at + 1] = 0x03;
    bytes[at + 2] = 0x02;
    bytes[at + 3] = 0x01;
    EXPECT_EQ(storedBody(loaded), bytes);
    ASSERT_NE(loaded->viewChannelList(), nullptr);
    ASSERT_NE(loaded->viewMasterList(), nullptr);
    EXPECT_EQ(loaded->viewChannelList()->viewLines().size(), 3u);
    EXPECT_EQ(loaded->viewMasterList()->viewLines().size(), 1u);
    const std::vector<GRAPH_LINE*> lines = loaded->viewChannelList()->viewLines();
    EXPECT_FALSE(lines[0]->isEnabled());
    EXPECT_TRUE(lines[1]->isEnabled());
    EXPECT_FALSE(lines[2]->isEnabled());
    loaded->initEffect(nullptr, RGBA8);
    ASSERT_NO_FAILURE();
    u8 px[4] = {255, 10, 20, 30};
    loaded->applyToPixels(px, 1);
    EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{255, 10, 235, 30})) << "green only";
}

TEST_F(ColorCorrectionFileTest, AStoredModeOutsideTheRangeIsRefused) {
    for (std::int16_t mode : {199, 205}) {
        SCOPED_TRACE(mode);
        auto* effect = new COLOR_CORR_EFFECT;
        effect->setColorModel(901);
        effect->setBodyInt16(COLOR_CORR_EFFECT::MODE_OFFSET, mode);
        const std::vector<std::int32_t> ids = writeObjects("bad_mode_" + std::to_string(mode) + ".q418", {effect});
        PERS_OBJECT_FILE* file = reopen();
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[0], &object);
        EXPECT_EQ(statusCode(), -15501);
        EXPECT_STREQ(statusLocation(), "COLOR_CORR_EFFECT::COLOR_CORR_EFFECT( ImplConstr )");
        clearError();
        COLOR_CORR_EFFECT detached;
        detached.setColorModel(901);
        detached.setBodyInt16(COLOR_CORR_EFFECT::MODE_OFFSET, mode);
        EXPECT_EQ(detached.viewCurrentList(), nullptr) << "no lines to map with";
        detached.initEffect(nullptr, RGBA8);
        ASSERT_NO_FAILURE();
        u8 px[4] = {255, 10, 20, 30};
        detached.applyToPixels(px, 1);
        EXPECT_EQ(std::vector<u8>(px, px + 4), (std::vector<u8>{255, 10, 20, 30}));
    }
}

// The operation: kind 17, one flag, the standard perform; copies through
// the effect's copy; the catalogue pair built; no session getter.
TEST_F(ColorCorrectionFileTest, TheOperation) {
    COLOR_CORR_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 17);
    EXPECT_EQ(op.viewClassId(), 45);
    EXPECT_EQ(op.viewPerformForm(), EFFECT_PERFORM_FORM::STANDARD);
    op.viewColorEffect()->_setLineMode(203);
    COLOR_CORR_OP other;
    op.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&op));
    EXPECT_EQ(other.viewColorEffect()->viewLineMode(), 203);
    EXPECT_NE(viewEffectPairMakers(45).make_op, nullptr);
}

}  // namespace
