// Previews of a picture on its own file (the source box around the
// selection, the store read and the pixels of the reduced copy, the
// selection mapped into the preview), the page-by-page refresh of the
// thumbnail, and the move of the picture's file within and across file
// systems, including a move whose copy fails.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/store/fast_raster.h"
#include "platform/file_io.h"
#include "stored_invert_op.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::int32_t PW = 400;
constexpr std::int32_t PH = 300;
const BBOX ALL(0, 0, PW - 1, PH - 1);

class PicturePreviewsTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        base_ = opaquePixels(std::size_t{PW} * PH, 23);
    }
    void TearDown() override {
        if (picture_ && picture_->viewSelection()) picture_->viewSelection()->setRegion(nullptr);
        if (picture_) picture_->close(FALSE);
        picture_.reset();
        StoredInvertPictureTest::TearDown();
    }
    // A 400 x 300 picture on file from the random base, in tiles of 64.
    void start(const std::string& name) {
        path_text_ = folder_ / name;
        VL_PATH path(path_text_.c_str());
        picture_ = std::make_unique<PICTURE>(&path, 0.0);
        StorePtr source(FAST_RASTER::make("test"));
        source->createBlank(PW, PH, RGBA8, 64, 64, 0);
        source->putPixelBuffer(RGBA8, ALL, reinterpret_cast<char*>(base_.data()), FALSE);
        picture_->setCurrentStoreInFile(TRUE);
        picture_->_create(0, 0, RGBA8, 72.0f, nullptr, source.get(), nullptr);
        ASSERT_NO_FAILURE();
    }
    void selectRegion(const BBOX& box) {
        RECTANGLE* shape = RECTANGLE::create(LONG_POINT(box.left, box.top), LONG_POINT(box.right, box.bottom));
        shapes_.emplace_back(shape);
        REGION* region = REGION::create(shape, "test");
        regions_.emplace_back(region);
        picture_->viewSelection()->setRegion(region, FALSE);
    }
    // The reduced copy a preview holds: every k-th pixel of the box, k the
    // least whole factor that fits the maxima.
    static Pixels reducedReference(const Pixels& full, std::int32_t full_width, const BBOX& box, std::int32_t max_w,
                                   std::int32_t max_h, std::int32_t* out_w, std::int32_t* out_h) {
        const std::int32_t w = box.viewWidth(), h = box.viewHeight();
        const std::int32_t k = std::max({(w + max_w - 1) / max_w, (h + max_h - 1) / max_h, 1});
        *out_w = std::max(w / k, 1);
        *out_h = std::max(h / k, 1);
        Pixels out;
        for (std::int32_t y = 0; y < *out_h; ++y)
            for (std::int32_t x = 0; x < *out_w; ++x)
                for (std::size_t b = 0; b < 4; ++b)
                    out.push_back(full[(static_cast<std::size_t>(box.top + y * k) * full_width + box.left + x * k) * 4 + b]);
        return out;
    }
    Pixels current() { return pixelsOf(picture_->viewCurrentStore(), RGBA8, ALL); }
    std::vector<std::string> scratchFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(parent_.path(), ec))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Pixels base_;
    std::string path_text_;
    std::unique_ptr<PICTURE> picture_;
    // The selection's regions and their shapes (only borrowed by them).
    std::vector<std::unique_ptr<RECTANGLE>> shapes_;
    std::vector<std::unique_ptr<REGION>> regions_;
};

// A region selection previews its source box from the current store: the
// box grown by the enlargement and clipped to the picture, the reduced
// pixels, and the selection mapped into the preview.
TEST_F(PicturePreviewsTest, ARegionSelectionPreviewsItsSourceBox) {
    start("region.vtl");
    ASSERT_NO_FATAL_FAILURE();
    addInvertingLens(*picture_, BBOX(150, 120, 300, 280));
    const Pixels shown = current();
    const std::vector<std::string> scratch_before = scratchFiles();
    struct CASE {
        BBOX selection;
        float enlargement;
        std::int32_t max_w, max_h;
        BBOX source, mapped;
    };
    const std::vector<CASE> cases = {
        // (200, 100, 199, 239) at 1.5 asks for (180, 50, 249, 259).
        {BBOX(200, 100, 199, 239), 1.5f, 512, 512, BBOX(180, 50, 249, 259), BBOX(20, 50, 149, 59)},
        {BBOX(200, 100, 199, 239), 1.0f, 512, 512, BBOX(200, 100, 199, 239), BBOX(0, 0, 99, 39)},
        {BBOX(200, 100, 199, 239), 1.5f, 50, 50, BBOX(180, 50, 249, 259), BBOX(4, 12, 36, 14)},
        // Near the corner the grown box is clipped to the picture.
        {BBOX(10, 350, 399, 60), 2.0f, 512, 512, BBOX(0, 300, 399, 111), BBOX(10, 50, 99, 60)},
        // Outside the picture: the whole picture.
        {BBOX(500, 450, 480, 520), 1.5f, 128, 128, ALL, BBOX(0, 0, 99, 74)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selection.top << "," << c.selection.left << " x "
                                        << c.enlargement << " within " << c.max_w);
        selectRegion(c.selection);
        ASSERT_EQ(picture_->viewSelection()->viewMode(), SELECTION_REGION);
        PIX_STORE* preview = nullptr;
        BBOX mapped, source;
        picture_->genPreviewPixStore(&preview, c.max_w, c.max_h, c.enlargement, &mapped, &source, FALSE);
        ASSERT_NO_FAILURE();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(mapped, c.mapped);
        std::int32_t w = 0, h = 0;
        const Pixels want = reducedReference(shown, PW, c.source, c.max_w, c.max_h, &w, &h);
        BBOX box;
        preview->viewBBox(&box);
        ASSERT_EQ(box, BBOX(0, 0, w - 1, h - 1));
        const Pixels got = pixelsOf(preview, RGBA8, box);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), w, h, 4, 0, true),
                                GOLDEN_VIEW::of(want.data(), w, h, 4, 0, true), 0, "preview"));
        picture_->releasePreviewPixStore(preview);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(scratchFiles(), scratch_before) << "the preview's scratch file goes with it";
    }
}

// Without a selection, on the base layer and outside fast mode, the preview
// is the thumbnail reduced; asking for the selection's place reads the
// current store instead, over the whole picture.
TEST_F(PicturePreviewsTest, NothingSelectedPreviewsTheThumbnailOrTheWholePicture) {
    start("none.vtl");
    ASSERT_NO_FATAL_FAILURE();
    PIX_STORE* thumbnail = nullptr;
    picture_->viewThumbNail(&thumbnail);
    ASSERT_NE(thumbnail, nullptr);
    BBOX thumb_box;
    thumbnail->viewBBox(&thumb_box);
    ASSERT_EQ(thumb_box, BBOX(0, 0, 99, 74));
    const Pixels thumb = pixelsOf(thumbnail, RGBA8, thumb_box);

    PIX_STORE* preview = nullptr;
    BBOX source;
    picture_->genPreviewPixStore(&preview, 50, 50, 1.0f, nullptr, &source, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(source, thumb_box);
    std::int32_t w = 0, h = 0;
    Pixels want = reducedReference(thumb, 100, thumb_box, 50, 50, &w, &h);
    BBOX box;
    preview->viewBBox(&box);
    ASSERT_EQ(box, BBOX(0, 0, w - 1, h - 1));
    EXPECT_EQ(pixelsOf(preview, RGBA8, box), want);
    picture_->releasePreviewPixStore(preview);

    BBOX mapped;
    picture_->genPreviewPixStore(&preview, 200, 200, 1.0f, &mapped, &source, FALSE);
    ASSERT_NO_FAILURE();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(source, ALL);
    EXPECT_EQ(mapped, BBOX(0, 0, 199, 149));
    want = reducedReference(current(), PW, ALL, 200, 200, &w, &h);
    preview->viewBBox(&box);
    EXPECT_EQ(pixelsOf(preview, RGBA8, box), want);
    picture_->releasePreviewPixStore(preview);
    EXPECT_NO_FAILURE();
}

// The thumbnail takes the changed pages one per call, in page order from
// after the last one taken; past the last it answers FALSE once, and a page
// changed later is found after the wrap-around.
TEST_F(PicturePreviewsTest, TheThumbnailRefreshTakesOnePagePerCallAndWrapsAround) {
    start("thumb.vtl");
    ASSERT_NO_FATAL_FAILURE();
    while (picture_->refreshThumbnailStep()) {
    }
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->refreshThumbnailStep());
    // Pages of 64 x 64, 7 columns: (row 2, column 3) is page 17, (row 3,
    // column 5) page 26, (row 0, column 1) page 1.
    auto editPage = [&](std::int32_t row, std::int32_t column, unsigned seed) {
        const BBOX box(row * 64, column * 64, column * 64 + 63, row * 64 + 63);
        Pixels bytes = opaquePixels(64 * 64, seed);
        picture_->viewCurrentStore()->putPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), FALSE);
    };
    editPage(3, 5, 1);
    editPage(2, 3, 2);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->refreshThumbnailStep());
    EXPECT_EQ(picture_->viewPreviewCacheSlot(), 17);
    editPage(0, 1, 3);  // before the slot: found after the wrap-around
    EXPECT_TRUE(picture_->refreshThumbnailStep());
    EXPECT_EQ(picture_->viewPreviewCacheSlot(), 26);
    EXPECT_TRUE(picture_->refreshThumbnailStep());
    EXPECT_EQ(picture_->viewPreviewCacheSlot(), 1);
    EXPECT_FALSE(picture_->refreshThumbnailStep());
    EXPECT_FALSE(picture_->refreshThumbnailStep());
    ASSERT_NO_FAILURE();
    // Every thumbnail pixel is the current store's pixel it samples (every
    // fourth of every fourth row).
    PIX_STORE* thumbnail = nullptr;
    picture_->viewThumbNail(&thumbnail);
    const Pixels full = current();
    std::int32_t w = 0, h = 0;
    const Pixels want = reducedReference(full, PW, ALL, 100, 75, &w, &h);
    EXPECT_EQ(pixelsOf(thumbnail, RGBA8, BBOX(0, 0, 99, 74)), want);
    // A page marked later is found again.
    editPage(4, 0, 4);
    EXPECT_TRUE(picture_->refreshThumbnailStep());
    EXPECT_EQ(picture_->viewPreviewCacheSlot(), 28);
    EXPECT_FALSE(picture_->refreshThumbnailStep());
}

// The file moves within its folder and onto another file system (copied,
// synced, the original deleted); the picture keeps working on the moved
// file: an edit saved after the move is read back from the new place. A move
// whose copy cannot be written is reported and the file stays.
TEST_F(PicturePreviewsTest, TheFileMovesWithinAndAcrossFileSystems) {
    struct stat here {}, there {};
    const bool other_device = ::stat(folder_.path().c_str(), &here) == 0 && ::stat("/dev/shm", &there) == 0 &&
                              here.st_dev != there.st_dev;
    if (!other_device) GTEST_SKIP() << "no second file system to move to";
    std::string far_text = "/dev/shm/glimmora-move-XXXXXX";
    ASSERT_NE(::mkdtemp(far_text.data()), nullptr);
    const std::filesystem::path far_parent(far_text);
    struct REMOVER {
        std::filesystem::path path;
        ~REMOVER() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } remover{far_parent};
    start("move.vtl");
    ASSERT_NO_FATAL_FAILURE();
    const BBOX first(20, 10, 150, 90), second(100, 200, 390, 290);
    addInvertingLens(*picture_, first);
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();

    // A failed copy: reported, the file where it was, the picture usable.
    const std::string failed_target = (far_parent / "failed.vtl").string();
    VL_PATH failed_path(failed_target.c_str());
    platform::setFailingWrite(1);
    picture_->moveFile(&failed_path);
    platform::setFailingWrite(0);
    EXPECT_EQ(statusCode(), OS_FILE_OPERATION_ERROR);
    clearError();
    EXPECT_TRUE(std::filesystem::exists(path_text_));
    EXPECT_FALSE(std::filesystem::exists(failed_target));

    const std::vector<std::string> targets = {folder_ / "renamed.vtl", (far_parent / "moved.vtl").string()};
    std::string at = path_text_;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        VL_PATH path(target.c_str());
        picture_->moveFile(&path);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(std::filesystem::exists(at));
        EXPECT_TRUE(std::filesystem::exists(target));
        at = target;
    }
    addInvertingLens(*picture_, second);
    picture_->revertToCurrent(TRUE);
    ASSERT_NO_FAILURE();
    Pixels want = base_;
    for (const BBOX& box : {first, second})
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                for (std::size_t b = 1; b < 4; ++b) {
                    std::uint8_t& byte = want[(static_cast<std::size_t>(y) * PW + x) * 4 + b];
                    byte = static_cast<std::uint8_t>(255 - byte);
                }
    picture_->close(FALSE);
    ASSERT_NO_FAILURE();
    picture_.reset();
    VL_PATH moved(at.c_str());
    PICTURE reopened(&moved, 0.0);
    reopened.open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    const Pixels got = pixelsOf(reopened.viewCurrentStore(), RGBA8, ALL);
    EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(got.data(), PW, PH, 4, 0, true),
                            GOLDEN_VIEW::of(want.data(), PW, PH, 4, 0, true), 0, "moved_file"));
    reopened.close(FALSE);
    EXPECT_NO_FAILURE();
}

// An operation given to selectGraphic is picked as the operation list picks
// it, and let go again; a lens goes into the selection and out again.
TEST_F(PicturePreviewsTest, SelectGraphicTakesOperationsAndLenses) {
    start("select.vtl");
    ASSERT_NO_FATAL_FAILURE();
    LENS* lens = addInvertingLens(*picture_, BBOX(20, 10, 150, 90));
    ASSERT_NE(lens, nullptr);
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    lens->viewOpList()->viewFirst(&member, &found);
    auto* op = dynamic_cast<BRED_OP*>(member);
    ASSERT_NE(op, nullptr);
    picture_->selectGraphic(op, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(picture_->viewSelectedOps(), std::vector<BRED_OP*>{op});
    EXPECT_EQ(picture_->viewSelection()->viewMode(), SELECTION_NONE) << "the op is not a selected object";
    picture_->selectGraphic(op, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->viewSelectedOps().empty());

    picture_->selectGraphic(lens, TRUE);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(picture_->viewSelection()->isLensSelected(lens));
    picture_->selectGraphic(lens, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(picture_->viewSelection()->isLensSelected(lens));
}

}  // namespace
