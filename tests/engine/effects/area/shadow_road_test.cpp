// A lens with a shadow down the engine's main road, headless: a picture
// made in the session's picture folder from decoded PNG pixels and shown in
// an edit window; an ellipse made a lens; a shadow (a soft drop shadow, an
// inner shadow, and a soft drop shadow under a negative on the lens) added
// to the lens through the add-operation command, drawn inside its box and
// nowhere else; an undo giving the image back and a redo the shadowed
// pixels, byte for byte; the picture saved under another name, closed and
// let go of; and a new session reading the saved file, whose lens carries
// an equal shadow and whose current store holds the saved pixels, as read
// and after every graphic was replayed again from the base pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/area/shadow_op.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using RoadBytes = std::vector<std::uint8_t>;

constexpr std::int32_t SR_W = 128;
constexpr std::int32_t SR_H = 96;
constexpr float SR_PI = 3.14159265f;

BBOX srWhole() { return BBOX(0, 0, SR_W - 1, SR_H - 1); }

// Opaque smooth colour (A, R, G, B).
RoadBytes srImage() {
    return opaqueSmoothPicture(SR_W, SR_H, 41);
}

// The PNG of A, R, G, B pixels (its bytes R, G, B, A).
bool srWritePng(const std::filesystem::path& path, const RoadBytes& argb) {
    RoadBytes rgba(argb.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        rgba[i] = argb[i + 1];
        rgba[i + 1] = argb[i + 2];
        rgba[i + 2] = argb[i + 3];
        rgba[i + 3] = argb[i];
    }
    return golden::writePng(path, rgba, SR_W, SR_H, 4);
}

::testing::AssertionResult srSame(const RoadBytes& got, const RoadBytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), SR_W, SR_H, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), SR_W, SR_H, 4, 0, true), 0, name);
}

// One shadow walked down the road.
struct ShadowRoadRow {
    const char* name;
    float opacity, angle, distance, softness;
    bool inner;
    bool with_negative;  // a negative recorded on the lens over the shadow
};

const ShadowRoadRow SHADOW_ROAD_ROWS[] = {
    {"drop_soft_4", 0.75f, 3.0f * SR_PI / 4.0f, 10.0f, 4.0f, false, false},
    {"inner", 1.0f, 0.0f, 8.0f, 0.0f, true, false},
    {"drop_under_negative", 0.6f, -SR_PI / 3.0f, 9.0f, 4.0f, false, true},
};

class ShadowRoadTest : public ServedSessionTest {};

TEST_F(ShadowRoadTest, ALensWithAShadowIsUndoneRedoneSavedReadBackAndReplayedEqual) {
    const RoadBytes image = srImage();
    const std::filesystem::path png = folder_ / "shadow fixture.png";
    ASSERT_TRUE(srWritePng(png, image));
    std::int32_t png_width = 0, png_height = 0;
    const RoadBytes decoded = golden::readPng(png, PNG_FORMAT_ARGB, &png_width, &png_height);
    ASSERT_EQ(png_width, SR_W);
    ASSERT_EQ(png_height, SR_H);
    ASSERT_EQ(decoded, image);
    for (const ShadowRoadRow& row : SHADOW_ROAD_ROWS) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        StorePtr source = storeOf(SR_W, SR_H, RGBA8, decoded);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        ASSERT_NE(directory, nullptr) << pending();
        PICTURE* picture = nullptr;
        directory->createPicture((name + ".vtl").c_str(), source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture, nullptr);
        source.reset();
        ASSERT_TRUE(srSame(pixelsOf(picture->viewCurrentStore(), RGBA8, srWhole()), image, name + "_created"));

        RecordingPane pane(SR_W, SR_H);
        FakeCanvasDoc document(picture);
        session_->openBredByDocument(&pane, &document, FALSE);
        ASSERT_NO_FAILURE();
        BRED* window = pane.bred;
        ASSERT_NE(window, nullptr);

        // The ellipse over x 34..94 and y 26..70 made a lens.
        auto* ellipse = new ELLIPSE;
        ellipse->setCenterSize(LONG_POINT(64, 48), 60, 44);
        REGION* region = REGION::create(ellipse, "test");
        ASSERT_NE(region, nullptr);
        LENS* lens = nullptr;
        picture->addLens(region, &lens);
        ASSERT_NO_FAILURE();
        ASSERT_NE(lens, nullptr);
        picture->viewSelection()->addLens(lens, TRUE);
        ASSERT_NO_FAILURE();
        // Shown as the selection tool shows it: its region on the region
        // layer, the area an effect covers.
        picture->showSelectionOutline(FALSE);
        ASSERT_NO_FAILURE();
        if (row.with_negative) {
            NEGATIVE_OP negative;
            session_->performOnCurrentBred(&negative);
            ASSERT_NO_FAILURE();
            ASSERT_EQ(opsOf(lens->viewOpList()).size(), 1u);
        }
        const RoadBytes before = pixelsOf(picture->viewCurrentStore(), RGBA8, srWhole());

        // The shadow given through the add-operation command.
        RGB_COLOR colour;
        colour.setRGB(0.1f, 0.2f, 0.6f);
        SHADOW_OP given;
        given.setParams(row.opacity, row.angle, row.distance, row.softness, &colour, TRUE,
                        lens->viewRegion()->viewShape(), row.inner ? TRUE : FALSE);
        ASSERT_NO_FAILURE();
        ADD_OP_OP add;
        add.setTarget(lens, &given);
        session_->performOnCurrentBred(&add);
        ASSERT_NO_FAILURE();
        auto* kept = dynamic_cast<SHADOW_OP*>(lens->viewRegion()->viewShadowOp());
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->isEquivalent(&given));

        // Drawn inside the shadow's box and nowhere else.
        const RoadBytes saved = pixelsOf(picture->viewCurrentStore(), RGBA8, srWhole());
        BBOX shadow_box;
        kept->viewShadowBBox(lens->viewRegion(), &shadow_box);
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(shadow_box.isEmpty());
        ASSERT_TRUE(shadow_box.top >= 0 && shadow_box.left >= 0 && shadow_box.right < SR_W && shadow_box.bottom < SR_H)
            << "the test keeps the shadow on the picture";
        std::size_t changed_inside = 0, changed_outside = 0;
        for (std::int32_t y = 0; y < SR_H; ++y)
            for (std::int32_t x = 0; x < SR_W; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * SR_W + x) * 4;
                const bool changed = !std::equal(saved.begin() + static_cast<std::ptrdiff_t>(at),
                                                 saved.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                                 before.begin() + static_cast<std::ptrdiff_t>(at));
                const bool inside = x >= shadow_box.left && x <= shadow_box.right && y >= shadow_box.top &&
                                    y <= shadow_box.bottom;
                (inside ? changed_inside : changed_outside) += changed ? 1 : 0;
            }
        EXPECT_GT(changed_inside, 200u);
        EXPECT_EQ(changed_outside, 0u);
        EXPECT_TRUE(srSame(pane.buffer, saved, name + "_shown"));

        // Undone: the pixels of before; redone: the shadowed ones.
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(srSame(pixelsOf(picture->viewCurrentStore(), RGBA8, srWhole()), before, name + "_undone"));
        // The undo reads the lens back from the picture's file.
        lens = dynamic_cast<LENS*>(graphicsOf(*picture).at(0));
        ASSERT_NE(lens, nullptr);
        EXPECT_EQ(lens->viewRegion()->viewShadowOp(), nullptr);
        REDO_OP redo;
        session_->performOnCurrentBred(&redo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(srSame(pixelsOf(picture->viewCurrentStore(), RGBA8, srWhole()), saved, name + "_redone"));
        lens = dynamic_cast<LENS*>(graphicsOf(*picture).at(0));
        ASSERT_NE(lens, nullptr);
        kept = dynamic_cast<SHADOW_OP*>(lens->viewRegion()->viewShadowOp());
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->isEquivalent(&given));

        // Saved under another name, its window closed, the picture closed
        // and let go of; a new session reads it: the lens carries an equal
        // shadow, the current store the saved pixels over the image as base
        // pixels.
        const std::string target_text = folder_ / (name + " saved.vtl");
        PICTURE* again = nullptr;
        saveAndReadBack(picture, window, target_text, &again);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(srSame(pixelsOf(again->viewCurrentStore(), RGBA8, srWhole()), saved, name + "_read_back"));
        EXPECT_TRUE(srSame(pixelsOf(again->viewFullStore(), RGBA8, srWhole()), image, name + "_base_pixels"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_EQ(graphics.size(), 1u);
        auto* read_lens = dynamic_cast<LENS*>(graphics[0]);
        ASSERT_NE(read_lens, nullptr);
        REGION_SHADOW* read_shadow = nullptr;
        read_lens->viewShadowOp(&read_shadow);
        auto* loaded = dynamic_cast<SHADOW_OP*>(read_shadow);
        ASSERT_NE(loaded, nullptr);
        float opacity = 0, angle = 0, distance = 0, softness = 0;
        COLOR* read_colour = nullptr;
        Boolean colour_set = FALSE, inner = FALSE;
        loaded->viewParams(&opacity, &angle, &distance, &softness, &read_colour, &colour_set, &inner);
        EXPECT_EQ(opacity, row.opacity);
        EXPECT_EQ(angle, SHADOW_OP::reducedAngle(row.angle));
        EXPECT_EQ(distance, row.distance);
        EXPECT_EQ(softness, row.softness);
        EXPECT_TRUE(colour_set);
        EXPECT_EQ(inner, row.inner ? TRUE : FALSE);
        ASSERT_NE(read_colour, nullptr);
        EXPECT_TRUE(read_colour->isEqual(&colour));
        EXPECT_EQ(opsOf(read_lens->viewOpList()).size(), row.with_negative ? 1u : 0u);

        // Forced full replay from the base pixels over scrambled current
        // pixels: the saved pixels, byte for byte.
        const RoadBytes replayed = replayedFromBase(again, graphics[0], SR_W, SR_H, 7);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(srSame(replayed, saved, name + "_replayed"));
        letGoOfReadBack(again, target_text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
