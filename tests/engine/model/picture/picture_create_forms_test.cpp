// A picture on a file of its own made from a pixel store, from a pattern and
// from an imported image file (a fake over an image in memory), deferred or
// not: the pixels of its stores read back against pixels typed here, the
// bytes of the file, what the import file was asked; and the pixels such a
// picture supplies to a canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/picture_file_layout.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/session/q418_canvas.h"
#include "support/failing_allocation.h"
#include "support/fake_foreign_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_service_fakes.h"
#include "support/session_test.h"
#include "support/stored_bytes.h"

namespace {

using Pixel = std::vector<std::uint8_t>;

// w x h pixels, pixel (x, y) the palette's entry (x + y) mod its size.
std::vector<std::uint8_t> paletteImage(int w, int h, const std::vector<Pixel>& palette) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel& p = palette[static_cast<std::size_t>(x + y) % palette.size()];
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// The stores of a picture file keep the colour bytes of each pixel only:
// read back, every alpha is 255 and the colour bytes are those given.
std::vector<std::uint8_t> opaque(std::vector<std::uint8_t> pixels, Otype type) {
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(pixBytesPerPixel[type])) pixels[i] = 255;
    return pixels;
}

}  // namespace

class PictureFormsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    std::string pathText(const std::string& name) { return folder_ / name; }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

// The pixel-store form for each source type and each target (0: the
// source's type): the full and the current store hold the source's pixels
// converted (opaque: the file keeps colour bytes), in the source's size and
// resolution, and the thumbnail (300 x 100 -> 100 x 34, every third pixel of
// every third row, alphas kept) holds them too.
TEST_F(PictureFormsTest, APictureFromAStoreHoldsItsPixelsConverted) {
    // The same four colours in each type: transparent, white, black at half
    // opacity, and a type's own colour with its pinned conversions.
    struct TYPE_PIXELS {
        Otype type;
        std::vector<Pixel> palette;
    };
    const std::vector<TYPE_PIXELS> sources = {
        {RGBA8, {{0, 0, 0, 0}, {255, 255, 255, 255}, {128, 0, 0, 0}, {255, 255, 0, 0}}},
        {GRAYA8, {{0, 0}, {255, 255}, {128, 0}, {255, 128}}},
        {CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {255, 0, 0, 0, 255}, {255, 255, 0, 0, 0}}},
    };
    struct CASE {
        Otype from, to;
        std::vector<Pixel> want;  // in the target type
    };
    const std::vector<CASE> cases = {
        {RGBA8, 0, sources[0].palette},
        {RGBA8, RGBA8, sources[0].palette},
        {RGBA8, GRAYA8, {{0, 0}, {255, 255}, {128, 0}, {255, 76}}},
        {RGBA8, CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {128, 1, 1, 1, 127}}},
        {GRAYA8, 0, sources[1].palette},
        {GRAYA8, RGBA8, {{0, 0, 0, 0}, {255, 255, 255, 255}, {128, 0, 0, 0}, {255, 128, 128, 128}}},
        {GRAYA8, CMYKA8, {{0, 0, 0, 0, 0}, {255, 0, 0, 0, 0}, {128, 1, 1, 1, 127}}},
        {CMYKA8, 0, sources[2].palette},
        {CMYKA8, RGBA8, {{0, 0, 0, 0}, {255, 254, 254, 254}, {255, 33, 24, 15}, {255, 0, 160, 221}}},
        {CMYKA8, GRAYA8, {{0, 0}, {255, 255}, {255, 0}}},
    };
    const int w = 300, h = 100;
    int n = 0;
    for (const CASE& c : cases) {
        const Otype to = c.to == 0 ? c.from : c.to;
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const TYPE_PIXELS& source_pixels = c.from == RGBA8 ? sources[0] : c.from == GRAYA8 ? sources[1] : sources[2];
        // Colours the table gives no pinned value for are left out of it:
        // the image uses the first want.size() entries of the palette.
        const std::vector<Pixel> palette(source_pixels.palette.begin(),
                                         source_pixels.palette.begin() + static_cast<long>(c.want.size()));
        StorePtr source = storeOf(w, h, c.from, paletteImage(w, h, palette));
        source->setResolution(150.0f);
        ASSERT_NO_FAILURE();

        const std::string text = pathText("store" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(source.get(), c.to);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(picture.isOpen());
        EXPECT_EQ(picture.viewPixelType(), to);
        PIX_STORE* full = picture.viewFullStore();
        PIX_STORE* current = picture.viewCurrentStore();
        ASSERT_NE(full, nullptr);
        ASSERT_NE(current, nullptr);
        float resolution = 0.0f;
        full->viewResolution(&resolution);
        EXPECT_EQ(resolution, 150.0f);
        const std::vector<std::uint8_t> want = opaque(paletteImage(w, h, c.want), to);
        for (PIX_STORE* store : {full, current}) {
            EXPECT_EQ(store->pixelType(), to);
            int sw = 0, sh = 0;
            EXPECT_EQ(pixelsOf(store, to, &sw, &sh), want);
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);
        }
        PIX_STORE* thumbnail = nullptr;
        picture._viewThumbNail(&thumbnail);
        ASSERT_NE(thumbnail, nullptr);
        int tw = 0, th = 0;
        const std::vector<std::uint8_t> thumb = pixelsOf(thumbnail, to, &tw, &th);
        ASSERT_EQ(tw, 100);
        ASSERT_EQ(th, 34);
        std::vector<std::uint8_t> want_thumb;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const Pixel& p = c.want[static_cast<std::size_t>(3 * x + 3 * y) % c.want.size()];
                want_thumb.insert(want_thumb.end(), p.begin(), p.end());
            }
        EXPECT_EQ(thumb, want_thumb);
        ASSERT_NO_FAILURE();
    }
}

// The pattern form repeats the pattern over the picture from its top-left
// corner whatever the two sizes (smaller, the same, larger: cut), in the
// pattern's type at 72 dots per inch (colour bytes as they are); the current
// store and the thumbnail (alphas kept) hold the same pixels.
TEST_F(PictureFormsTest, APictureFromAPatternRepeatsIt) {
    struct CASE {
        int pattern_w, pattern_h;
        Otype type;
    };
    const int w = 40, h = 24;
    int n = 0;
    for (const CASE& c : {CASE{7, 5, RGBA8}, CASE{40, 24, RGBA8}, CASE{50, 30, GRAYA8}, CASE{1, 1, CMYKA8},
                          CASE{16, 3, GRAYA8}}) {
        SCOPED_TRACE(std::to_string(c.pattern_w) + " x " + std::to_string(c.pattern_h));
        const int b = pixBytesPerPixel[c.type];
        // Premultiplied pixels: every colour byte at most the alpha.
        std::vector<std::uint8_t> pattern_bytes = randomBytes(static_cast<std::size_t>(c.pattern_w * c.pattern_h * b),
                                                              static_cast<unsigned>(11 + n));
        for (std::size_t i = 0; i < pattern_bytes.size(); i += static_cast<std::size_t>(b))
            for (int k = 1; k < b; ++k)
                pattern_bytes[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
                    pattern_bytes[i + static_cast<std::size_t>(k)] % (pattern_bytes[i] + 1));
        StorePtr pattern = storeOf(c.pattern_w, c.pattern_h, c.type, pattern_bytes);
        pattern->setResolution(300.0f);
        ASSERT_NO_FAILURE();
        std::vector<std::uint8_t> want;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto at = pattern_bytes.begin() + ((y % c.pattern_h) * c.pattern_w + x % c.pattern_w) * b;
                want.insert(want.end(), at, at + b);
            }

        const std::string text = pathText("pattern" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pattern.get());
        ASSERT_NO_FAILURE();
        PIX_STORE* thumbnail = nullptr;
        picture._viewThumbNail(&thumbnail);
        for (PIX_STORE* store : {picture.viewFullStore(), picture.viewCurrentStore(), thumbnail}) {
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->pixelType(), c.type);
            int sw = 0, sh = 0;
            // The thumbnail is no store of the file: it keeps the alphas.
            EXPECT_EQ(pixelsOf(store, c.type, &sw, &sh), store == thumbnail ? want : opaque(want, c.type));
            EXPECT_EQ(sw, w);
            EXPECT_EQ(sh, h);
        }
        float resolution = 0.0f;
        picture.viewFullStore()->viewResolution(&resolution);
        EXPECT_EQ(resolution, 72.0f);
        ASSERT_NO_FAILURE();
    }
}

// A picture too large for its file is refused before a byte is written,
// from a pattern as from a store.
TEST_F(PictureFormsTest, AStoreOrPatternTooLargeIsRefused) {
    StorePtr pattern = storeOf(4, 4, RGBA8, std::vector<std::uint8_t>(64, 255));
    const std::string text = pathText("large.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(32768, 4, pattern.get());
    EXPECT_EQ(takeCode(), PICTURE_FILE_TOO_LARGE);
    EXPECT_FALSE(std::filesystem::exists(text));
    EXPECT_EQ(picture.viewFullStore(), nullptr);
}

namespace {

// An import file over a w x h image of the type, the bytes from the seed
// with the alpha bytes 255.
std::unique_ptr<FAKE_FOREIGN_FILE> fakeImport(std::uint32_t w, std::uint32_t h, Otype type, std::int32_t kind,
                                              unsigned seed = 5) {
    return std::make_unique<FAKE_FOREIGN_FILE>(
        w, h, type, kind, opaque(randomBytes(static_cast<std::size_t>(w) * h * pixBytesPerPixel[type], seed), type));
}

// The image an import file hands out, read back from it page by page.
std::vector<std::uint8_t> imageOf(FAKE_FOREIGN_FILE& file, std::uint32_t w, std::uint32_t h, Otype type) {
    std::uint32_t columns = 0, rows = 0;
    file.setTiling(w, h, &columns, &rows);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * pixBytesPerPixel[type]);
    Boolean last = FALSE;
    file.viewFirst(reinterpret_cast<char*>(out.data()), &last);
    file.pages_given = 0;
    return out;
}

const char* const UNSUPPORTED_TEXT =
    "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t";

// Where the kind area of an object store lies within its container.
constexpr std::size_t FORMS_KIND_AREA_IN_STORE = 162;

}  // namespace

// The import form (not deferred) for each colour kind: the store type is 12
// for the CMYK kinds, 13 for the grey ones and 1 for any other, told to the
// file; both stores hold the file's pixels; the file got the import
// parameter first and turned its paths into lenses of the picture; a file
// that does not keep attached stays the caller's.
TEST_F(PictureFormsTest, AnImportTakesItsTypeFromTheColourKind) {
    struct CASE {
        std::int32_t kind;
        Otype type;
    };
    int n = 0;
    for (const CASE& c : {CASE{0, RGBA8}, CASE{1, RGBA8}, CASE{4, RGBA8}, CASE{5, CMYKA8}, CASE{6, CMYKA8},
                          CASE{7, CMYKA8}, CASE{8, GRAYA8}, CASE{9, GRAYA8}, CASE{10, RGBA8}}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const std::uint32_t w = 150, h = 140;  // two tile columns and rows
        auto import = fakeImport(w, h, c.type, c.kind, static_cast<unsigned>(c.kind));
        const std::vector<std::uint8_t> image = imageOf(*import, w, h, c.type);
        const std::string text = pathText("kind" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 4.25);
        Boolean ok = FALSE;
        picture.create(import.get(), FALSE, &ok);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(ok);
        EXPECT_EQ(import->parameter, 4.25);
        EXPECT_EQ(import->target_type, c.type);
        EXPECT_EQ(import->lenses_picture, &picture);
        EXPECT_FALSE(import->closed);
        EXPECT_EQ(picture.viewPixelType(), c.type);
        EXPECT_EQ(picture.viewImportFile(), nullptr);
        EXPECT_EQ(import->viewOwnerPicture(), nullptr);
        EXPECT_FALSE(picture.arePixelsDeferred());
        for (PIX_STORE* store : {picture.viewFullStore(), picture.viewCurrentStore()}) {
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->pixelType(), c.type);
            int sw = 0, sh = 0;
            EXPECT_EQ(pixelsOf(store, c.type, &sw, &sh), image);
        }
        ASSERT_NO_FAILURE();
    }
}

// What ends an import before or while the file is made, deferred or not:
// the user's cancel (ok given or not) ends it without a failure; a failed
// open stays; an image of no size shows box 4044 and stops with the silent
// 10000; a file already at the path is refused and keeps its bytes; a page
// that cannot be read removes the file begun. Each time the import file is
// closed (unless its open failed), no picture file is left and the picture
// has no store and no tree.
TEST_F(PictureFormsTest, AnImportThatStopsLeavesNoPictureFile) {
    const std::string taken = pathText("taken.vtl");
    writeFileBytes(taken, "someone else's bytes");
    enum class STOP { CANCEL, CANCEL_NO_OK, OPEN_FAILS, NO_SIZE, PATH_TAKEN, PAGE_FAILS };
    struct CASE {
        STOP stop;
        Boolean deferred;
        Status_Code code;
        bool closed;
    };
    int n = 0;
    for (const CASE& c : {CASE{STOP::CANCEL, FALSE, 0, true}, CASE{STOP::CANCEL, TRUE, 0, true},
                          CASE{STOP::CANCEL_NO_OK, FALSE, 0, true}, CASE{STOP::OPEN_FAILS, FALSE, FAKE_FOREIGN_FILE::FAILURE, false},
                          CASE{STOP::OPEN_FAILS, TRUE, FAKE_FOREIGN_FILE::FAILURE, false},
                          CASE{STOP::NO_SIZE, FALSE, STATUS_SILENT, true}, CASE{STOP::NO_SIZE, TRUE, STATUS_SILENT, true},
                          CASE{STOP::PATH_TAKEN, FALSE, SM_FILE_EXISTS, true}, CASE{STOP::PATH_TAKEN, TRUE, SM_FILE_EXISTS, true},
                          CASE{STOP::PAGE_FAILS, FALSE, FAKE_FOREIGN_FILE::FAILURE, true}}) {
        SCOPED_TRACE("case " + std::to_string(n) + (c.deferred ? " deferred" : ""));
        messages_.clear();
        auto import = fakeImport(200, 150, RGBA8, 1);
        import->cancel_open = c.stop == STOP::CANCEL || c.stop == STOP::CANCEL_NO_OK;
        import->fail_open = c.stop == STOP::OPEN_FAILS;
        import->zero_size = c.stop == STOP::NO_SIZE;
        import->fail_at_page = c.stop == STOP::PAGE_FAILS ? 1 : -1;
        const std::string text = c.stop == STOP::PATH_TAKEN ? taken : pathText("stop" + std::to_string(n) + ".vtl");
        ++n;
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        Boolean ok = FALSE;
        picture.create(import.get(), c.deferred, c.stop == STOP::CANCEL_NO_OK ? nullptr : &ok);
        EXPECT_EQ(takeCode(), c.code);
        if (c.stop != STOP::CANCEL_NO_OK) {
            EXPECT_EQ(ok, c.stop == STOP::CANCEL ? FALSE : TRUE);
        }
        EXPECT_EQ(import->closed, c.closed);
        EXPECT_EQ(messages_, c.stop == STOP::NO_SIZE ? std::vector<std::string>{UNSUPPORTED_TEXT}
                                                     : std::vector<std::string>{});
        if (c.stop == STOP::PATH_TAKEN) EXPECT_EQ(readFileBytes(taken), "someone else's bytes");
        else EXPECT_FALSE(std::filesystem::exists(text));
        EXPECT_EQ(picture.viewFullStore(), nullptr);
        EXPECT_EQ(picture.viewCurrentStore(), nullptr);
        EXPECT_EQ(picture.viewPictureRoot(), nullptr);
        EXPECT_EQ(picture.viewImportFile(), nullptr);
        EXPECT_FALSE(picture.arePixelsDeferred());
    }
}

// A deferred import writes the object store only, where it lies in a
// complete picture file: at 2R with the current store in the file, at R
// without (R = colour bytes + 1024 for the file's type); nothing lies at 0
// yet, no pixel store is made, and the picture keeps the import file
// without owner. A second creation is refused and changes nothing.
TEST_F(PictureFormsTest, ADeferredImportWritesTheObjectStoreOnly) {
    struct CASE {
        Otype type;
        std::int32_t kind;
        Boolean current_in_file;
        std::int64_t object_store_at;
    };
    int n = 0;
    for (const CASE& c : {CASE{RGBA8, 1, TRUE, 2 * (100 * 50 * 3 + 1024)}, CASE{RGBA8, 1, FALSE, 100 * 50 * 3 + 1024},
                          CASE{CMYKA8, 6, TRUE, 2 * (100 * 50 * 4 + 1024)}, CASE{GRAYA8, 9, TRUE, 2 * (100 * 50 + 1024)}}) {
        SCOPED_TRACE("case " + std::to_string(n));
        auto import = fakeImport(100, 50, c.type, c.kind);
        const std::string text = pathText("deferred" + std::to_string(n++) + ".vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(c.current_in_file);
        Boolean ok = FALSE;
        picture.create(import.get(), TRUE, &ok);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(ok);
        FAKE_FOREIGN_FILE* kept = import.release();
        ASSERT_EQ(picture.viewImportFile(), kept);
        EXPECT_EQ(kept->viewOwnerPicture(), nullptr);
        EXPECT_FALSE(kept->closed);
        EXPECT_EQ(kept->pages_given, 0);
        EXPECT_EQ(kept->target_type, c.type);
        EXPECT_TRUE(picture.arePixelsDeferred());
        EXPECT_TRUE(picture.isOpen());
        EXPECT_EQ(picture.viewPixelType(), c.type);
        EXPECT_EQ(picture.viewFullStore(), nullptr);
        EXPECT_EQ(picture.viewCurrentStore(), nullptr);
        ASSERT_NE(picture.viewPictureRoot(), nullptr);

        const std::string bytes = readFileBytes(text);
        const auto at = static_cast<std::size_t>(c.object_store_at);
        ASSERT_GE(bytes.size(), at + 1024);
        EXPECT_EQ(bytes.substr(0, 1024), std::string(1024, '\0'));
        EXPECT_EQ(bytes.substr(at, 8), "Q418FILE");
        EXPECT_EQ(get16(bytes, at + 54), 3);
        EXPECT_EQ(get16(bytes, at + 56), 1);
        EXPECT_EQ(get32(bytes, at + 58), c.object_store_at);
        std::string kind("PICTURE\0", 8);
        kind += std::string("\x01\x00\x00\x00", 4) + std::string(260, '\0');
        EXPECT_EQ(bytes.substr(at + FORMS_KIND_AREA_IN_STORE, kind.size()), kind);

        // A second creation is refused and leaves the deferred picture as
        // it was.
        picture.create(kept, TRUE, nullptr);
        EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
        EXPECT_EQ(picture.viewImportFile(), kept);
        EXPECT_TRUE(picture.arePixelsDeferred());
        EXPECT_EQ(readFileBytes(text), bytes);
    }
}

namespace {

// A canvas layer that counts the tiles shown while an import is read apart
// from those a supply hands over (tile_updates), and leaves its pixels to
// the supply.
struct SupplyRecorder : CANVAS_LAYER {
    // An active layer of the canvas for the picture.
    SupplyRecorder(Q418_CANVAS* canvas, REND_LAYER* layer) : CANVAS_LAYER(canvas, layer, FALSE, TRUE) {}
    void updatePixels(TILE*, PIX_VEC_LIST*) override { ++shown_while_read; }
    using CANVAS_LAYER::updateDisplay;
    int shown_while_read = 0;
};

// The canvas layer's pixels of the box (RGBA8, rows from the top).
std::vector<std::uint8_t> canvasPixels(const CANVAS_LAYER& cv, const BBOX& box) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            // A layer that holds no buffer yet shows nothing: transparent.
            const std::uint8_t* p = cv.viewPixel(x, y);
            if (p) {
                out.insert(out.end(), p, p + 4);
            } else {
                out.insert(out.end(), 4, 0);
            }
        }
    return out;
}

// The image's pixels of the box (w pixels a row, 4 bytes a pixel).
std::vector<std::uint8_t> imagePixels(const std::vector<std::uint8_t>& image, int w, const BBOX& box) {
    std::vector<std::uint8_t> out;
    for (std::int32_t y = box.top; y <= box.bottom; ++y) {
        const auto row = image.begin() + (static_cast<std::ptrdiff_t>(y) * w + box.left) * 4;
        out.insert(out.end(), row, row + box.viewWidth() * 4);
    }
    return out;
}

}  // namespace

// A deferred picture of 300 x 200 (tiles of 128: 3 x 2): its first supply
// reads the file into the stores (the canvases see each tile as it is read)
// and hands out nothing; the file then holds the three sub-files, the first
// snapshot and the thumbnail, and the import file, which does not keep
// attached, is gone. The second supply hands every tile of the box, with the
// file's pixels; a part of the picture gets the tiles it touches only.
TEST_F(PictureFormsTest, TheFirstSupplyOfADeferredPictureReadsTheFile) {
    const int w = 300, h = 200;
    auto import = fakeImport(w, h, RGBA8, 1);
    const std::vector<std::uint8_t> image = imageOf(*import, w, h, RGBA8);
    const std::string text = pathText("supplied.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(import.release(), TRUE, nullptr);
    ASSERT_NO_FAILURE();
    Q418_CANVAS canvas;
    const BBOX whole(0, 0, w - 1, h - 1);
    canvas.setVisibleBBox(whole);
    SupplyRecorder cv(&canvas, &picture);

    cv.updateDisplay(whole, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cv.tile_updates, 0);
    EXPECT_EQ(cv.shown_while_read, 6);
    EXPECT_EQ(canvasPixels(cv, whole), std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 0));
    EXPECT_FALSE(picture.arePixelsDeferred());
    EXPECT_EQ(picture.viewImportFile(), nullptr);
    ASSERT_NE(picture.viewFullStore(), nullptr);
    ASSERT_NE(picture.viewCurrentStore(), nullptr);
    EXPECT_TRUE(picture.isDiscardOnClose());
    const std::int64_t r = w * h * 3 + 1024;
    const std::string bytes = readFileBytes(text);
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(2 * r + 1024));
    for (const std::int64_t at : {std::int64_t{0}, r, 2 * r}) {
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(at), 8), "Q418FILE") << at;
        EXPECT_EQ(get32(bytes, static_cast<std::size_t>(at) + 58), at);
    }
    EXPECT_EQ(bytes.substr(66, 12), "VLRASTERFILE");
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(2 * r) + FORMS_KIND_AREA_IN_STORE, 8), std::string("PICTURE\0", 8));
    SNAPSHOT_LIST* snapshots = picture.viewPictureRoot()->viewSnapshotList();
    ASSERT_NE(snapshots, nullptr);
    SNAPSHOT* current = nullptr;
    snapshots->find("Current", &current);
    EXPECT_NE(current, nullptr);
    PIX_STORE* thumbnail = nullptr;
    picture._viewThumbNail(&thumbnail);
    EXPECT_NE(thumbnail, nullptr);

    cv.updateDisplay(whole, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cv.tile_updates, 6);
    EXPECT_EQ(canvasPixels(cv, whole), image);
    const BBOX part(120, 10, 140, 150);  // rows 0 and 1 of column 0 and 1
    cv.tile_updates = 0;
    cv.updateDisplay(part, FALSE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(cv.tile_updates, 4);
    EXPECT_EQ(canvasPixels(cv, part), imagePixels(image, w, part));
}

// A file that keeps attached (a movie) becomes the picture's, the picture
// its owner: at once without deferral, at the first supply with it; it is
// read once, later supplies read the stores.
TEST_F(PictureFormsTest, AFileThatKeepsAttachedIsThePicturesAndReadOnce) {
    for (const Boolean deferred : {FALSE, TRUE}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        auto import = fakeImport(40, 30, RGBA8, 1);
        import->keep_attached = true;
        FAKE_FOREIGN_FILE* kept = import.get();
        const std::string text = pathText(deferred ? "kept-deferred.vtl" : "kept.vtl");
        VL_PATH path(text.c_str());
        PICTURE picture(&path, 0.0);
        picture.create(import.release(), deferred, nullptr);
        ASSERT_NO_FAILURE();
        ASSERT_EQ(picture.viewImportFile(), kept);
        EXPECT_EQ(kept->viewOwnerPicture(), deferred ? nullptr : &picture);
        Q418_CANVAS canvas;
        canvas.setVisibleBBox(BBOX(0, 0, 39, 29));
        SupplyRecorder cv(&canvas, &picture);
        for (int supply = 0; supply < 2; ++supply) {
            cv.updateDisplay(BBOX(0, 0, 39, 29), FALSE);
            ASSERT_NO_FAILURE();
        }
        ASSERT_EQ(picture.viewImportFile(), kept);
        EXPECT_EQ(kept->viewOwnerPicture(), &picture);
        EXPECT_EQ(kept->pages_given, 1);
        EXPECT_EQ(cv.tile_updates, deferred ? 1 : 2);
    }
}

// A supply reports one progress row per tile row of the box; a box that
// touches no tile reports no row and hands out nothing.
TEST_F(PictureFormsTest, ASupplyReportsOneRowPerTileRow) {
    const std::string text = pathText("rows.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(300, 300, RGBA8, 72.0f, nullptr);
    ASSERT_NO_FAILURE();
    Q418_CANVAS canvas;
    canvas.setVisibleBBox(BBOX(0, 0, 299, 299));
    SupplyRecorder cv(&canvas, &picture);
    FakeProgressService progress;
    session_->setProgressService(&progress);
    // Each supply in a display of its own (the bar only climbs within one).
    session_->beginProgressDisplay(0, "supply");
    session_->progressBegin();
    session_->progressEnd();
    session_->endProgressDisplay();
    const int begin_and_end = progress.reports;
    struct CASE {
        BBOX box;
        int rows, tiles;
    };
    for (const CASE& c : {CASE{BBOX(1000, 1000, 1100, 1100), 0, 0}, CASE{BBOX(-50, -50, -1, -1), 0, 0},
                          CASE{BBOX(0, 0, 0, 0), 1, 1}, CASE{BBOX(100, 200, 280, 299), 3, 6}}) {
        progress.reports = 0;
        cv.tile_updates = 0;
        session_->beginProgressDisplay(0, "supply");
        picture.supplyPixels(&cv, c.box);
        session_->endProgressDisplay();
        ASSERT_NO_FAILURE();
        // The last row reaches the whole range: the end's own step then
        // adds no report of its own.
        EXPECT_EQ(progress.reports - begin_and_end, c.rows > 0 ? c.rows - 1 : 0) << c.box.left;
        EXPECT_EQ(cv.tile_updates, c.tiles) << c.box.left;
    }
    session_->setProgressService(nullptr);
}

// A page of a deferred file that cannot be read while the first supply
// fills the stores: the failure stays, the picture's file is removed and
// the import file let go; the picture has no store left.
TEST_F(PictureFormsTest, AFailedReadOfDeferredPixelsRemovesTheFile) {
    auto import = fakeImport(300, 200, RGBA8, 1);
    import->fail_at_page = 2;
    const std::string text = pathText("unread.vtl");
    VL_PATH path(text.c_str());
    PICTURE picture(&path, 0.0);
    picture.create(import.release(), TRUE, nullptr);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(std::filesystem::exists(text));
    Q418_CANVAS canvas;
    canvas.setVisibleBBox(BBOX(0, 0, 299, 199));
    SupplyRecorder cv(&canvas, &picture);
    cv.updateDisplay(BBOX(0, 0, 299, 199), FALSE);
    EXPECT_EQ(takeCode(), FAKE_FOREIGN_FILE::FAILURE);
    EXPECT_EQ(cv.shown_while_read, 2);
    EXPECT_FALSE(std::filesystem::exists(text));
    EXPECT_EQ(picture.viewImportFile(), nullptr);
    EXPECT_FALSE(picture.arePixelsDeferred());
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    EXPECT_EQ(picture.viewCurrentStore(), nullptr);
    EXPECT_FALSE(picture.isOpen());
    cv.updateDisplay(BBOX(0, 0, 299, 199), FALSE);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(cv.tile_updates, 0);
}

// Every allocation of each creation form fails in turn, and so does every
// allocation of the first supply of a deferred picture: each failure is
// code 1 (out of memory), no picture file is left at the path, the picture
// keeps no store and no import file, and the picture can be deleted (the
// leak check sees the rest). An allocation failure taken care of inside
// still gives the whole picture.
TEST_F(PictureFormsTest, AnAllocationFailureLeavesNoPictureFile) {
    StorePtr source = storeOf(20, 10, GRAYA8, randomBytes(20 * 10 * 2, 3));
    struct FORM {
        const char* name;
        std::function<void(PICTURE&, std::unique_ptr<FAKE_FOREIGN_FILE>&)> prepare, run;
    };
    const auto none = [](PICTURE&, std::unique_ptr<FAKE_FOREIGN_FILE>&) {};
    const auto deferred = [](PICTURE& p, std::unique_ptr<FAKE_FOREIGN_FILE>& f) {
        p.create(f.release(), TRUE, nullptr);
    };
    const std::vector<FORM> forms = {
        {"store", none, [&](PICTURE& p, auto&) { p.create(source.get(), RGBA8); }},
        {"pattern", none, [&](PICTURE& p, auto&) { p.create(30, 12, source.get()); }},
        {"import", none, [](PICTURE& p, auto& f) { p.create(f.get(), FALSE, nullptr); }},
        {"deferred", none, [](PICTURE& p, auto& f) { p.create(f.get(), TRUE, nullptr); }},
        {"deferred supply", deferred,
         [](PICTURE& p, auto&) {
             Q418_CANVAS canvas;
             canvas.setVisibleBBox(BBOX(0, 0, 19, 9));
             SupplyRecorder cv(&canvas, &p);
             cv.updateDisplay(BBOX(0, 0, 19, 9), FALSE);
         }},
    };
    for (const FORM& form : forms) {
        const std::string text = pathText(std::string(form.name) + ".vtl");
        VL_PATH path(text.c_str());
        int failures = 0;
        bool completed = false;
        for (int n = 1; n < 5000 && !completed; ++n) {
            SCOPED_TRACE(std::string(form.name) + " " + std::to_string(n));
            auto import = fakeImport(20, 10, RGBA8, 1);
            auto picture = std::make_unique<PICTURE>(&path, 0.0);
            form.prepare(*picture, import);
            ASSERT_NO_FAILURE();
            failAllocationIn(n);
            form.run(*picture, import);
            completed = !allocationFailureReached();
            failAllocationIn(0);
            if (import && picture->viewImportFile() == import.get()) import.release();
            if (completed || !statusFailed()) {
                // Every allocation succeeded, or a failure was taken care of.
                EXPECT_NO_FAILURE();
                EXPECT_TRUE(std::filesystem::exists(text));
                if (std::string(form.name) != "deferred") {
                    EXPECT_NE(picture->viewFullStore(), nullptr);
                    EXPECT_NE(picture->viewCurrentStore(), nullptr);
                }
            } else {
                ++failures;
                EXPECT_EQ(statusCode(), STATUS_OUT_OF_MEMORY) << statusLocation() << " " << statusMessage();
                clearError();
                EXPECT_FALSE(std::filesystem::exists(text));
                EXPECT_EQ(picture->viewFullStore(), nullptr);
                EXPECT_EQ(picture->viewCurrentStore(), nullptr);
                EXPECT_EQ(picture->viewImportFile(), nullptr);
                EXPECT_FALSE(picture->isOpen());
            }
            picture.reset();
            clearError();
            std::filesystem::remove(text);
        }
        EXPECT_TRUE(completed) << form.name;
        EXPECT_GT(failures, 10) << form.name;
    }
}
