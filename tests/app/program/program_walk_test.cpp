// The whole program as a person meets it: started as main() starts it, in a
// home of its own, and driven through its menus, keys, dialogs and mouse
// only. A picture opened through File Open, a rectangle lens drawn with the
// lens tool taken from the Tools palette, Save As in the native format and in
// PNG and JPEG (the files read back by libpng and libjpeg), the save-changes
// question on closing a window and on leaving the program, and a damaged
// picture refused with a message and no window.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/dialog_template.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

using uitest::SeenModal;

// The picture every walk opens: 120 x 80 smooth colour with a soft disc.
constexpr int WALK_WIDTH = 120;
constexpr int WALK_HEIGHT = 80;
const std::string WALK_FIXTURE = std::string(GLIMMORA_TEST_DATA) + "/walk_picture.png";
// The Regular Polygon Lens tool (four sides: a rectangle).
constexpr int WALK_RECT_LENS_TOOL = 166;

// The answers of the save-changes question, by the labels a person reads.
const std::vector<QString> WALK_SAVE = {QStringLiteral("&Save"), QStringLiteral("Save"), QStringLiteral("&Yes")};
const std::vector<QString> WALK_DISCARD = {QStringLiteral("&Discard"), QStringLiteral("Discard"),
                                           QStringLiteral("Do&n't Save"), QStringLiteral("Don't Save"),
                                           QStringLiteral("&No")};
const std::vector<QString> WALK_CANCEL = {QStringLiteral("Cancel")};
const std::vector<QString> WALK_OK = {QStringLiteral("OK")};

// RGB pixels, rows back to back.
struct WalkRgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

WalkRgb walkRgbOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    WalkRgb out{rgb.width(), rgb.height(), {}};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        out.rgb.insert(out.rgb.end(), row, row + 3 * rgb.width());
    }
    return out;
}

// A PNG decoded by libpng to RGB.
WalkRgb walkReadPng(const std::string& path) {
    WalkRgb out;
    out.rgb = golden::readPng(path, PNG_FORMAT_RGB, &out.width, &out.height);
    return out;
}

// A JPEG decoded by libjpeg to RGB (empty when it cannot be read).
struct WalkJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
void walkJpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<WalkJpegError*>(info->err)->jump, 1); }

WalkRgb walkReadJpeg(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    WalkRgb out;
    jpeg_decompress_struct info{};
    WalkJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = walkJpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return WalkRgb{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

double walkPsnr(const WalkRgb& a, const WalkRgb& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.rgb.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

::testing::AssertionResult walkSameRgb(const WalkRgb& actual, const WalkRgb& expected, const std::string& name) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << name << ": " << actual.width << "x" << actual.height << " instead of "
                                             << expected.width << "x" << expected.height;
    }
    return imagesMatch(GOLDEN_VIEW::of(actual.rgb.data(), actual.width, actual.height, 3),
                       GOLDEN_VIEW::of(expected.rgb.data(), expected.width, expected.height, 3), 0, name);
}

// A picture's composed pixels (its display store) as RGB.
WalkRgb walkPicturePixels(PICTURE* picture) {
    WalkRgb out;
    PIX_STORE* store = nullptr;
    if (picture) picture->viewDisplayPixStore(&store);
    if (!store) return out;
    const std::vector<std::uint8_t> argb = pixelsOf(store, RGBA8, &out.width, &out.height);
    for (std::size_t i = 0; i + 3 < argb.size(); i += 4) out.rgb.insert(out.rgb.end(), {argb[i + 1], argb[i + 2], argb[i + 3]});
    return out;
}

// The integer boxes of a picture's lenses, in the list's order.
std::vector<BBOX> walkLensBoxes(PICTURE* picture) {
    std::vector<BBOX> boxes;
    PERS_LINKED_LIST* list = picture ? picture->_viewLensList() : nullptr;
    if (!list) return boxes;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        if (auto* lens = dynamic_cast<LENS*>(member)) {
            BBOX box;
            lens->viewRegionBBox(&box);
            boxes.push_back(box);
        }
    }
    return boxes;
}

std::string walkBoxText(const BBOX& b) {
    return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + ")";
}

bool walkSameBoxes(const std::vector<BBOX>& a, const std::vector<BBOX>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BBOX& x, const BBOX& y) {
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    });
}

std::string walkLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class ProgramWalkTest : public uitest::WholeProgramTest {
protected:
    void SetUp() override {
        picture_ = work_ / "walk_picture.png";
        std::filesystem::copy_file(WALK_FIXTURE, picture_);
        fixture_ = walkReadPng(WALK_FIXTURE);
        ASSERT_EQ(fixture_.width, WALK_WIDTH);
        ASSERT_EQ(fixture_.height, WALK_HEIGHT);
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
        ASSERT_TRUE(frame()->isVisible());
        reachEditorMenuFallback();
    }

    // A fallback for a frame that starts with the effects-gallery menu
    // (6344), which has neither File Open nor the Tools palette: that frame
    // shows the editor menu (359) after leaving full screen, so a window is
    // opened behind the person's back, full screen entered and left, and the
    // window closed again. Nothing happens when the frame starts with the
    // editor menu, as it should.
    void reachEditorMenuFallback() {
        if (frame()->currentMenuId() != app::frame::MENU_FRAME) return;
        const std::string scratch = work_ / "menu_fallback.png";
        std::filesystem::copy_file(WALK_FIXTURE, scratch);
        application()->OpenPictureFile(scratch, FALSE);
        settle();
        frame()->toggleFullScreen();
        settle();
        frame()->toggleFullScreen();
        settle();
        application()->OnFileClose();
        settle();
        ASSERT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
        ASSERT_TRUE(pictureWindows().empty());
    }

    // File Open with the dialog answered: the path typed, the type picked.
    void openThroughFileMenu(const std::string& path, const QString& type) {
        expectFileDialog(path, type);
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        ASSERT_TRUE(modalsAsExpected());
    }
    // Opens the walk's picture and checks that its window shows it, pixel
    // for pixel, at full size.
    void openWalkPicture() {
        ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(picture_, QStringLiteral("PNG")));
        ASSERT_EQ(pictureWindows().size(), 1u);
        ASSERT_EQ(pictureDocuments().size(), 1u);
        ASSERT_NE(activeView(), nullptr);
        ASSERT_TRUE(walkSameRgb(shown(), fixture_, "walk-opened"));
    }
    // Save As with the dialog answered; a format with an option dialog (the
    // PNG bits, the JPEG quality) has it answered with OK.
    void saveAsThroughFileMenu(const std::string& typed, const QString& type, bool option_dialog = false) {
        expectFileDialog(typed, type);
        if (option_dialog) {
            expectModal("the format's option dialog", [](QWidget* modal) {
                auto* ok = qobject_cast<QAbstractButton*>(platform::ui::findControl(modal, platform::ui::ID_OK));
                if (ok) ok->click();
                else modal->close();
            });
        }
        ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
        ASSERT_TRUE(modalsAsExpected());
    }
    // The rectangle lens tool taken from the Tools palette (shown through
    // the Window menu when hidden).
    void takeRectangleLensTool() {
        CToolsPaletteDlg* palette = application()->toolsPalette();
        ASSERT_NE(palette, nullptr);
        if (!palette->isVisible()) {
            ASSERT_TRUE(chooseMenu({QStringLiteral("&Window"), QStringLiteral("&Tools")}));
        }
        ASSERT_TRUE(palette->isVisible());
        int slot = 0;
        while (slot < CToolsPaletteDlg::SLOT_COUNT &&
               !(palette->slotTool(slot) == WALK_RECT_LENS_TOOL && palette->slotButton(slot)->isVisible()))
            ++slot;
        ASSERT_LT(slot, CToolsPaletteDlg::SLOT_COUNT) << "no visible slot holds the rectangle lens tool";
        QTest::mouseClick(palette->slotButton(slot), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        settle();
        ASSERT_EQ(palette->GetCurrentTool(), WALK_RECT_LENS_TOOL);
    }
    // A rectangle lens dragged on the active view from one picture point to
    // the other; its box.
    BBOX drawLens(QPoint from, QPoint to) {
        app::view::CVitrelView* view = activeView();
        EXPECT_NE(view, nullptr);
        if (!view) return BBOX();
        const std::size_t before = lensBoxes().size();
        dragOnView(view, from, to);
        const std::vector<BBOX> boxes = lensBoxes();
        EXPECT_EQ(boxes.size(), before + 1) << "the drag made no lens";
        return boxes.size() > before ? boxes.back() : BBOX();
    }
    PICTURE* activePicture() const {
        app::view::CVitrelView* view = activeView();
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return view && document ? document->m_pPicture : nullptr;
    }
    std::vector<BBOX> lensBoxes() const { return walkLensBoxes(activePicture()); }
    WalkRgb shown() const {
        app::view::CVitrelView* view = activeView();
        return view ? walkRgbOf(shownPicture(view, WALK_WIDTH, WALK_HEIGHT)) : WalkRgb{};
    }
    // Runs the program's event loop as main() does, act done first inside
    // it; answers the loop's exit code once the program ended and shut down.
    // A loop that does not end is stopped after a long while with 99.
    int runUntilTheEnd(std::function<void()> act) {
        QTimer::singleShot(0, frame(), std::move(act));
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        stuck.start(60000);
        const int code = program()->exec();
        stuck.stop();
        return code;
    }
    void closeThroughFileMenu() { ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")})); }

    TempFolder work_;
    std::string picture_;
    WalkRgb fixture_;
};

// The frame a person sees first carries the editor's File menu.
TEST_F(ProgramWalkTest, TheEditorStartsWithItsFullFileMenu) {
    // A fresh start, without the fallback.
    shutDownProgram();
    ASSERT_TRUE(startProgram());
    EXPECT_EQ(frame()->currentMenuId(), app::frame::MENU_EDITOR);
    QStringList plain;
    for (const QString& item : menuItems(QStringLiteral("&File"))) plain << uitest::plainLabel(item);
    for (const char* wanted : {"new", "open...", "close", "save", "save as...", "exit"})
        EXPECT_TRUE(plain.contains(QString::fromLatin1(wanted))) << wanted << " is not in File: "
                                                                  << plain.join(QStringLiteral(" | ")).toStdString();
    const QStringList items = menuItems(QStringLiteral("&File"));
    EXPECT_TRUE(items.contains(QStringLiteral("&Open...\tCtrl+O")));
    EXPECT_TRUE(items.contains(QStringLiteral("Save &As...")));
    EXPECT_TRUE(items.contains(QStringLiteral("E&xit\tAlt+X")));
}

// Open, a lens drawn, Save As the native format, close, open again: the same
// pixels and the same lens.
TEST_F(ProgramWalkTest, ALensDrawnAndSavedAsVtlComesBackWithThePixels) {
    ASSERT_NO_FATAL_FAILURE(openWalkPicture());
    const WalkRgb before = shown();
    ASSERT_NO_FATAL_FAILURE(takeRectangleLensTool());
    const BBOX drawn = drawLens(QPoint(20, 15), QPoint(70, 55));
    // The box of the drag (the outline's edge pixels may round either way).
    EXPECT_NEAR(drawn.left, 20, 1) << walkBoxText(drawn);
    EXPECT_NEAR(drawn.top, 15, 1) << walkBoxText(drawn);
    EXPECT_NEAR(drawn.right, 70, 1) << walkBoxText(drawn);
    EXPECT_NEAR(drawn.bottom, 55, 1) << walkBoxText(drawn);
    const std::vector<BBOX> lenses = lensBoxes();
    ASSERT_EQ(lenses.size(), 1u);

    // The name typed without its ending: the native type gives ".vtl".
    ASSERT_NO_FATAL_FAILURE(saveAsThroughFileMenu(work_ / "walk", QStringLiteral("Meridel")));
    const std::string saved = work_ / "walk.vtl";
    ASSERT_TRUE(fileExists(saved));
    EXPECT_EQ(readFileBytes(saved).substr(0, 8), "Q418FILE");
    ASSERT_NO_FATAL_FAILURE(closeThroughFileMenu());
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    EXPECT_TRUE(pictureWindows().empty());
    EXPECT_EQ(documentCount(), 0u);

    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    ASSERT_EQ(pictureWindows().size(), 1u);
    ASSERT_NE(activePicture(), nullptr);
    EXPECT_TRUE(walkSameRgb(walkPicturePixels(activePicture()), fixture_, "walk-vtl-picture"));
    EXPECT_TRUE(walkSameRgb(shown(), before, "walk-vtl-shown"));
    const std::vector<BBOX> reopened = lensBoxes();
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_TRUE(walkSameBoxes(reopened, lenses)) << walkBoxText(reopened[0]) << " instead of " << walkBoxText(lenses[0]);
}

// Save As PNG and JPEG: the type picked decides the ending and the writer;
// libpng reads back exactly what the view shows, libjpeg within 40 dB.
TEST_F(ProgramWalkTest, SaveAsPngAndJpegKeepWhatTheViewShows) {
    ASSERT_NO_FATAL_FAILURE(openWalkPicture());
    const WalkRgb view = shown();

    ASSERT_NO_FATAL_FAILURE(saveAsThroughFileMenu(work_ / "shown", QStringLiteral("PNG"), true));
    const std::string png = work_ / "shown.png";
    ASSERT_TRUE(fileExists(png));
    EXPECT_EQ(readFileBytes(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_TRUE(walkSameRgb(walkReadPng(png), view, "walk-png"));

    ASSERT_NO_FATAL_FAILURE(saveAsThroughFileMenu(work_ / "shown", QStringLiteral("JPEG"), true));
    const std::string jpeg = work_ / "shown.jpg";
    ASSERT_TRUE(fileExists(jpeg));
    EXPECT_EQ(readFileBytes(jpeg).substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    const WalkRgb decoded = walkReadJpeg(jpeg);
    ASSERT_EQ(decoded.width, WALK_WIDTH);
    ASSERT_EQ(decoded.height, WALK_HEIGHT);
    EXPECT_GE(walkPsnr(decoded, view), 40.0);
    // The picture on screen is still the one opened.
    EXPECT_TRUE(walkSameRgb(shown(), view, "walk-after-exports"));
}

// Closing a window whose picture changed asks whether to save it: Cancel
// keeps the window, Save writes the file and closes, Discard closes and the
// file keeps what was saved before.
TEST_F(ProgramWalkTest, ClosingAChangedWindowAsksAndFollowsEachAnswer) {
    ASSERT_NO_FATAL_FAILURE(openWalkPicture());
    ASSERT_NO_FATAL_FAILURE(saveAsThroughFileMenu(work_ / "answers", QStringLiteral("Meridel")));
    const std::string saved = work_ / "answers.vtl";
    ASSERT_TRUE(fileExists(saved));
    ASSERT_NO_FATAL_FAILURE(takeRectangleLensTool());
    const BBOX first = drawLens(QPoint(10, 10), QPoint(50, 40));

    // Cancel: nothing closes.
    SeenModal question;
    expectBox(WALK_CANCEL, &question);
    ASSERT_NO_FATAL_FAILURE(closeThroughFileMenu());
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(walkLower(question.allText()).find("save"), std::string::npos) << question.allText();
    ASSERT_EQ(pictureWindows().size(), 1u);
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(lensBoxes().size(), 1u);

    // Save: the lens goes into the file and the window closes.
    expectBox(WALK_SAVE, &question);
    ASSERT_NO_FATAL_FAILURE(closeThroughFileMenu());
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(pictureWindows().empty());
    EXPECT_EQ(documentCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    ASSERT_EQ(pictureWindows().size(), 1u);
    ASSERT_EQ(lensBoxes().size(), 1u);
    EXPECT_TRUE(walkSameBoxes(lensBoxes(), {first}));

    // Discard: a second lens is lost, the file keeps the first.
    ASSERT_NO_FATAL_FAILURE(takeRectangleLensTool());
    drawLens(QPoint(60, 20), QPoint(110, 70));
    ASSERT_EQ(lensBoxes().size(), 2u);
    expectBox(WALK_DISCARD, &question);
    ASSERT_NO_FATAL_FAILURE(closeThroughFileMenu());
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_TRUE(pictureWindows().empty());
    EXPECT_EQ(documentCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(openThroughFileMenu(saved, QStringLiteral("All Images")));
    EXPECT_EQ(lensBoxes().size(), 1u);
    EXPECT_TRUE(walkSameRgb(walkPicturePixels(activePicture()), fixture_, "walk-discarded"));
}

// File Exit with a changed picture asks too: Cancel keeps the program, the
// second time Discard ends its event loop (the main frame closed) and leaves
// the picture's file as it was.
TEST_F(ProgramWalkTest, ExitWithAChangedPictureAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(openWalkPicture());
    const std::string file_before = readFileBytes(picture_);
    ASSERT_NO_FATAL_FAILURE(takeRectangleLensTool());
    drawLens(QPoint(30, 20), QPoint(90, 60));

    SeenModal question;
    expectBox(WALK_CANCEL, &question);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("E&xit")}));
    ASSERT_TRUE(modalsAsExpected());
    EXPECT_NE(walkLower(question.allText()).find("save"), std::string::npos) << question.allText();
    ASSERT_TRUE(frame()->isVisible());
    EXPECT_EQ(pictureWindows().size(), 1u);

    // Exit again, from inside the program's own event loop: Discard ends it.
    bool chosen = false;
    const int code = runUntilTheEnd([this, &chosen, &question] {
        expectBox(WALK_DISCARD, &question);
        chosen = static_cast<bool>(chooseMenu({QStringLiteral("&File"), QStringLiteral("E&xit")}));
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(code, 0) << "the program did not end after Exit";
    EXPECT_FALSE(program()->isRunning());
    EXPECT_TRUE(modalsAsExpected());
    EXPECT_EQ(readFileBytes(picture_), file_before);
}

// File Exit with nothing changed ends the program's event loop at once,
// without a question, and the program shuts down; the Tools palette being
// open (a palette turns its close into a hide) does not keep it running.
TEST_F(ProgramWalkTest, ExitWithNothingChangedEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(openWalkPicture());
    ASSERT_NO_FATAL_FAILURE(takeRectangleLensTool());
    const std::string file_before = readFileBytes(picture_);
    bool chosen = false;
    const int code = runUntilTheEnd(
        [this, &chosen] { chosen = static_cast<bool>(chooseMenu({QStringLiteral("&File"), QStringLiteral("E&xit")})); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(code, 0) << "the program did not end after Exit";
    EXPECT_FALSE(program()->isRunning());
    EXPECT_EQ(application(), nullptr);
    EXPECT_TRUE(modalsAsExpected());
    EXPECT_EQ(readFileBytes(picture_), file_before);
    // The profile the program wrote on its way out is in the test's home.
    EXPECT_TRUE(fileExists(home_.folderOf("XDG_CONFIG_HOME") + "/Tallowin/ZEPHYRA!.conf"));
}

// The first-paint hook of the start-up (a picture named on the command line,
// GLIMMORA_FIRST_PAINT set): the event loop writes what the picture window
// paints and ends with 0; the picture is in the file, pixel for pixel.
TEST_F(ProgramWalkTest, TheFirstPaintHookWritesThePictureAndEnds) {
    shutDownProgram();
    const std::string painted = work_ / "first.png";
    ::setenv("GLIMMORA_FIRST_PAINT", painted.c_str(), 1);
    // The hook runs in the program's event loop, not before.
    const bool started = startProgram({picture_}, false);
    ::unsetenv("GLIMMORA_FIRST_PAINT");
    ASSERT_TRUE(started);
    EXPECT_EQ(pictureWindows().size(), 1u);
    EXPECT_EQ(runUntilTheEnd([] {}), 0);
    EXPECT_FALSE(program()->isRunning());
    // No quit request outlives the program's loop: a later loop (a dialog's)
    // runs until it is ended.
    QEventLoop later;
    QTimer::singleShot(0, &later, [&later] { later.exit(7); });
    EXPECT_EQ(later.exec(), 7);
    const QImage grab(QString::fromStdString(painted));
    ASSERT_FALSE(grab.isNull()) << painted;
    ASSERT_GE(grab.width(), WALK_WIDTH);
    ASSERT_GE(grab.height(), WALK_HEIGHT);
    // Somewhere in the grab the picture's rows follow one another.
    const WalkRgb all = walkRgbOf(grab);
    const std::size_t row_bytes = static_cast<std::size_t>(WALK_WIDTH) * 3;
    auto holdsPictureAt = [&](int x, int y) {
        for (int row = 0; row < WALK_HEIGHT; ++row) {
            const std::uint8_t* shown = all.rgb.data() + (static_cast<std::size_t>(y + row) * all.width + x) * 3;
            if (!std::equal(shown, shown + row_bytes, fixture_.rgb.data() + row * row_bytes)) return false;
        }
        return true;
    };
    bool found = false;
    for (int y = 0; !found && y + WALK_HEIGHT <= all.height; ++y) {
        for (int x = 0; !found && x + WALK_WIDTH <= all.width; ++x) found = holdsPictureAt(x, y);
    }
    EXPECT_TRUE(found) << "the picture is not in the first paint " << painted;
}

// The File menu's shortcuts: Ctrl+O opens through the dialog, Alt+X ends a
// program whose picture did not change without a question.
TEST_F(ProgramWalkTest, ShortcutsOpenAndExit) {
    expectFileDialog(picture_, QStringLiteral("PNG"));
    pressKey(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(modalsAsExpected());
    ASSERT_EQ(pictureWindows().size(), 1u);
    EXPECT_TRUE(walkSameRgb(shown(), fixture_, "walk-shortcut-open"));
    pressKey(Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(modalsAsExpected());
    EXPECT_FALSE(frame()->isVisible());
}

// A damaged PNG (cut in the middle of its pixels): File Open shows the error
// in a message box and leaves no window and no document behind.
TEST_F(ProgramWalkTest, ATruncatedPngIsRefusedWithAMessageAndNoWindow) {
    const std::string bytes = readFileBytes(WALK_FIXTURE);
    const std::string cut = work_ / "cut.png";
    writeFileBytes(cut, bytes.substr(0, bytes.size() / 2));
    SeenModal error;
    expectFileDialog(cut, QStringLiteral("PNG"));
    expectBox(WALK_OK, &error);
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
    EXPECT_TRUE(modalsAsExpected());
    EXPECT_FALSE(error.allText().empty());
    EXPECT_TRUE(pictureWindows().empty());
    EXPECT_EQ(documentCount(), 0u);
    EXPECT_EQ(activeView(), nullptr);
}

}  // namespace
