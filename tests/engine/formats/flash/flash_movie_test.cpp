// The Flash movie as the picture drives it: the tag sequence of a few
// frames compared byte for byte with what the frame protocol gives and read
// by yaswfp; the builders' shapes; the frame changes as placements; the
// JPEG bitmaps decoded by FFmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/flash/flash_movie.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/shapes/circle.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"
#include "support/test_shape.h"
#include "swf_test_tools.h"

namespace {

// Takes components from 0 to 1. The caller owns the result: the movie and the shapes are given
// only the raw pointer, so each test keeps the colour in a local while frames are built.
std::unique_ptr<RGB_COLOR> colour(float r, float g, float b) {
    auto c = std::make_unique<RGB_COLOR>();
    c->setRGB(r, g, b);
    return c;
}

// Smooth colour: gradients in x and y with a soft ring, opaque.
std::vector<std::uint8_t> smoothPixels(int w, int h) {
    // Four bytes a pixel in rows without padding: the opaque 255 first, then the three colour
    // bytes. psnrOf relies on this order when it skips byte 0.
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // A wave over the distance from the centre, repeating about every 57 pixels (2 pi x
            // 9). Scaled by 0.5, 0.3 and -0.4 it adds at most 30, 18 and 24 to the gradients, so
            // no channel reaches the clamp: the first one, for example, stays between 10 and 250.
            // Without hard edges the picture survives JPEG compression with little loss.
            const double ring = 60.0 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 9.0);
            p[0] = 255;
            p[1] = std::uint8_t(std::clamp(40.0 + 180.0 * x / w + ring * 0.5, 0.0, 255.0));
            p[2] = std::uint8_t(std::clamp(200.0 - 150.0 * y / h + ring * 0.3, 0.0, 255.0));
            p[3] = std::uint8_t(std::clamp(90.0 + 100.0 * (x + y) / (w + h) - ring * 0.4, 0.0, 255.0));
        }
    return out;
}

class FlashMovieTest : public SessionScratchTest {
protected:
    std::string path(const std::string& name) { return folder_ / name; }

    // The saved file's tags (after the 21-byte header).
    std::vector<SWF_TAG_BYTES> savedTags(SWF_FLASH_MOVIE& movie, const std::string& name) {
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value. After a failed save the reading still goes on, and the caller's check of the
        // tag codes stops the test.
        EXPECT_TRUE(movie.save(path(name).c_str()));
        EXPECT_NO_FAILURE();
        return tagsOf(fileBytes(path(name)));
    }

    // One frame: every shape id in order takes the next depth; a new shape
    // is built by build, then every shape is placed.
    template <class BUILD>
    void frame(SWF_FLASH_MOVIE& movie, const std::vector<std::int32_t>& ids, BUILD build) {
        // The order of calls is the protocol under test: beginFrame, then for each graphic
        // nextDepth, the lookup, building if new, and place, and at last showFrame. The position
        // of an id in ids therefore decides its depth, counted from above the background picture
        // if there is one.
        movie.beginFrame();
        for (std::int32_t id : ids) {
            movie.nextDepth();
            FLASH_SHAPE* shape = movie.shapeForId(id);
            // A fatal failure leaves only this helper, not the test that called it; the frame then
            // stays without its showFrame.
            ASSERT_NE(shape, nullptr);
            // A shape found again from an earlier frame isn't new, so build is skipped and place()
            // has only a move to write.
            if (shape->isNew()) build(id, shape);
            ASSERT_NO_FAILURE();
            shape->place();
        }
        movie.showFrame();
    }

    TempFolder folder_;
};

TEST(FlashTwipsTest, PixelsRoundHalfAwayFromZero) {
    // The halves are exact in binary: 0.125 x 20 = 2.5 must give 3, where rounding to even would
    // give 2, and -2.5 must give -3, where floor(x + 0.5) would give -2. The 0.02 cases are 0.4
    // twips and vanish.
    const std::vector<std::pair<double, std::int32_t>> cases = {
        {0.0, 0}, {0.125, 3}, {-0.125, -3}, {0.375, 8}, {-0.375, -8}, {0.02, 0}, {-0.02, 0}, {1.0, 20}, {-12.5, -250}};
    for (const auto& [pixels, twips] : cases) EXPECT_EQ(swfTwips(pixels), twips) << pixels;
}

// The box (0, 0, 99, 49) not centred, red: bounds (0, 0)-(2000, 1000), one
// solid fill, a move to (0, 0) and the four edges.
const char* RED_BOX_SHAPE = "60 00 3E 80 00 1F 40 01 00 FF 00 00 FF 00 10 14 27 A1 F4 39 5F 47 44 18 72 C1 80 00";

TEST_F(FlashMovieTest, AnUnchangedGraphicOnAColourIsPlacedOnceThenMoved) {
    SWF_FLASH_MOVIE movie(path("colour.swf").c_str(), 100, 50, 12);
    auto orange = colour(1.0f, 0.5f, 0.0f);
    movie.setBackgroundColor(orange.get());
    movie.beginKeyFrame();
    auto red = colour(1.0f, 0.0f, 0.0f);
    // The lambda runs in the first pass only. The second and third find shape 7 already built, so
    // the file holds one definition and three placements.
    for (int i = 0; i < 3; ++i)
        frame(movie, {7}, [&](std::int32_t, FLASH_SHAPE* shape) {
            shape->setFillColor(red.get(), 1.0f);
            shape->setShapeFromBox(BBOX(0, 0, 99, 49), FALSE);
        });
    const std::vector<SWF_TAG_BYTES> tags = savedTags(movie, "colour.swf");
    // The codes are SetBackgroundColor 9, DefineShape3 32, PlaceObject2 26, ShowFrame 1 and End 0.
    // The background colour has to come ahead of the first frame's content.
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{9, 32, 26, 1, 26, 1, 26, 1, 0}));
    // 0.5 x 255 = 127.5 is rounded up to 128, which is 80 in hex.
    EXPECT_EQ(hexOf(tags[0].body), "FF 80 00");
    EXPECT_EQ(hexOf(tags[1].body), std::string("01 00 ") + RED_BOX_SHAPE);
    // A flag byte, then the depth and the character id as words with the low byte first. Flag 02
    // says that a character follows, 01 that the object already at this depth is changed;
    // together, as 03, they swap the character at an occupied depth.
    EXPECT_EQ(hexOf(tags[2].body), "02 01 00 01 00") << "the character at depth 1";
    EXPECT_EQ(hexOf(tags[4].body), "01 01 00") << "moved only";
    EXPECT_EQ(hexOf(tags[6].body), "01 01 00");
    // An independent reader must agree with the byte checks. The header line carries the version,
    // the file size, the frame rectangle in twips, the rate and the frame count; the size is taken
    // from the saved file, so a wrong length field in the header shows up here.
    EXPECT_EQ(yaswfpSummary(path("colour.swf")),
              (std::vector<std::string>{"header FWS 4 " + std::to_string(fileBytes(path("colour.swf")).size()) +
                                            " 0 2000 0 1000 12 3",
                                        "SetBackgroundColor 255 128 0",
                                        "DefineShape3 1 0 2000 0 1000 fills 1 lines 0 bits 1 0 records 5 edges 4",
                                        "PlaceObject2 - 1 1 - -", "ShowFrame", "PlaceObject2 move 1 - - -",
                                        "ShowFrame", "PlaceObject2 move 1 - - -", "ShowFrame", "end 0"}));
}

// The background takes two character ids, 1 for the bitmap and 2 for the shape that shows it, but
// only one depth. The first graphic is therefore character 3 at depth 2.
TEST_F(FlashMovieTest, ABackgroundPictureIsShapeOneAtDepthOneAndGraphicsFollowFromTwo) {
    const std::vector<std::uint8_t> pixels = smoothPixels(64, 48);
    StorePtr store = storeOf(64, 48, RGBA8, pixels);
    ASSERT_NO_FAILURE();
    SWF_FLASH_MOVIE movie(path("picture.swf").c_str(), 64, 48, 10);
    // Called before beginKeyFrame, so that the background's tags precede those of the graphics and
    // its depth is reserved before nextDepth is first called.
    movie.setBackgroundPicture(store.get());
    ASSERT_NO_FAILURE();
    EXPECT_EQ(movie.base_depth_count, 1);
    movie.beginKeyFrame();
    auto red = colour(1.0f, 0.0f, 0.0f);
    frame(movie, {7}, [&](std::int32_t, FLASH_SHAPE* shape) {
        shape->setFillColor(red.get(), 1.0f);
        shape->setShapeFromBox(BBOX(0, 0, 99, 49), FALSE);
    });
    const std::vector<SWF_TAG_BYTES> tags = savedTags(movie, "picture.swf");
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{21, 32, 26, 32, 26, 1, 0}));
    // The character id, then a JPEG end marker (FF D9) directly followed by a start marker (FF
    // D8), ahead of the compressed data.
    EXPECT_EQ(hexOf(tags[0].body, 0, 6), "01 00 FF D9 FF D8");
    // Shape 2: bounds (0, 0)-(1280, 960), the unused fill of bitmap 65535
    // at scale 10, the bitmap at scale 20 without a shift (no float box),
    // two fill bits, a move to (0, 0) with fill style 1 = 2.
    const std::string shape = hexOf(tags[1].body);
    // Eight bytes at three characters each, less the space after the last.
    EXPECT_EQ(shape.substr(0, 8 * 3 - 1), "02 00 60 00 28 00 00 1E");
    EXPECT_NE(shape.find("02 41 FF FF D5 40 00 0A 00 00 04 41 01 00 D9 40 00 05 00 00 01 00 00 20"),
              std::string::npos)
        << shape;
    EXPECT_EQ(hexOf(tags[2].body), "02 01 00 02 00") << "depth 1, no matrix";
    EXPECT_EQ(hexOf(tags[4].body), "02 02 00 03 00") << "the graphic at depth 2";
    const std::vector<std::string> lines = yaswfpSummary(path("picture.swf"));
    // The summary has one line for the header and one for each tag, so lines[i + 1] describes
    // tags[i].
    ASSERT_EQ(lines.size(), 8u);
    // Only the first 25 characters are compared; what follows them is left open.
    EXPECT_EQ(lines[1].substr(0, 25), "DefineBitsJPEG2 1 framed ");
    EXPECT_EQ(lines[2], "DefineShape3 2 0 1280 0 960 fills 2 lines 0 bits 2 0 records 5 edges 4");
    EXPECT_EQ(lines[3], "PlaceObject2 - 1 2 - -");
    EXPECT_EQ(lines[5], "PlaceObject2 - 2 3 - -");
}

TEST_F(FlashMovieTest, TheJpegBlocksDecodeToTheShapesPixels) {
    const int w = 96, h = 64;
    const std::vector<std::uint8_t> pixels = smoothPixels(w, h);
    StorePtr store = storeOf(w, h, RGBA8, pixels);
    SWF_FLASH_MOVIE movie(path("jpeg.swf").c_str(), w, h, 10);
    movie.setBackgroundPicture(store.get());
    movie.beginKeyFrame();
    // A frame without graphics is enough: the background picture alone brings the bitmap into the
    // file.
    movie.beginFrame();
    movie.showFrame();
    ASSERT_TRUE(movie.save());
    ASSERT_NO_FAILURE();
    // With a folder given, the summary also leaves the bitmap there, named after its character id:
    // 1.jpg, which the commands below read.
    const std::vector<std::string> lines = yaswfpSummary(path("jpeg.swf"), folder_.path());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 25), "DefineBitsJPEG2 1 framed ");
    const std::string jpeg = folder_ / "1.jpg";
    int status = -1;
    EXPECT_EQ(commandLines("/usr/bin/ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                               jpeg + "'",
                           &status),
              std::vector<std::string>{"mjpeg,96,64"});
    const std::string raw = folder_ / "1.rgb";
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -v error -y -i '" + jpeg + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'")
                              .c_str()),
              0);
    // Peak signal-to-noise ratio in decibels between decoded RGB, three bytes a pixel, and the
    // source, four bytes a pixel with the colours from byte 1. The limit of 35 means a mean
    // squared error of at most 65025 / 10^3.5 = 20.6, or about 4.5 steps per channel. Equal
    // pictures give infinity, which passes too.
    auto psnrOf = [&](const std::vector<std::uint8_t>& decoded) {
        double error = 0.0;
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                const double d = double(decoded[i * 3 + c]) - double(pixels[i * 4 + 1 + c]);
                error += d * d;
            }
        return 10.0 * std::log10(255.0 * 255.0 / (error / (double(w) * h * 3)));
    };
    const std::vector<std::uint8_t> decoded = fileBytes(raw);
    // Must stop the test on a short file, because psnrOf indexes the decoded bytes without a check
    // of its own.
    ASSERT_EQ(decoded.size(), std::size_t(w) * h * 3);
    EXPECT_GE(psnrOf(decoded), 35.0);
    // FFmpeg's own SWF demuxer finds the bitmap in the file and decodes it.
    const std::vector<std::string> probe =
        commandLines("/usr/bin/ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path("jpeg.swf") + "'");
    EXPECT_EQ(probe, std::vector<std::string>{"mjpeg"});
    const std::string from_swf = folder_ / "swf.rgb";
    // One frame only, so that the raw output is exactly one picture of w x h x 3 bytes whatever
    // the demuxer would go on to deliver.
    ASSERT_EQ(std::system(("/usr/bin/ffmpeg -v error -y -i '" + path("jpeg.swf") +
                           "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + from_swf + "'")
                              .c_str()),
              0);
    const std::vector<std::uint8_t> swf_decoded = fileBytes(from_swf);
    ASSERT_EQ(swf_decoded.size(), std::size_t(w) * h * 3);
    EXPECT_GE(psnrOf(swf_decoded), 35.0);
}

TEST_F(FlashMovieTest, PolyLinesSkipCoincidingPointsAndCloseUnlessOpen) {
    const FLOAT_POINT points[] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10.01f, 0.01f),
                                  FLOAT_POINT(10, 10), FLOAT_POINT(0, 10), FLOAT_POINT(0, 0)};
    struct Case {
        const char* name;
        // How many entries of points to use, counted from the front; only the last case reaches
        // the repeated first point.
        std::int32_t count;
        Boolean open;
        const char* edges;
    };
    // The third point is the second in twips; the sixth closes on the first,
    // so its closing edge would be empty.
    const std::vector<Case> cases = {{"open", 5, TRUE, "edges 3"},
                                     {"closed", 5, FALSE, "edges 4"},
                                     {"closed on its first point", 6, FALSE, "edges 4"}};
    auto line = colour(0.0f, 0.0f, 1.0f);
    for (const Case& c : cases) {
        // The polyline stays owned here and outlives the movie, which is declared after it and so
        // destroyed first.
        std::unique_ptr<GEOM_COMP> poly(POLYSTR::create(FALSE, points, c.count));
        ASSERT_NO_FAILURE();
        SWF_FLASH_MOVIE movie(path("poly.swf").c_str(), 20, 20, 12);
        movie.beginKeyFrame();
        frame(movie, {3}, [&](std::int32_t, FLASH_SHAPE* shape) {
            shape->setLineColor(line.get(), 1.0f, 2);
            shape->setShapeFromPolyLine(poly.get(), c.open);
        });
        ASSERT_TRUE(movie.save());
        const std::vector<std::string> lines = yaswfpSummary(path("poly.swf"));
        ASSERT_GE(lines.size(), 2u) << c.name;
        // The text ends at "records " because the number of records differs between the cases
        // along with the edges.
        EXPECT_NE(lines[1].find(std::string("fills 0 lines 1 bits 0 1 records ")), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(c.edges), std::string::npos) << c.name << ": " << lines[1];
        // The placement moves the shape to its centroid.
        EXPECT_EQ(lines[2], "PlaceObject2 - 1 1 matrix -") << c.name;
    }
}

// The outline of a lens without paint: no style to select, so no empty
// style-change record (it would read as the end record and cut the shape).
TEST_F(FlashMovieTest, AShapeWithoutStylesStartsWithItsMove) {
    const FLOAT_POINT points[] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 0), FLOAT_POINT(10, 10)};
    std::unique_ptr<GEOM_COMP> poly(POLYSTR::create(FALSE, points, 3));
    SWF_FLASH_MOVIE movie(path("bare.swf").c_str(), 20, 20, 12);
    movie.beginKeyFrame();
    // Neither setFillColor nor setLineColor is called, which leaves both style lists empty. The
    // four records expected below are one move and the three edges of the closed triangle.
    frame(movie, {3}, [&](std::int32_t, FLASH_SHAPE* shape) { shape->setShapeFromPolyLine(poly.get(), FALSE); });
    ASSERT_TRUE(movie.save());
    const std::vector<std::string> lines = yaswfpSummary(path("bare.swf"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("fills 0 lines 0 bits 0 0 records 4 edges 3"), std::string::npos) << lines[1];
}

TEST_F(FlashMovieTest, OutlinesBecomeQuadraticCurves) {
    CIRCLE circle;
    // A radius of 12 pixels is 240 twips. The shape is defined around its own centre, so its
    // bounds run from about -240 to 240 although the circle sits at (30, 20).
    circle.setCenterRadius(LONG_POINT(30, 20), 12);
    ASSERT_NO_FAILURE();
    SWF_FLASH_MOVIE movie(path("circle.swf").c_str(), 60, 40, 12);
    auto red = colour(1.0f, 0.0f, 0.0f);
    movie.beginKeyFrame();
    frame(movie, {3}, [&](std::int32_t, FLASH_SHAPE* shape) {
        shape->setFillColor(red.get(), 1.0f);
        shape->setShapeFromLoops(&circle, FALSE);
    });
    ASSERT_TRUE(movie.save());
    // The lookup still returns the built shape after saving. The cast holds because an
    // SWF_FLASH_MOVIE hands out shapes of this class, and it is needed to reach the definition
    // tag.
    auto* shape = static_cast<SWF_FLASH_SHAPE*>(movie.shapeForId(3));
    ASSERT_NE(shape->viewShapeTag(), nullptr);
    const SWF_RECT& bounds = shape->viewShapeTag()->viewBounds();
    // A tolerance of 25 twips, or 1.25 pixels, since the bounds come from a curve approximation
    // and not from the exact circle.
    EXPECT_NEAR(bounds.xmin, -240, 25);
    EXPECT_NEAR(bounds.xmax, 240, 25);
    const std::vector<std::string> lines = yaswfpSummary(path("circle.swf"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("fills 1 lines 0 bits 1 0"), std::string::npos) << lines[1];
    const std::vector<SWF_TAG_BYTES> tags = tagsOf(fileBytes(path("circle.swf")));
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{32, 26, 1, 0}));
}

// Loops of one and of two Bezier segments: with the flag set the loop of
// one element gets only its move record; the other is drawn whole.
TEST_F(FlashMovieTest, TheLoopsFlagLeavesOneElementLoopsUndrawn) {
    // Supplies the loops directly, so that the number of elements in each is known. A loop of n
    // cubic Bezier segments takes 3n + 1 points: four for the first and seven for the second,
    // which ends on its own start at (50, 0).
    struct TWO_LOOPS : TEST_SHAPE {
        void appendLoopsTo(LOOP_LIST* list) override {
            const FLOAT_POINT one[] = {FLOAT_POINT(0, 0), FLOAT_POINT(10, 20), FLOAT_POINT(30, 20), FLOAT_POINT(40, 0)};
            list->addAtEnd(1, one);
            const FLOAT_POINT two[] = {FLOAT_POINT(50, 0),  FLOAT_POINT(60, 10), FLOAT_POINT(70, 10),
                                       FLOAT_POINT(80, 0),  FLOAT_POINT(70, -10), FLOAT_POINT(60, -10),
                                       FLOAT_POINT(50, 0)};
            list->addAtEnd(2, two);
        }
    };
    auto red = colour(1.0f, 0.0f, 0.0f);
    int flag_edges = 0, all_edges = 0;
    // FALSE fills all_edges and TRUE fills flag_edges; the two are compared after both movies are
    // made.
    for (const Boolean flag : {FALSE, TRUE}) {
        TWO_LOOPS loops;
        SWF_FLASH_MOVIE movie(path("loops.swf").c_str(), 100, 50, 12);
        movie.beginKeyFrame();
        frame(movie, {3}, [&](std::int32_t, FLASH_SHAPE* shape) {
            shape->setFillColor(red.get(), 1.0f);
            shape->setShapeFromLoops(&loops, flag);
        });
        ASSERT_TRUE(movie.save());
        const std::vector<std::string> lines = yaswfpSummary(path("loops.swf"));
        ASSERT_GE(lines.size(), 2u);
        // Records: the style, a move per loop, then the quadratic curves.
        const std::string& shape = lines[1];
        // Parsing starts at the word itself, since the bounds in front of it are numbers of
        // varying width.
        const std::size_t at = shape.find(" records ");
        ASSERT_NE(at, std::string::npos) << shape;
        int records = 0, edges = 0;
        std::sscanf(shape.c_str() + at, " records %d edges %d", &records, &edges);
        // Holds for both flag values: the skipped loop loses its curves but keeps its move, so the
        // difference stays at one style record and two moves.
        EXPECT_EQ(records, 3 + edges) << shape;
        auto* made = static_cast<SWF_FLASH_SHAPE*>(movie.shapeForId(3));
        ASSERT_NE(made->viewShapeTag(), nullptr);
        (flag ? flag_edges : all_edges) = edges;
    }
    // Each Bezier segment needs at least one quadratic curve. How many it really gets depends on
    // the approximation, so only lower bounds are tested.
    EXPECT_GE(flag_edges, 2) << "the two-element loop drawn";
    EXPECT_GT(all_edges, flag_edges) << "the one-element loop drawn too without the flag";
}

TEST_F(FlashMovieTest, FrameChangesBecomeMatricesAndColourTransforms) {
    auto red = colour(1.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        // Applied to the shape in the second frame, between its lookup and place(), when its
        // definition is already in the file. The change can thus reach the file only through the
        // placement.
        std::function<void(FLASH_SHAPE*)> change;
        const char* placement;
    };
    // The translation is in the last column, in pixels: 2.5 and -1 become 50 and -20 twips.
    const float move[3][3] = {{1.0f, 0.0f, 2.5f}, {0.0f, 1.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
    // Colours and opacities are written as terms added to what the shape was built with: red, fill
    // opacity 1 and overall opacity 1. The factor is 255 and 0.5 is added before the fraction is
    // cut off toward zero, so -191.25 becomes -190.75 and then -190. Setting a value equal to the
    // built one gives no transform, just the plain move "01 01 00".
    const std::vector<Case> cases = {
        // (0.5 x 0.5 - 1 x 1) x 255 + 0.5 = -190.75: -190.
        {"fill and overall opacity to 0.5", [](FLASH_SHAPE* s) { s->setFillOpacity(0.5f), s->setOpacity(0.5f); },
         "09 01 00 A4 00 00 00 50 80"},
        // 1 x (0.5 - 1) x 255 + 0.5 = -127.
        {"overall opacity to 0.5", [](FLASH_SHAPE* s) { s->setOpacity(0.5f); }, "09 01 00 A4 00 00 00 60 40"},
        {"the fill colour again", [&](FLASH_SHAPE* s) { s->setColor(1.0f, 0.0f, 0.0f); }, "01 01 00"},
        {"the same opacities", [](FLASH_SHAPE* s) { s->setFillOpacity(1.0f), s->setOpacity(1.0f); }, "01 01 00"},
        // Deltas (-1, 0.5, 0): add terms -255 + 0.5 = -254, 128, 0; alpha 0.
        {"a colour change", [](FLASH_SHAPE* s) { s->setColor(0.0f, 0.5f, 0.0f); }, "09 01 00 A6 04 80 00 00 00"},
        {"a matrix", [&](FLASH_SHAPE* s) { s->setMatrix(move); }, "05 01 00 C9 00 00 40 00 07 65 B0"},
    };
    for (const Case& c : cases) {
        SWF_FLASH_MOVIE movie(path("change.swf").c_str(), 100, 50, 12);
        movie.beginKeyFrame();
        frame(movie, {7}, [&](std::int32_t, FLASH_SHAPE* shape) {
            shape->setFillColor(red.get(), 1.0f);
            shape->setShapeFromBox(BBOX(0, 0, 99, 49), FALSE);
        });
        // Written out instead of calling frame(), which has no place for a change between the
        // lookup and place().
        movie.beginFrame();
        movie.nextDepth();
        FLASH_SHAPE* shape = movie.shapeForId(7);
        c.change(shape);
        shape->place();
        movie.showFrame();
        const std::vector<SWF_TAG_BYTES> tags = savedTags(movie, "change.swf");
        ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{32, 26, 1, 26, 1, 0})) << c.name;
        // Tag 3 is the second frame's placement, after the definition, the first placement and the
        // first ShowFrame.
        EXPECT_EQ(hexOf(tags[3].body), c.placement) << c.name;
        const std::vector<std::string> lines = yaswfpSummary(path("change.swf"));
        ASSERT_EQ(lines.size(), 7u) << c.name;
    }
}

// Four frames for ids 10 and 20. Shape 20 starts as character 2 at depth 2, drops to depth 1 when
// 10 is gone, comes back there as character 3 after a rebuild, and is replaced by a duplicate as
// character 4. Character ids only grow, while the depth follows the order of nextDepth calls.
TEST_F(FlashMovieTest, AShapeBuiltAgainTakesANewIdAndOneBelowItsDepthIsRemovedFirst) {
    auto red = colour(1.0f, 0.0f, 0.0f);
    SWF_FLASH_MOVIE movie(path("depths.swf").c_str(), 100, 50, 12);
    auto build = [&](std::int32_t, FLASH_SHAPE* shape) {
        shape->setFillColor(red.get(), 1.0f);
        shape->setShapeFromBox(BBOX(0, 0, 9, 9), FALSE);
    };
    movie.beginKeyFrame();
    frame(movie, {10, 20}, build);
    // The first graphic gone: the second moves down to depth 1.
    frame(movie, {20}, build);
    // Built again: a new character at the same depth.
    movie.beginFrame();
    movie.nextDepth();
    FLASH_SHAPE* shape = movie.shapeForId(20);
    shape->setShapeFromBox(BBOX(0, 0, 19, 19), FALSE);
    // Makes the rebuilt shape count as new again, as in its first frame. The expected result is a
    // fresh definition before the placement, not a bare move of character 2.
    shape->flags |= FLASH_SHAPE::FLAG_NEW;
    shape->place();
    movie.showFrame();
    // A new shape for the same object at its depth.
    movie.beginFrame();
    movie.nextDepth();
    // The duplicate takes over the id: from here on shapeForId(20) returns it and no longer the
    // earlier shape. Unlike the rebuild above, it needs no flag set by hand.
    FLASH_SHAPE* fresh = movie.shapeForId(20)->duplicateForId(20);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, shape);
    EXPECT_EQ(movie.shapeForId(20), fresh);
    fresh->setShapeFromBox(BBOX(0, 0, 4, 4), FALSE);
    fresh->place();
    movie.showFrame();
    const std::vector<SWF_TAG_BYTES> tags = savedTags(movie, "depths.swf");
    // By frame: 32 26 32 26 1, then 28 26 1, then 32 26 1 twice, then End. Code 28 is
    // RemoveObject2; it comes before the placement, so that shape 20 isn't shown at both depths.
    ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{32, 26, 32, 26, 1, 28, 26, 1, 32, 26, 1, 32, 26, 1, 0}));
    EXPECT_EQ(hexOf(tags[1].body), "02 01 00 01 00");
    EXPECT_EQ(hexOf(tags[3].body), "02 02 00 02 00");
    EXPECT_EQ(hexOf(tags[5].body), "02 00") << "the old depth removed";
    // Depth 1 still holds the first graphic's character, so the placement carries both flags and
    // swaps in character 2, with no removal of depth 1.
    EXPECT_EQ(hexOf(tags[6].body), "03 01 00 02 00") << "over the first graphic's depth";
    // Just the two id bytes are compared, as the geometry isn't the point here.
    EXPECT_EQ(hexOf(tags[8].body, 0, 2), "03 00") << "a new character id";
    EXPECT_EQ(hexOf(tags[9].body), "03 01 00 03 00");
    EXPECT_EQ(hexOf(tags[11].body, 0, 2), "04 00");
    EXPECT_EQ(hexOf(tags[12].body), "03 01 00 04 00");
    const std::vector<std::string> lines = yaswfpSummary(path("depths.swf"));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[6], "RemoveObject2 2");
    EXPECT_EQ(lines[7], "PlaceObject2 move 1 2 - -");
}

TEST_F(FlashMovieTest, LargeMoviesAndLongEdgesStayValid) {
    auto red = colour(1.0f, 0.0f, 0.0f);
    // Two movies in one process both number from 1.
    for (int run = 0; run < 2; ++run) {
        SWF_FLASH_MOVIE movie(path("large.swf").c_str(), 900, 600, 12);
        movie.beginKeyFrame();
        frame(movie, {5}, [&](std::int32_t, FLASH_SHAPE* shape) {
            shape->setFillColor(red.get(), 1.0f);
            // 4000 pixels are 80,000 twips. An SWF edge stores its delta in at most 17 signed
            // bits, up to 65,535, so each long side has to be split.
            shape->setShapeFromBox(BBOX(0, 0, 3999, 9), FALSE);
        });
        const std::vector<SWF_TAG_BYTES> tags = savedTags(movie, "large.swf");
        ASSERT_EQ(codesOf(tags), (std::vector<std::uint32_t>{32, 26, 1, 0}));
        EXPECT_EQ(hexOf(tags[0].body, 0, 2), "01 00") << run;
        const std::vector<std::string> lines = yaswfpSummary(path("large.swf"));
        ASSERT_EQ(lines.size(), 5u);
        // Compares the end of the header line and so passes over the file size: 900 x 20 = 18000,
        // 600 x 20 = 12000, rate 12, one frame.
        EXPECT_EQ(lines[0].substr(lines[0].size() - 21), " 0 18000 0 12000 12 1") << lines[0];
        // 80,000 twips: two edges each way, and the two short sides.
        EXPECT_EQ(lines[1], "DefineShape3 1 0 80000 0 200 fills 1 lines 0 bits 1 0 records 7 edges 6");
    }
}

// Two ways for setBitmap to fail: a compression method of 1, and a picture of no size with the
// method 0. Each must set its own status and leave the tag list and the shape's style bits as they
// were.
TEST_F(FlashMovieTest, BitmapFailuresAreReported) {
    SWF_FLASH_MOVIE movie(path("fail.swf").c_str(), 10, 10, 12);
    StorePtr store = storeOf(8, 8, RGBA8, smoothPixels(8, 8));
    FLASH_SHAPE* shape = movie.shapeForId(4);
    shape->setBitmap(store.get(), 1, 128);
    EXPECT_EQ(statusCode(), FLASH_COMPRESS_METHOD);
    EXPECT_STREQ(statusMessage(), "compress method");
    EXPECT_STREQ(statusLocation(), "FLASH_SHAPE::setBitmap( PIX_STORE *, int, int )");
    clearError();
    StorePtr empty(FAST_RASTER::make("empty"));
    empty->createBlank(0, 0, RGBA8, 16, 16, 0);
    // Drops whatever createBlank may report about the zero size, so that the status read next can
    // come only from setBitmap.
    clearError();
    shape->setBitmap(empty.get(), 0, 128);
    EXPECT_EQ(statusCode(), FLASH_LIB_ERROR);
    EXPECT_STREQ(statusMessage(), "Lib Error");
    clearError();
    EXPECT_EQ(movie.viewTagList().viewTagCount(), 0) << "no tag appended";
    EXPECT_EQ(shape->style & FLASH_SHAPE::STYLE_BITMAP, 0u);
}

}  // namespace
