// TIFF files through libtiff: the directory we write (read by tiffdump),
// pixels written and read back in both byte orders with and without LZW,
// hand-made files for the reader's rules (SHORT byte counts with LZW,
// palette high bytes, white-is-zero at 1 and 8 bits, CMYK without
// photometric, 2- and 16-bit samples), files of tiffcp, GraphicsMagick and
// ImageMagick opened exact, lens paths through tag 34377, and a hostile
// table refused within the memory bound.
#include <tiffio.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/tiff_raster_file.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/shapes/foreign_path_resources.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture_cache.h"
#include "raster_file_test.h"
#include "support/image_tools.h"

namespace {

using namespace raster_test;


// ---- hand-made files -------------------------------------------------------------------------------

struct ENTRY {
    std::uint16_t tag;
    std::uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    // The entry's count is the number of values here, each written at the width of the type; a
    // RATIONAL value becomes a numerator over 1.
    std::vector<std::uint32_t> values;
};

// Types other than SHORT, LONG and RATIONAL count as one byte. handTiff writes a RATIONAL itself
// as two LONGs, so the 8 is not used there.
int typeBytes(std::uint16_t type) { return type == 3 ? 2 : (type == 4 ? 4 : (type == 5 ? 8 : 1)); }

// A classic TIFF: header, the data at offset 8, the directory behind it,
// values that do not fit an entry behind the directory.
std::string handTiff(bool little, const std::vector<ENTRY>& entries, const std::string& data) {
    // The length is passed because both signatures hold a zero byte: built from the bare literal,
    // the string would stop there, at three bytes for II and two for MM.
    std::string file = little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    std::uint32_t directory = 8 + static_cast<std::uint32_t>(data.size());
    // A directory must begin on an even offset. 300 data bytes give 308 as it is; 3 bytes give 11,
    // raised to 12, and the pad byte added after the data below keeps the file in step with this
    // number.
    directory += directory & 1;
    put(file, directory, 4, little);
    file += data;
    if (file.size() & 1) file.push_back('\0');
    std::string values;
    // The directory takes 2 bytes for its count, 12 for each entry and 4 for the offset of the
    // next one. With 8 entries at 38 the value area starts at 38 + 2 + 96 + 4 = 140, which must be
    // known before the entries are written because they point into it.
    const std::uint32_t value_area = directory + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string dir;
    put(dir, static_cast<std::uint32_t>(entries.size()), 2, little);
    for (const ENTRY& e : entries) {
        std::string bytes;
        for (std::uint32_t v : e.values) {
            // A RATIONAL is two LONGs, so 72 is stored as 72 over 1; its eight bytes never fit the
            // entry and go to the value area.
            if (e.type == 5) {
                put(bytes, v, 4, little);
                put(bytes, 1, 4, little);
            } else {
                put(bytes, v, typeBytes(e.type), little);
            }
        }
        put(dir, e.tag, 2, little);
        put(dir, e.type, 2, little);
        put(dir, static_cast<std::uint32_t>(e.values.size()), 4, little);
        // Up to four bytes sit in the entry itself, from its first byte on in both byte orders,
        // with zeros behind. One SHORT fits with two zero bytes after it; the three SHORTs of an
        // RGB bit depth take six bytes and go outside.
        if (bytes.size() <= 4) {
            bytes.resize(4, '\0');
            dir += bytes;
        } else {
            // The offset is taken before the bytes are appended, so it names their first byte.
            // Since value_area is even, padding each value to an even length keeps every later
            // offset even too.
            put(dir, value_area + static_cast<std::uint32_t>(values.size()), 4, little);
            values += bytes;
            if (values.size() & 1) values.push_back('\0');
        }
    }
    // A next-directory offset of zero ends the chain: the file has one image.
    put(dir, 0, 4, little);
    return file + dir + values;
}

// The entries of a one-strip image at offset 8.
std::vector<ENTRY> baseEntries(std::uint32_t w, std::uint32_t h, std::uint16_t bits, std::uint16_t samples,
                               std::uint32_t strip_bytes) {
    // The strip offset of 8 matches where handTiff puts the data, and rows per strip equal to the
    // height makes one strip. No photometric (262) is set, so each case adds its own or tests its
    // absence. The hostile cases patch compression as element 3 and rows per strip as element 6,
    // so the order here must stay.
    return {{256, 4, {w}}, {257, 4, {h}}, {258, 3, std::vector<std::uint32_t>(samples, bits)}, {259, 3, {1}},
            {273, 4, {8}}, {277, 3, {samples}}, {278, 4, {h}}, {279, 4, {strip_bytes}}};
}

// TIFF wants the entries in ascending tag order and handTiff writes them as given, so the list is
// sorted again after each addition. An added tag can shift the positions of those above it.
void addEntry(std::vector<ENTRY>* entries, ENTRY e) {
    entries->push_back(std::move(e));
    std::sort(entries->begin(), entries->end(), [](const ENTRY& a, const ENTRY& b) { return a.tag < b.tag; });
}

// ---- tiffdump --------------------------------------------------------------------------------------

struct DUMPED_TAG {
    std::string type;
    std::uint32_t count = 0;
    // The text between the angle brackets, split at white space. For long arrays tiffdump prints
    // fewer values than the count says, so count is the field to trust for their length.
    std::vector<std::string> values;
};

// The first directory as tiffdump prints it: tag number to type, count and
// values; the directory offset.
std::map<int, DUMPED_TAG> tiffdump(const std::string& path, long* directory) {
    std::map<int, DUMPED_TAG> tags;
    const std::string text = commandOutput("tiffdump '" + path + "'");
    std::istringstream lines(text);
    std::string line;
    // Known tags print as "ImageWidth (256) LONG (4) 1<10>" and fill group 1 with the number;
    // unknown ones print as "number (0xhex)" and fill group 2. Groups 3 to 5 are the type name,
    // the count and the values.
    const std::regex entry(R"(^(?:\w+ \((\d+)\)|(\d+) \(0x[0-9a-fA-F]+\)) (\w+) \(\d+\) (\d+)<(.*)>\s*$)");
    const std::regex dir(R"(^Directory 0: offset (\d+))");
    std::smatch m;
    while (std::getline(lines, line)) {
        // The offset is stored only when this line is found, so callers start it at 0 and a failed
        // dump shows up as a wrong offset.
        if (std::regex_search(line, m, dir)) *directory = std::stol(m[1]);
        if (!std::regex_match(line, m, entry)) continue;
        DUMPED_TAG tag;
        tag.type = m[3];
        tag.count = static_cast<std::uint32_t>(std::stoul(m[4]));
        std::istringstream values(m[5].str());
        std::string v;
        while (values >> v) tag.values.push_back(v);
        // Just one of the two number groups takes part in a match, so the one that matched
        // supplies the key.
        tags[std::stoi(m[1].matched ? m[1].str() : m[2].str())] = tag;
    }
    return tags;
}

// Runs stores and bytes through TIFF_RASTER_FILE in the test's folder. write returns the full
// path, for libtiff and the outside tools, while read also takes the bare name. write does not
// check the engine's status itself, so the tests follow it with ASSERT_NO_FAILURE before they
// trust the file.
class TiffTest : public RasterFileTest {
protected:
    // The store written as TIFF at the name.
    std::string write(const std::string& name, PIX_STORE* store, bool little, bool lzw, PICTURE* picture = nullptr,
                      std::int16_t path_mode = 0) {
        const std::string out = pathText(name);
        VL_PATH path(out.c_str());
        TIFF_RASTER_FILE file(&path);
        EXPORT_OPTIONS settings;
        settings.byte_order = little ? 1 : 0;
        settings.tiff_lzw = lzw ? 1 : 0;
        // Mode 0 exports all lenses and mode 2 none. With the default null picture there are no
        // lenses to write, so the tag is absent either way.
        settings.option_value_1 = path_mode;
        settings.picture = picture;
        file.create(store, &settings);
        return out;
    }
    READ_BACK read(const std::string& name) {
        // A name with a slash is taken as a path as it stands; a bare name is looked up in the
        // test's folder.
        const std::string p = name.find('/') == std::string::npos ? pathText(name) : name;
        VL_PATH path(p.c_str());
        TIFF_RASTER_FILE file(&path);
        return readThrough(&file);
    }
    // The bytes replace a file of the same name, so a loop may reuse one name as long as it reads
    // each file before writing the next.
    READ_BACK readBytes(const std::string& name, const std::string& bytes) {
        writeFileBytes(pathText(name), bytes);
        return read(name);
    }
};

// ---- the directory we write ------------------------------------------------------------------------

TEST_F(TiffTest, TenByTenRgbHasOneStripAtEightAndItsDirectory) {
    if (!image_tools::haveTool("tiffdump")) GTEST_SKIP() << "tiffdump is not installed";
    const std::vector<u8> pixels = opaquePixels(100, 5);
    StorePtr store = storeWith(10, 10, RGBA8, pixels);
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const std::string out = write(little ? "ten_ii.tif" : "ten_mm.tif", store.get(), little, false);
        ASSERT_NO_FAILURE();
        const std::string bytes = readFileBytes(out);
        // 308 is the 8-byte header plus 300 sample bytes. The directory is reckoned at 18 entries
        // although 17 are expected below; the values kept outside the entries, such as the bit
        // depths and the resolutions, make up the 12 bytes of difference.
        ASSERT_GE(bytes.size(), 308u + 2 + 18 * 12 + 4);
        EXPECT_EQ(bytes.substr(0, 4), little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
        long directory = 0;
        const std::map<int, DUMPED_TAG> tags = tiffdump(out, &directory);
        EXPECT_EQ(directory, 308);
        // The map iterates in ascending tag order, so this compares which tags are present and not
        // the order they have in the file.
        std::vector<int> numbers;
        for (const auto& [tag, value] : tags) numbers.push_back(tag);
        // No lens paths: no 34377 entry (see the lens test for the 18th).
        EXPECT_EQ(numbers, (std::vector<int>{254, 256, 257, 258, 259, 262, 270, 273, 277, 278, 279, 282, 283, 284, 296,
                                             305, 317}));
        // A missing tag makes at() throw, which fails the test, while a tag without values gives
        // an empty string that no expectation below accepts.
        const auto value = [&](int tag) { return tags.at(tag).values.empty() ? "" : tags.at(tag).values[0]; };
        EXPECT_EQ(value(254), "0");
        EXPECT_EQ(value(256), "10");
        EXPECT_EQ(value(257), "10");
        EXPECT_EQ(tags.at(258).values, (std::vector<std::string>{"8", "8", "8"}));
        EXPECT_EQ(value(259), "1");
        EXPECT_EQ(value(262), "2");
        // tiffdump prints the terminating zero of an ASCII value as a backslash and a 0, hence the
        // doubled backslash here and for 305.
        EXPECT_EQ(value(270), "TIFF\\0");
        EXPECT_EQ(value(273), "8");
        EXPECT_EQ(value(277), "3");
        // The planned strip height is recorded even though the image has 10 rows: 30 bytes a row
        // go 273 times into 8192. The byte count next to it is that of the real rows, 10 x 30 =
        // 300.
        EXPECT_EQ(value(278), "273");
        EXPECT_EQ(value(279), "300");
        EXPECT_EQ(value(282), "72");
        EXPECT_EQ(value(283), "72");
        EXPECT_EQ(value(284), "1");
        EXPECT_EQ(value(296), "2");
        EXPECT_EQ(value(305), "VTL\\0");
        EXPECT_EQ(value(317), "1");
        // The pixels are the strip's 300 bytes at 8, R G B.
        std::vector<u8> strip(bytes.begin() + 8, bytes.begin() + 308);
        std::vector<u8> want;
        // Store pixels are four bytes with alpha first, and the file holds three, so element 0 of
        // each group is left out.
        for (std::size_t i = 0; i < pixels.size(); i += 4) want.insert(want.end(), {pixels[i + 1], pixels[i + 2], pixels[i + 3]});
        EXPECT_EQ(strip, want);
    }
}

TEST_F(TiffTest, StripsHoldAboutEightKilobytesAndLzwRecordsEachStrip) {
    if (!image_tools::haveTool("tiffdump")) GTEST_SKIP() << "tiffdump is not installed";
    // The results fit 8192 divided by the bytes of a row, rounded down: 8192 / 3000 gives 2 and
    // 8192 / 30 gives 273. A row of 20000 bytes would give 0, so the plan never goes below one
    // row.
    EXPECT_EQ(TIFF_RASTER_FILE::planRowsPerStrip(1000, 3), 2u);
    EXPECT_EQ(TIFF_RASTER_FILE::planRowsPerStrip(10, 3), 273u);
    EXPECT_EQ(TIFF_RASTER_FILE::planRowsPerStrip(5000, 4), 1u);
    StorePtr store = storeWith(1000, 100, RGBA8, opaquePixels(100000, 6));
    long directory = 0;
    const std::string plain = write("wide.tif", store.get(), true, false);
    ASSERT_NO_FAILURE();
    std::map<int, DUMPED_TAG> tags = tiffdump(plain, &directory);
    EXPECT_EQ(tags.at(278).values, std::vector<std::string>{"2"});
    // 100 rows at 2 a strip make 50 strips, and both tables need one element for each.
    EXPECT_EQ(tags.at(273).count, 50u);
    EXPECT_EQ(tags.at(279).count, 50u);
    EXPECT_EQ(tags.at(273).values.front(), "8");
    // The whole tables (tiffdump shortens long ones).
    TIFF* tiff = TIFFOpen(plain.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // libtiff hands out pointers to its own 64-bit tables, whatever width the file uses. They last
    // until TIFFClose, so the checks come before it.
    const std::uint64_t *offsets = nullptr, *counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts));
    for (int s = 0; s < 50; ++s) {
        // Uncompressed strips lie back to back from offset 8, each 2 rows x 3000 bytes: strip 1
        // starts at 6008, strip 2 at 12008.
        EXPECT_EQ(offsets[s], 8u + 6000u * s);
        EXPECT_EQ(counts[s], 6000u);
    }
    TIFFClose(tiff);
    const std::string lzw = write("wide_lzw.tif", store.get(), false, true);
    ASSERT_NO_FAILURE();
    tags = tiffdump(lzw, &directory);
    // Compression 5 is LZW and predictor 2 stores each sample as the difference from its left
    // neighbour. Compressed lengths depend on the pixels, so only the number of strips and the
    // first offset are pinned.
    EXPECT_EQ(tags.at(259).values, std::vector<std::string>{"5"});
    EXPECT_EQ(tags.at(317).values, std::vector<std::string>{"2"});
    EXPECT_EQ(tags.at(279).count, 50u);
    EXPECT_EQ(tags.at(273).values.front(), "8");
}

// ---- written and read back ---------------------------------------------------------------------

TEST_F(TiffTest, BothByteOrdersWithAndWithoutLzwReadBackTheSamePixels) {
    const int w = 300, h = 131;  // tiles padded on both sides
    std::vector<u8> rgb = randomBytes(std::size_t{w} * h * 3, 11);
    image_tools::Pixels smooth = image_tools::smoothPixels(w, h, false);
    const std::vector<u8> smooth_rgb = rgbOfRgba(smooth.rgba);
    // The first 65 rows become smooth and the rest stay random, so a single image gives LZW both
    // strips that shrink and strips that hardly compress.
    for (int y = 0; y < h / 2; ++y) std::copy_n(smooth_rgb.begin() + y * w * 3, w * 3, rgb.begin() + y * w * 3);
    const std::vector<u8> argb = argbOf(rgb, 3);
    std::vector<u8> grey_samples = randomBytes(std::size_t{w} * h, 12);
    std::vector<u8> grey;
    // A grey store pixel is two bytes, alpha and then the grey value.
    for (u8 g : grey_samples) grey.insert(grey.end(), {255, g});
    StorePtr colour = storeWith(w, h, RGBA8, argb);
    StorePtr grey_store = storeWith(w, h, GRAYA8, grey);
    int n = 0;
    for (const bool little : {true, false})
        for (const bool lzw : {false, true})
            for (const bool is_grey : {false, true}) {
                SCOPED_TRACE(std::string(little ? "II" : "MM") + (lzw ? " LZW" : " plain") + (is_grey ? " grey" : " RGB"));
                // Each of the eight combinations gets its own file name, so no case can pass by
                // reading back the file of another.
                const std::string name = "rt" + std::to_string(n++) + ".tif";
                const std::string out = write(name, is_grey ? grey_store.get() : colour.get(), little, lzw);
                ASSERT_NO_FAILURE();
                const READ_BACK back = read(name);
                ASSERT_NO_FAILURE();
                ASSERT_TRUE(back.made);
                EXPECT_EQ(back.width, w);
                EXPECT_EQ(back.height, h);
                EXPECT_EQ(back.layout, is_grey ? 8 : 4);
                EXPECT_EQ(back.native, is_grey ? grey : argb);
                // Outside truth: GraphicsMagick decodes the same.
                image_tools::Pixels tool;
                // Without gm the round trip is still tested; only the comparison with an outside
                // decoder drops out. That comparison matters because a mistake made alike in our
                // writer and reader would cancel out above.
                if (image_tools::haveTool("gm")) {
                    ASSERT_TRUE(image_tools::decodeWithTool("gm", out, &tool));
                    std::vector<u8> grey_rgb;
                    // Decoded grey arrives as RGB with three equal channels, so the expected
                    // samples are tripled.
                    for (u8 g : grey_samples) grey_rgb.insert(grey_rgb.end(), {g, g, g});
                    EXPECT_EQ(rgbOfRgba(tool.rgba), is_grey ? grey_rgb : rgb);
                }
            }
}

// Rows wider than the strip target: one row a strip, written from the
// gathered rows, read back by us and by libtiff.
TEST_F(TiffTest, WideRowsMakeOneRowStrips) {
    // A row is 3000 x 3 = 9000 bytes, more than the 8 KB target, so the plan falls to its minimum
    // of one row.
    const int w = 3000, h = 150;
    const std::vector<u8> rgb = randomBytes(std::size_t{w} * h * 3, 14);
    StorePtr store = storeWith(w, h, RGBA8, argbOf(rgb, 3));
    for (const bool little : {true, false}) {
        const std::string out = write(little ? "wide_ii.tif" : "wide_mm.tif", store.get(), little, false);
        ASSERT_NO_FAILURE();
        // The 1,350,000 sample bytes are stored uncompressed, and the header and directory must
        // come on top of them.
        EXPECT_EQ(readFileBytes(out).size() > std::size_t{w} * h * 3, true);
        TIFF* tiff = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        std::uint32_t rows_per_strip = 0;
        TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        EXPECT_EQ(rows_per_strip, 1u);
        EXPECT_EQ(TIFFNumberOfStrips(tiff), static_cast<tstrip_t>(h));
        std::vector<u8> got(std::size_t{w} * h * 3);
        // TIFFReadScanline returns 1 for a good row and writes 9000 bytes at the given place, so
        // the buffer must hold all 150 rows before the loop starts.
        for (int y = 0; y < h; ++y) ASSERT_EQ(TIFFReadScanline(tiff, got.data() + std::size_t(y) * w * 3, y, 0), 1);
        TIFFClose(tiff);
        EXPECT_EQ(got, rgb);
        const READ_BACK back = read(little ? "wide_ii.tif" : "wide_mm.tif");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.argb, argbOf(rgb, 3));
    }
}

// CMYK is written with photometric 5 (which the reader does not take):
// libtiff reads the samples back as they were.
TEST_F(TiffTest, CmykIsWrittenSeparatedAndLibtiffReadsItsSamples) {
    const int w = 70, h = 20;
    const std::vector<u8> cmyk = randomBytes(std::size_t{w} * h * 4, 13);
    // A CMYK store pixel is five bytes, alpha and then C, M, Y, K; the file carries only the last
    // four.
    std::vector<u8> store_pixels;
    for (std::size_t i = 0; i < cmyk.size(); i += 4)
        store_pixels.insert(store_pixels.end(), {255, cmyk[i], cmyk[i + 1], cmyk[i + 2], cmyk[i + 3]});
    StorePtr store = storeWith(w, h, CMYKA8, store_pixels);
    const std::string out = write("cmyk.tif", store.get(), false, true);
    ASSERT_NO_FAILURE();
    TIFF* tiff = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint16_t photometric = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(samples, 4);
    std::vector<u8> got(cmyk.size());
    for (int y = 0; y < h; ++y) ASSERT_EQ(TIFFReadScanline(tiff, got.data() + std::size_t(y) * w * 4, y, 0), 1);
    TIFFClose(tiff);
    // libtiff undoes the LZW coding but does not convert scanlines to RGB, so the bytes can be
    // compared with the samples directly.
    EXPECT_EQ(got, cmyk);
    // Pinned: our reader does not take photometric 5.
    const READ_BACK back = read("cmyk.tif");
    ASSERT_NO_FAILURE();
    EXPECT_FALSE(back.made);
    // The refusal is a message and not a failure status, which is why ASSERT_NO_FAILURE passes
    // just above. Comparing the whole list also demands that the message is shown exactly once.
    EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
}

// ---- hand-made files for the reader's rules ------------------------------------------------------

// The raw strips of an LZW file written by libtiff, re-packed with LONG
// offsets and SHORT byte counts.
TEST_F(TiffTest, LongOffsetsWithShortByteCountsReadWithLzw) {
    const int w = 200, h = 60;
    const std::vector<u8> rgb = rgbOfRgba(image_tools::smoothPixels(w, h, false).rgba);
    StorePtr store = storeWith(w, h, RGBA8, argbOf(rgb, 3));
    const std::string lzw = write("source_lzw.tif", store.get(), true, true);
    ASSERT_NO_FAILURE();
    TIFF* tiff = TIFFOpen(lzw.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::string data;
    std::vector<std::uint32_t> offsets, counts;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
        // The raw read returns the strip still compressed, so its bytes can move to another file
        // unchanged. Offsets are counted from 8, where handTiff will place the data.
        std::vector<char> raw(static_cast<std::size_t>(TIFFRawStripSize(tiff, s)));
        ASSERT_GT(TIFFReadRawStrip(tiff, s, raw.data(), static_cast<tmsize_t>(raw.size())), 0);
        offsets.push_back(8 + static_cast<std::uint32_t>(data.size()));
        counts.push_back(static_cast<std::uint32_t>(raw.size()));
        data.append(raw.data(), raw.size());
    }
    TIFFClose(tiff);
    // 8192 / 600 plans 13 rows a strip, so 60 rows make 5 strips. More than two are needed: two
    // SHORT counts would fit in the directory entry, while five take ten bytes and must be fetched
    // through an offset.
    ASSERT_GT(offsets.size(), 2u);
    // The entries are listed in ascending tag order by hand, since addEntry is not used. Offsets
    // are type 4 and counts type 3, so a reader that assumes one width for both tables goes wrong
    // here.
    std::vector<ENTRY> entries = {{256, 4, {w}},  {257, 4, {h}},  {258, 3, {8, 8, 8}}, {259, 3, {5}},
                                  {262, 3, {2}},  {273, 4, offsets}, {277, 3, {3}},     {278, 4, {TIFF_RASTER_FILE::planRowsPerStrip(w, 3)}},
                                  {279, 3, counts}, {317, 3, {2}}};
    const READ_BACK back = readBytes("short_counts.tif", handTiff(true, entries, data));
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(back.made);
    EXPECT_EQ(back.argb, argbOf(rgb, 3));
}

TEST_F(TiffTest, ReaderRulesOnHandMadeFiles) {
    const std::uint32_t w = 10, h = 3;
    // Palette: the high byte of each 16-bit value.
    {
        // A TIFF colour map lists all reds, then all greens, then all blues. The low bytes 7F, 01
        // and FE are there to be dropped: index 8 holds 087F, F701 and 38FE and must come out as
        // 8, 247, 56.
        std::vector<std::uint32_t> map(768);
        for (std::uint32_t i = 0; i < 256; ++i) {
            map[i] = (i << 8) | 0x7F;
            map[256 + i] = ((255 - i) << 8) | 0x01;
            map[512 + i] = ((i * 7 & 0xFF) << 8) | 0xFE;
        }
        std::string data;
        // The largest index is 29 x 8 = 232, so every pixel stays within the 256 entries of the
        // map.
        for (std::uint32_t i = 0; i < w * h; ++i) data.push_back(static_cast<char>(i * 8));
        std::vector<ENTRY> entries = baseEntries(w, h, 8, 1, w * h);
        addEntry(&entries, {262, 3, {3}});
        addEntry(&entries, {320, 3, map});
        // The indices are single bytes and the same in both files; only the 16-bit map values and
        // the directory change with the byte order.
        for (const bool little : {true, false}) {
            const READ_BACK back = readBytes(little ? "palette_ii.tif" : "palette_mm.tif", handTiff(little, entries, data));
            ASSERT_NO_FAILURE();
            ASSERT_TRUE(back.made);
            std::vector<u8> want;
            for (std::uint32_t i = 0; i < w * h; ++i) {
                const std::uint32_t x = i * 8 & 0xFF;
                want.insert(want.end(), {255, u8(x), u8(255 - x), u8(x * 7)});
            }
            EXPECT_EQ(back.argb, want) << little;
        }
    }
    // White is zero: 1 bit (a set bit black) and 8 bits (0 white).
    {
        std::string bits;
        // Each row starts on a new byte: A5 is 1010 0101 and the top two bits of C0 are 11, which
        // makes ten pixels. The last six bits are padding and must not run into the next row.
        for (std::uint32_t y = 0; y < h; ++y) bits += std::string("\xA5\xC0", 2);
        std::vector<ENTRY> entries = baseEntries(w, h, 1, 1, static_cast<std::uint32_t>(bits.size()));
        addEntry(&entries, {262, 3, {0}});
        const READ_BACK back = readBytes("white_is_zero_1.tif", handTiff(false, entries, bits));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.layout, 9);
        const int row_bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(back.grey[(y * w + x) * 2 + 1], row_bits[x] ? 0 : 255) << x;
        std::string bytes(w * h, '\0');
        // With 0 as white a sample is inverted: the 200 in pixel 1 becomes 255 - 200 = 55, and the
        // zero in pixel 0 becomes 255. Grey values sit at the odd positions, behind each pixel's
        // alpha.
        bytes[1] = static_cast<char>(200);
        entries = baseEntries(w, h, 8, 1, w * h);
        addEntry(&entries, {262, 3, {0}});
        const READ_BACK eight = readBytes("white_is_zero_8.tif", handTiff(true, entries, bytes));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(eight.made);
        EXPECT_EQ(eight.grey[1], 255);
        EXPECT_EQ(eight.grey[3], 55);
    }
    // Four samples without photometric: CMYK; photometric 5: not recognised.
    {
        const std::vector<u8> cmyk = randomBytes(w * h * 4, 21);
        std::vector<ENTRY> entries = baseEntries(w, h, 8, 4, w * h * 4);
        const READ_BACK back = readBytes("cmyk_nophoto.tif", handTiff(true, entries, std::string(cmyk.begin(), cmyk.end())));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.layout, 6);
        EXPECT_EQ(back.type, CMYKA8);
        std::vector<u8> want;
        for (std::size_t i = 0; i < cmyk.size(); i += 4) want.insert(want.end(), {255, cmyk[i], cmyk[i + 1], cmyk[i + 2], cmyk[i + 3]});
        EXPECT_EQ(back.native, want);
        addEntry(&entries, {262, 3, {5}});
        // The message list is cleared so that the comparison below covers the second file alone.
        messages_.clear();
        const READ_BACK separated = readBytes("separated.tif", handTiff(true, entries, std::string(cmyk.begin(), cmyk.end())));
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(separated.made);
        EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    }
    // 2-bit grey scaled by value; 16-bit grey keeps the high byte; RGBA
    // drops alpha.
    {
        std::string two;
        // Ten pixels of 2 bits need 20 bits, so a row takes three bytes and ends with four unused
        // bits.
        for (std::uint32_t y = 0; y < h; ++y) two += std::string("\x1B\xE4\x40", 3);  // 0 1 2 3, 3 2 1 0, 1 0
        std::vector<ENTRY> entries = baseEntries(w, h, 2, 1, static_cast<std::uint32_t>(two.size()));
        addEntry(&entries, {262, 3, {1}});
        const READ_BACK back = readBytes("two_bit.tif", handTiff(false, entries, two));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        // Two bits give the values 0 to 3, and 255 / 3 = 85 is one step, so a sample of 2 becomes
        // 170.
        const int want[10] = {0, 85, 170, 255, 255, 170, 85, 0, 85, 0};
        for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(back.grey[x * 2 + 1], want[x]) << x;

        for (const bool little : {true, false}) {
            std::string wide;
            // The two bytes of a value differ, so a mix-up in byte order shows: i = 1 gives 2085,
            // or 0825 in hex, which must read as 8 and would read as 37 if swapped.
            for (std::uint32_t i = 0; i < w * h; ++i) put(wide, (i * 2000 + 0x55) & 0xFFFF, 2, little);
            entries = baseEntries(w, h, 16, 1, w * h * 2);
            addEntry(&entries, {262, 3, {1}});
            const READ_BACK sixteen = readBytes("sixteen.tif", handTiff(little, entries, wide));
            ASSERT_NO_FAILURE();
            ASSERT_TRUE(sixteen.made);
            for (std::uint32_t i = 0; i < w * h; ++i) EXPECT_EQ(sixteen.grey[i * 2 + 1], ((i * 2000 + 0x55) & 0xFFFF) >> 8);
        }
        const std::vector<u8> rgba = randomBytes(w * h * 4, 22);
        entries = baseEntries(w, h, 8, 4, w * h * 4);
        addEntry(&entries, {262, 3, {2}});
        // Tag 338 with the value 2 declares the fourth sample as unassociated alpha. The colours
        // are not multiplied by it, so they must come back unchanged.
        addEntry(&entries, {338, 3, {2}});
        const READ_BACK with_alpha = readBytes("rgba.tif", handTiff(true, entries, std::string(rgba.begin(), rgba.end())));
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(with_alpha.made);
        EXPECT_EQ(with_alpha.argb, argbOf(rgbOfRgba(rgba), 3));
    }
}

// ---- files of other programs ---------------------------------------------------------------------

TEST_F(TiffTest, FilesOfTiffcpGraphicsMagickAndImageMagickOpenExact) {
    const int w = 157, h = 83;
    const image_tools::Pixels smooth = image_tools::smoothPixels(w, h, false);
    const std::vector<u8> rgb = rgbOfRgba(smooth.rgba);
    StorePtr store = storeWith(w, h, RGBA8, argbOf(rgb, 3));
    const std::string plain = write("plain.tif", store.get(), true, false);
    ASSERT_NO_FAILURE();
    struct CASE {
        const char* tool;
        std::string command;
        const char* name;
    };
    std::vector<CASE> cases;
    if (image_tools::haveTool("tiffcp")) {
        cases.push_back({"tiffcp", "tiffcp -c lzw:2 '" + plain + "' '" + pathText("tiffcp.tif") + "'", "tiffcp.tif"});
        // This one is big-endian with 7 rows a strip, a height our writer would not choose. 83
        // rows make 12 strips, the last with only 6 rows.
        cases.push_back({"tiffcp", "tiffcp -B -c lzw:2 -r 7 '" + plain + "' '" + pathText("tiffcp_mm.tif") + "'", "tiffcp_mm.tif"});
    }
    const std::string raw = pathText("source.rgb");
    writeFileBytes(raw, std::string(rgb.begin(), rgb.end()));
    // A raw .rgb file has no header, so the size and depth must be on the command line before the
    // file name.
    const std::string size = " -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:'" + raw + "' ";
    if (image_tools::haveTool("gm")) {
        cases.push_back({"gm", "gm convert" + size + "-compress LZW '" + pathText("gm_lzw.tif") + "'", "gm_lzw.tif"});
        cases.push_back({"gm", "gm convert" + size + "-compress None '" + pathText("gm_none.tif") + "'", "gm_none.tif"});
    }
    if (image_tools::haveTool("convert")) {
        cases.push_back({"convert", "convert" + size + "-compress LZW '" + pathText("im_lzw.tif") + "'", "im_lzw.tif"});
        cases.push_back({"convert", "convert" + size + "-compress None -endian MSB '" + pathText("im_msb.tif") + "'", "im_msb.tif"});
        // Widening 8 bits to 16 repeats the byte, so 200 becomes C8C8 in hex and its high byte is
        // 200 again. That is why a 16-bit file can still be compared exactly.
        cases.push_back({"convert", "convert" + size + "-depth 16 -compress LZW -define tiff:predictor=2 '" + pathText("im_16.tif") + "'", "im_16.tif"});
    }
    if (cases.empty()) GTEST_SKIP() << "no tool installed";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(image_tools::run(c.command)) << c.command;
        const READ_BACK back = read(c.name);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.argb, argbOf(rgb, 3));
    }
    // A palette file of GraphicsMagick through its table.
    if (image_tools::haveTool("gm")) {
        // An exact match is possible only while the picture has at most 256 colours; with more,
        // the conversion to a palette would have to alter pixels.
        const image_tools::Pixels few = image_tools::fewColourPixels(w, h);
        const std::string few_raw = pathText("few.rgb");
        const std::vector<u8> few_rgb = rgbOfRgba(few.rgba);
        writeFileBytes(few_raw, std::string(few_rgb.begin(), few_rgb.end()));
        ASSERT_TRUE(image_tools::run("gm convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:'" +
                                     few_raw + "' -type Palette -compress LZW '" + pathText("gm_palette.tif") + "'"));
        const READ_BACK back = read("gm_palette.tif");
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(back.made);
        EXPECT_EQ(back.argb, argbOf(few_rgb, 3));
    }
}

// ---- lens paths --------------------------------------------------------------------------------

TEST_F(TiffTest, LensPathsAreWrittenInTag34377AndReadBackAsLenses) {
    const int w = 120, h = 90;
    const std::vector<u8> rgb = randomBytes(std::size_t{w} * h * 3, 31);
    StorePtr source = storeWith(w, h, RGBA8, argbOf(rgb, 3));
    // A first TIFF whose path resource names a curve loop.
    auto loops = std::make_unique<LOOP_LIST>();
    const FLOAT_POINT through[] = {{10.5f, 8.25f}, {100, 12}, {90, 80}, {14, 70.75f}};
    loops->addLoop(new LOOP(through, 4));
    std::vector<char> block;
    // Photoshop resources keep saved paths under ids from 2000 on. The image size goes in as well
    // because such paths are stored relative to width and height and not in pixels.
    encodePSPathResource(loops.get(), 2000, "Outline", w, h, FALSE, &block);
    const std::string first = write("first.tif", source.get(), true, false);
    ASSERT_NO_FAILURE();
    // Opened for update, so the strips stay as written: the tag is set on the directory in memory,
    // and TIFFRewriteDirectory stores the enlarged directory and points the file to it.
    TIFF* tiff = TIFFOpen(first.c_str(), "r+");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(block.size()), block.data());
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
    // Opened through the dispatch: a picture with the lens.
    CUSTOM_FILE_SELECT& select = theCustomFileSelect();
    PICTURE* picture = nullptr;
    select.open(first.c_str(), &picture, 0.0, FALSE, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    std::int32_t lenses = 0;
    picture->countLenses(&lenses);
    ASSERT_EQ(lenses, 1);
    // Exported through the dispatch as TIFF (all lenses), read back.
    const std::string second = pathText("second.tif");
    VL_PATH second_path(second.c_str());
    EXPORT_OPTIONS settings;
    settings.tiff_lzw = 1;
    settings.option_value_1 = 0;
    select.exportFile(&second_path, 2, picture, &settings);
    ASSERT_NO_FAILURE();
    if (image_tools::haveTool("tiffdump")) {
        long directory = 0;
        const std::map<int, DUMPED_TAG> tags = tiffdump(second, &directory);
        // The 17 entries of a plain RGB file plus 34377.
        EXPECT_EQ(tags.size(), 18u);
        ASSERT_TRUE(tags.count(34377));
        EXPECT_EQ(tags.at(34377).type, "BYTE");
        EXPECT_GT(tags.at(34377).count, 18u);
    }
    const READ_BACK back = read("second.tif");
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(back.made);
    EXPECT_EQ(back.lenses, 1);
    EXPECT_EQ(back.argb, argbOf(rgb, 3));
    // Mode 2 writes no paths.
    settings.option_value_1 = 2;
    select.exportFile(&second_path, 2, picture, &settings);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(read("second.tif").lenses, 0);
    // The session and the picture cache both let go of the picture before it is deleted, so
    // neither is left with a pointer to freed memory.
    session_->setCurrentPicture(nullptr);
    pictureCacheOfSession()->remove(picture);
    delete picture;
    select.reset();
}

// ---- hostile files --------------------------------------------------------------------------------

TEST_F(TiffTest, HostileFilesAreRefusedWithinTheMemoryBound) {
    std::string strip(300, '\x10');
    std::string garbage(4000, '\xFF');
    // A fixed formula instead of random bytes gives the LZW decoder the same garbage on each run,
    // so a failure can be repeated.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + (i >> 3));
    std::vector<ENTRY> huge_side = baseEntries(70000, 1, 8, 3, 210000);
    // 40000 x 40000 is 1.6 billion pixels from 300 bytes of data. The size must be refused from
    // the directory, before a buffer for it is allocated.
    std::vector<ENTRY> huge_area = baseEntries(40000, 40000, 8, 1, 300);
    // The strip claims 100 x 100 x 3 = 30000 bytes, but only 300 data bytes are there.
    std::vector<ENTRY> truncated = baseEntries(100, 100, 8, 3, 30000);
    std::vector<ENTRY> lzw_garbage = baseEntries(100, 40, 8, 1, 4000);
    lzw_garbage[3].values = {5};
    // The same directory is used with data of all one bits, which read as 9-bit codes of 511,
    // while a fresh LZW table has its first free code at 258.
    std::vector<ENTRY> lzw_ones = lzw_garbage;
    // The ten bytes claimed lie inside the file, since the three data bytes are followed by a pad
    // byte and the directory. They hold at most eight 9-bit codes, the first being the clear code
    // 256, far too few for 10000 pixels.
    std::vector<ENTRY> lzw_short = baseEntries(100, 100, 8, 1, 10);
    lzw_short[3].values = {5};
    // Strips said to run past the end of the file, one of them LZW with
    // predictor: refused on opening, before a decoder sees them.
    std::vector<ENTRY> lzw_past_end = baseEntries(13, 9, 8, 1, 1376277);
    lzw_past_end[3].values = {5};
    addEntry(&lzw_past_end, {317, 3, {2}});
    std::vector<ENTRY> many_strips = baseEntries(100, 100, 8, 1, 100);
    // Zero rows per strip leaves no valid number of strips, as that number comes from dividing the
    // height by this value.
    many_strips[6].values = {0};
    // The last two cases break the directory itself. cut_directory ends 20 bytes into it, after
    // the count and one and a half entries; header_only points to offset 7FFFFFFF in hex in a file
    // of 8 bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"huge_side", handTiff(true, huge_side, strip)},
        {"huge_area", handTiff(false, huge_area, strip)},
        {"truncated", handTiff(true, truncated, strip)},
        {"lzw_garbage", handTiff(true, lzw_garbage, garbage)},
        {"lzw_ones", handTiff(true, lzw_ones, std::string(4000, '\xFF'))},
        {"lzw_short", handTiff(false, lzw_short, std::string("\x80\x00\x20", 3))},
        {"lzw_past_end", handTiff(true, lzw_past_end, strip)},
        {"rows_per_strip_0", handTiff(true, many_strips, strip)},
        {"cut_directory", handTiff(true, truncated, strip).substr(0, 8 + 300 + 20)},
        {"header_only", std::string("II*\0\xFF\xFF\xFF\x7F", 8)},
    };
    // The peak is a high-water mark that never falls, so it is taken once before the loop and the
    // difference covers all cases together.
    const long before = peakResidentKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        const READ_BACK back = readBytes(std::string(c.name) + ".tif", c.bytes);
        const Status_Code code = takeCode();
        EXPECT_FALSE(back.made);
        // A refusal may be one of the two file error codes, or the unsupported-format message with
        // either no status or the silent one. Any other code, or silence without the message,
        // fails the case.
        const bool refused = code == CFILEIO_TOO_LARGE || code == CFILEIO_DAMAGED ||
                             (code == 0 && messages_ == std::vector<std::string>{UNSUPPORTED_TEXT}) ||
                             (code == STATUS_SILENT && messages_ == std::vector<std::string>{UNSUPPORTED_TEXT});
        EXPECT_TRUE(refused) << code;
        if (std::string(c.name).rfind("huge", 0) == 0) {
            EXPECT_EQ(code, CFILEIO_TOO_LARGE);
        }
        // These two have valid headers and supported formats, so the unsupported message would be
        // the wrong answer: the strip lengths must be recognised as damage.
        if (std::string(c.name) == "truncated" || std::string(c.name) == "lzw_past_end") {
            EXPECT_EQ(code, CFILEIO_DAMAGED);
        }
    }
    // The bound is 64 MiB in KiB. Expanding huge_area alone would take about 1.6 GB, so a size
    // check that came after the allocation and use of the buffer would show here.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

}  // namespace
