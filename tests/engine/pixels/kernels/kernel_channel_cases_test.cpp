// Known results of the channel, grey-with-alpha and CMYK pixel kernels: the
// worked examples of each family, the routes chosen per operation and channel,
// and the guarded cases (no wrap past 255, masked pixels kept premultiplied,
// no read past a short source, value words held to a byte).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"
#include "support/kernel_cells.h"

namespace {

using u8 = std::uint8_t;
using Px2 = std::array<u8, 2>;
using Px4 = std::array<u8, 4>;
using Px5 = std::array<u8, 5>;


// ---- single-channel bytes -------------------------------------------------------------

TEST(ChannelKernels, OneByteOfTheDestination) {
    EXPECT_EQ(pix(RED, RGBA8, OP_COPY, Px2{200, 99}, Px4{10, 20, 30, 40}), (Px4{200, 99, 30, 40}));
    // The blend moves the alpha to the colour's and lowers the other channels to it.
    const Px2 colour{100, 50};
    EXPECT_EQ(pix(GREEN, RGBA8, OP_BLEND, Px2{255, 0}, Px4{255, 200, 200, 200}, 0, colour.data()),
              (Px4{100, 100, 50, 100}));
    // Into CMYKA8 K is lowered too, the painted ink never.
    const Px2 faint{40, 30};
    EXPECT_EQ(pix(CYAN, CMYKA8, OP_BLEND_OPACITY, Px2{255, 0}, Px5{255, 250, 200, 10, 90}, 255, faint.data()),
              (Px5{40, 30, 40, 10, 40}));
    EXPECT_EQ(pix(YELLOW, CMYKA8, OP_OVER_OUT, Px2{255, 200}, Px5{0, 1, 2, 3, 4}), (Px5{0, 1, 2, 200, 4}));
    EXPECT_EQ(pix(BLUE, RGBA8, OP_OVER_OUT, Px2{255, 200}, Px4{0, 1, 2, 3}), (Px4{0, 1, 2, 200}));
    EXPECT_EQ(pix(RED, RGBA8, OP_XOR, Px2{77, 0}, Px4{200, 9, 8, 7}), (Px4{200 ^ 77, 9, 8, 7}));
    EXPECT_EQ(pix(MAGENTA, CMYKA8, OP_MASK_OUT, Px2{0, 9}, Px5{200, 1, 2, 3, 4}), (Px5{200, 1, 2, 3, 4}));
    // R2 lies below 1/65025: a full product loses one level.
    EXPECT_EQ(pix(RED, RGBA8, OP_LOAD_IN_OPACITY, Px2{255, 255}, Px4{255, 0, 0, 0}, 255), (Px4{254, 254, 0, 0}));
    // Only the low byte of the value counts.
    EXPECT_EQ(pix(RED, RGBA8, OP_SCALE, Px2{255, 200}, Px4{9, 0, 0, 0}, 256 + 128), (Px4{255, 100, 0, 0}));
}

TEST(ChannelKernels, LoadsIntoTwoBytePixels) {
    EXPECT_EQ(pix(RGBA8, RED, OP_LOAD_IN, Px4{128, 255, 0, 0}, Px2{255, 7}), (Px2{128, 255}));
    EXPECT_EQ(pix(BLUE, BLUE, OP_LOAD_IN_OPACITY, Px2{255, 255}, Px2{255, 7}, 255), (Px2{254, 254}));
    EXPECT_EQ(pix(RGBA8, GREEN, OP_LOAD_IN_OPACITY, Px4{255, 0, 255, 0}, Px2{255, 7}, 255), (Px2{254, 254}));
    EXPECT_EQ(pix(RGBA8, MAGENTA, OP_LOAD_COLOR_OUT, Px4{255, 0, 0, 0}, Px2{255, 7}), (Px2{255, 0}));
    // The ink of an opaque pixel is its complement; of a premultiplied one, the
    // complement against its alpha.
    EXPECT_EQ(pix(RGBA8, CYAN, OP_LOAD_IN, Px4{255, 10, 20, 30}, Px2{128, 7}), (Px2{128, 122}));
    EXPECT_EQ(pix(RGBA8, CYAN, OP_LOAD_IN, Px4{200, 10, 20, 30}, Px2{128, 7}), (Px2{100, 95}));
    // Pure red: hue 0, saturation 255.
    EXPECT_EQ(pix(RGBA8, SATURATION, OP_LOAD_IN, Px4{255, 255, 0, 0}, Px2{255, 7}), (Px2{255, 255}));
    EXPECT_EQ(pix(RGBA8, HUE, OP_LOAD_IN, Px4{255, 255, 0, 0}, Px2{255, 7}), (Px2{255, 0}));
    EXPECT_EQ(pix(RGBA8, GRAYA8, OP_LOAD_COLOR_IN, Px4{255, 255, 255, 255}, Px2{255, 7}), (Px2{255, 255}));
    // A grey: no hue or saturation, its value; its ink the complement.
    EXPECT_EQ(pix(GRAYA8, HUE, OP_LOAD_COLOR_IN, Px2{255, 200}, Px2{255, 7}), (Px2{255, 0}));
    EXPECT_EQ(pix(GRAYA8, SATURATION, OP_LOAD_COLOR_IN, Px2{255, 200}, Px2{255, 7}), (Px2{255, 0}));
    EXPECT_EQ(pix(GRAYA8, VALUE, OP_LOAD_COLOR_IN, Px2{255, 200}, Px2{128, 7}), (Px2{128, 100}));
    EXPECT_EQ(pix(GRAYA8, CYAN, OP_LOAD_COLOR_IN, Px2{255, 0}, Px2{255, 7}), (Px2{255, 255}));
    EXPECT_EQ(pix(GRAYA8, RED, OP_LOAD_IN_OPACITY, Px2{255, 255}, Px2{255, 7}, 255), (Px2{254, 254}));
    // CMYKA8 into channels: the complement of Y for blue, the alpha Sa x Da / 255.
    EXPECT_EQ(pix(CMYKA8, BLUE, OP_LOAD_IN, Px5{255, 1, 2, 30, 4}, Px2{255, 7}), (Px2{255, 225}));
    EXPECT_EQ(pix(CMYKA8, HUE, OP_LOAD_IN, Px5{200, 0, 0, 0, 0}, Px2{128, 7})[0], 200 * 128 / 255);
    EXPECT_EQ(pix(CMYKA8, YELLOW, OP_LOAD_COLOR_IN, Px5{255, 1, 2, 30, 4}, Px2{255, 7}), (Px2{255, 30}));
}

// Two loads of CMYKA8 take their component through the correction cube where
// the others take the plain complements: red at OP_LOAD_COLOR_OUT_OPACITY and
// saturation at OP_LOAD_COLOR_OUT.
TEST(ChannelKernels, CmykLoadsThatTakeTheFullConversion) {
    const Px5 magenta{255, 0, 255, 0, 0};  // printed red 199, complement 255
    EXPECT_EQ(pix(CMYKA8, RED, OP_LOAD_COLOR_OUT_OPACITY, magenta, Px2{0, 7}, 255)[1], 198);
    EXPECT_EQ(pix(CMYKA8, RED, OP_LOAD_COLOR_OUT, magenta, Px2{0, 7})[1], 255);
    EXPECT_EQ(pix(CMYKA8, GREEN, OP_LOAD_COLOR_OUT_OPACITY, Px5{255, 0, 0, 0, 0}, Px2{0, 7}, 255)[1], 254);
    const Px5 black{255, 0, 0, 0, 255};  // no C, M, Y: a white of no saturation; printed, a warm black
    EXPECT_EQ(pix(CMYKA8, SATURATION, OP_LOAD_COLOR_OUT, black, Px2{0, 7})[1], 137);
    EXPECT_EQ(pix(CMYKA8, SATURATION, OP_LOAD_COLOR_IN, black, Px2{255, 7})[1], 0);
    EXPECT_EQ(pix(CMYKA8, VALUE, OP_LOAD_COLOR_OUT, black, Px2{0, 7})[1], 255);
}

// ---- hue, saturation and value --------------------------------------------------------

TEST(ChannelKernels, HueSaturationValueIntoRgba) {
    // Without saturation the hue changes nothing but the alpha.
    for (int h : {0, 1, 100, 255})
        EXPECT_EQ(pix(HUE, RGBA8, OP_COPY, Px2{255, u8(h)}, Px4{200, 90, 90, 90}), (Px4{255, 90, 90, 90}));
    // The saturation the destination already has: R, G, B bit for bit.
    const Px4 d{255, 200, 100, 37};
    Px4 hsv{};
    rgba8ToHsva8(d.data(), hsv.data());
    EXPECT_EQ(pix(SATURATION, RGBA8, OP_COPY, Px2{77, hsv[2]}, d), (Px4{77, 200, 100, 37}));
    EXPECT_EQ(pix(VALUE, RGBA8, OP_COPY, Px2{99, 0}, d), (Px4{99, 0, 0, 0}));
    EXPECT_EQ(pix(SATURATION, SATURATION, OP_LOAD_IN_OPACITY, Px2{255, 9}, Px2{255, 1}, 255)[0], 254);
    EXPECT_EQ(pix(VALUE, RGBA8, OP_OVER, Px2{255, 50}, Px4{100, 80, 80, 80}), (Px4{255, 50, 50, 50}));
    // Blend at full opacity: the colour's alpha, R, G, B lowered to it.
    const Px2 colour{60, 0};
    EXPECT_EQ(pix(HUE, RGBA8, OP_BLEND_OPACITY, Px2{255, 0}, Px4{255, 200, 50, 30}, 255, colour.data()),
              (Px4{60, 60, 30, 30}));
    EXPECT_EQ(pix(VALUE, RGBA8, OP_MASK, Px2{0, 9}, d), (Px4{0, 0, 0, 0}));
    EXPECT_EQ(pix(VALUE, RGBA8, OP_MASK_OUT, Px2{0, 9}, d), d);
    EXPECT_EQ(pix(HUE, RGBA8, OP_XOR, Px2{5, 0}, d), (Px4{255 ^ 5, 200, 100, 37}));
    // OP_OVER_OPACITY gives saturation and value an alpha, the hue none.
    EXPECT_EQ(pix(HUE, RGBA8, OP_OVER_OPACITY, Px2{255, 9}, Px4{100, 90, 90, 90}, 255)[0], 100);
    EXPECT_EQ(pix(VALUE, RGBA8, OP_OVER_OPACITY, Px2{255, 9}, Px4{100, 90, 90, 90}, 255)[0], 255);
}

TEST(ChannelKernels, HueSaturationValueIntoGrey) {
    for (int g = 0; g < 256; ++g) {
        const Px2 d{200, u8(g)};
        const Px2 got = pix(HUE, GRAYA8, OP_OVER, Px2{255, 100}, d);
        EXPECT_EQ(got[0], 200);
        EXPECT_TRUE(got[1] == g || got[1] == g - 1) << g;
        const Px2 colour{9, u8(g)};
        const Px2 blended = pix(VALUE, GRAYA8, OP_BLEND, Px2{255, 0}, Px2{77, 10}, 0, colour.data());
        EXPECT_EQ(blended[0], 77);
        EXPECT_TRUE(blended[1] == g || blended[1] == g - 1) << g;
    }
    EXPECT_EQ(pix(VALUE, GRAYA8, OP_BLEND, Px2{255, 0}, Px2{77, 10}, 0, Px2{0, 23}.data()), (Px2{77, 22}));
    // Saturation at hue 0 keeps red at the grey and lowers green and blue.
    EXPECT_EQ(pix(SATURATION, GRAYA8, OP_OVER, Px2{255, 255}, Px2{255, 200}), (Px2{255, u8(0.3 * 200)}));
    for (int op = OP_LOAD_IN; op <= OP_LOAD_COLOR_OUT_OPACITY; ++op)
        EXPECT_EQ(pix(SATURATION, GRAYA8, op, Px2{255, 255}, Px2{20, 30}, 255), (Px2{20, 30}));
}

// ---- ink channels ----------------------------------------------------------------------

TEST(ChannelKernels, InkIntoRgba) {
    EXPECT_EQ(pix(CYAN, RGBA8, OP_COPY, Px2{200, 255}, Px4{255, 20, 30, 40}), (Px4{200, 0, 30, 40}));
    // The ink the pixel already has: nothing but the alpha changes.
    EXPECT_EQ(pix(CYAN, RGBA8, OP_COPY, Px2{200, 235}, Px4{255, 20, 30, 40}), (Px4{200, 20, 30, 40}));
    // Inks are complements against the pixel's alpha: half-transparent black
    // has full cyan already, and R of a half-transparent white has none.
    EXPECT_EQ(pix(CYAN, RGBA8, OP_COPY, Px2{128, 128}, Px4{128, 0, 0, 0}), (Px4{128, 0, 0, 0}));
    EXPECT_EQ(pix(CYAN, RGBA8, OP_COPY, Px2{128, 128}, Px4{128, 128, 128, 128}), (Px4{128, 0, 128, 128}));
    EXPECT_EQ(pix(MAGENTA, RGBA8, OP_LOAD_IN_OPACITY, Px2{255, 100}, Px4{255, 0, 0, 0}, 255),
              (Px4{254, 0, 156, 0}));
    EXPECT_EQ(pix(YELLOW, RGBA8, OP_XOR, Px2{3, 0x0F}, Px4{255, 1, 2, 0xF0}), (Px4{255 ^ 3, 1, 2, 0xFF}));
}

TEST(ChannelKernels, RgbIntoCmyk) {
    // White through the cube is (254, 254, 254): the untouched channels come back as one level of ink.
    EXPECT_EQ(pix(RED, CMYKA8, OP_COPY, Px2{255, 0}, Px5{255, 0, 0, 0, 0}), (Px5{255, 255, 1, 1, 0}));
    // The red the pixel already converts to: every byte kept, K included.
    const Px5 ink{255, 20, 40, 60, 90};
    Px4 rgb{};
    cmykaToRgba(ink.data(), rgb.data());
    EXPECT_EQ(pix(RED, CMYKA8, OP_COPY, Px2{255, rgb[1]}, ink), ink);
    // The complement route keeps K: C becomes 255 minus the new red.
    const Px5 over = pix(RED, CMYKA8, OP_OVER, Px2{255, 55}, ink);
    EXPECT_EQ(over, (Px5{255, 200, 40, 60, 90}));
}

// OP_OVER_OUT takes the complement route from red and blue but the full route
// (black generation) from green; OP_BLEND_OPACITY runs the RGBA8 kernel on the
// converted pixel and always converts back.
TEST(ChannelKernels, RoutesChosenPerChannelAndOperation) {
    const Px5 ink{128, 10, 20, 30, 45};
    const Px2 s{200, 100};
    // w = 200 x 127 / 255 = 99; the new component (100 x 127 + 156 x I) / 255.
    auto over = [](int I) { return u8((100 * 127 + 156 * I) / 255); };
    EXPECT_EQ(pix(RED, CMYKA8, OP_OVER_OUT, s, ink), (Px5{128, u8(128 - over(118)), 20, 30, 45}));
    EXPECT_EQ(pix(BLUE, CMYKA8, OP_OVER_OUT, s, ink), (Px5{128, 10, 20, u8(128 - over(98)), 45}));
    Px4 rgb{};
    cmykaToRgba(ink.data(), rgb.data());
    rgb[2] = over(rgb[2]);
    Px5 regenerated{};
    rgbaToCmyka(rgb.data(), regenerated.data());
    EXPECT_EQ(pix(GREEN, CMYKA8, OP_OVER_OUT, s, ink), regenerated);
    EXPECT_NE(regenerated[4], 45);  // the black regenerated
    // The blend at opacity 0 changes nothing in RGB, yet white comes back as one level of ink.
    EXPECT_EQ(pix(RED, CMYKA8, OP_BLEND_OPACITY, Px2{255, 9}, Px5{255, 0, 0, 0, 0}, 0), (Px5{255, 1, 1, 1, 0}));
    EXPECT_EQ(pix(RED, CMYKA8, OP_OVER_OPACITY, Px2{255, 9}, Px5{255, 0, 0, 0, 0}, 0), (Px5{255, 0, 0, 0, 0}));
}

TEST(ChannelKernels, InkIntoGrey) {
    // The ink the grey already has: the grey is not recomputed.
    EXPECT_EQ(pix(MAGENTA, GRAYA8, OP_OVER, Px2{255, 55}, Px2{255, 200}), (Px2{255, 200}));
    // Magenta over white: the luminance of the printed ink (K = 0), the alpha kept.
    const Px5 magenta{255, 0, 200, 0, 0};
    Px4 printed{};
    cmykaToRgba(magenta.data(), printed.data());
    EXPECT_EQ(pix(MAGENTA, GRAYA8, OP_OVER, Px2{200, 200}, Px2{255, 255}), (Px2{255, u8(pixelLuminance(printed.data()))}));
    EXPECT_EQ(pix(CYAN, GRAYA8, OP_OVER, Px2{0, 0}, Px2{120, 23}), (Px2{120, 23}));
    for (int op = OP_LOAD_IN; op <= OP_LOAD_COLOR_OUT_OPACITY; ++op)
        EXPECT_EQ(pix(YELLOW, GRAYA8, op, Px2{255, 255}, Px2{20, 30}, 255), (Px2{20, 30}));
}

TEST(ChannelKernels, HueSaturationValueIntoCmyk) {
    const Px5 ink{255, 20, 150, 60, 90};
    u8 hsv[4] = {255, 0, 0, 0};
    cmykaToHsva8(ink.data(), hsv);
    EXPECT_EQ(pix(HUE, CMYKA8, OP_COPY, Px2{99, hsv[1]}, ink), (Px5{99, 20, 150, 60, 90}));
    EXPECT_EQ(pix(HUE, CMYKA8, OP_SCALE, Px2{99, 0}, ink, 0)[0], 255);
    // The full route regenerates the black, the complement route keeps it.
    EXPECT_NE(pix(VALUE, CMYKA8, OP_COPY, Px2{255, 250}, ink)[4], 90);
    for (int op = OP_OVER; op <= OP_LOAD_COLOR_OUT_OPACITY; ++op)
        EXPECT_EQ(pix(SATURATION, CMYKA8, op, Px2{200, 100}, ink, 200, Px2{100, 50}.data())[4], 90) << op;
    EXPECT_EQ(pix(HUE, CMYKA8, OP_MASK, Px2{255, 9}, ink), ink);
    EXPECT_EQ(pix(VALUE, CMYKA8, OP_XOR, Px2{7, 0}, ink), (Px5{255 ^ 7, 20, 150, 60, 90}));
    // Saturation 0 already: nothing written back.
    const Px5 grey{255, 0, 0, 0, 40};
    EXPECT_EQ(pix(SATURATION, CMYKA8, OP_LOAD_COLOR_OUT, Px2{255, 200}, grey), grey);
}

// ---- grey with alpha ------------------------------------------------------------------

TEST(GreyKernels, GreyOntoGrey) {
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER, Px2{255, 40}, Px2{128, 200}), (Px2{254, 39}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER, Px2{0, 0}, Px2{128, 200}), (Px2{128, 200}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER_OUT, Px2{255, 200}, Px2{0, 0}), (Px2{255, 200}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER_OUT, Px2{255, 200}, Px2{255, 9}), (Px2{255, 9}));
    const Px2 black{255, 0};
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_BLEND_IN, Px2{255, 0}, Px2{255, 200}, 0, black.data())[1], 0);
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_BLEND_IN, Px2{255, 0}, Px2{0, 200}, 0, black.data()), (Px2{0, 200}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_BLEND_OUT, Px2{255, 0}, Px2{0, 200}, 0, black.data()), (Px2{254, 0}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER_OPACITY, Px2{255, 200}, Px2{100, 50}, 0), (Px2{100, 50}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_LUMINANCE, Px2{9, 128}, Px2{200, 100}), (Px2{100, 50}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_FILL_OPACITY, Px2{0, 0}, Px2{9, 9}, 255, Px2{0, 200}.data()), (Px2{9, 200}));
}

TEST(GreyKernels, MaskOntoGrey) {
    const std::array<u8, 1> none{0}, full{255}, half{128};
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_OVER, none, Px2{77, 9}), (Px2{77, 9}));
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_OVER, full, Px2{77, 9}), (Px2{255, 9}));
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_COPY_OPACITY, half, Px2{77, 9}, 255), (Px2{128, 9}));
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_OVER_OPACITY, full, Px2{77, 9}, 255), (Px2{255, 9}));
    // The out fills take the complement of the mask, not of the destination alpha.
    const Px2 white{255, 255};
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_FILL_OUT, full, Px2{255, 9}, 0, white.data()), (Px2{255, 0}));
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_FILL_OUT, none, Px2{255, 9}, 0, white.data()), (Px2{255, 255}));
    EXPECT_EQ(pix(GRAY8, GRAYA8, OP_FILL_OPACITY_OUT, none, Px2{255, 9}, 255, white.data()), (Px2{255, 254}));
}

TEST(GreyKernels, GreyOntoRgba) {
    const Px4 red{255, 255, 0, 0}, white{255, 255, 255, 255};
    for (int a : {0, 100, 255})
        EXPECT_EQ(pix(GRAYA8, RGBA8, OP_FILL, Px2{u8(a), 200}, Px4{1, 2, 3, 4}, 0, red.data()), (Px4{200, 200, 0, 0}));
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_COPY_IN, Px2{9, 255}, Px4{128, 2, 3, 4}, 0, white.data()), (Px4{127, 127, 127, 127}));
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_COPY, Px2{9, 70}, Px4{128, 2, 3, 4}), (Px4{9, 70, 70, 70}));
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_OVER, Px2{255, 128}, Px4{0, 0, 0, 0}), (Px4{255, 128, 128, 128}));
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_OVER, Px2{255, 128}, Px4{10, 20, 30, 40}), (Px4{254, 127, 127, 127}));
    // The blends move toward the colour read as GRAYA8, weighted by the source alpha.
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_BLEND, Px2{255, 0}, Px4{9, 9, 9, 9}, 0, Px2{200, 100}.data()),
              (Px4{200, 100, 100, 100}));
}

TEST(GreyKernels, GreySourcesOntoCmyk) {
    // An opaque grey over ink: every non-zero byte one below the grey's ink, K to 0.
    EXPECT_EQ(pix(GRAYA8, CMYKA8, OP_OVER, Px2{255, 55}, Px5{10, 0, 30, 40, 50}), (Px5{254, 200, 199, 199, 0}));
    EXPECT_EQ(pix(GRAYA8, CMYKA8, OP_BLEND, Px2{255, 0}, Px5{10, 0, 30, 40, 50}, 0, Px2{255, 55}.data()),
              (Px5{255, 200, 200, 200, 0}));
    EXPECT_EQ(pix(CMYKA8, GRAYA8, OP_BRIGHTEN, Px5{255, 0, 0, 0, 255}, Px2{9, 9}), (Px2{255, 255}));
    EXPECT_EQ(pix(RGBA8, GRAYA8, OP_COPY_COLOR, Px4{7, 255, 255, 255}, Px2{9, 9}), (Px2{9, 255}));
    EXPECT_EQ(pix(RGBA8, GRAYA8, OP_COPY, Px4{7, 23, 23, 23}, Px2{9, 9}), (Px2{7, 22}));
    EXPECT_EQ(pix(GRAYA8, GRAY8, OP_XOR, Px2{77, 9}, std::array<u8, 1>{3})[0], 77);
}

TEST(GreyKernels, RedGreenBlueIntoGrey) {
    // The value the grey already has: nothing written.
    EXPECT_EQ(pix(RED, GRAYA8, OP_OVER, Px2{255, 23}, Px2{255, 23}), (Px2{255, 23}));
    // Otherwise the grey of (g, g, g) with one channel replaced: red weighs 30 percent.
    EXPECT_EQ(pix(RED, GRAYA8, OP_OVER, Px2{255, 255}, Px2{255, 0}), (Px2{255, 76}));
    EXPECT_EQ(pix(GREEN, GRAYA8, OP_OVER, Px2{255, 255}, Px2{255, 0}), (Px2{255, 150}));
    EXPECT_EQ(pix(BLUE, GRAYA8, OP_OVER, Px2{255, 255}, Px2{255, 0}), (Px2{255, 28}));
    // A large change of red moves the grey by about 30 percent of it.
    EXPECT_EQ(pix(RED, GRAYA8, OP_OVER, Px2{255, 200}, Px2{255, 23}), (Px2{255, 76}));
}

// ---- CMYK pixels ----------------------------------------------------------------------

TEST(CmykKernels, CmykOntoCmyk) {
    const Px5 s{200, 10, 20, 30, 40};
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_COPY, s, Px5{}), s);
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_COPY_COLOR, s, Px5{9, 0, 0, 0, 0}), (Px5{9, 10, 20, 30, 40}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_COPY_IN, s, Px5{255, 1, 1, 1, 1}), s);
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_COPY_IN, s, Px5{0, 1, 1, 1, 1}), (Px5{0, 0, 0, 0, 0}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_COPY_OUT, Px5{255, 255, 0, 0, 0}, Px5{1, 0, 0, 0, 0}), (Px5{253, 253, 0, 0, 0}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_LOAD_IN_OPACITY, Px5{255, 1, 1, 1, 1}, Px5{255, 0, 0, 0, 0}, 255)[0], 254);
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_OVER, Px5{255, 128, 0, 128, 9}, Px5{10, 20, 30, 0, 40}),
              (Px5{254, 127, 0, 128, 8}));
    // The luminance of white keeps C, M, Y, K alike (and the alpha); of black it clears them.
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_LUMINANCE, Px5{255, 0, 0, 0, 0}, Px5{77, 100, 100, 100, 100}),
              (Px5{77, 99, 99, 99, 99}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_LUMINANCE, Px5{255, 255, 255, 255, 255}, Px5{77, 100, 100, 100, 100}),
              (Px5{77, 9, 9, 9, 9}));
}

TEST(CmykKernels, AcrossModels) {
    const Px5 cyan{255, 255, 0, 0, 0};  // printed (0, 160, 221)
    EXPECT_EQ(pix(CMYKA8, RGBA8, OP_COPY, cyan, Px4{}), (Px4{255, 0, 160, 221}));
    EXPECT_EQ(pix(CMYKA8, RGBA8, OP_COPY_COLOR, cyan, Px4{7, 1, 1, 1}), (Px4{7, 0, 160, 221}));
    EXPECT_EQ(pix(CMYKA8, RGBA8, OP_OVER, cyan, Px4{10, 20, 0, 30}), (Px4{254, 0, 160, 220}));
    EXPECT_EQ(pix(CMYKA8, RGBA8, OP_MASK, Px5{0, 9, 9, 9, 9}, Px4{10, 20, 0, 30}), (Px4{0, 0, 0, 0}));
    Px5 ink{};
    rgbaToCmyka(Px4{255, 10, 20, 30}.data(), ink.data());
    EXPECT_EQ(pix(RGBA8, CMYKA8, OP_COPY_COLOR, Px4{255, 10, 20, 30}, Px5{7, 0, 0, 0, 0}),
              (Px5{7, ink[1], ink[2], ink[3], ink[4]}));
    EXPECT_EQ(pix(RGBA8, CMYKA8, OP_LOAD_IN, Px4{255, 10, 20, 30}, Px5{255, 0, 0, 0, 0}), ink);
    const std::array<u8, 1> full{255};
    EXPECT_EQ(pix(GRAY8, CMYKA8, OP_FILL_OUT, full, Px5{255, 9, 9, 9, 9}, 0, Px5{255, 99, 99, 99, 99}.data()),
              (Px5{255, 0, 0, 0, 0}));
    EXPECT_EQ(pix(GRAY8, CMYKA8, OP_COPY_OPACITY, full, Px5{9, 1, 2, 3, 4}, 255), (Px5{255, 1, 2, 3, 4}));
    EXPECT_EQ(pix(GRAY8, CMYKA8, OP_FILL, full, Px5{9, 1, 2, 3, 4}, 0, Px5{255, 99, 98, 97, 96}.data()),
              (Px5{9, 99, 98, 97, 96}));
}

// ---- the guarded cases ------------------------------------------------------------------

// A source value above its alpha (or an opacity-IN weight that falls one short
// through R2) no longer wraps the OVER sums past 255 to a dark byte.
TEST(ChannelMends, OverHoldsAt255) {
    EXPECT_EQ(pix(RED, RGBA8, OP_OVER, Px2{0, 200}, Px4{255, 100, 0, 0}), (Px4{255, 255, 0, 0}));
    EXPECT_EQ(pix(CYAN, RGBA8, OP_OVER, Px2{0, 200}, Px4{255, 155, 0, 0})[1], 0);  // ink 100 + 200 held at 255
    EXPECT_EQ(pix(VALUE, RGBA8, OP_OVER, Px2{0, 200}, Px4{255, 100, 100, 100}), (Px4{255, 255, 255, 255}));
    EXPECT_EQ(pix(CMYKA8, CMYKA8, OP_OVER, Px5{0, 200, 0, 0, 0}, Px5{0, 100, 0, 0, 0}), (Px5{0, 255, 0, 0, 0}));
    EXPECT_EQ(pix(GRAYA8, GRAYA8, OP_OVER, Px2{0, 200}, Px2{0, 100}), (Px2{0, 255}));
    EXPECT_EQ(pix(GRAYA8, RGBA8, OP_OVER, Px2{0, 200}, Px4{0, 100, 100, 100}), (Px4{0, 255, 255, 255}));
    // Full opacity, alpha and value: 255 x 255 x 255 x R2 is 254, so the sum reached 256.
    EXPECT_EQ(pix(RED, RGBA8, OP_OVER_OPACITY_IN, Px2{255, 255}, Px4{255, 255, 0, 0}, 255), (Px4{255, 255, 0, 0}));
}

// Masking the alpha lowers the colour bytes the mask did not scale, so no
// colour byte is left above the alpha.
TEST(ChannelMends, MasksKeepPixelsPremultiplied) {
    EXPECT_EQ(pix(RED, RGBA8, OP_MASK, Px2{0, 0}, Px4{255, 200, 100, 50}), (Px4{0, 0, 0, 0}));
    EXPECT_EQ(pix(RED, RGBA8, OP_MASK, Px2{128, 0}, Px4{255, 200, 100, 50}), (Px4{128, 100, 100, 50}));
    EXPECT_EQ(pix(MAGENTA, RGBA8, OP_MASK, Px2{0, 9}, Px4{200, 10, 20, 30}), (Px4{0, 0, 0, 0}));
    EXPECT_EQ(pix(CYAN, CMYKA8, OP_MASK_OUT, Px2{200, 9}, Px5{255, 100, 200, 30, 90}), (Px5{55, 21, 55, 30, 55}));
    EXPECT_EQ(pix(HUE, RGBA8, OP_MASK, Px2{0, 9}, Px4{255, 200, 100, 50}), (Px4{0, 0, 0, 0}));
    const Px5 masked = pix(GREEN, CMYKA8, OP_MASK, Px2{100, 9}, Px5{255, 10, 20, 30, 40});
    for (int i = 1; i < 5; ++i) EXPECT_LE(masked[i], masked[0]);
    const Px5 hue = pix(SATURATION, CMYKA8, OP_MASK_OUT, Px2{100, 9}, Px5{255, 10, 200, 30, 40});
    for (int i = 1; i < 5; ++i) EXPECT_LE(hue[i], hue[0]);
}

// A caller without a colour passes the source: a two-byte grey (or a one-byte
// mask) whose colour is read in a wider layout paints its own grey and is never
// read past its end (each source sits alone in a heap buffer of its size).
TEST(ChannelMends, NoColourReadsOnlyTheSource) {
    auto grey = std::make_unique<u8[]>(2);
    grey[0] = 200;
    grey[1] = 100;
    for (int op = OP_SCALE; op <= OP_FILL_OPACITY_OUT; ++op) {
        Px4 a{255, 1, 2, 3}, b = a;
        const Px4 own{200, 100, 100, 100};
        pixOpTable[pixOpIndex(GRAYA8, RGBA8, op)](grey.get(), a.data(), 255, grey.get());
        pixOpTable[pixOpIndex(GRAYA8, RGBA8, op)](grey.get(), b.data(), 255, own.data());
        EXPECT_EQ(a, b) << op;
    }
    auto mask = std::make_unique<u8[]>(1);
    mask[0] = 255;
    Px2 g{255, 9};
    pixOpTable[pixOpIndex(GRAY8, GRAYA8, OP_FILL)](mask.get(), g.data(), 0, mask.get());
    EXPECT_EQ(g, (Px2{255, 255}));
    Px5 c{255, 9, 9, 9, 9};
    pixOpTable[pixOpIndex(GRAY8, CMYKA8, OP_BLEND)](mask.get(), c.data(), 0, nullptr);
    EXPECT_EQ(c, (Px5{255, 0, 0, 0, 0}));  // the ink of white
    mask[0] = 0;
    pixOpTable[pixOpIndex(GRAY8, CMYKA8, OP_FILL)](mask.get(), c.data(), 0, mask.get());
    EXPECT_EQ(c, (Px5{255, 0, 0, 0, 0}));
}

// Kernels that take the value word whole hold it to 0..255.
TEST(ChannelMends, ValueWordsHeldToAByte) {
    const Px5 s{255, 200, 100, 50, 25}, d{128, 10, 20, 30, 40};
    for (int op : {OP_SCALE, OP_COPY_OPACITY, OP_OVER_OPACITY, OP_BLEND_OPACITY_IN, OP_LOAD_IN_OPACITY}) {
        EXPECT_EQ(pix(CMYKA8, CMYKA8, op, s, d, 1000), pix(CMYKA8, CMYKA8, op, s, d, 255)) << op;
        EXPECT_EQ(pix(CMYKA8, CMYKA8, op, s, d, -7), pix(CMYKA8, CMYKA8, op, s, d, 0)) << op;
    }
    EXPECT_EQ(pix(GRAYA8, CMYKA8, OP_OVER_OPACITY, Px2{255, 100}, d, 70000), pix(GRAYA8, CMYKA8, OP_OVER_OPACITY, Px2{255, 100}, d, 255));
    EXPECT_EQ(pix(CMYKA8, RGBA8, OP_COPY_OPACITY, s, Px4{}, 256), pix(CMYKA8, RGBA8, OP_COPY_OPACITY, s, Px4{}, 255));
    EXPECT_EQ(pix(CMYKA8, VALUE, OP_LOAD_IN_OPACITY, s, Px2{255, 0}, 300), pix(CMYKA8, VALUE, OP_LOAD_IN_OPACITY, s, Px2{255, 0}, 255));
    const std::array<u8, 1> m{200};
    EXPECT_EQ(pix(GRAY8, CMYKA8, OP_OVER_OPACITY, m, d, 512), pix(GRAY8, CMYKA8, OP_OVER_OPACITY, m, d, 255));
}

}  // namespace
