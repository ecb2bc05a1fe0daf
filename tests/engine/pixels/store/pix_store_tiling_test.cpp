// The tiling of a store from a pattern store: every pixel compared with the
// pattern pixel the phase puts there, worked out here, over tile grids that
// do and do not line up with the pattern, patterns wider than the store and
// phases before, at and beyond the store's corner.
#include "engine/pixels/store/pix_store_tiling.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "scratch_store_test.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

class PixStoreTilingTest : public ScratchStoreTest {};

TEST_F(PixStoreTilingTest, EveryPixelTakesThePatternPixelOfItsPlaceModuloThePatternSize) {
    struct CASE {
        int pw, ph;         // pattern size
        int w, h;           // store size
        int tw, th;         // store tile size (0: the default)
        LONG_POINT phase;   // where the pattern's top-left pixel falls
    };
    const CASE cases[] = {
        {3, 2, 10, 7, 4, 4, LONG_POINT(0, 0)},     // plain repeat over a tile grid it does not fit
        {5, 4, 23, 17, 8, 8, LONG_POINT(2, 3)},    // a phase inside the pattern
        {5, 4, 23, 17, 0, 0, LONG_POINT(-7, 11)},  // phases before the corner and beyond a pattern
        {30, 20, 12, 9, 4, 4, LONG_POINT(13, 2)},  // a pattern larger than the store
        {1, 1, 6, 5, 0, 0, LONG_POINT(4, 4)},      // a one-pixel pattern fills everything
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " over " << c.w << "x" << c.h << " phase "
                                        << c.phase.x << "," << c.phase.y);
        // Alpha left as it is in the pattern (not made opaque).
        const std::vector<u8> pattern_bytes = random(static_cast<std::size_t>(c.pw * c.ph * 4), 11);
        PIX_STORE* pattern = store(c.pw, c.ph, RGBA8, 0, 0, pattern_bytes);
        PIX_STORE* target = store(c.w, c.h, RGBA8, c.tw, c.th, std::vector<u8>(static_cast<std::size_t>(c.w * c.h * 4), 9));
        tileStoreFrom(target, pattern, c.phase);
        ASSERT_NO_FAILURE();
        const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
        std::vector<u8> expected(static_cast<std::size_t>(c.w * c.h * 4));
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int px = wrap(x - c.phase.x, c.pw), py = wrap(y - c.phase.y, c.ph);
                std::memcpy(&expected[static_cast<std::size_t>((y * c.w + x) * 4)],
                            &pattern_bytes[static_cast<std::size_t>((py * c.pw + px) * 4)], 4);
            }
        }
        EXPECT_EQ(all(target, RGBA8), expected);
    }
}

TEST_F(PixStoreTilingTest, AnUnsetPatternOrStoreChangesNothing) {
    PIX_STORE* target = store(4, 4, RGBA8, 0, 0, std::vector<u8>(64, 5));
    PIX_STORE* unset = nullptr;
    session_->newScratchStore(&unset);
    stores_.push_back(unset);
    tileStoreFrom(target, unset);
    tileStoreFrom(unset, target);
    tileStoreFrom(target, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(all(target, RGBA8), std::vector<u8>(64, 5));
}

}  // namespace
