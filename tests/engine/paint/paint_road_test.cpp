// The painting main road, headless, over a served session and a real
// picture in the session's picture folder: a Color Fill of a selected
// region (the session's "PaintOp" performed on the window and recorded on
// the lens) paints the fill colour exactly inside the region; a Paint
// stroke dragged through the window's events with a round tip paints what
// the reference paints with the recorded tip's dabs, one after the other.
// Undo gives the image back and redo the painted pixels byte for byte; the
// picture saved, closed and read by a new session holds them, and a forced
// replay of its graphics from the base pixels gives them again. An Erase
// stroke over a Paint stroke in a selected lens shows what its replay after
// the file is read back gives. Each case
// at the tile sides 64, 96, 128 and 256 of the picture's stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/brush_fakes.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using RoadBytes = std::vector<std::uint8_t>;

constexpr std::int32_t ROAD_PW = 300, ROAD_PH = 200;
constexpr std::uint32_t ROAD_TILES[] = {64, 96, 128, 256};
// The fill region: the rectangle from (41, 23) to (270, 181), covering the
// pixels 41 to 269 across and 23 to 180 down.
constexpr std::int32_t FILL_LEFT = 41, FILL_TOP = 23, FILL_RIGHT = 270, FILL_BOTTOM = 181;

BBOX roadWholeBox() { return BBOX(0, 0, ROAD_PW - 1, ROAD_PH - 1); }

// A smooth picture of the seed made opaque.
RoadBytes opaqueRoadImage(unsigned seed) {
    RoadBytes image = smoothPicture(ROAD_PW, ROAD_PH, RGBA8, seed);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
    return image;
}

bool sameRoad(const RoadBytes& got, const RoadBytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), ROAD_PW, ROAD_PH, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), ROAD_PW, ROAD_PH, 4, 0, true), 0, name);
}

StorePtr storeWithSide(std::uint32_t side, const RoadBytes& pixels) {
    StorePtr store(FAST_RASTER::make("road"));
    store->createBlank(ROAD_PW, ROAD_PH, RGBA8, side, side, 0);
    store->putPixelBuffer(RGBA8, roadWholeBox(), const_cast<char*>(reinterpret_cast<const char*>(pixels.data())),
                          FALSE);
    return store;
}

class PaintRoadTest : public ServedSessionTest {
protected:
    void TearDown() override {
        releaseTools();
        ServedSessionTest::TearDown();
    }

    // The session's tool, stroke shape and brush palette taken back, and
    // the palette's tip let go of (before the session that made its alphas
    // ends).
    void releaseTools() {
        session_->setCurrentTool(nullptr);
        session_->setCurrentStrokeShape(nullptr);
        session_->setBrushPaletteService(nullptr);
        tip_.reset();
        palette_.reset();
    }

    // The Paint tool as a user picks it: the palette's round tip of the
    // size (softness 0.5) at full opacity and the spacing, a new freehand
    // stroke shape, the foreground colour, and the session's "ToolPaintOp"
    // the current tool (null, with a test failure, when it is missing).
    PAINT_OP* pickPaintTool(float tip_size, std::int32_t spacing, RGB_COLOR* foreground) {
        tip_ = std::make_unique<ELLIPSE_BRUSH>();
        tip_->setTipSize(tip_size, tip_size);
        tip_->setSoftness(0.5f);
        palette_ = std::make_unique<FakeBrushPalette>();
        palette_->brush = tip_.get();
        palette_->opacity = 1.0f;
        palette_->spacing = spacing;
        session_->setBrushPaletteService(palette_.get());
        stroke_.reset(new FREEHAND_STR(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                                   FREEHAND_STR::LINK_SIZE)));
        session_->setCurrentStrokeShape(stroke_.get());
        session_->setForegroundColor(foreground);
        auto* paint = viewCachedObjectAs<PAINT_OP>("ToolPaintOp");
        EXPECT_NE(paint, nullptr);
        if (paint) session_->setCurrentTool(paint);
        return paint;
    }

    // The tools released, the window closed, and a new session begun.
    void closeWindowAndRenewSession() {
        releaseTools();
        session_->closeBred(pane_->bred);
        ASSERT_NO_FAILURE();
        newSession();
    }

    // The picture made from the image over tiles of the side, shown in an
    // edit window over a pane; the window the session's current.
    PICTURE* makePicture(const std::string& name, std::uint32_t side, const RoadBytes& image) {
        StorePtr source = storeWithSide(side, image);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        EXPECT_NE(directory, nullptr);
        if (!directory) return nullptr;
        PICTURE* picture = nullptr;
        directory->createPicture((name + ".vtl").c_str(), source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        source.reset();
        if (!picture) return nullptr;
        pane_ = std::make_unique<RecordingPane>(ROAD_PW, ROAD_PH);
        document_ = std::make_unique<FakeCanvasDoc>(picture);
        session_->openBredByDocument(pane_.get(), document_.get(), FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return picture;
    }

    // Undone: the image; redone: the performed pixels; saved, closed, read
    // back by a new session; replayed from its base pixels: the performed
    // pixels each time, byte for byte. Then a twin of the picture (the image
    // over tiles of the same side) is given the same operation by perform
    // and saved at once: the saved file of the picture undone and redone is
    // the twin's, byte for byte but its creation time.
    void undoRedoSaveReplay(PICTURE* picture, const RoadBytes& image, const RoadBytes& performed,
                            const std::string& name, const std::function<void(PICTURE*)>& perform) {
        std::uint32_t w = 0, h = 0, side = 0, tile_height = 0;
        picture->viewSizeAndTileSize(&w, &h, &side, &tile_height);
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameRoad(pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox()), image, name + "_undone"));
        REDO_OP redo;
        session_->performOnCurrentBred(&redo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(
            sameRoad(pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox()), performed, name + "_redone"));

        releaseTools();
        const std::string target_text = folder_ / (name + " saved.vtl");
        PICTURE* again = nullptr;
        saveAndReadBack(picture, pane_->bred, target_text, &again);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(sameRoad(pixelsOf(again->viewCurrentStore(), RGBA8, roadWholeBox()), performed, name + "_read"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_EQ(graphics.size(), 1u);
        const RoadBytes replayed = replayedFromBase(again, graphics[0], ROAD_PW, ROAD_PH, 13);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameRoad(replayed, performed, name + "_replayed"));
        letGoOfReadBack(again, target_text);
        if (HasFatalFailure()) return;

        PICTURE* twin = makePicture(name + " twin", side, image);
        ASSERT_NE(twin, nullptr);
        perform(twin);
        if (HasFatalFailure()) return;
        releaseTools();
        const std::string twin_text = folder_ / (name + " twin saved.vtl");
        PICTURE* twin_again = nullptr;
        saveAndReadBack(twin, pane_->bred, twin_text, &twin_again);
        ASSERT_NE(twin_again, nullptr);
        letGoOfReadBack(twin_again, twin_text);
        std::string undone_redone = readFileBytes(target_text), twin_file = readFileBytes(twin_text);
        ASSERT_GT(undone_redone.size(), 16u);
        ASSERT_EQ(undone_redone.size(), twin_file.size());
        // Bytes 12 to 15 of each container (the file and its parts, each
        // starting with the magic): its creation time, in seconds.
        for (std::string* bytes : {&undone_redone, &twin_file}) {
            for (std::size_t at = bytes->find("Q418FILE"); at != std::string::npos && at + 16 <= bytes->size();
                 at = bytes->find("Q418FILE", at + 1))
                std::fill(bytes->begin() + static_cast<std::ptrdiff_t>(at) + 12,
                          bytes->begin() + static_cast<std::ptrdiff_t>(at) + 16, '\0');
        }
        std::size_t first = 0;
        while (first < twin_file.size() && undone_redone[first] == twin_file[first]) ++first;
        EXPECT_EQ(first, twin_file.size()) << "undo and redo left the file differing from offset " << first;
    }

    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
    std::unique_ptr<FREEHAND_STR> stroke_;
    std::unique_ptr<ELLIPSE_BRUSH> tip_;
    std::unique_ptr<FakeBrushPalette> palette_;
};

// The Color Fill: the session's "PaintOp" (the fill interpreter, its own
// colour and opacity 1) performed on the window with a lens selected.
TEST_F(PaintRoadTest, AColorFillOfARegionIsRecordedUndoneSavedAndReplayedEqualAtEveryTileSide) {
    const RoadBytes image = opaqueRoadImage(77);
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.25f, 0.1f);
    // A lens over the fill rectangle made and selected, the Color Fill
    // performed on it; the lens.
    LENS* lens = nullptr;
    const auto fillALens = [&](PICTURE* picture) {
        REGION* region = REGION::create(RECTANGLE::create(LONG_POINT(FILL_LEFT, FILL_TOP),
                                                          LONG_POINT(FILL_RIGHT, FILL_BOTTOM)),
                                        "fill");
        lens = nullptr;
        picture->addLens(region, &lens);
        ASSERT_NO_FAILURE();
        picture->viewSelection()->addLens(lens, TRUE);
        picture->showSelectionOutline(FALSE);
        ASSERT_NO_FAILURE();
        auto* fill = viewCachedObjectAs<PAINT_OP>("PaintOp");
        ASSERT_NE(fill, nullptr);
        fill->setSource(&colour);
        fill->setOpacity(1.0f);
        session_->performOnCurrentBred(fill);
        fill->setSource(nullptr);
        ASSERT_NO_FAILURE();
    };
    for (std::uint32_t side : ROAD_TILES) {
        const std::string name = "color_fill_" + std::to_string(side);
        SCOPED_TRACE(name);
        PICTURE* picture = makePicture(name, side, image);
        ASSERT_NE(picture, nullptr);
        std::uint32_t w = 0, h = 0, tw = 0, th = 0;
        picture->viewSizeAndTileSize(&w, &h, &tw, &th);
        ASSERT_EQ(tw, side);

        fillALens(picture);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<BRED_OP*> recorded = opsOf(lens->viewOpList());
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0]->viewClassId(), PAINT_OP::CLASS_ID);
        EXPECT_NE(static_cast<PAINT_OP*>(recorded[0])->viewSource(), &colour) << "the record owns its colour";

        // The colour's bytes inside the region, the image elsewhere.
        std::uint8_t* value = nullptr;
        colour.viewValue(RGBA8, &value);
        ASSERT_NE(value, nullptr);
        RoadBytes expected = image;
        for (std::int32_t y = FILL_TOP; y < FILL_BOTTOM; ++y)
            for (std::int32_t x = FILL_LEFT; x < FILL_RIGHT; ++x)
                std::copy(value, value + 4, &expected[(static_cast<std::size_t>(y) * ROAD_PW + x) * 4]);
        const RoadBytes performed = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox());
        ASSERT_TRUE(sameRoad(performed, expected, name + "_performed"));
        EXPECT_TRUE(sameRoad(pane_->buffer, expected, name + "_shown"));
        undoRedoSaveReplay(picture, image, performed, name, fillALens);
        if (HasFatalFailure()) return;
    }
}


// The coverage of each dab the tip lays along the stroke, one dab a call
// (the walk asked for one plop at a time), over the whole picture.
std::vector<RoadBytes> dabsOf(GEOM_INTERP* tip, GEOM_COMP* stroke) {
    return strokeDabs(tip, stroke, ROAD_PW, ROAD_PH);
}

// The one operation recorded on the graphic, a Paint operation (null, with
// a test failure, otherwise).
PAINT_OP* recordedPaintOp(GRAPHIC* graphic) {
    const std::vector<BRED_OP*> recorded = opsOf(graphic->viewOpList());
    EXPECT_EQ(recorded.size(), 1u);
    auto* op = recorded.size() == 1 ? dynamic_cast<PAINT_OP*>(recorded[0]) : nullptr;
    EXPECT_NE(op, nullptr);
    return op;
}

// The dabs of a recorded Paint operation's stroke laid by a copy of its tip
// (dabsOf; none, with a test failure, without a tip).
std::vector<RoadBytes> recordedDabsOf(PAINT_OP& op) {
    GEOM_INTERP* tip = nullptr;
    if (op.viewBrush()) op.viewBrush()->duplicate(&tip, nullptr, nullptr);
    EXPECT_NE(tip, nullptr);
    if (!tip) return {};
    std::unique_ptr<GEOM_INTERP> owner(tip);
    return dabsOf(tip, op.viewStrokeShape());
}

// The Paint tool's stroke as a user paints it: five pointer positions
// dragged with the round tip of size 13 and softness 0.5 at full opacity;
// the picture equals the reference fed with the recorded tip's dabs, one
// after the other, in the foreground colour of the moment.
TEST_F(PaintRoadTest, APaintStrokeEqualsTheReferenceFedWithTheTipsDabsAtEveryTileSide) {
    const RoadBytes image = opaqueRoadImage(91);
    RGB_COLOR foreground;
    foreground.setRGB(0.9f, 0.2f, 0.4f);
    // The palette's tip goes with this session (its alphas are the
    // session's scratch store): before the next session begins.
    const auto paintAStroke = [&](PICTURE*) {
        ASSERT_NE(pickPaintTool(13.0f, 25, &foreground), nullptr);
        ASSERT_TRUE(drive(*pane_->bred, "D30,40 G80,62 G141,93 G203,118 U262,151")) << statusMessage();
    };
    for (std::uint32_t side : ROAD_TILES) {
        const std::string name = "paint_stroke_" + std::to_string(side);
        SCOPED_TRACE(name);
        PICTURE* picture = makePicture(name, side, image);
        ASSERT_NE(picture, nullptr);
        paintAStroke(picture);
        ASSERT_FALSE(HasFatalFailure());

        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        ASSERT_EQ(graphics.size(), 1u);
        PAINT_OP* copy = recordedPaintOp(graphics[0]);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->viewBrush(), nullptr);
        ASSERT_NE(copy->viewSource(), nullptr);
        EXPECT_TRUE(copy->viewSource()->isEqual(&foreground)) << "the stroke paints the foreground of its moment";

        const std::vector<RoadBytes> dabs = recordedDabsOf(*copy);
        ASSERT_NO_FAILURE();
        ASSERT_GE(dabs.size(), 5u) << "dabs along the whole stroke";
        RoadBytes expected = image;
        for (const RoadBytes& cov : dabs) expected = paintedWithColour(expected, ROAD_PW, ROAD_PH, cov, 1.0f, &foreground);
        ASSERT_NE(expected, image);
        // Painted at the release as the reference paints the dabs.
        const RoadBytes performed = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox());
        ASSERT_TRUE(sameRoad(performed, expected, name + "_performed"));
        EXPECT_TRUE(sameRoad(pane_->buffer, expected, name + "_shown"));
        // The recorded stroke replayed from the base pixels paints exactly
        // the reference's dabs; undone, redone, saved, read back and
        // replayed again it stays so.
        // Another foreground colour now: the record keeps the colour of its
        // moment.
        RGB_COLOR later;
        later.setRGB(0.1f, 0.9f, 0.9f);
        session_->setForegroundColor(&later);
        const RoadBytes replayed = replayedFromBase(picture, graphics[0], ROAD_PW, ROAD_PH, 21);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(sameRoad(replayed, expected, name + "_replayed_at_once"));
        // The twin is painted and replayed alike.
        undoRedoSaveReplay(picture, image, replayed, name, [&](PICTURE* twin) {
            paintAStroke(twin);
            if (HasFatalFailure()) return;
            const std::vector<GRAPHIC*> twin_graphics = graphicsOf(*twin);
            ASSERT_EQ(twin_graphics.size(), 1u);
            replayedFromBase(twin, twin_graphics[0], ROAD_PW, ROAD_PH, 21);
            ASSERT_NO_FAILURE();
        });
        if (HasFatalFailure()) return;
    }
}


// The stroke painted while it is dragged: after every event the picture,
// and the window showing it, hold exactly the first dabs of the finished
// stroke, in order (the walk goes on across the growing stroke: no dab
// twice, none skipped, the spacing carried); the dabs of the drags are
// there before the release, and the release adds the rest, equal to the
// recorded stroke's replay.
TEST_F(PaintRoadTest, ADraggedStrokeShowsTheFirstDabsOfTheFinishedStrokeAfterEveryEvent) {
    const RoadBytes image = opaqueRoadImage(57);
    const char* const gesture[] = {"D30,40", "G34,41", "G80,62", "G81,62", "G121,93", "G84,118", "U60,100"};
    std::vector<RoadBytes> prefix_dabs, prefixes;
    for (std::uint32_t side : ROAD_TILES) {
        const std::string name = "live_stroke_" + std::to_string(side);
        SCOPED_TRACE(name);
        PICTURE* picture = makePicture(name, side, image);
        ASSERT_NE(picture, nullptr);
        RGB_COLOR foreground;
        foreground.setRGB(0.15f, 0.35f, 0.95f);
        ASSERT_NE(pickPaintTool(11.0f, 100, &foreground), nullptr);

        std::vector<RoadBytes> seen, shown;
        for (const char* event : gesture) {
            ASSERT_TRUE(drive(*pane_->bred, event)) << event << ": " << statusMessage();
            seen.push_back(pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox()));
            shown.push_back(pane_->buffer);
        }

        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        ASSERT_EQ(graphics.size(), 1u);
        PAINT_OP* copy = recordedPaintOp(graphics[0]);
        ASSERT_NE(copy, nullptr);
        const std::vector<RoadBytes> dabs = recordedDabsOf(*copy);
        ASSERT_NO_FAILURE();
        ASSERT_GE(dabs.size(), 20u);
        // prefixes[n]: the image with the stroke's first n dabs (the same
        // dabs at every tile side, painted once).
        if (dabs != prefix_dabs) {
            prefix_dabs = dabs;
            prefixes.assign(1, image);
            for (const RoadBytes& cov : dabs)
                prefixes.push_back(paintedWithColour(prefixes.back(), ROAD_PW, ROAD_PH, cov, 1.0f, &foreground));
        }

        std::size_t before = 0;
        for (std::size_t e = 0; e < seen.size(); ++e) {
            SCOPED_TRACE(gesture[e]);
            std::size_t n = before;
            while (n < prefixes.size() && prefixes[n] != seen[e]) ++n;
            ASSERT_LT(n, prefixes.size()) << "not the first dabs of the stroke, in order";
            EXPECT_EQ(shown[e], seen[e]) << "the window shows what is painted";
            if (e == 0) {
                EXPECT_EQ(n, 1u) << "the press lays the first dab";
            }
            if (e + 2 == seen.size()) {
                EXPECT_GT(n, dabs.size() / 2) << "the drags painted their dabs";
            }
            before = n;
        }
        EXPECT_EQ(before, dabs.size()) << "the release lays the rest";
        const RoadBytes replayed = replayedFromBase(picture, graphics[0], ROAD_PW, ROAD_PH, 21);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameRoad(replayed, seen.back(), name + "_replayed"));
        closeWindowAndRenewSession();
        if (HasFatalFailure()) return;
    }
}

// Two strokes dragged one after the other with the same tip, the second
// pressed outside the picture and entering it: the picture painted while
// they were dragged equals the replay of both recorded strokes from the
// base pixels (the second stroke's walk starts its dabs afresh).
TEST_F(PaintRoadTest, TwoDraggedStrokesEqualTheirReplayAtEveryTileSide) {
    const RoadBytes image = opaqueRoadImage(63);
    for (std::uint32_t side : ROAD_TILES) {
        const std::string name = "two_strokes_" + std::to_string(side);
        SCOPED_TRACE(name);
        PICTURE* picture = makePicture(name, side, image);
        ASSERT_NE(picture, nullptr);
        RGB_COLOR foreground;
        foreground.setRGB(0.95f, 0.75f, 0.05f);
        ASSERT_NE(pickPaintTool(9.0f, 25, &foreground), nullptr);
        ASSERT_TRUE(drive(*pane_->bred, "D20,150 G120,160 G250,120 G280,30 U200,20")) << statusMessage();
        ASSERT_TRUE(drive(*pane_->bred, "D-60,-50 G-40,-35 G-20,-20 G60,40 G150,90 U170,170")) << statusMessage();
        const RoadBytes painted = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox());
        EXPECT_NE(painted[(static_cast<std::size_t>(40) * ROAD_PW + 60) * 4 + 1],
                  image[(static_cast<std::size_t>(40) * ROAD_PW + 60) * 4 + 1])
            << "the second stroke painted where it entered";
        const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
        ASSERT_EQ(graphics.size(), 2u);
        const RoadBytes replayed = replayedFromBase(picture, graphics[0], ROAD_PW, ROAD_PH, 17);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameRoad(replayed, painted, name));
        closeWindowAndRenewSession();
        if (HasFatalFailure()) return;
    }
}

// An Erase stroke dragged over a Paint stroke in a selected lens: what the
// window showed is what the picture saved, read back by a new session and
// replayed from its base pixels gives, byte for byte.
TEST_F(PaintRoadTest, AnEraseOverAPaintStrokeInALensReplaysAsShownAfterTheFileIsReadBack) {
    const RoadBytes image = opaqueRoadImage(29);
    RGB_COLOR foreground;
    foreground.setRGB(0.15f, 0.3f, 0.85f);
    for (std::uint32_t side : ROAD_TILES) {
        const std::string name = "erase_over_paint_" + std::to_string(side);
        SCOPED_TRACE(name);
        PICTURE* picture = makePicture(name, side, image);
        ASSERT_NE(picture, nullptr);
        LENS* lens = nullptr;
        picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 20), LONG_POINT(220, 140)), "lens"), &lens);
        ASSERT_NO_FAILURE();
        picture->viewSelection()->addLens(lens, TRUE);
        picture->showSelectionOutline(FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(pickPaintTool(15.0f, 25, &foreground), nullptr);
        ASSERT_TRUE(drive(*pane_->bred, "D30,80 G90,81 G150,79 U210,80")) << statusMessage();
        const RoadBytes painted = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox());
        auto* erase = viewCachedObjectAs<ERASE_OP>("EraseOp");
        ASSERT_NE(erase, nullptr);
        session_->setCurrentTool(erase);
        ASSERT_TRUE(drive(*pane_->bred, "D120,30 G121,60 G122,100 U123,130")) << statusMessage();
        ASSERT_EQ(opsOf(lens->viewOpList()).size(), 2u) << "both strokes recorded in the lens";
        const RoadBytes shown = pixelsOf(picture->viewCurrentStore(), RGBA8, roadWholeBox());
        EXPECT_TRUE(sameRoad(pane_->buffer, shown, name + "_shown"));
        const std::size_t painted_at = (static_cast<std::size_t>(80) * ROAD_PW + 60) * 4 + 1;
        const std::size_t erased_at = (static_cast<std::size_t>(80) * ROAD_PW + 121) * 4 + 1;
        ASSERT_NE(shown[painted_at], image[painted_at]) << "the paint stroke shows beside the erase";
        ASSERT_NE(painted[erased_at], image[erased_at]);
        EXPECT_EQ(shown[erased_at], image[erased_at]) << "the erase takes the paint back inside the lens";

        releaseTools();
        const std::string target_text = folder_ / (name + ".saved.vtl");
        PICTURE* again = nullptr;
        saveAndReadBack(picture, pane_->bred, target_text, &again);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(sameRoad(pixelsOf(again->viewCurrentStore(), RGBA8, roadWholeBox()), shown, name + "_read"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_EQ(graphics.size(), 1u);
        const RoadBytes replayed = replayedFromBase(again, graphics[0], ROAD_PW, ROAD_PH, 31);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameRoad(replayed, shown, name + "_replayed"));
        letGoOfReadBack(again, target_text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
