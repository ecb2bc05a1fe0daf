// Foreign raster files read through the imaging library (the generic
// reader) and movie frames through a frame source standing in for the frame
// reader: pictures made from real files pixel-exact, the fit box, files no
// library reads refused with message 4044, the frame rules (first frame,
// forward without reopening, back with a reopen and seek, the last frame
// past the end), and lens outlines written as path resources and read back.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/raster/mpeg_raster_file.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/foreign_path_resources.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/store/pix_store.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using u8 = std::uint8_t;

const char* const UNSUPPORTED_TEXT =
    "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t";

// An RGB PNG written by libpng.
void writePng(const std::string& path, std::uint32_t w, std::uint32_t h, const std::vector<u8>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << image.message;
}

std::vector<u8> randomRgb(std::size_t pixels, unsigned seed) {
    std::vector<u8> out(pixels * 3);
    std::uint32_t x = seed * 2654435761u + 1;
    for (u8& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<u8>(x);
    }
    return out;
}

// The ARGB pixels of RGB ones, alpha 255.
std::vector<u8> argb(const std::vector<u8>& rgb) {
    std::vector<u8> out;
    for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {255, rgb[i], rgb[i + 1], rgb[i + 2]});
    return out;
}

class ForeignReaderTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    std::string pathText(const std::string& name) { return folder_ / name; }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

TEST_F(ForeignReaderTest, APictureFromAPngOpensPixelExact) {
    const std::uint32_t w = 150, h = 140;  // two tile columns and rows, both padded
    const std::vector<u8> rgb = randomRgb(std::size_t{w} * h, 3);
    const std::string png = pathText("image.png");
    writePng(png, w, h, rgb);
    VL_PATH path(png.c_str());
    auto file = std::make_unique<FOREIGN_RASTER_FILE>(&path, 0.0, 0, 0);
    VL_PATH vtl(pathText("image.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = FALSE;
    picture.create(file.get(), FALSE, &ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    EXPECT_EQ(file->viewColorKind(), FOREIGN_LAYOUT_BGRA);
    EXPECT_EQ(picture.viewImportFile(), nullptr);
    ASSERT_NE(picture.viewFullStore(), nullptr);
    int sw = 0, sh = 0;
    EXPECT_EQ(pixelsOf(picture.viewFullStore(), RGBA8, &sw, &sh), argb(rgb));
    EXPECT_EQ(sw, static_cast<int>(w));
    EXPECT_EQ(sh, static_cast<int>(h));
    float resolution = 0.0f;
    file->viewResolution(&resolution);
    EXPECT_EQ(resolution, 72.0f);
    EXPECT_TRUE(messages_.empty());
}

// A file no library reads is not valid: the user is told (4044) and no
// picture is made, instead of an empty picture standing in for it.
TEST_F(ForeignReaderTest, AFileNoLibraryReadsIsRefusedWithMessage4044) {
    const std::string bad = pathText("text.png");
    writeFileBytes(bad, "plain words, not an image at all\n");
    VL_PATH path(bad.c_str());
    {
        FOREIGN_RASTER_FILE file(&path, 0.0, 0, 0);
        Boolean valid = TRUE;
        file.test(&valid);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(valid, FALSE);
        EXPECT_EQ(file.isOpen(), FALSE);
    }
    EXPECT_TRUE(messages_.empty());
    FOREIGN_RASTER_FILE file(&path, 0.0, 0, 0);
    VL_PATH vtl(pathText("text.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = TRUE;
    picture.create(&file, FALSE, &ok);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(ok, FALSE);
    EXPECT_EQ(messages_, std::vector<std::string>{UNSUPPORTED_TEXT});
    EXPECT_EQ(picture.viewFullStore(), nullptr);
    EXPECT_EQ(file.isOpen(), FALSE);
}

TEST_F(ForeignReaderTest, TheFitBoxScalesAndCentresTheImage) {
    const std::uint32_t w = 400, h = 100;
    std::vector<u8> rgb(std::size_t{w} * h * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 30;
        rgb[i + 2] = 90;
    }
    const std::string png = pathText("wide.png");
    writePng(png, w, h, rgb);
    VL_PATH path(png.c_str());
    FOREIGN_RASTER_FILE file(&path, 0.0, 100, 50);
    Boolean ok = FALSE;
    file.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    std::uint32_t fw = 0, fh = 0;
    file.viewSize(&fw, &fh);
    EXPECT_EQ(fw, 100u);
    EXPECT_EQ(fh, 50u);
    std::int32_t ox = -1, oy = -1;
    file.viewFitOffset(&ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 12);
    file.setTargetType(RGBA8);
    file.setTiling(128, 128, nullptr, nullptr);
    std::vector<u8> tile(128 * 128 * 4);
    Boolean last = FALSE;
    file.viewFirst(reinterpret_cast<char*>(tile.data()), &last);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(last, TRUE);
    // Scaled by 0.25 to 100 x 25 at rows 12 to 36; opaque black around it,
    // the tile's columns and rows past the box zero.
    for (std::uint32_t y = 0; y < 128; ++y) {
        for (std::uint32_t x = 0; x < 128; ++x) {
            const u8* p = tile.data() + (std::size_t{y} * 128 + x) * 4;
            std::vector<u8> want = {255, 0, 0, 0};
            if (x >= 100 || y >= 50) want = {0, 0, 0, 0};
            else if (y >= 12 && y < 37) want = {255, 200, 30, 90};
            ASSERT_EQ(std::vector<u8>(p, p + 4), want) << x << " " << y;
        }
    }
}

// ---- movie frames ---------------------------------------------------------------------------------

// Frames of w x h pixels at 10 frames a second for a second; frame n's
// first pixel (blue, green, red) is (n, 100 + n, 200 + n) and every other
// pixel its position. Records what it was asked.
class FAKE_FRAME_SOURCE : public MovieFrameSource {
public:
    std::int32_t w = 6, h = 4;
    std::int16_t bits = 24;
    bool top_down = false;
    bool open_fails = false;
    bool seek_fails = false;
    std::int32_t frames = 10;
    double rate = 10.0;

    int opens = 0, closes = 0, live_buffers = 0;
    std::vector<double> seeks;
    int samples_read = 0;

    void* InitPlover(const char*) override {
        if (open_fails) return nullptr;
        ++opens;
        next_ = 0;
        return this;
    }
    std::int32_t FreePlover(void* reader) override {
        if (!reader) return -1;
        ++closes;
        return 0;
    }
    std::int32_t GetDSVideoFileInfo(void*, MOVIE_FRAME_HEADER* header, double* frame_rate, double* duration) override {
        header->width = w;
        header->height = top_down ? -h : h;
        header->bit_count = bits;
        *frame_rate = rate;
        *duration = frames / rate;
        return 0;
    }
    std::int32_t GetDSSampleStart(void*, double start, std::int32_t) override {
        if (seek_fails) return -1;
        seeks.push_back(start);
        next_ = static_cast<std::int32_t>(std::ceil(start * rate - 1e-9));
        return 0;
    }
    std::int32_t GetDSNextSample(void*, std::uint8_t** buffer, std::int64_t* size, double* time) override {
        if (next_ >= frames) {
            *buffer = nullptr;
            return 0;
        }
        const std::int32_t bytes = bits / 8;
        *size = std::int64_t{w} * h * bytes;
        *buffer = new std::uint8_t[static_cast<std::size_t>(*size)];
        ++live_buffers;
        for (std::int32_t i = 0; i < w * h; ++i) {
            std::uint8_t* p = *buffer + i * bytes;
            for (std::int32_t b = 0; b < bytes; ++b) p[b] = static_cast<std::uint8_t>(i * 3 + b);
        }
        // The first pixel of the top row.
        std::uint8_t* first = *buffer + (top_down ? 0 : std::int64_t{h - 1} * w * bytes);
        if (bytes >= 3) {
            first[0] = static_cast<std::uint8_t>(next_);
            first[1] = static_cast<std::uint8_t>(100 + next_);
            first[2] = static_cast<std::uint8_t>(200 + next_);
        } else {
            // RGB555: red 31, green n, blue 1.
            const unsigned word = 31u << 10 | static_cast<unsigned>(next_) << 5 | 1u;
            first[0] = static_cast<std::uint8_t>(word);
            first[1] = static_cast<std::uint8_t>(word >> 8);
        }
        *time = next_ / rate;
        ++next_;
        ++samples_read;
        return 0;
    }
    void PloverFreeBuffer(std::uint8_t* buffer) override {
        if (!buffer) return;
        --live_buffers;
        delete[] buffer;
    }

private:
    std::int32_t next_ = 0;
};

class MovieFrameTest : public ForeignReaderTest {
protected:
    // The whole frame image as the file gives it (one tile).
    static std::vector<u8> frameImage(MPEG_RASTER_FILE* movie) {
        std::uint32_t w = 0, h = 0;
        movie->viewSize(&w, &h);
        movie->setTargetType(RGBA8);
        movie->setTiling(w, h, nullptr, nullptr);
        std::vector<u8> out(std::size_t{w} * h * 4);
        Boolean last = FALSE;
        movie->viewFirst(reinterpret_cast<char*>(out.data()), &last);
        return out;
    }
    static std::vector<u8> firstPixel(const std::vector<u8>& image) { return {image.begin(), image.begin() + 4}; }
    void SetUp() override {
        ForeignReaderTest::SetUp();
        // The frame reader reads the movie; the file only has to be there.
        writeFileBytes(pathText("movie.avi"), "RIFF");
        path_ = pathText("movie.avi").c_str();
    }
    VL_PATH path_;
    FAKE_FRAME_SOURCE source_;
};

TEST_F(MovieFrameTest, FramesFollowTheFrameTime) {
    {
        MPEG_RASTER_FILE movie(&path_, 0.0, &source_);
        ASSERT_EQ(movie.isMovie(), TRUE);
        EXPECT_EQ(movie.keepsAttached(), TRUE);
        double duration = 0.0, rate = 0.0;
        movie.viewMovieTiming(&duration, &rate);
        EXPECT_EQ(duration, 1.0);
        EXPECT_EQ(rate, 10.0);
        Boolean ok = FALSE;
        movie.openWithFeedback(&ok);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(ok);
        // Time 0: the first frame; blue, green, red give 255, red, green, blue.
        std::vector<u8> image = frameImage(&movie);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(firstPixel(image), (std::vector<u8>{255, 200, 100, 0}));
        EXPECT_EQ(source_.opens, 1);
        EXPECT_EQ(source_.seeks, std::vector<double>{0.0});

        // Forward: read on without reopening or seeking.
        movie.setFrameTime(0.5);
        EXPECT_EQ(movie.isRefreshPending(), TRUE);
        image = frameImage(&movie);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(firstPixel(image), (std::vector<u8>{255, 205, 105, 5}));
        EXPECT_EQ(source_.opens, 1);
        EXPECT_EQ(source_.seeks.size(), 1u);
        EXPECT_EQ(source_.samples_read, 6);

        // Back: reopened and sought.
        movie.setFrameTime(0.2);
        image = frameImage(&movie);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(firstPixel(image), (std::vector<u8>{255, 202, 102, 2}));
        EXPECT_EQ(source_.opens, 2);
        EXPECT_EQ(source_.seeks, (std::vector<double>{0.0, 0.2}));

        // Past the duration: the last frame read stays.
        movie.setFrameTime(7.0);
        image = frameImage(&movie);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(firstPixel(image), (std::vector<u8>{255, 209, 109, 9}));
        EXPECT_EQ(movie.hasReader(), FALSE);
        // Another pixel: its position's bytes as blue, green, red.
        const std::size_t at = (std::size_t{1} * 6 + 2) * 4;  // row 1 from the top, column 2
        const int i = (4 - 1 - 1) * 6 + 2;                      // bottom-up frame
        EXPECT_EQ(std::vector<u8>(image.begin() + at, image.begin() + at + 4),
                  (std::vector<u8>{255, u8(i * 3 + 2), u8(i * 3 + 1), u8(i * 3)}));
        movie.close();
    }
    EXPECT_EQ(source_.live_buffers, 0);
    EXPECT_EQ(source_.opens, source_.closes);
}

TEST_F(MovieFrameTest, TopDownAndSixteenBitFrames) {
    source_.top_down = true;
    source_.bits = 16;
    MPEG_RASTER_FILE movie(&path_, 0.3, &source_);
    ASSERT_EQ(movie.isMovie(), TRUE);
    Boolean ok = FALSE;
    movie.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    std::uint32_t w = 0, h = 0;
    movie.viewSize(&w, &h);
    // A top-down frame reports a positive height.
    EXPECT_EQ(h, 4u);
    const std::vector<u8> image = frameImage(&movie);
    ASSERT_NO_FAILURE();
    // RGB555 (31, 3, 1): five bits to eight as the file layouts scale them.
    auto five = [](unsigned x) { return static_cast<u8>(x == 0 ? 0 : (x * 255 - 127) / 31); };
    EXPECT_EQ(firstPixel(image), (std::vector<u8>{255, five(31), five(3), five(1)}));
}

TEST_F(MovieFrameTest, WithoutAFrameReaderAMovieIsNoMovie) {
    // No source given and none in the session.
    MPEG_RASTER_FILE none(&path_, 0.0);
    EXPECT_EQ(none.isMovie(), FALSE);
    source_.open_fails = true;
    MPEG_RASTER_FILE unopened(&path_, 0.0, &source_);
    EXPECT_EQ(unopened.isMovie(), FALSE);
    source_.open_fails = false;
    source_.frames = 0;
    MPEG_RASTER_FILE empty(&path_, 0.0, &source_);
    EXPECT_EQ(empty.isMovie(), FALSE);
    EXPECT_EQ(source_.opens, source_.closes);
    // Without a frame reader a file reads through the generic reader.
    const std::string png = pathText("still.mpg");
    writePng(png, 7, 5, randomRgb(35, 1));
    VL_PATH still_path(png.c_str());
    MPEG_RASTER_FILE still(&still_path, 0.0);
    Boolean ok = FALSE;
    still.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(ok);
    std::uint32_t w = 0, h = 0;
    still.viewSize(&w, &h);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 5u);
    // The session's source is taken when none is given.
    source_.frames = 10;
    session_->setMovieFrameSource(&source_);
    MPEG_RASTER_FILE from_session(&path_, 0.0);
    EXPECT_EQ(from_session.isMovie(), TRUE);
    session_->setMovieFrameSource(nullptr);
}

TEST_F(MovieFrameTest, ASeekFailureClosesTheReaderSilently) {
    source_.seek_fails = true;
    MPEG_RASTER_FILE movie(&path_, 0.0, &source_);
    Boolean ok = FALSE;
    movie.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    frameImage(&movie);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    EXPECT_EQ(movie.hasReader(), FALSE);
}

// The picture keeps a movie attached and redraws its display store when its
// time moves.
TEST_F(MovieFrameTest, AMoviePictureRedrawsAtANewTime) {
    auto movie = std::make_unique<MPEG_RASTER_FILE>(&path_, 0.0, &source_);
    // The store a view would give the picture to show it.
    PIX_STORE* made = nullptr;
    session_->newScratchStore(&made);
    ASSERT_NE(made, nullptr);
    std::unique_ptr<PIX_STORE> display(made);
    display->createBlank(6, 4, RGBA8, 0, 0, 0);
    VL_PATH vtl(pathText("movie.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = FALSE;
    picture.create(movie.get(), FALSE, &ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    ASSERT_EQ(picture.viewImportFile(), movie.get());
    MPEG_RASTER_FILE* kept = movie.release();
    EXPECT_EQ(kept->viewOwnerPicture(), &picture);
    const BBOX first(0, 0, 0, 0);
    EXPECT_EQ(pixelsOf(picture.viewFullStore(), RGBA8, first), (std::vector<u8>{255, 200, 100, 0}));
    picture.setDisplayStore(display.get());
    picture.moveToMovieTime(0.4);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(display.get(), RGBA8, first), (std::vector<u8>{255, 204, 104, 4}));
    picture.setDisplayStore(nullptr);
}

// ---- path resources through a picture --------------------------------------------------------

TEST_F(ForeignReaderTest, LensOutlinesWrittenAsPathsReadBackWithinTheFractionStep) {
    const std::uint32_t w = 300, h = 200;
    const std::string png = pathText("paths.png");
    writePng(png, w, h, randomRgb(std::size_t{w} * h, 8));
    // The file's path resource: a curve loop, turned into a lens named
    // after it when the picture is made.
    auto loops = std::make_unique<LOOP_LIST>();
    const FLOAT_POINT through[] = {{30.5f, 20.25f}, {250, 40}, {200, 180}, {40, 150.75f}};
    loops->addLoop(new LOOP(through, 4));
    std::vector<char> block;
    encodePSPathResource(loops.get(), 2000, "Outline", w, h, FALSE, &block);
    VL_PATH path(png.c_str());
    FOREIGN_RASTER_FILE file(&path, 0.0, 0, 0);
    VL_PATH vtl(pathText("paths.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = FALSE;
    file.openWithFeedback(&ok);
    ASSERT_NO_FAILURE();
    file._readPSResources(block.data(), static_cast<std::int64_t>(block.size()));
    ASSERT_NO_FAILURE();
    picture.create(&file, FALSE, &ok);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(ok);
    // The regions went to the picture as lenses.
    EXPECT_EQ(file.viewPathRegions(), nullptr);
    LENS_LIST* lenses = nullptr;
    picture.viewLensList(&lenses);
    ASSERT_NE(lenses, nullptr);
    ASSERT_EQ(lenses->viewCount(), 1);
    LENS* lens = nullptr;
    Boolean found = FALSE;
    lenses->viewFirst(&lens, &found);
    ASSERT_TRUE(found);
    ASSERT_NE(lens, nullptr);
    EXPECT_STREQ(lens->viewName(), "Outline");

    // Written from the lens, read back.
    const std::string out_path = pathText("written.bin");
    writeFileBytes(out_path, "");
    VL_PATH out_vl(out_path.c_str());
    FOREIGN_RASTER_FILE out(&out_vl, 0.0, 0, 0);
    const std::int64_t written = out.writePSPaths(0, &picture, FALSE, w, h, 0);
    ASSERT_NO_FAILURE();
    out.close();
    const std::string bytes = readFileBytes(out_path);
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), written);
    ASSERT_GT(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("8BIM\x07\xD0", 6));
    EXPECT_EQ(bytes.substr(6, 8), std::string("\7Outline", 8));
    std::unique_ptr<LOOP_LIST> back(decodePSPathRecords(bytes.data() + 18, std::int64_t(bytes.size()) - 18, w, h));
    ASSERT_NO_FAILURE();
    ASSERT_NE(back, nullptr);
    SHAPE_SET_CAL outline;
    outline.setShapeByALens(lens);
    ASSERT_NO_FAILURE();
    ASSERT_NE(outline.viewLoops(), nullptr);
    const std::vector<LOOP*> want = outline.viewLoops()->loops(), got = back->loops();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t l = 0; l < want.size(); ++l) {
        ASSERT_EQ(got[l]->viewNumOfElmts(), want[l]->viewNumOfElmts());
        for (std::int32_t e = 0; e < want[l]->viewNumOfElmts(); ++e) {
            FLOAT_POINT a[4], b[4];
            want[l]->viewElmtAt(e)->viewControlPts(a);
            got[l]->viewElmtAt(e)->viewControlPts(b);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(b[k].x, a[k].x, 4.0 / 16777215.0 * w) << l << " " << e << " " << k;
                EXPECT_NEAR(b[k].y, a[k].y, 4.0 / 16777215.0 * h) << l << " " << e << " " << k;
            }
        }
    }
    // No lens selected: mode 1 writes nothing.
    EXPECT_EQ(out.writePSPaths(0, &picture, FALSE, w, h, 1), 0);
    ASSERT_NO_FAILURE();
}

}  // namespace
