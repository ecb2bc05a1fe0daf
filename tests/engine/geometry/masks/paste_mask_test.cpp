// The paste mask: its stored bytes and link through a real object file, and
// what it does to a lens's pixels: with the sense flag set the result stays
// inside its region, with it clear outside, checked pixel by pixel against a
// plain reference over the region's own mask values, for the lens's alpha
// buffers (GRAY8) at several steps and boxes, and for a mask read back from a
// file.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/pixels/color/pix_types.h"
#include "support/object_round_trip.h"
#include "support/random_bytes.h"
#include "support/stored_bytes.h"

namespace {

constexpr std::int32_t SIDE = 40;

class PasteMaskTest : public ObjectRoundTripTest {
protected:
    // The region the masks copy: the rectangle (10, 5) - (29, 19).
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        shape_.reset(RECTANGLE::create(LONG_POINT(10, 5), LONG_POINT(29, 19)));
        region_.reset(REGION::create(shape_.get(), "test"));
        ASSERT_NO_FAILURE();
    }
    PASTE_MASK* newMask(Boolean flag) { return PASTE_MASK::create(nullptr, region_.get(), flag, "test"); }

    // The region's mask values over the box at the step (the reference's
    // input).
    std::vector<std::uint8_t> regionValues(const BBOX& box, int step) {
        const std::size_t n = static_cast<std::size_t>((box.viewWidth() + step - 1) / step) *
                              static_cast<std::size_t>((box.viewHeight() + step - 1) / step);
        std::vector<std::uint8_t> values(n, 0);
        region_->initForLoadAlphas(step);
        region_->loadAlphas(reinterpret_cast<char*>(values.data()), box, box, step);
        region_->endLoadAlphas();
        return values;
    }

    // Target pixels after the mask: random bytes of the type over the box.
    static std::vector<std::uint8_t> applied(PASTE_MASK* mask, Otype type, const BBOX& box, int step,
                                             const std::vector<std::uint8_t>& pixels) {
        std::vector<std::uint8_t> out = pixels;
        int s = step;
        mask->allocMaskBuffer(box, &s);
        mask->applyToPixels(type, reinterpret_cast<char*>(out.data()), box, box, &s);
        mask->freeMaskBuffer();
        return out;
    }

    std::unique_ptr<GEOM_COMP> shape_;
    std::unique_ptr<REGION> region_;
};

// Every byte of a pixel is scaled by the mask value (set) or by its
// complement (clear), rounded to the nearest.
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& m,
                                    std::size_t bytes_per_pixel, bool inside) {
    std::vector<std::uint8_t> out = pixels;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const unsigned k = inside ? m[i] : 255u - m[i];
        for (std::size_t b = 0; b < bytes_per_pixel; ++b) {
            std::uint8_t& v = out[i * bytes_per_pixel + b];
            v = static_cast<std::uint8_t>((v * k + 127u) / 255u);
        }
    }
    return out;
}

TEST_F(PasteMaskTest, TheSenseFlagKeepsTheResultInsideOrOutsideTheRegion) {
    struct CASE {
        Otype type;
        int step;
        BBOX box;
    };
    const BBOX whole(0, 0, SIDE - 1, SIDE - 1);
    const BBOX across(3, 7, 25, 30);  // top, left, right, bottom: over the region's corner
    for (const CASE c : {CASE{GRAY8, 1, whole}, CASE{GRAY8, 2, whole}, CASE{GRAY8, 3, whole},
                         CASE{GRAY8, 1, across}, CASE{GRAY8, 2, across}}) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " step " << c.step << " box left " << c.box.left);
        const BBOX box = c.box;
        const std::vector<std::uint8_t> m = regionValues(box, c.step);
        ASSERT_NO_FAILURE();
        std::size_t inside = 0;
        for (std::uint8_t v : m) {
            ASSERT_TRUE(v == 0 || v == 255) << "a hard-edged rectangle";
            inside += v == 255;
        }
        ASSERT_GT(inside, 0u);
        ASSERT_LT(inside, m.size());
        const std::size_t bpp = static_cast<std::size_t>(pixBytesPerPixel[c.type]);
        const std::vector<std::uint8_t> pixels = randomBytes(m.size() * bpp, 11);
        for (const Boolean flag : {TRUE, FALSE}) {
            std::unique_ptr<PASTE_MASK> mask(newMask(flag));
            ASSERT_NE(mask, nullptr);
            EXPECT_EQ(applied(mask.get(), c.type, box, c.step, pixels), reference(pixels, m, bpp, flag == TRUE))
                << "flag " << flag;
            ASSERT_NO_FAILURE();
        }
    }
}

TEST_F(PasteMaskTest, StoredBytesAndRegionReadBackAndAFileWithFlagZeroKeepsTheOutside) {
    PASTE_MASK* set = newMask(TRUE);
    PASTE_MASK* clear = newMask(FALSE);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(clear, nullptr);
    // Body: offset 0 reserved, the sense flag at 4 (the stored body starts
    // at the flag).
    EXPECT_EQ(storedBody(set), StoredBytes(4).i32(0, 1).bytes());
    EXPECT_EQ(storedBody(clear), StoredBytes(4).i32(0, 0).bytes());
    const std::vector<std::int32_t> ids = writeObjects("paste_masks.pof", {set, clear});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    std::vector<PASTE_MASK*> loaded;
    for (const std::int32_t id : ids) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(id, &object);
        loaded.push_back(dynamic_cast<PASTE_MASK*>(object));
        ASSERT_NE(loaded.back(), nullptr) << id;
    }
    ASSERT_NO_FAILURE();
    PASTE_MASK* loaded_set = loaded[0];
    PASTE_MASK* loaded_clear = loaded[1];
    EXPECT_EQ(loaded_set->viewClassId(), PASTE_MASK::CLASS_ID);
    EXPECT_EQ(storedBody(loaded_set), StoredBytes(4).i32(0, 1).bytes());
    EXPECT_EQ(storedBody(loaded_clear), StoredBytes(4).i32(0, 0).bytes());
    EXPECT_EQ(loaded_set->viewFlag(), TRUE);
    EXPECT_EQ(loaded_clear->viewFlag(), FALSE);
    ASSERT_NE(loaded_clear->viewRegion(), nullptr);
    ASSERT_NE(loaded_clear->viewRegion()->viewShape(), nullptr);
    EXPECT_EQ(loaded_clear->viewRegion()->viewBBox(), region_->viewBBox());

    // The mask read back with flag 0 keeps the outside, byte for byte as a
    // new clear mask does.
    const BBOX box(0, 0, SIDE - 1, SIDE - 1);
    const std::vector<std::uint8_t> m = regionValues(box, 1);
    const std::vector<std::uint8_t> pixels = randomBytes(m.size(), 5);
    EXPECT_EQ(applied(loaded_clear, GRAY8, box, 1, pixels), reference(pixels, m, 1, false));
    EXPECT_EQ(applied(loaded_set, GRAY8, box, 1, pixels), reference(pixels, m, 1, true));
    ASSERT_NO_FAILURE();
}

}  // namespace
