// A grey picture's (GRAYA8) mask over an RGBA8 veil, the cell the region
// layer of a grey picture shows its veil through: exactly what an RGBA8 or a
// CMYKA8 mask of the same alpha gives, whatever the grey byte.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_ops.h"

namespace {

using u8 = std::uint8_t;

TEST(GrayaMaskOnRgba, EqualsTheMaskOfTheSameAlphaInTheOtherTypes) {
    std::mt19937 rng(13);
    for (const int op : {OP_MASK, OP_MASK_OUT}) {
        const PixKernel grey = pixOpTable[pixOpIndex(GRAYA8, RGBA8, op)];
        const PixKernel rgba = pixOpTable[pixOpIndex(RGBA8, RGBA8, op)];
        const PixKernel cmyk = pixOpTable[pixOpIndex(CMYKA8, RGBA8, op)];
        ASSERT_NE(grey, nullptr) << op;
        for (int a = 0; a < 256; ++a) {
            for (const int value : {255, 229, 128, 1}) {
                SCOPED_TRACE(testing::Message() << "op " << op << ", alpha " << a << ", value " << value);
                const u8 g = static_cast<u8>(rng() % (a + 1));
                const std::array<u8, 2> s2 = {static_cast<u8>(a), g};
                const std::array<u8, 4> s4 = {static_cast<u8>(a), g, g, g};
                const std::array<u8, 5> s5 = {static_cast<u8>(a), 0, 0, 0, static_cast<u8>(a - g)};
                const std::array<u8, 4> veil = {static_cast<u8>(rng()), static_cast<u8>(rng()),
                                                static_cast<u8>(rng()), static_cast<u8>(rng())};
                std::array<u8, 4> from_grey = veil, from_rgba = veil, from_cmyk = veil;
                grey(s2.data(), from_grey.data(), value, s2.data());
                rgba(s4.data(), from_rgba.data(), value, s4.data());
                cmyk(s5.data(), from_cmyk.data(), value, s5.data());
                EXPECT_EQ(from_grey, from_rgba);
                EXPECT_EQ(from_grey, from_cmyk);
            }
        }
    }
}

}  // namespace
