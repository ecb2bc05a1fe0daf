// Brighten and Darken: the shift table against the formula typed again for
// every (alpha, colour) pair; the worked pixels of the menu road (opaque,
// half transparent, clear, CMYK inks, one- and two-byte types) on the
// whole-area road, and on the vector road with every zone at the level; the
// adaptive zones by their thresholds and the level carried from pixel to
// pixel on both roads, the level stored after a call; the vector road's
// pixel-by-pixel branch; the menu road byte-identical at 1, 2 and 8 threads
// over tiles of 64, 96, 128 and 256 (and the adaptive road at every thread
// count); the effect's body and both operations' through real object files,
// a shorter stored body widened with zeros; the operations' setters, brush
// triples, zone defaults, partners, copies and equivalence; key-frame
// interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_table.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/store/fast_raster.h"
#include "support/golden_image.h"
#include "support/graphic_test.h"
#include "support/memory_pix_store.h"
#include "support/object_round_trip.h"
#include "support/picture_pixels.h"
#include "support/smooth_picture.h"
#include "support/stored_bytes.h"
#include "support/tonal_reference.h"

namespace {

using u8 = std::uint8_t;
using BrtBytes = std::vector<u8>;

// The rules typed again (support/tonal_reference.h).
using tonal_reference::brtShift;
using tonal_reference::brtShiftPixel;

// The brighten effect held to the vector road.
class BrtVectorBrighten : public BRIGHTEN_EFFECT {
public:
    Boolean performsWholeArea(Otype) override { return FALSE; }
};

// A store of w x h pixels of the type, every pixel the bytes given, tiles of
// 16 x 8.
std::unique_ptr<MEMORY_PIX_STORE> brtUniformStore(std::int32_t w, std::int32_t h, Otype type, const BrtBytes& pixel) {
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(w, h, type, 16, 8, 72.0f, nullptr, 1, FALSE, 255);
    BrtBytes bytes;
    for (std::int32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    store->putPixelBuffer(type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
    EXPECT_FALSE(statusFailed());
    return store;
}

BrtBytes brtBytesOf(PIX_STORE* store, Otype type, const BBOX& box) {
    BrtBytes out(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight() * pixBytesPerPixel[type]);
    store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// ---------------------------------------------------------------------------
// The shift and its table

// For every alpha and every colour byte (premultiplied or not), and for
// shifts down and up, within and past the bytes' range: the table, the
// effect's formula and the formula typed here give the same byte.
TEST(BrightenShiftTest, TheTableIsTheFormulaForEveryAlphaAndColour) {
    for (const int d : {-300, -255, -100, -20, -1, 0, 1, 20, 100, 155, 300}) {
        SCOPED_TRACE(d);
        BRIGHTEN_SHIFT_TABLE table;
        ASSERT_TRUE(table.prepare(d));
        EXPECT_TRUE(table.isReadyFor(d));
        int differ = 0;
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                const u8 want = brtShift(a, c, d);
                if (table.row(a)[c] != want || BRIGHTEN_EFFECT::shiftByte(a, c, d) != want) {
                    if (++differ < 5) ADD_FAILURE() << "a " << a << ", c " << c;
                }
            }
        }
        EXPECT_EQ(differ, 0);
    }
    // A table prepared again for another shift holds that shift's bytes.
    BRIGHTEN_SHIFT_TABLE table;
    ASSERT_TRUE(table.prepare(20));
    ASSERT_TRUE(table.prepare(-20));
    EXPECT_FALSE(table.isReadyFor(20));
    EXPECT_EQ(table.row(255)[100], 80);
    // The worked bytes: 100 and 250 of an opaque pixel brightened by 20 give
    // 120 and 255 (held to the alpha), 0 gives 20; darkened, 80, 230 and 0.
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 100, 20), 120);
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 250, 20), 255);
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 0, 20), 20);
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 100, -20), 80);
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 250, -20), 230);
    EXPECT_EQ(BRIGHTEN_EFFECT::shiftByte(255, 0, -20), 0);
    // An opaque colour moved by d within the bytes is exactly c + d.
    for (int c = 0; c < 256; ++c)
        for (int d = -c; c + d < 256; ++d) ASSERT_EQ(BRIGHTEN_EFFECT::shiftByte(255, c, d), c + d) << c << " " << d;
}

// ---------------------------------------------------------------------------
// The pixels

class BrightenPixelsTest : public GraphicTest {};

struct BrtWorkedCase {
    const char* what;
    Otype type;
    std::int16_t level;
    BrtBytes in, out;
};
const BrtWorkedCase BRT_WORKED[] = {
    {"level 100 keeps an opaque pixel", RGBA8, 100, {255, 1, 128, 254}, {255, 1, 128, 254}},
    {"brighten 20, opaque", RGBA8, 120, {255, 100, 250, 0}, {255, 120, 255, 20}},
    {"darken 20, opaque", RGBA8, 80, {255, 100, 250, 0}, {255, 80, 230, 0}},
    {"brighten 20, half transparent: shifted before premultiplying", RGBA8, 120, {128, 64, 0, 0}, {128, 73, 10, 10}},
    {"a clear pixel stays clear", RGBA8, 180, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"levels past 200 saturate", RGBA8, 400, {200, 1, 100, 199}, {200, 200, 200, 200}},
    {"levels below 0 saturate", RGBA8, -200, {200, 1, 100, 199}, {200, 0, 0, 0}},
    {"darker than 0 by half", RGBA8, -50, {200, 1, 100, 199}, {200, 0, 0, 80}},
    {"brighten lowers CMYK inks", CMYKA8, 120, {255, 100, 250, 0, 30}, {255, 80, 230, 0, 10}},
    {"darken raises CMYK inks", CMYKA8, 70, {255, 100, 250, 0, 30}, {255, 130, 255, 30, 60}},
    {"grey with alpha", GRAYA8, 120, {200, 50}, {200, 65}},
    {"grey without alpha passes", GRAY8, 150, {77}, {77}},
};

// The menu road (no zones) on the whole-area road of a store: every pixel
// of the box as worked, the others kept. The vector road with every zone
// at the level gives the same.
TEST_F(BrightenPixelsTest, WorkedPixelsOnBothRoads) {
    const BBOX box(2, 1, 17, 10);
    for (const BrtWorkedCase& c : BRT_WORKED) {
        for (const bool vectors : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (vectors ? ", vectors" : ", whole area"));
            ASSERT_EQ(c.in.size(), static_cast<std::size_t>(pixBytesPerPixel[c.type]));
            auto store = brtUniformStore(20, 12, c.type, c.in);
            BRIGHTEN_EFFECT whole;
            BrtVectorBrighten by_vectors;
            BRIGHTEN_EFFECT* effect = vectors ? &by_vectors : &whole;
            effect->setLevel(c.level);
            EXPECT_FALSE(effect->isAdaptive());
            if (vectors) {
                effect->setShadowLevel(c.level);
                effect->setMidtoneLevel(c.level);
                effect->setHighlightLevel(c.level);
            }
            store->effect(box, effect, 255);
            ASSERT_NO_FAILURE();
            const BrtBytes got = brtBytesOf(store.get(), c.type, BBOX(0, 0, 19, 11));
            const std::size_t b = c.in.size();
            for (std::int32_t y = 0; y < 12; ++y)
                for (std::int32_t x = 0; x < 20; ++x) {
                    const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
                    const BrtBytes pixel(got.begin() + static_cast<std::ptrdiff_t>((y * 20 + x) * b),
                                         got.begin() + static_cast<std::ptrdiff_t>((y * 20 + x + 1) * b));
                    ASSERT_EQ(pixel, inside ? c.out : c.in) << x << ", " << y;
                }
            // The menu road's shift is the typed formula's.
            if (c.type != GRAY8) {
                EXPECT_EQ(brtShiftPixel(c.in, c.type == CMYKA8 ? 100 - c.level : c.level - 100), c.out);
            }
            EXPECT_EQ(store->pagesOut(), 0);
        }
    }
}

// A run of pixels through one adaptive call: the zones each pixel's
// brightest colour byte falls in (thresholds 80 and 180), the levels the run
// gives them one after the other (carried from the previous pixel), and the
// level stored after the call (the last pixel's; for CMYK 200 less it).
struct BrtRunCase {
    const char* what;
    Otype type;
    std::int16_t shadow, midtone, highlight;
    std::vector<BrtBytes> run;
    std::vector<std::int16_t> levels;
};
const BrtRunCase BRT_RUNS[] = {
    {"80 is in the shadow", RGBA8, 130, 110, 90, {{255, 80, 10, 0}}, {130}},
    {"81 is a midtone", RGBA8, 130, 110, 90, {{255, 0, 81, 3}}, {110}},
    {"179 is a midtone", RGBA8, 130, 110, 90, {{255, 179, 0, 0}}, {110}},
    {"180 is a highlight", RGBA8, 130, 110, 90, {{255, 0, 0, 180}}, {90}},
    {"the premultiplied bytes choose", RGBA8, 130, 110, 90, {{100, 81, 0, 0}}, {110}},
    {"a clear pixel is in the shadow", RGBA8, 130, 110, 90, {{0, 0, 0, 0}}, {130}},
    {"shadow then midtone gives 110", RGBA8, 120, 100, 80, {{255, 10, 10, 10}, {255, 100, 100, 100}}, {120, 110}},
    {"the level carries along the run",
     RGBA8,
     120,
     100,
     80,
     {{255, 10, 10, 10}, {255, 10, 10, 10}, {255, 100, 100, 100}, {255, 100, 100, 100}, {255, 200, 1, 1}},
     {120, 120, 110, 105, 92}},
    {"back towards a zone", RGBA8, 120, 100, 80, {{255, 100, 9, 9}, {255, 9, 9, 9}, {255, 9, 9, 9}}, {100, 110, 115}},
    {"CMYK: 200 less the level", CMYKA8, 120, 100, 80, {{255, 50, 0, 0, 0}, {255, 0, 0, 0, 120}}, {80, 90}},
};

TEST_F(BrightenPixelsTest, AdaptiveZonesAndTheLevelCarriedAlongARunOnBothRoads) {
    for (const BrtRunCase& c : BRT_RUNS) {
        for (const bool vectors : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (vectors ? ", vectors" : ", whole area"));
            const auto n = static_cast<std::int32_t>(c.run.size());
            const std::int32_t b = pixBytesPerPixel[c.type];
            BRIGHTEN_EFFECT effect;
            EXPECT_EQ(effect.viewPreviousLevel(), -100) << "a new effect";
            effect.setShadowLevel(c.shadow);
            effect.setMidtoneLevel(c.midtone);
            effect.setHighlightLevel(c.highlight);
            // The vector road is adaptive whatever the flag.
            if (vectors) effect.setLevel(150);
            EXPECT_EQ(effect.isAdaptive(), vectors ? FALSE : TRUE);
            BrtBytes in, want, out(static_cast<std::size_t>(n) * b, 0xEE);
            for (std::int32_t i = 0; i < n; ++i) {
                in.insert(in.end(), c.run[i].begin(), c.run[i].end());
                const BrtBytes shifted = brtShiftPixel(c.run[i], c.levels[i] - 100);
                want.insert(want.end(), shifted.begin(), shifted.end());
            }
            auto store = brtUniformStore(8, 8, c.type, c.run[0]);
            effect.initEffect(store.get(), c.type);
            ASSERT_NO_FAILURE();
            if (vectors) {
                PIX_ROW scan(PIX_VEC_ROW, c.type, n, in.data()), edit(PIX_VEC_ROW, c.type, n, out.data());
                effect._applyEffect(&scan, &edit, n);
            } else {
                effect._updatePixels(in.data(), out.data(), static_cast<std::uint32_t>(n * b), BBOX(0, 0, n - 1, 0));
            }
            ASSERT_NO_FAILURE();
            EXPECT_EQ(out, want);
            EXPECT_EQ(effect.viewLevel(), c.levels.back()) << "the stored level is the last pixel's";
            // A second call starts afresh: its one pixel takes its zone's
            // level (the zone typed again from the thresholds).
            const BrtBytes& last = c.run.back();
            const int h = *std::max_element(last.begin() + 1, last.end());
            const std::int16_t zone = h >= 180 ? c.highlight : h > 80 ? c.midtone : c.shadow;
            const u8* last_in = in.data() + (n - 1) * b;
            if (vectors) {
                PIX_ROW scan(PIX_VEC_ROW, c.type, 1, const_cast<u8*>(last_in));
                PIX_ROW edit(PIX_VEC_ROW, c.type, 1, out.data());
                effect._applyEffect(&scan, &edit, 1);
            } else {
                effect._updatePixels(const_cast<u8*>(last_in), out.data(), static_cast<std::uint32_t>(b),
                                     BBOX(0, 0, 0, 0));
            }
            EXPECT_EQ(effect.viewLevel(), c.type == CMYKA8 ? 200 - zone : zone);
            EXPECT_EQ(BrtBytes(out.begin(), out.begin() + b), brtShiftPixel(last, effect.viewLevel() - 100));
            effect.releaseBuffers();
        }
    }
}

// Where no block converter leads from the scan type to the work type, each
// pixel alone gets every colour value plus the level less 100, held into
// 0..alpha: no zones, no removal of the premultiplication; the stored level
// stays.
TEST_F(BrightenPixelsTest, WithoutABlockConverterEveryValueMovesByTheLevel) {
    ASSERT_FALSE(POINT_EFFECT::convertsRun(GRAYA8, RED));
    struct Case {
        std::int16_t level;
        BrtBytes out;
    } const CASES[] = {
        {120, {255, 60, 128, 120, 0, 0, 255, 255}},
        {70, {255, 10, 128, 70, 0, 0, 255, 225}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.level);
        BRIGHTEN_EFFECT effect;
        effect.setShadowLevel(190);
        effect.setMidtoneLevel(190);
        effect.setHighlightLevel(190);
        effect.setLevel(c.level);
        effect.initEffect(nullptr, RED);
        ASSERT_NO_FAILURE();
        u8 grey[8] = {255, 40, 128, 100, 0, 0, 255, 255};
        u8 out[8] = {};
        PIX_ROW scan(PIX_VEC_ROW, GRAYA8, 4, grey), edit(PIX_VEC_ROW, RED, 4, out);
        effect._applyEffect(&scan, &edit, 4);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(BrtBytes(out, out + 8), c.out);
        EXPECT_EQ(effect.viewLevel(), c.level);
        effect.releaseBuffers();
    }
}

// ---------------------------------------------------------------------------
// Threads and tiles

constexpr std::int32_t BRT_PW = 300, BRT_PH = 200;
const BBOX BRT_ALL(0, 0, BRT_PW - 1, BRT_PH - 1);

class BrightenThreadsTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        before_ = smoothPicture(BRT_PW, BRT_PH, RGBA8, 23);
    }
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        dropPicture();
        GraphicTest::TearDown();
    }
    void dropPicture() {
        if (picture_) {
            picture_->viewRegionLayer()->removeAllRegions(FALSE);
            picture_->setDisplayStore(nullptr);
        }
        picture_.reset();
        store_.reset();
    }
    void makePicture(std::uint32_t side) {
        dropPicture();
        store_.reset(FAST_RASTER::make("test"));
        store_->createBlank(BRT_PW, BRT_PH, RGBA8, side, side, 0);
        picture_ = std::make_unique<PICTURE>(BRT_PW, BRT_PH);
        ASSERT_NO_FAILURE();
        picture_->setDisplayStore(store_.get());
    }
    // The effect applied at the thread count over the starting pixels, as
    // the op applies it: the fill interpreter, through the shape or none.
    BrtBytes runAt(std::int32_t threads, EFFECT* effect, GEOM_COMP* shape, bool feathered) {
        ENGINE_THREADS::setThreadCount(threads);
        store_->putPixelBuffer(RGBA8, BRT_ALL, reinterpret_cast<char*>(before_.data()), FALSE);
        store_->commit();
        if (feathered) {
            REGION* r = region(30, 40, 260, 170);
            r->setSoftEdge(12);
            picture_->viewRegionLayer()->addRegion(r, TRUE);
        }
        FILL_INTERP fill;
        picture_->softCommitActiveStore();
        picture_->applyEffect(&fill, shape, FALSE, 0, effect, 1.0f, 0, 0, nullptr);
        BrtBytes out = pixelsOf(store_.get(), RGBA8, BRT_ALL);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return out;
    }
    static GOLDEN_VIEW viewOf(const BrtBytes& bytes) {
        return GOLDEN_VIEW::of(bytes.data(), BRT_PW, BRT_PH, 4, 0, true);
    }

    BrtBytes before_;
    StorePtr store_;
    std::unique_ptr<PICTURE> picture_;
};

// The menu road (no shape, not adaptive) over the cut-out picture: at every
// thread count and tile size the bytes of the formula typed here (the whole
// picture) or of the one-thread, one-tile pass (through a feathered region).
TEST_F(BrightenThreadsTest, TheMenuRoadIsTheSameAtEveryThreadCountAndTileSize) {
    struct Case {
        const char* name;
        std::int16_t level;
        bool feathered;
    } const CASES[] = {{"brighten_35", 135, false}, {"darken_60", 40, false}, {"brighten_feathered", 150, true}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        BRIGHTEN_EFFECT effect;
        effect.setLevel(c.level);
        makePicture(BRT_PW);
        const BrtBytes reference = runAt(1, &effect, nullptr, c.feathered);
        ASSERT_NO_FAILURE();
        EXPECT_NE(reference, before_);
        if (!c.feathered) {
            BrtBytes want = before_;
            for (std::size_t p = 0; p < want.size(); p += 4)
                for (std::size_t k = 1; k < 4; ++k) want[p + k] = brtShift(want[p], want[p + k], c.level - 100);
            EXPECT_TRUE(imagesMatch(viewOf(reference), viewOf(want), 0, (std::string(c.name) + "_formula").c_str()));
        }
        for (const std::uint32_t side : {64u, 96u, 128u, 256u}) {
            makePicture(side);
            for (const std::int32_t threads : {1, 2, 8}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
                const BrtBytes got = runAt(threads, &effect, nullptr, c.feathered);
                ASSERT_NO_FAILURE();
                EXPECT_FALSE(effect.isAdaptive());
                EXPECT_TRUE(imagesMatch(viewOf(got), viewOf(reference), 0,
                                        (std::string(c.name) + "_" + std::to_string(threads) + "_" +
                                         std::to_string(side))
                                            .c_str()));
            }
        }
    }
}

// Along a shape (the vector road, adaptive): the zones' results follow the
// runs the tiles cut, not the threads: at every thread count the bytes of
// one thread over the same tiles.
TEST_F(BrightenThreadsTest, TheAdaptiveRoadIsTheSameAtEveryThreadCount) {
    std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(17, 9), LONG_POINT(281, 187)));
    BRIGHTEN_EFFECT effect;
    effect.setShadowLevel(150);
    effect.setMidtoneLevel(125);
    effect.setHighlightLevel(85);
    for (const std::uint32_t side : {64u, 128u}) {
        makePicture(side);
        const BrtBytes reference = runAt(1, &effect, shape.get(), false);
        ASSERT_NO_FAILURE();
        EXPECT_NE(reference, before_);
        for (const std::int32_t threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, tiles of " + std::to_string(side));
            const BrtBytes got = runAt(threads, &effect, shape.get(), false);
            ASSERT_NO_FAILURE();
            EXPECT_TRUE(imagesMatch(viewOf(got), viewOf(reference), 0,
                                    ("adaptive_" + std::to_string(threads) + "_" + std::to_string(side)).c_str()));
        }
    }
}

// ---------------------------------------------------------------------------
// Bodies and operations

class BrightenFileTest : public ObjectRoundTripTest {
protected:
    // The stored body of a new one-Boolean op (as every tonal op's).
    static BrtBytes newOpBody(bool links_owned) {
        BrtBytes golden = StoredBytes(200).i32(52, 2).f32(192, 1.0f).bytes();
        golden[36] = links_owned ? 1 : 0;
        golden[40] = 1;
        std::memcpy(golden.data() + 56, "Default", 7);
        std::memcpy(golden.data() + 120, "default", 7);
        return golden;
    }
    template <class OP>
    static void expectBrushes(OP* op) {
        std::int16_t a = 0, b = 0, c = 0;
        op->viewDefaultBrush(&a, &b, &c);
        EXPECT_EQ((std::vector<std::int16_t>{a, b, c}), (std::vector<std::int16_t>{7, 0, 4}));
        op->viewUserBrush(&a, &b, &c);
        EXPECT_EQ((std::vector<std::int16_t>{a, b, c}), (std::vector<std::int16_t>{7, 0, 4}));
    }
};

// Every field at its offset: a new effect's defaults, then each field set to
// a value of its own, written and read back byte for byte (the stored body
// is the body from offset 4).
TEST_F(BrightenFileTest, TheEffectBodyRoundTripsFieldByField) {
    BRIGHTEN_EFFECT fresh;
    EXPECT_EQ(fresh.viewBodyLength(), 24);
    EXPECT_EQ(storedBody(&fresh),
              StoredBytes(24).f32(0, 1.0f).i16(8, 1).i16(10, 80).i16(12, 180).i16(14, 120).i16(22, 1).bytes());
    auto* effect = new BRIGHTEN_EFFECT;
    effect->setFloat(0.5f);
    effect->setInteger(-3);
    effect->setZonePreset(3);
    effect->setShadowThreshold(-7);
    effect->setHighlightThreshold(300);
    effect->setLevel(-129);
    effect->setShadowLevel(0x1234);
    effect->setMidtoneLevel(250);
    effect->setHighlightLevel(-1);
    effect->setAdaptive(TRUE);
    const BrtBytes golden = {0x00, 0x00, 0x00, 0x3F, 0xFD, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xF9, 0xFF,
                             0x2C, 0x01, 0x7F, 0xFF, 0x34, 0x12, 0xFA, 0x00, 0xFF, 0xFF, 0x01, 0x00};
    EXPECT_EQ(storedBody(effect), golden);
    const std::vector<std::int32_t> ids = writeObjects("brighten.q418", {effect});
    auto* loaded = readBack<BRIGHTEN_EFFECT>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 25);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 0);
    EXPECT_EQ(storedBody(loaded), golden);
    BRIGHTEN_ZONES zones;
    loaded->viewZones(&zones);
    EXPECT_EQ((std::vector<std::int16_t>{zones.preset, zones.shadow_threshold, zones.highlight_threshold,
                                         zones.shadow_level, zones.midtone_level, zones.highlight_level}),
              (std::vector<std::int16_t>{3, -7, 300, 0x1234, 250, -1}));
    EXPECT_EQ(loaded->viewLevel(), -129);
    EXPECT_TRUE(loaded->isAdaptive());
    // An effect of a file keeps its zones: the defaults are for new ones.
    loaded->setZoneDefaults(BRIGHTEN_EFFECT::BRIGHTEN_KIND);
    loaded->viewZones(&zones);
    EXPECT_EQ(zones.shadow_level, 0x1234);
}

// A body stored by an older, shorter layout reads zeros where it ended.
TEST_F(BrightenFileTest, AShorterStoredBodyWidensWithZeros) {
    struct Older {
        const char* name;
        std::uint16_t size;  // the stored class size (the header counted)
        std::int32_t stored_length;
        std::int16_t level;
        Boolean adaptive;
    } const CASES[] = {
        {"up to the level", 20, 16, 140, FALSE},
        {"up to the shadow level", 22, 18, 140, FALSE},
        {"the point effect only", 12, 8, 0, FALSE},
    };
    for (const Older& c : CASES) {
        SCOPED_TRACE(c.name);
        std::int32_t schema_id = 0, id = 0;
        VL_PATH path = pathOf(std::string(c.name) + ".pof");
        {
            PERS_OBJECT_FILE file(&path);
            file.create(0);
            auto* schema =
                new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID));
            schema->setBodyUInt16(PERS_OBJECT_TABLE::SIZES_OFFSET + 2 * (BRIGHTEN_EFFECT::CLASS_ID - 1), c.size);
            file.addObject(schema);
            ENTITY_DATA_REF ref;
            file.createEntity(BRIGHTEN_EFFECT::CLASS_ID, c.stored_length, 0, -1, -1, &id, &ref);
            const BrtBytes bytes =
                StoredBytes(18).f32(0, 1.0f).i16(8, 2).i16(10, 60).i16(12, 200).i16(14, 140).i16(16, 90).bytes();
            file.viewStore()->setStamp(id, bytes.data());
            file.commit();
            ASSERT_NO_FAILURE();
            schema_id = schema->viewId();
            file.close(FALSE);
        }
        PERS_OBJECT_FILE file(&path);
        file.open(FALSE);
        PERS_OBJECT* object = nullptr;
        file.viewObject(schema_id, &object);
        file.viewObject(id, &object);
        ASSERT_NO_FAILURE();
        auto* older = dynamic_cast<BRIGHTEN_EFFECT*>(object);
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(older->viewBodyLength(), 24);
        const BrtBytes body = storedBody(older);
        for (std::size_t i = static_cast<std::size_t>(c.stored_length); i < body.size(); ++i)
            EXPECT_EQ(body[i], 0) << "byte " << i;
        EXPECT_EQ(older->viewLevel(), c.level);
        EXPECT_EQ(older->isAdaptive(), c.adaptive);
        file.close(FALSE);
        ASSERT_NO_FAILURE();
    }
}

// Each op through a real object file: its body as every one-flag effect
// op's, its effect's body with the zone defaults of its kind, and the brush
// triples (7, 0, 4) on the op made new and on the op read back.
TEST_F(BrightenFileTest, BothOpsRoundTripWithTheirEffectsAndBrushes) {
    struct Case {
        const char* name;
        Otype class_id;
        std::int16_t kind;
        std::int16_t zone;
        std::function<EFFECT_OP*()> make;
    } const CASES[] = {
        {"brighten", 84, 6, 120, [] { return new BRIGHTEN_OP; }},
        {"darken", 85, 7, 80, [] { return new DARKEN_OP; }},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EFFECT_OP* op = c.make();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(op->viewKind(), c.kind);
        if (auto* b = dynamic_cast<BRIGHTEN_OP*>(op)) expectBrushes(b);
        if (auto* d = dynamic_cast<DARKEN_OP*>(op)) expectBrushes(d);
        const BrtBytes effect_body = StoredBytes(24)
                                         .f32(0, 1.0f)
                                         .i16(8, 1)
                                         .i16(10, 80)
                                         .i16(12, 180)
                                         .i16(14, 120)
                                         .i16(16, c.zone)
                                         .i16(18, c.zone)
                                         .i16(20, c.zone)
                                         .i16(22, 1)
                                         .bytes();
        EXPECT_EQ(storedBody(op->viewEffect()), effect_body);
        const std::vector<std::int32_t> ids = writeObjects(std::string(c.name) + "_op.q418", {op});
        PERS_OBJECT* object = nullptr;
        reopen()->viewObject(ids[0], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<EFFECT_OP*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), c.class_id);
        EXPECT_EQ(storedBody(loaded), newOpBody(false));
        ASSERT_NE(loaded->viewEffect(), nullptr);
        EXPECT_EQ(loaded->viewEffect()->viewClassId(), 25);
        EXPECT_EQ(storedBody(loaded->viewEffect()), effect_body);
        if (auto* b = dynamic_cast<BRIGHTEN_OP*>(loaded)) expectBrushes(b);
        if (auto* d = dynamic_cast<DARKEN_OP*>(loaded)) expectBrushes(d);
        reopened_->close(FALSE);
        reopened_.reset();
    }
}

// The amount each way: Brighten a is level a + 100, Darken a is 100 - a (30
// each drive the effect with 130 and 70), shown back as the amount, with the
// op's brush; the zone levels alike, the thresholds unchanged; a setter
// clears the adaptive flag only for the level.
TEST_F(BrightenFileTest, TheOpsTranslateTheAmountEachWay) {
    BRIGHTEN_OP brighten;
    DARKEN_OP darken;
    ASSERT_NO_FAILURE();
    struct Case {
        std::int16_t amount, brighten_level, darken_level;
    } const CASES[] = {{30, 130, 70}, {1, 101, 99}, {100, 200, 0}, {150, 250, -50}, {-20, 80, 120}};
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.amount);
        brighten.setBrightness(c.amount);
        darken.setDarkness(c.amount);
        EXPECT_EQ(brighten.viewBrightenEffect()->viewLevel(), c.brighten_level);
        EXPECT_EQ(darken.viewBrightenEffect()->viewLevel(), c.darken_level);
        EXPECT_FALSE(brighten.viewBrightenEffect()->isAdaptive());
        GEOM_INTERP* interp = reinterpret_cast<GEOM_INTERP*>(0x1);
        std::int16_t shown = 0;
        brighten.viewBrightness(&interp, &shown);
        EXPECT_EQ(shown, c.amount);
        EXPECT_EQ(interp, brighten.viewBrush());
        darken.viewDarkness(&interp, &shown);
        EXPECT_EQ(shown, c.amount);
    }
    // New ops show their effects' level 120: Brighten 20, Darken -20.
    BRIGHTEN_OP fresh_brighten;
    DARKEN_OP fresh_darken;
    std::int16_t shown = 0;
    fresh_brighten.viewBrightness(nullptr, &shown);
    EXPECT_EQ(shown, 20);
    fresh_darken.viewDarkness(nullptr, &shown);
    EXPECT_EQ(shown, -20);

    struct ZoneCase {
        std::int16_t shadow, midtone, highlight;
    } const ZONES[] = {{10, 20, 30}, {0, 100, -5}};
    for (const ZoneCase& z : ZONES) {
        brighten.viewBrightenEffect()->setAdaptive(TRUE);
        brighten.setShadowLevel(z.shadow);
        brighten.setMidtoneLevel(z.midtone);
        brighten.setHighlightLevel(z.highlight);
        brighten.setShadowThreshold(z.shadow);
        brighten.setHighlightThreshold(z.highlight);
        darken.setShadowLevel(z.shadow);
        darken.setMidtoneLevel(z.midtone);
        darken.setHighlightLevel(z.highlight);
        EXPECT_TRUE(brighten.viewBrightenEffect()->isAdaptive());
        BRIGHTEN_ZONES stored, shown_zones;
        brighten.viewBrightenEffect()->viewZones(&stored);
        EXPECT_EQ((std::vector<std::int16_t>{stored.shadow_level, stored.midtone_level, stored.highlight_level,
                                             stored.shadow_threshold, stored.highlight_threshold}),
                  (std::vector<std::int16_t>{static_cast<std::int16_t>(z.shadow + 100),
                                             static_cast<std::int16_t>(z.midtone + 100),
                                             static_cast<std::int16_t>(z.highlight + 100), z.shadow, z.highlight}));
        brighten.viewZones(&shown_zones);
        EXPECT_EQ((std::vector<std::int16_t>{shown_zones.shadow_level, shown_zones.midtone_level,
                                             shown_zones.highlight_level, shown_zones.shadow_threshold}),
                  (std::vector<std::int16_t>{z.shadow, z.midtone, z.highlight, z.shadow}));
        darken.viewBrightenEffect()->viewZones(&stored);
        EXPECT_EQ((std::vector<std::int16_t>{stored.shadow_level, stored.midtone_level, stored.highlight_level}),
                  (std::vector<std::int16_t>{static_cast<std::int16_t>(100 - z.shadow),
                                             static_cast<std::int16_t>(100 - z.midtone),
                                             static_cast<std::int16_t>(100 - z.highlight)}));
        darken.viewZones(&shown_zones);
        EXPECT_EQ((std::vector<std::int16_t>{shown_zones.shadow_level, shown_zones.midtone_level,
                                             shown_zones.highlight_level}),
                  (std::vector<std::int16_t>{z.shadow, z.midtone, z.highlight}));
    }
}

// Each op's partner is the session's op of the other kind; each op's name
// follows its interpreter; copies go only into an op of the same kind; two
// ops of different classes are never equivalent, even over equal effects;
// the effect copies and compares every field.
TEST_F(BrightenFileTest, PartnersNamesCopiesAndEquivalence) {
    auto* session_brighten = dynamic_cast<BRIGHTEN_OP*>(viewCachedObject("BrightenOp"));
    auto* session_darken = dynamic_cast<DARKEN_OP*>(viewCachedObject("DarkenOp"));
    ASSERT_NE(session_brighten, nullptr);
    ASSERT_NE(session_darken, nullptr);
    BRIGHTEN_OP brighten;
    DARKEN_OP darken;
    EXPECT_EQ(brighten.viewAlternateOp(), session_darken);
    EXPECT_EQ(darken.viewAlternateOp(), session_brighten);
    EXPECT_EQ(session_brighten->viewAlternateOp(), session_darken);
    // Without an interpreter (a brush stroke's names), then over the fill
    // interpreter (a whole area, as from the menu).
    {
        BRIGHTEN_OP named_brighten;
        DARKEN_OP named_darken;
        EXPECT_STREQ(named_brighten.viewOpName(), "Dodge");
        EXPECT_STREQ(named_darken.viewOpName(), "Burn");
        FILL_INTERP fill;
        session_->setFillInterp(&fill);
        named_brighten.useFillInterp();
        named_darken.useFillInterp();
        EXPECT_EQ(named_brighten.viewBrush(), &fill);
        EXPECT_STREQ(named_brighten.viewOpName(), "Brighten");
        EXPECT_STREQ(named_darken.viewOpName(), "Darken");
        // The test's interpreter leaves the ops and the session.
        session_->setFillInterp(nullptr);
        named_brighten.useFillInterp();
        named_darken.useFillInterp();
        EXPECT_NE(named_brighten.viewBrush(), &fill);
    }

    // Equal effects, different classes.
    darken.viewBrightenEffect()->copyParametersTo(brighten.viewBrightenEffect());
    EXPECT_TRUE(brighten.viewEffect()->isEquivalent(darken.viewEffect()));
    EXPECT_FALSE(brighten.isEquivalent(&darken));
    EXPECT_FALSE(darken.isEquivalent(&brighten));
    // A copy into the other kind changes nothing.
    brighten.setBrightness(44);
    brighten.setOpacity(0.5f);
    const BrtBytes darken_effect = storedBody(darken.viewEffect());
    brighten.copyTo(&darken);
    EXPECT_EQ(storedBody(darken.viewEffect()), darken_effect);
    float opacity = 0;
    darken.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f);
    BRIGHTEN_OP other;
    brighten.copyTo(&other);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(other.isEquivalent(&brighten));
    std::int16_t shown = 0;
    other.viewBrightness(nullptr, &shown);
    EXPECT_EQ(shown, 44);
    // Every compared field tells two effects apart; the copy carries it.
    const std::vector<std::function<void(BRIGHTEN_EFFECT&)>> changes = {
        [](BRIGHTEN_EFFECT& e) { e.setFloat(2.0f); },          [](BRIGHTEN_EFFECT& e) { e.setInteger(1); },
        [](BRIGHTEN_EFFECT& e) { e.setZonePreset(2); },        [](BRIGHTEN_EFFECT& e) { e.setShadowThreshold(81); },
        [](BRIGHTEN_EFFECT& e) { e.setHighlightThreshold(1); }, [](BRIGHTEN_EFFECT& e) { e.setLevel(121); },
        [](BRIGHTEN_EFFECT& e) { e.setShadowLevel(3); },       [](BRIGHTEN_EFFECT& e) { e.setMidtoneLevel(3); },
        [](BRIGHTEN_EFFECT& e) { e.setHighlightLevel(3); },    [](BRIGHTEN_EFFECT& e) { e.setAdaptive(FALSE); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        BRIGHTEN_EFFECT a, b;
        changes[i](a);
        EXPECT_FALSE(a.isEquivalent(&b));
        EXPECT_FALSE(b.isEquivalent(&a));
        a.copyParametersTo(&b);
        EXPECT_TRUE(a.isEquivalent(&b));
        EXPECT_EQ(storedBody(&a), storedBody(&b));
        EFFECT* copy = nullptr;
        a.duplicate(&copy);
        ASSERT_NE(copy, nullptr);
        std::unique_ptr<EFFECT> own(copy);
        EXPECT_EQ(copy->viewClassId(), 25);
        EXPECT_TRUE(copy->isEquivalent(&a));
    }
    BRIGHTEN_EFFECT effect;
    NEGATIVE_EFFECT negative;
    EXPECT_FALSE(effect.isEquivalent(&negative));
    EXPECT_FALSE(effect.isEquivalent(nullptr));
    negative.setInteger(9);
    effect.copyParametersTo(&negative);
    EXPECT_EQ(negative.viewInteger(), 9) << "another class is left unchanged";
}

// Key frames between two versions of the effect at t = 0.25: adaptive with
// equal presets, the thresholds and zone levels rounded (the level kept);
// adaptive with different presets, FALSE and nothing changed; not adaptive,
// the level truncated through setLevel.
TEST_F(BrightenFileTest, KeyFrameInterpolation) {
    struct Case {
        const char* name;
        bool adaptive;
        std::int16_t second_preset;
        Boolean changed;
        std::vector<std::int16_t> want;  // thresholds, level, zone levels
    } const CASES[] = {
        {"adaptive", true, 1, TRUE, {85, 173, 120, 123, 98, 78}},
        {"different presets", true, 3, FALSE, {80, 180, 120, 120, 100, 80}},
        {"not adaptive", false, 1, TRUE, {80, 180, 130, 120, 100, 80}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        VL_PATH later_path = pathOf(std::string(c.name) + "_later.pof");
        VL_PATH first_path = pathOf(std::string(c.name) + "_first.pof");
        const std::int32_t id = writeKeyFramePair(
            first_path, later_path,
            [&](PERS_OBJECT_FILE*) {
                auto* effect = new BRIGHTEN_EFFECT;
                effect->setZoneDefaults(BRIGHTEN_EFFECT::BRIGHTEN_KIND);
                effect->setMidtoneLevel(100);
                effect->setHighlightLevel(80);
                if (!c.adaptive) effect->setLevel(120);
                return effect;
            },
            [&](PERS_OBJECT* object) {
                auto* effect = static_cast<BRIGHTEN_EFFECT*>(object);
                effect->setZonePreset(c.second_preset);
                effect->setShadowThreshold(100);
                effect->setHighlightThreshold(150);
                effect->setShadowLevel(131);
                effect->setMidtoneLevel(90);
                effect->setHighlightLevel(70);
                if (!c.adaptive) effect->setLevel(160);
            });
        ASSERT_NE(id, 0);
        PERS_OBJECT_FILE from(&first_path), to(&later_path);
        openKeyFrameFiles(from, to);
        ASSERT_NO_FAILURE();
        PERS_OBJECT* object = nullptr;
        from.viewObject(id, &object);
        auto* effect = dynamic_cast<BRIGHTEN_EFFECT*>(object);
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(effect->interpolateObjects(&to, &from, 0.25f)) << "the first file must hold the older version";
        EXPECT_EQ(effect->interpolateObjects(&from, &to, 0.25f), c.changed);
        ASSERT_NO_FAILURE();
        BRIGHTEN_ZONES z;
        effect->viewZones(&z);
        EXPECT_EQ((std::vector<std::int16_t>{z.shadow_threshold, z.highlight_threshold, effect->viewLevel(),
                                             z.shadow_level, z.midtone_level, z.highlight_level}),
                  c.want);
        EXPECT_EQ(effect->isAdaptive(), c.adaptive ? TRUE : FALSE);
        closeKeyFrameFiles(to, from);
    }
}

}  // namespace
