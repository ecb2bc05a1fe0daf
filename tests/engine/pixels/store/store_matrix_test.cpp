// Every store-level routine that takes or makes a store, over the pixel types
// that reach stores, store scales 1 and 2 and two tile sizes, against plain
// references written here per stored pixel. A routine that refuses a type
// must say so on the status stack.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/raster.h"
#include "scratch_store_test.h"
#include "support/golden_image.h"

namespace {

using u8 = std::uint8_t;

// One combination of pixel type, store scale and tile size. Each test walks the list from
// variants(), has made() build stores of random pixels together with a copy of their bytes, runs
// one store routine, works out the expected bytes from that copy, and compares them with what
// read() gets back. Coordinates handed to the stores are image units, while the references are
// indexed by stored pixel, so the tests divide by scale when they go from one to the other.
struct VARIANT {
    Otype type;
    std::int32_t scale;
    std::uint32_t tile_width, tile_height;

    std::int32_t bytes() const { return pixBytesPerPixel[type]; }
    // GRAY8 is the one type here whose byte 0 is treated as a sample; for the others byte 0 is
    // taken as alpha and the colour bytes follow it.
    bool hasAlpha() const { return type != GRAY8; }
    std::string name() const {
        return "type" + std::to_string(type) + "-scale" + std::to_string(scale) + "-tiles" +
               std::to_string(tile_width) + "x" + std::to_string(tile_height);
    }
};

std::vector<VARIANT> variants() {
    std::vector<VARIANT> out;
    for (const Otype type : {Otype{RGBA8}, Otype{GRAY8}, Otype{3}, Otype{CMYKA8}, Otype{GRAYA8}, Otype{HSVA8}}) {
        for (const std::int32_t scale : {1, 2}) {
            out.push_back({type, scale, 16, 8});
            out.push_back({type, scale, 12, 20});
        }
    }
    return out;
}

// The stored pixels of a store: sw x sh pixels of b bytes.
struct PIXELS {
    std::int32_t w = 0, h = 0, b = 0;
    std::vector<u8> bytes;
    u8* at(std::int32_t x, std::int32_t y) { return &bytes[(static_cast<std::size_t>(y) * w + x) * b]; }
    const u8* at(std::int32_t x, std::int32_t y) const {
        return &bytes[(static_cast<std::size_t>(y) * w + x) * b];
    }
};

class StoreMatrixTest : public ScratchStoreTest {
protected:
    // Image sizes of the stores made below (even, so that scale 2 keeps
    // whole stored pixels).
    static constexpr std::int32_t W = 72, H = 48;

    // A w x h (image units) store of the variant holding random pixels
    // whose colour bytes do not pass their alpha; cutout: each pixel either
    // opaque or all zeros.
    // raster: an in-memory raster (with undo levels) instead of a scratch
    // store, committed, for the routines that read the previous version.
    PIX_STORE* made(const VARIANT& v, std::int32_t w, std::int32_t h, unsigned seed, PIXELS* pixels,
                     bool cutout = false, bool raster = false) {
        // The caller does not own the returned store: it comes from scratch() or is held by
        // rasters_ until TearDown, so tests can make stores in a loop and never delete them.
        PIX_STORE* s = scratch();
        if (raster) {
            rasters_.push_back(
                std::make_unique<RASTER>(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)));
            s = rasters_.back().get();
        }
        s->createWithColor(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), v.type, 72.0f, nullptr,
                           v.tile_width, v.tile_height, v.scale, 0);
        EXPECT_NO_FAILURE() << v.name();
        PIXELS p;
        // Image size divided by scale, rounded up: 72 x 48 at scale 2 is 36 x 24 stored pixels.
        // The byte buffer has that size although the box given to putPixelBuffer below stays in
        // image units.
        p.w = (w + v.scale - 1) / v.scale, p.h = (h + v.scale - 1) / v.scale, p.b = v.bytes();
        p.bytes.resize(static_cast<std::size_t>(p.w) * p.h * p.b);
        std::mt19937 r(seed);
        for (std::size_t at = 0; at < p.bytes.size(); at += static_cast<std::size_t>(p.b)) {
            u8 alpha = static_cast<u8>(r());
            // Alpha 0 makes the modulus below 1, so each colour byte comes out 0 and the pixel is
            // all zeros; alpha 255 allows any colour value.
            if (cutout) alpha = r() % 2 ? 255 : 0;
            p.bytes[at] = alpha;
            for (std::int32_t k = 1; k < p.b; ++k) {
                // The modulus is alpha + 1, computed as unsigned, so it runs from 1 to 256: it
                // can't be zero, and a colour byte can equal its alpha but not exceed it.
                p.bytes[at + k] = v.hasAlpha() ? static_cast<u8>(r() % (alpha + 1u)) : static_cast<u8>(r());
            }
        }
        s->putPixelBuffer(v.type, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(p.bytes.data()), FALSE);
        // Only a raster is committed, because only the routines that read a previous version ask
        // for one.
        if (raster) s->commit();
        EXPECT_NO_FAILURE() << v.name();
        if (pixels) *pixels = p;
        return s;
    }
    // Every stored pixel of the store in its own type.
    static PIXELS read(PIX_STORE* s) {
        PIXELS p;
        p.b = pixBytesPerPixel[s->pixelType()];
        p.bytes = all(s, s->pixelType(), &p.w, &p.h);
        const std::int32_t sc = static_cast<std::int32_t>(s->scaleFactor());
        p.w = (p.w + sc - 1) / sc, p.h = (p.h + sc - 1) / sc;
        return p;
    }
    // Compares two pixel blocks under a name that identifies the variant. Tests that only move or
    // copy pixels leave the tolerance at 0; those whose arithmetic may round differently from the
    // reference pass 1.
    static ::testing::AssertionResult same(const PIXELS& got, const PIXELS& want, const std::string& name,
                                           int tolerance = 0) {
        return imagesMatch(GOLDEN_VIEW::of(got.bytes.data(), got.w, got.h, got.b, 0, true),
                           GOLDEN_VIEW::of(want.bytes.data(), want.w, want.h, want.b, 0, true), tolerance, name);
    }
    void TearDown() override {
        // The rasters go before the base class tears down. Without this they would live until the
        // fixture's members are destroyed, which happens after TearDown.
        rasters_.clear();
        ScratchStoreTest::TearDown();
    }
    std::vector<std::unique_ptr<RASTER>> rasters_;

    static PIXELS blank(std::int32_t w, std::int32_t h, std::int32_t b) {
        PIXELS p;
        p.w = w, p.h = h, p.b = b;
        p.bytes.assign(static_cast<std::size_t>(w) * h * b, 0);
        return p;
    }
    // The failure of a refused combination, taken off the stack; false when
    // nothing was reported.
    static bool refused() {
        if (!statusFailed()) return false;
        clearError();
        return true;
    }
};

TEST_F(StoreMatrixTest, BuffersInAndOutAndChannels) {
    for (const VARIANT& v : variants()) {
        PIXELS want;
        PIX_STORE* s = made(v, W, H, 1, &want);
        EXPECT_TRUE(same(read(s), want, v.name() + "-pixels"));
        // A box off the tile grid, on the stored pixels.
        const BBOX box(4 * v.scale, 2 * v.scale, 30 * v.scale - 1, 20 * v.scale - 1);
        const std::int32_t bw = 28, bh = 16;
        char* buffer = nullptr;
        s->viewPixelBuffer(v.type, box, &buffer, TRUE, FALSE);
        ASSERT_NO_FAILURE() << v.name();
        PIXELS part = blank(bw, bh, v.bytes()), got = part;
        for (std::int32_t y = 0; y < bh; ++y) {
            // The offsets 2 and 4 are the box's left and top in stored pixels, the same at both
            // scales.
            for (std::int32_t x = 0; x < bw; ++x) std::memcpy(part.at(x, y), want.at(x + 2, y + 4), v.bytes());
        }
        // The buffer belongs to the store that handed it out, so its bytes are copied before
        // freeBuffer gives it back to that store.
        std::memcpy(got.bytes.data(), buffer, got.bytes.size());
        s->freeBuffer(buffer);
        EXPECT_TRUE(same(got, part, v.name() + "-box"));
        // Each channel the type has, one byte a sample; one past them is
        // refused.
        const std::int32_t channels = v.bytes();
        // The loop runs one past the last channel on purpose. That final pass expects a failure
        // and continues before the comparison and the freeBuffer call, since there are no samples
        // to use.
        for (std::int32_t chan = 0; chan <= channels; ++chan) {
            char* samples = nullptr;
            s->viewChanBuffer(chan, box, &samples, TRUE);
            if (chan == channels) {
                EXPECT_TRUE(refused()) << v.name() << " channel " << chan;
                continue;
            }
            ASSERT_NO_FAILURE() << v.name() << " channel " << chan;
            PIXELS plane = blank(bw, bh, 1), expected = blank(bw, bh, 1);
            std::memcpy(plane.bytes.data(), samples, plane.bytes.size());
            s->freeBuffer(samples);
            for (std::int32_t y = 0; y < bh; ++y) {
                // Channel number and byte position in the pixel are the same thing here, so
                // channel 0 is the alpha for types that have one.
                for (std::int32_t x = 0; x < bw; ++x) *expected.at(x, y) = part.at(x, y)[chan];
            }
            EXPECT_TRUE(same(plane, expected, v.name() + "-chan" + std::to_string(chan)));
        }
    }
}

TEST_F(StoreMatrixTest, CopyMovesStoredPixelsByTheOffset) {
    for (const VARIANT& v : variants()) {
        PIXELS from, want;
        PIX_STORE* source = made(v, W, H, 2, &from);
        // The target gets its own seed, so its pixels differ from the source's and the strip the
        // copy doesn't reach can be told apart from copied pixels.
        PIX_STORE* target = made(v, W, H, 3, &want);
        // Source pixel p goes to p - offset: 6, 4 image units right and down.
        LONG_POINT offset(-6, -4);
        target->copyFrom(source, BBOX(0, 0, W - 1, H - 1), offset, -1.0f, -1, -1, 0);
        ASSERT_NO_FAILURE() << v.name();
        // Stored pixels moved: 6 and 4 at scale 1, 3 and 2 at scale 2. Both offsets are even so
        // that the division is exact. Starting the loops at dy and dx keeps the source index from
        // going negative and leaves the target's first rows and columns as they were.
        const std::int32_t dx = 6 / v.scale, dy = 4 / v.scale;
        for (std::int32_t y = dy; y < want.h; ++y) {
            for (std::int32_t x = dx; x < want.w; ++x) std::memcpy(want.at(x, y), from.at(x - dx, y - dy), want.b);
        }
        EXPECT_TRUE(same(read(target), want, v.name()));
    }
}

TEST_F(StoreMatrixTest, CompositeOfOpaqueAndClearPixels) {
    for (const VARIANT& v : variants()) {
        if (!v.hasAlpha()) continue;  // grey without alpha has nothing to composite by
        PIXELS from, want;
        // A cutout source makes the reference exact without any blending arithmetic: an alpha of
        // 255 replaces the target pixel and an alpha of 0 leaves it, and no other alpha occurs.
        PIX_STORE* source = made(v, W, H, 4, &from, true);
        PIX_STORE* target = made(v, W, H, 5, &want);
        LONG_POINT offset(-6, -4);
        target->compositeFrom(source, BBOX(0, 0, W - 1, H - 1), &offset, 255, 1);
        ASSERT_NO_FAILURE() << v.name();
        const std::int32_t dx = 6 / v.scale, dy = 4 / v.scale;
        for (std::int32_t y = dy; y < want.h; ++y) {
            for (std::int32_t x = dx; x < want.w; ++x) {
                if (from.at(x - dx, y - dy)[0] == 255) std::memcpy(want.at(x, y), from.at(x - dx, y - dy), want.b);
            }
        }
        EXPECT_TRUE(same(read(target), want, v.name()));
    }
}

TEST_F(StoreMatrixTest, FillWritesTheColourIntoEveryStoredPixel) {
    RGB_COLOR colour;
    colour.setRGB(0.8f, 0.45f, 0.15f);
    for (const VARIANT& v : variants()) {
        PIXELS want;
        PIX_STORE* s = made(v, W, H, 6, &want);
        s->fillWithColor(&colour, 0.8f);
        // A refused type ends here, and the refusal is cleared for the next variant. The check has
        // to come before viewValue, so that a failure from the fill is not mixed up with one from
        // the colour.
        if (refused()) continue;
        std::uint8_t* value = nullptr;
        colour.viewValue(v.type, &value);
        ASSERT_NO_FAILURE() << v.name();
        // Five bytes must be enough for v.bytes() of every listed type; a wider type added to
        // variants() would overrun this array.
        u8 pixel[5];
        std::memcpy(pixel, value, static_cast<std::size_t>(v.bytes()));
        // The colour's own alpha byte gives way to the fill's opacity, rounded to nearest: 0.8 *
        // 255 + 0.5 is 204.5, which truncates to 204.
        pixel[0] = static_cast<u8>(static_cast<int>(0.8f * 255.0f + 0.5f));
        for (std::size_t at = 0; at < want.bytes.size(); at += static_cast<std::size_t>(want.b)) {
            std::memcpy(&want.bytes[at], pixel, want.b);
        }
        EXPECT_TRUE(same(read(s), want, v.name()));
    }
}

TEST_F(StoreMatrixTest, BitCopyShowsTheSourceBoxScaled) {
    for (const VARIANT& v : variants()) {
        PIXELS from, want;
        PIX_STORE* source = made(v, W, H, 7, &from);
        PIX_STORE* target = made(v, W, H, 8, &want);
        // 40 x 30 of the source shown in 60 x 20 of the target.
        const BBOX sb(4, 6, 45, 33), tb(2, 4, 63, 21);
        target->bitCopyFrom(source, sb, tb);
        // The target was filled with its own random pixels, so anything written outside the target
        // box shows up as a mismatch.
        ASSERT_NO_FAILURE() << v.name();
        // Grey and CMYK with alpha come through ARGB.
        const bool through_argb = v.type == GRAYA8 || v.type == CMYKA8;
        PIXELS argb;
        // The reference starts from the source read as RGBA8 and converts each pixel to the
        // variant's type, following the same two steps. Going straight from the stored bytes could
        // round differently.
        if (through_argb) argb.bytes = all(source, RGBA8), argb.b = 4, argb.w = from.w, argb.h = from.h;
        // Source steps per target step: 2/3 across and 1.5 down. They are ratios of the inclusive
        // box sizes, so 6 to 45 counts as 40 columns and 4 to 63 as 60.
        const double rx = 40.0 / 60.0, ry = 30.0 / 20.0;
        const std::int32_t s = v.scale;
        for (std::int32_t j = 0; j < want.h; ++j) {
            for (std::int32_t i = 0; i < want.w; ++i) {
                const std::int32_t x = i * s, y = j * s;
                if (x < tb.left || x > tb.right || y < tb.top || y > tb.bottom) continue;
                // Rounds the offset to nearest and caps it at the inclusive edge. The last column,
                // x = 63, gives 59 * 2/3 + 0.5 = 39.83, so 39 + 6 = 45, which is exactly sb.right;
                // y = 21 likewise reaches sb.bottom, 33.
                const std::int32_t sx = std::min(static_cast<std::int32_t>((x - tb.left) * rx + 0.5) + sb.left, sb.right);
                const std::int32_t sy = std::min(static_cast<std::int32_t>((y - tb.top) * ry + 0.5) + sb.top, sb.bottom);
                if (through_argb) {
                    // The table is indexed by source type times 15 plus target type; the final 1
                    // is the number of pixels to convert.
                    runConvertAlphaTable[RGBA8 * 15 + v.type](argb.at(sx / s, sy / s), want.at(i, j), 1);
                } else {
                    std::memcpy(want.at(i, j), from.at(sx / s, sy / s), want.b);
                }
            }
        }
        EXPECT_TRUE(same(read(target), want, v.name()));
    }
}

TEST_F(StoreMatrixTest, ReductionSamplesEveryThirdImagePosition) {
    for (const VARIANT& v : variants()) {
        PIXELS from;
        // The reduction reads the previous version of the source's tiles.
        PIX_STORE* source = made(v, W, H, 9, &from, false, true);
        PIX_STORE* target = scratch();
        source->reduceInto(3, target);
        ASSERT_NO_FAILURE() << v.name();
        // The result has 24 x 16 stored pixels at either source scale, because the step of three
        // counts image positions and not stored pixels.
        PIXELS want = blank(W / 3, H / 3, v.bytes());
        for (std::int32_t y = 0; y < want.h; ++y) {
            for (std::int32_t x = 0; x < want.w; ++x) {
                // At scale 2 the image position is truncated to the stored pixel holding it: x =
                // 1, 2, 3 stand for image columns 3, 6, 9 and read stored columns 1, 3, 4.
                std::memcpy(want.at(x, y), from.at(3 * x / v.scale, 3 * y / v.scale), want.b);
            }
        }
        EXPECT_TRUE(same(read(target), want, v.name()));
    }
}

TEST_F(StoreMatrixTest, ScalingToHalfAveragesStoredBlocks) {
    for (const VARIANT& v : variants()) {
        PIXELS from;
        PIX_STORE* source = made(v, W, H, 10, &from);
        PIX_STORE* result = scratch();
        source->scale(0.5f, 0.5f, result, 0, nullptr);
        ASSERT_NO_FAILURE() << v.name();
        PIXELS want = blank(from.w / 2, from.h / 2, v.bytes());
        for (std::int32_t y = 0; y < want.h; ++y) {
            for (std::int32_t x = 0; x < want.w; ++x) {
                for (std::int32_t k = 0; k < want.b; ++k) {
                    const int sum = from.at(2 * x, 2 * y)[k] + from.at(2 * x + 1, 2 * y)[k] +
                                    from.at(2 * x, 2 * y + 1)[k] + from.at(2 * x + 1, 2 * y + 1)[k];
                    // Adding 2 before dividing by 4 rounds to nearest with halves up: a sum of 7
                    // gives 2, and so does a sum of 6. Every byte is averaged alike, alpha
                    // included.
                    want.at(x, y)[k] = static_cast<u8>((sum + 2) / 4);
                }
            }
        }
        // One level of difference per byte is accepted, since the routine may round its averages
        // another way.
        EXPECT_TRUE(same(read(result), want, v.name(), 1));
    }
}

TEST_F(StoreMatrixTest, ResamplingTakesEverySecondStoredPixel) {
    for (const VARIANT& v : variants()) {
        PIXELS from, kept;
        PIX_STORE* source = made(v, W, H, 11, &from);
        // The receiver must exist at half size beforehand, as resampleFrom fills an existing
        // store. Its first contents serve only as a shape for the reference, because the loop
        // below overwrites every pixel.
        PIX_STORE* receiver = made(v, W / 2, H / 2, 12, &kept);
        receiver->resampleFrom(source);
        ASSERT_NO_FAILURE() << v.name();
        PIXELS want = kept;
        for (std::int32_t y = 0; y < want.h; ++y) {
            for (std::int32_t x = 0; x < want.w; ++x) std::memcpy(want.at(x, y), from.at(2 * x, 2 * y), want.b);
        }
        EXPECT_TRUE(same(read(receiver), want, v.name()));
        // Stores of other pixel sizes are refused.
        const VARIANT other{v.bytes() == 4 ? GRAYA8 : RGBA8, v.scale, v.tile_width, v.tile_height};
        PIX_STORE* mismatched = made(other, W / 2, H / 2, 13, nullptr);
        mismatched->resampleFrom(source);
        EXPECT_TRUE(refused()) << v.name();
    }
}

TEST_F(StoreMatrixTest, FlipsAndQuarterTurnsMoveStoredPixels) {
    constexpr float quarter = std::numbers::pi_v<float> / 2.0f;
    struct CASE {
        const char* name;
        bool turn;
        float angle;
    };
    const CASE cases[] = {{"flip-horizontal-axis", false, 0.0f},
                          {"flip-vertical-axis", false, quarter},
                          {"turn-quarter", true, quarter},
                          {"turn-half", true, 2.0f * quarter}};
    for (const VARIANT& v : variants()) {
        PIXELS from;
        PIX_STORE* source = made(v, W, H, 14, &from);
        for (const CASE& c : cases) {
            PIX_STORE* result = scratch();
            if (c.turn) {
                source->rotate(c.angle, result, nullptr, TRUE);
            } else {
                source->flip(c.angle, result, nullptr);
            }
            ASSERT_NO_FAILURE() << v.name() << " " << c.name;
            // Comparing floats with == works because both sides hold the same constant. Only a
            // quarter turn swaps width and height: 72 x 48 becomes 48 x 72.
            const bool across = c.turn && c.angle == quarter;
            PIXELS want = blank(across ? from.h : from.w, across ? from.w : from.h, v.bytes());
            for (std::int32_t y = 0; y < want.h; ++y) {
                for (std::int32_t x = 0; x < want.w; ++x) {
                    // The source pixel each result pixel shows (counterclockwise
                    // on screen, y down).
                    std::int32_t sx = x, sy = y;
                    if (!c.turn && c.angle == 0.0f) sy = from.h - 1 - y;
                    if (!c.turn && c.angle != 0.0f) sx = from.w - 1 - x;
                    // The result's top left pixel shows the source's top right: at scale 1, (0, 0)
                    // reads (71, 0) and (0, 71) reads (0, 0). Since y stays below from.w and x
                    // below from.h, both indices remain in range.
                    if (across) sx = from.w - 1 - y, sy = x;
                    if (c.turn && !across) sx = from.w - 1 - x, sy = from.h - 1 - y;
                    std::memcpy(want.at(x, y), from.at(sx, sy), want.b);
                }
            }
            EXPECT_TRUE(same(read(result), want, v.name() + "-" + c.name));
        }
    }
}

TEST_F(StoreMatrixTest, ShearsByWholePixelsMoveRowsAndColumns) {
    // Factor 1 or -1: stored row r (column r along y) moves by r + 1
    // stored pixels (by the rows or columns below or right of it plus one
    // for -1); what no source pixel reaches keeps the result's fill.
    struct CASE {
        float x, y;
    };
    for (const VARIANT& v : variants()) {
        PIXELS from;
        PIX_STORE* source = made(v, W, H, 17, &from);
        for (const CASE c : {CASE{1.0f, 0.0f}, CASE{-1.0f, 0.0f}, CASE{0.0f, 1.0f}, CASE{0.0f, -1.0f}}) {
            PIX_STORE* result = scratch();
            source->shear(c.x, c.y, result, nullptr);
            ASSERT_NO_FAILURE() << v.name();
            // The result's fill pixel at alpha 0 (0 for grey without alpha).
            u8 fill[5] = {0, 0, 0, 0, 0};
            // A store without a fill pixel returns null, and the zeros set above then stand as the
            // fill.
            if (const u8* kept = result->viewFillPixel()) std::memcpy(fill, kept, static_cast<std::size_t>(v.bytes()));
            fill[0] = 0;
            const bool along_x = c.x != 0.0f;
            // The result grows by the other dimension, the largest shift any line makes. At scale
            // 1 a shear along x is 72 + 48 = 120 wide, and the last source column, 71, moved by 48
            // lands on 119.
            PIXELS want = blank(from.w + (along_x ? from.h : 0), from.h + (along_x ? 0 : from.w), v.bytes());
            for (std::int32_t y = 0; y < want.h; ++y) {
                for (std::int32_t x = 0; x < want.w; ++x) {
                    const std::int32_t line = along_x ? y : x;
                    const std::int32_t lines = along_x ? from.h : from.w;
                    // With 48 rows, factor 1 moves row 0 by 1 and row 47 by 48; factor -1 moves
                    // row 0 by 48 and row 47 by 1. The shift is never below 1, so the first
                    // column, or first row along y, is always fill.
                    const std::int32_t shift = (along_x ? c.x : c.y) > 0 ? line + 1 : lines - line;
                    const std::int32_t sx = along_x ? x - shift : x, sy = along_x ? y : y - shift;
                    const bool inside = sx >= 0 && sx < from.w && sy >= 0 && sy < from.h;
                    std::memcpy(want.at(x, y), inside ? from.at(sx, sy) : fill, want.b);
                }
            }
            EXPECT_TRUE(same(read(result), want,
                             v.name() + "-shear" + (along_x ? "x" : "y") + ((c.x + c.y) > 0 ? "+" : "-")));
        }
    }
}

TEST_F(StoreMatrixTest, WarpThroughMirrorsGivesTheMirroredStore) {
    for (const VARIANT& v : variants()) {
        PIXELS from;
        PIX_STORE* source = made(v, W, H, 15, &from);
        const float s = static_cast<float>(v.scale);
        // Mirrors onto the stored pixel grid: x' = W - s - x (y likewise).
        const float mirror_x[3][3] = {{-1, 0, W - s}, {0, 1, 0}, {0, 0, 1}};
        const float mirror_y[3][3] = {{1, 0, 0}, {0, -1, H - s}, {0, 0, 1}};
        for (const auto* m : {mirror_x, mirror_y}) {
            PIX_STORE* target = scratch();
            LONG_POINT mapped;
            FLOAT_BBOX region;
            region.top = 0, region.left = 0, region.right = W - 1, region.bottom = H - 1;
            source->perspectiveFrom(m, target, LONG_POINT(), mapped, region, TRUE);
            ASSERT_NO_FAILURE() << v.name();
            PIXELS want = blank(from.w, from.h, v.bytes());
            for (std::int32_t y = 0; y < want.h; ++y) {
                for (std::int32_t x = 0; x < want.w; ++x) {
                    // m points at one of the two arrays, so comparing addresses tells which mirror
                    // is running.
                    const std::int32_t sx = m == mirror_x ? from.w - 1 - x : x;
                    const std::int32_t sy = m == mirror_y ? from.h - 1 - y : y;
                    std::memcpy(want.at(x, y), from.at(sx, sy), want.b);
                }
            }
            EXPECT_TRUE(same(read(target), want, v.name() + (m == mirror_x ? "-mirror-x" : "-mirror-y")));
        }
        // A perspective quad and its mirror image: the mirrored transform
        // gives the first result mirrored.
        const float quad[3][3] = {{0.9f, 0.12f, 3}, {0.05f, 0.85f, 2}, {0.002f, 0.001f, 1}};
        // The region is 80 x 56 image units, larger than the source and even in both directions,
        // so it holds whole stored pixels at scale 2.
        const float tw = 2 * 40, th = 2 * 28;
        const float c = tw - s;
        // The quad followed by the mirror x' = c - x. Since x' is a quotient by the third row, c
        // is multiplied by that row before the first is subtracted. At scale 1 the source origin
        // goes to 3 under the quad and to 79 * 1 - 3 = 76 here, the mirror of 3.
        const float mirrored[3][3] = {{c * quad[2][0] - quad[0][0], c * quad[2][1] - quad[0][1], c * quad[2][2] - quad[0][2]},
                                      {quad[1][0], quad[1][1], quad[1][2]},
                                      {quad[2][0], quad[2][1], quad[2][2]}};
        PIXELS results[2];
        for (int k = 0; k < 2; ++k) {
            PIX_STORE* target = scratch();
            LONG_POINT mapped;
            FLOAT_BBOX region;
            region.top = 0, region.left = 0, region.right = tw - 1, region.bottom = th - 1;
            source->perspectiveFrom(k == 0 ? quad : mirrored, target, LONG_POINT(), mapped, region, TRUE);
            ASSERT_NO_FAILURE() << v.name();
            results[k] = read(target);
        }
        PIXELS want = results[0];
        int opaque = 0;
        for (std::int32_t y = 0; y < want.h; ++y) {
            for (std::int32_t x = 0; x < want.w; ++x) {
                std::memcpy(want.at(x, y), results[0].at(want.w - 1 - x, y), want.b);
                opaque += results[0].at(x, y)[0] != 0;
            }
        }
        // Guards against a comparison that passes because both results are blank: more than a
        // quarter of the pixels must have a non-zero first byte.
        EXPECT_GT(opaque, want.w * want.h / 4) << v.name();
        EXPECT_TRUE(same(results[1], want, v.name() + "-mirrored-quad", 1));
    }
}

// A projective map is the same map times any non-zero number: the identity,
// a mirror and a perspective quad, each negated and scaled (by powers of two,
// which change no quotient, and by -3 where the entries stay whole numbers),
// give the target of the matrix itself byte for byte; the identity gives the
// source and the mirror the mirrored source.
TEST_F(StoreMatrixTest, WarpThroughAnyMultipleOfTheMatrixGivesTheSameTarget) {
    struct MAP {
        const char* name;
        float m[3][3];
        float tw, th;  // the target region's size
        // Whether every entry is a whole number, which keeps the product with -3 exact. The quad's
        // fractions would be rounded by it, and its quotients could change.
        bool whole_entries;
    };
    const MAP maps[] = {
        {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, W, H, true},
        {"mirror", {{-1, 0, W}, {0, 1, 0}, {0, 0, 1}}, W, H, true},
        {"quad", {{0.9f, 0.12f, 3}, {0.05f, 0.85f, 2}, {0.002f, 0.001f, 1}}, 2 * 40, 2 * 28, false},
    };
    struct MULTIPLE {
        float k;
        const char* name;
    };
    // The factor 1 has to stay first: its target and mapped point become the reference that the
    // later factors are compared with.
    const MULTIPLE multiples[] = {{1.0f, "1"},          {-1.0f, "-1"},       {2.0f, "2"},   {-0.5f, "-0.5"},
                                  {1.0f / 4096, "2^-12"}, {-1024.0f, "-1024"}, {-3.0f, "-3"}};
    for (const VARIANT& v : variants()) {
        PIXELS from;
        PIX_STORE* source = made(v, W, H, 18, &from);
        const float s = static_cast<float>(v.scale);
        for (const MAP& map : maps) {
            PIXELS first;
            LONG_POINT first_mapped;
            for (const MULTIPLE& multiple : multiples) {
                const float k = multiple.k;
                if (k == -3.0f && !map.whole_entries) continue;
                const std::string name = v.name() + "-" + map.name + "-times" + multiple.name;
                float m[3][3];
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) m[r][c] = k * map.m[r][c];
                }
                // The mirror onto the stored pixel grid: x' = W - s - x.
                if (map.m[0][0] < 0) m[0][2] = k * (W - s);
                PIX_STORE* target = scratch();
                LONG_POINT mapped;
                FLOAT_BBOX region;
                region.top = 0, region.left = 0, region.right = map.tw - 1, region.bottom = map.th - 1;
                source->perspectiveFrom(m, target, LONG_POINT(), mapped, region, TRUE);
                ASSERT_NO_FAILURE() << name;
                const PIXELS got = read(target);
                if (k == 1.0f) first = got, first_mapped = mapped;
                EXPECT_TRUE(same(got, first, name));
                EXPECT_EQ(mapped.x, first_mapped.x) << name;
                EXPECT_EQ(mapped.y, first_mapped.y) << name;
            }
            // Only the quad has a region of another width than the source. It has no simple
            // per-pixel reference, so its first result is just checked for coverage, and the
            // multiples above compare against that result.
            if (map.tw != W) {
                int opaque = 0;
                for (std::size_t at = 0; at < first.bytes.size(); at += static_cast<std::size_t>(first.b)) {
                    opaque += first.bytes[at] != 0;
                }
                EXPECT_GT(opaque, first.w * first.h / 4) << v.name() << " " << map.name;
                continue;
            }
            // Agreement among the multiples alone could hide a shared error, so the identity and
            // the mirror are also checked against the source's own pixels.
            PIXELS want = blank(from.w, from.h, v.bytes());
            for (std::int32_t y = 0; y < want.h; ++y) {
                for (std::int32_t x = 0; x < want.w; ++x) {
                    const std::int32_t sx = map.m[0][0] < 0 ? from.w - 1 - x : x;
                    std::memcpy(want.at(x, y), from.at(sx, y), want.b);
                }
            }
            EXPECT_TRUE(same(first, want, v.name() + "-" + map.name));
        }
    }
}

TEST_F(StoreMatrixTest, ConversionKeepsShapeAndConvertsEveryPixel) {
    for (const VARIANT& v : variants()) {
        PIX_STORE* source = made(v, W, H, 16, nullptr);
        for (const Otype to : {Otype{RGBA8}, Otype{GRAYA8}, Otype{CMYKA8}}) {
            PIX_STORE* converted = scratch();
            converted->createConverted(source, to, 0, nullptr);
            // The kernels convert alpha with HSV to no other type, and alpha
            // with one channel to no grey type: refused, nothing made.
            const bool refusable = (v.type == HSVA8 && to != v.type) || (v.type >= RED && v.type <= VALUE && to == GRAYA8);
            // Checks both directions at once: a refusal that should not happen fails, and so does
            // a missing one. It also clears the stack before the next target type.
            EXPECT_EQ(refused(), refusable) << v.name() << " to " << to;
            if (refusable) continue;
            EXPECT_EQ(converted->scaleFactor(), static_cast<std::uint32_t>(v.scale)) << v.name();
            PIXELS want;
            want.b = pixBytesPerPixel[to];
            // The reference is the source read out in the target type, so the converted store must
            // hold the same bytes that a converting read of the source delivers.
            want.bytes = all(source, to, &want.w, &want.h);
            // all() reports image units, so the sizes are brought down to stored pixels before the
            // comparison, as in read().
            want.w = (want.w + v.scale - 1) / v.scale, want.h = (want.h + v.scale - 1) / v.scale;
            EXPECT_TRUE(same(read(converted), want, v.name() + "-to" + std::to_string(to)));
        }
    }
}

}  // namespace
