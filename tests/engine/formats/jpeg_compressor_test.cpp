// The memory-to-memory JPEG compressor: its parameter checks and their
// texts, the JFIF header it writes, alpha bytes skipped and written back,
// round trips of every colour type, an output that does not fit, and streams
// that are cut short, damaged or of another block.
#include "engine/formats/jpeg_compressor.h"
#include "support/image_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using u8 = std::uint8_t;
using Bytes = std::vector<u8>;

// A smooth, photograph-like block: gradients and slow waves per component,
// with a leading alpha byte of 255 when asked.
Bytes smoothBlock(int width, int height, int components, bool alpha) {
    // The alpha byte is counted here but not in components, so RGB with alpha takes 4 bytes a
    // pixel and CMYK with alpha takes 5.
    const int b = components + (alpha ? 1 : 0);
    Bytes out(static_cast<std::size_t>(width) * height * b);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            u8* p = &out[(static_cast<std::size_t>(y) * width + x) * b];
            if (alpha) *p++ = 255;
            for (int c = 0; c < components; ++c) {
                // The waves give 128 plus or minus 60 and the ramp adds -20 to just under 20, so
                // values stay within 48 to 208 and the clamp below is a precaution. Component 0 of
                // pixel (0, 0) is 128 + 0 - 20 = 108. The shifts by 13 and 7 make the components
                // differ, so swapped channels would show.
                const double v = 128 + 60 * std::sin((x + 13 * c) / 11.0) * std::cos((y + 7 * c) / 17.0) +
                                 40.0 * (x + y) / (width + height) - 20;
                p[c] = static_cast<u8>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
            }
        }
    }
    return out;
}

// Keeps the reported size beside the stream: a size of -1 or 0 both leave an empty stream, and the
// size tells them apart.
struct Compressed {
    Boolean ok;
    std::int64_t size;
    Bytes stream;
    std::string message;
};

// A negative capacity asks for a roomy output of twice the source plus 1024 bytes. A test that
// wants an overflow passes its own small number.
Compressed compressBlock(const Bytes& pixels, int width, int height, std::int32_t type, bool alpha,
                         std::int16_t quality, std::int64_t capacity = -1) {
    // The text is copied into a std::string on return, while the compressor that supplied it is
    // still alive.
    JPEG_COMPRESSOR compressor;
    Bytes out(static_cast<std::size_t>(capacity < 0 ? 2 * pixels.size() + 1024 : capacity));
    compressor.setParameters(width, height, 72, 96, pixels.data(), out.data(), static_cast<std::int64_t>(out.size()),
                             type, alpha ? TRUE : FALSE);
    std::int64_t size = 0;
    const Boolean ok = compressor.compress(quality, &size);
    // A failed call can leave -1 in size. Without the max it would turn into an enormous unsigned
    // length in resize().
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    return {ok, size, out, compressor.viewMessage()};
}

struct Decompressed {
    Boolean ok;
    Bytes pixels;
    std::string message;
};

// Width, height and type describe the block the caller expects, and a stream of another shape is
// refused. The size argument can declare fewer bytes than the stream holds, which the length check
// needs.
Decompressed decompressBlock(const Bytes& stream, int width, int height, std::int32_t type, bool alpha,
                             std::int64_t size = -1) {
    JPEG_COMPRESSOR compressor;
    // The 0xAB fill differs from 255, so an alpha byte that was not written cannot pass for an
    // opaque one.
    Bytes out(static_cast<std::size_t>(width) * height * JPEG_COMPRESSOR::bytesPerPixel(type, alpha ? TRUE : FALSE),
              0xAB);
    // No source is set and the alpha flag is FALSE here, because decompress() takes the stream and
    // its own alpha flag as arguments.
    compressor.setParameters(width, height, 0, 0, nullptr, out.data(), static_cast<std::int64_t>(out.size()), type,
                             FALSE);
    const Boolean ok = compressor.decompress(stream.data(), out.data(),
                                             size < 0 ? static_cast<std::int64_t>(stream.size()) : size,
                                             alpha ? TRUE : FALSE);
    return {ok, out, compressor.viewMessage()};
}

TEST(JpegCompressorTest, ParameterChecksRefuseBeforeAnythingIsCompressedWithTheirTexts) {
    const Bytes pixels = smoothBlock(8, 8, 3, false);
    Bytes out(4096);
    // Each row spoils one parameter and keeps the others valid, so the text can be tied to that
    // parameter. The texts are compared letter for letter, spelling included.
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool source, destination;
        std::int32_t type;
        std::int16_t quality;
        const char* text;
    } cases[] = {
        {"quality 1", 8, 8, true, true, 2, 1, "quality's value is incorect."},
        {"quality 129", 8, 8, true, true, 2, 129, "quality's value is incorect."},
        {"width 0", 0, 8, true, true, 2, 64, "JPEG_COMPRESSOR::expanded_width's value is incorect."},
        {"height -1", 8, -1, true, true, 2, 64, "JPEG_COMPRESSOR::expanded_height's value is incorect."},
        {"no source", 8, 8, false, true, 2, 64, "JPEG_COMPRESSOR::src_buf_ptr is invalid pointer."},
        {"no destination", 8, 8, true, false, 2, 64, "JPEG_COMPRESSOR::des_buf_ptr is invalid pointer."},
        {"type 3", 8, 8, true, true, 3, 64, "JPEG_COMPRESSOR::pix_type's value is incorect."},
        {"type 0", 8, 8, true, true, 0, 64, "JPEG_COMPRESSOR::pix_type's value is incorect."},
    };
    for (const Case& c : cases) {
        // A new compressor for each row keeps a text left by an earlier row from satisfying the
        // check.
        JPEG_COMPRESSOR compressor;
        compressor.setParameters(c.width, c.height, 72, 72, c.source ? pixels.data() : nullptr,
                                 c.destination ? out.data() : nullptr, 4096, c.type, FALSE);
        // 77 is a marker that the call would not produce by itself: it survives a refused quality,
        // while the later refusals replace it with -1.
        std::int64_t size = 77;
        EXPECT_FALSE(compressor.compress(c.quality, &size)) << c.name;
        EXPECT_STREQ(compressor.viewMessage(), c.text) << c.name;
        // The quality is checked before the size is touched.
        EXPECT_EQ(size, c.quality < 2 || c.quality > 128 ? 77 : -1) << c.name;
    }
    // One compressor serves the refused call and the two good ones after it, which shows that a
    // refusal does not spoil it and that the parameters stay set between calls.
    JPEG_COMPRESSOR compressor;
    compressor.setParameters(8, 8, 72, 72, pixels.data(), out.data(), 4096, 2, FALSE);
    EXPECT_FALSE(compressor.compress(64, nullptr));
    EXPECT_STREQ(compressor.viewMessage(), "compressed_size_ptr is invalid pointer.");
    // 2 and 128 are the ends of the accepted range; the table above holds their refused
    // neighbours, 1 and 129.
    for (std::int16_t quality : {std::int16_t{2}, std::int16_t{128}}) {
        std::int64_t size = 0;
        EXPECT_TRUE(compressor.compress(quality, &size)) << quality;
        EXPECT_GT(size, 0) << quality;
    }
}

TEST(JpegCompressorTest, TheStreamIsJfifWithTheDensityInDotsPerInch) {
    const Compressed c = compressBlock(smoothBlock(16, 8, 3, false), 16, 8, JPEG_COMPRESSOR::RGB, false, 64);
    ASSERT_TRUE(c.ok) << c.message;
    // Stops the test before the 18 header bytes are copied from a stream that is too short.
    ASSERT_GT(c.stream.size(), 20u);
    const Bytes header(c.stream.begin(), c.stream.begin() + 18);
    // SOI, APP0 of 16 bytes, "JFIF\0", version 1.1, unit 1, 72 x 96, no thumbnail.
    EXPECT_EQ(header, (Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 96}));
    // The last two bytes must be the end-of-image marker FF D9. As the stream was trimmed to the
    // reported size, this also proves that the size ends exactly where the image does.
    EXPECT_EQ(c.stream[c.stream.size() - 2], 0xFF);
    EXPECT_EQ(c.stream.back(), 0xD9);
}

TEST(JpegCompressorTest, AlphaBytesAreSkippedAndWrittenBackAs255) {
    const int w = 40, h = 24;
    const Bytes rgb = smoothBlock(w, h, 3, false);
    Bytes argb = smoothBlock(w, h, 3, true);
    // The alpha takes varied values, 0, 28, 56 and so on, wrapping past 255: i = 40 gives 280,
    // stored as 24. A compressor that mixed alpha into the colours would then give another stream.
    for (std::size_t i = 0; i < argb.size(); i += 4) argb[i] = static_cast<u8>(i * 7);  // any alpha
    const Compressed plain = compressBlock(rgb, w, h, JPEG_COMPRESSOR::RGB, false, 64);
    const Compressed with_alpha = compressBlock(argb, w, h, JPEG_COMPRESSOR::RGB, true, 64);
    ASSERT_TRUE(plain.ok && with_alpha.ok);
    // Whole streams are compared, not decoded pixels. This works because smoothBlock() computes
    // the same colours with and without the alpha byte.
    EXPECT_EQ(plain.stream, with_alpha.stream);

    // The same stream is decoded to 3 and to 4 bytes a pixel, so the colours must agree exactly
    // although JPEG is lossy.
    const Decompressed colours = decompressBlock(plain.stream, w, h, JPEG_COMPRESSOR::RGB, false);
    const Decompressed pixels = decompressBlock(plain.stream, w, h, JPEG_COMPRESSOR::RGB, true);
    ASSERT_TRUE(colours.ok && pixels.ok) << colours.message << pixels.message;
    // Pixel 5 has its alpha at byte 20 and its colours at 21 to 23, to be matched with bytes 15 to
    // 17 of the plain block.
    for (std::size_t k = 0; k < static_cast<std::size_t>(w * h); ++k) {
        ASSERT_EQ(pixels.pixels[k * 4], 255) << k;
        ASSERT_EQ(std::memcmp(&pixels.pixels[k * 4 + 1], &colours.pixels[k * 3], 3), 0) << k;
    }
}

TEST(JpegCompressorTest, EveryColourTypeRoundTripsCloseToItsSource) {
    struct Case {
        const char* name;
        std::int32_t type;
        int components;
        bool alpha;
    } cases[] = {
        {"grey", JPEG_COMPRESSOR::GREY, 1, false},   {"alpha, grey", JPEG_COMPRESSOR::GREY, 1, true},
        {"RGB", JPEG_COMPRESSOR::RGB, 3, false},     {"alpha, RGB", JPEG_COMPRESSOR::RGB, 3, true},
        {"CMYK", JPEG_COMPRESSOR::CMYK, 4, false},   {"alpha, CMYK", JPEG_COMPRESSOR::CMYK, 4, true},
    };
    const int w = 48, h = 40;  // not multiples of the 16-pixel blocks
    for (const Case& c : cases) {
        const Bytes source = smoothBlock(w, h, c.components, c.alpha);
        const Compressed stream = compressBlock(source, w, h, c.type, c.alpha, 128);
        ASSERT_TRUE(stream.ok) << c.name << stream.message;
        const Decompressed back = decompressBlock(stream.stream, w, h, c.type, c.alpha);
        ASSERT_TRUE(back.ok) << c.name << back.message;
        // JPEG does not return the exact samples, so closeness is measured, with 38 dB as the
        // floor.
        EXPECT_GE(psnrAllBytes(source, back.pixels), 38.0) << c.name;
        if (c.alpha) {
            // An average would hide an alpha of 254, so these bytes are checked one by one. The
            // step is 2, 4 or 5 bytes for grey, RGB and CMYK.
            for (std::size_t k = 0; k < back.pixels.size(); k += static_cast<std::size_t>(c.components + 1)) {
                ASSERT_EQ(back.pixels[k], 255) << c.name;
            }
        }
    }
}

TEST(JpegCompressorTest, AnOutputThatDoesNotFitGivesSizeZeroWithoutFailure) {
    const Bytes source = smoothBlock(64, 64, 3, false);
    // 300 bytes are offered for a block of 64 x 64 x 3 = 12288 bytes. A caller must look at the
    // size as well as the result, since an overflow still returns TRUE.
    const Compressed c = compressBlock(source, 64, 64, JPEG_COMPRESSOR::RGB, false, 128, 300);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.size, 0);
}

TEST(JpegCompressorTest, StreamsThatAreShortCutOrOfAnotherBlockAreRefused) {
    const int w = 64, h = 48;
    const Compressed good = compressBlock(smoothBlock(w, h, 3, true), w, h, JPEG_COMPRESSOR::RGB, true, 64);
    ASSERT_TRUE(good.ok);
    // 20 bytes never reach the library; 21 do (and libjpeg finds no image).
    const Decompressed twenty = decompressBlock(good.stream, w, h, JPEG_COMPRESSOR::RGB, true, 20);
    EXPECT_FALSE(twenty.ok);
    EXPECT_EQ(twenty.message, "src_buf_size's value is incorect.");
    const Decompressed twenty_one = decompressBlock(good.stream, w, h, JPEG_COMPRESSOR::RGB, true, 21);
    EXPECT_FALSE(twenty_one.ok);
    // With 21 bytes the length check is passed, so the text must be another one. Its wording is
    // left open because it comes from the decoding stage.
    EXPECT_NE(twenty_one.message, "src_buf_size's value is incorect.");
    EXPECT_FALSE(twenty_one.message.empty());

    struct Case {
        const char* name;
        Bytes stream;
        int width, height;
        std::int32_t type;
    };
    Bytes cut(good.stream.begin(), good.stream.begin() + static_cast<std::ptrdiff_t>(good.stream.size() / 2));
    Bytes cut_padded = cut;
    // The padded copy is longer than the good stream, so its length gives no hint that half of the
    // image is gone.
    cut_padded.resize(good.stream.size() + 1024, 0);  // the zero bytes of a stored array
    Bytes damaged = good.stream;
    // Within entropy-coded data an FF byte counts as data when 00 follows it, so a run of 40
    // cannot be read as picture data.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i) damaged[i] = 0xFF;
    Bytes no_frame = good.stream;
    // The search starts after the two SOI bytes and stops one short of the end, as it looks at
    // pairs. FF C0 opens a baseline frame; as an application segment it is skipped, and the scan
    // arrives without a frame.
    for (std::size_t i = 2; i + 1 < no_frame.size(); ++i) {
        if (no_frame[i] == 0xFF && no_frame[i + 1] == 0xC0) no_frame[i + 1] = 0xE5;  // the frame becomes APP5
    }
    // The three rows that use the good stream differ from it only in what the caller expects, so
    // they test the comparison with the block and not the decoding.
    const Case cases[] = {
        {"cut in half", cut, w, h, JPEG_COMPRESSOR::RGB},
        {"cut, then zeros", cut_padded, w, h, JPEG_COMPRESSOR::RGB},
        {"damaged entropy data", damaged, w, h, JPEG_COMPRESSOR::RGB},
        {"no frame header", no_frame, w, h, JPEG_COMPRESSOR::RGB},
        {"another width", good.stream, w + 1, h, JPEG_COMPRESSOR::RGB},
        {"another height", good.stream, w, h - 16, JPEG_COMPRESSOR::RGB},
        {"grey expected", good.stream, w, h, JPEG_COMPRESSOR::GREY},
        {"not JPEG", Bytes(200, 0x41), w, h, JPEG_COMPRESSOR::RGB},
    };
    for (const Case& c : cases) {
        const Decompressed d = decompressBlock(c.stream, c.width, c.height, c.type, true);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_FALSE(d.message.empty()) << c.name;
    }
    JPEG_COMPRESSOR compressor;
    Bytes out(16);
    // A size of 100 is above the 20-byte limit, so the refusal can only concern the pointer. No
    // parameters were set, which these checks do not need.
    EXPECT_FALSE(compressor.decompress(nullptr, out.data(), 100, FALSE));
    EXPECT_STREQ(compressor.viewMessage(), "src_buff_ptr is invalid pointer.");
    EXPECT_FALSE(compressor.decompress(good.stream.data(), nullptr, 100, FALSE));
    EXPECT_STREQ(compressor.viewMessage(), "des_buff_ptr is invalid pointer.");
}

}  // namespace
