// The thumbnail grid on a test dialog with the pages' ids: its scroll range,
// the messages of presses and releases, the animation's intervals, the
// selection after removals, cut captions, the hit test and cell formulas of
// both orientations, fitted bitmaps as drawn and the pool's counts.
#include "moviemaker/controls/thumb_grid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

#include "moviemaker/media/kestrels_user.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace {

struct GridMessage {
    int number;
    std::intptr_t w_param;
    std::intptr_t l_param;
    bool operator==(const GridMessage&) const = default;
};

// A dialog with item 4004 and the messages it hears.
struct GridDialog {
    QWidget page;
    std::vector<GridMessage> heard;
    CThumbGrid* grid = new CThumbGrid;

    explicit GridDialog(int orientation = 1) {
        page.resize(800, 578);
        auto* item = new QWidget(&page);
        item->setGeometry(10, 20, 300, 240);
        platform::ui::setControlId(item, 4004);
        auto* table = new platform::ui::MessageTable(&page);
        for (int number : {THUMB_RELEASED, THUMB_PRESSED, THUMB_CLICKED})
            table->add(number, [this, number](std::intptr_t w, std::intptr_t l) {
                heard.push_back({number, w, l});
                return 0;
            });
        EXPECT_TRUE(grid->Attach(4004, &page, orientation));
    }
};

QImage* solid(int width, int height, QColor colour) {
    auto* image = new QImage(width, height, QImage::Format_RGB32);
    image->fill(colour);
    return image;
}

QPoint centreOf(const QRect& rect) { return rect.center(); }

TEST(ThumbGridTest, AttachesWithItsScrollBarAndAnEmptyRange) {
    GridDialog dialog(1);
    CThumbGrid& grid = *dialog.grid;
    EXPECT_EQ(platform::ui::findControl(&dialog.page, 4004), &grid);
    auto* bar = qobject_cast<QScrollBar*>(platform::ui::findControl(&grid, CThumbGrid::SCROLL_BAR_ID));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    grid.Select(-1);
    EXPECT_EQ(grid.GetSelection(), -1);
    EXPECT_EQ(grid.GetItemCount(), 0);
    EXPECT_EQ(grid.GetItemPath(0), nullptr);
    EXPECT_EQ(grid.GetItemKind(0), -1);
    EXPECT_EQ(grid.RemoveItem(0), 0);
    // Timer numbers: two a grid, from 101 on, never shared.
    GridDialog other(2);
    EXPECT_GE(grid.AnimationTimerId(), 101);
    EXPECT_EQ(grid.SmoothTimerId(), grid.AnimationTimerId() + 1);
    EXPECT_EQ(other.grid->AnimationTimerId(), grid.SmoothTimerId() + 1);

    // Laid out: columns x cell + margins wide, plus the bar along its side.
    grid.SetRowsColumns(2, 3);
    grid.SetMargins(4, 6, 8, 10);
    grid.Layout(15, 25);
    EXPECT_EQ(grid.geometry().topLeft(), QPoint(15, 25));
    EXPECT_EQ(grid.width(), 3 * 100 + 12 + bar->width());
    EXPECT_EQ(grid.height(), 2 * 120 + 16);
    EXPECT_EQ(bar->geometry().right(), grid.width() - 2);
    // Ranges by rows: 7 items in rows of 3 reach row 2.
    for (int i = 0; i < 7; ++i) grid.AddItem(nullptr, "item", 0, "/m/" + std::to_string(i));
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(bar->pageStep(), 2);
    EXPECT_EQ(grid.FindPath("/m/4"), 4);
    EXPECT_EQ(grid.FindPath("/M/4"), -1);
    // Turns on one item: a second grid takes the place, the first gives it up.
    CThumbGrid second;
    ASSERT_TRUE(second.Reattach(4004, &dialog.page));
    EXPECT_EQ(platform::ui::findControl(&dialog.page, 4004), &second);
    EXPECT_FALSE(bar->isEnabled());
    ASSERT_TRUE(grid.Reattach(4004, &dialog.page));
    EXPECT_EQ(platform::ui::findControl(&dialog.page, 4004), &grid);
    EXPECT_TRUE(bar->isEnabled());
}

TEST(ThumbGridTest, PressesAndReleasesSendTheirMessages) {
    GridDialog dialog(1);
    CThumbGrid& grid = *dialog.grid;
    grid.SetRowsColumns(1, 3);
    grid.LayoutInPlace();
    for (int i = 0; i < 3; ++i) grid.AddItem(nullptr, "clip", 0, "");
    dialog.page.show();
    const QPoint first = centreOf(grid.CellRect(0));
    const QPoint second = centreOf(grid.CellRect(1));

    // A press on one and a release on another: only the press is told,
    // and nothing stays selected.
    QTest::mousePress(&grid, Qt::LeftButton, {}, first);
    EXPECT_EQ(grid.GetSelection(), 0);
    QTest::mouseMove(&grid, second);
    EXPECT_EQ(grid.GetSelection(), -1);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, second);
    EXPECT_EQ(dialog.heard, (std::vector<GridMessage>{{THUMB_PRESSED, 4004, -1}}));
    EXPECT_EQ(grid.GetSelection(), -1);

    // A click on one item: pressed (the old selection), released, clicked.
    dialog.heard.clear();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, second);
    EXPECT_EQ(dialog.heard, (std::vector<GridMessage>{
                                {THUMB_PRESSED, 4004, -1}, {THUMB_RELEASED, 4004, 1}, {THUMB_CLICKED, 4004, 1}}));
    EXPECT_EQ(grid.GetSelection(), 1);
    // Clicking the selected item again: no press message.
    dialog.heard.clear();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, second);
    EXPECT_EQ(dialog.heard,
              (std::vector<GridMessage>{{THUMB_RELEASED, 4004, 1}, {THUMB_CLICKED, 4004, 1}}));
    // Off the frame box (the caption line) is no item.
    dialog.heard.clear();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(50, 112));
    EXPECT_TRUE(dialog.heard.empty());
}

TEST(ThumbGridTest, AnimatesItemsOfSeveralBitmapsOnly) {
    moviemaker::CImagePool pool;
    GridDialog dialog(1);
    CThumbGrid& grid = *dialog.grid;
    grid.SetImagePool(&pool);
    grid.EnableAnimation(true);
    grid.AddItem(solid(10, 10, Qt::red), "one", 0, "");
    grid.AddItem(solid(10, 10, Qt::green), "two", 0, "");
    QImage* extra[] = {solid(10, 10, Qt::blue)};
    grid.AddBitmaps(1, extra, 1);

    grid.Select(0);
    EXPECT_EQ(grid.AnimationInterval(), 0);
    grid.OnTimer(grid.AnimationTimerId());
    EXPECT_EQ(grid.GetItem(0)->current, 0);

    grid.Select(1);
    EXPECT_EQ(grid.AnimationInterval(), 300);
    EXPECT_EQ(grid.GetItem(1)->current, 0);
    grid.OnTimer(grid.AnimationTimerId());
    EXPECT_EQ(grid.GetItem(1)->current, 1);
    EXPECT_EQ(grid.AnimationInterval(), 2000);  // the last one held
    grid.OnTimer(grid.AnimationTimerId());
    EXPECT_EQ(grid.GetItem(1)->current, 0);
    EXPECT_EQ(grid.AnimationInterval(), 300);
    grid.OnTimer(grid.AnimationTimerId());
    grid.Select(-1);
    EXPECT_EQ(grid.AnimationInterval(), 0);
    EXPECT_EQ(grid.GetItem(1)->current, 0);
}

TEST(ThumbGridTest, RemovingMovesTheSelectionBack) {
    struct Case {
        int selected;
        int removed;
        int after;
    };
    for (const Case& c : {Case{2, 5, 1}, Case{2, 0, 1}, Case{0, 3, 0}, Case{-1, 1, -1}, Case{5, 5, 4}}) {
        GridDialog dialog(1);
        for (int i = 0; i < 6; ++i) dialog.grid->AddItem(nullptr, "c", 0, "");
        dialog.grid->Select(c.selected);
        EXPECT_EQ(dialog.grid->RemoveItem(c.removed), 1);
        EXPECT_EQ(dialog.grid->GetSelection(), c.after) << c.selected << " " << c.removed;
    }
    GridDialog dialog(1);
    dialog.grid->AddItem(nullptr, "c", 0, "");
    dialog.grid->Select(0);
    dialog.grid->RemoveItem(0);
    EXPECT_EQ(dialog.grid->GetSelection(), -1);
}

TEST(ThumbGridTest, CaptionsAreCutToTheirLimit) {
    struct Case {
        const char* caption;
        int limit;
        const char* drawn;
    };
    const Case cases[] = {
        {"abcdefghij", 6, "abcdef..."},
        {"abcdefghij", -1, "abcdefghij"},
        {"abcdefghij", 10, "abcdefghij"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9", 3, "\xC3\xA4\xC3\xB6\xC3\xBC..."},  // characters, not bytes
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CThumbGrid::CutCaption(c.caption, c.limit), QString::fromUtf8(c.drawn)) << c.caption;
}

TEST(ThumbGridTest, HitTestAndCellsFollowTheFormulasOfBothOrientations) {
    for (int orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        GridDialog dialog(orientation);
        CThumbGrid& grid = *dialog.grid;
        grid.SetRowsColumns(2, 3);
        grid.SetMargins(5, 7, 0, 0);
        grid.SetCellSize(90, 110);
        grid.SetFrameBox(80, 90, 6, 4);
        grid.LayoutInPlace();
        for (int i = 0; i < 20; ++i) grid.AddItem(nullptr, "c", 0, "");
        grid.ScrollTo(orientation == 1 ? 3 : 2);  // row 1 or column 1 first
        ASSERT_EQ(grid.FirstVisible(), 1);
        int seen = 0;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column) {
                const int index = orientation == 2 ? 2 * (column + 1) + row : (row + 1) * 3 + column;
                const QRect expected(5 + column * 90 + 6, 7 + row * 110 + 4, 80, 90);
                EXPECT_EQ(grid.CellRect(index), expected) << index;
                EXPECT_EQ(grid.HitTest(expected.topLeft()), index);
                EXPECT_EQ(grid.HitTest(expected.bottomRight()), index);
                EXPECT_EQ(grid.HitTest(expected.topLeft() - QPoint(1, 0)), -1);  // beside the frame box
                ++seen;
            }
        }
        EXPECT_EQ(seen, 6);
        EXPECT_EQ(grid.HitTest(QPoint(4, 50)), -1);   // the margin
        EXPECT_EQ(grid.HitTest(QPoint(5 + 3 * 90 + 6, 20)), -1);  // past the columns
        // Past the last item: no item.
        grid.ScrollTo(-1);
        const int last_first = grid.FirstVisible();
        EXPECT_EQ(last_first, orientation == 1 ? 5 : 7);
        EXPECT_EQ(grid.HitTest(grid.CellRect(20).center()), -1);
        // Removing items keeps the page filled from the end.
        for (int i = 0; i < 12; ++i) grid.RemoveItem(0);
        EXPECT_EQ(grid.FirstVisible(), 1);
    }
}

TEST(ThumbGridTest, BitmapsAreFittedAndTheSelectionFramed) {
    GridDialog dialog(1);
    CThumbGrid& grid = *dialog.grid;
    grid.SetRowsColumns(1, 2);
    grid.LayoutInPlace();
    grid.AddItem(solid(50, 100, QColor(200, 0, 0)), "tall", 0, "");
    grid.AddItem(solid(100, 100, QColor(0, 0, 200)), "exact", 0, "");
    grid.SetSelectionFrame(true, QColor(0, 255, 0), 3);
    grid.Select(1);
    dialog.page.show();
    const QImage shown = grid.grab().toImage();
    // 50 x 100 into 100 x 100: x 25 to 74, the sides the background.
    EXPECT_EQ(QColor(shown.pixel(24, 50)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(shown.pixel(25, 50)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(74, 50)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(75, 50)), QColor(255, 255, 255));
    // The selected cell: three one-pixel rectangles, then the bitmap.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(QColor(shown.pixel(100 + k, 50)), QColor(0, 255, 0)) << k;
    EXPECT_EQ(QColor(shown.pixel(103, 50)), QColor(0, 0, 200));
    EXPECT_EQ(QColor(shown.pixel(198, 50)), QColor(0, 255, 0));  // x 199 lies under the bar
    delete grid.GetItem(0)->pictures[0];
    delete grid.GetItem(1)->pictures[0];
}

TEST(ThumbGridTest, ThePoolCountsFollowTheItems) {
    moviemaker::CImagePool pool;
    GridDialog dialog(1);
    CThumbGrid& grid = *dialog.grid;
    grid.SetImagePool(&pool);
    QImage* a = solid(4, 4, Qt::red);
    QImage* b = solid(4, 4, Qt::green);
    QImage* c = solid(4, 4, Qt::blue);
    grid.AddItem(a, "a", 0, "");
    grid.AddItem(a, "a again", 0, "");
    EXPECT_EQ(pool.countOf(a), 2);
    EXPECT_EQ(grid.ReplaceItem(1, b, "b", 1, "/b"), 1);
    EXPECT_EQ(pool.countOf(a), 1);
    EXPECT_EQ(pool.countOf(b), 1);
    QImage* more[] = {c, a};
    grid.AddBitmaps(1, more, 2);
    EXPECT_EQ(pool.countOf(a), 2);
    EXPECT_EQ(grid.KeepOneBitmap(1), 1);  // the middle of three: c
    EXPECT_EQ(grid.GetItem(1)->pictures, std::vector<QImage*>{c});
    EXPECT_EQ(pool.countOf(b), 0);
    EXPECT_EQ(pool.countOf(a), 1);
    EXPECT_EQ(pool.countOf(c), 1);
    grid.RemoveAll();
    EXPECT_EQ(pool.countOf(a), 0);
    EXPECT_EQ(pool.countOf(c), 0);
    EXPECT_EQ(grid.GetItemCount(), 0);

    // More than 128 bitmaps: a replace is refused, nothing released.
    std::vector<std::unique_ptr<QImage>> owned;
    std::vector<QImage*> many;
    for (int i = 0; i < 129; ++i) {
        owned.emplace_back(solid(2, 2, Qt::black));
        many.push_back(owned.back().get());
    }
    grid.SetImagePool(nullptr);
    grid.AddItem(nullptr, "many", 0, "");
    grid.AddBitmaps(0, many.data(), 129);
    EXPECT_EQ(grid.ReplaceItem(0, nullptr, "x", 0, ""), 0);
    EXPECT_EQ(grid.GetItem(0)->pictures.size(), 129u);
    EXPECT_EQ(grid.GetItem(0)->fileName, "many");
    grid.RemoveAll();
}

}  // namespace
