// The render page over the real Kestrels: projects of stills rendered to
// AVI and ASF (files probed and decoded by ffmpeg), a stop during the
// build, a missing library, and what the clean-up keeps.
#include "moviemaker/pages/render_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/controls/media_player.h"
#include "moviemaker/controls/render_controls.h"
#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_box.h"
#include "moviemaker/controls/state_bitmap_button.h"
#include "support/file_test.h"
#include "support/loopback_server.h"
#include "support/media_fixtures.h"
#include "support/ui/ui_test.h"

namespace {

namespace mf = media_fixtures;
using namespace moviemaker;

// A global, because the host table holds plain function pointers that carry no test object with
// them.
std::string g_export_folder;

// The buffer must also hold the closing zero: a path of 20 characters needs a size of 21. A
// smaller one fails and leaves the buffer untouched.
std::int32_t exportFolderOf(HOST_SERVICES*, char* buffer, std::int32_t size) {
    if (static_cast<std::size_t>(size) < g_export_folder.size() + 1) return HOST_E_FAIL;
    std::memcpy(buffer, g_export_folder.c_str(), g_export_folder.size() + 1);
    return 0;
}

// A file that cannot be opened reads as an empty string, so compare it with known content to prove
// that it exists.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the render page against a host whose table the test fills in. Message boxes are recorded
// and answered with a preset answer, and the export folder lies inside the test's own temporary
// folder.
class RenderViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
        g_export_folder = folder_.path() + "Export Image";
        std::filesystem::create_directories(g_export_folder);
        // The one host service set for every test; the rest of the table stays null, and a test
        // that renders effects fills in more.
        table_.GetExportImageDir = exportFolderOf;
        host_.table = &table_;
        // The host pointer is shared by the whole process, so the former one is kept and put back
        // for later tests.
        saved_ = g_pBackDoor;
        g_pBackDoor = &host_;
        prefs_.aviComp = 3;  // uncompressed
        // The answer is read when a box appears, so a test can change it between two clicks.
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown_.push_back(call.text.toStdString());
            return answer_;
        });
    }
    void TearDown() override {
        // The page goes first, while the host and the message hook it may still use are in place.
        page_.reset();
        platform::ui::setMessageBoxHook(nullptr);
        g_pBackDoor = saved_;
        // Set again because one test points the name at a library that does not exist.
        CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    }
    void makePage() {
        page_ = std::make_unique<CRenderView>();
        page_->UsePreferences(&prefs_);
        page_->setDocument(&doc_);
        page_->show();
    }
    // Puts the record straight into the project without opening the file, so the size passed in
    // has to be the picture's real one.
    void still(const std::string& path, int w, int h, double length) {
        auto clip = std::make_unique<CMovieRecord>();
        clip->kind = CMovieRecord::STILL;
        clip->path = path;
        clip->width = w;
        clip->height = h;
        clip->length = clip->baseLength = length;
        doc_.project().clips.push_back(std::move(clip));
    }
    // Runs the event loop until the page is idle again (false after 60 s).
    bool waitIdle() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            // Handles events for up to 20 ms at a time, since the render's steps reach the page
            // through the event loop.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // All three must hold at once: no stage running, the page's busy mode off, and the
            // shared page state idle. Any of them alone could be true between two steps.
            if (page_->viewStage() == CRenderView::STAGE_IDLE && !page_->viewBusy() && CZephyraView::IsPageIdle())
                return true;
        }
        return false;
    }
    std::string temp(const std::string& name) const { return g_export_folder + "/" + name; }

    TempFolder folder_;
    HOST_SERVICE_TABLE table_{};
    HOST_SERVICES host_;
    HOST_SERVICES* saved_ = nullptr;
    ZephyraPreferences prefs_;
    CZephyraDoc doc_;
    std::unique_ptr<CRenderView> page_;
    std::vector<std::string> shown_;
    int answer_ = platform::ui::MESSAGE_ANSWER_YES;
};

// Frame n of a movie as ffmpeg decodes it (top-down BGR).
std::string frameOf(const std::string& all, int n, int w, int h) {
    // At 200 x 150 a frame is 90000 bytes, so frame 10 starts at byte 900000. Unless the whole
    // frame is there the result is empty, and a short movie fails the comparison instead of
    // throwing.
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 3;
    return all.size() >= bytes * (n + 1) ? all.substr(bytes * n, bytes) : std::string();
}

TEST_F(RenderViewTest, StillsRenderToAviAndAsfFromTheirTemporaryPictures) {
    // Smooth gradients (the sharp test card loses 25 dB to the ASF's
    // half-size chroma alone).
    const std::string tall = mf::make("gradient.png", "-f lavfi -i color=c=black:s=200x150 -vf "
                                                      "geq=r='X':g='Y+50':b='128+X/4' -frames:v 1");
    const std::string wide = mf::make("wide.png", "-f lavfi -i color=c=black:s=240x100 -vf "
                                                  "geq=r='255-X':g='Y*2':b='90' -frames:v 1");
    // The lengths are chosen for 10 frames a second: 2.0 s gives 20 frames, 0.05 s is half a frame
    // and gives none, and 1.45 s is 14.5 frames and ends up as 15. Together that is the 35 frames
    // expected below.
    still(tall, 200, 150, 2.0);
    still(tall, 200, 150, 0.05);  // shorter than one frame: left out
    still(wide, 240, 100, 1.45);
    // This name also begins with "temp" but is not one of the render's own, so the clean-up must
    // match more than the prefix. The numbered file below is one that it should remove.
    std::ofstream(temp("template.png")) << "kept";
    std::ofstream(temp("temp9.avi")) << "an old render's";
    prefs_.bitrate = 1500000;
    makePage();
    // Both formats go through the same page, so the second round also shows that a render can
    // start while the first movie is playing and its temporary pictures are still there.
    for (const char* extension : {"avi", "asf"}) {
        SCOPED_TRACE(extension);
        const std::string movie = folder_.path() + "holiday." + extension;
        shown_.clear();
        page_->StartRender(movie);
        // The call returns with the work still ahead. These checks run before any event is
        // handled, so they see the page as the start leaves it.
        EXPECT_TRUE(page_->viewBusy());
        EXPECT_TRUE(page_->viewPreview()->isVisible());
        EXPECT_TRUE(page_->viewProgressBar()->isVisible());
        // No clip has an effect to render, so the build is the only step of the bar.
        EXPECT_EQ(page_->viewProgressBar()->viewSteps(), 1);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(shown_.empty()) << shown_.front();
        EXPECT_EQ(page_->viewBuildResult(), 0);
        EXPECT_EQ(page_->viewProgressBar()->viewFillWidth(), 312);  // the build's end fills the one step
        EXPECT_EQ(page_->viewTitle(), std::string("holiday.") + extension);
        EXPECT_EQ(page_->viewEffectWorkers(), 0);
        // The still that is too short keeps its queue entry and its picture and is left out only
        // of the movie. That is why the third still's picture is temp2 and not temp1.
        ASSERT_EQ(page_->viewQueue().size(), 3u);
        // One picture per still, of the movie's size; the user's file stays.
        for (const char* name : {"temp0.bmp", "temp1.bmp", "temp2.bmp"}) {
            EXPECT_TRUE(std::filesystem::exists(temp(name))) << name;
            // Every picture has the movie's size, also the one made from the 240 x 100 still.
            EXPECT_EQ(mf::probe(temp(name), "width"), "200");
            EXPECT_EQ(mf::probe(temp(name), "height"), "150");
        }
        EXPECT_FALSE(std::filesystem::exists(temp("temp9.avi")));
        EXPECT_EQ(fileBytes(temp("template.png")), "kept");

        EXPECT_EQ(mf::probe(movie, "codec_name"), std::string(extension) == "avi" ? "rawvideo" : "msmpeg4v3");
        EXPECT_EQ(mf::probe(movie, "width"), "200");
        EXPECT_EQ(mf::probe(movie, "height"), "150");
        EXPECT_NEAR(mf::probeNumber(movie, "avg_frame_rate"), 10.0, 1e-6);
        EXPECT_EQ(mf::frameTimes(movie).size(), 35u);  // 3.5 s at 10 a second
        // The tolerance is just over one frame, 0.1 s, since containers may count the last frame's
        // time differently.
        EXPECT_NEAR(mf::probeNumber(movie, "format=duration"), 3.5, 0.11);
        // The middle of each still's segment: its picture, centred on black.
        const std::string frames = mf::decodeBgr(movie);
        const std::string first = mf::decodeBgr(temp("temp0.bmp"));
        // The 240 x 100 still is scaled by 200 / 240 to 200 x 83. That leaves 67 rows, about 33 of
        // them above the picture, and the first ten are checked for black below.
        const std::string third = mf::decodeBgr(temp("temp2.bmp"));
        // The AVI is uncompressed, so its frames must match the pictures byte for byte. The ASF is
        // lossy and is held to 30 dB.
        if (std::string(extension) == "avi") {
            // The first still covers frames 0 to 19 and the wide one frames 20 to 34, so 10 and 27
            // lie well inside them.
            EXPECT_EQ(frameOf(frames, 10, 200, 150), first);
            EXPECT_EQ(frameOf(frames, 27, 200, 150), third);
        } else {
            EXPECT_GE(mf::psnr(frameOf(frames, 10, 200, 150), first), 30.0);
            EXPECT_GE(mf::psnr(frameOf(frames, 27, 200, 150), third), 30.0);
        }
        // The wide still: black above its fitted 200 x 83 rows.
        EXPECT_EQ(third.substr(0, 200 * 3 * 10), std::string(200 * 3 * 10, '\0'));
        // The movie is shown and played.
        EXPECT_EQ(page_->viewPlayer()->GetFileName(), movie);
        EXPECT_TRUE(page_->viewPlayer()->isVisible());
        EXPECT_EQ(page_->viewPlayer()->GetPlayState(), CMediaPlayer2::STATE_PLAYING);
        EXPECT_EQ(page_->viewPlayer()->viewFrameRect().size(), QSize(200, 150));  // its own size
        EXPECT_FALSE(page_->viewPreview()->isVisible());
    }
}

TEST_F(RenderViewTest, BackDuringTheBuildAsksAndYesStopsLeavingTheEarlierFile) {
    const std::string tall = mf::still("png");
    // Four minutes of movie, so that the build is still running when the test comes to stop it.
    still(tall, 200, 150, 120.0);
    still(tall, 200, 150, 120.0);
    prefs_.aviComp = 0;  // MJPEG: no sound to mix before the first frame
    const std::string movie = folder_.path() + "long.avi";
    // Stands where the movie is to go. A stopped build must leave it whole, so the new movie may
    // not be written over it before it is complete.
    std::ofstream(movie) << "an earlier movie";
    makePage();
    page_->StartRender(movie);
    QElapsedTimer clock;
    clock.start();
    // Waits for the build stage itself, since a stop during an earlier stage would take another
    // path. The limit of ten seconds makes a stuck render fail at the next line instead of
    // hanging.
    while (page_->viewStage() != CRenderView::STAGE_BUILD && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(page_->viewStage(), CRenderView::STAGE_BUILD);
    // Back (4009) waits while busy; the effect page's button (4008) asks.
    auto* back = dynamic_cast<CStateBitmapButton*>(platform::ui::findControl(page_.get(), 4009));
    auto* effects = dynamic_cast<CStateBitmapButton*>(platform::ui::findControl(page_.get(), 4008));
    ASSERT_TRUE(back && effects);
    EXPECT_EQ(back->viewState(), 3);
    // No: the build goes on.
    answer_ = platform::ui::MESSAGE_ANSWER_NO;
    // The hook answers inside the click, so the box has been shown and answered when the call
    // returns.
    effects->click();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "You are going to stop the final movie output.\nAre you sure you want to stop the process?");
    EXPECT_TRUE(page_->viewBusy());
    // Yes: stopped within a second, nothing shown.
    answer_ = platform::ui::MESSAGE_ANSWER_YES;
    clock.restart();
    effects->click();
    // The click comes back with the page already idle, before any further event is handled, so the
    // stop waits for the build to end and does not merely ask for it.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(page_->viewStage(), CRenderView::STAGE_IDLE);
    ASSERT_TRUE(waitIdle());
    // Two boxes, one for each question. The build's result is negative, but a stop the user asked
    // for adds no error box.
    EXPECT_EQ(shown_.size(), 2u);
    EXPECT_LT(page_->viewBuildResult(), 0);
    EXPECT_TRUE(page_->viewPlayer()->GetFileName().empty());
    EXPECT_EQ(fileBytes(movie), "an earlier movie");
    EXPECT_FALSE(std::filesystem::exists(temp("temp0.bmp")));  // cleaned after the stop
    EXPECT_TRUE(page_->ConfirmStop());  // idle: nothing asked
    EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(RenderViewTest, AMissingLibraryIsNamedAndNoMovieShown) {
    // The name must be set before the render starts; the fixture's clean-up restores it.
    CKestrelsUser::setLibraryName("libkestrels-missing.so");
    still(mf::still("png"), 200, 150, 1.0);
    makePage();
    const std::string movie = folder_.path() + "none.avi";
    page_->StartRender(movie);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown_.size(), 1u);
    // The text names the usual library, not the name set above, so it is a fixed message.
    EXPECT_EQ(shown_[0], "The movie cannot be made: libkestrels.so or its editing functions are missing.");
    EXPECT_TRUE(page_->viewPlayer()->GetFileName().empty());
    // The failure comes before anything is written, so not even an empty movie file is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_FALSE(page_->viewBusy());
}

// A delivery dialog's control as a person works it.
void setDeliverText(QWidget* dialog, int id, const char* text) {
    // A missing control is reported without ending the test, so the open dialog can still be
    // worked and closed.
    if (auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(dialog, id))) edit->setText(text);
    else ADD_FAILURE() << "no edit " << id;
}
void pressDeliver(QWidget* dialog, int id) {
    QWidget* control = platform::ui::findControl(dialog, id);
    // The page's own bitmap buttons are tried first and ordinary buttons after them, because a
    // dialog may hold either kind.
    if (auto* button = dynamic_cast<CStateBitmapButton*>(control)) button->click();
    else if (auto* other = qobject_cast<QAbstractButton*>(control)) other->click();
    else ADD_FAILURE() << "no button " << id;
}

TEST_F(RenderViewTest, SendUploadsTheConvertedMovieAndKeepsAnExistingFile) {
    // Called before any network use, so the upload can go only to the server started below.
    loopback::keepToLoopback();
    // The name is kept for the whole class and not per page, so it is put back at the end of the
    // test.
    CRenderView::setDeliverLibraryName(GLIMMORA_ZPDELIVER);
    const std::string gradient = mf::make("gradient.png", "-f lavfi -i color=c=black:s=200x150 -vf "
                                                          "geq=r='X':g='Y+50':b='128+X/4' -frames:v 1");
    still(gradient, 200, 150, 2.0);
    makePage();
    const std::string movie = folder_.path() + "holiday.avi";
    // What is sent is the finished movie, so a complete render has to come first.
    page_->StartRender(movie);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(page_->viewBuildResult(), 0);
    // A file of the send's first name is the user's: it stays.
    std::ofstream(temp("ZP_holiday.asf")) << "the user's";
    loopback::HttpServer server;
    // The upload settings point at the test's own server, whose port is known only once it has
    // been started.
    prefs_.webHost = "127.0.0.1";
    prefs_.webPort = server.port();
    prefs_.webPageUri = "up";
    std::string sent_copy;
    // Set up before the send, because the dialogs are modal and the call returns only after they
    // close. The second handler is registered inside the first, ahead of the button press that
    // opens the upload dialog.
    uitest::whenModal([&](QWidget* method) {
        uitest::whenModal([&](QWidget* upload) {
            setDeliverText(upload, 1001, "a@x");
            setDeliverText(upload, 1004, "me@y");
            // The converted file appears whole (renamed when complete).
            auto* poll = new QTimer(upload);
            // The pointer is captured by value because the timer goes on after this handler has
            // returned, when the local variable is gone. As a child of the dialog the timer ends
            // with it.
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                const std::string made = temp("ZP_holiday-2.asf");
                // The converted file is deleted after the upload, so its bytes are copied on first
                // sight. Stopping the timer keeps the copy from being taken twice.
                if (sent_copy.empty() && std::filesystem::exists(made)) {
                    sent_copy = fileBytes(made);
                    poll->stop();
                }
            });
            poll->start(2);
            // Pressed only after the timer runs, since the file may exist only briefly.
            pressDeliver(upload, 1008);
        });
        pressDeliver(method, 1011);  // to the server, at the preset shown first
    });
    page_->OnSend();
    EXPECT_EQ(page_->viewStage(), CRenderView::STAGE_IDLE);
    const auto requests = server.waitRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // Must hold before the body is searched: an empty string is found in any text, and the check
    // below would then prove nothing.
    ASSERT_FALSE(sent_copy.empty());
    const std::string& body = requests[0].body;
    EXPECT_NE(body.find("filename=\"ZP_holiday-2.asf\""), std::string::npos);
    EXPECT_NE(body.find(sent_copy), std::string::npos);
    // The copy is written out again because the probe works on a file and the sent one is gone.
    const std::string received = folder_.path() + "received.asf";
    std::ofstream(received, std::ios::binary) << sent_copy;
    EXPECT_EQ(mf::probe(received, "codec_name"), "msmpeg4v3");
    // The movie was 200 x 150 at 10 frames a second; 320 x 240 at 15 shows that a converted file
    // was sent and not the original.
    EXPECT_EQ(mf::probe(received, "width"), "320");
    EXPECT_EQ(mf::probe(received, "height"), "240");
    EXPECT_NEAR(mf::probeNumber(received, "avg_frame_rate"), 15.0, 1e-6);
    // Only the send's own file is removed. The user's file of nearly the same name is checked on
    // the next line.
    EXPECT_FALSE(std::filesystem::exists(temp("ZP_holiday-2.asf")));
    EXPECT_EQ(fileBytes(temp("ZP_holiday.asf")), "the user's");
    // The page still shows its own movie.
    EXPECT_EQ(page_->viewPlayer()->GetFileName(), movie);
    CRenderView::setDeliverLibraryName("libzpdeliver.so");
}

// A host that makes pictures and takes sources, and fails the library's
// apply (it shows the engine's error itself).
std::int32_t fakeNewPicture(HOST_SERVICES*, std::string* name, std::int32_t, std::int32_t, std::uint32_t) {
    *name = "picture";
    return 0;
}
std::int32_t fakeClosePicture(HOST_SERVICES*, const char*) { return 0; }
std::int32_t fakeSetSrcImage(HOST_SERVICES*, std::int32_t, const char*, double, double, double, std::int32_t,
                             std::int32_t) {
    return 0;
}
std::int32_t fakeCallback(HOST_SERVICES*, IRenderCallback*) { return 0; }
std::int32_t fakeNoCallback(HOST_SERVICES*) { return 0; }
std::int32_t fakeFailedApply(HOST_SERVICES*, const char*, const char*, void*, CTextInfoExt**, std::uint8_t**, double,
                             const char*, const char*) {
    // The one step that fails: the others answer 0, so an effect render gets as far as this call.
    return HOST_E_FAIL;
}

TEST_F(RenderViewTest, AFailedEffectClipIsNamedUnlessTheHostShowedItsError) {
    // The host already points at this table, so filling in the entries is enough for the page to
    // find them.
    table_.NewPicture = fakeNewPicture;
    table_.ClosePicture = fakeClosePicture;
    table_.SetSrcImage = fakeSetSrcImage;
    table_.SetProgressCallback = fakeCallback;
    table_.ClearProgressCallback = fakeNoCallback;
    table_.ApplyAnimLib = fakeFailedApply;
    const std::string gradient = mf::make("gradient.png", "-f lavfi -i color=c=black:s=200x150 -vf "
                                                          "geq=r='X':g='Y+50':b='128+X/4' -frames:v 1");
    still(gradient, 200, 150, 4.0);
    still(gradient, 200, 150, 4.0);
    // A transition whose second half is not there.
    CEffectRecord& e = doc_.GetClip(0)->effects[2];
    e.type = EFFECT_TRANSITION;
    e.path = "/lib/Cross.PAL";
    // Starting at 2.0 for 2.0 seconds, the transition runs up to the clip's end at 4.0.
    e.start = 2.0;
    e.duration = e.span = 2.0;
    makePage();
    const std::string movie = folder_.path() + "failed.avi";
    page_->StartRender(movie);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(shown_.size(), 1u);
    // Both names come without their folders: "/lib/Cross.PAL" is shown as "Cross.PAL".
    EXPECT_EQ(shown_[0], "The effect Cross.PAL in movie clip gradient.png could not be rendered.");
    // The failure clears the queue and the temporary pictures, so the second run starts from
    // nothing.
    EXPECT_TRUE(page_->viewQueue().empty());
    EXPECT_FALSE(page_->viewBusy());
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_FALSE(std::filesystem::exists(temp("temp0.bmp")));

    // The engine's own failure: the host has shown it, the page adds nothing.
    shown_.clear();
    // As an ending the same record gets to the host's apply call, whose failure the page must not
    // report a second time.
    e.type = EFFECT_ENDING;
    page_->StartRender(movie);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(shown_.empty());
    // One worker, against none in the render of plain stills: the effect was really tried, so the
    // missing box is not the silence of a run that did nothing.
    EXPECT_EQ(page_->viewEffectWorkers(), 1);
    EXPECT_FALSE(std::filesystem::exists(movie));
}

TEST_F(RenderViewTest, AnEmptyProjectStartsNothing) {
    makePage();
    // With no clips the call returns without a message, without busy mode and without a stage, so
    // there is nothing to wait for and nothing to stop.
    page_->StartRender(folder_.path() + "empty.avi");
    EXPECT_FALSE(page_->viewBusy());
    EXPECT_EQ(page_->viewStage(), CRenderView::STAGE_IDLE);
    EXPECT_TRUE(page_->ConfirmStop());
    EXPECT_TRUE(shown_.empty());
}

}  // namespace
