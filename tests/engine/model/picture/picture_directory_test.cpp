// The session's picture folder and the whole-picture copies made in it: a
// picture resized or rotated into a new file of the folder, compared pixel
// for pixel with references, read back from the file by another process,
// and made the current picture; sizes and names that must be refused before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/pixels/color/color.h"
#include "engine/model/picture/picture_root.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store_list.h"
#include "engine/pixels/store/raster_file.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

// Gives each test one random source picture, the session's picture folder and a way to compare the
// results. A test builds the source with sourcePicture(), gets the folder from folder(), and calls
// a copy method with a name from uniqueName(). Those methods return nothing, so the copy is
// fetched through current(). Its pixels are then compared with an expected byte vector derived
// from source_bytes_, and checkFileInChild() does the same for the file on disk.
class PictureDirectoryTest : public SessionScratchTest {
protected:
    // The source goes before the session (its file's pages are the
    // session's).
    void TearDown() override {
        // The picture was given a bare pointer to the store, so it is destroyed while the store
        // still exists.
        source_.reset();
        source_store_.reset();
        SessionScratchTest::TearDown();
    }
    // A picture showing a w x h store of the type with random pixels, the
    // session's current picture.
    PICTURE* sourcePicture(int w, int h, Otype type, unsigned seed) {
        // Opaque: a picture file keeps its pixels opaque.
        source_bytes_ = randomBytes(static_cast<std::size_t>(w * h) * pixBytesPerPixel[type], seed);
        // Byte 0 of a pixel is its alpha: opaque red is 255, 255, 0, 0 in RGBA8. Stepping by the
        // pixel size sets bytes 0, 4, 8 and so on there and leaves the random colour bytes alone.
        // Without this the source could not equal what a file gives back.
        for (std::size_t i = 0; i < source_bytes_.size(); i += pixBytesPerPixel[type]) source_bytes_[i] = 255;
        // The store is filled from source_bytes_, which stays behind as the reference that tests
        // derive their expected pixels from.
        source_store_ = storeOf(w, h, type, source_bytes_);
        source_ = std::make_unique<PICTURE>(w, h);
        source_->setDisplayStore(source_store_.get());
        session_->setCurrentPicture(source_.get());
        return source_.get();
    }
    // Returns the session's own directory object, which the caller must not delete. On failure the
    // expectation prints the pending status and null is returned, so a test that goes on to use
    // the result asserts it first.
    PICTURE_DIRECTORY* folder() {
        PICTURE_DIRECTORY* dir = nullptr;
        session_->viewCurrentPicDir(&dir);
        EXPECT_NE(dir, nullptr) << pending();
        return dir;
    }
    // A new "pic_" name of the folder (the unique-name service's).
    std::string uniqueName(PICTURE_DIRECTORY* dir) {
        // The service also creates an empty file under the name it hands out, which reserves the
        // name on disk. Tests that compare folder listings depend on that file being replaced by a
        // copy or removed by a refusal.
        char name[64] = "";
        OS_FILE::genUniqueName(dir->viewPath(), name, sizeof name, "pic_");
        EXPECT_NO_FAILURE();
        return name;
    }
    // The variable starts as null, so null comes back when the session has no current picture to
    // give.
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }
    // The resolution a copy's stores carry.
    static float resolutionOf(PICTURE* picture) {
        float resolution = 0.0f;
        picture->viewResolution(&resolution);
        return resolution;
    }
    // The pixels, type and resolution the picture file at the path holds,
    // read by another process; the child's exit code says what differed.
    int checkFileInChild(const std::string& path, Otype type, int w, int h, const Bytes& expected, float resolution) {
        // Reading in a child means that pictures and pages already held by this process cannot
        // answer for the file. The codes are 2 for a failed open, 3 for a wrong kind, 4 for no
        // full store, 5 for the resolution, 6 for the pixel type, 7 for pixels or size, 8 for a
        // failed close and 0 for a match. A grey file never yields 4 to 7, so a 0 for it tells
        // nothing about size, pixels or resolution.
        return runInChild([&] {
            if (!theSession) new SESSION;  // the child's own, for a file read after the session ended
            VL_PATH p(path.c_str());
            // The folder's own path has compression mode 0, which the first folder test checks, so
            // the reading side uses the same mode.
            p.setCompressionMode(0);
            PICTURE picture(&p, 0.0);
            // A grey picture is read back for its kind only (its pixels are
            // compared in this process): opening its stores for display
            // needs region-layer routines of its type.
            const bool pixels = type == RGBA8;
            picture.open(TRUE, pixels ? FALSE : TRUE);
            if (statusFailed()) {
                std::fprintf(stderr, "child: %s\n", pending().c_str());
                return 2;
            }
            // Seven letters and the closing NUL fill the eight bytes exactly, so strcmp finds its
            // terminator inside the array. A buffer left at zero compares unequal and gives code
            // 3.
            char kind[8] = {};
            picture.readApplHeader(0, 8, kind);
            if (std::strcmp(kind, "PICTURE") != 0) return 3;
            if (!pixels) {
                picture.close(TRUE);
                return statusFailed() ? 8 : 0;
            }
            PIX_STORE* full = picture.viewFullStore();
            if (statusFailed() || !full) return 4;
            float stored = 0.0f;
            full->viewResolution(&stored);
            if (stored != resolution) return 5;
            Otype stored_type = 0;
            full->viewPixelType(&stored_type);
            if (stored_type != type) return 6;
            int rw = 0, rh = 0;
            // The order of the operands matters: || evaluates from left to right, so pixelsOf()
            // has filled rw and rh before they are compared.
            if (pixelsOf(full, type, &rw, &rh) != expected || rw != w || rh != h) return 7;
            picture.close(TRUE);
            return statusFailed() ? 8 : 0;
        });
    }

    // Plain memory, independent of store and session, so a test can still build its expected
    // pixels after both are gone.
    Bytes source_bytes_;
    StorePtr source_store_;
    std::unique_ptr<PICTURE> source_;
};

// The same pointer must come back from a second request. When the session is deleted by hand, the
// directory and the scratch folder around it must both disappear.
TEST_F(PictureDirectoryTest, ThePictureFolderIsMadeOnceInTheScratchFolderAndGoesWithTheSession) {
    PICTURE_DIRECTORY* dir = folder();
    ASSERT_NE(dir, nullptr);
    const std::string path = dir->viewPath()->viewString();
    EXPECT_EQ(path, scratchFolder() + "picture_folder/");
    EXPECT_EQ(dir->viewPath()->viewCompressionMode(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(folder(), dir);
    // A picture made in it; the session deletes the picture, the file and
    // the folder when it ends.
    PICTURE* source = sourcePicture(8, 6, RGBA8, 1);
    dir->rotatePicture(source, 90, uniqueName(dir).c_str());
    ASSERT_NO_FAILURE();
    PICTURE* cached = nullptr;
    Boolean found = FALSE;
    // The cache is keyed by file path. The conditional keeps a missing current picture from being
    // passed to filePathOf(); the lookup then fails the expectation.
    pictureCacheOfSession()->find(current() ? PICTURE_CACHE::filePathOf(current()).c_str() : "", &cached, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(cached, current());
    // The session ends inside this test, so the order of TearDown() is repeated here: picture,
    // store, session.
    source_.reset();
    source_store_.reset();
    // Copied while the session is alive, because the check that uses it comes after the deletion.
    // The folder path above is a string copy for the same reason.
    const std::string scratch = scratchFolder();
    delete session_;
    // TearDown() still runs after the test body and must not find a pointer to the deleted
    // session.
    session_ = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST_F(PictureDirectoryTest, ThePictureFolderUnderAGivenParentKeepsItsFiles) {
    TempFolder parent;
    // The parent has to be set before the first folder() call, since that request is what makes
    // the directory.
    session_->setPictureFolderParent(parent.path());
    PICTURE_DIRECTORY* dir = folder();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir->viewPath()->viewString()), parent.path() + "picture_folder/");
    PICTURE* source = sourcePicture(5, 3, RGBA8, 2);
    const std::string name = uniqueName(dir);
    dir->rotatePicture(source, 180, name.c_str());
    ASSERT_NO_FAILURE();
    source_.reset();
    source_store_.reset();
    delete session_;
    session_ = nullptr;
    Bytes expected;  // a half turn reverses the order of the pixels
    // The 5 x 3 source has 15 pixels in 60 bytes. The first pass copies bytes 56 to 59, the last
    // one bytes 0 to 3. The index is unsigned, and the test i >= 4 stops it at 0 before it could
    // wrap around.
    for (std::size_t i = source_bytes_.size(); i >= 4; i -= 4)
        expected.insert(expected.end(), source_bytes_.begin() + std::ptrdiff_t(i - 4), source_bytes_.begin() + std::ptrdiff_t(i));
    // The session is already deleted, so the child creates its own before it opens the file. A
    // result of 0 shows that the copy outlived the session complete with pixels and resolution.
    EXPECT_EQ(checkFileInChild(parent.path() + "picture_folder/" + name, RGBA8, 5, 3, expected, 72.0f), 0);
}

// Two failures with different codes: no place to put the answer, and a parent directory whose own
// parent does not exist.
TEST_F(PictureDirectoryTest, FolderFailuresAreReportedAndLeaveNoDirectory) {
    session_->viewCurrentPicDir(nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    session_->setPictureFolderParent(parent_.path() + "missing/deeper/");
    // A deliberately non-null start value, never dereferenced. Only with it does the null check
    // below prove that the failed call cleared the result.
    PICTURE_DIRECTORY* dir = reinterpret_cast<PICTURE_DIRECTORY*>(&session_);
    session_->viewCurrentPicDir(&dir);
    EXPECT_EQ(takeCode(), OS_FILE_DIRECTORY_ERROR);
    EXPECT_EQ(dir, nullptr);
}

// The copy must equal, byte for byte, what the store's own scale makes of the same source. Type,
// size, resolution and file are checked as well, and the source must keep its pixels.
TEST_F(PictureDirectoryTest, ResizedCopiesMatchTheStoresScaleAndBecomeCurrentPicturesInTheirOwnFiles) {
    struct CASE {
        Otype type;
        int w, h;     // source
        int nw, nh;   // asked
    };
    // The sides are doubled, halved, or in the last row treated differently: 36 to 72 is a factor
    // of 2 and 22 to 11 a factor of 0.5, so exchanged factors would show.
    const CASE cases[] = {
        {RGBA8, 21, 13, 42, 26}, {RGBA8, 36, 22, 18, 11}, {GRAYA8, 21, 13, 42, 26}, {GRAYA8, 36, 22, 18, 11},
        {RGBA8, 36, 22, 72, 11},  // the sides scaled apart
    };
    unsigned seed = 10;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
        PICTURE* source = sourcePicture(c.w, c.h, c.type, ++seed);
        PICTURE_DIRECTORY* dir = folder();
        const std::string name = uniqueName(dir);
        EXPECT_NE(name.find("pic_"), std::string::npos);
        dir->resizePicture(source, c.nw, c.nh, 150, name.c_str());
        ASSERT_NO_FAILURE();
        // The reference: the store's own scale by the same factors.
        StorePtr reference(FAST_RASTER::make("test"));
        // The quotient is taken in double and narrowed once. Every factor in the table is 2 or
        // 0.5, which float holds exactly, so rounding cannot cause a difference between reference
        // and copy.
        source_store_->scale(static_cast<float>(static_cast<double>(c.nw) / c.w),
                             static_cast<float>(static_cast<double>(c.nh) / c.h), reference.get(), 0, nullptr);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const Bytes expected = pixelsOf(reference.get(), c.type, &rw, &rh);
        // If the reference itself missed the size asked, comparing its bytes with the copy would
        // mean nothing, so the test stops here.
        ASSERT_EQ(rw, c.nw);
        ASSERT_EQ(rh, c.nh);

        PICTURE* made = current();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made, source);
        std::int32_t pw = 0, ph = 0;
        made->viewSize(&pw, &ph);
        EXPECT_EQ(pw, c.nw);
        EXPECT_EQ(ph, c.nh);
        EXPECT_EQ(made->viewPixelType(), c.type);
        EXPECT_EQ(resolutionOf(made), 150.0f);
        int mw = 0, mh = 0;
        EXPECT_EQ(pixelsOf(made->viewCurrentStore(), c.type, &mw, &mh), expected);
        EXPECT_TRUE(made->isDiscardOnClose());
        const std::string path = std::string(dir->viewPath()->viewString()) + name;
        // The copy is still the current picture of this process, so its file must hold all pixels
        // without waiting for a close.
        EXPECT_EQ(checkFileInChild(path, c.type, c.nw, c.nh, expected, 150.0f), 0);
        // The source is untouched.
        int sw = 0, sh = 0;
        EXPECT_EQ(pixelsOf(source_store_.get(), c.type, &sw, &sh), source_bytes_);
    }
    EXPECT_TRUE(session_->viewAdoptedPictures().empty()) << "the copies are the cache's";
}

TEST_F(PictureDirectoryTest, ASideWithinOnePercentOfItsSizeStillGetsTheSizeAsked) {
    // The store's scale leaves a factor within 0.01 of 1 alone; the copy has
    // the size asked all the same.
    PICTURE* source = sourcePicture(100, 4, RGBA8, 3);
    PICTURE_DIRECTORY* dir = folder();
    // The width factor is 101 / 100 = 1.01, while the height doubles from 4 to 8. Box edges are
    // inclusive, so 101 x 8 pixels read as right 100 and bottom 7.
    dir->resizePicture(source, 101, 8, 72, uniqueName(dir).c_str());
    ASSERT_NO_FAILURE();
    BBOX box;
    current()->viewCurrentStore()->viewBBox(&box);
    EXPECT_EQ(box, BBOX(0, 0, 100, 7));
    EXPECT_EQ(resolutionOf(current()), 72.0f);
    // Smaller by less than 1 %, from the copy, at 300 dots per inch; then
    // again with no resolution given, which keeps the copy's.
    dir->resizePicture(current(), 100, 8, 300, uniqueName(dir).c_str());
    ASSERT_NO_FAILURE();
    current()->viewCurrentStore()->viewBBox(&box);
    EXPECT_EQ(box, BBOX(0, 0, 99, 7));
    // The source here is the copy just made at 300. A result of 72, the resolution of the first
    // copy, would show that the value was not taken from the picture passed in.
    dir->resizePicture(current(), 99, 8, 0, uniqueName(dir).c_str());
    ASSERT_NO_FAILURE();
    current()->viewCurrentStore()->viewBBox(&box);
    EXPECT_EQ(box, BBOX(0, 0, 98, 7));
    EXPECT_EQ(resolutionOf(current()), 300.0f);
}

// The sides differ, so a result with width and height exchanged by mistake is caught. The angles
// beyond one turn and the negative ones share their mapping with a plain turn: 450 acts as 90, -90
// as 270 and -540 as 180.
TEST_F(PictureDirectoryTest, QuarterAndHalfTurnsMoveWholePixels) {
    constexpr int W = 19, H = 11;
    struct CASE {
        long degrees;
        int rw, rh;
        int (*x)(int x, int y);  // result place of source pixel (x, y)
        int (*y)(int x, int y);
    };
    // Counterclockwise on screen: a quarter turn takes the top-left pixel
    // to the bottom-left.
    const CASE cases[] = {
        {90, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},
        {450, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},
        {180, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
        {270, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},
        {-90, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},
        {-540, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
    };
    unsigned seed = 40;
    for (const Otype type : {RGBA8, GRAYA8}) {
        const std::size_t B = pixBytesPerPixel[type];
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " " << c.degrees);
            PICTURE* source = sourcePicture(W, H, type, ++seed);
            PICTURE_DIRECTORY* dir = folder();
            const std::string name = uniqueName(dir);
            dir->rotatePicture(source, c.degrees, name.c_str());
            ASSERT_NO_FAILURE();
            Bytes expected(source_bytes_.size());
            // The target offset uses the width of the result, not of the source. For 90 degrees
            // pixel (0, 0) goes to (0, 18), which is pixel 18 * 11 + 0 = 198 of the 11 x 19
            // result. Each mapping is one to one, so every expected byte gets written.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    std::memcpy(&expected[(static_cast<std::size_t>(c.y(x, y)) * c.rw + c.x(x, y)) * B],
                                &source_bytes_[(static_cast<std::size_t>(y) * W + x) * B], B);
            PICTURE* made = current();
            ASSERT_NE(made, source);
            int rw = 0, rh = 0;
            EXPECT_EQ(pixelsOf(made->viewCurrentStore(), type, &rw, &rh), expected);
            EXPECT_EQ(rw, c.rw);
            EXPECT_EQ(rh, c.rh);
            // A rotation takes no resolution argument; the copy is expected to carry 72.
            EXPECT_EQ(resolutionOf(made), 72.0f);
            const std::string path = std::string(dir->viewPath()->viewString()) + name;
            EXPECT_EQ(checkFileInChild(path, type, c.rw, c.rh, expected, 72.0f), 0);
        }
    }
}

// Covers a box inside the picture, one reaching past the right and bottom edges, one reaching past
// the top and left edges, and the whole picture.
TEST_F(PictureDirectoryTest, CroppedCopiesHoldThePixelsOfTheBoxClippedToThePicture) {
    constexpr int W = 21, H = 13;
    // Boxes as (top, left, right, bottom).
    const BBOX boxes[] = {BBOX(2, 3, 17, 12), BBOX(10, 15, 40, 40), BBOX(-5, -5, 0, 0), BBOX(0, 0, W - 1, H - 1)};
    unsigned seed = 60;
    for (const Otype type : {RGBA8, GRAYA8}) {
        const std::size_t B = pixBytesPerPixel[type];
        for (const BBOX& box : boxes) {
            SCOPED_TRACE(testing::Message() << type << " " << box.left << "," << box.top << "," << box.right << ","
                                            << box.bottom);
            PICTURE* source = sourcePicture(W, H, type, ++seed);
            PICTURE_DIRECTORY* dir = folder();
            const std::string name = uniqueName(dir);
            dir->cropPicture(source, box, name.c_str());
            ASSERT_NO_FAILURE();
            // Clipping with inclusive edges. The box with left 15, top 10 and both far edges at 40
            // becomes 20 - 15 + 1 = 6 columns and 12 - 10 + 1 = 3 rows. The one from -5 to 0
            // leaves the single pixel (0, 0).
            const int left = std::max(box.left, 0), top = std::max(box.top, 0);
            const int cw = std::min(box.right, W - 1) - left + 1, ch = std::min(box.bottom, H - 1) - top + 1;
            Bytes expected;
            for (int y = top; y < top + ch; ++y)
                expected.insert(expected.end(), source_bytes_.begin() + (static_cast<std::ptrdiff_t>(y) * W + left) * B,
                                source_bytes_.begin() + (static_cast<std::ptrdiff_t>(y) * W + left + cw) * B);
            PICTURE* made = current();
            ASSERT_NE(made, source);
            int rw = 0, rh = 0;
            EXPECT_EQ(pixelsOf(made->viewCurrentStore(), type, &rw, &rh), expected);
            EXPECT_EQ(rw, cw);
            EXPECT_EQ(rh, ch);
            const std::string path = std::string(dir->viewPath()->viewString()) + name;
            EXPECT_EQ(checkFileInChild(path, type, cw, ch, expected, 72.0f), 0);
        }
    }
    // A box beside the picture holds nothing: refused, nothing written.
    PICTURE* source = sourcePicture(W, H, RGBA8, 1);
    PICTURE_DIRECTORY* dir = folder();
    // Taken after the folder exists and already holds the earlier copies, so any difference later
    // comes from the refused call alone.
    const std::vector<std::string> before = namesIn(dir->viewPath()->viewString());
    // The left edge is 21, one past the last column 20, so clipping leaves no column at all.
    dir->cropPicture(source, BBOX(0, W, W + 5, 5), "pic_outside");
    EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE);
    EXPECT_EQ(namesIn(dir->viewPath()->viewString()), before);
    // sourcePicture() made the source current, and a refused copy must not take its place.
    EXPECT_EQ(current(), source);
}

TEST_F(PictureDirectoryTest, ANewCanvasHoldsThePictureAtItsPositionOverTheBackgroundColour) {
    // The canvas's top-left corner at (x, y) of the picture: each canvas
    // pixel (cx, cy) shows the picture's (cx + x, cy + y) where that lies in
    // the picture, else the background colour (red here).
    constexpr int W = 19, H = 11;
    // In turn: the same canvas, a margin on all sides, a cut from the inside, a mixed case and no
    // overlap. In the mixed case, 30 x 4 at (-6, 8), canvas columns 6 to 24 show the picture, rows
    // 0 to 2 show its rows 8 to 10, and row 3 is background.
    const struct {
        long width, height, x, y;
    } cases[] = {{W, H, 0, 0}, {W + 8, H + 6, -4, -3}, {10, 6, 5, 2}, {30, 4, -6, 8}, {5, 5, W + 2, 0}};
    RGB_COLOR background;
    background.setRGB(1.0f, 0.0f, 0.0f);
    session_->setBackgroundColor(&background);
    unsigned seed = 80;
    for (const Otype type : {RGBA8, GRAYA8}) {
        const std::size_t B = pixBytesPerPixel[type];
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << type << " " << c.width << "x" << c.height << " at " << c.x << ","
                                            << c.y);
            PICTURE* source = sourcePicture(W, H, type, ++seed);
            // The background as the type stores it: one pixel of a 1 x 1
            // canvas lying beside the picture.
            PICTURE_DIRECTORY* dir = folder();
            // The point (24, 16) lies outside the 19 x 11 picture, so the one canvas pixel can
            // only be background. This gives the stored bytes for both types without the test
            // converting the colour to grey itself.
            const LONG_POINT beside(W + 5, H + 5);
            dir->resizeCanvas(source, 1, 1, &beside, uniqueName(dir).c_str());
            ASSERT_NO_FAILURE();
            const Bytes fill = pixelsOf(current()->viewCurrentStore(), type, BBOX(0, 0, 0, 0));
            ASSERT_EQ(fill.size(), B);
            // The probe made its 1 x 1 copy the current picture. With the source put back, the
            // later check that the current picture differs from it really proves that the second
            // call made a new one.
            theSession->setCurrentPicture(source);
            const std::string name = uniqueName(dir);
            const LONG_POINT at(static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y));
            dir->resizeCanvas(source, c.width, c.height, &at, name.c_str());
            ASSERT_NO_FAILURE();
            Bytes expected;
            // Rows are the outer loop so that the bytes come out in the order pixelsOf() returns
            // them. On the 27 x 17 canvas at (-4, -3), canvas pixel (4, 3) is the first to show
            // the picture, at its (0, 0).
            for (long cy = 0; cy < c.height; ++cy)
                for (long cx = 0; cx < c.width; ++cx) {
                    const long px = cx + c.x, py = cy + c.y;
                    if (px >= 0 && px < W && py >= 0 && py < H) {
                        const auto from = source_bytes_.begin() + static_cast<std::ptrdiff_t>((py * W + px) * B);
                        expected.insert(expected.end(), from, from + static_cast<std::ptrdiff_t>(B));
                    } else {
                        expected.insert(expected.end(), fill.begin(), fill.end());
                    }
                }
            PICTURE* made = current();
            ASSERT_NE(made, source);
            int rw = 0, rh = 0;
            EXPECT_EQ(pixelsOf(made->viewCurrentStore(), type, &rw, &rh), expected);
            EXPECT_EQ(rw, c.width);
            EXPECT_EQ(rh, c.height);
            const std::string path = std::string(dir->viewPath()->viewString()) + name;
            EXPECT_EQ(checkFileInChild(path, type, static_cast<int>(c.width), static_cast<int>(c.height), expected,
                                       72.0f),
                      0);
        }
    }
    // A canvas below one pixel, or no position: refused, nothing written.
    PICTURE* source = sourcePicture(W, H, RGBA8, 2);
    PICTURE_DIRECTORY* dir = folder();
    const std::vector<std::string> before = namesIn(dir->viewPath()->viewString());
    const LONG_POINT origin(0, 0);
    dir->resizeCanvas(source, 0, 5, &origin, "pic_no_width");
    EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE);
    // Only the presence of a failure is tested here, not a particular code.
    dir->resizeCanvas(source, 5, 5, nullptr, "pic_no_position");
    EXPECT_NE(takeCode(), 0);
    EXPECT_EQ(namesIn(dir->viewPath()->viewString()), before);
    EXPECT_EQ(current(), source);
}

// Checks the enclosing size, the four corners and the centre, once without and once with a
// background colour. The run without one comes first, while the session has not been given any.
TEST_F(PictureDirectoryTest, AnOddAngleFillsTheUncoveredCornersWithTheBackgroundColour) {
    // A picture turned by 30 degrees: the result holds the whole turned box,
    // opaque; its corners (outside the turned picture) take the session's
    // background colour, black while the session keeps none.
    constexpr int W = 40, H = 20;
    for (const bool with_background : {false, true}) {
        SCOPED_TRACE(with_background ? "background colour" : "no background colour");
        RGB_COLOR background;
        background.setRGB(1.0f, 0.0f, 0.0f);
        if (with_background) session_->setBackgroundColor(&background);
        PICTURE* source = sourcePicture(W, H, RGBA8, 5);
        // Every byte becomes 200, alpha included. One flat value lets the centre be compared
        // exactly however the turned pixels are interpolated, and an alpha of 200 shows whether
        // the result was made opaque.
        source_bytes_.assign(static_cast<std::size_t>(W * H * 4), 200);
        source_store_->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1),
                                      reinterpret_cast<char*>(source_bytes_.data()), FALSE);
        PICTURE_DIRECTORY* dir = folder();
        dir->rotatePicture(source, 30, uniqueName(dir).c_str());
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0;
        const Bytes pixels = pixelsOf(current()->viewCurrentStore(), RGBA8, &rw, &rh);
        // 30 degrees in radians. The turned box measures about 34.6 + 10 = 44.6 by 20 + 17.3 =
        // 37.3 pixels; the tolerance of 2 leaves room for rounding at the edges.
        const double a = std::numbers::pi / 6;
        EXPECT_NEAR(rw, W * std::cos(a) + H * std::sin(a), 2.0);
        EXPECT_NEAR(rh, W * std::sin(a) + H * std::cos(a), 2.0);
        // Alpha comes first, so these are opaque red and opaque black.
        const Bytes corner = with_background ? Bytes{255, 255, 0, 0} : Bytes{255, 0, 0, 0};
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{rw - 1, 0}, std::pair{0, rh - 1}, std::pair{rw - 1, rh - 1}}) {
            const u8* p = &pixels[(static_cast<std::size_t>(y) * rw + x) * 4];
            EXPECT_EQ(Bytes(p, p + 4), corner) << x << "," << y;
        }
        const u8* centre = &pixels[(static_cast<std::size_t>(rh / 2) * rw + rw / 2) * 4];
        EXPECT_EQ(Bytes(centre, centre + 4), (Bytes{255, 200, 200, 200})) << "alpha made opaque";
        session_->setBackgroundColor(nullptr);
    }
}

// The remainder keeps the sign of the angle, as the C++ % operator does: 450 gives 90, 725 gives
// 5, and -450 gives -90 rather than 270.
TEST_F(PictureDirectoryTest, TheAngleIsTakenModulo360WithItsSign) {
    const struct {
        long degrees;
        double radians;
    } cases[] = {{0, 0.0}, {90, std::numbers::pi / 2}, {450, std::numbers::pi / 2}, {360, 0.0},
                 {-90, -std::numbers::pi / 2}, {-450, -std::numbers::pi / 2}, {725, 5 * std::numbers::pi / 180}};
    // The comparison is exact, with the expected value worked out in double and narrowed to float
    // once.
    for (const auto& c : cases)
        EXPECT_EQ(PICTURE_DIRECTORY::rotationRadians(c.degrees), static_cast<float>(c.radians)) << c.degrees;
}

// Each size is tried with a reserved unique name, with a name that has no file, and directly on
// the picture without the folder. All three must give the same code.
TEST_F(PictureDirectoryTest, SizesBelowOnePixelAreRefusedBeforeAnythingIsWritten) {
    PICTURE* source = sourcePicture(8, 8, RGBA8, 6);
    PICTURE_DIRECTORY* dir = folder();
    const std::string folder_path = dir->viewPath()->viewString();
    // Listed before any unique name is drawn, so a reserved file that a refusal left behind would
    // make the final comparison fail.
    const std::vector<std::string> before = namesIn(folder_path);
    const long sizes[][2] = {{0, 8}, {8, 0}, {-4, 8}, {8, -1}, {0, 0}};
    for (const auto& size : sizes) {
        // The empty file that holds a unique name goes with the refusal.
        dir->resizePicture(source, size[0], size[1], 72, uniqueName(dir).c_str());
        EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE) << size[0] << "x" << size[1];
        dir->resizePicture(source, size[0], size[1], 72, "pic_small");
        EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE) << size[0] << "x" << size[1];
        source->createScaledCopy(nullptr, size[0], size[1], 72.0f);
        EXPECT_EQ(takeCode(), PICTURE_BAD_NEW_SIZE) << size[0] << "x" << size[1];
    }
    EXPECT_EQ(namesIn(folder_path), before);
    EXPECT_EQ(current(), source);
    EXPECT_TRUE(session_->viewAdoptedPictures().empty());
}

// Picture, size, angle and box are all valid, so the name is the only thing left to refuse.
// Resize, rotation and crop must each check it and report the same code.
TEST_F(PictureDirectoryTest, NamesThatLeaveTheFolderAreRefused) {
    PICTURE* source = sourcePicture(8, 8, RGBA8, 7);
    PICTURE_DIRECTORY* dir = folder();
    const std::string folder_path = dir->viewPath()->viewString();
    const std::vector<std::string> in_folder = namesIn(folder_path);
    // The picture folder lies directly in the scratch folder, so a file written through "../"
    // would turn up in this listing and not in the other one.
    const std::vector<std::string> in_scratch = namesIn(scratchFolder());
    const char* names[] = {"../pic_escape", "sub/pic_1", "..", ".", "", "a\\b", "/tmp/pic_abs", nullptr};
    for (const char* name : names) {
        dir->resizePicture(source, 16, 16, 72, name);
        EXPECT_EQ(takeCode(), PICTURE_DIRECTORY_BAD_NAME) << (name ? name : "(null)");
        dir->rotatePicture(source, 90, name);
        EXPECT_EQ(takeCode(), PICTURE_DIRECTORY_BAD_NAME) << (name ? name : "(null)");
        dir->cropPicture(source, BBOX(0, 0, 3, 3), name);
        EXPECT_EQ(takeCode(), PICTURE_DIRECTORY_BAD_NAME) << (name ? name : "(null)");
    }
    EXPECT_EQ(namesIn(folder_path), in_folder);
    EXPECT_EQ(namesIn(scratchFolder()), in_scratch);
    EXPECT_EQ(current(), source);
    // A name with dots that stays inside is a name like any other.
    dir->rotatePicture(source, 90, "pic_..1");
    EXPECT_NO_FAILURE();
    EXPECT_TRUE(std::filesystem::exists(folder_path + "pic_..1"));
}

TEST_F(PictureDirectoryTest, APictureWithoutPixelsIsRefused) {
    // Built from a size alone and never given a display store, so there are no pixels to copy. As
    // a local it is destroyed before TearDown() ends the session.
    PICTURE picture(8, 8);
    PICTURE_DIRECTORY* dir = folder();
    dir->resizePicture(&picture, 16, 16, 72, "pic_a");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    dir->rotatePicture(&picture, 90, "pic_b");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    dir->rotatePicture(nullptr, 90, "pic_c");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    // After a failure the empty file of a unique name goes; a file with
    // content at the name stays.
    const std::string folder_path = dir->viewPath()->viewString();
    // Drawing the name creates the empty file, which the assertion confirms first; otherwise its
    // absence after the refused crop would prove nothing.
    const std::string name = uniqueName(dir);
    ASSERT_TRUE(std::filesystem::exists(folder_path + name));
    dir->cropPicture(&picture, BBOX(0, 0, 3, 3), name.c_str());
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_FALSE(std::filesystem::exists(folder_path + name));
    // This file has content, so the failed call has to leave it in place with its bytes unchanged.
    writeFileBytes(folder_path + "pic_kept", "kept");
    dir->rotatePicture(&picture, 90, "pic_kept");
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(readFileBytes(folder_path + "pic_kept"), "kept");
    EXPECT_TRUE(session_->viewAdoptedPictures().empty());
}

}  // namespace
