// The engine reads a movie through Plover as the program installs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsmedia/plover/plover_frame_source.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/raster/mpeg_raster_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/media_fixtures.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

namespace mf = media_fixtures;

// A movie is opened through the engine with Plover as the session's frame source, and its pixels
// are compared with ffmpeg's decoding of the same file. The session keeps only a pointer to
// source_, so SetUp installs it once the base class has made the session, and TearDown takes it
// away while both still exist. The test goes in twice: through the file dispatch for the first
// frame, then through a reader built for a given time.
class PloverEngineTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMovieFrameSource(&source_);
    }
    void TearDown() override {
        session_->setMovieFrameSource(nullptr);
        SessionScratchTest::TearDown();
    }
    dsmedia::plover::PloverFrameSource source_;
};

// ARGB pixels against ffmpeg's BGR24 frame: the count that differ.
std::size_t differingPixels(const std::vector<std::uint8_t>& argb, const std::string& bgr) {
    // The count comes from bgr, so argb must hold 4 bytes for every 3 of bgr.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < bgr.size() / 3; ++i) {
        const std::uint8_t* p = argb.data() + i * 4;
        const auto* q = reinterpret_cast<const std::uint8_t*>(bgr.data() + i * 3);
        // Alpha comes first and must be opaque; the colours run the other way round in bgr, so red
        // is q[2].
        if (p[0] != 255 || p[1] != q[2] || p[2] != q[1] || p[3] != q[0]) ++differing;
    }
    return differing;
}

TEST_F(PloverEngineTest, TheMovieOpensThroughTheDispatchAndShowsFfmpegsFrames) {
    const std::string path = mf::mjpegAvi();
    const std::string decoded = mf::decodeBgr(path);
    const std::size_t frame_bytes = 640 * 480 * 3;
    ASSERT_EQ(decoded.size(), 30 * frame_bytes);
    PICTURE* picture = nullptr;
    theCustomFileSelect().open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    // The cast shows which reader the dispatch picked.
    auto* movie = dynamic_cast<MPEG_RASTER_FILE*>(picture->viewImportFile());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->isMovie(), TRUE);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pixels = pixelsOf(picture->viewFullStore(), RGBA8, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(differingPixels(pixels, decoded.substr(0, frame_bytes)), 0u);
    // The session and its cache must let go of the picture before it is deleted, or they would
    // keep a dangling pointer.
    session_->setCurrentPicture(nullptr);
    PICTURE_CACHE* cache = nullptr;
    session_->viewPictureCache(&cache);
    if (cache) cache->remove(picture);
    delete picture;
    theCustomFileSelect().reset();

    // The movie reader at 1.2 s: frames every 0.1 s, so the thirteenth.
    VL_PATH movie_path(path.c_str());
    MPEG_RASTER_FILE at(&movie_path, 1.2);
    ASSERT_EQ(at.isMovie(), TRUE);
    std::uint32_t fw = 0, fh = 0;
    at.viewSize(&fw, &fh);
    ASSERT_EQ(fw, 640u);
    at.setTargetType(RGBA8);
    // One tile as large as the frame makes viewFirst deliver the whole image in one call.
    at.setTiling(fw, fh, nullptr, nullptr);
    std::vector<std::uint8_t> image(std::size_t{fw} * fh * 4);
    Boolean last = FALSE;
    at.viewFirst(reinterpret_cast<char*>(image.data()), &last);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(differingPixels(image, decoded.substr(12 * frame_bytes, frame_bytes)), 0u);
    // Neighbouring frames must differ, or the match above could not rule out a reader that is one
    // frame off.
    EXPECT_NE(differingPixels(image, decoded.substr(11 * frame_bytes, frame_bytes)), 0u);
    EXPECT_NEAR(at.viewSampleTime(), 1.2, 1e-9);
}

}  // namespace
