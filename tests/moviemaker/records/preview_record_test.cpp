// The preview cache's record and its picture list, written byte for byte and
// read back.
#include "moviemaker/records/preview_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/archive.h"

namespace {

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Five 3 x 2 pictures, each pixel (i, x, y) in its blue, green, red.
CPreviewRec fivePictures() {
    CPreviewRec rec;
    rec.key = (4 << 16) | 2;
    rec.reserved = 77;
    rec.width = 3;
    rec.height = 2;
    rec.imageCount = 5;
    rec.name = "Preview ü";
    rec.CreatePictures();
    for (std::uint8_t i = 0; i < 5; ++i) {
        std::vector<std::uint8_t> bgr(3 * 2 * 3);
        for (std::uint8_t y = 0; y < 2; ++y)
            for (std::uint8_t x = 0; x < 3; ++x) {
                std::uint8_t* p = &bgr[(y * 3 + x) * 3];
                p[0] = i, p[1] = x, p[2] = y;
            }
        EXPECT_EQ(rec.pictures->Add(bgr.data()), i);
    }
    rec.soundCues = {(3 << 16) | 1, (9 << 16) | 2};
    return rec;
}

TEST(PreviewRecordTest, PicturesGoFourARowInOneBitmap) {
    CPreviewRec rec = fivePictures();
    platform::Archive out;
    rec.Serialize(out);
    const auto& b = out.bytes();
    // key, reserved, width, height, the name (1 + 10 bytes).
    const std::size_t il = 16 + 11;
    EXPECT_EQ(u32At(b, 0), static_cast<std::uint32_t>((4 << 16) | 2));
    EXPECT_EQ(std::memcmp(&b[il], "IL", 2), 0);
    EXPECT_EQ(u16At(b, il + 2), 0x101);
    EXPECT_EQ(u16At(b, il + 4), 5);   // count
    EXPECT_EQ(u16At(b, il + 6), 5);   // capacity
    EXPECT_EQ(u16At(b, il + 10), 3);  // width
    EXPECT_EQ(u16At(b, il + 12), 2);  // height
    EXPECT_EQ(u32At(b, il + 14), 0xFFFFFFFFu);
    EXPECT_EQ(u16At(b, il + 18), 0x18);
    EXPECT_EQ(u16At(b, il + 20), 0xFFFF);
    const std::size_t bmp = il + 28;
    EXPECT_EQ(std::memcmp(&b[bmp], "BM", 2), 0);
    // 12 x 4 pixels: rows of 36 bytes, 144 bytes of bits.
    EXPECT_EQ(u32At(b, bmp + 2), 14u + 40u + 144u);
    EXPECT_EQ(u32At(b, bmp + 18), 12u);
    EXPECT_EQ(u32At(b, bmp + 22), 4u);
    EXPECT_EQ(u16At(b, bmp + 28), 24);
    const std::size_t bits = bmp + 54;
    // The bottom row first: the second band (picture 4 alone), its y = 1.
    EXPECT_EQ(b[bits + 0], 4);
    EXPECT_EQ(b[bits + 2], 1);
    EXPECT_EQ(b[bits + 9], 0);  // no fifth picture in column 1
    // The top row (last written): pictures 0..3 at y = 0, x = 2 of picture 3.
    const std::size_t top = bits + 3 * 36;
    EXPECT_EQ(b[top + (3 * 3 + 2) * 3 + 0], 3);
    EXPECT_EQ(b[top + (3 * 3 + 2) * 3 + 1], 2);
    EXPECT_EQ(b[top + (3 * 3 + 2) * 3 + 2], 0);
    // The cues after the bits.
    EXPECT_EQ(b.size(), bits + 144 + 2 + 8);
    EXPECT_EQ(u16At(b, bits + 144), 2);

    platform::Archive in(b.data(), b.size());
    CPreviewRec back;
    ASSERT_TRUE(back.Serialize(in));
    EXPECT_EQ(in.bytesLeft(), 0u);
    EXPECT_EQ(back.key, rec.key);
    EXPECT_EQ(back.reserved, 77);
    EXPECT_EQ(back.name, "Preview ü");
    EXPECT_EQ(back.soundCues, rec.soundCues);
    ASSERT_NE(back.pictures, nullptr);
    ASSERT_EQ(back.pictures->viewCount(), 5);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(back.pictures->viewPicture(i), rec.pictures->viewPicture(i), 18), 0) << i;
    EXPECT_EQ(back.frameRate, 10.0);  // not stored

    for (std::size_t cut = 0; cut < b.size(); ++cut) {
        platform::Archive part(b.data(), cut);
        CPreviewRec r;
        EXPECT_FALSE(r.Serialize(part)) << cut;
        EXPECT_EQ(r.key, -1);
        EXPECT_EQ(r.pictures, nullptr);
    }
}

TEST(PreviewRecordTest, ForeignListsAreRefused) {
    CPreviewRec rec = fivePictures();
    platform::Archive out;
    rec.Serialize(out);
    const std::vector<std::uint8_t> good = out.bytes();
    const std::size_t il = 27, bmp = il + 28;
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> patch;
    };
    const Case cases[] = {
        {"another magic", il, {'I', 'M'}},
        {"another version", il + 2, {0x02}},
        {"more pictures than room", il + 4, {6}},
        {"a wider bitmap", bmp + 18, {13}},
        {"a 32-bit bitmap", bmp + 28, {32}},
        {"a huge picture", il + 10, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> b = good;
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + static_cast<std::ptrdiff_t>(c.at));
        platform::Archive in(b.data(), b.size());
        CPreviewRec r;
        EXPECT_FALSE(r.Serialize(in));
        EXPECT_TRUE(in.failed());
    }
    // No pictures: written as an empty list of the record's size.
    CPreviewRec bare;
    bare.width = 8;
    bare.height = 6;
    platform::Archive o;
    bare.Serialize(o);
    platform::Archive in(o.bytes().data(), o.bytes().size());
    CPreviewRec back;
    ASSERT_TRUE(back.Serialize(in));
    ASSERT_NE(back.pictures, nullptr);
    EXPECT_EQ(back.pictures->viewCount(), 0);
    EXPECT_EQ(back.pictures->viewWidth(), 8);
}

}  // namespace
