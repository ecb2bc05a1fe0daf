// Photoshop 3.0 and 2.0 files: our RGB, grey and CMYK documents byte by byte
// and read back, ImageMagick reading ours and we reading its raw and RLE
// files, hand-made documents for grey with alpha in PackBits, bitmap and
// indexed modes, the refusals (CMYK, duotone 4089, depth -3915,
// compression -3916) and a hostile table.
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/photoshop_raster_file.h"
#include "raster_file_test.h"
#include "support/image_tools.h"

namespace {

using namespace raster_test;

// Drives the Photoshop 3.0 and 2.0 raster files through real files in the scratch folder. A
// document comes from our own create, from ImageMagick, or is built by document() with
// packedPlanes() for its data; readThrough() then loads it into a picture whose pixels are
// compared. A refusal shows in three places: made stays false, a status code may be left pending,
// and a message text may be added to messages_. Each test therefore checks the pending status
// after a read, and clears messages_ before comparing the whole list when earlier reads could have
// added to it.
const char* const MODE_TEXT =
    "Error\nCouldn't open the File.\nThis Photoshop file format is not currently supported by this application.\nOK\t";

// A document: header, colour data, resources, no layers, compression, data.
std::string document(std::uint32_t channels, std::uint32_t w, std::uint32_t h, std::uint32_t depth, std::uint32_t mode,
                     const std::string& colour, const std::string& resources, std::uint32_t compression,
                     const std::string& data) {
    // The fixed part is 26 bytes: signature at 0, version at 4, six zero bytes at 6, channels at
    // 12, height at 14, width at 18, depth at 22, mode at 24. With empty colour data the resource
    // length sits at 30, and with empty resources too the pixel data starts at 40. Cases that
    // patch bytes 5 and 30 rely on these offsets.
    std::string s = "8BPS";
    put(s, 1, 2, false);
    s += std::string(6, '\0');
    put(s, channels, 2, false);
    // Height goes before width in the file, although the parameters take the width first.
    put(s, h, 4, false);
    put(s, w, 4, false);
    put(s, depth, 2, false);
    put(s, mode, 2, false);
    put(s, static_cast<std::uint32_t>(colour.size()), 4, false);
    s += colour;
    put(s, static_cast<std::uint32_t>(resources.size()), 4, false);
    s += resources;
    put(s, 0, 4, false);
    put(s, compression, 2, false);
    return s + data;
}

// PackBits rows of planes (each h rows of row_bytes), with their table.
std::string packedPlanes(const std::vector<std::vector<u8>>& planes, std::size_t row_bytes, std::uint32_t h) {
    // The counts of every row of every plane come before the first packed byte, so they are
    // gathered apart and joined at the end. Two planes of five rows give a 20-byte table.
    std::string table, rows;
    for (const auto& plane : planes)
        for (std::uint32_t y = 0; y < h; ++y) {
            // Each row is packed alone, so no run crosses into the next row and each count
            // describes exactly one row.
            const std::string row = packBits(plane.data() + y * row_bytes, row_bytes);
            put(table, static_cast<std::uint32_t>(row.size()), 2, false);
            rows += row;
        }
    return table + rows;
}

class PhotoshopTest : public RasterFileTest {
protected:
    // Returns the path even when create fails; the caller has to check the status before it uses
    // the file.
    std::string write(const std::string& name, PIX_STORE* store) {
        const std::string out = pathText(name);
        VL_PATH path(out.c_str());
        PS30_RASTER_FILE file(&path);
        EXPORT_OPTIONS settings;
        file.create(store, &settings);
        return out;
    }
    // A new reader opens the file from disk each time, so nothing held by the writer can reach the
    // result.
    READ_BACK read(const std::string& name) {
        VL_PATH path(pathText(name).c_str());
        PS30_RASTER_FILE file(&path);
        return readThrough(&file);
    }
    READ_BACK readBytes(const std::string& name, const std::string& bytes) {
        writeFileBytes(pathText(name), bytes);
        return read(name);
    }
};

TEST_F(PhotoshopTest, RgbWrittenByteExactReadsBackPixelsSizeAndResolution) {
    const int w = 150, h = 70;
    const std::vector<u8> rgb = randomBytes(std::size_t{w} * h * 3, 41);
    StorePtr store = storeWith(w, h, RGBA8, argbOf(rgb, 3));
    store->setResolution(150.0f);
    const std::string out = write("rgb.psd", store.get());
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(out);
    // 68 bytes come before the pixels: 26 of header, 4 for the empty colour length, 4 for the
    // resource length, 28 of resources, 4 for the empty layer length and 2 for the compression.
    ASSERT_EQ(bytes.size(), 68u + std::size_t{w} * h * 3);
    std::string head = "8BPS";
    put(head, 1, 2, false);
    head += std::string(6, '\0');
    put(head, 3, 2, false);
    put(head, h, 4, false);
    put(head, w, 4, false);
    put(head, 8, 2, false);
    put(head, 3, 2, false);
    put(head, 0, 4, false);
    // The single resource takes 28 bytes: 4 of mark, 2 of number, 2 of empty name, 4 of length and
    // 16 of data.
    put(head, 28, 4, false);
    head += "8BIM";
    put(head, 1005, 2, false);
    // An empty name is a zero length byte plus one byte that pads it to an even size.
    put(head, 0, 2, false);
    put(head, 16, 4, false);
    for (int i = 0; i < 2; ++i) {
        // The resolution is 16.16 fixed point, so 150 is stored as 0x00960000. With the two 16-bit
        // values after it each pass adds 8 bytes, which makes the 16 bytes stated above.
        put(head, 150u << 16, 4, false);
        put(head, 1, 2, false);
        put(head, 1, 2, false);
    }
    put(head, 0, 4, false);
    put(head, 0, 2, false);
    EXPECT_EQ(bytes.substr(0, 68), head);
    // Planar: all red, then green, then blue.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < w * h; i += 97) EXPECT_EQ(u8(bytes[68 + c * w * h + i]), rgb[i * 3 + c]);
    const READ_BACK back = read("rgb.psd");
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(back.made);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    // An exact float comparison holds because 150 has no fraction to lose in 16.16 or in a float.
    EXPECT_EQ(back.resolution, 150.0f);
    EXPECT_EQ(back.argb, argbOf(rgb, 3));
    // Outside truth: ImageMagick reads ours exactly.
    if (image_tools::haveTool("convert")) {
        image_tools::Pixels tool;
        ASSERT_TRUE(image_tools::decodeWithTool("convert", out, &tool));
        EXPECT_EQ(rgbOfRgba(tool.rgba), rgb);
    }
}

TEST_F(PhotoshopTest, GreyAndCmykDocumentsAreWrittenAsTheirModes) {
    const int w = 40, h = 20;
    const std::vector<u8> g = randomBytes(std::size_t{w} * h, 42);
    std::vector<u8> grey;
    // Store pixels carry alpha first, so a grey sample of 77 becomes the pair 255, 77.
    for (u8 v : g) grey.insert(grey.end(), {255, v});
    StorePtr grey_store = storeWith(w, h, GRAYA8, grey);
    write("grey.psd", grey_store.get());
    ASSERT_NO_FAILURE();
    const READ_BACK back = read("grey.psd");
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(back.made);
    // Comparing the picture's native bytes also checks its type: a picture widened to colour would
    // have more than two bytes a pixel and could not match.
    EXPECT_EQ(back.native, grey);
    const std::vector<u8> k = randomBytes(std::size_t{w} * h * 4, 43);
    std::vector<u8> cmyk;
    for (std::size_t i = 0; i < k.size(); i += 4) cmyk.insert(cmyk.end(), {255, k[i], k[i + 1], k[i + 2], k[i + 3]});
    StorePtr cmyk_store = storeWith(w, h, CMYKA8, cmyk);
    const std::string out = write("cmyk.psd", cmyk_store.get());
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(out);
    ASSERT_EQ(bytes.size(), 68u + std::size_t{w} * h * 4);
    // Bytes 13 and 25 are the low halves of the big-endian channel count and mode. Both are 4
    // here: four channels, and mode 4 for CMYK.
    EXPECT_EQ(bytes[13], 4);
    EXPECT_EQ(bytes[25], 4);
    // Inks are stored inverted, so an ink of 0 in the store is 255 on disk. Each plane has 40 x 20
    // = 800 bytes, so pixel 5 of plane 2 is at 68 + 1600 + 5 = 1673.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(u8(bytes[68 + c * w * h + 5]), 255 - k[5 * 4 + c]);
    // Pinned: CMYK documents are not opened.
    messages_.clear();
    EXPECT_FALSE(read("cmyk.psd").made);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
}

TEST_F(PhotoshopTest, ImageMagicksRawAndRleDocumentsOpenExact) {
    if (!image_tools::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const int w = 131, h = 77;
    const std::vector<u8> rgb = rgbOfRgba(image_tools::smoothPixels(w, h, false).rgba);
    const std::string raw = pathText("source.rgb");
    writeFileBytes(raw, std::string(rgb.begin(), rgb.end()));
    // The source is bare samples with no header, so the size and depth must be given before it.
    // Whatever is appended to this string applies to the output.
    const std::string size = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:'" + raw + "' ";
    for (const char* compression : {"None", "RLE"}) {
        SCOPED_TRACE(compression);
        const std::string name = std::string("im_") + compression + ".psd";
        ASSERT_TRUE(image_tools::run(size + "-compress " + compression + " '" + pathText(name) + "'"));
        const READ_BACK back = read(name);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.argb, argbOf(rgb, 3));
    }
    // A grey one with RLE.
    std::vector<u8> g(std::size_t{w} * h);
    // The grey picture borrows the green samples: pixel 2 takes rgb[7].
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = rgb[i * 3 + 1];
    writeFileBytes(pathText("g.gray"), std::string(g.begin(), g.end()));
    ASSERT_TRUE(image_tools::run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 gray:'" +
                                 pathText("g.gray") + "' -compress RLE '" + pathText("im_grey.psd") + "'"));
    const READ_BACK grey = read("im_grey.psd");
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(grey.made);
    EXPECT_EQ(grey.argb, argbOf(g, 1));
}

TEST_F(PhotoshopTest, HandMadeModesReadAsTheirPixels) {
    // A width of 21 is no multiple of 8, so the one-bit rows below end in a partly used byte.
    const std::uint32_t w = 21, h = 5;
    // Grey with alpha in PackBits: only grey is read; the table holds both.
    {
        std::vector<u8> grey(w * h), alpha(w * h);
        for (std::uint32_t i = 0; i < w * h; ++i) {
            // The first 30 pixels are equal and the later ones differ from their neighbours, so
            // both kinds of PackBits run occur. Row 0 packs to 2 bytes; row 1 has nine equal
            // pixels and twelve others, 2 + 13 = 15 bytes.
            grey[i] = static_cast<u8>(i < 30 ? 77 : i * 11);
            alpha[i] = static_cast<u8>(i & 1 ? 0 : 200);
        }
        // The packed grey rows start only after the counts of both planes, 20 bytes into the data.
        // A reader that allowed for one plane's 10 bytes would unpack alpha counts as pixels.
        const READ_BACK back =
            readBytes("grey_alpha.psd", document(2, w, h, 8, 1, "", "", 1, packedPlanes({grey, alpha}, w, h)));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.type, GRAYA8);
        std::vector<u8> want;
        for (u8 v : grey) want.insert(want.end(), {255, v});
        EXPECT_EQ(back.native, want);
    }
    // Bitmap: set bits black.
    {
        const std::uint32_t row_bytes = (w + 7) / 8;
        std::string bits;
        for (std::uint32_t y = 0; y < h; ++y) bits += std::string("\xF0\x0F\x81", 3);
        const READ_BACK back = readBytes("bitmap.psd", document(1, w, h, 1, 0, "", "", 0, bits));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        ASSERT_EQ(row_bytes, 3u);
        // F0 0F 81 is 11110000 00001111 10000001, and the row uses its first 21 bits. The last set
        // bit of 81 lies in the padding and must not show as a pixel.
        const std::string pattern = "111100000000111110000";
        for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(back.grey[x * 2 + 1], pattern[x] == '1' ? 0 : 255) << x;
    }
    // Indexed: through the 768-byte table, raw and PackBits.
    {
        std::string table(768, '\0');
        // The table is planar: 256 reds, then 256 greens, then 256 blues. Index 100 gives 100, 155
        // and 300 cut to a byte, which is 44.
        for (int i = 0; i < 256; ++i) {
            table[i] = static_cast<char>(i);
            table[256 + i] = static_cast<char>(255 - i);
            table[512 + i] = static_cast<char>(i * 3);
        }
        std::vector<u8> index(w * h);
        // Indices step by nine and wrap at 256, so pixel 29 is 261 - 256 = 5. Neighbours never
        // match, which makes the packed version below all literal runs.
        for (std::uint32_t i = 0; i < w * h; ++i) index[i] = static_cast<u8>(i * 9 + (i > 50 ? 0 : 0));
        std::vector<u8> want;
        for (u8 v : index) want.insert(want.end(), {255, v, u8(255 - v), u8(v * 3)});
        const READ_BACK raw =
            readBytes("indexed.psd", document(1, w, h, 8, 2, table, "", 0, std::string(index.begin(), index.end())));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(raw.made);
        EXPECT_EQ(raw.argb, want);
        const READ_BACK packed = readBytes("indexed_rle.psd", document(1, w, h, 8, 2, table, "", 1, packedPlanes({index}, w, h)));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(packed.made);
        EXPECT_EQ(packed.argb, want);
    }
    // A named resource before the resolution is stepped by its real length.
    {
        std::string resources = "8BIM";
        put(resources, 1000, 2, false);
        // The literal is split because a, b and c are hex digits and would otherwise be read as
        // part of the \x03 escape. The length byte and three letters make four bytes, so this name
        // needs no padding.
        resources += std::string("\x03" "abc", 4);
        // The stated length is 3 but the data takes 4 bytes, as odd data is padded to an even
        // size. A reader stepping by 3 would land on the pad byte and miss the next 8BIM.
        put(resources, 3, 4, false);
        resources += std::string("xyz\0", 4);
        resources += "8BIM";
        put(resources, 1005, 2, false);
        put(resources, 0, 2, false);
        put(resources, 16, 4, false);
        put(resources, 300u << 16, 4, false);
        // Fills the rest of the 16 bytes with values that are no sensible resolution, so the
        // expected 300 can only come from the first number.
        resources += std::string(12, '\1');
        const std::vector<u8> g(w * h, 9);
        const READ_BACK back =
            readBytes("named.psd", document(1, w, h, 8, 1, "", resources, 0, std::string(g.begin(), g.end())));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.resolution, 300.0f);
    }
}

TEST_F(PhotoshopTest, RefusalsAndAHostileTable) {
    const std::uint32_t w = 8, h = 4;
    // 96 bytes are exactly three planes of 8 x 4; documents with one channel simply carry more
    // data than they need.
    const std::string pixels(w * h * 3, '\x40');
    // Duotone (mode 8): message 4089 and the silent code.
    messages_.clear();
    EXPECT_FALSE(readBytes("duotone.psd", document(1, w, h, 8, 8, "", "", 0, pixels)).made);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(messages_, std::vector<std::string>{MODE_TEXT});
    // The row cases fail at different depths. row_table_past_end has one byte where 3 x 4 counts
    // need 24. rows_past_end has a full table whose first count, 0x7FFF, points past the end. In
    // row_too_short each row is FD 01, which unpacks to 257 - 253 = 4 of the 8 pixels.
    const struct {
        const char* name;
        // The patched documents use the layout of document(): offset 5 is the low byte of the
        // version, and offset 30 is the resource length, raised to 0x7F000000. colour_past_end is
        // cut at 26 + 4 + 10 = 40, right after its ten colour bytes.
        std::string bytes;
        Status_Code code;  // 0: refused as not recognised (message 4044)
    } cases[] = {
        {"depth16", document(3, w, h, 16, 3, "", "", 0, pixels + pixels), PS_BAD_DEPTH},
        {"zip", document(3, w, h, 8, 3, "", "", 2, pixels), PS_BAD_COMPRESSION},
        {"huge", document(3, 60000, 60000, 8, 3, "", "", 0, pixels), CFILEIO_TOO_LARGE},
        {"wide", document(3, 70000, 1, 8, 3, "", "", 0, pixels), CFILEIO_TOO_LARGE},
        {"truncated_raw", document(3, w, h, 8, 3, "", "", 0, pixels.substr(0, 50)), CFILEIO_DAMAGED},
        {"few_channels", document(2, w, h, 8, 3, "", "", 0, pixels), CFILEIO_DAMAGED},
        {"colour_past_end", document(1, w, h, 8, 2, std::string(10, '\0'), "", 0, "").substr(0, 40), CFILEIO_DAMAGED},
        {"resources_past_end", document(3, w, h, 8, 3, "", "", 0, pixels).replace(30, 4, "\x7F\0\0\0", 4),
         CFILEIO_DAMAGED},
        {"row_table_past_end", document(3, w, h, 8, 3, "", "", 1, "\x01"), CFILEIO_DAMAGED},
        {"rows_past_end", document(1, w, h, 8, 1, "", "", 1, std::string("\x7F\xFF\x00\x01\x00\x01\x00\x01", 8)),
         CFILEIO_DAMAGED},
        {"row_too_short", document(1, w, h, 8, 1, "", "", 1, std::string("\0\2\0\2\0\2\0\2" "\xFD\x01\xFD\x01\xFD\x01\xFD\x01", 16)),
         STATUS_SILENT},
        {"version2", document(3, w, h, 8, 3, "", "", 0, pixels).replace(5, 1, "\2", 1), 0},
        {"cmyk", document(4, w, h, 8, 4, "", "", 0, pixels + pixels), 0},
        {"short", std::string("8BPS\0\1", 6), 0},
    };
    // The peak never goes down, so the difference after the loop is what the cases added. The huge
    // case states 60000 x 60000 x 3 bytes, over 10 GB, and must be refused without touching memory
    // on that scale.
    const long before = peakResidentKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        const READ_BACK back = readBytes(std::string(c.name) + ".psd", c.bytes);
        EXPECT_FALSE(back.made);
        // The code is taken for each case so that it cannot be mistaken for the next one's; a 0
        // here also proves that a plain refusal leaves no failure behind.
        EXPECT_EQ(takeCode(), c.code);
        if (c.code == 0 || c.code == STATUS_SILENT) {
            EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
        }
    }
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

// Photoshop 2.0: opened, its size stays 0 and the picture refuses it; its
// export writes nothing and says so.
TEST_F(PhotoshopTest, PhotoshopTwoEndsIn4044AndItsExportIsRefused) {
    writeFileBytes(pathText("old.pdd"), std::string(100, '\x11'));
    VL_PATH path(pathText("old.pdd").c_str());
    PS20_RASTER_FILE file(&path);
    const READ_BACK back = readThrough(&file);
    EXPECT_FALSE(back.made);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    StorePtr store = storeWith(4, 4, RGBA8, opaquePixels(16, 1));
    // The target exists beforehand, so an export that emptied or replaced the file before refusing
    // would show in the last check.
    writeFileBytes(pathText("keep.pdd"), "old content");
    VL_PATH keep(pathText("keep.pdd").c_str());
    PS20_RASTER_FILE writer(&keep);
    EXPORT_OPTIONS settings;
    writer.create(store.get(), &settings);
    EXPECT_EQ(takeCode(), CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT);
    EXPECT_EQ(readFileBytes(pathText("keep.pdd")), "old content");
}

}  // namespace
