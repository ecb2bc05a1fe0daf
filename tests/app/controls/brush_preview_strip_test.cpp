// The brush box's row strip as the program shows it: the box over a real
// brush library in a session's data folder makes its strip through the
// program's maker, and the strip shows the 12 tips of the current row (their
// dabs and sizes, the chosen one framed), compared with a golden grab; a
// replaced cell and another row follow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <memory>

#include "app/controls/brush_preview_strip.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/brush_preview_strip.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

namespace {

class BrushStripTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->data_dir = parent_.path() + "/data/";
        installBrushPreviewStripMaker();
        box_ = std::make_unique<CBrushBox>();
        box_->initialize();
        ASSERT_NO_FAILURE();
    }
    void TearDown() override {
        box_.reset();
        setBrushPreviewStripMaker(nullptr);
        SessionScratchTest::TearDown();
    }
    std::unique_ptr<CBrushBox> box_;
};

TEST_F(BrushStripTest, TheStripShowsTheTwelveTipsOfTheCurrentRow) {
    QWidget host;
    BRUSH_PREVIEW_STRIP* link = box_->viewRowPreview(&host);
    CBrushPreviewStrip* strip = viewStripWidget(link);
    ASSERT_NE(strip, nullptr) << "the program's strip, over the window asked for";
    EXPECT_EQ(strip->parentWidget(), &host);
    std::uint8_t index = 0, shape = 0, row = 0;
    box_->viewCurrentBrush(&index, &shape, &row);
    strip->setSelectedCell(index);
    host.resize(strip->sizeHint());
    host.show();
    QApplication::processEvents();
    const QImage painted = strip->paintStrip();
    const QImage grab = uitest::grabRgba(strip);
    EXPECT_EQ(grab.convertToFormat(QImage::Format_RGB32), painted);
    // The chosen cell (index 4) is framed red; the smallest dab is one dark
    // pixel in the middle of its cell; the largest is shrunk into its cell.
    const int cell = CBrushPreviewStrip::CELL_SIZE;
    EXPECT_EQ(painted.pixel(4 * cell, 5), qRgb(255, 0, 0));
    EXPECT_EQ(painted.pixel(3 * cell, 5), qRgb(160, 160, 160));
    // Every cell shows a dab, dark in its middle; the dabs that fit grow
    // with their size.
    int covered_before = 0;
    for (int i = 0; i < 12; ++i) {
        int darkest = 255, covered = 0;
        for (int y = 1; y < cell - 1; ++y)
            for (int x = i * cell + 1; x < (i + 1) * cell - 1; ++x) {
                const int grey = qRed(painted.pixel(x, y));
                darkest = std::min(darkest, grey);
                covered += grey < 255;
            }
        EXPECT_LT(darkest, 128) << i;
        EXPECT_GT(covered, 0) << i;
        if (i <= 6) EXPECT_GE(covered, covered_before) << i;
        covered_before = covered;
    }
    EXPECT_TRUE(uitest::matchesGolden(painted.convertToFormat(QImage::Format_RGBA8888), "brush_box_row", 0));

    // Another row refills the strip; the dabs differ.
    box_->setSoftnessRow(0);
    EXPECT_EQ(box_->viewRowPreview(&host), link);
    EXPECT_NE(strip->paintStrip(), painted);
    box_->setSoftnessRow(2);
    box_->viewRowPreview(&host);
    strip->setSelectedCell(4);
    EXPECT_EQ(strip->paintStrip(), painted);
    host.hide();
}

// The window goes first: the box's link lets the strip go without touching
// it; a strip still alive goes with the box.
TEST_F(BrushStripTest, TheStripMayGoWithItsWindowBeforeTheBox) {
    auto host = std::make_unique<QWidget>();
    BRUSH_PREVIEW_STRIP* link = box_->viewRowPreview(host.get());
    ASSERT_NE(viewStripWidget(link), nullptr);
    host.reset();
    EXPECT_EQ(viewStripWidget(link), nullptr);
    link->reset();
    link->addCell(0, nullptr, nullptr, 3);
    QWidget other;
    ASSERT_NE(viewStripWidget(box_->viewRowPreviewFor(&other, 1, 1)), nullptr);
}

}  // namespace
