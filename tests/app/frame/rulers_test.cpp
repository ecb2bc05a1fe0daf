// The rulers: tick spacing, label interval and texts by unit and zoom, the
// ticks counted from an origin, the cursor lines, the corner drag that sets
// the origin, and grabs of both strips in two styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/child_frame.h"
#include "app/frame/rulers.h"
#include "platform/ui/documents.h"
#include "support/ui/ui_test.h"

using namespace app::frame;

namespace {

// The positions, distances, lengths and label texts of the first ticks.
struct RulerTickWant {
    int position;
    int distance;
    int length;
    const char* label;  // null: no label
};

void rulerExpectTicks(int unit, float resolution, float zoom, int origin, const std::vector<RulerTickWant>& want) {
    const RulerScale scale = rulerTickSpacing(unit, resolution, zoom);
    const std::vector<RulerTick> ticks = rulerTicks(unit, scale, origin, 400);
    ASSERT_GE(ticks.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ticks[i].position, want[i].position);
        EXPECT_EQ(ticks[i].distance, want[i].distance);
        EXPECT_EQ(ticks[i].length, want[i].length);
        EXPECT_EQ(ticks[i].label, want[i].label != nullptr);
        if (want[i].label && ticks[i].label) {
            EXPECT_EQ(rulerLabelText(unit, ticks[i].distance, scale.subdivisions, scale.step_units), want[i].label);
        }
    }
}

TEST(RulerScale, SpacingCountStepAndIntervalByUnitAndZoom) {
    const struct {
        int unit;
        float resolution, zoom;
        float spacing;
        int subdivisions;
        float step_units;
        int interval;
    } cases[] = {
        {RULER_PIXELS, 72, 1, 10, 1, 10, 10},
        {RULER_PIXELS, 72, 8, 8, 1, 1, 10},
        {RULER_PIXELS, 72, 16, 16, 1, 1, 5},
        {RULER_PIXELS, 72, 0.5f, 25, 2, 100, 5},   // 50 pixels a step, halved
        {RULER_POINTS, 300, 32, 32, 1, 1, 2},      // points do not follow the resolution
        {RULER_INCHES, 72, 1, 9, 8, 1, 8},
        {RULER_INCHES, 72, 4, 9, 32, 1, 8},
        {RULER_CM, 72, 1, 14.173228f, 2, 1, 10},
        {RULER_MM, 72, 1, 14.173228f, 2, 10, 10},  // 2.83 pixels a mm: steps of 10 mm
        {RULER_PICA, 72, 1, 12, 1, 1, 10},
        {RULER_CM, 300, 2, 11.811f, 20, 1, 10},    // 236 pixels a cm: by 2, 5, 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " zoom " << c.zoom);
        const RulerScale scale = rulerTickSpacing(c.unit, c.resolution, c.zoom);
        EXPECT_NEAR(scale.spacing, c.spacing, 0.3f);
        EXPECT_EQ(scale.subdivisions, c.subdivisions);
        EXPECT_EQ(scale.step_units, c.step_units);
        EXPECT_EQ(rulerLabelInterval(c.unit, scale.spacing), c.interval);
        EXPECT_GE(scale.spacing, 6.5f);
    }
}

TEST(RulerScale, TicksAndLabelsCountedFromTheOrigin) {
    // Pixels at zoom 1: a tick every 10, labels 0, 100, 200 every 10 ticks,
    // long every 10 ticks, medium at the fifth.
    rulerExpectTicks(RULER_PIXELS, 72, 1, 0,
                     {{0, 0, 8, "0"}, {10, 1, 3, nullptr}, {20, 2, 3, nullptr}, {30, 3, 3, nullptr},
                      {40, 4, 3, nullptr}, {50, 5, 6, nullptr}, {60, 6, 3, nullptr}, {70, 7, 3, nullptr},
                      {80, 8, 3, nullptr}, {90, 9, 3, nullptr}, {100, 10, 8, "100"}, {110, 11, 3, nullptr}});
    EXPECT_EQ(rulerLabelText(RULER_PIXELS, 20, 1, 10), "200");
    // Zoom 8: one tick per picture pixel.
    rulerExpectTicks(RULER_PIXELS, 72, 8, 0, {{0, 0, 8, "0"}, {8, 1, 3, nullptr}, {16, 2, 3, nullptr}});
    // Zoom 16: a label every fifth pixel.
    rulerExpectTicks(RULER_PIXELS, 72, 16, 0,
                     {{0, 0, 8, "0"}, {16, 1, 3, nullptr}, {32, 2, 3, nullptr}, {48, 3, 3, nullptr},
                      {64, 4, 3, nullptr}, {80, 5, 6, "5"}, {96, 6, 3, nullptr}});
    // Inches at 72 dpi: eighths, one label per inch, long at the inch and
    // medium at the half.
    rulerExpectTicks(RULER_INCHES, 72, 1, 0,
                     {{0, 0, 8, "0"}, {9, 1, 3, nullptr}, {18, 2, 3, nullptr}, {27, 3, 3, nullptr},
                      {36, 4, 6, nullptr}, {45, 5, 3, nullptr}, {54, 6, 3, nullptr}, {63, 7, 3, nullptr},
                      {72, 8, 8, "1"}});
    EXPECT_EQ(rulerLabelText(RULER_INCHES, 16, 8, 1), "2");
    EXPECT_EQ(rulerLabelText(RULER_INCHES, 24, 8, 1), "3");
    // Centimetres: halves, labels every 5 cm (0, 5, 10), long every 5 cm,
    // medium every 2.5 cm.
    rulerExpectTicks(RULER_CM, 72, 1, 0,
                     {{0, 0, 8, "0"}, {14, 1, 3, nullptr}, {28, 2, 3, nullptr}, {42, 3, 3, nullptr},
                      {56, 4, 3, nullptr}, {70, 5, 6, nullptr}, {85, 6, 3, nullptr}, {99, 7, 3, nullptr},
                      {113, 8, 3, nullptr}, {127, 9, 3, nullptr}, {141, 10, 8, "5"}});
    EXPECT_EQ(rulerLabelText(RULER_CM, 20, 2, 1), "10");
    // An origin left of the strip (scrolled by 35): the first tick, 5
    // pixels in, is 40 pixels from the origin, and the labels stay on the
    // multiples of 100 counted from it.
    rulerExpectTicks(RULER_PIXELS, 72, 1, -35,
                     {{5, 4, 3, nullptr}, {15, 5, 6, nullptr}, {25, 6, 3, nullptr}, {35, 7, 3, nullptr},
                      {45, 8, 3, nullptr}, {55, 9, 3, nullptr}, {65, 10, 8, "100"}});
    // An origin inside the strip: ticks before it count down from 0.
    rulerExpectTicks(RULER_INCHES, 72, 1, 20,
                     {{2, -2, 3, nullptr}, {11, -1, 3, nullptr}, {20, 0, 8, "0"}, {29, 1, 3, nullptr}});
}

TEST(RulerScale, LabelTexts) {
    const struct {
        int unit, distance, subdivisions;
        float step_units;
        const char* text;
    } cases[] = {
        {RULER_INCHES, 4, 8, 1, "1/2"},   {RULER_INCHES, 3, 8, 1, "3/8"},    {RULER_INCHES, -2, 8, 1, "-1/4"},
        {RULER_INCHES, 12, 8, 1, "1/2"},  {RULER_INCHES, -16, 8, 1, "-2"},   {RULER_INCHES, 3, 1, 10, "30"},
        {RULER_CM, 5, 2, 1, "2.5"},       {RULER_MM, 30, 2, 10, "150"},      {RULER_PIXELS, -10, 1, 10, "-100"},
        {RULER_CM, 1, 20, 1, "0.05"},     {RULER_PIXELS, 5, 1, 100000, "500000"},
        {RULER_PIXELS, 20, 1, 100000, "2E+06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rulerLabelText(c.unit, c.distance, c.subdivisions, c.step_units), c.text) << c.text;
    }
    EXPECT_EQ(rulerUnitName(RULER_CM), QStringLiteral("cm"));
    EXPECT_EQ(rulerUnitName(RULER_PICA), QStringLiteral("Pica"));
}

class RulerFrameTest : public testing::Test {
protected:
    void SetUp() override {
        view_ = new platform::ui::View;
        frame_ = std::make_unique<CChildFrame>(nullptr, nullptr, view_);
        frame_->rulers().Show(true);
        frame_->resize(420, 300);
        frame_->show();
        QApplication::processEvents();
    }
    CRulers& rulers() { return frame_->rulers(); }
    // The strip as painted now.
    QImage rulerGrab(CRulerStrip* strip) {
        strip->repaint();
        return strip->image().copy();
    }

    platform::ui::View* view_ = nullptr;
    std::unique_ptr<CChildFrame> frame_;
};

TEST_F(RulerFrameTest, BarsStripsAndCornerInPlace) {
    CRulers& r = rulers();
    EXPECT_EQ(r.frame(), frame_.get());
    EXPECT_EQ(r.style(), 6150);
    EXPECT_EQ(r.unit(), RULER_PIXELS);
    EXPECT_EQ(r.resolution(), 72.0f);
    EXPECT_EQ(r.zoomFactor(), 1.0f);
    ASSERT_NE(r.corner(), nullptr);
    EXPECT_EQ(r.horizontalBar()->corner(), nullptr);
    EXPECT_EQ(platform::ui::controlId(r.horizontalStrip()), ID_RULER_STRIP);
    EXPECT_EQ(platform::ui::controlId(r.corner()), ID_RULER_CORNER);
    // The corner is as wide as the vertical strip and as high as the
    // horizontal one; the vertical strip starts below it.
    EXPECT_EQ(r.corner()->geometry(), QRect(0, 0, r.verticalStrip()->width(), r.horizontalStrip()->height()));
    EXPECT_EQ(r.verticalStrip()->y(), r.horizontalStrip()->height());
    EXPECT_EQ(r.horizontalStrip()->height(), 15);
    EXPECT_EQ(r.verticalStrip()->width(), 15);
    // The tile sizes of the style.
    EXPECT_EQ(r.horizontalTile().size(), QSize(8, 19));
    EXPECT_EQ(r.verticalTile().size(), QSize(19, 8));
    r.SetStyle(6151);
    EXPECT_EQ(r.horizontalTile().size(), QSize(128, 19));
    EXPECT_EQ(r.colours().tick, qRgb(102, 51, 0));
    // An unknown style keeps what there was.
    r.SetStyle(6000);
    EXPECT_EQ(r.style(), 6151);
    EXPECT_EQ(r.colours().tick, qRgb(102, 51, 0));
    r.Show(false);
    EXPECT_FALSE(r.horizontalBar()->isVisibleTo(frame_->barHost()));
    EXPECT_FALSE(r.verticalBar()->isVisibleTo(frame_->barHost()));
}

TEST_F(RulerFrameTest, CursorLinesInvertAndDrawingTwiceRemovesThem) {
    CRulers& r = rulers();
    CRulerStrip* horizontal = r.horizontalStrip();
    CRulerStrip* vertical = r.verticalStrip();
    const QImage plain_h = rulerGrab(horizontal);
    const QImage plain_v = rulerGrab(vertical);
    EXPECT_EQ(r.cursor(), QPoint(RULER_CURSOR_HIDDEN, RULER_CURSOR_HIDDEN));

    r.MoveCursorLines(30, 40);
    QImage h = horizontal->image();
    QImage v = vertical->image();
    // A one-pixel line from 1 to the far edge - 1, inverting.
    for (int y = 0; y < h.height(); ++y) {
        const bool on = y >= 1 && y < h.height() - 1;
        EXPECT_EQ(h.pixel(30, y), on ? (~plain_h.pixel(30, y) | 0xFF000000u) : plain_h.pixel(30, y)) << y;
    }
    for (int x = 0; x < v.width(); ++x) {
        const bool on = x >= 1 && x < v.width() - 1;
        EXPECT_EQ(v.pixel(x, 40), on ? (~plain_v.pixel(x, 40) | 0xFF000000u) : plain_v.pixel(x, 40)) << x;
    }
    EXPECT_EQ(h.pixel(29, 5), plain_h.pixel(29, 5));

    // Moving takes the old line away; hiding with a non-zero flag does nothing.
    r.MoveCursorLines(31, 41);
    r.HideCursorLines(true);
    EXPECT_EQ(r.cursor(), QPoint(31, 41));
    EXPECT_EQ(horizontal->image().pixel(30, 5), plain_h.pixel(30, 5));
    EXPECT_NE(horizontal->image().pixel(31, 5), plain_h.pixel(31, 5));
    r.HideCursorLines(false);
    EXPECT_EQ(r.cursor(), QPoint(RULER_CURSOR_HIDDEN, RULER_CURSOR_HIDDEN));
    EXPECT_EQ(horizontal->image(), plain_h);
    EXPECT_EQ(vertical->image(), plain_v);

    // The mouse over a strip removes the lines.
    r.MoveCursorLines(50, 60);
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(horizontal, &move);
    EXPECT_EQ(r.cursor(), QPoint(RULER_CURSOR_HIDDEN, RULER_CURSOR_HIDDEN));
    EXPECT_EQ(horizontal->image(), plain_h);
}

TEST_F(RulerFrameTest, CornerClickAndDragSetTheOrigin) {
    CRulers& r = rulers();
    CRulerCorner* corner = r.corner();
    QWidget* client = r.viewClient();
    ASSERT_EQ(client, view_);
    r.SetPictureRect(QRect(20, 10, 100, 80), false);
    EXPECT_EQ(r.origin(), QPoint(20, 10));
    r.SetOrigin(0, 0);

    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const QPointF local = corner->mapFromGlobal(global);
        QMouseEvent event(type, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(corner, &event);
    };
    const QPoint at_corner = corner->mapToGlobal(QPoint(5, 5));

    // A click without a move into the view: the picture's top-left corner.
    send(QEvent::MouseButtonPress, at_corner, Qt::LeftButton);
    EXPECT_TRUE(corner->dragging());
    send(QEvent::MouseButtonRelease, at_corner, Qt::NoButton);
    EXPECT_FALSE(corner->dragging());
    EXPECT_EQ(r.origin(), QPoint(20, 10));

    // A drag into the picture: the crosshair follows, the origin lands there.
    send(QEvent::MouseButtonPress, at_corner, Qt::LeftButton);
    send(QEvent::MouseMove, client->mapToGlobal(QPoint(40, 30)), Qt::LeftButton);
    EXPECT_EQ(r.crosshairShown(), QPoint(40, 30));
    send(QEvent::MouseMove, client->mapToGlobal(QPoint(50, 35)), Qt::LeftButton);
    EXPECT_EQ(r.crosshairShown(), QPoint(50, 35));
    EXPECT_EQ(corner->crosshair(), QPoint(50, 35));
    send(QEvent::MouseButtonRelease, client->mapToGlobal(QPoint(50, 35)), Qt::NoButton);
    EXPECT_EQ(r.crosshairShown(), QPoint(-1, -1));
    EXPECT_EQ(r.origin(), QPoint(50, 35));
    EXPECT_EQ(corner->crosshair(), QPoint(-1, -1));

    // A drag that ends in the view outside the picture is clamped to its border.
    send(QEvent::MouseButtonPress, at_corner, Qt::LeftButton);
    send(QEvent::MouseMove, client->mapToGlobal(QPoint(200, 5)), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, client->mapToGlobal(QPoint(200, 5)), Qt::NoButton);
    EXPECT_EQ(r.origin(), QPoint(120, 10));
}

// An empty picture rectangle becomes the view's client area at SetOrigin.
TEST_F(RulerFrameTest, SetOriginFillsAnEmptyPictureRect) {
    CRulers& r = rulers();
    EXPECT_TRUE(r.pictureRect().isEmpty());
    r.SetOrigin(7, 9);
    EXPECT_EQ(r.origin(), QPoint(7, 9));
    EXPECT_EQ(r.pictureRect(), view_->rect());
}

TEST_F(RulerFrameTest, StripsMatchTheirGoldensInTwoStyles) {
    CRulers& r = rulers();
    const struct {
        int style;
        int unit;
        const char* name;
    } cases[] = {{6150, RULER_PIXELS, "rulers-6150-pixels"}, {6154, RULER_INCHES, "rulers-6154-inches"}};
    for (const auto& c : cases) {
        r.SetStyle(c.style);
        r.SetUnits(c.unit);
        r.SetPictureRect(QRect(12, 6, 300, 200), false);
        const QImage horizontal = rulerGrab(r.horizontalStrip()).copy(0, 0, 330, 15);
        const QImage vertical = rulerGrab(r.verticalStrip()).copy(0, 0, 15, 200);
        ASSERT_EQ(horizontal.size(), QSize(330, 15));
        ASSERT_EQ(vertical.size(), QSize(15, 200));
        const std::string name = c.name;
        EXPECT_TRUE(uitest::matchesGolden(horizontal.convertToFormat(QImage::Format_RGBA8888), name + "-horizontal", 0));
        EXPECT_TRUE(uitest::matchesGolden(vertical.convertToFormat(QImage::Format_RGBA8888), name + "-vertical", 0));
        QImage corner = r.corner()->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        EXPECT_TRUE(uitest::matchesGolden(corner, name + "-corner", 0));
    }
}

}  // namespace
