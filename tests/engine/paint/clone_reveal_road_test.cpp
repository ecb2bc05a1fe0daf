// The clone and reveal brushes on the main road, headless, over a served
// session with real pictures in edit windows: the clone source set by an
// Alt-click, its refusals (outside the image, fast mode), the offset and
// limit box of a stroke, the drag dropped outside it and the cross-hair
// following the brush, a stroke without a source (4042), the source
// forgotten with its window only, a source in another picture; the reveal
// source and target clicks (offset, limit box, a stroke copying the shifted
// source, 4031 and 4032, an offline target of factor 4, a closed source);
// each painted stroke against the picture's painting rule fed with the
// recorded tip's dabs and the source pixels typed here, undone, redone,
// saved, read back and replayed identically; and the stored forms of both
// operations read back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/layers/overlay_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/source_define_ops.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/brush_sources.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/source_brush_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/bred_drive.h"
#include "support/brush_fakes.h"
#include "support/canvas_fakes.h"
#include "support/golden_image.h"
#include "support/object_round_trip.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using CloneBytes = std::vector<std::uint8_t>;
constexpr DRIVE_KEYS CLONE_ALT{MODIFIER_ALT, 0};
constexpr DRIVE_KEYS CLONE_ALT_SHIFT{MODIFIER_ALT, MODIFIER_SHIFT};

CloneBytes cloneImage(std::int32_t w, std::int32_t h, unsigned seed) {
    CloneBytes image = smoothPicture(w, h, RGBA8, seed);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
    return image;
}

const std::uint8_t* clonePixel(const CloneBytes& image, std::int32_t w, std::int32_t x, std::int32_t y) {
    static const std::uint8_t outside[4] = {};
    const std::int32_t h = static_cast<std::int32_t>(image.size() / 4) / w;
    if (x < 0 || y < 0 || x >= w || y >= h) {
        ADD_FAILURE() << "a source pixel outside the source at (" << x << ", " << y << ")";
        return outside;
    }
    return &image[(static_cast<std::size_t>(y) * w + x) * 4];
}

CloneBytes clonePixelAt(const CloneBytes& image, std::int32_t w, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = clonePixel(image, w, x, y);
    return CloneBytes(p, p + 4);
}

// A 200 x 100 source cut into stripes two pixels wide, each of its own colour.
CloneBytes revealStripes() {
    CloneBytes stripes(std::size_t{200} * 100 * 4);
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 200; ++x) {
            const auto stripe = static_cast<std::uint8_t>(x / 2);
            std::uint8_t* p = &stripes[(static_cast<std::size_t>(y) * 200 + x) * 4];
            p[0] = 255;
            p[1] = static_cast<std::uint8_t>(stripe * 5);
            p[2] = static_cast<std::uint8_t>(255 - stripe * 2);
            p[3] = static_cast<std::uint8_t>((stripe * 37 + y) & 0xFF);
        }
    return stripes;
}

// One picture in its edit window.
struct CloneWindow {
    PICTURE* picture = nullptr;
    std::unique_ptr<RecordingPane> pane;
    std::unique_ptr<FakeCanvasDoc> document;
    std::int32_t w = 0, h = 0;
    CloneBytes image;
    BRED* bred() const { return pane ? pane->bred : nullptr; }
    CloneBytes pixels() const { return pixelsOf(picture->viewCurrentStore(), RGBA8, BBOX(0, 0, w - 1, h - 1)); }
};

class CloneRevealRoadTest : public ServedSessionTest {
protected:
    void TearDown() override {
        releaseTools();
        *viewBrushSources() = BRUSH_SOURCES{};
        ServedSessionTest::TearDown();
    }
    void releaseTools() {
        session_->setCurrentTool(nullptr);
        session_->setCurrentStrokeShape(nullptr);
        session_->setBrushPaletteService(nullptr);
        tip_.reset();
        palette_.reset();
    }
    // A picture of the image (tiles of 64; the given one, else a smooth one
    // of the seed) in a new edit window, the session's current window.
    CloneWindow& open(const std::string& name, std::int32_t w, std::int32_t h, unsigned seed,
                      const CloneBytes* given = nullptr) {
        windows_.push_back(std::make_unique<CloneWindow>());
        CloneWindow& win = *windows_.back();
        win.w = w;
        win.h = h;
        win.image = given ? *given : cloneImage(w, h, seed);
        StorePtr source(FAST_RASTER::make("clone road"));
        source->createBlank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), RGBA8, 64, 64, 0);
        source->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(win.image.data()), FALSE);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        EXPECT_NE(directory, nullptr);
        directory->createPicture((name + ".vtl").c_str(), source.get(), &win.picture, nullptr, 0, nullptr, 0, 0);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        win.pane = std::make_unique<RecordingPane>(w, h);
        win.document = std::make_unique<FakeCanvasDoc>(win.picture);
        session_->openBredByDocument(win.pane.get(), win.document.get(), FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return win;
    }
    // The session's tool of the getter with a round tip of size 9 (softness
    // 0.5) at full opacity and spacing 25, a new freehand stroke shape.
    template <class OP>
    OP* pickTool(const char* getter) {
        tip_ = std::make_unique<ELLIPSE_BRUSH>();
        tip_->setTipSize(9.0f, 9.0f);
        tip_->setSoftness(0.5f);
        palette_ = std::make_unique<FakeBrushPalette>();
        palette_->brush = tip_.get();
        palette_->opacity = 1.0f;
        palette_->spacing = 25;
        session_->setBrushPaletteService(palette_.get());
        stroke_.reset(new FREEHAND_STR(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                                   FREEHAND_STR::LINK_SIZE)));
        session_->setCurrentStrokeShape(stroke_.get());
        auto* op = viewCachedObjectAs<OP>(getter);
        EXPECT_NE(op, nullptr);
        if (op) session_->setCurrentTool(op);
        return op;
    }
    // The one op recorded on the picture's last graphic.
    template <class OP>
    OP* lastRecorded(CloneWindow& win) {
        const std::vector<GRAPHIC*> graphics = graphicsOf(*win.picture);
        EXPECT_FALSE(graphics.empty());
        if (graphics.empty()) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(graphics.back()->viewOpList());
        EXPECT_EQ(ops.size(), 1u);
        return ops.size() == 1 ? dynamic_cast<OP*>(ops[0]) : nullptr;
    }
    // The picture's rule fed with the dabs of the recorded op's tip along
    // its shape, each pixel taken from source at (x, y) - offset.
    CloneBytes reference(RASTER_OP& op, const CloneWindow& target, const CloneBytes& before, const CloneBytes& source,
                         std::int32_t source_w, LONG_POINT offset) {
        GEOM_INTERP* tip = nullptr;
        if (op.viewBrush()) op.viewBrush()->duplicate(&tip, nullptr, nullptr);
        EXPECT_NE(tip, nullptr);
        if (!tip) return before;
        std::unique_ptr<GEOM_INTERP> owner(tip);
        CloneBytes expected = before;
        const std::int32_t source_h = static_cast<std::int32_t>(source.size() / 4) / source_w;
        for (CloneBytes cov : strokeDabs(tip, op.viewShapeInForce(), target.w, target.h)) {
            // Only where the source lies under the target (the limit box).
            for (std::int32_t y = 0; y < target.h; ++y)
                for (std::int32_t x = 0; x < target.w; ++x) {
                    const std::int32_t sx = x - offset.x, sy = y - offset.y;
                    if (sx < 0 || sy < 0 || sx >= source_w || sy >= source_h)
                        cov[static_cast<std::size_t>(y) * target.w + x] = 0;
                }
            expected = paintedOver(expected, target.w, target.h, cov, 1.0f, [&](std::int32_t x, std::int32_t y) {
                return clonePixel(source, source_w, x - offset.x, y - offset.y);
            });
        }
        return expected;
    }
    ::testing::AssertionResult same(const CloneBytes& got, const CloneBytes& want, const CloneWindow& win, const std::string& name) {
        return imagesMatch(GOLDEN_VIEW::of(got.data(), win.w, win.h, 4, 0, true),
                           GOLDEN_VIEW::of(want.data(), win.w, win.h, 4, 0, true), 0, name);
    }
    // Undo gives `before` back and redo `after`; saved, read by a new
    // session and replayed from its base pixels it gives `after` again.
    void undoRedoSaveReplay(CloneWindow& win, const CloneBytes& before, const CloneBytes& after, const std::string& name) {
        session_->setCurrentBred(win.bred());
        session_->setCurrentPicture(win.picture);
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(win.pixels(), before, win, name + "_undone"));
        REDO_OP redo;
        session_->performOnCurrentBred(&redo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(win.pixels(), after, win, name + "_redone"));
        releaseTools();
        *viewBrushSources() = BRUSH_SOURCES{};
        const std::string path = folder_ / (name + " saved.vtl");
        // The other windows closed first: the session that reads the file
        // back holds this picture alone.
        if (win.picture->viewRevealLayer()) win.picture->viewRevealLayer()->clearSource();
        for (auto& other : windows_) {
            if (other.get() == &win) continue;
            if (other->bred()) {
                session_->closeBred(other->bred());
                ASSERT_NO_FAILURE();
                other->pane->bred = nullptr;
            }
            while (other->picture->viewOpenCount() > 0) other->picture->close(FALSE);
            PICTURE* taken = nullptr;
            Boolean found = FALSE;
            const std::string other_path = cache()->viewPathOf(other->picture);
            cache()->extract(other_path.c_str(), &taken, &found);
            delete taken;
            ASSERT_NO_FAILURE();
        }
        PICTURE* again = nullptr;
        saveAndReadBack(win.picture, win.bred(), path, &again);
        ASSERT_NE(again, nullptr);
        const BBOX whole(0, 0, win.w - 1, win.h - 1);
        EXPECT_TRUE(same(pixelsOf(again->viewCurrentStore(), RGBA8, whole), after, win, name + "_read"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_FALSE(graphics.empty());
        const CloneBytes replayed = replayedFromBase(again, graphics[0], win.w, win.h, 17);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(same(replayed, after, win, name + "_replayed"));
        letGoOfReadBack(again, path);
        windows_.clear();
    }
    std::size_t notices() const {
        return static_cast<std::size_t>(std::count(session_->broadcast_changes.begin(), session_->broadcast_changes.end(),
                                                   CHANGE_CODE_SOURCE_DEFINED));
    }
    std::vector<std::unique_ptr<CloneWindow>> windows_;
    std::unique_ptr<FREEHAND_STR> stroke_;
    std::unique_ptr<ELLIPSE_BRUSH> tip_;
    std::unique_ptr<FakeBrushPalette> palette_;
};

// The Part's clone table in one 100 x 80 picture, then the painted stroke on
// the main road.
TEST_F(CloneRevealRoadTest, TheCloneSourceOffsetLimitBoxAndCrossHairAndTheStrokeOnTheMainRoad) {
    CloneWindow& a = open("clone a", 100, 80, 31);
    auto* clone = pickTool<CLONE_OP>("CloneOp");
    ASSERT_NE(clone, nullptr);
    std::int16_t b0 = 0, b1 = 0, b2 = 0;
    clone->viewDefaultBrush(&b0, &b1, &b2);
    EXPECT_EQ(std::vector<int>({b0, b1, b2}), std::vector<int>({6, 0, 4}));
    EXPECT_EQ(clone->viewAlternateOp(), &sharedDefineOp<DEFINE_CLONE_SRC_OP>());
    BRUSH_SOURCES::CLONE_SOURCE& record = viewBrushSources()->clone_source;
    CROSS_HAIR* mark = viewCloneCrossHair();

    // Without a source: 4042, nothing painted or recorded.
    messages_.asked.clear();
    EXPECT_FALSE(drive(*a.bred(), "D50,50 G60,60 U60,60"));
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusLocation(), "CLONE_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )");
    clearError();
    ASSERT_EQ(messages_.asked.size(), 1u);
    EXPECT_EQ(messages_.asked[0],
              "Clone\nSource point has not been set.\nPlease click the image while pressing the \"Alt\" key to set "
              "the Source.\nOK\t");
    EXPECT_TRUE(graphicsOf(*a.picture).empty());
    EXPECT_EQ(a.pixels(), a.image);

    // An Alt-click outside the image: the record as it was, 'NOTc' told.
    const std::size_t told = notices();
    ASSERT_TRUE(drive(*a.bred(), "D150,10 U150,10", CLONE_ALT)) << statusMessage();
    EXPECT_FALSE(record.set);
    EXPECT_EQ(notices(), told + 1);
    ASSERT_TRUE(drive(*a.bred(), "D10.7,10.2 U10,10", CLONE_ALT)) << statusMessage();
    EXPECT_TRUE(record.set);
    EXPECT_EQ(record.point.x, 10);
    EXPECT_EQ(record.point.y, 10);
    EXPECT_EQ(record.window, a.bred());

    // A stroke from (50, 50): offset (40, 40), limit (40, 40, 99, 79).
    ASSERT_TRUE(drive(*a.bred(), "D50,50")) << statusMessage();
    EXPECT_EQ(clone->viewSourceOffset().x, 40);
    EXPECT_EQ(clone->viewSourceOffset().y, 40);
    BBOX limit;
    clone->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(40, 40, 99, 79));
    ASSERT_TRUE(drive(*a.bred(), "G30,60")) << statusMessage();
    EXPECT_EQ(mark->viewCenter().x, 10) << "a drag outside the limit box is dropped";
    EXPECT_EQ(mark->viewCenter().y, 10);
    ASSERT_TRUE(drive(*a.bred(), "G60,60")) << statusMessage();
    EXPECT_EQ(mark->viewCenter().x, 20);
    EXPECT_EQ(mark->viewCenter().y, 20);
    ASSERT_TRUE(drive(*a.bred(), "G75,70 U75,70")) << statusMessage();
    EXPECT_EQ(mark->viewCenter().x, 10) << "back on the source point";
    EXPECT_EQ(mark->viewCenter().y, 10);
    auto* copy = lastRecorded<CLONE_OP>(a);
    ASSERT_NE(copy, nullptr);
    const CloneBytes first = a.pixels();
    const CloneBytes want_first = reference(*copy, a, a.image, a.image, a.w, LONG_POINT(40, 40));
    ASSERT_TRUE(same(first, want_first, a, "clone_first_stroke"));
    EXPECT_EQ(clonePixelAt(first, a.w, 50, 50), clonePixelAt(a.image, a.w, 10, 10));
    EXPECT_EQ(clonePixelAt(first, a.w, 60, 60), clonePixelAt(a.image, a.w, 20, 20));
    // The dropped drag painted nothing at (30, 60).
    EXPECT_EQ(clonePixelAt(first, a.w, 30, 60), clonePixelAt(a.image, a.w, 30, 60));

    // A second stroke elsewhere starts copying at the source point again.
    ASSERT_TRUE(drive(*a.bred(), "D80,25 G90,30 U90,30")) << statusMessage();
    EXPECT_EQ(clone->viewSourceOffset().x, 70);
    EXPECT_EQ(clone->viewSourceOffset().y, 15);
    auto* second = lastRecorded<CLONE_OP>(a);
    ASSERT_NE(second, nullptr);
    const CloneBytes after = a.pixels();
    ASSERT_TRUE(same(after, reference(*second, a, first, first, a.w, LONG_POINT(70, 15)), a, "clone_second_stroke"));
    EXPECT_EQ(clonePixelAt(after, a.w, 80, 25), clonePixelAt(a.image, a.w, 10, 10));

    undoRedoSaveReplay(a, first, after, "clone_road");
}

// A stroke along two sides of a 400 x 300 picture: its recorded raster
// spans 3 x 3 tiles, and the tile no dab reaches (the lower left) stays
// clear, while the stroke, its replay and the saved file's replay are exact.
TEST_F(CloneRevealRoadTest, AStrokeCapturesOnlyTheTilesItsDabsReach) {
    CloneWindow& a = open("clone wide", 400, 300, 51);
    CloneWindow& b = open("clone wide source", 400, 300, 52);
    auto* clone = pickTool<CLONE_OP>("CloneOp");
    ASSERT_NE(clone, nullptr);
    tip_->setTipSize(25.0f, 25.0f);
    // The source another picture, so that no dab reads what an earlier one
    // painted.
    ASSERT_TRUE(drive(*b.bred(), "D10,10 U10,10", CLONE_ALT)) << statusMessage();
    ASSERT_TRUE(drive(*a.bred(), "D20,20 G200,20 G380,20 G380,150 G380,280 U380,280")) << statusMessage();
    auto* copy = lastRecorded<CLONE_OP>(a);
    ASSERT_NE(copy, nullptr);
    const CloneBytes after = a.pixels();
    ASSERT_TRUE(same(after, reference(*copy, a, a.image, b.image, b.w, LONG_POINT(10, 10)), a, "clone_wide_stroke"));
    PIX_STORE* raster = copy->viewRaster();
    ASSERT_NE(raster, nullptr);
    BBOX box;
    raster->viewBBox(&box);
    ASSERT_GT(box.viewWidth(), 256);
    ASSERT_GT(box.viewHeight(), 256);
    const CloneBytes corner = pixelsOf(raster, RGBA8, BBOX(box.bottom - 3, 0, 3, box.bottom));
    EXPECT_EQ(corner, CloneBytes(corner.size(), 0)) << "no dab reaches the lower left";
    // Where the dabs lie the raster holds the source's pixels, opaque.
    const CloneBytes under = pixelsOf(raster, RGBA8, BBOX(15, box.right / 2, box.right / 2, 15));
    ASSERT_EQ(under.size(), 4u);
    EXPECT_EQ(under[0], 255);
    undoRedoSaveReplay(a, a.image, after, "clone_wide");
}

// Fast mode, two windows, a source in another picture, the source window
// closed.
TEST_F(CloneRevealRoadTest, TheCloneSourceAcrossPicturesFastModeAndClosedWindows) {
    CloneWindow& a = open("clone a", 100, 80, 41);
    CloneWindow& b = open("clone b", 60, 50, 42);
    auto* clone = pickTool<CLONE_OP>("CloneOp");
    ASSERT_NE(clone, nullptr);
    BRUSH_SOURCES::CLONE_SOURCE& record = viewBrushSources()->clone_source;
    CROSS_HAIR* mark = viewCloneCrossHair();
    ASSERT_TRUE(drive(*b.bred(), "D5,5 U5,5", CLONE_ALT)) << statusMessage();
    EXPECT_EQ(record.picture, b.picture);
    EXPECT_TRUE(b.picture->viewRbandRendLayer()->isRegistered(mark, RBAND_KIND_SELECTION));

    // Fast mode: 4091, the old source kept, its cross-hair shown again when
    // the tool is chosen.
    a.picture->setFastModeFactor(2);
    messages_.asked.clear();
    EXPECT_FALSE(drive(*a.bred(), "D20,20 U20,20", CLONE_ALT));
    clearError();
    a.picture->setFastModeFactor(0);
    ASSERT_EQ(messages_.asked.size(), 1u);
    EXPECT_EQ(messages_.asked[0], "Clone\nSource point can not be set while in Fast Mode.\nOK\t");
    EXPECT_EQ(record.picture, b.picture);
    EXPECT_EQ(record.point.x, 5);
    EXPECT_FALSE(b.picture->viewRbandRendLayer()->isRegistered(mark, RBAND_KIND_SELECTION));
    clone->refreshRegionLayer();
    EXPECT_TRUE(b.picture->viewRbandRendLayer()->isRegistered(mark, RBAND_KIND_SELECTION));

    // A stroke in a reads b's display store.
    ASSERT_TRUE(drive(*a.bred(), "D30,30 G40,35 U40,35")) << statusMessage();
    auto* copy = lastRecorded<CLONE_OP>(a);
    ASSERT_NE(copy, nullptr);
    BBOX limit;
    clone->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(25, 25, 84, 74)) << "b's 60 x 50 bounds the source side";
    const CloneBytes painted = a.pixels();
    EXPECT_TRUE(same(painted, reference(*copy, a, a.image, b.image, b.w, LONG_POINT(25, 25)), a, "clone_from_b"));
    EXPECT_EQ(clonePixelAt(painted, a.w, 30, 30), clonePixelAt(b.image, b.w, 5, 5));

    // A stroke begun on the cross-hair in the source window (b) lifts it
    // while it paints and shows it again.
    RBAND_REND_LAYER* layer = b.picture->viewRbandRendLayer();
    EXPECT_TRUE(layer->isRegistered(mark, RBAND_KIND_SELECTION));
    ASSERT_TRUE(drive(*b.bred(), "D7,7")) << statusMessage();
    EXPECT_TRUE(clone->isNearCrossHair());
    ASSERT_TRUE(drive(*b.bred(), "U7,7")) << statusMessage();
    EXPECT_FALSE(clone->isNearCrossHair());
    EXPECT_TRUE(layer->isRegistered(mark, RBAND_KIND_SELECTION)) << "restored";
    ASSERT_TRUE(drive(*b.bred(), "D40,40 U40,40")) << statusMessage();
    EXPECT_FALSE(clone->isNearCrossHair()) << "far from the cross-hair";
    clone->releaseTool();
    EXPECT_FALSE(layer->isRegistered(mark, RBAND_KIND_SELECTION)) << "hidden when the tool is left";
    clone->refreshRegionLayer();

    // Closing another window keeps the source; closing b's forgets it (the
    // session's tool manager tells its clone tool).
    auto tools = std::make_unique<TOOL_MANAGER>();
    session_->setToolManager(tools.get());
    CloneWindow& c = open("clone c", 40, 40, 43);
    session_->closeBred(c.bred());
    ASSERT_NO_FAILURE();
    c.pane->bred = nullptr;
    EXPECT_TRUE(record.set);
    session_->closeBred(b.bred());
    ASSERT_NO_FAILURE();
    b.pane->bred = nullptr;
    EXPECT_FALSE(record.set);
    session_->setCurrentBred(a.bred());
    session_->setCurrentPicture(a.picture);
    messages_.asked.clear();
    DOWN_EVENT press;
    press.position = FLOAT_POINT(30.0f, 30.0f);
    Boolean done = FALSE;
    clone->handleEvent(press, a.bred(), &done);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    clearError();
    EXPECT_TRUE(done);
    ASSERT_EQ(messages_.asked.size(), 1u);
    EXPECT_EQ(messages_.asked[0].substr(0, 30), "Clone\nSource point has not bee");
    session_->setToolManager(nullptr);
}

// The Part's reveal table between two 200 x 100 pictures, the stroke on
// the main road.
TEST_F(CloneRevealRoadTest, TheRevealSourceTargetOffsetAndLimitAndTheStrokeOnTheMainRoad) {
    CloneWindow& s = open("reveal source", 200, 100, 51);
    CloneWindow& t = open("reveal target", 200, 100, 52);
    auto* reveal = pickTool<REVEAL_OP>("RevealOp");
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->viewSampleFrequency(), 100);
    EXPECT_FALSE(reveal->viewUniformColor());
    EXPECT_EQ(reveal->viewKind(), 8);
    BRUSH_SOURCES::REVEAL_DEFINITION& record = viewBrushSources()->reveal;

    // Without a definition: a stroke and a target click give 4031.
    messages_.asked.clear();
    EXPECT_FALSE(drive(*t.bred(), "D150,50 U150,50"));
    EXPECT_STREQ(statusLocation(), "REVEAL_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )");
    clearError();
    EXPECT_FALSE(drive(*t.bred(), "D130,60 U130,60", CLONE_ALT_SHIFT));
    clearError();
    ASSERT_EQ(messages_.asked.size(), 2u);
    EXPECT_EQ(messages_.asked[0], messages_.asked[1]);
    EXPECT_EQ(messages_.asked[0].substr(0, 7), "Source\n");

    ASSERT_TRUE(drive(*s.bred(), "D30,40 U30,40", CLONE_ALT)) << statusMessage();
    EXPECT_TRUE(record.defined);
    EXPECT_EQ(record.source, s.picture);
    ASSERT_TRUE(drive(*t.bred(), "D130,60 U130,60", CLONE_ALT_SHIFT)) << statusMessage();
    EXPECT_EQ(record.offset.x, 100);
    EXPECT_EQ(record.offset.y, 20);
    EXPECT_EQ(record.target, t.picture);

    // A stroke in the source's window: 4032.
    messages_.asked.clear();
    EXPECT_FALSE(drive(*s.bred(), "D50,50 U50,50"));
    clearError();
    ASSERT_EQ(messages_.asked.size(), 1u);
    EXPECT_EQ(messages_.asked[0].substr(0, 7), "Reveal\n");

    ASSERT_TRUE(drive(*t.bred(), "D150,50 G170,70 U170,70")) << statusMessage();
    BBOX limit;
    reveal->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(20, 100, 199, 99));
    auto* copy = lastRecorded<REVEAL_OP>(t);
    ASSERT_NE(copy, nullptr);
    const CloneBytes painted = t.pixels();
    ASSERT_TRUE(same(painted, reference(*copy, t, t.image, s.image, s.w, LONG_POINT(100, 20)), t, "reveal_stroke"));
    EXPECT_EQ(clonePixelAt(painted, t.w, 150, 50), clonePixelAt(s.image, s.w, 50, 30));
    undoRedoSaveReplay(t, t.image, painted, "reveal_road");
}

// Uniform colour at the new op's frequency (100, a step of 1.0 from 1.001):
// a new sample point, the centre of the dab, at dabs 1, 3, 5 and so on, each
// even dab filled with the colour of the dab before it. The source is cut
// into stripes two pixels wide, narrower than the dabs' steps, so that each
// dab's colour shows which point it sampled; the stroke, painted whole at its
// release, matches the rule fed with the recorded tip's dabs one by one,
// and replays the same after undo, redo, a save and a read back.
TEST_F(CloneRevealRoadTest, UniformColourTakesANewSamplePointAtDabsOneThreeFive) {
    const CloneBytes stripes = revealStripes();
    CloneWindow& s = open("uniform source", 200, 100, 53, &stripes);
    CloneWindow& t = open("uniform target", 200, 100, 54);
    auto* reveal = pickTool<REVEAL_OP>("RevealOp");
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->viewSampleFrequency(), 100);
    reveal->setUniformColor(TRUE);
    ASSERT_TRUE(drive(*s.bred(), "D30,40 U30,40", CLONE_ALT)) << statusMessage();
    ASSERT_TRUE(drive(*t.bred(), "D130,60 U130,60", CLONE_ALT_SHIFT)) << statusMessage();
    const LONG_POINT offset(100, 20);
    ASSERT_TRUE(drive(*t.bred(), "D112,50 G190,52 U190,52")) << statusMessage();
    auto* copy = lastRecorded<REVEAL_OP>(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->viewUniformColor());
    EXPECT_EQ(copy->viewSampleFrequency(), 100);
    const CloneBytes painted = t.pixels();

    // The recorded tip's dabs one by one, each with its box within the
    // target area the shifted source covers (the limit box).
    BBOX limit;
    copy->viewLimitBBox(limit);
    EXPECT_EQ(limit, BBOX(20, 100, 199, 99));
    GEOM_INTERP* tip = nullptr;
    copy->viewBrush()->duplicate(&tip, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    std::unique_ptr<GEOM_INTERP> owner(tip);
    struct UniformDab {
        CloneBytes cov;
        LONG_POINT centre;
    };
    std::vector<UniformDab> dabs;
    {
        PIX_VEC_LIST list(65536, GRAY8);
        tip->setShape(copy->viewShapeInForce());
        tip->initForInterpreting(1);
        tip->setROI(limit);
        Boolean complete = FALSE;
        while (!complete && !statusFailed()) {
            list.clear();
            tip->interpretGeom(&list, &complete, TRUE);
            const BBOX& box = list.viewBBox();
            if (statusFailed() || box.isEmpty()) continue;
            UniformDab dab{CloneBytes(static_cast<std::size_t>(t.w) * t.h, 0),
                           LONG_POINT((box.left + box.right) / 2, (box.top + box.bottom) / 2)};
            PIX_VEC* v = nullptr;
            Boolean found = FALSE;
            for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
                const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
                for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                    const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                    if (x >= 0 && y >= 0 && x < t.w && y < t.h) dab.cov[static_cast<std::size_t>(y) * t.w + x] = *v->pixelAt(i);
                }
            }
            dabs.push_back(std::move(dab));
        }
        tip->endInterpreting();
    }
    owner.reset();
    ASSERT_NO_FAILURE();
    ASSERT_GE(dabs.size(), 6u);
    // Dab k (from 1) samples at the centre of dab k when k is odd, else at
    // that of dab k - 1.
    CloneBytes expected = t.image;
    for (std::size_t k = 0; k < dabs.size(); ++k) {
        const LONG_POINT at = dabs[k - k % 2].centre;
        const CloneBytes colour = clonePixelAt(s.image, s.w, at.x - offset.x, at.y - offset.y);
        expected = paintedOver(expected, t.w, t.h, dabs[k].cov, 1.0f,
                               [&colour](std::int32_t, std::int32_t) { return colour.data(); });
    }
    ASSERT_TRUE(imagesMatch(GOLDEN_VIEW::of(painted.data(), t.w, t.h, 4, 0, true),
                            GOLDEN_VIEW::of(expected.data(), t.w, t.h, 4, 0, true), 0,
                            "reveal_uniform"));
    // Nor is it what a new point at every dab, or one point for the stroke,
    // would paint.
    for (const std::size_t every : {std::size_t{1}, dabs.size()}) {
        CloneBytes other = t.image;
        for (std::size_t k = 0; k < dabs.size(); ++k) {
            const LONG_POINT at = dabs[k - k % every].centre;
            const CloneBytes colour = clonePixelAt(s.image, s.w, at.x - offset.x, at.y - offset.y);
            other = paintedOver(other, t.w, t.h, dabs[k].cov, 1.0f,
                                [&colour](std::int32_t, std::int32_t) { return colour.data(); });
        }
        EXPECT_FALSE(imagesMatch(GOLDEN_VIEW::of(painted.data(), t.w, t.h, 4, 0, true),
                                 GOLDEN_VIEW::of(other.data(), t.w, t.h, 4, 0, true), 8,
                                 "reveal_uniform_every_" + std::to_string(every)))
            << "a new point every " << every << " dabs";
    }
    undoRedoSaveReplay(t, t.image, painted, "reveal_uniform_road");
}

// A uniform-colour stroke whose dabs reach past the limit box (its start
// near the box's top-left corner): the colour fills each dab only within the
// box, live and at a replay from the base alike.
TEST_F(CloneRevealRoadTest, AUniformColourStrokeKeepsToTheLimitBoxWhenReplayed) {
    const CloneBytes stripes = revealStripes();
    CloneWindow& s = open("uniform edge source", 200, 100, 55, &stripes);
    CloneWindow& t = open("uniform edge target", 200, 100, 56);
    auto* reveal = pickTool<REVEAL_OP>("RevealOp");
    ASSERT_NE(reveal, nullptr);
    reveal->setUniformColor(TRUE);
    ASSERT_TRUE(drive(*s.bred(), "D30,40 U30,40", CLONE_ALT)) << statusMessage();
    ASSERT_TRUE(drive(*t.bred(), "D130,60 U130,60", CLONE_ALT_SHIFT)) << statusMessage();
    ASSERT_TRUE(drive(*t.bred(), "D101,21 G150,23 G103,60 U103,60")) << statusMessage();
    auto* copy = lastRecorded<REVEAL_OP>(t);
    ASSERT_NE(copy, nullptr);
    BBOX limit;
    copy->viewLimitBBox(limit);
    ASSERT_EQ(limit, BBOX(20, 100, 199, 99));
    const CloneBytes painted = t.pixels();
    std::size_t inside = 0, outside = 0;
    for (std::int32_t y = 0; y < t.h; ++y)
        for (std::int32_t x = 0; x < t.w; ++x) {
            if (clonePixelAt(painted, t.w, x, y) == clonePixelAt(t.image, t.w, x, y)) continue;
            ++(x >= limit.left && y >= limit.top ? inside : outside);
        }
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u) << "pixels painted outside the limit box";
    undoRedoSaveReplay(t, t.image, painted, "reveal_uniform_edge");
}

// An offline target of factor 4; a refused source click drops the
// definition; a closed source unsets it at the next target click.
TEST_F(CloneRevealRoadTest, TheRevealTargetOfAReducedPictureAndAClosedSource) {
    CloneWindow& s = open("reveal source", 200, 100, 61);
    CloneWindow& t = open("reveal target", 200, 100, 62);
    ASSERT_NE(pickTool<REVEAL_OP>("RevealOp"), nullptr);
    BRUSH_SOURCES::REVEAL_DEFINITION& record = viewBrushSources()->reveal;
    ASSERT_TRUE(drive(*s.bred(), "D30,41 U30,41", CLONE_ALT)) << statusMessage();
    t.picture->setReductionFactor(4);
    ASSERT_TRUE(drive(*t.bred(), "D20,20 U20,20", CLONE_ALT_SHIFT)) << statusMessage();
    t.picture->setReductionFactor(0);
    EXPECT_EQ(record.source_point.x, 7);
    EXPECT_EQ(record.source_point.y, 10);
    EXPECT_EQ(record.offset.x, 13);
    EXPECT_EQ(record.offset.y, 10);

    // A refused source click (fast mode) has dropped the definition.
    t.picture->setFastModeFactor(2);
    EXPECT_FALSE(drive(*t.bred(), "D5,5 U5,5", CLONE_ALT));
    clearError();
    t.picture->setFastModeFactor(0);
    EXPECT_FALSE(record.defined);
    EXPECT_EQ(record.target, nullptr);

    // The source window closed: the next target click gives 4031 and unsets.
    ASSERT_TRUE(drive(*s.bred(), "D30,41 U30,41", CLONE_ALT)) << statusMessage();
    session_->closeBred(s.bred());
    ASSERT_NO_FAILURE();
    s.pane->bred = nullptr;
    while (s.picture->viewOpenCount() > 0) s.picture->close(FALSE);
    // Let go of by the cache: no longer open anywhere.
    PICTURE* taken = nullptr;
    Boolean found = FALSE;
    const std::string source_path = cache()->viewPathOf(s.picture);
    cache()->extract(source_path.c_str(), &taken, &found);
    EXPECT_TRUE(found);
    session_->setCurrentBred(t.bred());
    session_->setCurrentPicture(t.picture);
    messages_.asked.clear();
    EXPECT_FALSE(drive(*t.bred(), "D20,20 U20,20", CLONE_ALT_SHIFT));
    clearError();
    EXPECT_FALSE(record.defined);
    ASSERT_EQ(messages_.asked.size(), 1u);
    EXPECT_EQ(messages_.asked[0].substr(0, 7), "Source\n");
    delete taken;
}

// The program quits with a reveal defined: the target's reveal layer still
// shows the source, which the session's pictures hold before the target.
// The session ends with both windows open and then with both closed; each
// picture goes once, the source never touched after it went.
TEST_F(CloneRevealRoadTest, TheSessionEndsWithTheRevealSourceShownInItsTarget) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "windows closed" : "windows open");
        const std::string named = closed ? " closed" : " open";
        CloneWindow& s = open("shown source" + named, 200, 100, 63);
        CloneWindow& t = open("shown target" + named, 200, 100, 64);
        ASSERT_NE(pickTool<REVEAL_OP>("RevealOp"), nullptr);
        ASSERT_TRUE(drive(*s.bred(), "D30,40 U30,40", CLONE_ALT)) << statusMessage();
        ASSERT_TRUE(drive(*t.bred(), "D130,60 U130,60", CLONE_ALT_SHIFT)) << statusMessage();
        ASSERT_NE(t.picture->viewRevealLayer(), nullptr);
        ASSERT_EQ(t.picture->viewRevealLayer()->viewSource(), s.picture);
        releaseTools();
        if (closed) {
            for (CloneWindow* win : {&s, &t}) {
                session_->closeBred(win->bred());
                ASSERT_NO_FAILURE();
                win->pane->bred = nullptr;
            }
        }
        newSession();
        ASSERT_NO_FAILURE();
        windows_.clear();
        // The record is the process's: the next session starts without one.
        *viewBrushSources() = BRUSH_SOURCES{};
    }
}

// The Smudge tool's road: the session's stroke operation carrying the
// session's smudge operation (its own settings kept) dragged in a window:
// recorded, its replay from the base pixels the pixels performed, undone,
// redone, saved, read back and replayed identically.
TEST_F(CloneRevealRoadTest, ASmudgeStrokeThroughTheSmudgeToolsStrokeOperation) {
    CloneWindow& a = open("smudge", 100, 80, 71);
    auto* stroke = pickTool<STROKE_EFFECT_OP>("StrokeEffectOp3");
    auto* smudge = viewCachedObjectAs<SMUDGE_OP>("SmudgeOp");
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(smudge, nullptr);
    stroke->setEffectOp(smudge, TRUE);
    EXPECT_TRUE(stroke->appliesPerDab());
    ASSERT_TRUE(drive(*a.bred(), "D20,20 G35,25 G50,32 G65,40 U70,42")) << statusMessage();
    const std::vector<GRAPHIC*> graphics = graphicsOf(*a.picture);
    ASSERT_EQ(graphics.size(), 1u);
    const std::vector<BRED_OP*> ops = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    auto* recorded = dynamic_cast<STROKE_EFFECT_OP*>(ops[0]);
    ASSERT_NE(recorded, nullptr);
    ASSERT_NE(recorded->viewEffectOp(), nullptr);
    EXPECT_EQ(recorded->viewEffectOp()->viewClassId(), SMUDGE_OP::CLASS_ID);
    const CloneBytes performed = a.pixels();
    EXPECT_NE(performed, a.image) << "the stroke dragged colour";
    // Far from the stroke nothing changed.
    EXPECT_EQ(clonePixelAt(performed, a.w, 90, 5), clonePixelAt(a.image, a.w, 90, 5));
    const CloneBytes replayed = replayedFromBase(a.picture, graphics[0], a.w, a.h, 29);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(same(replayed, performed, a, "smudge_replayed_at_once"));
    undoRedoSaveReplay(a, a.image, performed, "smudge_road");
}

// ----- Stored forms

class CloneRevealFileTest : public ObjectRoundTripTest {};

TEST_F(CloneRevealFileTest, CloneAndRevealOpsReadBackByteForByte) {
    auto* clone = new CLONE_OP;
    auto* reveal = new REVEAL_OP;
    ASSERT_NO_FAILURE();
    clone->setLimitBBox(BBOX(40, 40, 99, 79));
    reveal->setLimitBBox(BBOX(20, 100, 199, 99));
    reveal->setUniformColor(TRUE);
    reveal->setSecondFlag(TRUE);
    reveal->setSampleFrequency(37);
    reveal->setReferenceBox(BBOX(1, 2, 3, 4));
    const CloneBytes clone_body = storedBody(clone), reveal_body = storedBody(reveal);
    EXPECT_EQ(clone_body.size(), 256u);
    EXPECT_EQ(reveal_body.size(), 280u);
    EXPECT_EQ(CloneBytes(reveal_body.begin() + 256, reveal_body.end()),
              StoredBytes(24).byte(0, 1).byte(1, 1).i32(4, 37).i32(8, 1).i32(12, 2).i32(16, 3).i32(20, 4).bytes());
    EXPECT_EQ(CloneBytes(clone_body.begin() + 200, clone_body.begin() + 216),
              StoredBytes(16).i32(0, 40).i32(4, 40).i32(8, 99).i32(12, 79).bytes());
    const std::vector<std::int32_t> ids = writeObjects("clone reveal.q418", {clone, reveal});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    auto* clone_read = dynamic_cast<CLONE_OP*>(object);
    file->viewObject(ids[1], &object);
    auto* reveal_read = dynamic_cast<REVEAL_OP*>(object);
    ASSERT_NO_FAILURE();
    ASSERT_NE(clone_read, nullptr);
    ASSERT_NE(reveal_read, nullptr);
    EXPECT_EQ(storedBody(clone_read), clone_body);
    EXPECT_EQ(storedBody(reveal_read), reveal_body);
    EXPECT_EQ(clone_read->viewLinkSlotCount(), 8);
    EXPECT_EQ(reveal_read->viewLinkSlotCount(), 8);
    EXPECT_EQ(reveal_read->viewSampleFrequency(), 37);
    // A copy's reference box is this op's limit box; equivalence compares it.
    REVEAL_OP fresh;
    EXPECT_EQ(fresh.viewSampleFrequency(), 100);
    EXPECT_FALSE(fresh.viewUniformColor());
    BBOX empty;
    fresh.viewLimitBBox(empty);
    EXPECT_TRUE(empty.isEmpty());
    reveal_read->copyTo(&fresh);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(fresh.viewReferenceBox(), BBOX(20, 100, 199, 99));
    EXPECT_EQ(fresh.viewSampleFrequency(), 37);
    EXPECT_TRUE(reveal_read->isEquivalent(&fresh));
    fresh.setReferenceBox(BBOX(20, 100, 199, 98));
    EXPECT_FALSE(reveal_read->isEquivalent(&fresh));
}

}  // namespace
