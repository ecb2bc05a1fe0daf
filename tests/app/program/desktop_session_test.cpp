// The built program on a real X display (Xvfb started by the test on a free
// display number): what it copies is on the desktop's clipboard for other
// programs, and a second start hands its file to the first.
//
// The programs are driven as a person drives them: keys typed into the
// focused window (xdotool), the clipboard read and written by another
// program (xclip), the screen looked at (ImageMagick's import). A lens is
// made the way a person makes one from another program's image: the image
// is put on the clipboard and pasted (a pasted image becomes a selected lens
// of its size), then copied. Every process the test starts is ended by its
// own id, every wait is bounded. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/file_test.h"

namespace {

const QString DESKTOP_SAMPLE = QStringLiteral(GLIMMORA_SOURCE_DIR "/data/sample.png");

// A picture no screen shows by chance: each pixel its own colour.
QImage desktopPattern(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((seed + x * 6) & 0xFF, (seed * 3 + y * 7) & 0xFF, (x * y + seed * 5) & 0xFF));
    return image;
}

// True when the picture appears pixel for pixel somewhere in the screen.
bool desktopShows(const QImage& screen, const QImage& picture) {
    const QImage grab = screen.convertToFormat(QImage::Format_RGB32);
    const QImage want = picture.convertToFormat(QImage::Format_RGB32);
    const int w = want.width(), h = want.height();
    for (int y = 0; y + h <= grab.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
        for (int x = 0; x + w <= grab.width(); ++x) {
            if (row[x] != want.pixel(0, 0)) continue;
            bool same = true;
            for (int r = 0; same && r < h; ++r) {
                const auto* a = reinterpret_cast<const QRgb*>(grab.constScanLine(y + r)) + x;
                const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(r));
                same = std::equal(a, a + w, b);
            }
            if (same) return true;
        }
    }
    return false;
}

// Where two pictures first differ ("" when they are the same).
std::string desktopDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + " instead of " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGB32), e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is #%06x instead of #%06x", x, y, a.pixel(x, y) & 0xFFFFFFu,
                              e.pixel(x, y) & 0xFFFFFFu);
                return text;
            }
    return std::string();
}

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        for (const char* tool : {"xclip", "xdotool", "import"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed (scripts/debian-packages.txt)";
        }
        for (const char* folder : {"run", "config", "data", "etc", "home", "work"}) {
            ASSERT_EQ(::mkdir((home_ / folder).c_str(), 0700), 0) << folder;
        }
        // The server writes its display number to its output when ready.
        // It must not reset when its last client leaves (the probe below):
        // a program connecting during a reset is refused.
        // Another server starting at the same moment (another test program)
        // may race it for the number: a display that does not answer is
        // ended and a new server started, three tries at most.
        for (int attempt = 0; attempt < 3 && display_.isEmpty(); ++attempt) {
            QProcess* server = startProcess(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                   QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                   QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                   QStringLiteral("-noreset")},
                                            QProcessEnvironment::systemEnvironment());
            QByteArray number;
            for (int round = 0; round < 300 && !number.contains('\n'); ++round) {
                if (!server->waitForReadyRead(100) && server->state() == QProcess::NotRunning) break;
                number += server->readAllStandardOutput();
            }
            if (!number.contains('\n')) continue;
            const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            QProcessEnvironment probe = QProcessEnvironment::systemEnvironment();
            probe.insert(QStringLiteral("DISPLAY"), display);
            QProcess* answer = startProcess(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, probe);
            const bool ended = answer->waitForFinished(10000);
            if (ended && answer->exitStatus() == QProcess::NormalExit && answer->exitCode() == 0) {
                display_ = display;
            } else {
                server->kill();
                server->waitForFinished(5000);
            }
        }
        ASSERT_FALSE(display_.isEmpty()) << "Xvfb did not start with a display that answers";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("DISPLAY"), display_);
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home_ / "run"));
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home_ / "config"));
        env_.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home_ / "data"));
        env_.insert(QStringLiteral("XDG_CONFIG_DIRS"), QString::fromStdString(home_ / "etc"));
        env_.insert(QStringLiteral("HOME"), QString::fromStdString(home_ / "home"));
        env_.remove(QStringLiteral("GLIMMORA_FIRST_PAINT"));
        // The X keyboard library reads its atom names with strndup, which
        // the sanitizer's strict string checks take for an overflow: those
        // checks are off in the programs on the display, the rest stays.
        const QString sanitizer = env_.value(QStringLiteral("ASAN_OPTIONS"));
        if (!sanitizer.isEmpty())
            env_.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral(":strict_string_checks=0"));
    }
    void TearDown() override {
        // Every process ended by its own id, the display server last.
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            QProcess& process = **it;
            if (process.state() == QProcess::NotRunning) continue;
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    QProcess* startProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                           const QString& folder = QString()) {
        auto* process = new QProcess;
        process->setProcessEnvironment(env);
        if (!folder.isEmpty()) process->setWorkingDirectory(folder);
        process->start(program, arguments);
        processes_.emplace_back(process);
        EXPECT_TRUE(process->waitForStarted(10000)) << program.toStdString();
        return process;
    }
    QProcess* startGlimmora(const QStringList& arguments, const QString& folder = QString()) {
        return startProcess(QStringLiteral(GLIMMORA_PROGRAM), arguments, env_, folder);
    }
    // Runs a tool on the display to its end (bounded): its output, or
    // nothing when it failed.
    QByteArray tool(const QString& program, const QStringList& arguments, bool* ok = nullptr) {
        QProcess* process = startProcess(program, arguments, env_);
        const bool ended = process->waitForFinished(20000);
        if (!ended) process->kill();
        const bool fine = ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        if (ok) *ok = fine;
        return fine ? process->readAllStandardOutput() : QByteArray();
    }
    // Runs the event loop of the test until done() holds, a bounded number
    // of rounds.
    static bool desktopUntil(const std::function<bool()>& done, int rounds = 300) {
        for (int round = 0; round < rounds; ++round) {
            if (done()) return true;
            QTest::qWait(100);
        }
        return done();
    }
    // The visible main window of the program (0 when none yet).
    QByteArray mainWindowOf(QProcess* program) {
        const QByteArray ids = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--pid"), QString::number(program->processId()),
                                                               QStringLiteral("--name"), QStringLiteral("Glimmora")});
        return ids.split('\n').value(0).trimmed();
    }
    QByteArray waitForMainWindow(QProcess* program) {
        QByteArray window;
        desktopUntil([&] {
            window = program->state() == QProcess::Running ? mainWindowOf(program) : QByteArray("gone");
            return !window.isEmpty();
        });
        return window == "gone" ? QByteArray() : window;
    }
    void typeInto(const QByteArray& window, const char* keys) {
        bool ok = false;
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)}, &ok);
        EXPECT_TRUE(ok) << "focus " << window.toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(keys)}, &ok);
        EXPECT_TRUE(ok) << keys;
    }
    QByteArray clipboard(const char* type) {
        return tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), QString::fromLatin1(type)});
    }
    QImage screen() {
        const QString shot = QString::fromStdString(home_ / "screen.png");
        bool ok = false;
        tool(QStringLiteral("import"), {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"),
                                        QStringLiteral("png:") + shot}, &ok);
        return ok ? QImage(shot) : QImage();
    }

    TempFolder home_;
    QString display_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Another program's image pasted becomes a selected lens; Copy (Ctrl+C)
// leaves its pixels on the desktop's clipboard as PNG and BMP, which
// another program reads after Glimmora has gone back to its event loop.
TEST_F(DesktopSessionTest, CopyLeavesPngAndBmpForOtherPrograms) {
    QProcess* glimmora = startGlimmora({DESKTOP_SAMPLE});
    const QByteArray window = waitForMainWindow(glimmora);
    ASSERT_FALSE(window.isEmpty()) << glimmora->readAllStandardError().toStdString();

    const QImage lens = desktopPattern(37, 23, 11);
    const QString offered = QString::fromStdString(home_ / "work/offered.png");
    ASSERT_TRUE(lens.save(offered, "PNG"));
    startProcess(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), offered},
                 env_);
    ASSERT_TRUE(desktopUntil([&] { return clipboard("TARGETS").contains("image/png"); }));

    // The picture's window shows the picture before keys go to it; the
    // pasted lens shows before it is copied (its inside: the selection's
    // outline may cover its edge).
    const QImage sample_corner = QImage(DESKTOP_SAMPLE).copy(0, 0, 64, 48);
    ASSERT_TRUE(desktopUntil([&] { return desktopShows(screen(), sample_corner); }))
        << "the picture never showed; last screen at " << (home_ / "screen.png");
    typeInto(window, "ctrl+v");
    ASSERT_TRUE(desktopUntil([&] { return desktopShows(screen(), lens.copy(2, 2, lens.width() - 4, lens.height() - 4)); }))
        << "the pasted lens never showed; last screen at " << (home_ / "screen.png");
    typeInto(window, "ctrl+c");
    // Glimmora owns the clipboard once it offers its own types.
    QByteArray targets;
    ASSERT_TRUE(desktopUntil([&] {
        targets = clipboard("TARGETS");
        return targets.contains("image/bmp");
    })) << "the copy never reached the clipboard: " << targets.toStdString()
        << glimmora->readAllStandardError().toStdString();
    const QList<QByteArray> types = targets.split('\n');
    EXPECT_TRUE(types.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(types.contains("image/bmp")) << targets.toStdString();

    // The lens's box as the picture shows it: the pasted pixels, but for
    // its last column and row, where the lens's antialiased edge lets a
    // sixteenth of the picture under it through.
    const QImage png = QImage::fromData(clipboard("image/png"), "PNG");
    ASSERT_FALSE(png.isNull()) << "no PNG on the clipboard";
    ASSERT_EQ(png.size(), lens.size());
    const QRect inside(0, 0, lens.width() - 1, lens.height() - 1);
    EXPECT_EQ(desktopDifference(png.copy(inside), lens.copy(inside)), "") << "the PNG holds other pixels than the lens";
    const QImage bmp = QImage::fromData(clipboard("image/bmp"), "BMP");
    ASSERT_FALSE(bmp.isNull()) << "no BMP on the clipboard";
    EXPECT_EQ(desktopDifference(bmp, png), "") << "the BMP and the PNG differ";
    EXPECT_EQ(glimmora->state(), QProcess::Running);
}

// A second start with a file while the first program runs ends at once
// with status 0, and the first shows the file.
// The program's own start on a real display: the start dialog over the
// splash, New clicked with the mouse, the movie maker's frame (820 x 640
// inside) in place of the editor, File > Exit typed with the keys: the
// program ends and keeps the project.
TEST_F(DesktopSessionTest, TheStartDialogsNewOpensTheFrameAndExitKeepsTheProject) {
    QProcessEnvironment env = env_;
    env.remove(QStringLiteral("GLIMMORA_START_ANSWER"));
    QProcess* glimmora = startProcess(QStringLiteral(GLIMMORA_PROGRAM), {}, env);
    const auto windowsNamed = [&](const char* name) {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                QString::number(glimmora->processId()), QStringLiteral("--name"),
                                                QString::fromLatin1(name)})
            .trimmed()
            .split('\n');
    };
    // The splash and the question above it, both "ZEPHYRA!".
    ASSERT_TRUE(desktopUntil([&] { return windowsNamed("ZEPHYRA!").size() == 2; }))
        << glimmora->readAllStandardError().toStdString();
    const QByteArray question = windowsNamed("ZEPHYRA!").back().trimmed();
    bool ok = false;
    // New Project's button, 174, 312 inside the 500 x 430 dialog.
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(question),
                                     QStringLiteral("174"), QStringLiteral("312"), QStringLiteral("click"), QStringLiteral("1")},
         &ok);
    ASSERT_TRUE(ok);
    QByteArray frame;
    ASSERT_TRUE(desktopUntil([&] {
        const QList<QByteArray> windows = windowsNamed("ZEPHYRA!");
        if (windows.size() != 1 || windows.front().isEmpty()) return false;
        const QByteArray geometry = tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::fromLatin1(windows.front())});
        if (!geometry.contains("820x")) return false;
        frame = windows.front();
        return true;
    })) << "the frame never showed; last screen at " << (home_ / "screen.png");
    // The editor's frame (its title names its menu) stays hidden.
    for (const char* editor : {"Image Editor", "Advanced Editing"})
        EXPECT_TRUE(windowsNamed(editor).value(0).isEmpty()) << "the editor's frame shows: " << editor << " "
                                                             << windowsNamed(editor).join(' ').toStdString();
    typeInto(frame, "alt+f");
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("x")}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(glimmora->waitForFinished(60000)) << "the program did not end after File > Exit";
    EXPECT_EQ(glimmora->exitCode(), 0) << glimmora->readAllStandardError().toStdString();
    EXPECT_TRUE(fileExists(home_ / "data/Tallowin/MyMovieProject.zqy"));
}

TEST_F(DesktopSessionTest, ASecondStartHandsItsFileToTheFirst) {
    QProcess* first = startGlimmora({DESKTOP_SAMPLE});
    ASSERT_FALSE(waitForMainWindow(first).isEmpty()) << first->readAllStandardError().toStdString();
    const std::string socket = home_ / "run/Tallowin/MeridelClass";
    ASSERT_TRUE(desktopUntil([&] { return fileExists(socket); }));

    const QImage picture = desktopPattern(48, 36, 77);
    ASSERT_TRUE(picture.save(QString::fromStdString(home_ / "work/second picture.png"), "PNG"));
    EXPECT_FALSE(desktopShows(screen(), picture));
    // A relative name with a space, beside a switch, from its own folder.
    QProcess* second = startGlimmora({QStringLiteral("-nologo"), QStringLiteral("second picture.png")},
                                     QString::fromStdString(home_ / "work"));
    ASSERT_TRUE(second->waitForFinished(60000)) << "the second start did not end";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_FALSE(fileExists(home_ / "run/Tallowin/Tem.txt"));

    EXPECT_TRUE(desktopUntil([&] { return desktopShows(screen(), picture); }, 100))
        << "the first program does not show the file; last screen at " << (home_ / "screen.png");
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A dialog closed with Escape gives the keys back to the main window: with
// no window manager on the display, nothing else would, and the next key
// (Ctrl+Z after an effect) would reach no window.
TEST_F(DesktopSessionTest, KeysReachTheMainWindowAgainAfterADialogCloses) {
    QProcess* glimmora = startGlimmora({DESKTOP_SAMPLE});
    const QByteArray window = waitForMainWindow(glimmora);
    ASSERT_FALSE(window.isEmpty()) << glimmora->readAllStandardError().toStdString();
    const QImage sample_corner = QImage(DESKTOP_SAMPLE).copy(0, 0, 64, 48);
    ASSERT_TRUE(desktopUntil([&] { return desktopShows(screen(), sample_corner); }))
        << "the picture never showed; last screen at " << (home_ / "screen.png");

    // File > Open (Ctrl+O), a modal dialog of the main window, typed into
    // the main frame (its title names the editor; other windows of the
    // program are called "Glimmora" too).
    const QByteArray frame = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--pid"), QString::number(glimmora->processId()),
                                                             QStringLiteral("--name"), QStringLiteral("Image Editor")})
                                 .split('\n')
                                 .value(0)
                                 .trimmed();
    ASSERT_FALSE(frame.isEmpty());
    typeInto(frame, "ctrl+o");
    const auto focusedName = [&] {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}).trimmed();
    };
    ASSERT_TRUE(desktopUntil([&] { return focusedName() == "Open"; }))
        << "the Open dialog never had the keys (they go to " << focusedName().toStdString() << ")";

    bool ok = false;
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(desktopUntil([&] { return focusedName().endsWith("(Image Editor)"); }, 100))
        << "the keys went to \"" << focusedName().toStdString() << "\", not the main window";

    // Window > Operation Mask..., a dialog without a modal loop, closed
    // with its Close button's key: the keys come back the same way.
    typeInto(frame, "alt+w");
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("m")}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(desktopUntil([&] {
        const QByteArray name = focusedName();
        return !name.isEmpty() && !name.endsWith("(Image Editor)");
    })) << "the Operation Mask dialog never had the keys";
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(desktopUntil([&] { return focusedName().endsWith("(Image Editor)"); }, 100))
        << "after the Operation Mask dialog the keys went to \"" << focusedName().toStdString() << "\"";
    EXPECT_EQ(glimmora->state(), QProcess::Running);
}

}  // namespace
