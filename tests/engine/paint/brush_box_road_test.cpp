// The brush box on the painting main road, headless, over a served session
// with a data folder and a real picture: the Paint tool taken up through the
// tool manager paints the box's current tip (the round tip of size 9 and
// softness 0.5) along a stroke dragged through the window's events, as the
// reference paints the recorded tip's dabs; undone and redone byte for byte;
// saved, read back by a new session (whose box reads its tips back) and
// replayed equal. Then the Erase tool over the stroke: restoring the
// unmodified pages gives the original pixels back exactly; erasing to the
// background paints the background colour of the moment, which the recorded
// copy keeps over a change of the background and a replay, on the tool's
// road and the Erase command's. An erase filling
// the picture restores the page version it reads (unmodified, built or
// marked), exactly at full opacity and half blended at 0.5. The Line tool's
// lines of width 4 equal the line brush's rectangles painted by the
// reference, each in the foreground colour of its moment; a line of several
// vertices (and the Paint tool's polyline and curve) paints, once finished,
// every segment its replay paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/erase_op.h"
#include "engine/paint/line_tool_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/golden_image.h"
#include "support/paint_reference.h"
#include "support/picture_pixels.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using BoxBytes = std::vector<std::uint8_t>;

constexpr std::int32_t BOX_PW = 240, BOX_PH = 160;

BBOX boxWhole() { return BBOX(0, 0, BOX_PW - 1, BOX_PH - 1); }

// Exact unless told (a partly opaque raster pass takes the picture's
// consistent-opacity form, whose rounding differs from the reference's plain
// form by at most one).
::testing::AssertionResult sameBoxRoad(const BoxBytes& got, const BoxBytes& expected, const std::string& name,
                                       int tolerance = 0) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), BOX_PW, BOX_PH, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), BOX_PW, BOX_PH, 4, 0, true), tolerance, name);
}

// The coverage of each dab a recorded op's tip (a copy of it) lays along
// the op's stroke.
std::vector<BoxBytes> recordedDabs(GRAPHIST_GI_OP* op) {
    GEOM_INTERP* tip = nullptr;
    if (op && op->viewBrush()) op->viewBrush()->duplicate(&tip, nullptr, nullptr);
    EXPECT_NE(tip, nullptr);
    if (!tip) return {};
    std::unique_ptr<GEOM_INTERP> owner(tip);
    return strokeDabs(tip, op->viewStrokeShape(), BOX_PW, BOX_PH);
}

// An erase op filling through a fill interpreter of the test's.
class FilledErase : public ERASE_OP {
public:
    using ERASE_OP::setBrushLink;
    ~FilledErase() override { setBrushLink(nullptr); }
};

// The ops recorded on the picture's graphics, in list order.
std::vector<BRED_OP*> recordedOps(PICTURE* picture) {
    std::vector<BRED_OP*> all;
    for (GRAPHIC* graphic : graphicsOf(*picture))
        for (BRED_OP* op : opsOf(graphic->viewOpList())) all.push_back(op);
    return all;
}

class BrushBoxRoadTest : public ServedSessionTest {
protected:
    void SetUp() override {
        ServedSessionTest::SetUp();
        kept_maker_ = viewSessionPartMaker(SessionPart::BRUSH_SETTINGS);
        registerBrushBoxPart();
        startBox();
        red_.setRGB(0.9f, 0.1f, 0.1f);
        blue_.setRGB(0.1f, 0.2f, 0.95f);
    }
    void TearDown() override {
        tools_.reset();
        ServedSessionTest::TearDown();
        registerSessionPart(SessionPart::BRUSH_SETTINGS, kept_maker_);
    }
    void newSession() override {
        tools_.reset();
        ServedSessionTest::newSession();
        startBox();
    }
    // The session's brush settings made again over the data folder, as the
    // program's start makes them, and a tool manager.
    void startBox() {
        session_->data_dir = folder_.path() + "/data/";
        SessionParts* parts = session_->viewParts();
        ASSERT_NE(parts, nullptr);
        parts->destroy(SessionPart::BRUSH_SETTINGS);
        ASSERT_TRUE(parts->make(SessionPart::BRUSH_SETTINGS));
        parts->start(SessionPart::BRUSH_SETTINGS);
        ASSERT_NO_FAILURE();
        box_ = CBrushBox::current();
        ASSERT_NE(box_, nullptr);
        ASSERT_TRUE(box_->answersBrushes());
        tools_ = std::make_unique<TOOL_MANAGER>();
    }
    PICTURE* makePicture(const std::string& name, const BoxBytes& image) {
        StorePtr source(FAST_RASTER::make("box road"));
        source->createBlank(BOX_PW, BOX_PH, RGBA8, 96, 96, 0);
        source->putPixelBuffer(RGBA8, boxWhole(), const_cast<char*>(reinterpret_cast<const char*>(image.data())),
                               FALSE);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        if (!directory) return nullptr;
        PICTURE* picture = nullptr;
        directory->createPicture((name + ".vtl").c_str(), source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        source.reset();
        if (!picture) return nullptr;
        pane_ = std::make_unique<RecordingPane>(BOX_PW, BOX_PH);
        document_ = std::make_unique<FakeCanvasDoc>(picture);
        session_->openBredByDocument(pane_.get(), document_.get(), FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return picture;
    }
    BoxBytes pixels(PICTURE* picture) { return pixelsOf(picture->viewCurrentStore(), RGBA8, boxWhole()); }
    // An opaque smooth picture.
    static BoxBytes roadImage() {
        BoxBytes image = smoothPicture(BOX_PW, BOX_PH, RGBA8, 41);
        for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
        return image;
    }
    // The Paint tool's stroke in the foreground colour; the picture it gives.
    BoxBytes paintStroke(PICTURE* picture, COLOR* foreground) {
        session_->setForegroundColor(foreground);
        tools_->selectTool(160);  // Paint
        EXPECT_NO_FAILURE();
        EXPECT_TRUE(drive(*pane_->bred, PAINT_DRAG)) << statusMessage();
        return pixels(picture);
    }
    // The Erase tool taken up, erasing to the background colour or not.
    ERASE_OP* takeErase(std::uint8_t to_background) {
        tools_->selectTool(146);  // Erase
        EXPECT_NO_FAILURE();
        auto* erase = dynamic_cast<ERASE_OP*>(session_->viewCurrentTool());
        EXPECT_NE(erase, nullptr);
        if (erase) erase->setEraseToBackground(to_background);
        return erase;
    }

    // The session's line brush at the width (FALSE: no line brush).
    bool setLineWidth(long width) {
        GEOM_INTERP* brush = nullptr;
        session_->viewLineBrush(&brush);
        auto* line_brush = dynamic_cast<LINE_BRUSH*>(brush);
        if (line_brush) line_brush->setLineWidth(width);
        return line_brush && !statusFailed();
    }

    static constexpr const char* PAINT_DRAG = "D30,40 G80,62 G141,93 U203,118";

    CBrushBox* box_ = nullptr;
    SESSION_PART_MAKER kept_maker_;
    std::unique_ptr<TOOL_MANAGER> tools_;
    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
    RGB_COLOR red_, blue_;  // the lines' colours
};

TEST_F(BrushBoxRoadTest, ThePaintToolPaintsTheBoxsTipRecordedSavedAndReplayedEqual) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("box road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR foreground;
    foreground.setRGB(0.2f, 0.3f, 0.9f);
    const BoxBytes performed = paintStroke(picture, &foreground);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(dynamic_cast<PAINT_OP*>(session_->viewCurrentTool()), nullptr);

    // The recorded copy holds a duplicate of the box's tip; its dabs fed to
    // the reference give the picture.
    std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 1u);
    std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
    ASSERT_EQ(recorded.size(), 1u);
    auto* copy = dynamic_cast<PAINT_OP*>(recorded[0]);
    ASSERT_NE(copy, nullptr);
    auto* tip = dynamic_cast<ELLIPSE_BRUSH*>(copy->viewBrush());
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(static_cast<BRUSH*>(tip), box_->viewCurrentBrushPtr());
    EXPECT_EQ(tip->viewTipSize(), 9.0f) << "the box's current tip";
    float softness = 0.0f;
    tip->viewSoftness(softness);
    EXPECT_EQ(softness, 0.5f);
    const std::vector<BoxBytes> dabs = recordedDabs(copy);
    ASSERT_NO_FAILURE();
    ASSERT_GE(dabs.size(), 10u);
    BoxBytes expected = image;
    for (const BoxBytes& cov : dabs) expected = paintedWithColour(expected, BOX_PW, BOX_PH, cov, 1.0f, &foreground);
    ASSERT_TRUE(sameBoxRoad(performed, expected, "box_road_performed"));
    EXPECT_TRUE(sameBoxRoad(pane_->buffer, expected, "box_road_shown"));

    UNDO_OP undo;
    session_->performOnCurrentBred(&undo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(pixels(picture), image, "box_road_undone"));
    REDO_OP redo;
    session_->performOnCurrentBred(&redo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(pixels(picture), performed, "box_road_redone"));


    // Saved, closed, read back by a new session and replayed.
    tools_->setCurrentTool(nullptr);
    const std::string target_text = folder_ / "box road saved.vtl";
    PICTURE* again = nullptr;
    saveAndReadBack(picture, pane_->bred, target_text, &again);
    ASSERT_NE(again, nullptr);
    BRUSH* current = box_->viewCurrentBrushPtr();
    ASSERT_NE(current, nullptr) << "the box read its tips back";
    EXPECT_EQ(current->viewTipSize(), 9.0f);
    EXPECT_TRUE(sameBoxRoad(pixels(again), performed, "box_road_read"));
    graphics = graphicsOf(*again);
    ASSERT_EQ(graphics.size(), 1u);
    const BoxBytes replayed = replayedFromBase(again, graphics[0], BOX_PW, BOX_PH, 29);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(replayed, performed, "box_road_replayed"));
    letGoOfReadBack(again, target_text);
}

// The Erase tool dragged over the Paint stroke with a hard tip wider than
// the stroke's, restoring the unmodified pages (the tool's default): the
// original pixels come back exactly, shown as well; a replay from the first
// graphic gives them again; undone, the painted stroke is back.
TEST_F(BrushBoxRoadTest, TheEraseToolOverThePaintStrokeRestoresTheOriginalPixels) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("erase road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR foreground;
    foreground.setRGB(0.9f, 0.1f, 0.2f);
    const BoxBytes painted = paintStroke(picture, &foreground);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(sameBoxRoad(painted, image, "erase_road_painted"));
    ERASE_OP* erase = takeErase(0);
    ASSERT_NE(erase, nullptr);
    box_->selectBrush(7, 0, 0);  // the hard round tip of size 23
    ASSERT_NO_FAILURE();
    ASSERT_EQ(box_->viewCurrentBrushPtr()->viewTipSize(), 23.0f);
    // The paint stroke's polyline, lengthened at both ends.
    ASSERT_TRUE(drive(*pane_->bred, "D20,36 G80,62 G141,93 U213,122")) << statusMessage();
    EXPECT_EQ(erase->viewRestoreMode(), 0) << "the unmodified pages";
    EXPECT_TRUE(sameBoxRoad(pixels(picture), image, "erase_road_erased"));
    EXPECT_TRUE(sameBoxRoad(pane_->buffer, image, "erase_road_shown"));
    const std::vector<BRED_OP*> ops = recordedOps(picture);
    ASSERT_EQ(ops.size(), 2u);
    ASSERT_NE(dynamic_cast<ERASE_OP*>(ops[1]), nullptr);
    const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    const BoxBytes replayed = replayedFromBase(picture, graphics[0], BOX_PW, BOX_PH, 31);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(replayed, image, "erase_road_replayed"));
    UNDO_OP undo;
    session_->performOnCurrentBred(&undo);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(pixels(picture), painted, "erase_road_undone"));
    tools_->setCurrentTool(nullptr);
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
}

// Erasing to the background colour over the Paint stroke paints the
// background of the moment dab by dab as the reference does; the recorded
// copy keeps a colour of its own, so that after the background changes a
// replay (and a save and read-back) gives the erased picture again.
TEST_F(BrushBoxRoadTest, AnEraseToTheBackgroundKeepsItsColourOverAChangeAndAReplay) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("background road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR foreground;
    foreground.setRGB(0.2f, 0.3f, 0.9f);
    const BoxBytes painted = paintStroke(picture, &foreground);
    ASSERT_FALSE(HasFailure());
    RGB_COLOR background;
    background.setRGB(0.1f, 0.8f, 0.3f);
    session_->setBackgroundColor(&background);
    ERASE_OP* erase = takeErase(1);
    ASSERT_NE(erase, nullptr);
    ASSERT_TRUE(drive(*pane_->bred, "D40,120 G120,70 U200,30")) << statusMessage();
    EXPECT_EQ(erase->viewEraseColor(), nullptr) << "the lent colour let go when the stroke ends";
    const BoxBytes erased = pixels(picture);
    const std::vector<BRED_OP*> ops = recordedOps(picture);
    ASSERT_EQ(ops.size(), 2u);
    auto* copy = dynamic_cast<ERASE_OP*>(ops[1]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->viewEraseColor(), nullptr) << "the recorded copy keeps the colour it painted";
    COLOR* session_background = nullptr;
    session_->viewBackgroundColor(&session_background);
    EXPECT_NE(copy->viewEraseColor(), session_background);
    EXPECT_TRUE(copy->viewEraseColor()->isEqual(&background));
    const std::vector<BoxBytes> dabs = recordedDabs(copy);
    ASSERT_NO_FAILURE();
    ASSERT_GE(dabs.size(), 10u);
    BoxBytes expected = painted;
    for (const BoxBytes& cov : dabs) expected = paintedWithColour(expected, BOX_PW, BOX_PH, cov, 1.0f, &background);
    ASSERT_TRUE(sameBoxRoad(erased, expected, "background_road_erased"));

    RGB_COLOR other;
    other.setRGB(0.7f, 0.6f, 0.05f);
    session_->setBackgroundColor(&other);
    std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_TRUE(sameBoxRoad(replayedFromBase(picture, graphics[0], BOX_PW, BOX_PH, 37), erased,
                            "background_road_replayed"));
    ASSERT_NO_FAILURE();

    tools_->setCurrentTool(nullptr);
    const std::string target_text = folder_ / "background road saved.vtl";
    PICTURE* again = nullptr;
    saveAndReadBack(picture, pane_->bred, target_text, &again);
    ASSERT_NE(again, nullptr);
    graphics = graphicsOf(*again);
    ASSERT_EQ(graphics.size(), 2u);
    EXPECT_TRUE(sameBoxRoad(replayedFromBase(again, graphics[0], BOX_PW, BOX_PH, 41), erased,
                            "background_road_read_replayed"));
    ASSERT_NO_FAILURE();
    letGoOfReadBack(again, target_text);
}

// The Erase command (a perform through the controller) erasing to the
// background paints the background of the moment, and its recorded copy
// keeps that colour: after the background changes, a replay gives the
// erased picture again; the op itself lets the colour go once recorded.
TEST_F(BrushBoxRoadTest, TheEraseCommandToTheBackgroundRecordsTheColourItPainted) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("command road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR background;
    background.setRGB(0.1f, 0.8f, 0.3f);
    session_->setBackgroundColor(&background);
    ERASE_OP erase;
    erase.setEraseToBackground(1);
    session_->performOnCurrentBred(&erase);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(erase.viewEraseColor(), nullptr) << "the lent colour let go once recorded";
    const BoxBytes erased = pixels(picture);
    const BoxBytes all(static_cast<std::size_t>(BOX_PW) * BOX_PH, 255);
    ASSERT_TRUE(sameBoxRoad(erased, paintedWithColour(image, BOX_PW, BOX_PH, all, 1.0f, &background),
                            "command_road_erased"));
    const std::vector<BRED_OP*> ops = recordedOps(picture);
    ASSERT_EQ(ops.size(), 1u);
    auto* copy = dynamic_cast<ERASE_OP*>(ops[0]);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->viewEraseColor(), nullptr) << "the recorded copy keeps the colour it painted";
    EXPECT_TRUE(copy->viewEraseColor()->isEqual(&background));
    RGB_COLOR other;
    other.setRGB(0.7f, 0.6f, 0.05f);
    session_->setBackgroundColor(&other);
    EXPECT_TRUE(sameBoxRoad(replayedFromBase(picture, graphicsOf(*picture)[0], BOX_PW, BOX_PH, 43), erased,
                            "command_road_replayed"));
    ASSERT_NO_FAILURE();
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
}

// An erase filling the whole picture restores, at opacity 1, exactly the
// page version it reads, and blends half of it over the picture at 0.5: the
// unmodified pages (body 204 clear), the built pages for a perform (body 204
// set) and, exactly at opacity 1, the marked pages for a replay of the op
// (a partly opaque pass blends over the tile's earlier version, which the
// test's own writes to the store leave undefined).
TEST_F(BrushBoxRoadTest, AnEraseFillRestoresTheVersionItReadsWholeOrHalf) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("version road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR foreground;
    foreground.setRGB(0.9f, 0.1f, 0.2f);
    const BoxBytes painted = paintStroke(picture, &foreground);
    ASSERT_FALSE(HasFailure());
    tools_->setCurrentTool(nullptr);
    PIX_STORE* store = nullptr;
    picture->viewActivePixStore(&store);
    ASSERT_NE(store, nullptr);
    const BoxBytes all(static_cast<std::size_t>(BOX_PW) * BOX_PH, 255);
    auto blended = [&](const BoxBytes& over, const BoxBytes& from, float opacity) {
        return paintedOver(over, BOX_PW, BOX_PH, all, opacity, [&](std::int32_t x, std::int32_t y) {
            return &from[static_cast<std::size_t>(y * BOX_PW + x) * 4];
        });
    };
    auto erased = [&](std::uint8_t original, float opacity) {
        ERASE_OP erase;
        erase.setEraseToOriginal(original);
        erase.setOpacity(opacity);
        session_->performOnCurrentBred(&erase);
        EXPECT_NO_FAILURE();
        const BoxBytes got = pixels(picture);
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        EXPECT_NO_FAILURE();
        return got;
    };
    EXPECT_TRUE(sameBoxRoad(erased(0, 1.0f), image, "version_road_unmodified"));
    EXPECT_TRUE(sameBoxRoad(erased(0, 0.5f), blended(painted, image, 0.5f), "version_road_unmodified_half", 2));
    EXPECT_TRUE(sameBoxRoad(pixels(picture), painted, "version_road_undone"));

    // The built pages: another picture gathered into the built level (as a
    // partial replay builds the state below a lens), the store back at the
    // painted state.
    BoxBytes built = smoothPicture(BOX_PW, BOX_PH, RGBA8, 43);
    for (std::size_t i = 0; i < built.size(); i += 4) built[i] = 255;
    store->putPixelBuffer(RGBA8, boxWhole(), reinterpret_cast<char*>(built.data()), FALSE);
    store->build();
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(sameBoxRoad(pixels(picture), painted, "version_road_after_build"));
    EXPECT_TRUE(sameBoxRoad(erased(1, 1.0f), built, "version_road_built"));
    EXPECT_TRUE(sameBoxRoad(erased(1, 0.5f), blended(painted, built, 0.5f), "version_road_built_half", 2));
    store->unBuild();
    ASSERT_NO_FAILURE();

    // The marked pages, read by a replay of the op.
    BoxBytes marked = smoothPicture(BOX_PW, BOX_PH, RGBA8, 47);
    for (std::size_t i = 0; i < marked.size(); i += 4) marked[i] = 255;
    store->putPixelBuffer(RGBA8, boxWhole(), reinterpret_cast<char*>(marked.data()), FALSE);
    store->mark();
    ASSERT_NO_FAILURE();
    store->putPixelBuffer(RGBA8, boxWhole(), reinterpret_cast<char*>(const_cast<std::uint8_t*>(painted.data())), FALSE);
    ASSERT_NO_FAILURE();
    {
        FILL_INTERP fill;
        FilledErase erase;
        erase.setEraseToOriginal(1);
        erase.setOpacity(1.0f);
        erase.setBrushLink(&fill);
        picture->setReplayBBox(boxWhole());
        erase.replayOn(picture);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(erase.viewRestoreMode(), 3);
        EXPECT_TRUE(sameBoxRoad(pixels(picture), marked, "version_road_marked"));
    }
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
}

// The Line tool taken up through the tool manager and dragged: a line of
// width 4 (aliased and anti-aliased) equals the recorded line brush's
// rectangles painted by the reference in the foreground colour; after the
// foreground changes the next line paints the new colour.
TEST_F(BrushBoxRoadTest, TheLineToolPaintsTheLineBrushsRectanglesInTheForegroundOfTheMoment) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("line road", image);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(setLineWidth(4));
    BoxBytes expected = image;
    struct LINE {
        const char* drag;
        RGB_COLOR* colour;
        Boolean antialias;
    };
    // A line from a press to a double click at its other end.
    const LINE lines[] = {{"D20,30 U20,30 M100,70 G180,110 C180,110", &red_, FALSE},
                          {"D30,140 U30,140 M120,100 G220,20 C220,20", &blue_, FALSE},
                          {"D10,80 U10,80 M100,60 G230,50 C230,50", &red_, TRUE}};
    std::size_t count = 0;
    for (const LINE& line : lines) {
        SCOPED_TRACE(line.drag);
        session_->setForegroundColor(line.colour);
        session_->setAntialias(line.antialias);
        tools_->selectTool(154);  // Line
        ASSERT_NO_FAILURE();
        ASSERT_NE(dynamic_cast<LINE_TOOL_OP*>(session_->viewCurrentTool()), nullptr);
        ASSERT_TRUE(drive(*pane_->bred, line.drag)) << statusMessage();
        const std::vector<BRED_OP*> ops = recordedOps(picture);
        ASSERT_EQ(ops.size(), ++count);
        auto* copy = dynamic_cast<LINE_TOOL_OP*>(ops.back());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->viewSource(), nullptr);
        EXPECT_TRUE(copy->viewSource()->isEqual(line.colour)) << "the foreground of the moment";
        auto* recorded_brush = dynamic_cast<LINE_BRUSH*>(copy->viewBrush());
        ASSERT_NE(recorded_brush, nullptr);
        long width = 0;
        recorded_brush->viewLineWidth(width);
        EXPECT_EQ(width, 4);
        const std::vector<BoxBytes> rectangles = recordedDabs(copy);
        ASSERT_NO_FAILURE();
        ASSERT_GE(rectangles.size(), 1u);
        for (const BoxBytes& cov : rectangles)
            expected = paintedWithColour(expected, BOX_PW, BOX_PH, cov, 1.0f, line.colour);
        ASSERT_TRUE(sameBoxRoad(pixels(picture), expected, "line_road"));
    }
    session_->setAntialias(FALSE);
    tools_->setCurrentTool(nullptr);
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
}

// A line of several vertices placed press by press, finished as the view
// finishes it (a double click on the last vertex: a press and a multi-click
// there; Enter with the pointer at a new vertex; the exit event), and the
// Paint tool on the polyline and curve stroke shapes the same way: nothing
// is painted while the line is drawn, and once it is finished the picture
// (stored and shown) holds every segment, as the recorded op (which holds
// every vertex) paints it: the reference fed its dabs, and a replay from the
// base.
TEST_F(BrushBoxRoadTest, ALineOfSeveralVerticesPaintsWhatItsReplayPaints) {
    const BoxBytes image = roadImage();
    PICTURE* picture = makePicture("polyline road", image);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(setLineWidth(3));
    struct LINE {
        std::int32_t tool;
        int gc;  // the box's stroke shape (the Paint tool's)
        const char* drawn;
        const char* finish;
        std::int32_t vertices;
        Boolean antialias;
        RGB_COLOR* colour;
    };
    const LINE lines[] = {
        {154, 0, "D20,30 U20,30 M60,50 M100,70 D100,70 U100,70 M130,40 M160,20 D160,20 U160,20", "D160,20 C160,20",
         3, FALSE, &red_},
        {154, 0, "D30,140 U30,140 M90,100 D90,100 U90,100 M200,130 D200,130 U200,130 M220,60", "K220,60", 4, TRUE,
         &blue_},
        {154, 0, "D10,80 U10,80 M120,120 D120,120 U120,120 M230,90", "X230,90", 3, FALSE, &blue_},
        {160, 1, "D20,100 U20,100 M120,30 D120,30 U120,30 M210,140 D210,140 U210,140", "D210,140 C210,140", 3, FALSE,
         &red_},
        {160, 2, "D30,20 U30,20 M100,120 D100,120 U100,120 M200,40 D200,40 U200,40", "D200,40 C200,40", 3, FALSE,
         &blue_},
    };
    BoxBytes expected = image;
    std::size_t count = 0;
    for (const LINE& line : lines) {
        SCOPED_TRACE(line.drawn);
        session_->setForegroundColor(line.colour);
        session_->setAntialias(line.antialias);
        box_->setCurrentGC(line.gc);
        tools_->selectTool(line.tool);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(drive(*pane_->bred, line.drawn)) << statusMessage();
        EXPECT_TRUE(sameBoxRoad(pixels(picture), expected, "polyline_road_drawn")) << "nothing before the finish";
        ASSERT_TRUE(drive(*pane_->bred, line.finish)) << statusMessage();
        const std::vector<BRED_OP*> ops = recordedOps(picture);
        ASSERT_EQ(ops.size(), ++count);
        auto* copy = dynamic_cast<PAINT_OP*>(ops.back());
        ASSERT_NE(copy, nullptr);
        auto* shape = dynamic_cast<ANALYTIC_SHAPE*>(copy->viewStrokeShape());
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->viewVertices(), nullptr);
        EXPECT_EQ(shape->viewVertices()->viewCount(), line.vertices) << "the recorded copy holds the whole line";
        const std::vector<BoxBytes> dabs = recordedDabs(copy);
        ASSERT_NO_FAILURE();
        ASSERT_FALSE(dabs.empty());
        for (const BoxBytes& cov : dabs) expected = paintedWithColour(expected, BOX_PW, BOX_PH, cov, 1.0f, line.colour);
        ASSERT_TRUE(sameBoxRoad(pixels(picture), expected, "polyline_road_finished"));
        EXPECT_TRUE(sameBoxRoad(pane_->buffer, expected, "polyline_road_shown"));
    }
    const BoxBytes painted = pixels(picture);
    const BoxBytes replayed = replayedFromBase(picture, graphicsOf(*picture)[0], BOX_PW, BOX_PH, 37);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(replayed, painted, "polyline_road_replayed"));
    box_->setCurrentGC(0);
    session_->setAntialias(FALSE);
    tools_->setCurrentTool(nullptr);
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
}

}  // namespace
