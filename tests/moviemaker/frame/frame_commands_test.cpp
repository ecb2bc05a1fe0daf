// The frame's commands that reach outside the project: Add My Music copying
// sound files (1006 for others, one message for failed copies), Send Movie
// through the delivery library to a loopback server, Quick Tour through
// xdg-open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QAction>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "moviemaker/controls/state_bitmap_button.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "moviemaker/media/kestrels_user.h"
#include "moviemaker/pages/effect_view.h"
#include "moviemaker/pages/render_view.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "support/data_home.h"
#include "support/file_test.h"
#include "support/loopback_server.h"
#include "support/media_fixtures.h"
#include "support/profile_fake.h"
#include "support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;
namespace mf = media_fixtures;

// These sit at namespace scope because the host table takes plain function pointers, which cannot
// capture the fixture. SetUp assigns both again before each test.
std::string g_clip_folder, g_export_folder;

// The size counts the terminating zero, so a text of 5 characters needs a buffer of 6. When it
// does not fit, the buffer is left untouched and the failure code is returned.
std::int32_t copyOut(const std::string& text, char* buffer, std::int32_t size) {
    if (static_cast<std::size_t>(size) < text.size() + 1) return HOST_E_FAIL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return HOST_S_OK;
}
std::int32_t clipFolder(HOST_SERVICES*, char* b, std::int32_t n) { return copyOut(g_clip_folder, b, n); }
std::int32_t exportFolder(HOST_SERVICES*, char* b, std::int32_t n) { return copyOut(g_export_folder, b, n); }

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// fails when the file is missing.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page that answers nothing but its index, letting the frame fill its other slots while only the
// effect page is the real class.
class PlainPage : public CZephyraView {
public:
    explicit PlainPage(int index) : index_(index) {}
    int GetPageIndex() override { return index_; }

private:
    int index_;
};

// Runs a real frame against a temporary folder, a fake profile and a host whose table answers the
// two folder questions. Message texts collect in shown_ in the order they appear, so a test can
// check both what was said and that nothing else was.
class FrameCommandsTest : public ::testing::Test {
protected:
    // The folders, the host and the message hook are in place before Create, so whatever the frame
    // asks or shows while it is being built already goes through them. Only the clip folder is
    // created here; the export folder is just named.
    void SetUp() override {
        g_clip_folder = folder_.path() + "Sound Clip";
        g_export_folder = folder_.path() + "Export Image";
        fs::create_directories(g_clip_folder);
        table_.GetSoundClipDir = clipFolder;
        table_.GetExportImageDir = exportFolder;
        host_.table = &table_;
        OpenBackDoor(&host_);
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
        ZephyraFrameHost host;
        host.profile = &profile_;
        // The effect page's pointer is kept so tests can read its music list. It stays null until
        // the frame asks for that index.
        host.make_page = [this](int index) -> CZephyraView* {
            if (index == CEffectView::PAGE_INDEX) return effect_ = new CEffectView;
            return new PlainPage(index);
        };
        frame_ = std::make_unique<CZephyraFrame>(host);
        ASSERT_TRUE(frame_->Create());
    }
    // The frame goes first, while the hook, the host and the profile it was given still exist. The
    // hook captures this fixture and the back door points at host_, so both must be let go before
    // the members are destroyed.
    void TearDown() override {
        frame_.reset();
        platform::ui::setMessageBoxHook(nullptr);
        CloseBackDoor();
    }
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is returned.
    std::string source(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.path() + "chosen/" + name;
        fs::create_directories(folder_.path() + "chosen");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The File or Help menu's item, as a click runs it.
    void choose(int id) {
        // The assertion leaves only this function, not the calling test, so a missing item shows
        // up there as a command that had no effect.
        QAction* action = platform::ui::findMenuAction(frame_->menuBar(), id);
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
    }
    std::string music(const std::string& name) const { return g_clip_folder + "/Background Music/" + name; }

    TempFolder folder_;
    DataHomeForTest data_;
    FakeProfile profile_;
    // Value-initialised, so every entry SetUp does not assign is null.
    HOST_SERVICE_TABLE table_{};
    HOST_SERVICES host_{};
    std::unique_ptr<CZephyraFrame> frame_;
    CEffectView* effect_ = nullptr;
    std::vector<std::string> shown_;
};

TEST_F(FrameCommandsTest, AddMyMusicCopiesSoundFilesAndNamesTheOthers) {
    frame_->Preferences().soundFormats = {"wav", "mp3"};
    // Each entry is a label and a pattern, both ended by a bar: first all formats together, then
    // one entry per format in list order, then all files. Two formats therefore give the four
    // filters counted below.
    EXPECT_EQ(ZephyraMusicFilter(frame_->Preferences().soundFormats),
              "All Music Files (*.WAV,*.MP3)|*.WAV;*.MP3|WAV Files (*.WAV)|*.wav|MP3 Files (*.MP3)|*.mp3|"
              "All Files (*.*)|*.*|");
    const std::string a = source("a.mp3", "tune a"), b = source("b.txt", "words"), c = source("c.WAV", "tune c");
    // An older file of the name is replaced.
    fs::create_directories(g_clip_folder + "/Background Music");
    std::ofstream(music("a.mp3")) << "old";
    QStringList filters;
    QString suffix;
    // Set up before the command is chosen, because the dialog holds the call until something
    // accepts it.
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QString::fromStdString(folder_.path() + "chosen"));
        // The last filter is the one for all files, so b.txt can be chosen too and reaches the
        // frame's own check.
        dialog->selectNameFilter(filters.back());
        // Several names are typed as quoted strings parted by spaces, and they resolve against the
        // directory set above.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"a.mp3\" \"b.txt\" \"c.WAV\""));
        // QFileDialog declares accept as protected while QDialog has it public; the call is
        // virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    choose(ID_ZEPHYRA_ADD_MUSIC);
    EXPECT_EQ(suffix, QStringLiteral("MP3"));
    EXPECT_EQ(filters.size(), 4);
    EXPECT_EQ(filters.front(), QStringLiteral("All Music Files (*.WAV,*.MP3) (*.WAV *.MP3)"));
    EXPECT_EQ(shown_, (std::vector<std::string>{"Could not open \"" + b + "\" because it is not a valid sound file."}));
    EXPECT_EQ(bytesOf(music("a.mp3")), "tune a");
    EXPECT_EQ(bytesOf(music("c.WAV")), "tune c");
    EXPECT_FALSE(fs::exists(music("b.txt")));
    ASSERT_NE(effect_, nullptr);
    // The list holds the paths of the copies, not of the chosen files, in the order of choice.
    EXPECT_EQ(effect_->viewMusicList(), (std::vector<std::string>{music("a.mp3"), music("c.WAV")}));
    // Added again: replaced on disk, listed once.
    frame_->AddMusicFiles({QString::fromStdString(c)});
    EXPECT_EQ(effect_->viewMusicList().size(), 2u);
    // Nothing but the two copies in the folder (no temporary left).
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(g_clip_folder + "/Background Music")) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(FrameCommandsTest, CopiesThatFailAreNamedInOneMessage) {
    // The destination cannot be a folder: a file stands at its name.
    std::ofstream(g_clip_folder + "/Background Music") << "in the way";
    // Two names of sound files and one that is not: z.doc is refused by its type, while the other
    // two get as far as the copy and fail there.
    const QStringList chosen{QString::fromStdString(source("x.wav", "x")), QString::fromStdString(source("y.au", "y")),
                             QString::fromStdString(source("z.doc", "z"))};
    frame_->AddMusicFiles(chosen);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_NE(shown_[0].find("z.doc\" because it is not a valid sound file"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The reason after the colon is left uncompared.
    EXPECT_EQ(shown_[1].rfind("These files could not be added to your music:\nx.wav: ", 0), 0u) << shown_[1];
    EXPECT_NE(shown_[1].find("\ny.au: "), std::string::npos) << shown_[1];
    EXPECT_TRUE(effect_->viewMusicList().empty());
    // The ending is matched whatever its case, and a bare "wav" without a dot does not count as
    // one.
    EXPECT_TRUE(IsZephyraSoundFile("/a/b.AiFf"));
    EXPECT_TRUE(IsZephyraSoundFile("s.snd"));
    EXPECT_FALSE(IsZephyraSoundFile("wav"));
    EXPECT_FALSE(IsZephyraSoundFile("m.mp4"));
}

void setText(QWidget* dialog, int id, const char* text) {
    if (auto* edit = qobject_cast<QLineEdit*>(platform::ui::findControl(dialog, id))) edit->setText(text);
    else ADD_FAILURE() << "no edit " << id;
}
// The bitmap button is tried first, then Qt's ordinary buttons. A missing control is recorded
// without stopping the test.
void press(QWidget* dialog, int id) {
    QWidget* control = platform::ui::findControl(dialog, id);
    if (auto* button = dynamic_cast<CStateBitmapButton*>(control)) button->click();
    else if (auto* other = qobject_cast<QAbstractButton*>(control)) other->click();
    else ADD_FAILURE() << "no button " << id;
}

TEST_F(FrameCommandsTest, SendMovieConvertsDeliversAndDeletesItsFile) {
    loopback::keepToLoopback();
    moviemaker::CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
    CRenderView::setDeliverLibraryName(GLIMMORA_ZPDELIVER);
    frame_->Preferences().movieFormats = {"avi", "asf"};
    // Unlike the music filter, the single formats come first, the combined entry last, and a
    // double bar ends the text.
    EXPECT_EQ(ZephyraMovieFilter(frame_->Preferences().movieFormats),
              "AVI Files(*.avi)|*.avi|ASF Files(*.asf)|*.asf|All Movies|*.avi;*.asf||");
    const std::string made = mf::make("holiday.part1.avi", "-f lavfi -i testsrc=size=320x240:rate=10:duration=1 "
                                                           "-c:v mjpeg -q:v 3");
    loopback::HttpServer server;
    frame_->Preferences().webHost = "127.0.0.1";
    frame_->Preferences().webPort = server.port();
    frame_->Preferences().webPageUri = "up";
    // The name is cut at its first dot, prefixed and given the new ending: holiday.part1.avi
    // becomes ZP_holiday.asf.
    const std::string temp = g_export_folder + "/ZP_holiday.asf";
    std::string sent_copy;
    // Three dialogs follow one another, and each handler registers the next before the action that
    // opens it.
    uitest::whenModal([&](QWidget* open) {
        auto* dialog = dynamic_cast<QFileDialog*>(open);
        ASSERT_NE(dialog, nullptr);
        uitest::whenModal([&](QWidget* method) {
            uitest::whenModal([&](QWidget* upload) {
                setText(upload, 1001, "a@x");
                setText(upload, 1004, "me@y");
                // The converted file is gone once the command is done, so its bytes must be taken
                // while the upload dialog is open. The timer belongs to that dialog and ends with
                // it.
                auto* poll = new QTimer(upload);
                QObject::connect(poll, &QTimer::timeout, [&, poll] {
                    if (sent_copy.empty() && fs::exists(temp)) {
                        sent_copy = bytesOf(temp);
                        poll->stop();
                    }
                });
                poll->start(2);
                press(upload, 1008);
            });
            press(method, 1011);
        });
        dialog->selectFile(QString::fromStdString(made));
        static_cast<QDialog*>(dialog)->accept();
    });
    choose(ID_ZEPHYRA_SEND_MOVIE);
    const auto requests = server.waitRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // An empty string is found in any text, so without this check the search of the request body
    // below would pass with no copy taken.
    ASSERT_FALSE(sent_copy.empty());
    EXPECT_NE(requests[0].body.find("filename=\"ZP_holiday.asf\""), std::string::npos);
    EXPECT_NE(requests[0].body.find(sent_copy), std::string::npos);
    const std::string received = folder_.path() + "received.asf";
    std::ofstream(received, std::ios::binary) << sent_copy;
    // The source was made as mjpeg, so this codec shows that the movie was converted and not
    // merely renamed.
    EXPECT_EQ(mf::probe(received, "codec_name"), "msmpeg4v3");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(shown_.empty());

    // Without the delivery library nothing happens after the file choice.
    CRenderView::setDeliverLibraryName(folder_.path() + "libzpdeliver-missing.so");
    frame_->SendMovieFile(made);
    EXPECT_TRUE(fs::is_empty(g_export_folder));
    EXPECT_TRUE(shown_.empty());
    // The name is static and outlives the fixture, so it is set again for later tests.
    CRenderView::setDeliverLibraryName("libzpdeliver.so");
}

TEST_F(FrameCommandsTest, QuickTourOpensTheMakersPageThroughXdgOpenOr1009) {
    EXPECT_FALSE(frame_->router().update(ID_ZEPHYRA_QUICK_TOUR).enabled);  // no host: no address
    frame_->Preferences().webHost = "tour.example";
    EXPECT_TRUE(frame_->router().update(ID_ZEPHYRA_QUICK_TOUR).enabled);
    const std::string bin = folder_.path() + "bin";
    fs::create_directories(bin);
    const std::string args = folder_.path() + "args";
    {
        // The inner block closes the script before it is run; an open stream could still hold
        // unwritten text.
        std::ofstream script(bin + "/xdg-open");
        // printf repeats its format for each argument, so the file gets the argument count and
        // then every argument, each followed by a bar. One address u gives "1|u|".
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << args << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    choose(ID_ZEPHYRA_QUICK_TOUR);
    // Read straight after the command, so the script must have finished by the time the command
    // returns.
    EXPECT_EQ(bytesOf(args), "1|http://tour.example/QuickTour/|");
    EXPECT_TRUE(shown_.empty());
    // An address with a shell's characters stays one argument.
    LinkToZephyraNet("http://h/a b;touch x");
    // A shell would split at the space and end the command at the semicolon; the count of 1 shows
    // that neither happened.
    EXPECT_EQ(bytesOf(args), "1|http://h/a b;touch x|");
    // A failing xdg-open, then none at all.
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nexit 3\n";
    }
    LinkToZephyraNet("http://h/");
    ::setenv("PATH", folder_.path().c_str(), 1);
    choose(ID_ZEPHYRA_QUICK_TOUR);
    ::setenv("PATH", old_path.c_str(), 1);
    // One message for the script that exits with 3 and one for the PATH that holds no xdg-open.
    EXPECT_EQ(shown_, (std::vector<std::string>{"No internet browser was found.", "No internet browser was found."}));
}

}  // namespace
