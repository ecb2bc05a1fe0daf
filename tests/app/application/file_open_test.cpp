// File > Open as a person meets it: the menu command, the program's own file
// dialog found as the active modal widget, a name typed in its line edit and
// the filter chosen. Files of every picture kind open a window showing their
// pixels; several at once open several windows; an unknown kind is refused
// with a message; the folder of the last open is where the next one starts;
// a file cut short shows its error and leaves no window behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application/app_settings.h"
#include "app/application/vitrel_app.h"
#include "app/document/foreign_docs.h"
#include "app/document/picture_doc.h"
#include "app/frame/main_frame.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/profile.h"
#include "platform/ui/documents.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/ui/argb_bytes.h"
#include "support/ui/ui_test.h"
#include "support/ui/xdg_home.h"

namespace {

using app::application::CVitrelApp;

constexpr int OPEN_PICTURE_W = 32;
constexpr int OPEN_PICTURE_H = 24;

// Gentle steps of 192 colours: every format keeps them (GIF's palette among
// them) exactly, JPEG closely.
QImage openTestImage() {
    QImage image(OPEN_PICTURE_W, OPEN_PICTURE_H, QImage::Format_RGB32);
    for (int y = 0; y < OPEN_PICTURE_H; ++y)
        for (int x = 0; x < OPEN_PICTURE_W; ++x) image.setPixel(x, y, qRgb(200 - (x / 2) * 8, 70 + (y / 2) * 12, 90));
    return image;
}

// Chooses the filter at index in a file dialog's filter list with the keys,
// as a person would.
void chooseOpenFilter(QFileDialog* dialog, int index) {
    auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(filters, nullptr);
    QTest::keyClick(filters, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(filters, Qt::Key_Down);
    EXPECT_EQ(filters->currentIndex(), index);
}

// The texts of a dialog's labels, joined by newlines.
std::string labelsOf(QWidget* dialog) {
    std::string text;
    for (QLabel* label : dialog->findChildren<QLabel*>()) text += label->text().toStdString() + "\n";
    return text;
}

class FileOpenAppTest : public AppInHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(std::filesystem::create_directories(files_.path() + "pictures"));
    }
    std::string picturesFolder() const { return files_ / "pictures"; }
    std::size_t documentCount() const { return app_->documentManager()->documents().size(); }
    std::size_t windowCount() const { return app_->mainFrame()->childFrames().size(); }

    // File > Open from the menu; in the dialog the name is typed and the
    // filter of that position chosen (-1: the one shown), then Open. Answers
    // the folder the dialog started in.
    std::string openThroughTheDialog(const QString& typed, int filter = -1) {
        std::string started_in;
        bool seen = false;
        uitest::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                ADD_FAILURE() << "the open dialog is not a Qt file dialog";
                modal->close();
                return;
            }
            seen = true;
            started_in = QDir(dialog->directory()).canonicalPath().toStdString();
            if (filter >= 0) chooseOpenFilter(dialog, filter);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_NE(name, nullptr);
            if (name) name->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        QAction* open = nullptr;
        for (QAction* action : app_->mainFrame()->findChildren<QAction*>())
            if (platform::ui::CommandRouter::commandIdOf(action) == app::application::ID_FILE_OPEN) open = action;
        if (open) open->trigger();
        else app_->mainFrame()->router().route(app::application::ID_FILE_OPEN);
        EXPECT_TRUE(seen) << "no open dialog for " << typed.toStdString();
        return started_in;
    }

    // The pixels of the picture of the document opened last (its full store).
    std::vector<std::uint8_t> lastOpenedPixels(int* w, int* h) {
        auto* doc = dynamic_cast<app::document::CVitrelDoc*>(app_->documentManager()->documents().back().get());
        if (!doc || !doc->m_pPicture || !doc->m_pPicture->viewFullStore()) return {};
        return pixelsOf(doc->m_pPicture->viewFullStore(), RGBA8, w, h);
    }

    TempFolder files_;
};

// Every picture kind, in either case, opens a window with its pixels.
TEST_F(FileOpenAppTest, EveryKnownKindOpensAWindowWithItsPixels) {
    const QImage image = openTestImage();
    const std::string folder = picturesFolder();
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/source.png")));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/qt.bmp")));
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/qt.jpg"), "JPEG", 100));
    // The other kinds written by the program's own writers, from a document
    // without a window; its picture is then let go, so that the picture file
    // is read afresh.
    {
        app::document::CForeignDoc writer;
        ASSERT_TRUE(writer.OnOpenDocument(folder + "/source.png"));
        const struct {
            const char* name;
            std::int16_t kind;
        } written[] = {{"/made.gif", 15}, {"/made.tif", 2}, {"/made.tga", 12}, {"/made.bmp", 10}, {"/made.vtl", 1}};
        // Saved as a caller that asks nothing: the format dialogs answer
        // their defaults unseen.
        app::document::ExportRequest unasked;
        unasked.has_options = true;
        for (const auto& w : written)
            ASSERT_TRUE(writer.SaveDocument(folder + w.name, w.kind, FALSE, &unasked)) << w.name;
        writer.m_pPicture->close(FALSE);
        PICTURE_CACHE* cache = nullptr;
        app_->session()->viewPictureCache(&cache);
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->dropClosedAt((folder + "/made.vtl").c_str(), nullptr));
        ASSERT_FALSE(statusFailed());
    }
    std::filesystem::copy_file(folder + "/source.png", folder + "/LOUD.PNG");
    std::filesystem::copy_file(folder + "/made.tga", folder + "/SHOUT.TGA");
    std::filesystem::copy_file(folder + "/qt.jpg", folder + "/Mixed.JpG");

    const std::vector<std::uint8_t> expected = uitest::argbBytesOf(image);
    const struct {
        const char* name;
        bool exact;
    } cases[] = {{"source.png", true}, {"LOUD.PNG", true},  {"qt.bmp", true},   {"made.bmp", true},
                 {"made.gif", true},   {"made.tif", true},  {"made.tga", true}, {"SHOUT.TGA", true},
                 {"made.vtl", true},   {"qt.jpg", false},   {"Mixed.JpG", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t documents = documentCount(), windows = windowCount();
        openThroughTheDialog(QString::fromStdString(folder + "/" + c.name));
        ASSERT_EQ(documentCount(), documents + 1);
        EXPECT_EQ(windowCount(), windows + 1);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> pixels = lastOpenedPixels(&w, &h);
        ASSERT_EQ(w, OPEN_PICTURE_W);
        ASSERT_EQ(h, OPEN_PICTURE_H);
        if (c.exact) EXPECT_EQ(pixels, expected);
        else EXPECT_GE(uitest::argbColourPsnr(pixels, expected), 40.0);
    }
}

// Two names typed at once open two windows; the folder is remembered in the
// profile and the next dialog starts there.
TEST_F(FileOpenAppTest, TwoFilesAtOnceOpenTwoWindowsAndTheFolderIsRemembered) {
    const std::string folder = picturesFolder();
    const QImage image = openTestImage();
    ASSERT_TRUE(image.save(QString::fromStdString(folder + "/one.png")));
    ASSERT_TRUE(image.mirrored().save(QString::fromStdString(folder + "/two.bmp")));
    openThroughTheDialog(QStringLiteral("\"%1/one.png\" \"%1/two.bmp\"").arg(QString::fromStdString(folder)));
    EXPECT_EQ(documentCount(), 2u);
    EXPECT_EQ(windowCount(), 2u);
    const std::string canonical = QDir(QString::fromStdString(folder)).canonicalPath().toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(
                       app_->profile()->readString(app::application::APPS_SECTION, app::application::OPEN_FOLDER_KEY,
                                                   "")))
                  .canonicalPath()
                  .toStdString(),
              canonical);
    // The next open starts in that folder; a bare name is found there.
    EXPECT_EQ(openThroughTheDialog(QStringLiteral("one.png")), canonical);
    EXPECT_EQ(documentCount(), 3u);
    EXPECT_EQ(windowCount(), 3u);
}

// A kind no reader knows is refused with the program's message; nothing opens.
TEST_F(FileOpenAppTest, AnUnknownKindIsRefusedWithAMessage) {
    const std::string notes = picturesFolder() + "/notes.xyz";
    writeFileBytes(notes, "not a picture");
    std::string shown;
    // The dialog first, then the message box it leads to.
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // "All Files" shows the name at all.
        chooseOpenFilter(dialog, static_cast<int>(CVitrelApp::openFileFilters().size()) - 1);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(notes));
        uitest::whenModal([&](QWidget* box) {
            shown = labelsOf(box);
            box->close();
        });
        static_cast<QDialog*>(dialog)->accept();
    });
    app_->mainFrame()->router().route(app::application::ID_FILE_OPEN);
    EXPECT_NE(shown.find("Couldn't open the File."), std::string::npos) << shown;
    EXPECT_EQ(documentCount(), 0u);
    EXPECT_EQ(windowCount(), 0u);
}

// A movie opens as the picture of its first frame, read through the frame
// reader library the program installs (ffmpeg makes the movie).
TEST_F(FileOpenAppTest, AMovieOpensThroughTheFrameReader) {
    const std::string movie = picturesFolder() + "/clip.avi";
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                             "-c:v mjpeg -q:v 2 '" + movie + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    openThroughTheDialog(QString::fromStdString(movie), static_cast<int>(CVitrelApp::openFileFilters().size()) - 1);
    ASSERT_EQ(documentCount(), 1u);
    EXPECT_EQ(windowCount(), 1u);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pixels = lastOpenedPixels(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // ffmpeg's own decode of the first frame (blue, green, red rows).
    const std::string decode = "ffmpeg -nostdin -loglevel error -i '" + movie +
                               "' -frames:v 1 -f rawvideo -pix_fmt bgr24 -";
    std::string bgr;
    if (FILE* pipe = popen(decode.c_str(), "r")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bgr.append(chunk, n);
        pclose(pipe);
    }
    ASSERT_EQ(bgr.size(), 64u * 48 * 3);
    ASSERT_EQ(pixels.size(), 64u * 48 * 4);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < 64 * 48; ++i) {
        const auto* q = reinterpret_cast<const std::uint8_t*>(bgr.data() + i * 3);
        if (pixels[i * 4 + 1] != q[2] || pixels[i * 4 + 2] != q[1] || pixels[i * 4 + 3] != q[0]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

// A PNG cut in half: its error is shown and no window, no document stays.
TEST_F(FileOpenAppTest, AFileCutShortShowsItsErrorAndLeavesNoWindow) {
    QImage big(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    const std::string whole = picturesFolder() + "/whole.png";
    ASSERT_TRUE(big.save(QString::fromStdString(whole)));
    const std::string bytes = readFileBytes(whole);
    const std::string cut = picturesFolder() + "/cut.png";
    writeFileBytes(cut, bytes.substr(0, bytes.size() / 2));
    std::string shown;
    bool box_seen = false;
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(cut));
        uitest::whenModal([&](QWidget* box) {
            box_seen = true;
            shown = labelsOf(box);
            box->close();
        });
        static_cast<QDialog*>(dialog)->accept();
    });
    app_->mainFrame()->router().route(app::application::ID_FILE_OPEN);
    EXPECT_TRUE(box_seen);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(documentCount(), 0u);
    EXPECT_EQ(windowCount(), 0u);
    for (const auto& document : app_->documentManager()->documents())
        EXPECT_NE(document->title(), "cut.png");
    // The whole file opens afterwards.
    app_->OpenDocumentFile(whole);
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(windowCount(), 1u);
}

}  // namespace
