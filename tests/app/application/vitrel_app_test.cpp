#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QImage>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/document_services.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/unbuilt_commands.h"
#include "app/palettes/effect_brush_palettes.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/frame/zephyra_frame.h"
#include "platform/profile.h"
#include "platform/single_instance.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/ui/xdg_home.h"

namespace {

using app::application::CVitrelApp;

const std::string SAMPLE_PICTURE = std::string(GLIMMORA_SOURCE_DIR) + "/data/sample.png";

// A home of its own: configuration, data and runtime folders in a
// temporary folder.
class AppTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetClientSplashAnswer();
        ::setenv("GLIMMORA_START_ANSWER", "editor", 1);
    }

    std::string profileFile() const { return home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf"; }
    std::string lockFile() const {
        return home_.folderOf("XDG_RUNTIME_DIR") + "/Tallowin/" + platform::INSTANCE_LOCK_NAME;
    }
    std::string handOffFile() const { return home_.folderOf("XDG_RUNTIME_DIR") + "/Tallowin/Tem.txt"; }
    // True when nobody holds the single-instance lock.
    bool lockIsFree() const {
        platform::InstanceLock lock;
        return lock.acquire(lockFile()) == platform::InstanceLock::Result::Acquired;
    }
    // The keys of a section of the profile file, in file order.
    std::vector<std::string> sectionKeys(const std::string& section) const {
        std::istringstream in(readFileBytes(profileFile()));
        std::vector<std::string> keys;
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                inside = line == "[" + section + "]";
                continue;
            }
            const std::size_t eq = line.find('=');
            if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
        }
        return keys;
    }

    XdgTestHome home_;
};

std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

TEST_F(AppTest, StartUpShowsTheEditorMaximizedAndExitWritesApps) {
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    {
        CVitrelApp app(1, argv.data());
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(app.mainFrame(), nullptr);
        EXPECT_TRUE(app.mainFrame()->isVisible());
        // No "Apps" values: the first show maximizes.
        EXPECT_TRUE(app.mainFrame()->isMaximized());
        EXPECT_FALSE(app.startMaximized());
        EXPECT_NE(app.session(), nullptr);
        EXPECT_TRUE(app.holdsInstanceLock());
        EXPECT_TRUE(app.isListening());
        EXPECT_FALSE(lockIsFree());
        // The eighteen templates in their order, the native one found by name.
        ASSERT_EQ(app.documentManager()->templates().size(), 18u);
        EXPECT_EQ(app.FindTemplateByName(0), app.documentManager()->templates()[1].get());
        EXPECT_EQ(app.FindTemplateByName(app::application::STR_IMPORT_IMAGE),
                  app.documentManager()->templates()[17].get());
        // Settings read with the profile's defaults.
        EXPECT_EQ(app.settings().sound, 0);
        EXPECT_EQ(app.settings().ruler_id, 6150);
        EXPECT_EQ(app.settings().palettes, 3);
        app.settings().unit = 2;
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_TRUE(lockIsFree());
    }
    const std::vector<std::string> order = {"Version",       "Unit",          "Ruler",   "RulerID",  "ProgressLocX",
                                            "ProgressLocY",  "EffectDlgLocX", "EffectDlgLocY", "Sound", "RGBProf",
                                            "CMYKProf",      "RGBIntent",     "CMYKintent",    "Palettes"};
    std::vector<std::string> written;
    for (const std::string& key : sectionKeys("Apps")) {
        if (std::find(order.begin(), order.end(), key) != order.end()) written.push_back(key);
    }
    EXPECT_EQ(written, order);
    platform::IniProfile profile(profileFile(), {});
    EXPECT_EQ(profile.readInt("Apps", "Unit", -1), 2);
    EXPECT_EQ(profile.readInt("Apps", "RulerID", -1), 6150);
    EXPECT_EQ(profile.readInt("Apps", "ProgressLocX", -1), 1);
    EXPECT_EQ(profile.readInt("Apps", "Sound", -1), 0);
    // The frame's placement was kept maximized.
    EXPECT_EQ(profile.readInt("Apps", "WPShowCmd", -1), 3);
}

TEST_F(AppTest, AStoredNormalPlacementIsShownAsStored) {
    {
        platform::IniProfile profile(profileFile(), {});
        const std::pair<const char*, int> values[] = {{"WPShowCmd", 1},
                                                       {"WPrcNormalPositionL", 20},
                                                       {"WPrcNormalPositionT", 30},
                                                       {"WPrcNormalPositionR", 520},
                                                       {"WPrcNormalPositionB", 430}};
        for (const auto& [key, value] : values) profile.writeInt("Apps", key, value);
        int error = 0;
        ASSERT_TRUE(profile.flush(&error));
    }
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.mainFrame()->isVisible());
    EXPECT_FALSE(app.mainFrame()->isMaximized());
    EXPECT_EQ(app.mainFrame()->geometry().size(), QSize(500, 400));
    app.ExitInstance();
}

// The start-up drives the movie maker's library (libzephyra.so): the host's
// object is handed in and taken back, the editor's main frame is the movie
// maker's frame while it lives.
TEST_F(AppTest, StartsThroughTheMovieMakersLibrary) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&RunClientSplashDialog), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string library = info.dli_fname;
    EXPECT_EQ(library.substr(library.rfind('/') + 1), "libzephyra.so");
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_NE(g_pBackDoor, nullptr);
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_EQ(GetClientFrmPtr(), app.mainFrame());
    app.ExitInstance();
    EXPECT_EQ(g_pBackDoor, nullptr);
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
}

TEST_F(AppTest, StartAnswerQuitEndsStartUpAndReleasesTheLock) {
    ::unsetenv("GLIMMORA_START_ANSWER");
    SetClientSplashAnswer(CLIENT_START_QUIT);
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.session(), nullptr);
    EXPECT_EQ(app.mainFrame(), nullptr);
    // The movie maker's template first, then the eighteen of the pictures.
    EXPECT_EQ(app.documentManager()->templates().size(), 19u);
    EXPECT_FALSE(lockIsFree());
    app.ExitInstance();
    EXPECT_TRUE(lockIsFree());
    EXPECT_FALSE(fileExists(profileFile()));
}

TEST_F(AppTest, HandOffOpensThePictureAndBoxesUnknownWords) {
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    std::vector<std::pair<QWidget*, std::string>> boxes;
    app.setUnreadableBox([&boxes](QWidget* parent, const std::string& word) { boxes.emplace_back(parent, word); });
    ASSERT_TRUE(platform::writeHandOffFile(app.handOffFile(),
                                           {"ActivateFromPowerPoint", SAMPLE_PICTURE, "my notes.xyz"}));
    app.handOff().onActivateApp();
    EXPECT_FALSE(fileExists(app.handOffFile()));
    EXPECT_TRUE(app::document::applicationFlags().activated_from_presentation);
    EXPECT_TRUE(app::document::applicationFlags().opening_named_file);
    ASSERT_EQ(app.documentManager()->documents().size(), 1u);
    EXPECT_EQ(CVitrelApp::lastOpenedFileName(), SAMPLE_PICTURE);
    ASSERT_NE(app.mainFrame()->activeChildFrame(), nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, app.mainFrame());
    EXPECT_EQ(boxes[0].second, "my");
    EXPECT_EQ(boxes[1].second, "notes.xyz");
    app::document::applicationFlags() = {};
    app.ExitInstance();
}

TEST_F(AppTest, CommandStatesFollowThePictureWindow) {
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    platform::ui::CommandRouter& router = app.mainFrame()->router();
    struct Case {
        int id;
        bool without_window, with_rgb_picture;
    };
    const Case cases[] = {
        {57600, true, true},  // New
        {57601, true, true},  // Open
        {32909, false, true}, // Rotate: a current picture's window
        {32912, false, true}, // Crop
        {32915, true, true},  // General preferences, with or without a window
        {57605, false, true}, // Page Setup: a current picture's window
        {32919, false, true}, // Grayscale: an RGB picture may become grey
        {32917, false, false}, // RGB Mode: it is RGB already
        {33850, false, false}  // no automation object
    };
    for (const Case& c : cases) EXPECT_EQ(router.update(c.id).enabled, c.without_window) << c.id;
    app.OpenPictureFile(SAMPLE_PICTURE, FALSE);
    ASSERT_NE(app.mainFrame()->activeChildFrame(), nullptr);
    for (const Case& c : cases) EXPECT_EQ(router.update(c.id).enabled, c.with_rgb_picture) << c.id;
    app.ExitInstance();
}

// Every menu of the bar opened as a person opens it (submenus after their
// parents), so that each item shows its command's state.
void openEveryMenu(QMenu* menu) {
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) openEveryMenu(sub);
    }
}

std::vector<QAction*> commandActions(const QMenu* menu) {
    std::vector<QAction*> out;
    for (QAction* action : menu->actions()) {
        if (const QMenu* sub = action->menu()) {
            const std::vector<QAction*> inner = commandActions(sub);
            out.insert(out.end(), inner.begin(), inner.end());
        } else if (!action->isSeparator()) {
            out.push_back(action);
        }
    }
    return out;
}

// Started on its own the program is the full editor (menu 359 and its
// title). Commands whose dialogs are not built are greyed in its menus,
// with and without a picture window, and their keys do nothing; the
// commands that work stay enabled.
TEST_F(AppTest, StartedAloneItShowsTheEditorMenuAndGreysWhatIsNotBuilt) {
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    app::frame::CMainFrame* frame = app.mainFrame();
    EXPECT_EQ(frame->currentMenuId(), app::frame::MENU_EDITOR);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kandor: Glimmora TW (Image Editor)");
    const auto itemStates = [frame] {
        std::vector<std::pair<int, bool>> states;
        for (QAction* popup : frame->menuBar()->actions()) {
            openEveryMenu(popup->menu());
            for (QAction* action : commandActions(popup->menu()))
                states.emplace_back(platform::ui::CommandRouter::commandIdOf(action), action->isEnabled());
        }
        return states;
    };
    // No recent file yet: its item is greyed under its resource text.
    const platform::ui::CommandState recent = frame->router().update(app::application::ID_FILE_MRU_FIRST);
    EXPECT_FALSE(recent.enabled);
    EXPECT_EQ(recent.text.value_or(""), "Recent File");
    const int working[] = {57600, 57601, 59392, 59393, 33019, 33020, 33021, 32922, 57664};
    // 32972: Effects > Color Correction > Negative, in the generic effect
    // window; 32966 and 32967: Brighten and Darken, 32977 and 32981: Blur and
    // Sharpen, in theirs.
    const int working_on_a_picture[] = {57603, 57604, 57605, 57607, 57609, 32912, 32906, 33033,
                                        32938, 32933, 32972, 32966, 32967, 32977, 32981};
    for (const bool with_window : {false, true}) {
        if (with_window) {
            app.OpenPictureFile(SAMPLE_PICTURE, FALSE);
            ASSERT_NE(frame->activeChildFrame(), nullptr);
        }
        int greyed = 0;
        for (const auto& [id, enabled] : itemStates()) {
            if (app::frame::isUnbuiltCommand(id)) {
                EXPECT_FALSE(enabled) << id;
                ++greyed;
            }
            const bool always = std::find(std::begin(working), std::end(working), id) != std::end(working);
            const bool on_picture = std::find(std::begin(working_on_a_picture), std::end(working_on_a_picture), id) !=
                                    std::end(working_on_a_picture);
            if (always || (with_window && on_picture)) {
                EXPECT_TRUE(enabled) << id << " " << with_window;
            }
        }
        // Every unbuilt command but Help's Ctrl+F1 stands in menu 359.
        EXPECT_EQ(greyed, static_cast<int>(app::frame::unbuiltCommands().size()) - 1);
        for (const auto& command : app::frame::unbuiltCommands())
            EXPECT_FALSE(frame->router().update(command.id).enabled) << command.what;
    }
    // Keys: Ctrl+4 shows the Brushes palette, again hides it; Ctrl+1 turns
    // the Tools palette over.
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_4, Qt::ControlModifier);
    QWidget* brushes = frame->paletteWindow(app::frame::PaletteKind::Brushes);
    ASSERT_NE(brushes, nullptr);
    EXPECT_EQ(brushes, app::palettes::theBrushPalette);
    EXPECT_TRUE(brushes->isVisible());
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QTest::keyClick(frame, Qt::Key_4, Qt::ControlModifier);
    EXPECT_FALSE(brushes->isVisible());
    const QWidget* tools = frame->paletteWindow(app::frame::PaletteKind::Tools);
    const bool tools_shown = tools && tools->isVisible();
    QTest::keyClick(frame, Qt::Key_1, Qt::ControlModifier);
    tools = frame->paletteWindow(app::frame::PaletteKind::Tools);
    ASSERT_NE(tools, nullptr);
    EXPECT_NE(tools->isVisible(), tools_shown);
    app.ExitInstance();
}

// The recent-file item names the newest file of the profile's list (an
// ampersand doubled, so that it shows) and opens it.
TEST_F(AppTest, RecentFileItemNamesAndOpensTheNewestFile) {
    const std::string picture = home_.folder_ / "R&D.png";
    {
        std::ofstream copy(picture, std::ios::binary);
        copy << readFileBytes(SAMPLE_PICTURE);
    }
    {
        platform::IniProfile profile(profileFile(), {});
        profile.writeString("Recent File List", "File1", picture);
        int error = 0;
        ASSERT_TRUE(profile.flush(&error));
    }
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    platform::ui::CommandRouter& router = app.mainFrame()->router();
    const platform::ui::CommandState state = router.update(app::application::ID_FILE_MRU_FIRST);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text.value_or(""), "&1 " + (home_.folder_ / "R&&D.png"));
    EXPECT_EQ(app.mainFrame()->activeChildFrame(), nullptr);
    EXPECT_TRUE(router.route(app::application::ID_FILE_MRU_FIRST));
    EXPECT_NE(app.mainFrame()->activeChildFrame(), nullptr);
    app.ExitInstance();
}

TEST(ImageFileDialogTest, FiltersOfferEveryFormatButPict) {
    const std::vector<std::string> filters = CVitrelApp::imageFileFilters();
    ASSERT_GE(filters.size(), 3u);
    EXPECT_EQ(filters.front().rfind("All Images (*.VTL *.TIF", 0), 0u);
    EXPECT_NE(filters.front().find("*.PCT"), std::string::npos);
    EXPECT_EQ(filters.back(), "All Files (*)");
    for (std::size_t i = 1; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].find("PCT"), std::string::npos) << filters[i];
        EXPECT_EQ(filters[i].find("EPS"), std::string::npos) << filters[i];
    }
    EXPECT_NE(std::find(filters.begin(), filters.end(), "JPEG Files (*.JPG *.JPE)"), filters.end());
    EXPECT_NE(std::find(filters.begin(), filters.end(), "PNG Files (*.PNG)"), filters.end());
}

// The engine's new pictures get a window through the application: a native
// document on the picture's file, added to no recent-file list.
TEST_F(AppTest, ANewPictureOfTheEngineOpensInANativeWindow) {
    std::vector<std::string> arguments{"glimmora"};
    auto argv = argvOf(arguments);
    CVitrelApp app(1, argv.data());
    ASSERT_TRUE(app.InitInstance());
    app.OpenPictureFile(SAMPLE_PICTURE, FALSE);
    ASSERT_EQ(app.documentManager()->documents().size(), 1u);
    auto* first = dynamic_cast<app::document::CVitrelDoc*>(app.documentManager()->documents()[0].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->m_pPicture, nullptr);
    const std::vector<std::string> recent = app.recentFiles();
    platform::ui::Document* made = app.OpenWindowOnPicture(first->m_pPicture);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->documentTemplate(), app.FindTemplateByName(0));
    auto* native = dynamic_cast<app::document::CVtlDoc*>(made);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->m_pPicture, first->m_pPicture);
    EXPECT_EQ(app.mainFrame()->childFrames().size(), 2u);
    EXPECT_FALSE(app::document::applicationFlags().no_recent_files);
    EXPECT_EQ(app.recentFiles(), recent);
    app.ExitInstance();
}

#ifdef GLIMMORA_PROGRAM
// The program run as a user runs it, in this test's home.
class ProgramTest : public AppTest {
protected:
    QProcess* start(const QStringList& arguments, const QString& first_paint = QString(),
                    const QString& start_answer = QString()) {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!first_paint.isEmpty()) env.insert(QStringLiteral("GLIMMORA_FIRST_PAINT"), first_paint);
        if (!start_answer.isEmpty()) env.insert(QStringLiteral("GLIMMORA_START_ANSWER"), start_answer);
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(GLIMMORA_PROGRAM), arguments);
        processes_.emplace_back(process);
        return process;
    }
    ~ProgramTest() override {
        for (auto& process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// A second start while the first program's frame exists sends its files
// over the socket and ends at once, leaving no hand-off file.
TEST_F(ProgramTest, ASecondStartWithTheFrameThereSendsItsFilesAndEnds) {
    QProcess* first = start({});
    ASSERT_TRUE(first->waitForStarted(10000));
    // The first program listens once its frame exists.
    const std::string socket = home_.folderOf("XDG_RUNTIME_DIR") + "/Tallowin/MeridelClass";
    for (int i = 0; i < 600 && !fileExists(socket); ++i) first->waitForFinished(100);
    ASSERT_TRUE(fileExists(socket)) << first->readAllStandardError().toStdString();
    QProcess* second = start({QStringLiteral("-nologo"), QString::fromStdString(SAMPLE_PICTURE)});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_FALSE(fileExists(handOffFile()));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, ASecondStartWithoutTheFrameLeavesItsArguments) {
    // The lock held as a first program holds it before its frame exists.
    platform::InstanceLock lock;
    ASSERT_TRUE(platform::instanceFolder() == home_.folderOf("XDG_RUNTIME_DIR") + "/Tallowin");
    ASSERT_EQ(lock.acquire(lockFile()), platform::InstanceLock::Result::Acquired);
    QProcess* second = start({QStringLiteral("-nologo"), QStringLiteral("a.png"), QStringLiteral("/tmp/b c.jpg")});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(readFileBytes(handOffFile()), "3 a.png /tmp/b c.jpg");
    // Switches alone: the count 0.
    QProcess* third = start({QStringLiteral("--x")});
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(readFileBytes(handOffFile()), "0");
}

// The first paint of the program started on the shipped picture shows the
// picture, pixel for pixel.
TEST_F(ProgramTest, TheFirstPaintShowsTheShippedPicture) {
    const QString painted = QString::fromStdString(home_.folder_ / "first.png");
    QProcess* program = start({QString::fromStdString(SAMPLE_PICTURE)}, painted);
    ASSERT_TRUE(program->waitForFinished(120000));
    ASSERT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    const QImage grab = QImage(painted).convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(QString::fromStdString(SAMPLE_PICTURE)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(grab.isNull());
    ASSERT_GE(grab.width(), picture.width());
    ASSERT_GE(grab.height(), picture.height());
    // Where the picture's first pixel row starts in the grab.
    bool found = false;
    for (int y = 0; !found && y + picture.height() <= grab.height(); ++y) {
        for (int x = 0; !found && x + picture.width() <= grab.width(); ++x) {
            bool same = true;
            for (int row = 0; same && row < picture.height(); ++row) {
                const auto* a = reinterpret_cast<const QRgb*>(grab.constScanLine(y + row)) + x;
                const auto* b = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
                same = std::equal(a, a + picture.width(), b);
            }
            found = same;
        }
    }
    EXPECT_TRUE(found) << "the picture is not in the first paint " << painted.toStdString();
}

// The start answered New by the test setting: the first paint is the movie
// maker's frame on its gallery page, as its golden grab shows it.
TEST_F(ProgramTest, TheFirstPaintIsTheMovieMakersFrame) {
    const QString painted = QString::fromStdString(home_.folder_ / "frame.png");
    // A home of its own: the gallery's folder tree lists the home's folders
    // and scans the start folder, which must not be the machine's.
    const std::string own_home = home_.folder_ / "HOME";
    std::filesystem::create_directories(own_home);
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", own_home.c_str(), 1);
    QProcess* program = start({}, painted, QStringLiteral("0"));
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    else ::unsetenv("HOME");
    ASSERT_TRUE(program->waitForFinished(120000));
    ASSERT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    const QImage grab = QImage(painted).convertToFormat(QImage::Format_RGB32);
    const QString golden = QStringLiteral(GLIMMORA_SOURCE_DIR "/tests/app/application/data/zephyra_frame.png");
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    EXPECT_EQ(grab.size(), expected.size());
    EXPECT_TRUE(grab == expected) << "the first paint " << painted.toStdString() << " differs from " << golden.toStdString();
    // The program ended through the frame's road: the project was kept.
    EXPECT_TRUE(fileExists(home_.folderOf("XDG_DATA_HOME") + "/Tallowin/MyMovieProject.zqy"));
}
#endif

}  // namespace

namespace {

// Runs a command; its exit code (-1 when it could not run) and output.
int runCommand(const QString& program, const QStringList& arguments, std::string* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return -1;
    if (output) *output = process.readAll().toStdString();
    return process.exitCode();
}

// The installed desktop entry is valid and the installed MIME type gives
// *.vtl and the "Q418FILE" magic to the shared MIME database.
TEST(InstallTest, DesktopEntryAndPictureFileType) {
    TempFolder prefix;
    std::string output;
    ASSERT_EQ(runCommand(QStringLiteral("cmake"),
                         {QStringLiteral("--install"), QStringLiteral(GLIMMORA_BUILD_DIR), QStringLiteral("--prefix"),
                          QString::fromStdString(prefix.path())},
                         &output),
              0)
        << output;
    const std::string desktop = prefix / "share/applications/glimmora.desktop";
    ASSERT_TRUE(fileExists(desktop));
    EXPECT_TRUE(fileExists(prefix / "bin/glimmora"));
    EXPECT_EQ(runCommand(QStringLiteral("desktop-file-validate"), {QString::fromStdString(desktop)}, &output), 0)
        << output;
    EXPECT_TRUE(output.empty()) << output;
    EXPECT_NE(readFileBytes(desktop).find("application/x-glimmora-vtl;"), std::string::npos);
    ASSERT_EQ(runCommand(QStringLiteral("update-mime-database"), {QString::fromStdString(prefix / "share/mime")},
                         &output),
              0)
        << output;
    EXPECT_NE(readFileBytes(prefix / "share/mime/globs2").find("application/x-glimmora-vtl:*.vtl"),
              std::string::npos);
    EXPECT_NE(readFileBytes(prefix / "share/mime/magic").find("Q418FILE"), std::string::npos);
    EXPECT_TRUE(fileExists(prefix / "share/mime/application/x-glimmora-vtl.xml"));
}

}  // namespace

namespace {

using app::application::CVitrelApp;

// The movie maker's road: the start dialog's answers (given unseen here,
// the dialog itself is the library's test), the frame shown and the editor
// hidden, a named file opening the interrupted project.
class MovieMakerStartTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("GLIMMORA_START_ANSWER"); }
    void TearDown() override {
        ResetClientSplashAnswer();
        ::setenv("GLIMMORA_START_ANSWER", "editor", 1);
    }
    std::string interrupted() const { return home_.folderOf("XDG_DATA_HOME") + "/Tallowin/MyMovieProject.zqy"; }
    XdgTestHome home_;
};

TEST_F(MovieMakerStartTest, NewShowsTheFrameOnTheGalleryAndKeepsTheEditorHidden) {
    SetClientSplashAnswer(CLIENT_START_NEW);
    char program[] = "glimmora";
    char* argv[] = {program, nullptr};
    CVitrelApp app(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CZephyraFrame*>(GetClientFrmPtr());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(g_pSplashDlg, nullptr);
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_FALSE(app.mainFrame()->isVisible());
    EXPECT_EQ(frame->GetViewManager()->currentPage(), 0);
    EXPECT_EQ(frame->GetViewManager()->size(), QSize(820, 640));
    ASSERT_NE(frame->GetDocument(), nullptr);
    EXPECT_TRUE(frame->GetDocument()->pathName().empty());
    // The movie maker's templates first, the pictures' after it.
    EXPECT_EQ(app.documentManager()->templates().size(), 19u);
    EXPECT_TRUE(app.documentManager()->templates().front()->matches("a.zqy"));
    // Exit through the frame: the steps, then the program's main frame
    // closes, the project is saved where the start dialog looks for it.
    QPointer<CZephyraFrame> alive = frame;
    QuitFromClient();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(fileExists(interrupted()));
    EXPECT_EQ(readFileBytes(interrupted()).size(), 15u);
    app.ExitInstance();
    const std::string profile = readFileBytes(home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf");
    EXPECT_NE(profile.find("[ZephyraPref]"), std::string::npos);
    EXPECT_EQ(GetClientFrmPtr(), nullptr);
}

// Quit ends the start-up with no splash left and no frame; a file named on
// the command line opens the interrupted project whatever the file, without
// the question; Reopen without the file starts a new project.
TEST_F(MovieMakerStartTest, QuitReopenAndANamedFile) {
    char program[] = "glimmora";
    char picture[] = "some/picture.png";
    {
        SetClientSplashAnswer(CLIENT_START_QUIT);
        char* argv[] = {program, nullptr};
        CVitrelApp app(1, argv);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(g_pSplashDlg, nullptr);
        EXPECT_EQ(GetClientFrmPtr(), nullptr);
        app.ExitInstance();
    }
    {
        SetClientSplashAnswer(CLIENT_START_REOPEN);
        char* argv[] = {program, nullptr};
        CVitrelApp app(1, argv);
        ASSERT_TRUE(app.InitInstance());
        auto* frame = dynamic_cast<CZephyraFrame*>(GetClientFrmPtr());
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->GetDocument()->pathName().empty());
        app.ExitInstance();
        EXPECT_TRUE(fileExists(interrupted()));
    }
    {
        // Asked, the question would answer Quit: it is not asked.
        SetClientSplashAnswer(CLIENT_START_QUIT);
        char* argv[] = {program, picture, nullptr};
        CVitrelApp app(2, argv);
        ASSERT_TRUE(app.InitInstance());
        auto* frame = dynamic_cast<CZephyraFrame*>(GetClientFrmPtr());
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetDocument(), nullptr);
        EXPECT_EQ(frame->GetDocument()->pathName(), interrupted());
        EXPECT_FALSE(app.mainFrame()->isVisible());
        app.ExitInstance();
    }
}

}  // namespace
