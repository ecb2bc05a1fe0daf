// The low-resolution reveal op: a press on a picture that is not the reveal
// target is refused and starts no stroke; modifier clicks go to the shared
// reveal-definition op; the limit box is where the displaced source and the
// target overlap; and a recorded copy keeps the source picture's path
// through a save and a reopen, so that its conversion copies the source
// pixels under its shape's box displaced by the offset, while a path record
// of the old 24-byte form reads as no source; the path of an offline copy
// leads to the full picture when it is open.
#include "engine/model/ops/low_res_reveal_op.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/brush_sources.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"

namespace {

using u8 = std::uint8_t;

class LowResRevealOpTest : public BredTest {
protected:
    void SetUp() override {
        BredTest::SetUp();
        *viewBrushSources() = BRUSH_SOURCES{};
        source_ = std::make_unique<PICTURE>(100, 100);
        source_bytes_ = randomBytes(100 * 100 * 4, 21);
        for (std::size_t i = 0; i < source_bytes_.size(); i += 4) source_bytes_[i] = 255;
        source_store_ = storeOf(100, 100, RGBA8, source_bytes_);
        source_->setDisplayStore(source_store_.get());
        target_store_ = storeOf(200, 150, RGBA8, std::vector<u8>(200 * 150 * 4, 255));
        picture_->setDisplayStore(target_store_.get());
        BRUSH_SOURCES::REVEAL_DEFINITION& reveal = viewBrushSources()->reveal;
        reveal.defined = TRUE;
        reveal.offset = LONG_POINT(10, -5);
        reveal.source = source_.get();
        reveal.target = picture_.get();
    }
    void TearDown() override {
        *viewBrushSources() = BRUSH_SOURCES{};
        // The cached pictures go with the session; the stores they show go
        // here.
        for (PICTURE* cached : cached_) cached->setDisplayStore(nullptr);
        if (file_) file_->close(FALSE);
        file_.reset();
        picture_->setDisplayStore(nullptr);
        source_->setDisplayStore(nullptr);
        source_.reset();
        source_store_.reset();
        target_store_.reset();
        BredTest::TearDown();
    }
    // A picture file of the session's picture cache at the path, showing the
    // store (the pixels of its file are not read: the op reads the store).
    PICTURE* cachedPicture(const std::string& path, std::uint32_t side, PIX_STORE* shown) {
        PICTURE_CACHE* cache = nullptr;
        session_->viewPictureCache(&cache);
        PICTURE* picture = nullptr;
        Boolean created = FALSE;
        if (cache) cache->getByPath(path.c_str(), &picture, &created);
        EXPECT_TRUE(created) << pending();
        if (!created) return nullptr;
        picture->create(side, side, RGBA8, 72.0f, nullptr);
        EXPECT_NO_FAILURE();
        picture->setDisplayStore(shown);
        cached_.push_back(picture);
        return picture;
    }
    std::vector<PICTURE*> cached_;
    std::unique_ptr<PICTURE> source_;
    std::vector<u8> source_bytes_;
    StorePtr source_store_;
    StorePtr target_store_;
    std::unique_ptr<PERS_OBJECT_FILE> file_;
};

TEST_F(LowResRevealOpTest, APressOnAnotherPictureIsRefusedAndStartsNoStroke) {
    PICTURE other(50, 50);
    BRED other_bred(&other);
    LOW_RES_REVEAL_OP op;
    DOWN_EVENT press;
    press.position = FLOAT_POINT(20.0f, 20.0f);
    Boolean done = FALSE;
    op.handleEvent(press, &other_bred, &done);
    EXPECT_EQ(statusCode(), -44603);
    EXPECT_STREQ(statusMessage(), "Please select the reveal picture first");
    EXPECT_STREQ(statusLocation(), "LOW_RES_REVEAL_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )");
    clearError();
    EXPECT_TRUE(done);
    EXPECT_EQ(op.viewShape(), nullptr) << "no stroke started";
    op._releaseData();
}

// Through the brush (the low byte of the stored offset's flag word set) the
// stroke shape takes the tool's value as its subsample factor at the press;
// without the brush, or with no value given, the stroke keeps its own.
TEST_F(LowResRevealOpTest, ThroughTheBrushTheStrokeTakesTheToolsSampling) {
    struct CASE {
        std::int16_t flag;
        std::int32_t value;
        std::int16_t factor;
        Boolean brush;
    };
    const CASE cases[] = {{0x0001, 4, 4, TRUE}, {0x0101, 2, 2, TRUE}, {0x0100, 4, 1, FALSE}, {0x0001, 0, 1, TRUE}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " value " << c.value);
        LOW_RES_REVEAL_OP op;
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
        std::unique_ptr<GEOM_COMP> stroke(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(30, 30)));
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, stroke.get());
        LONG_POINT offset(10, -5);
        offset.flag = c.flag;
        op.setOffset(offset);
        op.hookWithValue(c.value);
        ASSERT_EQ(stroke->viewSubsampleFactor(), 1);
        DOWN_EVENT press;
        press.position = FLOAT_POINT(20.0f, 20.0f);
        Boolean done = FALSE;
        op.handleEvent(press, bred_.get(), &done);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(stroke->viewSubsampleFactor(), c.factor);
        EXPECT_EQ(op.viewSourceBrushMode(), c.brush);
        UP_EVENT release;
        release.position = press.position;
        op.handleEvent(release, &done);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(op.viewSourceBrushMode()) << "the release clears the brush mode";
        op._releaseData();
        op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
        op.setLinkAt(GRAPHIST_GI_OP::SHAPE_LINK, nullptr);
    }
}

// Every low-resolution reveal op hands modifier clicks to one
// reveal-definition op (never recorded, kind 59); choosing the tool runs
// BRED_OP's refresh on that op, which changes nothing, and leaving it does
// nothing either.
TEST_F(LowResRevealOpTest, ModifierClicksGoToTheSharedRevealDefinitionOp) {
    LOW_RES_REVEAL_OP op, other;
    BRED_OP* define = op.viewAlternateOp();
    ASSERT_NE(define, &op);
    EXPECT_EQ(define, other.viewAlternateOp());
    EXPECT_EQ(define->viewKind(), 59);
    EXPECT_FALSE(define->isRecordable());
    EXPECT_EQ(define->viewAlternateOp(), define);
    op.refreshRegionLayer();
    op.releaseTool();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(define->viewPicture(), nullptr) << "the refresh of an op not recorded takes no picture";
}

TEST_F(LowResRevealOpTest, TheLimitBoxIsWhereTheDisplacedSourceMeetsTheTarget) {
    LOW_RES_REVEAL_OP op;
    op.setPicture(picture_.get());
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    op._acqData();
    ASSERT_NO_FAILURE();
    BBOX box;
    op.getLimitBBox(LONG_POINT(0, 0), box);
    EXPECT_EQ(box, BBOX(0, 10, 109, 94));
    LONG_POINT offset;
    op.getOffset(LONG_POINT(3, 3), offset);
    EXPECT_EQ(op.viewOffset().x, 10);
    EXPECT_EQ(op.viewOffset().y, -5);
    PIX_STORE* store = nullptr;
    op.getSrcPixStore(&store);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(store, source_store_.get());
    op._releaseData();
    op.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
}

// The recorded copy keeps the source's path text; written, committed,
// closed and loaded again, its conversion opens the source by that path and
// copies the pixels of the shape's box displaced by minus the offset.
TEST_F(LowResRevealOpTest, AfterASaveAndReopenTheRemapCopiesTheDisplacedSourcePixels) {
    const std::string source_path = (std::filesystem::path(parent_.path()) / "source.pic").string();
    PICTURE* cached_source = cachedPicture(source_path, 100, source_store_.get());
    ASSERT_NE(cached_source, nullptr);
    viewBrushSources()->reveal.source = cached_source;
    LOW_RES_REVEAL_OP live;
    live.setPicture(picture_.get());
    live.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, GRAPHIST_GI_OP::viewDefaultFillInterp());
    live.setLinkAt(RASTER_OP::CLIP_SHAPE_LINK, RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 45)));
    live._acqData();
    LONG_POINT offset;
    live.getOffset(LONG_POINT(0, 0), offset);
    BRED_OP* out = nullptr;
    Boolean made = FALSE;
    live.duplicate(nullptr, &out, &made);
    ASSERT_NO_FAILURE();
    live._releaseData();
    live.setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);
    auto* copy = dynamic_cast<LOW_RES_REVEAL_OP*>(out);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewSourcePath(), source_path);
    // Without a brush the area shape's own box is the area.
    if (GEOM_INTERP* brush = copy->viewBrush(); brush && brush != GRAPHIST_GI_OP::viewDefaultFillInterp())
        delete brush;
    copy->setLinkAt(GRAPHIST_GI_OP::BRUSH_LINK, nullptr);

    VL_PATH path((std::filesystem::path(parent_.path()) / "reveal.q418").c_str());
    path.setCompressionMode(1);
    std::int32_t id = 0;
    {
        PERS_OBJECT_FILE file(&path);
        createObjectFile(file);
        file.addObject(copy);
        file.commit();
        ASSERT_NO_FAILURE();
        id = copy->viewId();
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
    file_ = std::make_unique<PERS_OBJECT_FILE>(&path);
    file_->open(FALSE);
    PERS_OBJECT* object = nullptr;
    file_->viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<LOW_RES_REVEAL_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewSourcePath(), source_path);
    ASSERT_NE(loaded->viewAreaShape(), nullptr);
    BBOX box;
    loaded->viewAreaShape()->viewBBox(box);

    BRED_OP* converted = nullptr;
    loaded->_remap(picture_.get(), nullptr, &converted);
    ASSERT_NO_FAILURE();
    std::unique_ptr<BRED_OP> owned(converted);
    auto* reveal = dynamic_cast<RASTER_OP*>(converted);
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->viewClassId(), 54);
    EXPECT_EQ(reveal->viewKind(), 8);
    ASSERT_NE(reveal->viewRaster(), nullptr);
    int w = 0, h = 0;
    const std::vector<u8> got = pixelsOf(reveal->viewRaster(), RGBA8, &w, &h);
    ASSERT_EQ(w, box.right - box.left + 1);
    ASSERT_EQ(h, box.bottom - box.top + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int sx = box.left - 10 + x, sy = box.top + 5 + y;
            ASSERT_EQ(std::vector<u8>(&got[(y * w + x) * 4], &got[(y * w + x) * 4] + 4),
                      std::vector<u8>(&source_bytes_[(sy * 100 + sx) * 4], &source_bytes_[(sy * 100 + sx) * 4] + 4))
                << x << "," << y;
        }
    }

    // The path record of the old form (one 24-byte element) reads as no
    // source: the conversion reports the source missing.
    auto* old = new PERSD_ARRAY(24, 1, ImplConstr::detached(PERSD_ARRAY::CLASS_ID, PERSD_ARRAY::BODY_SIZE,
                                                             PERSD_ARRAY::LINK_SIZE));
    LOW_RES_REVEAL_OP recorded;
    recorded.setLinksOwned(TRUE);
    recorded.setLinkAt(LOW_RES_REVEAL_OP::SOURCE_PATH_LINK, old);
    recorded.setAreaShape(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(60, 45)));
    EXPECT_EQ(recorded.viewSourcePath(), "");
    BRED_OP* none = nullptr;
    recorded._remap(picture_.get(), nullptr, &none);
    EXPECT_EQ(statusCode(), -44604);
    EXPECT_STREQ(statusMessage(), "The reveal source picture cannot be found");
    clearError();
    EXPECT_EQ(none, nullptr);
}

// A source path of an offline copy leads the conversion to the full
// picture when that one is open: its pixels, not the reduced copy's, go
// into the reveal op.
TEST_F(LowResRevealOpTest, TheConversionTakesTheFullPictureOfAnOfflineSourcePath) {
    const std::string full_path = (std::filesystem::path(parent_.path()) / "source.pic").string();
    StorePtr reduced_store = storeOf(50, 50, RGBA8, std::vector<u8>(50 * 50 * 4, 7));
    PICTURE* reduced = cachedPicture(full_path + OFFLINE_SUFFIX, 50, reduced_store.get());
    ASSERT_NE(reduced, nullptr);
    LOW_RES_REVEAL_OP recorded;
    recorded.setLinksOwned(TRUE);
    recorded.setSourcePath(full_path + OFFLINE_SUFFIX);
    recorded.setAreaShape(RECTANGLE::create(LONG_POINT(30, 20), LONG_POINT(40, 30)));
    recorded.setOffset(LONG_POINT(10, -5));
    const auto convertedPixels = [&]() {
        BRED_OP* out = nullptr;
        recorded._remap(picture_.get(), nullptr, &out);
        EXPECT_NO_FAILURE();
        std::unique_ptr<BRED_OP> owned(out);
        auto* reveal = dynamic_cast<RASTER_OP*>(out);
        int w = 0, h = 0;
        return reveal && reveal->viewRaster() ? pixelsOf(reveal->viewRaster(), RGBA8, &w, &h) : std::vector<u8>();
    };
    const std::vector<u8> from_reduced = convertedPixels();
    ASSERT_FALSE(from_reduced.empty());
    std::vector<u8> sevens(from_reduced.size(), 7);
    for (std::size_t i = 0; i < sevens.size(); i += 4) sevens[i] = 255;  // copied at full opacity
    EXPECT_EQ(from_reduced, sevens) << "only the reduced copy is open";
    ASSERT_NE(cachedPicture(full_path, 100, source_store_.get()), nullptr);
    const std::vector<u8> from_full = convertedPixels();
    ASSERT_EQ(from_full.size(), from_reduced.size());
    EXPECT_EQ(std::vector<u8>(from_full.begin(), from_full.begin() + 4),
              std::vector<u8>(&source_bytes_[(25 * 100 + 20) * 4], &source_bytes_[(25 * 100 + 20) * 4] + 4));
    reduced->setDisplayStore(nullptr);
}

}  // namespace
