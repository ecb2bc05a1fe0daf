// The fills' main road, headless, over a served session and a real picture
// in the session's picture folder: a bucket click through the edit
// controller inside a selected lens, and a border fill, a bevel and a
// column performed on a selected lens. Each is recorded on its lens; undo
// gives the image back and redo the filled pixels byte for byte; the
// picture saved, closed and read by a new session holds them, and a forced
// replay of its graphics from the base pixels gives them again; a twin
// given the same fill by perform saves the same file. Each case at the
// tile sides 64, 96, 128 and 256 of the picture's stores. The Highlighted
// Texture's colour pass lies over its background pass on the first
// perform as on a replay, whatever the session's texture is by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/bucket_op.h"
#include "engine/paint/color_spread_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/define_pattern_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/paint/texture_paper_op.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/bred_drive.h"
#include "support/canvas_fakes.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/random_bytes.h"
#include "support/recording_pane.h"
#include "support/served_session_test.h"
#include "support/smooth_picture.h"

namespace {

using FillBytes = std::vector<std::uint8_t>;

constexpr std::int32_t FILL_PW = 200, FILL_PH = 150;
constexpr std::uint32_t FILL_TILES[] = {64, 96, 128, 256};
// The lens: the rectangle from (50, 40) to (150, 110).
constexpr std::int32_t LENS_LEFT = 50, LENS_TOP = 40, LENS_RIGHT = 150, LENS_BOTTOM = 110;

BBOX fillWholeBox() { return BBOX(0, 0, FILL_PW - 1, FILL_PH - 1); }

bool sameFill(const FillBytes& got, const FillBytes& expected, const std::string& name) {
    return imagesMatch(GOLDEN_VIEW::of(got.data(), FILL_PW, FILL_PH, 4, 0, true),
                       GOLDEN_VIEW::of(expected.data(), FILL_PW, FILL_PH, 4, 0, true), 0, name);
}

// Flat grey halves (left 90, right 170) with a smooth photograph-like
// lower band, opaque.
FillBytes fillRoadImage() {
    FillBytes image = opaqueSmoothPicture(FILL_PW, FILL_PH, 31);
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < FILL_PW; ++x) {
            std::uint8_t* p = &image[(std::size_t(y) * FILL_PW + x) * 4];
            const std::uint8_t v = x < 100 ? 90 : 170;
            p[1] = p[2] = p[3] = v;
        }
    return image;
}

class FillRoadTest : public ServedSessionTest {
protected:
    void TearDown() override {
        releaseTools();
        dropPapers();
        ServedSessionTest::TearDown();
    }
    // The papers' stores live in the session's page cache: a new session
    // gets them made again, its current texture the other paper.
    void newSession() override {
        const bool papers = paper_ != nullptr;
        dropPapers();
        ServedSessionTest::newSession();
        if (papers) makePapers(TRUE);
    }
    // Two papers of random texels of their own sizes; the other one the
    // session's current texture when asked.
    void makePapers(Boolean other_current);
    void dropPapers() {
        if (session_) session_->setCurrentTexture(nullptr);
        paper_.reset();
        other_.reset();
    }
    void releaseTools() { session_->setCurrentTool(nullptr); }

    PICTURE* makePicture(const std::string& name, std::uint32_t side, const FillBytes& image) {
        StorePtr source(FAST_RASTER::make("fill road"));
        source->createBlank(FILL_PW, FILL_PH, RGBA8, side, side, 0);
        source->putPixelBuffer(RGBA8, fillWholeBox(), const_cast<char*>(reinterpret_cast<const char*>(image.data())),
                               FALSE);
        PICTURE_DIRECTORY* directory = nullptr;
        session_->viewCurrentPicDir(&directory);
        EXPECT_NE(directory, nullptr);
        if (!directory) return nullptr;
        PICTURE* picture = nullptr;
        directory->createPicture((name + ".vtl").c_str(), source.get(), &picture, nullptr, 0, nullptr, 0, 0);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        source.reset();
        if (!picture) return nullptr;
        pane_ = std::make_unique<RecordingPane>(FILL_PW, FILL_PH);
        document_ = std::make_unique<FakeCanvasDoc>(picture);
        session_->openBredByDocument(pane_.get(), document_.get(), FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        return picture;
    }

    // A lens over the lens rectangle, made and selected.
    LENS* selectALens(PICTURE* picture) {
        REGION* region = REGION::create(
            RECTANGLE::create(LONG_POINT(LENS_LEFT, LENS_TOP), LONG_POINT(LENS_RIGHT, LENS_BOTTOM)), "fill road");
        LENS* lens = nullptr;
        picture->addLens(region, &lens);
        EXPECT_NO_FAILURE();
        picture->viewSelection()->addLens(lens, TRUE);
        picture->showSelectionOutline(FALSE);
        EXPECT_NO_FAILURE();
        return lens;
    }

    // The region layer's pending redraw shown, as the picture window shows
    // it after every command: the root keeps no damage box waiting.
    static void showRegions(PICTURE* picture) {
        ASSERT_NE(picture->viewRegionLayer(), nullptr);
        picture->viewRegionLayer()->refresh(TRUE);
        ASSERT_NO_FAILURE();
        BBOX a, b;
        picture->viewDamageBBoxes(&a, &b);
        EXPECT_TRUE(a.isEmpty() && b.isEmpty());
    }

    // As the paint road: undone the image, redone the filled pixels, saved,
    // read back and replayed from its base pixels the filled pixels, and
    // the file of the picture undone and redone the twin's.
    void undoRedoSaveReplay(PICTURE* picture, const FillBytes& image, const FillBytes& performed,
                            const std::string& name, const std::function<void(PICTURE*)>& perform,
                            bool same_file) {
        std::uint32_t w = 0, h = 0, side = 0, tile_height = 0;
        picture->viewSizeAndTileSize(&w, &h, &side, &tile_height);
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameFill(pixelsOf(picture->viewCurrentStore(), RGBA8, fillWholeBox()), image, name + "_undone"));
        REDO_OP redo;
        session_->performOnCurrentBred(&redo);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(
            sameFill(pixelsOf(picture->viewCurrentStore(), RGBA8, fillWholeBox()), performed, name + "_redone"));

        showRegions(picture);
        releaseTools();
        const std::string target_text = folder_ / (name + " saved.vtl");
        PICTURE* again = nullptr;
        saveAndReadBack(picture, pane_->bred, target_text, &again);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(sameFill(pixelsOf(again->viewCurrentStore(), RGBA8, fillWholeBox()), performed, name + "_read"));
        const std::vector<GRAPHIC*> graphics = graphicsOf(*again);
        ASSERT_EQ(graphics.size(), 1u);
        const FillBytes replayed = replayedFromBase(again, graphics[0], FILL_PW, FILL_PH, 13);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(sameFill(replayed, performed, name + "_replayed"));
        letGoOfReadBack(again, target_text);
        if (HasFatalFailure()) return;

        PICTURE* twin = makePicture(name + " twin", side, image);
        ASSERT_NE(twin, nullptr);
        perform(twin);
        if (HasFatalFailure()) return;
        showRegions(twin);
        releaseTools();
        const std::string twin_text = folder_ / (name + " twin saved.vtl");
        PICTURE* twin_again = nullptr;
        saveAndReadBack(twin, pane_->bred, twin_text, &twin_again);
        ASSERT_NE(twin_again, nullptr);
        letGoOfReadBack(twin_again, twin_text);
        if (!same_file) return;
        std::string undone_redone = readFileBytes(target_text), twin_file = readFileBytes(twin_text);
        ASSERT_GT(undone_redone.size(), 16u);
        ASSERT_EQ(undone_redone.size(), twin_file.size());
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

    // One fill on a lens at every tile side: performed, recorded as the
    // class, checked, and taken down the road.
    void roadOf(const std::string& kind, Otype class_id, const std::function<void(PICTURE*)>& perform,
                const std::function<void(const FillBytes&)>& check, bool same_file = true) {
        const FillBytes image = fillRoadImage();
        for (std::uint32_t side : FILL_TILES) {
            const std::string name = kind + "_" + std::to_string(side);
            SCOPED_TRACE(name);
            PICTURE* picture = makePicture(name, side, image);
            ASSERT_NE(picture, nullptr);
            perform(picture);
            ASSERT_FALSE(HasFatalFailure());
            const std::vector<GRAPHIC*> graphics = graphicsOf(*picture);
            ASSERT_EQ(graphics.size(), 1u);
            const std::vector<BRED_OP*> recorded = opsOf(graphics[0]->viewOpList());
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0]->viewClassId(), class_id);
            const FillBytes performed = pixelsOf(picture->viewCurrentStore(), RGBA8, fillWholeBox());
            ASSERT_NE(performed, image) << "the fill painted";
            check(performed);
            undoRedoSaveReplay(picture, image, performed, name, perform, same_file);
            if (HasFatalFailure()) return;
        }
    }

    static const std::uint8_t* pixelAt(const FillBytes& p, int x, int y) {
        return &p[(std::size_t(y) * FILL_PW + x) * 4];
    }

    std::unique_ptr<RecordingPane> pane_;
    std::unique_ptr<FakeCanvasDoc> document_;
    RGB_COLOR colour_;
    std::unique_ptr<TEXTURE> paper_, other_;
};

// A grey paper of w x h random texels.
std::unique_ptr<TEXTURE> paperOf(std::int32_t w, std::int32_t h, unsigned seed) {
    auto texture = std::make_unique<TEXTURE>("paper", "papers");
    StorePtr store = storeOf(w, h, GRAY8, randomBytes(static_cast<std::size_t>(w) * h, seed));
    store->commit();
    texture->setPixStore(store.release());
    return texture;
}

void FillRoadTest::makePapers(Boolean other_current) {
    paper_ = paperOf(23, 19, 5);
    other_ = paperOf(17, 29, 6);
    if (other_current) session_->setCurrentTexture(other_.get());
}

// The bucket tool clicked inside the lens on the left grey half: the half's
// part inside the lens takes the foreground colour, the rest stays.
TEST_F(FillRoadTest, ABucketClickInsideALensIsRecordedUndoneSavedAndReplayedEqual) {
    colour_.setRGB(1.0f, 0.0f, 0.0f);
    const auto click = [&](PICTURE* picture) {
        selectALens(picture);
        ASSERT_FALSE(HasFatalFailure());
        session_->setForegroundColor(&colour_);
        auto* bucket = viewCachedObjectAs<BUCKET_OP>("BucketOp");
        ASSERT_NE(bucket, nullptr);
        session_->setCurrentTool(bucket);
        ASSERT_TRUE(drive(*pane_->bred, "D70,60 U70,60")) << statusMessage();
    };
    roadOf("bucket", BUCKET_OP::CLASS_ID, click, [&](const FillBytes& got) {
        EXPECT_EQ(pixelAt(got, 70, 60)[1], 255);
        EXPECT_EQ(pixelAt(got, 70, 60)[2], 0);
        EXPECT_EQ(pixelAt(got, 99, 99)[1], 255) << "the half inside the lens";
        EXPECT_EQ(pixelAt(got, 101, 60)[1], 170) << "the other half";
        EXPECT_EQ(pixelAt(got, 40, 60)[1], 90) << "outside the lens";
    });
}

// The session's border, bevel and column fills performed on the selected
// lens. The region layer's pending redraw is shown before each save: a
// direct perform leaves the band's and the lens's boxes waiting in the
// root (the temporary band region taken off, the lens's region shown
// again), which the picture window draws at once; shown, the files after
// undo and redo are the twin's byte for byte.
TEST_F(FillRoadTest, ABorderABevelAndAColumnAreRecordedUndoneSavedAndReplayedEqual) {
    colour_.setRGB(0.0f, 0.0f, 1.0f);
    const auto performFill = [&](const char* getter) {
        return [&, getter](PICTURE* picture) {
            selectALens(picture);
            ASSERT_FALSE(HasFatalFailure());
            auto* op = viewCachedObjectAs<BORDER_FILL_OP>(getter);
            ASSERT_NE(op, nullptr);
            op->setSource(&colour_);
            op->setOpacity(1.0f);
            if (auto* column = dynamic_cast<COLUMN_FILL_OP*>(op)) column->setSideColor(&colour_);
            session_->performOnCurrentBred(op);
            op->setSource(nullptr);
            op->_releaseShapes();
            ASSERT_NO_FAILURE();
        };
    };
    roadOf("border", BORDER_FILL_OP::CLASS_ID, performFill("BorderFillOp"), [&](const FillBytes& got) {
        EXPECT_EQ(pixelAt(got, LENS_LEFT - 2, 70)[3], 255) << "blue just outside the lens";
        EXPECT_EQ(pixelAt(got, LENS_LEFT + 5, 70)[1], 90) << "the inside kept";
    });
    roadOf("bevel", BEVEL_FILL_OP::CLASS_ID, performFill("BevelFillOp"), [&](const FillBytes& got) {
        EXPECT_EQ(pixelAt(got, LENS_LEFT - 2, 70)[3], 255) << "the band blue";
        EXPECT_EQ(pixelAt(got, LENS_LEFT + 5, 70)[1], 90);
    });
    roadOf("column", COLUMN_FILL_OP::CLASS_ID, performFill("ColumnFillOp"), [&](const FillBytes& got) {
        EXPECT_EQ(pixelAt(got, 100, 70)[3], 255) << "the top blue";
        EXPECT_EQ(pixelAt(got, 100, 70)[1], 0);
    });
}

// The Color Spread tool dragged across the selected lens: a linear spread
// from white to black along the line, the lens's pixels only.
TEST_F(FillRoadTest, AColorSpreadDragOnALensIsRecordedUndoneSavedAndReplayedEqual) {
    const auto dragSpread = [&](PICTURE* picture) {
        selectALens(picture);
        ASSERT_FALSE(HasFatalFailure());
        auto* op = viewCachedObjectAs<COLOR_SPREAD_OP>("ColorSpreadOp");
        ASSERT_NE(op, nullptr);
        session_->setCurrentTool(op);
        ASSERT_TRUE(drive(*pane_->bred, "D60,75 G100,75 U140,75")) << statusMessage();
    };
    roadOf("colour spread", COLOR_SPREAD_OP::CLASS_ID, dragSpread, [&](const FillBytes& got) {
        EXPECT_EQ(pixelAt(got, LENS_LEFT + 2, 60)[1], 255) << "white before the line's start";
        EXPECT_EQ(pixelAt(got, LENS_RIGHT - 2, 60)[1], 0) << "black past its end";
        const int middle = pixelAt(got, 100, 60)[1];
        EXPECT_GT(middle, 100);
        EXPECT_LT(middle, 155);
        EXPECT_EQ(pixelAt(got, 40, 60)[1], 90) << "outside the lens";
    });
}

// Define on the selected rectangular lens, then the session's pattern fill
// of it: the lens's own pixels repeated from the picture's origin.
TEST_F(FillRoadTest, APatternDefinedOnALensAndFilledIsRecordedUndoneSavedAndReplayedEqual) {
    const auto defineAndFill = [&](PICTURE* picture) {
        selectALens(picture);
        ASSERT_FALSE(HasFatalFailure());
        DEFINE_PATTERN_OP define;
        session_->performOnCurrentBred(&define);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(define.viewDefined());
        auto* op = viewCachedObjectAs<PATTERN_OP>("PatternOp");
        ASSERT_NE(op, nullptr);
        // Its copy kept raw: at the new op's level 0 the saved copy is JPEG
        // (quality 100), and a replay after reading back is near, not equal.
        op->setBodyInt32(PATTERN_OP::COMPRESSION_OFFSET, -1);
        session_->performOnCurrentBred(op);
        ASSERT_NO_FAILURE();
    };
    roadOf("pattern", PATTERN_OP::CLASS_ID, defineAndFill, [&](const FillBytes& got) {
        // The pattern is the lens box's 100 x 70 pixels: pixel (x, y) of the
        // lens takes the picture's first pixels at (50 + x % 100, 40 + y % 70).
        const FillBytes image = fillRoadImage();
        for (int y = LENS_TOP + 1; y < LENS_BOTTOM - 1; y += 7)
            for (int x = LENS_LEFT + 1; x < LENS_RIGHT - 1; x += 5) {
                const std::uint8_t* want = pixelAt(image, LENS_LEFT + x % 100, LENS_TOP + y % 70);
                ASSERT_EQ(std::vector<int>(pixelAt(got, x, y), pixelAt(got, x, y) + 4), std::vector<int>(want, want + 4))
                    << x << ", " << y;
            }
        EXPECT_EQ(pixelAt(got, 40, 60)[1], 90) << "outside the lens";
    });
}

// The Highlighted Texture fill on the selected lens with one paper, the
// session's current texture then another: undo and redo, the picture read
// back by a new session and a forced replay give the first result. (On a
// picture on its own file the colour pass once composited against the
// tiles before the background pass, replacing it; a replay lays it over
// the background, up to 10 levels apart.)
TEST_F(FillRoadTest, AHighlightedTextureKeepsItsOwnPaperWhenTheSessionsTextureChanges) {
    colour_.setRGB(0.9f, 0.3f, 0.1f);
    makePapers(FALSE);
    RGB_COLOR background;
    background.setRGB(0.1f, 0.6f, 0.3f);
    const auto performFill = [&](PICTURE* picture) {
        selectALens(picture);
        ASSERT_FALSE(HasFatalFailure());
        auto* op = viewCachedObjectAs<TEXTURE_PAPER_OP>("TexturePaperOp");
        ASSERT_NE(op, nullptr);
        op->setEmboss(135, 3, 300, 1);
        op->setBackground(TRUE, &background);
        op->setSource(&colour_);
        op->setTexture(paper_.get());
        session_->setCurrentTexture(paper_.get());
        session_->performOnCurrentBred(op);
        op->setSource(nullptr);
        op->setTexture(nullptr);
        ASSERT_NO_FAILURE();
        // From now on the session's texture is the other paper.
        session_->setCurrentTexture(other_.get());
    };
    const FillBytes image = fillRoadImage();
    roadOf("highlighted texture", TEXTURE_PAPER_OP::CLASS_ID, performFill, [&](const FillBytes& got) {
        EXPECT_EQ(std::vector<int>(pixelAt(got, 40, 60), pixelAt(got, 40, 60) + 4),
                  std::vector<int>(pixelAt(image, 40, 60), pixelAt(image, 40, 60) + 4))
            << "outside the lens";
    });
}

}  // namespace
