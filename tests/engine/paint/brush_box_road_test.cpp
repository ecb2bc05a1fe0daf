// The brush box on the painting main road, headless, over a served session
// with a data folder and a real picture: the Paint tool taken up through the
// tool manager paints the box's current tip (the round tip of size 9 and
// softness 0.5) along a stroke dragged through the window's events, as the
// reference paints the recorded tip's dabs; undone and redone byte for byte;
// saved, read back by a new session (whose box reads its tips back) and
// replayed equal.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/brushes/brush.h"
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
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/fast_raster.h"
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

bool sameBoxRoad(const BoxBytes& got, const BoxBytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), BOX_PW, BOX_PH, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), BOX_PW, BOX_PH, 4, 0, true), 0, name);
}

// The coverage of each dab the tip lays along the stroke.
std::vector<BoxBytes> boxDabsOf(GEOM_INTERP* tip, GEOM_COMP* stroke) {
    std::vector<BoxBytes> dabs;
    PIX_VEC_LIST list(65536, GRAY8);
    tip->setShape(stroke);
    tip->initForInterpreting(1);
    tip->setROI(boxWhole());
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list.clear();
        tip->interpretGeom(&list, &complete, TRUE);
        if (statusFailed() || list.viewBBox().isEmpty()) continue;
        BoxBytes cov(static_cast<std::size_t>(BOX_PW) * BOX_PH, 0);
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list.viewFirst(&v, &found); found && v; list.viewNext(&v, &found)) {
            const bool column = (v->viewKind() & ~Otype{1}) == PIX_VEC_COLUMN;
            for (std::int32_t i = 0; i < v->viewCount(); ++i) {
                const std::int32_t x = v->viewX() + (column ? 0 : i), y = v->viewY() + (column ? i : 0);
                if (x < 0 || y < 0 || x >= BOX_PW || y >= BOX_PH) continue;
                cov[static_cast<std::size_t>(y) * BOX_PW + x] = *v->pixelAt(i);
            }
        }
        dabs.push_back(std::move(cov));
    }
    tip->endInterpreting();
    return dabs;
}

class BrushBoxRoadTest : public ServedSessionTest {
protected:
    void SetUp() override {
        ServedSessionTest::SetUp();
        kept_maker_ = viewSessionPartMaker(SessionPart::BRUSH_SETTINGS);
        registerBrushBoxPart();
        startBox();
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

    CBrushBox* box_ = nullptr;
    SESSION_PART_MAKER kept_maker_;
    std::unique_ptr<TOOL_MANAGER> tools_;
    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
};

TEST_F(BrushBoxRoadTest, ThePaintToolPaintsTheBoxsTipRecordedSavedAndReplayedEqual) {
    BoxBytes image = smoothPicture(BOX_PW, BOX_PH, RGBA8, 41);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = 255;
    PICTURE* picture = makePicture("box road", image);
    ASSERT_NE(picture, nullptr);
    RGB_COLOR foreground;
    foreground.setRGB(0.2f, 0.3f, 0.9f);
    session_->setForegroundColor(&foreground);
    tools_->selectTool(160);  // Paint
    ASSERT_NO_FAILURE();
    BRED_OP* paint = session_->viewCurrentTool();
    ASSERT_NE(dynamic_cast<PAINT_OP*>(paint), nullptr);
    ASSERT_TRUE(drive(*pane_->bred, "D30,40 G80,62 G141,93 U203,118")) << statusMessage();
    const BoxBytes performed = pixels(picture);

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
    GEOM_INTERP* reference_tip = nullptr;
    tip->duplicate(&reference_tip, nullptr, nullptr);
    ASSERT_NE(reference_tip, nullptr);
    std::unique_ptr<GEOM_INTERP> tip_owner(reference_tip);
    const std::vector<BoxBytes> dabs = boxDabsOf(reference_tip, copy->viewStrokeShape());
    tip_owner.reset();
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
    VL_PATH target(target_text.c_str());
    picture->saveAs(&target, TRUE);
    ASSERT_NO_FAILURE();
    session_->closeBred(pane_->bred);
    ASSERT_NO_FAILURE();
    while (picture->viewOpenCount() > 0) picture->close(FALSE);
    ASSERT_NO_FAILURE();
    PICTURE* taken = nullptr;
    Boolean found = FALSE;
    cache()->extract(target_text.c_str(), &taken, &found);
    delete taken;
    ASSERT_NO_FAILURE();
    newSession();
    ASSERT_FALSE(HasFatalFailure());
    BRUSH* current = box_->viewCurrentBrushPtr();
    ASSERT_NE(current, nullptr) << "the box read its tips back";
    EXPECT_EQ(current->viewTipSize(), 9.0f);
    PICTURE* again = nullptr;
    Boolean created = FALSE;
    cache()->getByPath(target_text.c_str(), &again, &created);
    ASSERT_NE(again, nullptr);
    again->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(pixels(again), performed, "box_road_read"));
    graphics = graphicsOf(*again);
    ASSERT_EQ(graphics.size(), 1u);
    const BoxBytes replayed = replayedFromBase(again, graphics[0], BOX_PW, BOX_PH, 29);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(sameBoxRoad(replayed, performed, "box_road_replayed"));

    tools_->setCurrentTool(nullptr);
    session_->closeBred(pane_->bred);
    again->close(FALSE);
    PICTURE* read = nullptr;
    cache()->extract(target_text.c_str(), &read, &found);
    delete read;
    ASSERT_NO_FAILURE();
}

}  // namespace
