// Path resources of foreign raster files: outlines written as path records
// read back within the 24-bit fraction's step, resource blocks walked with
// their bounds checked (a signature in the last 5 bytes, names and sizes
// running past the block), and path blocks found in a whole file.
#include "engine/geometry/shapes/foreign_path_resources.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "support/file_test.h"
#include "support/region_test.h"

namespace {

// A file of a known image size whose paths are read.
class PATH_FILE : public FOREIGN_RASTER_FILE {
public:
    PATH_FILE(const VL_PATH* path, std::uint32_t w, std::uint32_t h) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {
        width_ = w;
        height_ = h;
    }
    std::int32_t regionCount() const { return path_regions_ ? path_regions_->viewCount() : 0; }
};

class ForeignPathTest : public RegionTest {
protected:
    // A curve loop and a polygon loop, with points on the image's right and
    // bottom edges and left of and above it.
    static std::unique_ptr<LOOP_LIST> outlines(float w, float h) {
        auto list = std::make_unique<LOOP_LIST>();
        const FLOAT_POINT curve[] = {{10.5f, 20.25f}, {w, 40.0f}, {w * 0.5f, h}, {-12.75f, h * 0.75f}};
        list->addLoop(new LOOP(curve, 4));
        const FLOAT_POINT bezier[] = {{0, 0},          {w * 0.3f, -5}, {w * 0.6f, 3}, {w, 0},
                                      {w + 2, h * 0.5f}, {w - 1, h},     {w * 0.5f, h}};
        auto* mixed = new LOOP(2, bezier);
        mixed->addAShapeElmt(FLOAT_POINT(w * 0.5f, h), FLOAT_POINT(0, 0));
        list->addLoop(mixed);
        return list;
    }
    static std::vector<FLOAT_POINT> controlsOf(LOOP_LIST* list) {
        std::vector<FLOAT_POINT> out;
        for (LOOP* loop : list->loops()) {
            for (std::int32_t i = 0; i < loop->viewNumOfElmts(); ++i) {
                FLOAT_POINT c[4];
                loop->viewElmtAt(i)->viewControlPts(c);
                out.insert(out.end(), c, c + 4);
            }
        }
        return out;
    }
    // A resource block: "8BIM", id, Pascal name padded to even, size, data.
    static std::string resource(std::uint16_t id, const std::string& name, const std::string& data) {
        std::string out = "8BIM";
        out += static_cast<char>(id >> 8);
        out += static_cast<char>(id & 0xFF);
        out += static_cast<char>(name.size());
        out += name;
        if ((name.size() + 1) % 2) out += '\0';
        const auto n = static_cast<std::uint32_t>(data.size());
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(n >> s);
        out += data;
        if (data.size() % 2) out += '\0';
        return out;
    }
    static std::string pathData(float w, float h) {
        std::vector<char> bytes;
        auto loops = outlines(w, h);
        encodePSPathResource(loops.get(), 2000, nullptr, static_cast<std::uint32_t>(w),
                             static_cast<std::uint32_t>(h), FALSE, &bytes);
        // The records behind the header of the resource (no name: 2 bytes).
        return std::string(bytes.begin() + 12, bytes.end());
    }
};

TEST_F(ForeignPathTest, OutlinesReadBackWithinTheFractionStep) {
    struct SIZE {
        std::uint32_t w, h;
    };
    for (const SIZE s : {SIZE{640, 480}, SIZE{3, 65535}, SIZE{20000, 9}}) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        const float w = static_cast<float>(s.w), h = static_cast<float>(s.h);
        auto loops = outlines(w, h);
        for (const Boolean little : {FALSE, TRUE}) {
            std::vector<char> bytes;
            encodePSPathResource(loops.get(), 2001, "Outline", s.w, s.h, little, &bytes);
            // Header: signature, id, name "Outline" (8 bytes with its length), size.
            ASSERT_GE(bytes.size(), 18u);
            EXPECT_EQ(std::string(bytes.data(), 4), "8BIM");
            EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(bytes.data() + 4, 2, little), 2001u);
            EXPECT_EQ(std::string(bytes.data() + 6, 8), std::string("\7Outline", 8));
            EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(bytes.data() + 14, 4, little), bytes.size() - 18);
            // Fill rule, then a subpath record of 4 knots (the first loop).
            EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(bytes.data() + 18, 2, little), 6u);
            EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(bytes.data() + 44, 2, little), 0u);
            EXPECT_EQ(FOREIGN_RASTER_FILE::readInteger(bytes.data() + 46, 2, little), 4u);
            EXPECT_EQ((bytes.size() - 18) % PS_PATH_RECORD_SIZE, 0u);
        }
        std::vector<char> bytes;
        encodePSPathResource(loops.get(), 2001, "", s.w, s.h, FALSE, &bytes);
        std::unique_ptr<LOOP_LIST> back(decodePSPathRecords(bytes.data() + 12, std::int64_t(bytes.size()) - 12, s.w, s.h));
        ASSERT_NO_FAILURE();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->viewNumLoops(), 2);
        const std::vector<FLOAT_POINT> want = controlsOf(loops.get()), got = controlsOf(back.get());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 4.0 / 16777215.0 * w) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 4.0 / 16777215.0 * h) << i;
        }
        // The straight closing element stays straight.
        EXPECT_EQ(back->viewLoopAt(1)->viewElmtAt(2)->viewType(), loops->viewLoopAt(1)->viewElmtAt(2)->viewType());
    }
}

TEST_F(ForeignPathTest, ResourceBlocksAreWalkedWithinTheirBounds) {
    const std::string data = pathData(100, 50);
    VL_PATH none("");
    struct CASE {
        const char* what;
        std::string block;
        std::vector<std::string> names;
    };
    const std::string two = resource(1005, "x", "abc") + resource(2000, "Outline", data) + resource(1025, "", data);
    std::string name_past = resource(2000, "A", data);
    name_past = name_past.substr(0, 6) + "\xFF" + "ab";
    std::string size_past = resource(2001, "", data);
    size_past.resize(size_past.size() - 1);
    const CASE cases[] = {
        {"other ids skipped, a missing name is Lens", two, {"Outline", "Lens"}},
        {"a signature in the last 5 bytes", two + "8BIM\x07", {"Outline", "Lens"}},
        {"a signature with 6 bytes behind", two + "8BIM\x07\xD0\x00\x00\x00\x00", {"Outline", "Lens"}},
        {"a name running past the block", two + name_past, {"Outline", "Lens"}},
        {"a size running past the block", two + size_past, {"Outline", "Lens"}},
        {"an id outside the path ids", resource(2999, "", data), {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PATH_FILE file(&none, 100, 50);
        // A copy of exactly the block's size, so that a read past it shows.
        std::vector<char> block(c.block.begin(), c.block.end());
        file._readPSResources(block.data(), static_cast<std::int64_t>(block.size()));
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewPathNames(), c.names);
        EXPECT_EQ(file.regionCount(), static_cast<std::int32_t>(c.names.size()));
    }
}

// A file let go after a failed import frees its regions and leaves the
// failure for the caller.
TEST_F(ForeignPathTest, RegionsGoWithTheFileAndAPendingFailureStays) {
    const std::string block = resource(2000, "A", pathData(100, 50));
    VL_PATH none("");
    auto file = std::make_unique<PATH_FILE>(&none, 100, 50);
    file->_readPSResources(block.data(), static_cast<std::int64_t>(block.size()));
    ASSERT_NO_FAILURE();
    ASSERT_EQ(file->regionCount(), 1);
    reportError(-5, "import failed", "test");
    file.reset();
    EXPECT_EQ(takeCode(), -5);
}

TEST_F(ForeignPathTest, PathBlocksAreFoundInAWholeFile) {
    TempFolder folder;
    const std::string data = pathData(64, 64);
    // Signatures placed across the 128-byte windows of the search.
    for (std::size_t lead : {std::size_t{0}, std::size_t{125}, std::size_t{251}, std::size_t{300}}) {
        SCOPED_TRACE(lead);
        std::string bytes(lead, 'B');
        bytes += resource(1000, "", "8BI") + resource(2010, "Cut", data) + "tail" + resource(2011, "", data);
        const std::string path = folder / ("file" + std::to_string(lead));
        writeFileBytes(path, bytes);
        VL_PATH vl(path.c_str());
        PATH_FILE file(&vl, 64, 64);
        file.readPSPathsFromFile();
        ASSERT_NO_FAILURE();
        EXPECT_EQ(file.viewPathNames(), (std::vector<std::string>{"Cut", "Lens"}));
    }
    // A size beyond the end of the file ends the search.
    std::string cut = resource(2010, "Cut", data);
    cut.resize(cut.size() - 30);
    writeFileBytes(folder / "cut", cut);
    VL_PATH vl((folder / "cut").c_str());
    PATH_FILE file(&vl, 64, 64);
    file.readPSPathsFromFile();
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(file.viewPathNames().empty());
}

}  // namespace
