// The render page's progress bar and preview picture: the fill as drawn and
// never shrinking, the busy pictures in turn, frames fitted and centred.
#include "moviemaker/controls/render_controls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "moviemaker/entry/zephyra_module.h"
#include "platform/ui/control_ids.h"

namespace {

// Puts the render page's progress bar and preview picture in the place of plain widgets carrying
// their control ids, then checks the values they report and the pixels they draw. The geometry
// given here does not matter, as Create sets the position anew. Creating the controls and loading
// the bitmaps to compare with both happen inside a ZephyraResources scope. The busy pictures are
// turned by calling OnTimer directly.
QWidget* placeholder(QWidget& parent, int id) {
    auto* widget = new QWidget(&parent);
    widget->setGeometry(0, 0, 10, 10);
    platform::ui::setControlId(widget, id);
    return widget;
}

TEST(RenderProgressBarTest, FillsByStepsAndNeverShrinks) {
    QWidget page;
    page.resize(800, 578);
    placeholder(page, 4027);
    auto* bar = new CRenderProgressBar;
    {
        ZephyraResources scope;
        ASSERT_TRUE(bar->Create(4027, &page, 203, 441));
    }
    EXPECT_EQ(platform::ui::findControl(&page, 4027), bar);
    EXPECT_EQ(bar->pos(), QPoint(203, 441));
    EXPECT_GE(bar->width(), CRenderProgressBar::FILL_X + CRenderProgressBar::FULL_WIDTH);
    bar->Reset(3);
    // Step 1 and a half of 3 steps is (1 + 0.5) / 3 of the full 312 pixels, which is 156. With 0.2
    // it would be about 124, so the call is refused and returns 0.
    EXPECT_EQ(bar->SetPos(1, 0.5), 1);
    EXPECT_EQ(bar->viewFillWidth(), 156);
    EXPECT_EQ(bar->SetPos(1, 0.2), 0);  // smaller: nothing changes
    EXPECT_EQ(bar->SetPos(1, 0.5), 0);  // the same: nothing either
    EXPECT_EQ(bar->viewFillWidth(), 156);

    // The fill as drawn: the fill bitmap's colours from x 46 to 46 + 156.
    page.show();
    const QImage shown = bar->grab().toImage();
    QImage fill;
    {
        ZephyraResources scope;
        fill = platform::ui::loadBitmap(4163).toImage();
    }
    ASSERT_EQ(fill.size(), QSize(5, 11));
    const QImage background = [] {
        ZephyraResources scope;
        return platform::ui::loadBitmap(4162).toImage();
    }();
    for (int y = 0; y < 11; ++y) {
        // Offsets 2 and 155 lie within the 156 filled pixels, 0 to 155; offset 157 lies past them
        // and must still show the background.
        EXPECT_EQ(shown.pixel(46 + 2, 8 + y), fill.pixel(2, y)) << y;
        EXPECT_EQ(shown.pixel(46 + 155, 8 + y), fill.pixel(2, y)) << y;
        EXPECT_EQ(shown.pixel(46 + 157, 8 + y), background.pixel(46 + 157, 8 + y)) << y;
    }
    // Only a reset brings the fill back to 0. After it, position 2 of 2 steps is the full 312.
    bar->Reset(2);
    EXPECT_EQ(bar->viewFillWidth(), 0);
    EXPECT_EQ(bar->SetPos(2, 0.0), 1);
    EXPECT_EQ(bar->viewFillWidth(), 312);
}

TEST(RenderPreviewCtrlTest, BusyPicturesTurnAndFramesFitCentred) {
    QWidget page;
    page.resize(800, 578);
    placeholder(page, 4024);
    auto* preview = new CRenderPreviewCtrl;
    {
        ZephyraResources scope;
        ASSERT_TRUE(preview->Create(4024, &page, 228, 117, 348, 263));
    }
    EXPECT_EQ(preview->geometry(), QRect(228, 117, 348, 263));
    page.show();

    preview->SetBusy(true);
    // Going busy picks no picture yet; the first tick brings picture 0.
    EXPECT_EQ(preview->viewBusyPicture(), -1);
    const int expected[] = {0, 1, 2, 3, 4, 0, 1};
    for (int want : expected) {
        preview->OnTimer();
        EXPECT_EQ(preview->viewBusyPicture(), want);
    }
    // The busy picture centred: (348 - 160) / 2, (263 - 120) / 2.
    const QImage busy = [] {
        ZephyraResources scope;
        return platform::ui::loadBitmap(4144).toImage().convertToFormat(QImage::Format_RGB32);
    }();
    const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The seven ticks above ended on picture 1, so that is the one expected here. Half of 263 -
    // 120 is 71.5, cut to 71.
    EXPECT_EQ(shown.copy(94, 71, 160, 120), busy);
    preview->SetBusy(true);  // already busy: the turn goes on
    EXPECT_EQ(preview->viewBusyPicture(), 1);
    preview->SetBusy(false);
    // A tick while not busy leaves the turn where it was.
    preview->OnTimer();
    EXPECT_EQ(preview->viewBusyPicture(), 1);

    struct Case {
        int w, h;
        QRect rect;
    };
    // Frames are shrunk to fit 320 x 240 but not enlarged. 1000 x 300 is scaled by 0.32 to 320 x
    // 96 and placed at (348 - 320) / 2 = 14 and (263 - 96) / 2 = 83, while 200 x 100 keeps its
    // size.
    const Case cases[] = {
        {640, 480, QRect(14, 11, 320, 240)},
        {200, 100, QRect(74, 81, 200, 100)},
        {1000, 300, QRect(14, 83, 320, 96)},
    };
    for (const Case& c : cases) {
        auto* frame = new QImage(c.w, c.h, QImage::Format_RGB32);
        frame->fill(QColor(200, 40, 90));
        preview->SetFrame(frame);
        EXPECT_EQ(preview->GetFrame(), frame);
        EXPECT_EQ(preview->viewFrameRect(), c.rect) << c.w << "x" << c.h;
        const QImage drawn = preview->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(c.rect.center()), QColor(200, 40, 90));
        // The pixel just left of the rectangle must not have the frame's colour, so a frame drawn
        // too wide or off centre is noticed.
        EXPECT_NE(drawn.pixelColor(c.rect.left() - 1, c.rect.center().y()), QColor(200, 40, 90));
    }
    preview->SetFrame(nullptr);
    EXPECT_TRUE(preview->viewFrameRect().isEmpty());
}

}  // namespace
