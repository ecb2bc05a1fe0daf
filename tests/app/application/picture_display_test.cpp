// What a picture window shows, met the way a person meets it in the program
// started offscreen: the zoom combo reads the zoom shown (after the first
// fit, the View menu's zoom commands and a switch between windows), the
// picture lies flush in its window (first and last rows and columns), a
// picture with transparency shows it over the chequer, and the Operation
// List palette opens inside the frame's client area with drawn buttons and
// lists the picture's lenses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/layer_tree.h"
#include "app/document/document_services.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"
#include "app/lenses/op_list_dlg.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "platform/ui/command_routing.h"
#include "support/file_test.h"
#include "support/golden_image.h"
#include "support/ui/xdg_home.h"

namespace {

constexpr int SHOWN_CMD_ZOOM_IN = 32933;
constexpr int SHOWN_CMD_ZOOM_OUT = 32934;
constexpr int SHOWN_CMD_ACTUAL_SIZE = 33839;
constexpr int SHOWN_CMD_OPERATION_LIST = 33020;
constexpr int SHOWN_CMD_PASTE = 57637;

// A picture's colour at (x, y): smooth and different on every row and
// column, so a shift by one shows.
QRgb shownPictureColour(int x, int y) { return qRgb((x * 7 + y) % 256, (y * 5 + 3 * x) % 256, (x * y + 11) % 256); }

// The zoom of a canvas level as the combo should read it, worked out here:
// the percentage with two decimals, trailing zeros dropped.
QString shownPercentOf(std::int32_t level) {
    const double percent = level >= 0 ? 100.0 * (level + 1) : 100.0 / (1 - level);
    QString text = QString::number(percent, 'f', 2);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text + "%";
}

// The program started offscreen in its own home, with no file named.
class PictureShownTest : public AppInHomeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_NE(frame(), nullptr);
    }
    QComboBox* zoomCombo() const {
        auto* bar = dynamic_cast<app::frame::CMainToolBar*>(frame()->mainToolBar());
        return bar ? bar->zoomCombo() : nullptr;
    }
    // A PNG of w x h pixels of shownPictureColour in the test's folder.
    std::string writePicture(int w, int h, const std::string& name) {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] = shownPictureColour(x, y);
        }
        const std::string path = home_.folder_ / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // Opens a file as a named file is opened; the new window's view.
    app::view::CVitrelView* open(const std::string& path) {
        app_->OpenPictureFile(path, FALSE);
        QApplication::processEvents();
        app::frame::CChildFrame* child = frame()->activeChildFrame();
        if (!child || !child->view()) return nullptr;
        auto* view = dynamic_cast<app::view::CVitrelView*>(child->view());
        return view ? view : child->view()->findChild<app::view::CVitrelView*>();
    }
    // The menu action of command id (null: none), found in the frame's menus.
    QAction* menuCommand(int id) const {
        std::vector<QMenu*> menus;
        for (QAction* top : frame()->menuBar()->actions())
            if (top->menu()) menus.push_back(top->menu());
        for (std::size_t i = 0; i < menus.size(); ++i) {
            for (QAction* action : menus[i]->actions()) {
                if (action->menu()) menus.push_back(action->menu());
                else if (platform::ui::CommandRouter::commandIdOf(action) == id) return action;
            }
        }
        return nullptr;
    }
    // Chooses a menu command as a person does: its menu opened (the states
    // brought up to date), then the item.
    void choose(int id) {
        QAction* action = menuCommand(id);
        ASSERT_NE(action, nullptr) << id;
        for (QMenu* menu : frame()->menuBar()->findChildren<QMenu*>())
            if (menu->actions().contains(action)) Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        QApplication::processEvents();
    }
    static QImage grab(app::view::CVitrelView* view) {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Pictures larger than their window open reduced; the combo reads the zoom
// each window shows, for pictures of several sizes in main windows of two
// sizes, and follows a switch back to an earlier window.
TEST_F(PictureShownTest, ZoomComboReadsTheZoomOfTheOpenedPicture) {
    struct Case {
        int w, h;
    };
    const Case pictures[] = {{3000, 2000}, {1700, 900}, {640, 1400}, {300, 200}};
    const QSize mains[] = {QSize(1024, 768), QSize(700, 520)};
    for (const QSize main : mains) {
        frame()->showNormal();
        frame()->resize(main);
        QApplication::processEvents();
        std::vector<std::pair<app::view::CVitrelView*, QString>> opened;
        for (const Case& c : pictures) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(main.width()));
            app::view::CVitrelView* view =
                open(writePicture(c.w, c.h, "p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png"));
            ASSERT_NE(view, nullptr);
            ASSERT_NE(view->GetCanvas(), nullptr);
            const std::int32_t level = view->GetCanvas()->viewZoomLevel();
            // The whole picture fits its window: larger ones open reduced.
            const QSize extent = view->GetExtent();
            EXPECT_LE(extent.width(), view->viewport()->width());
            EXPECT_LE(extent.height(), view->viewport()->height());
            if (c.w > main.width() || c.h > main.height()) EXPECT_LT(level, 0);
            EXPECT_EQ(zoomCombo()->currentText(), shownPercentOf(level));
            opened.emplace_back(view, shownPercentOf(level));
        }
        // Back to each earlier window: the combo reads its zoom again.
        for (auto it = opened.begin(); it != opened.end(); ++it) {
            for (QMdiSubWindow* window : frame()->mdiArea()->subWindowList()) {
                if (window->isAncestorOf(it->first)) frame()->mdiArea()->setActiveSubWindow(window);
            }
            QApplication::processEvents();
            EXPECT_EQ(zoomCombo()->currentText(), it->second);
        }
        for (QMdiSubWindow* window : frame()->mdiArea()->subWindowList()) window->close();
        QApplication::processEvents();
    }
}

// The View menu's Zoom In, Zoom Out and Actual Size: the combo follows each
// step, on and off the ladder.
TEST_F(PictureShownTest, ZoomCommandsMoveTheCombo) {
    app::view::CVitrelView* view = open(writePicture(2600, 1800, "large.png"));
    ASSERT_NE(view, nullptr);
    Q418_CANVAS* canvas = view->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(zoomCombo()->currentText(), shownPercentOf(canvas->viewZoomLevel()));
    for (const int id : {SHOWN_CMD_ZOOM_IN, SHOWN_CMD_ZOOM_IN, SHOWN_CMD_ZOOM_OUT, SHOWN_CMD_ACTUAL_SIZE,
                         SHOWN_CMD_ZOOM_IN, SHOWN_CMD_ZOOM_OUT, SHOWN_CMD_ZOOM_OUT}) {
        SCOPED_TRACE(id);
        const std::int32_t before = canvas->viewZoomLevel();
        choose(id);
        if (id == SHOWN_CMD_ACTUAL_SIZE) EXPECT_EQ(canvas->viewZoomLevel(), 0);
        if (id == SHOWN_CMD_ZOOM_IN) EXPECT_GT(canvas->viewZoomLevel(), before);
        if (id == SHOWN_CMD_ZOOM_OUT) EXPECT_LT(canvas->viewZoomLevel(), before);
        EXPECT_EQ(zoomCombo()->currentText(), shownPercentOf(canvas->viewZoomLevel()));
    }
    // The keys: Ctrl+- out, Ctrl+= in, pressed in the picture window (the
    // editor's menu gives Actual Size no key: Ctrl+O opens a file there).
    const struct {
        Qt::Key key;
        int direction;
    } keys[] = {{Qt::Key_Minus, -1}, {Qt::Key_Minus, -1}, {Qt::Key_Equal, 1}, {Qt::Key_Equal, 1}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        const std::int32_t before = canvas->viewZoomLevel();
        QTest::keyClick(view->viewport(), k.key, Qt::ControlModifier);
        QApplication::processEvents();
        if (k.direction > 0) EXPECT_GT(canvas->viewZoomLevel(), before);
        if (k.direction < 0) EXPECT_LT(canvas->viewZoomLevel(), before);
        EXPECT_EQ(zoomCombo()->currentText(), shownPercentOf(canvas->viewZoomLevel()));
    }
    // A row of the combo chosen zooms as it reads.
    const int row = zoomCombo()->findText("200%");
    ASSERT_GE(row, 0);
    zoomCombo()->setCurrentIndex(row);
    Q_EMIT zoomCombo()->activated(row);
    QApplication::processEvents();
    EXPECT_EQ(canvas->viewZoomLevel(), 1);
    EXPECT_EQ(zoomCombo()->currentText(), "200%");
}

// A newly opened window holds its picture flush: its client area is the
// picture as shown, the first pixel the picture's first, the last row and
// column the picture's last (at 100 %, and reduced to 1/2 and 1/3).
TEST_F(PictureShownTest, NewWindowHoldsItsPictureFlush) {
    struct Case {
        int w, h;
        std::int32_t level;
    };
    frame()->showNormal();
    frame()->resize(1024, 768);
    QApplication::processEvents();
    for (const Case c : {Case{320, 240, 0}, Case{517, 131, 0}, Case{1300, 1100, -1}, Case{2000, 300, -2}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        app::view::CVitrelView* view = open(writePicture(c.w, c.h, "n" + std::to_string(c.w) + ".png"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), c.level);
        const QImage shown = grab(view);
        const int k = 1 - c.level;
        ASSERT_EQ(shown.size(), QSize((c.w + k - 1) / k, (c.h + k - 1) / k));
        EXPECT_EQ(shown.pixel(0, 0), shownPictureColour(0, 0));
        if (c.level == 0) {
            EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), shownPictureColour(c.w - 1, c.h - 1));
            QImage expected(shown.size(), QImage::Format_RGB32);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) expected.setPixel(x, y, shownPictureColour(x, y));
            EXPECT_TRUE(imagesMatch(
                GOLDEN_VIEW::of(shown.constBits(), shown.width(), shown.height(), 4, shown.bytesPerLine()),
                GOLDEN_VIEW::of(expected.constBits(), expected.width(), expected.height(), 4, expected.bytesPerLine()),
                0, "new" + std::to_string(c.w)));
        }
        // No grey margin: every row and column holds picture pixels.
        for (int y = 0; y < shown.height(); ++y) ASSERT_NE(shown.pixel(shown.width() / 2, y), qRgb(192, 192, 192)) << y;
        for (int x = 0; x < shown.width(); ++x) ASSERT_NE(shown.pixel(x, shown.height() / 2), qRgb(192, 192, 192)) << x;
    }
}

// At actual size a picture larger than its window lies flush: scrolled to
// the top left the window's first pixel is the picture's first, scrolled to
// the bottom right its last row and column are the picture's last; in
// between every pixel is the picture's under the scroll position.
TEST_F(PictureShownTest, PictureIsDrawnFlushWithItsWindow) {
    const int w = 1300, h = 1100;
    app::view::CVitrelView* view = open(writePicture(w, h, "flush.png"));
    ASSERT_NE(view, nullptr);
    choose(SHOWN_CMD_ACTUAL_SIZE);
    ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 0);
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    for (const auto action : {QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum,
                              QAbstractSlider::SliderPageStepSub}) {
        SCOPED_TRACE(action);
        across->triggerAction(action);
        down->triggerAction(action);
        QApplication::processEvents();
        const QImage shown = grab(view);
        const QPoint at(across->value(), down->value());
        if (action == QAbstractSlider::SliderToMinimum) {
            ASSERT_EQ(at, QPoint(0, 0));
            EXPECT_EQ(shown.pixel(0, 0), shownPictureColour(0, 0));
        }
        if (action == QAbstractSlider::SliderToMaximum) {
            EXPECT_EQ(at.x() + shown.width(), w);
            EXPECT_EQ(at.y() + shown.height(), h);
            EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), shownPictureColour(w - 1, h - 1));
        }
        QImage expected(shown.size(), QImage::Format_RGB32);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) expected.setPixel(x, y, shownPictureColour(at.x() + x, at.y() + y));
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown.constBits(), shown.width(), shown.height(), 4, shown.bytesPerLine()),
                                GOLDEN_VIEW::of(expected.constBits(), expected.width(), expected.height(), 4,
                                                expected.bytesPerLine()),
                                0, "flush" + std::to_string(at.x()) + "_" + std::to_string(at.y())));
    }
}

// A PNG with transparency: a picture's stores hold no alpha, so the file's
// pixels lie over white (the backdrop without a host background colour) as
// they are read. The window shows exactly that, at the first paint and at
// every later one (a zoom out and back repaints from the picture's stores);
// the grey 192 around the picture stays.
TEST_F(PictureShownTest, TransparencyIsLaidOverWhiteAndStaysSoOnRepaint) {
    const int w = 37, h = 29;
    QImage file(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bands: clear, faint, strong (each changing down the
            // rows) and opaque.
            const int alpha = x < 9 ? 0 : x < 18 ? 64 + y : x < 27 ? 200 - y : 255;
            file.setPixel(x, y, qRgba((x * 13 + y * 3) % 256, (y * 17) % 256, (x * y) % 256, alpha));
        }
    const std::string path = home_.folder_ / "alpha.png";
    ASSERT_TRUE(file.save(QString::fromStdString(path), "PNG"));
    app::view::CVitrelView* view = open(path);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 0);
    const auto expectedFor = [&](const QImage& shown, const QPoint& origin) {
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(qRgb(192, 192, 192));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb straight = file.pixel(x, y);
                const int a = qAlpha(straight);
                const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                expected.setPixel(origin.x() + x, origin.y() + y,
                                  qRgb(over(qRed(straight)), over(qGreen(straight)), over(qBlue(straight))));
            }
        return expected;
    };
    for (const char* pass : {"first", "again"}) {
        SCOPED_TRACE(pass);
        const QImage shown = grab(view);
        const QPoint origin = view->GetCenterOffset();
        ASSERT_GE(origin.x(), 0);
        ASSERT_GE(origin.y(), 0);
        const QImage expected = expectedFor(shown, origin);
        EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(shown.constBits(), shown.width(), shown.height(), 4, shown.bytesPerLine()),
                                GOLDEN_VIEW::of(expected.constBits(), expected.width(), expected.height(), 4,
                                                expected.bytesPerLine()),
                                0, std::string("transparency-") + pass));
        // Out and back in: the canvas paints again from the picture.
        choose(SHOWN_CMD_ZOOM_OUT);
        choose(SHOWN_CMD_ACTUAL_SIZE);
        ASSERT_EQ(view->GetCanvas()->viewZoomLevel(), 0);
    }
}

// Window > Operation List opens the palette inside the frame's client area
// (not over its menu bar); its buttons show drawn images and tool tips, not
// numbers; it lists the picture's layer and the lens made on the picture.
TEST_F(PictureShownTest, OperationListOpensInsideTheClientAreaAndListsTheLens) {
    app::view::CVitrelView* view = open(writePicture(320, 240, "lensed.png"));
    ASSERT_NE(view, nullptr);
    PICTURE* picture = view->GetDocument()->viewPicture();
    ASSERT_NE(picture, nullptr);
    LENS* lens = nullptr;
    picture->addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 10), LONG_POINT(90, 70)), "t"), &lens);
    ASSERT_NE(lens, nullptr);
    // The editor shows the palette at start: closed through the menu
    // first, then opened through it.
    app::lenses::COpListDlg* list = frame()->opListDlg();
    ASSERT_NE(list, nullptr);
    if (list->isVisible()) choose(SHOWN_CMD_OPERATION_LIST);
    ASSERT_FALSE(list->isVisible());
    choose(SHOWN_CMD_OPERATION_LIST);
    ASSERT_TRUE(list->isVisible());
    // It stands where its profile (or, the first time, the main window's
    // right edge) puts it, its buttons with their tips and faces.
    EXPECT_EQ(list->pos(), QPoint(list->positionX(), list->positionY()));
    for (const int id : {1002, 1005, 1004, 2000}) {
        SCOPED_TRACE(id);
        QPushButton* button = list->button(id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->text().isEmpty());
    }
    // The tree: the layer "Background", under it the lens "Lens".
    QStandardItemModel* model = list->tree()->treeModel();
    ASSERT_EQ(model->rowCount(), 1);
    QStandardItem* layer = model->item(0);
    EXPECT_EQ(layer->text(), "Background");
    ASSERT_EQ(layer->rowCount(), 1);
    EXPECT_EQ(layer->child(0)->text(), "Lens");
    EXPECT_EQ(app::lenses::COpTreeCtrl::objectOf(layer->child(0)), lens);
    // An edit of the user's (Edit > Paste of an image, which makes a lens)
    // shows in the list once the events that made it have been handled.
    QImage pasted(24, 16, QImage::Format_RGB32);
    pasted.fill(qRgb(200, 30, 40));
    QGuiApplication::clipboard()->setImage(pasted);
    QApplication::processEvents();
    choose(SHOWN_CMD_PASTE);
    QApplication::processEvents();
    layer = model->item(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->rowCount(), 2);
}

}  // namespace
