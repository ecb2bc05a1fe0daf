// The colour pick through an edit window, as a user meets it: an Alt-drag
// with the Paint tool (or a drag with the pick tool) makes the colour the
// window shows under the pointer the foreground colour at every step, shows
// it in the palettes, and paints nothing; after an exit the drags pick
// nothing until a press or a type-5 event.
#include "engine/paint/pick_color_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/palette_colors.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

constexpr std::int32_t PICK_W = 40, PICK_H = 30;

struct SwatchCall {
    std::uint32_t fore, back;
};

// The palettes as the pick reaches them: every swatch pair and every
// current colour (r, g, b bytes of the components x 255, truncated).
class RecordingPalettes : public PaletteColorService {
public:
    void setSwatchColors(std::uint32_t foreground, std::uint32_t background) override {
        swatches.push_back({foreground, background});
    }
    void setCurrentColor(COLOR* colour) override {
        float r = 0, g = 0, b = 0;
        colour->getRGB(&r, &g, &b);
        current.push_back(packed(r, g, b));
    }
    static std::uint32_t packed(float r, float g, float b) {
        return static_cast<std::uint32_t>(r * 255.0f) | static_cast<std::uint32_t>(g * 255.0f) << 8 |
               static_cast<std::uint32_t>(b * 255.0f) << 16;
    }
    std::vector<SwatchCall> swatches;
    std::vector<std::uint32_t> current;
};

class PickColorOpTest : public ServedSessionTest {
protected:
    void SetUp() override {
        ServedSessionTest::SetUp();
        image_ = smoothPicture(PICK_W, PICK_H, RGBA8, 17);
        for (std::size_t i = 0; i < image_.size(); i += 4) image_[i] = 255;
        StorePtr source = storeOf(PICK_W, PICK_H, RGBA8, image_);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        ASSERT_NE(directory, nullptr);
        directory->createPicture("pick.vtl", source.get(), &picture_, nullptr, 0, nullptr, 0, 0);
        ASSERT_NO_FAILURE();
        source.reset();
        document_.picture = picture_;
        session_->openBredByDocument(&pane_, &document_, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(pane_.bred, nullptr);
        ASSERT_EQ(pane_.buffer, image_) << "the window shows the picture whole";
        session_->setPaletteColorService(&palettes_);
        RGB_COLOR white;
        white.setRGB(1.0f, 1.0f, 1.0f);
        session_->setBackgroundColor(&white);
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        session_->setPaletteColorService(nullptr);
        if (pane_.bred) session_->closeBred(pane_.bred);
        while (picture_ && picture_->viewOpenCount() > 0) picture_->close(FALSE);
        ServedSessionTest::TearDown();
    }

    // The packed colour the window shows at (x, y): the picture's pixel.
    std::uint32_t shownAt(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = &pane_.buffer[(static_cast<std::size_t>(y) * PICK_W + x) * 4];
        return p[1] | p[2] << 8 | static_cast<std::uint32_t>(p[3]) << 16;
    }
    std::uint32_t foreground() {
        COLOR* colour = nullptr;
        session_->viewForegroundColor(&colour);
        EXPECT_NE(colour, nullptr);
        float r = 0, g = 0, b = 0;
        if (colour) colour->getRGB(&r, &g, &b);
        return RecordingPalettes::packed(r, g, b);
    }

    std::vector<std::uint8_t> image_;
    PICTURE* picture_ = nullptr;
    RecordingPane pane_{PICK_W, PICK_H};
    FakeCanvasDoc document_{nullptr};
    RecordingPalettes palettes_;
};

struct PickStep {
    const char* script;
    std::int32_t x, y;      // where the foreground was last picked
    std::size_t picks;      // picks so far in the gesture
};

// One gesture fed step by step: after each step the foreground is the
// colour shown at the last picking point and the palettes heard of every
// pick (the swatch with the white background).
void walkPicks(PickColorOpTest& t, BRED& window, const std::vector<PickStep>& steps, DRIVE_KEYS keys,
               RecordingPalettes& palettes, const std::function<std::uint32_t(std::int32_t, std::int32_t)>& shown,
               const std::function<std::uint32_t()>& foreground) {
    (void)t;
    for (const PickStep& s : steps) {
        SCOPED_TRACE(s.script);
        ASSERT_TRUE(drive(window, s.script, keys)) << statusMessage();
        EXPECT_EQ(foreground(), shown(s.x, s.y));
        ASSERT_EQ(palettes.swatches.size(), s.picks);
        ASSERT_EQ(palettes.current.size(), s.picks);
        if (s.picks == 0) continue;
        EXPECT_EQ(palettes.swatches.back().fore, shown(s.x, s.y));
        EXPECT_EQ(palettes.swatches.back().back, 0xFFFFFFu);
        EXPECT_EQ(palettes.current.back(), shown(s.x, s.y));
    }
}

}  // namespace

TEST_F(PickColorOpTest, AnAltDragWithThePaintToolPicksAtEveryStepAndPaintsNothing) {
    auto* paint = viewCachedObjectAs<PAINT_OP>("ToolPaintOp");
    auto* pick = viewCachedObjectAs<PICK_COLOR_OP>("ColorPickOp");
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->viewKind(), 67);
    EXPECT_EQ(pick->viewClassId(), 0);
    EXPECT_EQ(pick->viewSampleSize(), 1);
    EXPECT_EQ(paint->viewAlternateOp(), pick) << "one session-wide pick for every paint op";
    PAINT_OP other;
    EXPECT_EQ(other.viewAlternateOp(), pick);
    session_->setCurrentTool(paint);
    const std::vector<PickStep> steps = {
        {"D5,4", 5, 4, 1},    {"G12.7,9.2", 12, 9, 2}, {"G30,20", 30, 20, 3},
        {"X31,21", 30, 20, 3}, {"G33,25", 30, 20, 3},  {"G2,2", 30, 20, 3},
        {"E7,8", 7, 8, 4},    {"G21,3", 21, 3, 5},     {"U21,3", 21, 3, 5},
    };
    walkPicks(*this, *pane_.bred, steps, DRIVE_KEYS{MODIFIER_ALT, 0}, palettes_,
              [this](std::int32_t x, std::int32_t y) { return shownAt(x, y); }, [this] { return foreground(); });
    EXPECT_EQ(pick->viewHeldBred(), nullptr) << "the release lets go of the window";
    EXPECT_TRUE(graphicsOf(*picture_).empty()) << "an Alt-drag with the Paint tool never paints";
    EXPECT_EQ(pixelsOf(picture_->viewCurrentStore(), RGBA8, BBOX(0, 0, PICK_W - 1, PICK_H - 1)), image_);
}

TEST_F(PickColorOpTest, ThePickToolPicksWithoutAModifierAndAPressStartsAfreshAfterAnExit) {
    auto* pick = viewCachedObjectAs<PICK_COLOR_OP>("ColorPickOp");
    ASSERT_NE(pick, nullptr);
    session_->setCurrentTool(pick);
    const std::vector<PickStep> steps = {
        {"D1,1", 1, 1, 1},  {"X1,1", 1, 1, 1},  {"G9,9", 1, 1, 1},   {"U9,9", 1, 1, 1},
        {"D14,6", 14, 6, 2}, {"G15,7", 15, 7, 3}, {"U15,7", 15, 7, 3},
    };
    walkPicks(*this, *pane_.bred, steps, DRIVE_KEYS{}, palettes_,
              [this](std::int32_t x, std::int32_t y) { return shownAt(x, y); }, [this] { return foreground(); });
    EXPECT_TRUE(graphicsOf(*picture_).empty());
}
