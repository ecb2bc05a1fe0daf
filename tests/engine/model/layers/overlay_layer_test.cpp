// The overlay layers: the opacity as a byte, the display colour, the
// picture's lens preview layer (opacity 0.25, the session's colour) and the
// preview composited over a picture's pixels, byte for byte.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/model/session/q418_canvas.h"
#include "support/session_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class OverlayLayerTest : public SessionScratchTest {};

TEST_F(OverlayLayerTest, OpacityByteAndDisplayColour) {
    struct Case {
        float opacity;
        std::uint8_t byte;
    };
    for (const Case& c : {Case{0.25f, 63}, Case{0.2f, 51}, Case{1.0f, 255}, Case{0.0f, 0}, Case{1.5f, 255},
                          Case{-0.5f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        OVERLAY_LAYER layer(nullptr, nullptr, c.opacity, nullptr);
        EXPECT_EQ(layer.viewOpacityByte(), c.byte) << c.opacity;
        EXPECT_EQ(layer.viewColorPixel(), nullptr);
        EXPECT_EQ(layer.viewDisplayColorArray(), nullptr);
    }
    RGB_COLOR colour;
    colour.setRGB(1.0f, 0.5f, 0.2f);
    ASSERT_FALSE(statusFailed());
    VL_PATH path("/tmp/picture.q418");
    OVERLAY_LAYER layer(&path, nullptr, 0.25f, &colour);
    EXPECT_STREQ(layer.viewPath().viewString(), "/tmp/picture.q418");
    const std::uint8_t* pixel = layer.viewColorPixel();
    ASSERT_NE(pixel, nullptr);
    // The pixel is stored alpha first, then red, green and blue. Unlike the opacity, a colour part
    // is rounded: 0.5 x 255 is 127.5 and gives 128.
    EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{255, 255, 128, 51}));
    const std::uint8_t* shown = layer.viewDisplayColorArray();
    ASSERT_NE(shown, nullptr);
    // Each byte x 63 / 255, truncated.
    EXPECT_EQ(Bytes(shown, shown + 4), (Bytes{63, 63, 31, 12}));
    EXPECT_EQ(layer.viewFlag(), 0);
    layer.setDisplayed(TRUE);
    EXPECT_EQ(layer.viewFlag(), 1);
}

// Every picture has its preview layer at 0.25 with the session's colour.
TEST_F(OverlayLayerTest, PictureMakesItsLensPreviewLayer) {
    RGB_COLOR colour;
    colour.setRGB(0.0f, 1.0f, 0.0f);
    // The picture takes the colour while it is being constructed, so the session's pointer must be
    // set before and can be cleared right after. Clearing it also keeps the session from pointing
    // at a local that ends with the test.
    session_->foreground_color = &colour;
    PICTURE picture(100, 80);
    session_->foreground_color = nullptr;
    ASSERT_FALSE(statusFailed());
    LENS_PREVIEW_LAYER* preview = picture.viewLensPreviewLayer();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->viewPicture(), &picture);
    EXPECT_EQ(preview->viewOpacityFloat(), 0.25f);
    EXPECT_EQ(preview->viewOpacity(), 63);
    EXPECT_EQ(preview->viewOpacityByte(), 63);
    const std::uint8_t* pixel = preview->viewColorPixel();
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{255, 0, 255, 0}));

    PICTURE without_colour(10, 10);
    ASSERT_NE(without_colour.viewLensPreviewLayer(), nullptr);
    EXPECT_EQ(without_colour.viewLensPreviewLayer()->viewColorPixel(), nullptr);
}

// The preview of a lens over a 100 x 80 picture's pixels: each overlay byte
// times 63 / 255 (truncated), then laid over the picture pixel:
// S + (D (255 - Sa) + 127) / 255, held at 255; overlay pixels whose scaled
// alpha is 1 or less leave the picture pixel as it is.
TEST_F(OverlayLayerTest, PreviewCompositedOverPicturePixels) {
    PICTURE picture(100, 80);
    LENS_PREVIEW_LAYER* preview = picture.viewLensPreviewLayer();
    ASSERT_NE(preview, nullptr);
    constexpr std::int32_t W = 100, H = 80;
    Bytes under(4 * W * H), over(4 * W * H);
    for (std::int32_t y = 0; y < H; ++y) {
        for (std::int32_t x = 0; x < W; ++x) {
            std::uint8_t* d = &under[4 * (y * W + x)];
            std::uint8_t* s = &over[4 * (y * W + x)];
            // An opaque picture with a translucent band; a premultiplied
            // overlay whose alpha runs across the picture.
            const std::uint8_t da = y < 60 ? 255 : 128;
            d[0] = da;
            // The remainder by alpha plus one keeps a colour byte from exceeding its alpha, as
            // premultiplied pixels require; in the band with alpha 128 the values run from 0 to
            // 128 at most.
            d[1] = static_cast<std::uint8_t>((x * 7 + y) % (da + 1));
            d[2] = static_cast<std::uint8_t>((y * 3) % (da + 1));
            d[3] = static_cast<std::uint8_t>((x + y * 5) % (da + 1));
            const std::uint8_t sa = static_cast<std::uint8_t>((x * 13 + y * 29) % 256);
            s[0] = sa;
            s[1] = static_cast<std::uint8_t>((x * 31) % (sa + 1));
            s[2] = static_cast<std::uint8_t>((y * 17) % (sa + 1));
            s[3] = static_cast<std::uint8_t>(sa / 2);
        }
    }
    Bytes want = under;
    for (std::size_t p = 0; p < want.size(); p += 4) {
        std::uint32_t s[4];
        // Integer division decides which pixels are skipped: an overlay alpha of 8 scales to 504 /
        // 255 = 1 and leaves the picture alone, 9 scales to 567 / 255 = 2 and is blended.
        for (int i = 0; i < 4; ++i) s[i] = 63u * over[p + i] / 255u;
        // The skip shows in the result: blending with a scaled alpha of 1 and a colour of 0 would
        // turn a picture byte of 255 into 254.
        if (s[0] <= 1) continue;
        for (int i = 0; i < 4; ++i) {
            // Adding 127 before dividing rounds to the nearest value. A scaled colour is at most
            // its scaled alpha here, so the sum comes to 255 at the most.
            const std::uint32_t v = s[i] + (want[p + i] * (255u - s[0]) + 127u) / 255u;
            want[p + i] = static_cast<std::uint8_t>(v > 255u ? 255u : v);
        }
    }
    const Bytes overlay_before = over;
    Bytes got = under;
    preview->compositeOver(over.data(), got.data(), W * H);
    EXPECT_EQ(got, want);
    EXPECT_EQ(over, overlay_before) << "the overlay's pixels are not touched";

    // One pixel by hand: opaque red over opaque blue.
    Bytes red{255, 255, 0, 0}, blue{255, 0, 0, 255};
    // With red scaled to {63, 63, 0, 0}, the blue below keeps 255 - 63 = 192 parts of 255: alpha
    // 63 + 192 = 255, red 63 + 0, blue 0 + 192.
    preview->compositeOver(red.data(), blue.data(), 1);
    EXPECT_EQ(blue, (Bytes{255, 63, 0, 192}));
    // The transfer alone.
    Bytes scaled(4);
    preview->transferPixels(red.data(), scaled.data(), 1);
    EXPECT_EQ(scaled, (Bytes{63, 63, 0, 0}));
}

// A source picture whose display store is w x h of one opaque colour.
struct SourcePicture {
    SourcePicture(std::int32_t w, std::int32_t h, float r, float g, float b) : picture(w, h) {
        RGB_COLOR colour;
        colour.setRGB(r, g, b);
        store.createWithColor(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, 72.0f, &colour, 0, 0,
                              1, 255);
        picture.setDisplayStore(&store);
    }
    ~SourcePicture() { store.freeData(); }
    PICTURE picture;
    FAST_RASTER store;
};

class OverlaySourceTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        // The picture needs the session of the base SetUp, so it is made after it and, in
        // TearDown, released before it. Left to the unique_ptr's own destructor it would outlive
        // the session's teardown.
        owner_ = std::make_unique<PICTURE>(120, 100);
        // BBOX takes top, left, right, bottom, with the last row and column included: this is the
        // whole of the 120 x 100 picture.
        canvas_.setVisibleBBox(BBOX(0, 0, 119, 99));
    }
    void TearDown() override {
        owner_.reset();
        SessionScratchTest::TearDown();
    }
    std::unique_ptr<PICTURE> owner_;
    Q418_CANVAS canvas_;
};

TEST_F(OverlaySourceTest, TheSourceShowsAtItsOffsetScaledByTheOpacity) {
    SourcePicture source(30, 40, 1.0f, 0.0f, 0.0f);
    ASSERT_NO_FAILURE();
    REVEAL_LAYER reveal(nullptr, owner_.get(), REVEAL_OPACITY, nullptr);
    EXPECT_EQ(reveal.viewOpacity(), 51);
    CANVAS_LAYER* cv = nullptr;
    canvas_.addLayer(&reveal, &cv);
    cv->activate();
    // Activation may clear pixels by itself, so the count is taken after it and only the clear
    // made by updateDisplay is checked.
    const std::int32_t activation_clears = cv->clears;
    reveal.updateDisplay(BBOX(0, 0, 119, 99), FALSE);
    EXPECT_EQ(cv->clears, activation_clears + 1) << "without a source the overlay supplies cleared pixels";
    reveal.setSource(&source.picture, LONG_POINT(10, 20));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(source.picture.viewOpenCount(), 1);
    // The old place is the store at the offset before (0, 0).
    ASSERT_EQ(cv->supplied_boxes.back(), BBOX(0, 0, 39, 59));
    // Opaque red at 51 / 255: every byte scaled.
    const Bytes shown{51, 51, 0, 0}, none{0, 0, 0, 0};
    struct Probe {
        std::int32_t x, y;
        const Bytes& want;
    };
    // The first two probes are the top left and bottom right corners of the source; the other four
    // lie one pixel outside its left, top, right and bottom edges.
    for (const Probe& p : {Probe{10, 20, shown}, Probe{39, 59, shown}, Probe{9, 20, none}, Probe{10, 19, none},
                           Probe{40, 59, none}, Probe{39, 60, none}}) {
        const std::uint8_t* pixel = cv->viewPixel(p.x, p.y);
        ASSERT_NE(pixel, nullptr);
        EXPECT_EQ(Bytes(pixel, pixel + 4), p.want) << p.x << "," << p.y;
    }
    // Moved: the old and the new places are redrawn.
    reveal.setSource(&source.picture, LONG_POINT(50, 30));
    // Top and left come from the old place at (10, 20), right and bottom from the new one: 50 + 30
    // - 1 = 79 and 30 + 40 - 1 = 69.
    EXPECT_EQ(cv->supplied_boxes.back(), BBOX(20, 10, 79, 69));
    EXPECT_EQ(source.picture.viewOpenCount(), 1) << "the same source is opened once";
    reveal.setOpacity(0.5f);
    EXPECT_EQ(reveal.viewOpacity(), 127);
    EXPECT_EQ(cv->supplied_boxes.back(), BBOX(30, 50, 79, 69));
    const std::uint8_t* moved = cv->viewPixel(50, 30);
    EXPECT_EQ(Bytes(moved, moved + 4), (Bytes{127, 127, 0, 0}));
    EXPECT_NO_FAILURE();
}

// Every paint supplies: a window kept open keeps only its latest boxes.
TEST_F(OverlaySourceTest, ARunningWindowKeepsOnlyItsLatestSuppliedBoxes) {
    SourcePicture source(30, 40, 1.0f, 0.0f, 0.0f);
    ASSERT_NO_FAILURE();
    REVEAL_LAYER reveal(nullptr, owner_.get(), REVEAL_OPACITY, nullptr);
    CANVAS_LAYER* cv = nullptr;
    canvas_.addLayer(&reveal, &cv);
    cv->activate();
    const std::int32_t before = cv->supplies;
    for (int i = 0; i < 600; ++i) {
        // Each step lands on another offset than the one before, even at the wrap from 49 to 0, so
        // no call can be passed over as unchanged.
        reveal.setSource(&source.picture, LONG_POINT(i % 50, 20));
        ASSERT_NO_FAILURE();
    }
    reveal.setSource(&source.picture, LONG_POINT(50, 30));
    ASSERT_NO_FAILURE();
    EXPECT_GE(cv->supplies - before, 601) << "the count goes on";
    // The upper limit shows that the list does not grow with the number of paints, the lower one
    // that trimming leaves a good part of the latest boxes.
    EXPECT_LE(cv->supplied_boxes.size(), CANVAS_LAYER::SUPPLIED_BOXES_KEPT);
    EXPECT_GE(cv->supplied_boxes.size(), CANVAS_LAYER::SUPPLIED_BOXES_KEPT / 2);
    // The last move, from (49, 20) to (50, 30): both places.
    EXPECT_EQ(cv->supplied_boxes.back(), BBOX(20, 49, 79, 69));
}

TEST_F(OverlaySourceTest, SourcesAreClosedByTheNextSourceAndByTheLayersEnd) {
    // The sources are declared before the layer and outlive it, so their open counts can still be
    // read after the layer is gone.
    SourcePicture first(10, 10, 0.0f, 1.0f, 0.0f), second(10, 10, 0.0f, 0.0f, 1.0f);
    auto reveal = std::make_unique<REVEAL_LAYER>(nullptr, owner_.get(), REVEAL_OPACITY, nullptr);
    reveal->setSource(&first.picture, LONG_POINT());
    reveal->setSource(&second.picture, LONG_POINT(5, 5));
    EXPECT_EQ(first.picture.viewOpenCount(), 0);
    EXPECT_EQ(second.picture.viewOpenCount(), 1);
    reveal->clearSource();
    EXPECT_EQ(second.picture.viewOpenCount(), 0);
    reveal->setSource(&second.picture, LONG_POINT());
    reveal.reset();
    EXPECT_EQ(second.picture.viewOpenCount(), 0) << "deleting the layer restores the open count";
    ASSERT_NE(owner_->viewRevealLayer(), nullptr);
    EXPECT_EQ(owner_->viewRevealLayer()->viewOpacityByte(), 51);
    EXPECT_NO_FAILURE();
}

}  // namespace
