// Copies of a picture on its own file: rotated, scaled, cropped and canvas
// copies checked pixel for pixel against plain references; offline pairs
// with their blocks read back byte by byte; the colour-mode conversion
// keeping lenses and ops; and copies that fail leaving the source current
// and the cache as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/new_bred_service.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/kernels/pix_modify.h"
#include "stored_invert_op.h"
#include "support/modify_reference.h"

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

constexpr int OFFLINE_BLOCK_AT = 12;
constexpr int OFFLINE_BLOCK_SIZE = 260;

// The application's side: every new edit window asked for, and a failure
// to give when asked.
class RecordingWindows : public NewBredService {
public:
    void openNewBred(PICTURE* picture) override {
        if (fail) {
            reportError(-4242, "No window", "RecordingWindows::openNewBred");
            return;
        }
        opened.push_back(picture);
    }
    std::vector<PICTURE*> opened;
    bool fail = false;
};

template <class T>
std::vector<T*> members(PERS_LINKED_LIST* list) {
    std::vector<T*> out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (!list) return out;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) out.push_back(dynamic_cast<T*>(member));
    return out;
}

class PictureCopiesTest : public StoredInvertPictureTest {
protected:
    void SetUp() override {
        StoredInvertPictureTest::SetUp();
        session_->setNewBredService(&windows_);
    }
    void TearDown() override {
        if (session_) session_->setNewBredService(nullptr);
        sources_.clear();
        StoredInvertPictureTest::TearDown();
    }

    std::string inFolder(const std::string& name) const { return folder_ / name; }

    // Opaque random pixels of the type (the first byte of a pixel is its
    // alpha).
    static Bytes opaqueBytes(Otype type, int w, int h, unsigned seed) {
        const std::size_t b = pixBytesPerPixel[type];
        Bytes bytes = randomBytes(std::size_t(w) * h * b, seed);
        for (std::size_t i = 0; i < bytes.size(); i += b) bytes[i] = 255;
        return bytes;
    }
    // A w x h picture file of the type made from the bytes, open, current.
    PICTURE* sourceOnFile(const std::string& name, Otype type, int w, int h, const Bytes& bytes) {
        VL_PATH path(inFolder(name).c_str());
        auto picture = std::make_unique<PICTURE>(&path, 0.0);
        StorePtr store = storeOf(w, h, type, bytes);
        picture->setCurrentStoreInFile(TRUE);
        picture->_create(0, 0, type, 72.0f, nullptr, store.get(), nullptr);
        EXPECT_NO_FAILURE();
        session_->setCurrentPicture(picture.get());
        sources_.push_back(std::move(picture));
        return sources_.back().get();
    }
    PICTURE* current() const {
        PICTURE* picture = nullptr;
        session_->viewCurrentPicture(&picture);
        return picture;
    }
    static PICTURE* cached(const std::string& path) {
        PICTURE* picture = nullptr;
        Boolean found = FALSE;
        pictureCacheOfSession()->find(path.c_str(), &picture, &found);
        return found ? picture : nullptr;
    }
    // The block as the file holds it, read through a picture object of its
    // own.
    static Bytes blockOnDisk(const std::string& path) {
        Bytes block(OFFLINE_BLOCK_SIZE, 0xEE);
        VL_PATH p(path.c_str());
        PICTURE reader(&p, 0.0);
        reader.open(TRUE, TRUE);
        EXPECT_NO_FAILURE();
        reader.readApplHeader(OFFLINE_BLOCK_AT, OFFLINE_BLOCK_SIZE, block.data());
        reader.close(TRUE);
        EXPECT_NO_FAILURE();
        return block;
    }
    // The block expected: four head bytes, then the name NUL-padded.
    static Bytes block(std::initializer_list<u8> head, const std::string& name) {
        Bytes out(OFFLINE_BLOCK_SIZE, 0);
        std::copy(head.begin(), head.end(), out.begin());
        std::memcpy(out.data() + 4, name.data(), name.size());
        return out;
    }
    static std::int32_t count(PERS_LINKED_LIST* list) { return list ? list->viewCount() : -1; }
    static int cachedCount() {
        int n = 0;
        PICTURE* picture = nullptr;
        Boolean found = FALSE;
        PICTURE_CACHE_LIST* list = pictureCacheOfSession()->viewList();
        for (list->viewFirst(&picture, &found); found; list->viewNext(&picture, &found)) ++n;
        return n;
    }

    RecordingWindows windows_;
    std::vector<std::unique_ptr<PICTURE>> sources_;
};

// Each copy against its plain reference, in both colour types that carry
// alpha; the copy is a new current picture of the cache in a window of its
// own, marked discard-on-close, and the source stays as it was.
TEST_F(PictureCopiesTest, CopiesHoldTheReferencePixelsAndBecomeCurrentInANewWindow) {
    constexpr int W = 23, H = 14;
    using PIXEL_AT = std::function<const u8*(const Bytes& src, std::size_t b, int x, int y, const u8* fill)>;
    struct CASE {
        const char* name;
        std::function<void(PICTURE*, VL_PATH*)> make;
        int w, h;
        PIXEL_AT at;  // source pixel for result (x, y), or fill
    };
    auto src = [](const Bytes& s, std::size_t b, int x, int y) { return &s[(std::size_t(y) * W + x) * b]; };
    const CASE cases[] = {
        {"quarter turn", [](PICTURE* p, VL_PATH* path) { p->createRotatedCopy(path, std::numbers::pi_v<float> / 2); },
         H, W, [&](const Bytes& s, std::size_t b, int x, int y, const u8*) { return src(s, b, W - 1 - y, x); }},
        {"half turn", [](PICTURE* p, VL_PATH* path) { p->createRotatedCopy(path, std::numbers::pi_v<float>); }, W, H,
         [&](const Bytes& s, std::size_t b, int x, int y, const u8*) { return src(s, b, W - 1 - x, H - 1 - y); }},
        {"three quarters",
         [](PICTURE* p, VL_PATH* path) { p->createRotatedCopy(path, 3 * std::numbers::pi_v<float> / 2); }, H, W,
         [&](const Bytes& s, std::size_t b, int x, int y, const u8*) { return src(s, b, y, H - 1 - x); }},
        {"crop", [](PICTURE* p, VL_PATH* path) { p->createCroppedCopy(path, BBOX(2, 3, 40, 9)); }, W - 3, 8,
         [&](const Bytes& s, std::size_t b, int x, int y, const u8*) { return src(s, b, x + 3, y + 2); }},
        {"canvas", [](PICTURE* p, VL_PATH* path) { p->createCanvasCopy(path, 30, 10, LONG_POINT(-4, 3)); }, 30, 10,
         [&](const Bytes& s, std::size_t b, int x, int y, const u8* fill) {
             const int sx = x - 4, sy = y + 3;
             return sx >= 0 && sx < W && sy < H ? src(s, b, sx, sy) : fill;
         }},
    };
    unsigned seed = 30;
    for (const Otype type : {RGBA8, GRAYA8}) {
        const std::size_t b = pixBytesPerPixel[type];
        const u8 black[5] = {255, 0, 0, 0, 0};
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", type " << type);
            const Bytes bytes = opaqueBytes(type, W, H, ++seed);
            PICTURE* source = sourceOnFile("src" + std::to_string(seed) + ".vtl", type, W, H, bytes);
            const std::string path = inFolder("copy" + std::to_string(seed) + ".vtl");
            VL_PATH copy_path(path.c_str());
            windows_.opened.clear();
            c.make(source, &copy_path);
            ASSERT_NO_FAILURE();
            Bytes expected;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const u8* p = c.at(bytes, b, x, y, black);
                    expected.insert(expected.end(), p, p + b);
                }
            PICTURE* made = current();
            ASSERT_NE(made, source);
            EXPECT_EQ(made, cached(path));
            EXPECT_EQ(windows_.opened, std::vector<PICTURE*>{made});
            EXPECT_TRUE(made->isDiscardOnClose());
            EXPECT_EQ(made->viewPixelType(), type);
            int rw = 0, rh = 0;
            EXPECT_EQ(pixelsOf(made->viewCurrentStore(), type, &rw, &rh), expected);
            EXPECT_EQ(rw, c.w);
            EXPECT_EQ(rh, c.h);
            EXPECT_EQ(pixelsOf(made->viewFullStore(), type, &rw, &rh), expected) << "the file's pixels";
            EXPECT_EQ(pixelsOf(source->viewCurrentStore(), type, &rw, &rh), bytes) << "the source stays";
            EXPECT_FALSE(made->isOffline()) << "a full source gives a full copy";
        }
    }
}

// Scaling: the work store's own scale by the same factors, every side at
// the size asked, and the resolution given (none: the source's).
TEST_F(PictureCopiesTest, ScaledCopiesMatchTheStoresScale) {
    const struct {
        int w, h, nw, nh;
        float resolution, expected_resolution;
    } cases[] = {{21, 13, 42, 26, 150.0f, 150.0f}, {36, 22, 18, 11, 0.0f, 72.0f}, {36, 22, 72, 11, 300.0f, 300.0f}};
    unsigned seed = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
        const Bytes bytes = opaqueBytes(RGBA8, c.w, c.h, ++seed);
        PICTURE* source = sourceOnFile("s" + std::to_string(seed) + ".vtl", RGBA8, c.w, c.h, bytes);
        StorePtr reference(FAST_RASTER::make("test"));
        StorePtr plain = storeOf(c.w, c.h, RGBA8, bytes);
        plain->scale(static_cast<float>(double(c.nw) / c.w), static_cast<float>(double(c.nh) / c.h), reference.get(), 0,
                     nullptr);
        ASSERT_NO_FAILURE();
        VL_PATH path(inFolder("scaled" + std::to_string(seed) + ".vtl").c_str());
        source->createScaledCopy(&path, c.nw, c.nh, c.resolution);
        ASSERT_NO_FAILURE();
        int rw = 0, rh = 0, mw = 0, mh = 0;
        const Bytes expected = pixelsOf(reference.get(), RGBA8, &rw, &rh);
        EXPECT_EQ(pixelsOf(current()->viewCurrentStore(), RGBA8, &mw, &mh), expected);
        EXPECT_EQ(mw, c.nw);
        EXPECT_EQ(mh, c.nh);
        float resolution = 0.0f;
        current()->viewResolution(&resolution);
        EXPECT_EQ(resolution, c.expected_resolution);
    }
}

// Factor 4 of a 1000 x 600 picture: 250 x 150 pixels taken every fourth
// pixel; each block names the other file, byte by byte on disk; the cache
// finds the online picture through the name the offline file records.
TEST_F(PictureCopiesTest, AnOfflineCopyIsReducedByItsFactorAndTheBlocksNameEachOther) {
    constexpr int W = 1000, H = 600;
    const Bytes bytes = opaqueBytes(RGBA8, W, H, 3);
    PICTURE* online = sourceOnFile("moon.vtl", RGBA8, W, H, bytes);
    const std::string offline_path = inFolder("moon_small.vtl");
    PICTURE* offline = nullptr;
    Boolean constructed = FALSE;
    pictureCacheOfSession()->getByPath(offline_path.c_str(), &offline, &constructed);
    ASSERT_NO_FAILURE();
    offline->create(4, online);
    ASSERT_NO_FAILURE();
    std::int32_t w = 0, h = 0;
    offline->viewSize(&w, &h);
    EXPECT_EQ(w, 250);
    EXPECT_EQ(h, 150);
    Bytes expected;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 250; ++x) {
            const u8* p = &bytes[(std::size_t(y) * 4 * W + std::size_t(x) * 4) * 4];
            expected.insert(expected.end(), p, p + 4);
        }
    int rw = 0, rh = 0;
    EXPECT_EQ(pixelsOf(offline->viewFullStore(), RGBA8, &rw, &rh), expected);
    EXPECT_TRUE(offline->isOffline());
    EXPECT_TRUE(offline->isReducedCopy());
    EXPECT_TRUE(offline->isDiscardOnClose());
    EXPECT_EQ(online->viewOpenCount(), 1) << "an open picture is used as it is";
    EXPECT_EQ(blockOnDisk(inFolder("moon.vtl")), block({1, 0, 4, 0}, "moon_small.vtl"));
    EXPECT_EQ(blockOnDisk(offline_path), block({0, 0, 4, 1}, "moon.vtl"));
    std::uint8_t has_copy = 0;
    std::int32_t factor = 0;
    online->hasOfflineCopy(&has_copy);
    offline->viewOfflineFactor(&factor);
    EXPECT_EQ(has_copy, 1);
    EXPECT_EQ(factor, 4);
    // The online picture found again from the offline one.
    PICTURE* found = nullptr;
    Boolean created = FALSE;
    pictureCacheOfSession()->get(offline, &found, &created);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(PICTURE_CACHE::filePathOf(found), inFolder("moon.vtl"));
    // Reopened, the offline file is offline with its factor.
    offline->close(FALSE);
    offline->open(FALSE, FALSE);
    ASSERT_NO_FAILURE();
    long reduction = 0;
    offline->viewReductionFactor(&reduction);
    EXPECT_TRUE(offline->isOffline());
    EXPECT_EQ(reduction, 4);
}

// A modified online picture is refused (-5513) before anything is written;
// with a committed one, a long offline name goes into the online block's
// name field, NUL-padded.
TEST_F(PictureCopiesTest, AnOfflineCopyOfAModifiedPictureIsRefusedAndALongNameFillsTheField) {
    PICTURE* online = sourceOnFile("sun.vtl", RGBA8, 40, 20, opaqueBytes(RGBA8, 40, 20, 9));
    const Bytes before = blockOnDisk(inFolder("sun.vtl"));
    addInvertingLens(*online, BBOX(2, 2, 20, 10));
    const std::string long_name(200, 'n');
    PICTURE* offline = nullptr;
    Boolean constructed = FALSE;
    pictureCacheOfSession()->getByPath(inFolder(long_name).c_str(), &offline, &constructed);
    ASSERT_NO_FAILURE();
    offline->create(2, online);
    EXPECT_EQ(statusCode(), -5513);
    EXPECT_STREQ(statusMessage(), "Picture is modified..please save or undo the changes");
    EXPECT_STREQ(statusLocation(), "PICTURE::create( int, PICTURE * )");
    clearError();
    EXPECT_FALSE(std::filesystem::exists(inFolder(long_name)));
    EXPECT_FALSE(offline->isOffline());
    Bytes after(OFFLINE_BLOCK_SIZE, 0xEE);  // read through the open picture: its changes are pending
    online->readApplHeader(OFFLINE_BLOCK_AT, OFFLINE_BLOCK_SIZE, after.data());
    EXPECT_EQ(after, before);
    EXPECT_EQ(online->viewOpenCount(), 1);
    // The user's change is still there, and can be committed.
    std::int32_t lenses = 0;
    online->countLenses(&lenses);
    EXPECT_EQ(lenses, 1);
    online->commit();
    EXPECT_NO_FAILURE();

    PICTURE* committed = sourceOnFile("star.vtl", RGBA8, 40, 20, opaqueBytes(RGBA8, 40, 20, 10));
    offline->create(2, committed);
    ASSERT_NO_FAILURE();
    const Bytes written = blockOnDisk(inFolder("star.vtl"));
    EXPECT_EQ(written, block({1, 0, 2, 0}, long_name));
}

// A rotated copy of an offline picture is offline with the same factor and
// carries every op-layer list of the source plus one new current list
// holding one empty layer; its ops come along.
TEST_F(PictureCopiesTest, ARotatedCopyOfAnOfflinePictureStaysOfflineAndCarriesItsWork) {
    PICTURE* online = sourceOnFile("big.vtl", RGBA8, 80, 60, opaqueBytes(RGBA8, 80, 60, 11));
    PICTURE* offline = nullptr;
    Boolean constructed = FALSE;
    pictureCacheOfSession()->getByPath(inFolder("big.offline.vtl").c_str(), &offline, &constructed);
    offline->create(2, online);
    ASSERT_NO_FAILURE();
    session_->setCurrentPicture(offline);
    addInvertingLens(*offline, BBOX(1, 1, 20, 15));
    addInvertingLens(*offline, BBOX(10, 5, 35, 25));
    // The first lens's op is on the picture's op list too: shared.
    const std::vector<GRAPHIC*> lenses = members<GRAPHIC>(offline->viewCurrentOpLayer()->viewGraphicList());
    ASSERT_EQ(lenses.size(), 2u);
    const std::vector<BRED_OP*> first_ops = members<BRED_OP>(lenses[0]->viewOpList());
    ASSERT_EQ(first_ops.size(), 1u);
    offline->viewOpList()->addAtEnd(first_ops[0]);
    offline->commit();
    ASSERT_NO_FAILURE();
    LIST_OF_OP_LAYER_LIST* lists = offline->viewOpLayerLists();
    const std::vector<OP_LAYER_LIST*> source_lists = members<OP_LAYER_LIST>(lists);
    ASSERT_FALSE(source_lists.empty());
    const std::int32_t ops = count(offline->viewOpList());

    const std::string path = inFolder("big.rotated.vtl");
    VL_PATH copy_path(path.c_str());
    offline->createRotatedCopy(&copy_path, std::numbers::pi_v<float> / 2);
    ASSERT_NO_FAILURE();
    PICTURE* copy = current();
    ASSERT_EQ(copy, cached(path));
    EXPECT_TRUE(copy->isOffline());
    std::int32_t factor = 0;
    copy->viewOfflineFactor(&factor);
    EXPECT_EQ(factor, 2);
    EXPECT_EQ(blockOnDisk(path), block({0, 0, 2, 1}, ""));
    std::int32_t w = 0, h = 0;
    copy->viewSize(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);

    const std::vector<OP_LAYER_LIST*> copied = members<OP_LAYER_LIST>(copy->viewOpLayerLists());
    ASSERT_EQ(copied.size(), source_lists.size() + 1);
    for (std::size_t i = 0; i < source_lists.size(); ++i) {
        const auto from = members<OP_LAYER>(source_lists[i]);
        const auto to = members<OP_LAYER>(copied[i]);
        ASSERT_EQ(to.size(), from.size()) << i;
        for (std::size_t j = 0; j < from.size(); ++j) {
            EXPECT_NE(to[j], from[j]);
            EXPECT_EQ(count(to[j]->viewGraphicList()), count(from[j]->viewGraphicList())) << i << "," << j;
        }
    }
    const auto last = members<OP_LAYER>(copied.back());
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(copy->viewCurrentOpLayer(), last[0]);
    EXPECT_EQ(count(last[0]->viewGraphicList()), 0);
    EXPECT_EQ(count(copy->viewOpList()), ops);
    // The op the first lens and the op list share is copied once: the
    // copied lens holds the copy's listed op itself.
    const std::vector<BRED_OP*> listed = members<BRED_OP>(copy->viewOpList());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0], first_ops[0]);
    std::int32_t holders = 0;
    for (OP_LAYER_LIST* list : copied)
        for (OP_LAYER* layer : members<OP_LAYER>(list))
            for (GRAPHIC* graphic : members<GRAPHIC>(layer->viewGraphicList()))
                for (BRED_OP* op : members<BRED_OP>(graphic ? graphic->viewOpList() : nullptr)) holders += op == listed[0];
    EXPECT_EQ(holders, 1) << "the shared op copied twice";
    // The source keeps its work.
    EXPECT_EQ(members<OP_LAYER_LIST>(offline->viewOpLayerLists()), source_lists);
    EXPECT_EQ(count(offline->viewOpList()), ops);
    // Cropped and canvas copies carry the work too but are not offline.
    session_->setCurrentPicture(offline);
    const std::string cropped = inFolder("big.cropped.vtl"), canvas = inFolder("big.canvas.vtl");
    VL_PATH cropped_path(cropped.c_str()), canvas_path(canvas.c_str());
    offline->createCroppedCopy(&cropped_path, BBOX(0, 0, 9, 9));
    ASSERT_NO_FAILURE();
    offline->createCanvasCopy(&canvas_path, 50, 50, LONG_POINT(0, 0));
    ASSERT_NO_FAILURE();
    for (const std::string& made : {cropped, canvas}) {
        SCOPED_TRACE(made);
        PICTURE* other = cached(made);
        ASSERT_NE(other, nullptr);
        EXPECT_FALSE(other->isOffline());
        EXPECT_EQ(blockOnDisk(made), block({0, 0, 0, 0}, ""));
        EXPECT_EQ(members<OP_LAYER_LIST>(other->viewOpLayerLists()).size(), source_lists.size() + 1);
        EXPECT_EQ(count(other->viewOpList()), ops);
    }
}

// Grey (type 13) to type 1: the new picture keeps every lens and op and has
// the grey pixels as colour; its window opens; the source stays open,
// unchanged.
TEST_F(PictureCopiesTest, GreyToRgbKeepsEveryLensAndOp) {
    constexpr int W = 40, H = 30;
    const Bytes grey = opaqueBytes(GRAYA8, W, H, 21);
    PICTURE* source = sourceOnFile("grey.vtl", GRAYA8, W, H, grey);
    addInvertingLens(*source, BBOX(2, 3, 20, 12));
    addInvertingLens(*source, BBOX(10, 10, 35, 25));
    source->commit();
    ASSERT_NO_FAILURE();
    std::int32_t lenses = 0;
    source->countLenses(&lenses);
    ASSERT_EQ(lenses, 2);
    const std::int32_t ops = count(source->viewOpList());
    const Bytes source_pixels = pixelsOf(source->viewCurrentStore(), GRAYA8, BBOX(0, 0, W - 1, H - 1));
    const std::int32_t opens = source->viewOpenCount();

    const std::string path = inFolder("grey_as_rgb.vtl");
    VL_PATH copy_path(path.c_str());
    source->convertColorMode(&copy_path, RGBA8);
    ASSERT_NO_FAILURE();
    PICTURE* made = current();
    ASSERT_NE(made, source);
    EXPECT_EQ(made, cached(path));
    EXPECT_EQ(windows_.opened, std::vector<PICTURE*>{made});
    EXPECT_TRUE(made->isDiscardOnClose());
    EXPECT_EQ(made->viewPixelType(), RGBA8);
    std::int32_t made_lenses = 0;
    made->countLenses(&made_lenses);
    EXPECT_EQ(made_lenses, 2);
    EXPECT_EQ(count(made->viewOpList()), ops);
    Bytes expected;
    for (std::size_t i = 0; i < grey.size(); i += 2) expected.insert(expected.end(), {255, grey[i + 1], grey[i + 1], grey[i + 1]});
    int rw = 0, rh = 0;
    EXPECT_EQ(pixelsOf(made->viewFullStore(), RGBA8, &rw, &rh), expected);
    // The source: open as before, same pixels, same lenses.
    EXPECT_EQ(source->viewOpenCount(), opens);
    EXPECT_EQ(pixelsOf(source->viewCurrentStore(), GRAYA8, BBOX(0, 0, W - 1, H - 1)), source_pixels);
    source->countLenses(&lenses);
    EXPECT_EQ(lenses, 2);
    EXPECT_EQ(source->viewPixelType(), GRAYA8);
    // No scratch file of the export is left.
    for (const std::string& name : namesIn(scratchFolder())) EXPECT_EQ(name.find("store_"), std::string::npos) << name;
}

// Type 1 to grey (type 13): the copy holds the grey of every pixel (black,
// white and red pinned at 0, 255 and 76), also when it is closed and opened
// again from its file, its region layer then set for grey pixels.
TEST_F(PictureCopiesTest, RgbToGreyHoldsTheGreyPixelsAndOpensAgain) {
    constexpr int W = 37, H = 29;
    const u8 palette[3][4] = {{255, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 0, 0}};
    const u8 greys[3] = {0, 255, 76};
    Bytes colour, expected;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int k = (x / 3 + y / 2) % 3;
            colour.insert(colour.end(), palette[k], palette[k] + 4);
            expected.insert(expected.end(), {255, greys[k]});
        }
    PICTURE* source = sourceOnFile("colour.vtl", RGBA8, W, H, colour);
    const std::string path = inFolder("colour_as_grey.vtl");
    VL_PATH copy_path(path.c_str());
    source->convertColorMode(&copy_path, GRAYA8);
    ASSERT_NO_FAILURE();
    PICTURE* made = current();
    ASSERT_NE(made, source);
    ASSERT_EQ(made->viewPixelType(), GRAYA8);
    int rw = 0, rh = 0;
    EXPECT_EQ(pixelsOf(made->viewFullStore(), GRAYA8, &rw, &rh), expected) << "the file's pixels";
    EXPECT_EQ(rw, W);
    EXPECT_EQ(rh, H);
    EXPECT_EQ(pixelsOf(made->viewCurrentStore(), GRAYA8, &rw, &rh), expected);
    made->commit();
    ASSERT_NO_FAILURE();
    while (made->viewOpenCount() > 0) made->close(FALSE);
    ASSERT_NO_FAILURE();
    made->open(FALSE, FALSE);
    ASSERT_NO_FAILURE() << "a grey picture opens its stores";
    EXPECT_EQ(made->viewPixelType(), GRAYA8);
    EXPECT_EQ(pixelsOf(made->viewCurrentStore(), GRAYA8, &rw, &rh), expected) << "reopened";
    EXPECT_NE(made->viewExistingRegionMaskStore(), nullptr);
    EXPECT_EQ(pixelsOf(source->viewCurrentStore(), RGBA8, &rw, &rh), colour) << "the source stays";
}

// The Compute result: the work store takes the mode's pixels (mode 7, the
// lighter of two sources by luminance, typed again in modify_reference.h),
// committed; the full store takes them with its alpha; the sources stay.
TEST_F(PictureCopiesTest, ComputeFromWritesTheModeIntoTheWorkAndTheFullStore) {
    constexpr int W = 150, H = 70;  // two tile columns
    const Bytes base = opaqueBytes(RGBA8, W, H, 81), one = opaqueBytes(RGBA8, W, H, 82),
                two = opaqueBytes(RGBA8, W, H, 83);
    PICTURE* picture = sourceOnFile("compute.vtl", RGBA8, W, H, base);
    StorePtr first = storeOf(W, H, RGBA8, one), second = storeOf(W, H, RGBA8, two);
    MODIFY_PARAMETERS parameters;
    parameters.first = 1.0f;
    picture->computeFrom(7, &parameters, nullptr, first.get(), second.get(), nullptr);
    ASSERT_NO_FAILURE();
    Bytes expected = base;
    for (std::size_t i = 0; i < expected.size(); i += 4)
        modifytest::modifyReference(RGBA8, 7, &one[i], &two[i], nullptr, &expected[i], nullptr, 1.0f, 0);
    ASSERT_NE(expected, base) << "the mode changes pixels";
    int rw = 0, rh = 0;
    PIX_STORE* work = nullptr;
    picture->viewWorkPixStore(&work);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(pixelsOf(work, RGBA8, &rw, &rh), expected);
    EXPECT_EQ(pixelsOf(picture->viewFullStore(), RGBA8, &rw, &rh), expected);
    EXPECT_EQ(pixelsOf(first.get(), RGBA8, &rw, &rh), one);
    EXPECT_EQ(pixelsOf(second.get(), RGBA8, &rw, &rh), two);
}

// A copy that fails (a file already at the path; the new window refused)
// leaves the source current, nothing new in the cache and no new file.
TEST_F(PictureCopiesTest, AFailedCopyLeavesTheSourceCurrentAndTheCacheAsItWas) {
    PICTURE* source = sourceOnFile("src.vtl", RGBA8, 20, 10, opaqueBytes(RGBA8, 20, 10, 41));
    const std::string taken = inFolder("taken.vtl");
    writeFileBytes(taken, "someone else's");
    const std::string refused = inFolder("refused.vtl");
    struct CASE {
        const char* name;
        std::function<void(VL_PATH*)> make;
    } copies[] = {
        {"rotated", [&](VL_PATH* p) { source->createRotatedCopy(p, std::numbers::pi_v<float>); }},
        {"scaled", [&](VL_PATH* p) { source->createScaledCopy(p, 40, 20, 0.0f); }},
        {"cropped", [&](VL_PATH* p) { source->createCroppedCopy(p, BBOX(1, 1, 5, 5)); }},
        {"canvas", [&](VL_PATH* p) { source->createCanvasCopy(p, 30, 30, LONG_POINT(0, 0)); }},
        {"colour mode", [&](VL_PATH* p) { source->convertColorMode(p, GRAYA8); }},
    };
    const int listed = cachedCount();
    for (const CASE& c : copies) {
        for (const bool window_fails : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (window_fails ? ", window refused" : ", file there"));
            windows_.fail = window_fails;
            const std::string& path = window_fails ? refused : taken;
            VL_PATH copy_path(path.c_str());
            c.make(&copy_path);
            EXPECT_TRUE(statusFailed());
            clearError();
            EXPECT_EQ(current(), source);
            EXPECT_EQ(cached(path), nullptr);
            EXPECT_EQ(cachedCount(), listed);
            if (window_fails) EXPECT_FALSE(std::filesystem::exists(path));
            else EXPECT_EQ(readFileBytes(taken), "someone else's");
        }
    }
    windows_.fail = false;
    // The source still makes copies.
    VL_PATH ok(inFolder("ok.vtl").c_str());
    source->createRotatedCopy(&ok, std::numbers::pi_v<float>);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// The resolution: 72 for stores that name none, else the current store's;
// set on both stores. The file length: the native file's, as on disk.
TEST_F(PictureCopiesTest, ResolutionAndFileLengthQueries) {
    PICTURE* picture = sourceOnFile("res.vtl", RGBA8, 30, 20, opaqueBytes(RGBA8, 30, 20, 51));
    float resolution = 0.0f;
    picture->viewResolution(&resolution);
    EXPECT_EQ(resolution, 72.0f);
    picture->setResolution(150.0f);
    ASSERT_NO_FAILURE();
    picture->viewResolution(&resolution);
    EXPECT_EQ(resolution, 150.0f);
    float full = 0.0f;
    picture->viewFullStore()->viewResolution(&full);
    EXPECT_EQ(full, 150.0f);
    picture->commit();
    std::int64_t length = -1;
    picture->viewFileLength(&length);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(length, static_cast<std::int64_t>(std::filesystem::file_size(inFolder("res.vtl"))));
    // A scaled copy with no resolution given takes the source's.
    VL_PATH path(inFolder("res_scaled.vtl").c_str());
    picture->createScaledCopy(&path, 15, 10, 0.0f);
    ASSERT_NO_FAILURE();
    current()->viewResolution(&resolution);
    EXPECT_EQ(resolution, 150.0f);
}

}  // namespace
