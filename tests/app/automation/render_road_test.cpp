// The movie maker's render road over the program's own host: effects placed
// from animation libraries made through the engine, rendered by the engine
// into the render page's temporary clips, and the movie built by Kestrels
// from them; files probed and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "moviemaker/controls/media_player.h"
#include "moviemaker/controls/render_controls.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/render_view.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/message_box.h"
#include "support/media_fixtures.h"
#include "support/ui/program_test.h"

namespace {

namespace mf = media_fixtures;
using namespace uitest;
using moviemaker::CZephyraDoc;

// Gives the render tests a started program, a scratch folder and helpers that make their inputs. A
// test builds libraries with makeEffectLibrary, puts clips into a document with clip, places
// effects on them, then hands the document to a render page kept in page_ and pumps events through
// waitIdle until the movie is built. The results are judged from the page's queue of segments and
// from the finished movie, whose pictures are compared frame by frame and whose sound is measured
// by toneLevel and rms. Message boxes are caught by a hook, so an error shows up as text in
// shown_.
class RenderRoadTest : public WholeProgramTest {
protected:
    // A failed ASSERT here ends SetUp and the test body is skipped, but TearDown still runs, so it
    // has to cope with a page_ that was never made.
    void SetUp() override {
        // Set before startProgram, so the name is in place for whatever the program does with the
        // library while starting.
        moviemaker::CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
        ASSERT_TRUE(startProgram());
        // Read only after startProgram has succeeded; the fixture borrows this pointer and does
        // not own it.
        host_ = g_pBackDoor;
        ASSERT_NE(host_, nullptr);
        // Answers each box with OK at once, so that no box waits for a user while waitIdle is
        // pumping events, and keeps its text for the tests to check.
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
    }
    void TearDown() override {
        // The page goes first, while the program it works with is still running and the hook can
        // still take a box it might raise.
        page_.reset();
        // The hook captured this, so it must be gone before the fixture is destroyed.
        platform::ui::setMessageBoxHook(nullptr);
        WholeProgramTest::TearDown();
    }
    // Joins without adding a separator, so it relies on the folder's path ending in one.
    std::string path(const std::string& name) const { return folder_.path() + name; }

    // An animation library of key frames (one snapshot each, the in-between
    // counts given) whose frames 1 and 2 show source picture 1 in a lens.
    std::string makeEffectLibrary(const std::string& name, const std::vector<std::int32_t>& counts,
                                  std::int32_t width, std::int32_t height,
                                  const std::vector<std::int32_t>& sounds = {}, bool two_sources = false) {
        // Each pass of the loop changes the lenses first and takes the snapshot last, so a change
        // made at k is part of key frame Fk. With four counts, F0 is bare, F1 and F2 hold the
        // source lens, and F3 is bare again. The path returned is the one to give to AddEffect.
        const std::string text = path(name);
        VL_PATH file(text.c_str());
        auto library = std::make_unique<PICTURE>(&file, 0.0);
        library->create(width, height, RGBA8, 72.0f, nullptr);
        LENS* lens = nullptr;
        LENS* second = nullptr;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            // The second lens exists in F2 alone and shows source picture 2 in the right half: for
            // 160 by 120, from (80, 2) to (157, 117).
            if (k == 2 && two_sources) {
                library->addLens(REGION::create(RECTANGLE::create(LONG_POINT(width / 2, 2),
                                                                  LONG_POINT(width - 3, height - 3)),
                                                "second"),
                                 &second);
                if (second) {
                    LENS_TRANSFORM_EFFECT_OP op;
                    op.setSrcPicture(2);
                    second->addOp(&op, nullptr, nullptr, library.get());
                    library->noteLensAdded(second);
                    library->softCommit();
                }
            }
            // Inset from the picture's edges: for 160 by 120 the lens runs from (2, 2) to (157,
            // 117).
            if (k == 1) {
                library->addLens(REGION::create(RECTANGLE::create(LONG_POINT(2, 2), LONG_POINT(width - 3, height - 3)),
                                                "source"),
                                 &lens);
                if (lens) {
                    LENS_TRANSFORM_EFFECT_OP op;
                    op.setSrcPicture(1);
                    lens->addOp(&op, nullptr, nullptr, library.get());
                    library->noteLensAdded(lens);
                    library->softCommit();
                }
            }
            // Needs a fourth key frame; with three counts or fewer the lenses stay to the end of
            // the library.
            if (k == 3 && lens) {
                library->removeLens(lens);
                if (second) library->removeLens(second);
                library->softCommit();
            }
            const std::string frame = "F" + std::to_string(k);
            library->revertToCurrent(TRUE);
            library->snapshot(frame.c_str());
            // The count belongs to the gap after its key frame. With 10 on F0, F1 is frame 11 of
            // the animation, which is 1.1 s at 10 frames a second.
            library->setCkptValue(frame.c_str(), counts[k]);
            // A sounds list shorter than counts is allowed; the key frames beyond its end get 0.
            library->setSoundIndex(frame.c_str(), k < sounds.size() ? sounds[k] : 0);
            library->revertToCurrent(TRUE);
        }
        library->close(FALSE);
        // Checked after close, so that a failure in any step above, closing included, is reported
        // here; the status is then cleared so that it is not blamed on the test's later calls.
        EXPECT_FALSE(statusFailed()) << statusMessage();
        clearError();
        return text;
    }
    // Appends a clip without opening its file, so the caller must give the true size, length and
    // rate. The record has its own heap allocation, so the returned reference stays good when more
    // clips are added.
    CMovieRecord& clip(CZephyraDoc& doc, int kind, const std::string& file, int w, int h, double length,
                                   double rate) {
        auto record = std::make_unique<CMovieRecord>();
        record->kind = kind;
        record->path = file;
        record->width = w;
        record->height = h;
        // Both lengths start equal, as for a clip that has not been altered since it was added.
        record->length = record->baseLength = length;
        record->frameRate = rate;
        doc.project().clips.push_back(std::move(record));
        return *doc.project().clips.back();
    }
    // Needs page_ to be set. Returns false after two minutes instead of hanging, and the callers
    // assert on the result because nothing after it makes sense on an unfinished render.
    bool waitIdle() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // All three must hold in the same pass: the page's stage, its own busy state and the
            // idle state shared by the views.
            if (page_->viewStage() == CRenderView::STAGE_IDLE && !page_->viewBusy() && CZephyraView::IsPageIdle())
                return true;
        }
        return false;
    }

    TempFolder folder_;
    HOST_SERVICES* host_ = nullptr;
    std::vector<std::string> shown_;
    // Kept in the fixture and not in the test body, because waitIdle polls it and TearDown has to
    // destroy it at a set point.
    std::unique_ptr<CRenderView> page_;
};


// The power of one frequency in a stretch of mono samples (Goertzel).
double toneLevel(const std::string& pcm, double from, double to, double hz) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data());
    const std::size_t count = pcm.size() / 2;
    const auto first = static_cast<std::size_t>(from * 22050.0);
    const std::size_t last = std::min(count, static_cast<std::size_t>(to * 22050.0));
    // A stretch that is empty or lies past the end of the sound counts as silence, which also
    // avoids dividing by zero.
    if (last <= first) return 0.0;
    const double w = 2.0 * 3.14159265358979 * hz / 22050.0;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        // The resonator at hz: only the last two states are kept, and energy at that frequency
        // builds up in them from sample to sample.
        const double s0 = samples[i] / 32768.0 + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude comes straight from the two final states, so no phase is needed.
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return std::sqrt(power) / static_cast<double>(last - first);
}
// Overall loudness whatever the frequency, over the same kind of stretch as toneLevel. It stays in
// raw sample units, up to 32768, so it is fit for ratios between stretches but not for comparison
// with toneLevel.
double rms(const std::string& pcm, double from, double to) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data());
    const std::size_t count = pcm.size() / 2;
    const auto first = static_cast<std::size_t>(from * 22050.0);
    const std::size_t last = std::min(count, static_cast<std::size_t>(to * 22050.0));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// Checks the timing arithmetic alone, without rendering: the effect's length must agree with what
// the host reports for the library, and the clip must go on where the effect stopped using it.
TEST_F(RenderRoadTest, PlacementReadsTheLibraryThroughTheHost) {
    const std::string library = makeEffectLibrary("open.PAL", {10, -1, 4, 0}, 40, 30);
    CZephyraDoc doc;
    // The test makes no such file; placement has to work from the record's numbers.
    CMovieRecord& movie = clip(doc, CMovieRecord::MOVIE, "/clips/a.avi", 160, 120, 10.0, 10.0);
    double total = 0.0, key = 0.0;
    // The host's own answer is the yardstick for the duration that AddEffect stores.
    ASSERT_EQ(host_->table->GetAnimLibDuration(host_, library.c_str(), 10.0, &total, &key), 0);
    ASSERT_EQ(doc.AddEffect(0, 0, library.c_str(), moviemaker::EFFECT_OPENING), 1);
    const CEffectRecord& e = movie.effects[0];
    ASSERT_NE(e.sources[0], nullptr);
    // Source 0 from frame 1 to 2: 1.1 s to 2.3 s at 10 a second.
    EXPECT_NEAR(e.span, 1.2, 1e-5);
    EXPECT_DOUBLE_EQ(e.duration, total);
    EXPECT_DOUBLE_EQ(e.start, 0.0);
    // The caller owns each segment returned, hence the unique_ptr; the previous one is passed in
    // to get the next, and null marks the end.
    std::unique_ptr<moviemaker::CRenderSegment> first(doc.GetFirstSegment());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags, 11u);
    EXPECT_NEAR(first->mediaEnd, total, 1e-9);
    std::unique_ptr<moviemaker::CRenderSegment> second(doc.GetNextSegment(first.get()));
    ASSERT_NE(second, nullptr);
    // The effect has shown the clip's first 1.2 s inside its lens, so the plain stretch runs from
    // 1.2 s to 10 s and no picture is played twice.
    EXPECT_NEAR(second->mediaStart, 1.2, 1e-5);
    EXPECT_DOUBLE_EQ(second->mediaEnd, 10.0);
    EXPECT_EQ(doc.GetNextSegment(second.get()), nullptr);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(RenderRoadTest, EffectsRenderIntoTheirTemporaryClipsAndTheMovie) {
    // Sound 5 cued on the first key frame.
    const std::string library = makeEffectLibrary("scene.PAL", {10, -1, 4, 0}, 160, 120, {5, 0, 0, 0});
    // Red follows the column, green the row and blue the time, so a frame tells both its place and
    // its moment. Blue climbs 40 levels a second and reaches 196 in the last frame, so nothing is
    // clipped.
    const std::string movie_clip =
        mf::make("tone5.avi", "-f lavfi -i color=c=blue:s=160x120:r=10:d=5 "
                              "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=5 "
                              "-vf geq=r='X':g='Y*2':b='T*40' -c:v mjpeg -q:v 2 -c:a pcm_s16le");
    const std::string gradient = mf::make("road_gradient.png", "-f lavfi -i color=c=black:s=160x120 -vf "
                                                               "geq=r='X':g='Y+50':b='128+X/4' -frames:v 1");
    CZephyraDoc doc;
    clip(doc, CMovieRecord::MOVIE, movie_clip, 160, 120, 5.0, 10.0);
    clip(doc, CMovieRecord::STILL, gradient, 160, 120, 3.0, 0.0);
    clip(doc, CMovieRecord::STILL, gradient, 160, 120, 4.0, 0.0);
    // The arguments are clip index, slot, library and kind. The opening sits in slot 0 of the
    // first clip and the scene effect in slot 1 of the third.
    ASSERT_EQ(doc.AddEffect(0, 0, library.c_str(), moviemaker::EFFECT_OPENING), 1);
    ASSERT_EQ(doc.AddEffect(2, 1, library.c_str(), moviemaker::EFFECT_SCENE), 1);
    EXPECT_EQ(doc.CountEffects(), 2);

    // Effect sound 5: a 2 kHz beep of half a second, listed in the host's
    // sound index file under the sound-clip folder's "Effect Sound".
    char index_file[260] = {}, sound_folder[260] = {};
    ASSERT_EQ(host_->table->GetSoundIndexFile(host_, index_file, sizeof index_file), 0);
    ASSERT_EQ(host_->table->GetSoundClipDir(host_, sound_folder, sizeof sound_folder), 0);
    // Neither ffmpeg nor ofstream creates missing folders, so both folders must exist before the
    // files are written.
    std::filesystem::create_directories(std::string(sound_folder) + "/Effect Sound");
    std::filesystem::create_directories(std::filesystem::path(index_file).parent_path());
    mf::run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=2000:sample_rate=22050:duration=0.5 "
            "-c:a pcm_s16le " + mf::quoted(std::string(sound_folder) + "/Effect Sound/beep.wav"));
    // The unnamed stream closes at the end of this statement, so the line is on disk before
    // rendering starts.
    std::ofstream(index_file) << "0005 beep.wav\n";

    moviemaker::ZephyraPreferences prefs;
    // With this setting the AVI pass is expected to come out as rawvideo, while the ASF pass is
    // msmpeg4v3.
    prefs.aviComp = 3;
    prefs.soundBandWidth = 22050;
    page_ = std::make_unique<CRenderView>();
    page_->UsePreferences(&prefs);
    page_->setDocument(&doc);
    page_->show();
    // One page renders both movies in turn. The worker and step counts are expected to be the same
    // in the second pass, so they have to start afresh with each render.
    for (const char* extension : {"avi", "asf"}) {
        SCOPED_TRACE(extension);
        const bool asf = std::string(extension) == "asf";
        const std::string movie = path(std::string("road.") + extension);
        page_->StartRender(movie);
        ASSERT_TRUE(waitIdle());
        // The streamed part is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(shown_.empty()) << shown_.front();
        EXPECT_EQ(page_->viewBuildResult(), 0);
        EXPECT_EQ(page_->viewEffectWorkers(), 2);
        // Three steps (two effects and the build), all filled.
        EXPECT_EQ(page_->viewProgressBar()->viewSteps(), 3);
        EXPECT_EQ(page_->viewProgressBar()->viewFillWidth(), 312);
        const std::string& temp = page_->viewTemporaryFolder();
        // An effect's clip is numbered by clip index times 65536 plus slot: clip 2, slot 1 gives
        // 131072 + 1 = 131073. A still's bitmap carries the plain clip index.
        for (const char* name : {"temp0.avi", "temp131073.avi", "temp1.bmp", "temp2.bmp"})
            EXPECT_TRUE(std::filesystem::exists(temp + name)) << name;
        EXPECT_EQ(mf::probe(temp + "temp0.avi", "width"), "160");
        int w = 0, h = 0;
        ASSERT_TRUE(doc.GetMovieSize(w, h));
        EXPECT_EQ(mf::probe(movie, "codec_name"), asf ? "msmpeg4v3" : "rawvideo");
        EXPECT_EQ(mf::probe(movie, "width"), std::to_string(w));
        EXPECT_EQ(mf::probe(movie, "height"), std::to_string(h));
        EXPECT_NEAR(mf::probeNumber(movie, "avg_frame_rate"), 10.0, 1e-6);
        // The last segment's end is the movie's length, so at 10 frames a second the frame count
        // must be within one of ten times that.
        const double movie_end = page_->viewQueue().back()->outputEnd;
        EXPECT_NEAR(static_cast<double>(mf::frameTimes(movie).size()), movie_end * 10.0, 1.0);
        // The middle of each segment: effect frames as the temporary clips
        // hold them, the clip's as FFmpeg decodes it, the stills' pictures.
        const std::string frames = mf::decodeBgr(movie);
        const std::size_t bytes = 160u * 120u * 3u;
        int compared = 0;
        for (const auto& s : page_->viewQueue()) {
            // Segments that carry only sound have no frame to compare.
            if (!(s->flags & moviemaker::SEGMENT_PICTURES)) continue;
            const double middle = (s->outputStart + s->outputEnd) / 2.0;
            // A segment from 2.0 s to 3.0 s has its middle at 2.5 s, which is frame 25, so the
            // movie must hold at least 26 frames.
            const auto n = static_cast<std::size_t>(middle * 10.0);
            ASSERT_GE(frames.size(), bytes * (n + 1));
            const std::string shown = frames.substr(bytes * n, bytes);
            const std::string source = mf::decodeBgr(s->renderPath);
            // Turns the moment in the movie into a moment in the segment's own source, by carrying
            // the distance from the segment's start over to its media start.
            const double media = s->GetMovieMediaStart() + (middle - s->outputStart);
            // A plain still decodes to a single picture, so its frame is 0 at any time. An effect
            // on a still has a slot of 0 or more and plays a temporary clip, so it is indexed by
            // time like a movie.
            const std::size_t m =
                s->kind == CMovieRecord::STILL && s->slot < 0 ? 0 : static_cast<std::size_t>(media * 10.0);
            ASSERT_GE(source.size(), bytes * (m + 1)) << s->renderPath;
            // The msmpeg4v3 coding is lossy, so ASF gets the lower limit, as effects do. Even 30
            // dB tells moments apart: in the tone clip, a frame one second off differs by 40
            // levels in blue, which alone brings the match down to about 21 dB.
            const double limit = asf || s->slot >= 0 ? 30.0 : 40.0;
            EXPECT_GE(mf::psnr(shown, source.substr(bytes * m, bytes)), limit)
                << "clip " << s->clipIndex << " slot " << s->slot << " at " << middle;
            ++compared;
        }
        // The cue of each effect segment: sound 5 on its first frame.
        for (const auto& s : page_->viewQueue()) {
            if (!s->IsEffect()) continue;
            EXPECT_GT(s->frameCount, 0);
            EXPECT_EQ(s->cues, (std::vector<std::int32_t>{5})) << "clip " << s->clipIndex;
        }
        EXPECT_EQ(compared, 6);  // the opening effect, the clip after it, a still, the third still around its effect
        // The beep at each effect's cue (its first frame), not elsewhere.
        const std::string pcm = mf::run("ffmpeg -nostdin -loglevel error -i " + mf::quoted(movie) +
                                        " -vn -ac 1 -ar 22050 -f s16le -");
        // The opening's half-second beep is over by 1.0 s and the next effect belongs to the third
        // clip, so this stretch gives the background level at 2 kHz.
        const double quiet = toneLevel(pcm, 1.0, 1.4, 2000.0);
        for (const auto& s : page_->viewQueue()) {
            if (!s->IsEffect()) continue;
            // Stays 0.05 s inside the half-second beep at both ends, so a small shift in timing
            // does not spoil the measurement.
            const double beep = toneLevel(pcm, s->outputStart + 0.05, s->outputStart + 0.45, 2000.0);
            EXPECT_GT(beep, 10.0 * quiet) << "clip " << s->clipIndex << ": " << beep << " / " << quiet;
        }
        // Once built, the movie is the file loaded in the page's player.
        EXPECT_EQ(page_->viewPlayer()->GetFileName(), movie);
    }
}


// Covers what needs two clips or the whole movie: a transition shared by neighbours, an ending,
// and music under everything. The clip's tone is 440 Hz and the music's 1200 Hz, so toneLevel can
// follow each through the mixed sound.
TEST_F(RenderRoadTest, ATransitionAnEndingAndLoopingMusic) {
    const std::string opening = makeEffectLibrary("open2.PAL", {10, -1, 4, 0}, 160, 120);
    // With 10 frames between F1 and F2, the second source comes in at frame 22, or 2.2 s at 10
    // frames a second.
    const std::string cross = makeEffectLibrary("cross.PAL", {10, 10, 4, 0}, 160, 120, {}, true);
    const std::string movie_clip =
        mf::make("tone5.avi", "-f lavfi -i color=c=blue:s=160x120:r=10:d=5 "
                              "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=5 "
                              "-vf geq=r='X':g='Y*2':b='T*40' -c:v mjpeg -q:v 2 -c:a pcm_s16le");
    const std::string gradient = mf::make("road_gradient.png", "-f lavfi -i color=c=black:s=160x120 -vf "
                                                               "geq=r='X':g='Y+50':b='128+X/4' -frames:v 1");
    // Only two seconds long, so finding its tone near the movie's end shows that it was repeated.
    const std::string music = mf::make("music2.wav", "-f lavfi -i sine=frequency=1200:sample_rate=22050:duration=2 "
                                                     "-c:a pcm_s16le");
    CZephyraDoc doc;
    clip(doc, CMovieRecord::STILL, gradient, 160, 120, 2.0, 0.0);
    clip(doc, CMovieRecord::MOVIE, movie_clip, 160, 120, 5.0, 10.0);
    clip(doc, CMovieRecord::STILL, gradient, 160, 120, 3.0, 0.0);
    ASSERT_EQ(doc.AddEffect(0, 0, opening.c_str(), moviemaker::EFFECT_OPENING), 1);
    ASSERT_EQ(doc.AddEffect(0, 2, cross.c_str(), moviemaker::EFFECT_TRANSITION), 1);
    // Placing the transition in slot 2 of the first clip must also fill slot 0 of the second,
    // which is the same transition seen from the other side.
    ASSERT_EQ(doc.GetClip(1)->effects[0].type, moviemaker::EFFECT_TRANSITION);
    ASSERT_EQ(doc.AddEffect(2, 2, opening.c_str(), moviemaker::EFFECT_ENDING), 1);
    doc.SetMusicPath(music.c_str());
    doc.SetMusicVolume(1.0f);

    moviemaker::ZephyraPreferences prefs;
    prefs.aviComp = 3;
    prefs.soundBandWidth = 22050;
    page_ = std::make_unique<CRenderView>();
    page_->UsePreferences(&prefs);
    page_->setDocument(&doc);
    page_->show();
    const std::string movie = path("transition.avi");
    page_->StartRender(movie);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    ASSERT_EQ(page_->viewBuildResult(), 0);
    // Four slots are filled but the transition is rendered once, so there are three workers.
    EXPECT_EQ(page_->viewEffectWorkers(), 3);
    const std::string& temp = page_->viewTemporaryFolder();
    // The transition's pictures are in temp2.avi, for clip 0, slot 2; the ending is 2 * 65536 + 2
    // = 131074.
    for (const char* name : {"temp0.avi", "temp2.avi", "temp131074.avi", "temp0.bmp", "temp2.bmp"})
        EXPECT_TRUE(std::filesystem::exists(temp + name)) << name;
    // The second clip's half of the transition: its sound only, in the
    // transition's time.
    const auto& queue = page_->viewQueue();
    // These point into the page's queue and hold only as long as it is not rebuilt by another
    // render.
    const moviemaker::CRenderSegment* transition = nullptr;
    const moviemaker::CRenderSegment* half = nullptr;
    const moviemaker::CRenderSegment* rest = nullptr;
    for (const auto& s : queue) {
        // A slot below 0 marks a clip's plain stretch; effects carry the number of their slot.
        if (s->clipIndex == 0 && s->slot == 2) transition = s.get();
        if (s->clipIndex == 1 && s->slot == 0) half = s.get();
        if (s->clipIndex == 1 && s->slot < 0) rest = s.get();
    }
    ASSERT_TRUE(transition && half && rest);
    EXPECT_EQ(half->flags, moviemaker::SEGMENT_SOUND);
    EXPECT_DOUBLE_EQ(half->outputStart, transition->outputStart);
    EXPECT_DOUBLE_EQ(half->outputEnd, transition->outputEnd);
    const double movie_end = queue.back()->outputEnd;
    EXPECT_NEAR(static_cast<double>(mf::frameTimes(movie).size()), movie_end * 10.0, 1.0);
    // Sound: the clip's tone in its own stretch, not in the last still's;
    // the music throughout, falling to silence in the last second.
    const std::string pcm = mf::run("ffmpeg -nostdin -loglevel error -i " + mf::quoted(movie) +
                                    " -vn -ac 1 -ar 22050 -f s16le -");
    ASSERT_GT(pcm.size(), static_cast<std::size_t>(movie_end * 22050.0));
    // Keeps 0.2 s away from both ends, so that the neighbouring segments do not enter the
    // measurement.
    const double clip_tone = toneLevel(pcm, rest->outputStart + 0.2, rest->outputEnd - 0.2, 440.0);
    const double still_tone = toneLevel(pcm, movie_end - 2.5, movie_end - 1.5, 440.0);
    EXPECT_GT(clip_tone, 10.0 * still_tone) << clip_tone << " / " << still_tone;
    // A level of 0.01 stands for a tone of about 0.02 of full scale. The stretch ends 1.5 s before
    // the movie does, ahead of the fade.
    EXPECT_GT(toneLevel(pcm, movie_end - 2.5, movie_end - 1.5, 1200.0), 0.01);
    // If the fade is even over the last second, the last 0.05 s plays at no more than 5 per cent
    // of the volume, well under the 20 per cent allowed.
    EXPECT_LT(rms(pcm, movie_end - 0.05, movie_end), 0.2 * rms(pcm, movie_end - 2.0, movie_end - 1.2));
}

}  // namespace
