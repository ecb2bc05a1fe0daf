// The player over a movie made by ffmpeg: loading without playing, the play
// states, the frame at a position against FFmpeg's own decode, and a
// selection that ends the play.
#include "moviemaker/controls/media_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/media_fixtures.h"

namespace {

namespace mf = media_fixtures;

// The shown frame as top-down BGR bytes, as ffmpeg writes them.
std::string bgrOf(const QImage& image) {
    std::string out;
    out.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3);
    // Rows are packed without padding and pixel() gives the colour whatever the image's format, so
    // the result can be compared byte for byte with one frame of the decode.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.push_back(static_cast<char>(qBlue(p)));
            out.push_back(static_cast<char>(qGreen(p)));
            out.push_back(static_cast<char>(qRed(p)));
        }
    return out;
}

TEST(MediaPlayerTest, StatesPositionsAndSelection) {
    const std::string movie = mf::mjpegAvi();  // 640 x 480, 10 frames a second, 3 s
    CMediaPlayer2 player;
    player.resize(348, 263);
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_NO_FILE);
    // A file that is not there leaves the player without one, and Play then has no effect.
    player.SetFileName((mf::folder() / "none.avi").string());
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_NO_FILE);
    player.Play();
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_NO_FILE);

    // With 23 off, loading shows the first frame and stays stopped; the end of this test turns it
    // on and loading plays at once.
    player.SetProperty23(false);
    player.SetFileName(movie);
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_STOPPED);
    EXPECT_NEAR(player.GetDuration(), 3.0, 0.05);
    EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 0.0);
    ASSERT_EQ(player.viewFrame().size(), QSize(640, 480));

    const std::string all = mf::decodeBgr(movie);
    const std::size_t frame_bytes = 640u * 480u * 3u;
    // Frame 20 is the last one compared below, so 21 whole frames of 921,600 bytes are needed
    // before substr can be relied on.
    ASSERT_GE(all.size(), frame_bytes * 21);
    EXPECT_EQ(bgrOf(player.viewFrame()), all.substr(0, frame_bytes));
    player.SetCurrentPosition(2.0);
    EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 2.0);
    // At 10 frames a second, 2.0 s is frame 20.
    EXPECT_EQ(bgrOf(player.viewFrame()), all.substr(frame_bytes * 20, frame_bytes));
    player.SetCurrentPosition(0.55);  // back: the frame at or after it
    // Frame 5 stands at 0.5 s and frame 6 at 0.6 s, so 0.55 s shows frame 6.
    EXPECT_EQ(bgrOf(player.viewFrame()), all.substr(frame_bytes * 6, frame_bytes));

    player.Play();
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_PLAYING);
    // Time is moved on by hand, so the position is exactly 0.55 + 0.5 = 1.05 within rounding.
    player.Advance(0.5);
    EXPECT_NEAR(player.GetCurrentPosition(), 1.05, 1e-9);
    player.Pause();
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_PAUSED);
    player.Advance(0.5);  // paused: the clock does not move it
    EXPECT_NEAR(player.GetCurrentPosition(), 1.05, 1e-9);
    player.Play();
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_PLAYING);
    EXPECT_NEAR(player.GetCurrentPosition(), 1.05, 1e-9);  // on from the pause
    // Unlike Pause, Stop gives up the position and goes back to the start.
    player.Stop();
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_STOPPED);
    EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 0.0);

    // A selection of 1.0 to 2.0: playing starts at 1.0 and stops at 2.0.
    player.SetProperty15(1.0);
    player.SetProperty16(2.0);
    EXPECT_DOUBLE_EQ(player.GetProperty15(), 1.0);
    // The position was 0.0 after Stop, so Play itself has to jump to the selection's start.
    player.Play();
    EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 1.0);
    EXPECT_EQ(bgrOf(player.viewFrame()), all.substr(frame_bytes * 10, frame_bytes));
    // The first step reaches 1.6, still inside the selection. The second would reach 2.2, so the
    // player stops and the position is held at 2.0, with frame 20 in view.
    player.Advance(0.6);
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_PLAYING);
    player.Advance(0.6);
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_STOPPED);
    EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 2.0);
    EXPECT_EQ(bgrOf(player.viewFrame()), all.substr(frame_bytes * 20, frame_bytes));

    // Loading with 23 set plays at once; "" unloads.
    player.SetProperty15(-1.0);
    player.SetProperty16(-1.0);
    player.SetProperty23(true);
    player.SetFileName(movie);
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_PLAYING);
    player.SetFileName("");
    EXPECT_EQ(player.GetPlayState(), CMediaPlayer2::STATE_NO_FILE);
    EXPECT_TRUE(player.viewFrame().isNull());
}

// Root mean square of signed 16-bit samples, or 0.0 when there are none. skip_bytes must be even
// and no larger than pcm, since the subtraction is unsigned and would wrap.
double rmsOf(const std::string& pcm, std::size_t skip_bytes = 0) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data() + skip_bytes);
    const std::size_t count = (pcm.size() - skip_bytes) / 2;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

TEST(MediaPlayerTest, TheSelectionsSoundPlaysAtTheVolume) {
    const std::string movie = mf::mjpegAvi();  // a 440 Hz tone at 22,050 Hz, mono
    const std::string heard = (mf::folder() / "heard.wav").string();
    const char* old = std::getenv("GLIMMORA_AUDIO_OUTPUT");
    // The value is copied because the pointer from getenv may no longer hold after setenv changes
    // the same variable.
    const std::string kept = old ? old : "";
    ::setenv("GLIMMORA_AUDIO_OUTPUT", ("file:" + heard).c_str(), 1);
    {
        // The player lives in a block of its own, so it is destroyed before the variable is
        // restored and the written sound is read back.
        CMediaPlayer2 player;
        player.SetProperty23(false);
        player.SetFileName(movie);
        player.SetProperty15(1.0);
        player.SetProperty16(1.5);
        // 500 halves the amplitude: the level played is expected at 0.5 of the source's.
        player.SetProperty1030(500);
        player.Play();
        // The selection's sound has to run to its end before Stop, as its full length is measured
        // below.
        player.WaitForSound();
        player.Stop();
    }
    if (old) ::setenv("GLIMMORA_AUDIO_OUTPUT", kept.c_str(), 1);
    else ::unsetenv("GLIMMORA_AUDIO_OUTPUT");
    // Both sounds are turned into bare 16-bit samples, so the WAV header counts neither in the
    // length nor in the level.
    const std::string played = mf::run("ffmpeg -nostdin -loglevel error -i " + mf::quoted(heard) + " -f s16le -");
    const std::string source = mf::run("ffmpeg -nostdin -loglevel error -ss 1.0 -t 0.5 -i " + mf::quoted(movie) +
                                       " -vn -f s16le -");
    // Half a second of mono is 0.5 * 22050 * 2 = 22,050 bytes, give or take 1024 samples of 2
    // bytes.
    EXPECT_NEAR(static_cast<double>(played.size()), 0.5 * 22050 * 2, 2.0 * 1024);
    // A nearly silent source would let a silent output pass the comparison below, whose tolerance
    // shrinks with the source.
    ASSERT_GT(rmsOf(source), 1000.0);
    EXPECT_NEAR(rmsOf(played), 0.5 * rmsOf(source), 0.05 * rmsOf(source));
}

TEST(MediaPlayerTest, DisplaySizeOwnOrFitted) {
    CMediaPlayer2 player;
    player.resize(348, 263);
    player.SetProperty23(false);
    player.SetProperty1017(false);
    player.SetFileName(mf::sized(160, 120));
    player.SetProperty1032(0);
    // Own size, centred: (348 - 160) / 2 = 94 and (263 - 120) / 2 = 71, the half pixel cut off.
    EXPECT_EQ(player.viewFrameRect(), QRect(94, 71, 160, 120));
    player.SetProperty1032(1);
    // The width decides the scale: 348 / 160 = 2.175, which makes the height 120 * 2.175 = 261 and
    // leaves 1 pixel above.
    EXPECT_EQ(player.viewFrameRect(), QRect(0, 1, 348, 261));
    player.SetProperty1030(1000);
    EXPECT_EQ(player.GetProperty1030(), 1000);
}

}  // namespace
