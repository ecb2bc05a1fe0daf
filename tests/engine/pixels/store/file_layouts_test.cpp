// File pixel layouts: which pairs convert, the bytes each layout holds, and
// round trips of every layout that is both read and written: every value of
// every channel at alpha 255, and premultiplied pixels at every lower alpha.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/store/file_layouts.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/color/pix_types.h"

namespace {

using u8 = std::uint8_t;

FileConvertFn reader(Otype layout, Otype type) { return fileToPixTable[fileToPixIndex(layout, type)]; }
FileConvertFn writer(Otype type, Otype layout) { return pixToFileTable[pixToFileIndex(type, layout)]; }

TEST(FileLayouts, WhichPairsConvert) {
    const Otype read[][2] = {{FILE_RGBA32, RGBA8},     {FILE_RGBA32, CMYKA8},    {FILE_BGR24, RGBA8},
                             {FILE_BGR24, CMYKA8},     {FILE_RGB24, RGBA8},      {FILE_RGB24, CMYKA8},
                             {FILE_CMYK32, RGBA8},     {FILE_CMYK32, CMYKA8},    {FILE_CMYK32_INV, RGBA8},
                             {FILE_CMYK32_INV, CMYKA8}, {FILE_GRAY8, RGBA8},     {FILE_GRAY8, CMYKA8},
                             {FILE_GRAY8, GRAYA8},     {FILE_GRAY8_INV, RGBA8},  {FILE_GRAY8_INV, CMYKA8},
                             {FILE_GRAY8_INV, GRAYA8}, {FILE_RGB555, RGBA8}};
    const Otype written[][2] = {{RGBA8, FILE_RGBA32},      {RGBA8, FILE_BGR24},   {RGBA8, FILE_RGB24},
                                {RGBA8, FILE_RGB555},      {CMYKA8, FILE_BGR24},  {CMYKA8, FILE_CMYK32},
                                {CMYKA8, FILE_CMYK32_INV}, {CMYKA8, FILE_RGB555}, {GRAYA8, FILE_GRAY8}};
    int readers = 0, writers = 0;
    for (Otype layout = FILE_NONE; layout <= FILE_RGB555; ++layout)
        for (Otype type = 0; type < 14; ++type) {
            bool r = false, w = false;
            for (const auto& p : read) r = r || (p[0] == layout && p[1] == type);
            for (const auto& p : written) w = w || (p[0] == type && p[1] == layout);
            EXPECT_EQ(reader(layout, type) != nullptr, r) << layout << " into " << type;
            EXPECT_EQ(writer(type, layout) != nullptr, w) << type << " into " << layout;
            EXPECT_EQ(fileToPixSupported(layout, type), r);
            EXPECT_EQ(pixToFileSupported(type, layout), w);
            readers += r;
            writers += w;
        }
    EXPECT_EQ(readers, 17);
    EXPECT_EQ(writers, 9);
    EXPECT_EQ(pixBytesPerPixel[FILE_RGB555], 2);
    // No pair without a converter is handed out empty.
    EXPECT_FALSE(fileToPixSupported(14, RGBA8));
    EXPECT_FALSE(pixToFileSupported(RGBA8, 26));
    u8 in[5] = {1, 2, 3, 4, 5}, out[5] = {9, 9, 9, 9, 9};
    testing::internal::CaptureStdout();
    fileToPixConverter(FILE_4BYTE, RGBA8)(in, out);
    pixToFileConverter(GRAYA8, FILE_GRAY8_INV)(in, out);
    fileToPixConverter(40, -2)(in, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(MSG_NOT_IMPLEMENTED) + MSG_NOT_IMPLEMENTED +
                                                          MSG_NOT_IMPLEMENTED);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(fileToPixConverter(FILE_RGB24, RGBA8), reader(FILE_RGB24, RGBA8));
    // The grey layout's reader and writer are the grey copies of the kernel table.
    EXPECT_EQ(pixOpTable[pixOpIndex(GRAY8, GRAYA8, OP_COPY)], &gray8ToGraya8Copy);
    EXPECT_EQ(pixOpTable[pixOpIndex(GRAYA8, GRAY8, OP_COPY)], &graya8ToGray8Copy);
}

TEST(FileLayouts, BytesOfEachLayout) {
    // Grey 0 is black, inverted grey 0 is white, in every engine type.
    const u8 zero[1] = {0};
    u8 rgb[4] = {7, 9, 9, 9}, ink[5] = {7, 9, 9, 9, 9}, grey[2] = {7, 9};
    reader(FILE_GRAY8, RGBA8)(zero, rgb);
    reader(FILE_GRAY8, CMYKA8)(zero, ink);
    reader(FILE_GRAY8, GRAYA8)(zero, grey);
    EXPECT_EQ((std::array<u8, 4>{rgb[0], rgb[1], rgb[2], rgb[3]}), (std::array<u8, 4>{7, 0, 0, 0}));
    EXPECT_EQ((std::array<u8, 5>{ink[0], ink[1], ink[2], ink[3], ink[4]}), (std::array<u8, 5>{7, 255, 255, 255, 255}));
    EXPECT_EQ((std::array<u8, 2>{grey[0], grey[1]}), (std::array<u8, 2>{7, 0}));
    reader(FILE_GRAY8_INV, RGBA8)(zero, rgb);
    reader(FILE_GRAY8_INV, CMYKA8)(zero, ink);
    reader(FILE_GRAY8_INV, GRAYA8)(zero, grey);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(ink[4], 0);
    EXPECT_EQ(grey[1], 255);
    // B, G, R order; the alpha the caller put there stands.
    const u8 bgr[3] = {10, 20, 30};
    u8 p[4] = {99, 0, 0, 0};
    reader(FILE_BGR24, RGBA8)(bgr, p);
    EXPECT_EQ((std::array<u8, 4>{p[0], p[1], p[2], p[3]}), (std::array<u8, 4>{99, 30, 20, 10}));
    u8 file[4];
    writer(RGBA8, FILE_RGB24)(p, file);
    EXPECT_EQ((std::array<u8, 3>{file[0], file[1], file[2]}), (std::array<u8, 3>{30, 20, 10}));
    // RGBA8 written with alpha: B, G, R, A.
    const u8 opaque[4] = {255, 30, 20, 10};
    writer(RGBA8, FILE_RGBA32)(opaque, file);
    EXPECT_EQ((std::array<u8, 4>{file[0], file[1], file[2], file[3]}), (std::array<u8, 4>{10, 20, 30, 255}));
    // Straight alpha in the file: half-transparent white is 255s with alpha 128.
    const u8 halfWhite[4] = {128, 128, 128, 128};
    writer(RGBA8, FILE_RGBA32)(halfWhite, file);
    EXPECT_EQ((std::array<u8, 4>{file[0], file[1], file[2], file[3]}), (std::array<u8, 4>{255, 255, 255, 128}));
    reader(FILE_RGBA32, RGBA8)(file, p);
    EXPECT_EQ((std::array<u8, 4>{p[0], p[1], p[2], p[3]}), (std::array<u8, 4>{128, 128, 128, 128}));
    // Ink from a file with alpha: black generation on the straight colour,
    // premultiplied by the file's alpha.
    const u8 greyHalf[4] = {128, 128, 128, 128};  // B, G, R, A
    reader(FILE_RGBA32, CMYKA8)(greyHalf, ink);
    u8 straight[4];
    rgbToCmykStraight(128, 128, 128, straight);
    EXPECT_EQ(ink[0], 128);
    EXPECT_EQ(ink[4], colorconv::premultiply(straight[3], 128));
    // A mid grey read into CMYKA8 gets some black and less of each ink.
    const u8 mid[3] = {100, 100, 100};
    u8 k[5] = {255, 0, 0, 0, 0};
    reader(FILE_RGB24, CMYKA8)(mid, k);
    EXPECT_GT(k[4], 0);
    EXPECT_EQ(k[1], 155 - k[4]);
    // Ink read into colour goes through the correction cube.
    const u8 cyan[4] = {255, 0, 0, 0}, cyanInv[4] = {0, 255, 255, 255};
    u8 c1[4] = {255, 0, 0, 0}, c2[4] = {255, 0, 0, 0};
    reader(FILE_CMYK32, RGBA8)(cyan, c1);
    reader(FILE_CMYK32_INV, RGBA8)(cyanInv, c2);
    EXPECT_EQ((std::array<u8, 4>{c1[0], c1[1], c1[2], c1[3]}), (std::array<u8, 4>{255, 0, 160, 221}));
    EXPECT_EQ(std::memcmp(c1, c2, 4), 0);
    const u8 inkPixel[5] = {255, 255, 0, 0, 0};
    writer(CMYKA8, FILE_BGR24)(inkPixel, file);
    EXPECT_EQ((std::array<u8, 3>{file[0], file[1], file[2]}), (std::array<u8, 3>{221, 160, 0}));
}

TEST(FileLayouts, Rgb555Scaling) {
    const u8 white555[2] = {0xFF, 0x7F};
    u8 p[4] = {255, 0, 0, 0};
    reader(FILE_RGB555, RGBA8)(white555, p);
    EXPECT_EQ((std::array<u8, 4>{p[0], p[1], p[2], p[3]}), (std::array<u8, 4>{255, 250, 250, 250}));
    const u8 white[4] = {255, 255, 255, 255};
    u8 w[2];
    writer(RGBA8, FILE_RGB555)(white, w);
    EXPECT_EQ(w[0] | w[1] << 8, 0x7BDE);
    // Each channel in its own bits; 1..8 write as 0; bit 15 stays clear.
    const u8 channels[4] = {255, 255, 8, 130};
    writer(RGBA8, FILE_RGB555)(channels, w);
    EXPECT_EQ(w[0] | w[1] << 8, (30 << 10) | (0 << 5) | 15);
    const u8 one[2] = {0x21, 0x04};  // r = 1, g = 1, b = 1
    reader(FILE_RGB555, RGBA8)(one, p);
    EXPECT_EQ(p[1], 4);
    // The two scalings do not meet: a non-zero five-bit level read and written
    // again comes back one lower, so a 16-bit file saved again darkens by a
    // level each time; zero stays zero.
    for (unsigned x = 0; x < 32; ++x) {
        const unsigned word = x << 10 | x << 5 | x;
        const u8 in[2] = {u8(word & 255), u8(word >> 8)};
        u8 px[4] = {255, 0, 0, 0}, out[2];
        reader(FILE_RGB555, RGBA8)(in, px);
        writer(RGBA8, FILE_RGB555)(px, out);
        const unsigned back = (out[0] | out[1] << 8) & 31;
        EXPECT_EQ(back, x == 0 ? 0 : x - 1) << x;
    }
    // Ink is written through the correction cube.
    const u8 paper[5] = {255, 0, 0, 0, 0};
    writer(CMYKA8, FILE_RGB555)(paper, w);
    EXPECT_EQ(w[0] | w[1] << 8, 0x7BDE);
}

// An engine pixel written into a layout and read back is the pixel it was:
// every value of every channel at alpha 255, and every premultiplied value of
// one channel at every lower alpha (the other channels at 0, half and full of
// the alpha). A layout without alpha keeps the alpha in the engine pixel.
TEST(FileLayouts, RoundTrips) {
    const struct {
        Otype type, layout;
    } pairs[] = {{RGBA8, FILE_RGBA32}, {RGBA8, FILE_BGR24},     {RGBA8, FILE_RGB24},
                 {CMYKA8, FILE_CMYK32}, {CMYKA8, FILE_CMYK32_INV}, {GRAYA8, FILE_GRAY8}};
    for (const auto& pr : pairs) {
        const int n = pixBytesPerPixel[pr.type];
        const FileConvertFn w = writer(pr.type, pr.layout), r = reader(pr.layout, pr.type);
        int checked = 0;
        auto trip = [&](const u8* px) {
            u8 file[5] = {0, 0, 0, 0, 0}, back[5] = {px[0], 0xEE, 0xEE, 0xEE, 0xEE};
            w(px, file);
            r(file, back);
            ++checked;
            return std::memcmp(back, px, n) == 0;
        };
        for (int ch = 1; ch < n; ++ch)
            for (int v = 0; v < 256; ++v)
                for (int other : {0, 77, 255}) {
                    u8 px[5] = {255, u8(other), u8(255 - other), u8(other ^ 0x5A), u8(other / 3)};
                    px[ch] = u8(v);
                    ASSERT_TRUE(trip(px)) << pr.type << " via " << pr.layout << " channel " << ch << " value " << v;
                }
        for (int a = 0; a < 255; ++a)
            for (int ch = 1; ch < n; ++ch)
                for (int v = 0; v <= a; ++v) {
                    u8 px[5] = {u8(a), u8(a / 2), u8(a), 0, u8(a / 3)};
                    px[ch] = u8(v);
                    ASSERT_TRUE(trip(px)) << pr.type << " via " << pr.layout << " alpha " << a << " value " << v;
                }
        EXPECT_GT(checked, 30000);
    }
    // Straight file pixels at full alpha read and written come back too.
    for (int v = 0; v < 256; ++v) {
        const u8 file[4] = {u8(v), u8(255 - v), u8(v ^ 0x33), 255};
        u8 px[4], back[4];
        reader(FILE_RGBA32, RGBA8)(file, px);
        writer(RGBA8, FILE_RGBA32)(px, back);
        ASSERT_EQ(std::memcmp(file, back, 4), 0) << v;
    }
}

}  // namespace
