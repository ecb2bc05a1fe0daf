// The colour pick met as a user meets it: with the Paint tool current, an
// Alt-press and drag on an offscreen picture window make the colour shown
// under the pointer the foreground colour at every step; the Tools
// palette's swatch (red | green << 8 | blue << 16) and the Colors palette's
// sliders follow it, and nothing is painted. A plain drag paints: the
// dabs are in the picture and on the screen while the button is still held.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/color_controls.h"
#include "app/dialogs/colors_dlg.h"
#include "app/document/picture_doc.h"
#include "app/palettes/tools_palette.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/curves/freehand_str.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/virtual_keys.h"
#include "support/brush_fakes.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

using namespace app::view;
using app::document::CVitrelDoc;

namespace {

constexpr int PICK_VIEW_W = 160, PICK_VIEW_H = 120;

class PickViewSurroundings : public ViewSurroundings {};

class ViewPickColorTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        platform::ui::toolkitKeyState().releaseAll();
        tools_ = std::make_unique<TOOL_MANAGER>();
        CVitrelView::SetSurroundings(&around_);
        CVitrelView::Interaction() = {};
        // Opaque smooth colour, A R G B.
        pixels_ = smoothPicture(PICK_VIEW_W, PICK_VIEW_H, RGBA8, 5);
        for (std::size_t i = 0; i < pixels_.size(); i += 4) pixels_[i] = 255;
        store_ = std::make_unique<MEMORY_PIX_STORE>();
        store_->_create(PICK_VIEW_W, PICK_VIEW_H, RGBA8, 64, 64, 72.0f, nullptr, 1, FALSE, 255);
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, PICK_VIEW_W - 1, PICK_VIEW_H - 1),
                               reinterpret_cast<char*>(pixels_.data()), FALSE);
        ASSERT_NO_FAILURE();
        picture_ = std::make_unique<PICTURE>(PICK_VIEW_W, PICK_VIEW_H);
        picture_->setDisplayStore(store_.get());
        document_ = std::make_unique<CVitrelDoc>();
        document_->m_pPicture = picture_.get();
        host_ = std::make_unique<QWidget>();
        host_->resize(PICK_VIEW_W - 40, PICK_VIEW_H - 30);
        view_ = new CVitrelView(document_.get(), host_.get());
        view_->setGeometry(0, 0, PICK_VIEW_W - 40, PICK_VIEW_H - 30);
        host_->show();
        QApplication::processEvents();
        ASSERT_TRUE(view_->OnInitialUpdate());
        view_->GetBred()->setZoom(0);
        QApplication::processEvents();
        view_->OnScrollBy(QSize(-view_->horizontalScrollBar()->value(), -view_->verticalScrollBar()->value()));
        session_->setCurrentBred(view_->GetBred());
        ASSERT_NO_FAILURE();

        // The palettes, linked as the program links them.
        tools_palette_ = std::make_unique<CToolsPaletteDlg>(session_);
        tools_palette_->CreatePalette();
        ASSERT_NE(tools_palette_->foregroundSquare(), nullptr);
        colors_palette_ = std::make_unique<CColorsDlg>();
        ColorLinks& links = colorLinks();
        links.session = session_;
        links.toolsPalette = tools_palette_.get();
        links.colorsPalette = colors_palette_.get();
        session_->setPaletteColorService(colorLinksPaletteService());
        RGB_COLOR white;
        white.setRGB(1.0f, 1.0f, 1.0f);
        session_->setBackgroundColor(&white);
        tools_palette_->SetColors(0, 0xFFFFFF);

        paint_ = viewCachedObjectAs<PAINT_OP>("ToolPaintOp");
        ASSERT_NE(paint_, nullptr);
        tools_->setCurrentTool(paint_);
        ASSERT_NO_FAILURE();
        QApplication::processEvents();
    }
    void TearDown() override {
        session_->setPaletteColorService(nullptr);
        colorLinks() = ColorLinks{};
        if (tools_) tools_->setCurrentTool(nullptr);
        if (view_) view_->OnDestroy();
        host_.reset();
        view_ = nullptr;
        document_.reset();
        tools_palette_.reset();
        colors_palette_.reset();
        if (picture_) picture_->setDisplayStore(nullptr);
        picture_.reset();
        store_.reset();
        tools_.reset();
        CVitrelView::SetSurroundings(nullptr);
        platform::ui::toolkitKeyState().releaseAll();
        SessionScratchTest::TearDown();
    }

    QWidget* port() const { return view_->viewport(); }
    void moveHeld(QPoint p, Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(port()->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                      modifiers);
        QApplication::sendEvent(port(), &e);
    }
    // The picture's stored pixel at a window point: red | green << 8 |
    // blue << 16.
    std::uint32_t storedColourAt(QPoint p) const {
        const QPoint at = view_->ClientToPicture(p, false);
        std::uint8_t px[4] = {0, 0, 0, 0};
        store_->copyToPixelBuffer(RGBA8, BBOX(at.y(), at.x(), at.x(), at.y()), reinterpret_cast<char*>(px), TRUE);
        return px[1] | px[2] << 8 | static_cast<std::uint32_t>(px[3]) << 16;
    }
    // What the window shows at a point.
    std::uint32_t shownColourAt(QPoint p) const {
        const QRgb c = port()->grab().toImage().pixel(p);
        return static_cast<std::uint32_t>(qRed(c)) | qGreen(c) << 8 | static_cast<std::uint32_t>(qBlue(c)) << 16;
    }
    // The picture's pixel at a window point (100 %, scrolled to the corner):
    // red | green << 8 | blue << 16.
    std::uint32_t pictureColourAt(QPoint p) const {
        const QPoint at = view_->ClientToPicture(p, false);
        const std::uint8_t* px = &pixels_[(static_cast<std::size_t>(at.y()) * PICK_VIEW_W + at.x()) * 4];
        return px[1] | px[2] << 8 | static_cast<std::uint32_t>(px[3]) << 16;
    }
    std::uint32_t foreground() {
        COLOR* colour = nullptr;
        session_->viewForegroundColor(&colour);
        return colorRefOf(colour);
    }
    // Everything the pick reaches shows the colour.
    void expectShown(std::uint32_t colour, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(foreground(), colour);
        EXPECT_EQ(tools_palette_->foregroundColor(), colour);
        EXPECT_EQ(tools_palette_->backgroundColor(), 0xFFFFFFu);
        EXPECT_EQ(tools_palette_->foregroundSquare()->colorRef(), colour);
        EXPECT_EQ(colors_palette_->channelValue(1), static_cast<int>(colour & 0xFF));
        EXPECT_EQ(colors_palette_->channelValue(2), static_cast<int>((colour >> 8) & 0xFF));
        EXPECT_EQ(colors_palette_->channelValue(3), static_cast<int>((colour >> 16) & 0xFF));
    }

    std::unique_ptr<TOOL_MANAGER> tools_;
    PickViewSurroundings around_;
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<MEMORY_PIX_STORE> store_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<CVitrelDoc> document_;
    std::unique_ptr<QWidget> host_;
    CVitrelView* view_ = nullptr;
    std::unique_ptr<CToolsPaletteDlg> tools_palette_;
    std::unique_ptr<CColorsDlg> colors_palette_;
    PAINT_OP* paint_ = nullptr;
};

TEST_F(ViewPickColorTest, AnAltDragWithThePaintToolShowsThePickedColourEverywhere) {
    // Window points over the picture (scrolled to its corner, the window
    // smaller than the picture).
    const QPoint steps[] = {QPoint(12, 9), QPoint(40, 30), QPoint(71, 52), QPoint(95, 70)};
    for (const QPoint& p : steps) {
        const QPoint at = view_->ClientToPicture(p, false);
        ASSERT_TRUE(at.x() >= 0 && at.y() >= 0 && at.x() < PICK_VIEW_W && at.y() < PICK_VIEW_H)
            << p.x() << "," << p.y() << " -> " << at.x() << "," << at.y();
    }
    // Distinct colours along the way, each shown by the window there.
    for (const QPoint& p : steps) {
        std::uint8_t rgb[3] = {0, 0, 0};
        const QPoint at = view_->ClientToPicture(p, false);
        view_->GetCanvas()->viewDisplayedColor(LONG_POINT(at.x(), at.y()), rgb);
        ASSERT_EQ(rgb[0] | rgb[1] << 8 | static_cast<std::uint32_t>(rgb[2]) << 16, pictureColourAt(p));
    }
    ASSERT_NE(pictureColourAt(steps[0]), pictureColourAt(steps[2]));
    QTest::mousePress(port(), Qt::LeftButton, Qt::AltModifier, steps[0]);
    expectShown(pictureColourAt(steps[0]), "press");
    for (int i = 1; i < 4; ++i) {
        moveHeld(steps[i]);
        expectShown(pictureColourAt(steps[i]), "drag");
    }
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::AltModifier, steps[3]);
    expectShown(pictureColourAt(steps[3]), "release");
    EXPECT_FALSE(statusFailed()) << statusMessage();
    // Nothing painted: the picture's store holds its pixels.
    std::vector<std::uint8_t> now(pixels_.size());
    store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, PICK_VIEW_W - 1, PICK_VIEW_H - 1),
                              reinterpret_cast<char*>(now.data()), TRUE);
    EXPECT_EQ(now, pixels_);
}

// A plain drag with the Paint tool and a hard round tip paints while the
// button is held: the picture and the window show the foreground colour
// along the way dragged so far, and the rest of the stroke only after it.
TEST_F(ViewPickColorTest, APaintDragShowsItsDabsBeforeTheRelease) {
    ELLIPSE_BRUSH tip;
    tip.setTipSize(9.0f, 9.0f);
    tip.setSoftness(0.0f);
    FakeBrushPalette palette;
    palette.brush = &tip;
    palette.opacity = 1.0f;
    palette.spacing = 25;
    session_->setBrushPaletteService(&palette);
    FREEHAND_STR stroke(FALSE, ImplConstr::detached(FREEHAND_STR::CLASS_ID, FREEHAND_STR::BODY_SIZE,
                                                    FREEHAND_STR::LINK_SIZE));
    session_->setCurrentStrokeShape(&stroke);
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    session_->setForegroundColor(&red);
    constexpr std::uint32_t RED = 0x0000FF;
    const QPoint steps[] = {QPoint(12, 9), QPoint(40, 30), QPoint(71, 52), QPoint(95, 70)};
    for (const QPoint& p : steps) ASSERT_NE(pictureColourAt(p), RED);

    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, steps[0]);
    moveHeld(steps[1], Qt::NoModifier);
    moveHeld(steps[2], Qt::NoModifier);
    QApplication::processEvents();
    ASSERT_FALSE(statusFailed()) << statusMessage();
    // Mid-drag: the way from the press to the second point is painted and
    // shown; the last point is not reached yet.
    for (const QPoint& p : {steps[0], (steps[0] + steps[1]) / 2, steps[1]}) {
        EXPECT_EQ(storedColourAt(p), RED) << p.x() << "," << p.y();
        EXPECT_EQ(shownColourAt(p), RED) << p.x() << "," << p.y();
    }
    EXPECT_EQ(storedColourAt(steps[3]), pictureColourAt(steps[3]));
    EXPECT_EQ(shownColourAt(steps[3]), pictureColourAt(steps[3]));

    moveHeld(steps[3], Qt::NoModifier);
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, steps[3]);
    QApplication::processEvents();
    EXPECT_FALSE(statusFailed()) << statusMessage();
    EXPECT_EQ(storedColourAt(steps[3]), RED);
    EXPECT_EQ(shownColourAt(steps[3]), RED);
    EXPECT_EQ(foreground(), RED) << "a plain drag picks nothing";
    if (tools_) tools_->setCurrentTool(nullptr);
    session_->setCurrentStrokeShape(nullptr);
    session_->setBrushPaletteService(nullptr);
}

}  // namespace
