// The thumbnail strip over a host widget whose message table records the
// strip's messages: cell geometry and hit test, the scroll range and paging,
// scrolling a new item into view, shift-click ranges, drags between strips
// and back onto the source, lookups by name and a golden grab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/thumbnail_strip.h"
#include "engine/pixels/color/pix_types.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"

using namespace app::controls;

namespace {

// One received message with its two arguments. The defaulted comparison lets a test check a whole
// vector at once, which fixes the order and number of messages as well as their contents.
struct StripMessage {
    int number;
    std::intptr_t first, second;
    bool operator==(const StripMessage&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows readable messages
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const StripMessage& m) {
    return out << m.number << "(" << m.first << ", " << m.second << ")";
}

// Host with two static controls 1501 (302 x 90) and 1502, recording every
// strip message it receives.
class StripTest : public SessionScratchTest {
protected:
    // Builds the host in the order the strips need: the labels get their ids first, because Attach
    // finds a control by id, and the message table exists before a strip can send anything.
    void SetUp() override {
        SessionScratchTest::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->setGeometry(40, 40, 340, 220);
        for (int i = 0; i < 2; ++i) {
            controls_[i] = new QLabel(host_.get());
            controls_[i]->setGeometry(10, 10 + 100 * i, 302, 90);
            platform::ui::setControlId(controls_[i], 1501 + i);
        }
        auto* table = new platform::ui::MessageTable(host_.get());
        for (int number : {STRIP_SELECTED, STRIP_SCROLLED, STRIP_DROPPED, STRIP_DOUBLE, STRIP_HOVER}) {
            // The number is captured by value because the handlers outlive the loop variable.
            table->add(number, [this, number](std::intptr_t first, std::intptr_t second) {
                // For a drop the first argument is a pointer to the payload. The payload is copied
                // during the call, and the argument is set to 0 so that expected messages need not
                // contain an address.
                if (number == STRIP_DROPPED) {
                    dropped_.push_back(*reinterpret_cast<const platform::ui::ControlDragPayload*>(first));
                    first = 0;
                }
                messages_.push_back({number, first, second});
                return std::intptr_t{0};
            });
        }
        // Shown and processed here so that the tests start with a laid-out, visible host.
        host_->show();
        QApplication::processEvents();
    }
    // Destroys the host with its labels and message table first, then the stores, and runs the
    // base teardown last.
    void TearDown() override {
        host_.reset();
        stores_.clear();
        SessionScratchTest::TearDown();
    }
    // Items 0..count-1 named "item n", without pictures.
    static void stripFill(CThumbnailStrip& strip, int count) {
        // The position -1 appends. Names start again at "item 0" on each call, so filling a strip
        // twice leaves duplicate names. The items are passed as raw pointers and are not deleted
        // by the tests.
        for (int i = 0; i < count; ++i) {
            auto* item = new CThumbnailBitmap(nullptr, 10, 10, 0xFFFFFFFF, false, false);
            item->name = QStringLiteral("item %1").arg(i);
            ASSERT_TRUE(strip.AddItem(item, -1));
        }
    }
    // Makes a store of one opaque colour and returns a plain pointer to it. The fixture keeps
    // ownership in stores_, so the pointer stays valid until TearDown even when more stores are
    // added.
    PIX_STORE* stripSolid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto store = std::make_unique<MEMORY_PIX_STORE>();
        store->_create(w, h, RGBA8, 32, 32, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<std::uint8_t> bytes;
        // Four bytes a pixel in the order alpha, red, green, blue.
        for (int i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {255, r, g, b});
        // The box names its last row and column, hence w - 1 and h - 1 for the full area.
        store->putPixelBuffer(RGBA8, BBOX(0, 0, w - 1, h - 1), reinterpret_cast<char*>(bytes.data()), FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    void stripMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {},
                    int control = 0) {
        // Sends the event synchronously, so messages it causes are already in messages_ on return.
        // As in Qt's own events, a move names no causing button; the buttons held down travel
        // separately, and they are what tells a drag from a hover.
        QWidget* widget = controls_[control];
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(widget, &event);
    }
    // Collects the indices of the selected items in ascending order, read from the items
    // themselves and not from messages.
    std::vector<int> stripSelected(const CThumbnailStrip& strip) {
        std::vector<int> out;
        for (int i = 0; i < strip.GetCount(); ++i) {
            if (strip.GetItem(i)->selected) out.push_back(i);
        }
        return out;
    }

    std::unique_ptr<QWidget> host_;
    // Owned by host_ as its children, so these pointers are dead once the host is reset.
    QLabel* controls_[2] = {};
    std::vector<StripMessage> messages_;
    std::vector<platform::ui::ControlDragPayload> dropped_;
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores_;
};

TEST_F(StripTest, CellsHitTestAndClickMessages) {
    CThumbnailStrip strip;
    // No control has the id 1599, so Attach fails and the same strip object can still be attached
    // properly afterwards.
    ASSERT_FALSE(strip.Attach(1599, host_.get(), 5, 0, false, false, true, false, 0));
    ASSERT_TRUE(strip.Attach(1501, host_.get(), 5, 7, false, false, true, false, 8, 0, 0, false, true));
    // One pixel of border on each side leaves 302 - 2 = 300, shared by 5 cells of 60.
    EXPECT_EQ(strip.cellWidth(), 60);
    ASSERT_NE(strip.scrollBar(), nullptr);
    EXPECT_EQ(platform::ui::controlId(strip.scrollBar()), STRIP_SCROLL_BAR_ID);
    EXPECT_EQ(strip.cellHeight(), 90 - 2 - strip.scrollBar()->height());
    // In Qt, bottom() is the last row inside the rectangle, so 88 leaves row 89 of the 90-high
    // control for the border.
    EXPECT_EQ(strip.scrollBar()->geometry().bottom(), 88);
    stripFill(strip, 10);
    strip.SetFirstVisible(3);
    // Past the left border, (125 - 1) / 60 = 2 is the visible cell, and with item 3 first the hit
    // is item 5. The x of 302 is one past the last column, 301, and gives -1.
    EXPECT_EQ(strip.HitTest(QPoint(125, 20)), 5);
    EXPECT_EQ(strip.HitTest(QPoint(302, 20)), -1);
    // A click released without moving reports the clicked item twice.
    stripMouse(QEvent::MouseButtonPress, QPoint(125, 20), Qt::LeftButton);
    stripMouse(QEvent::MouseButtonRelease, QPoint(125, 20), Qt::NoButton);
    EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_SELECTED, 5, 5}}));
    EXPECT_EQ(stripSelected(strip), std::vector<int>{5});
    // Double click, then hovering over the third visible cell.
    messages_.clear();
    // The double click at x 10 falls in visible cell 0, which is item 3, and moves the selection
    // there from item 5.
    stripMouse(QEvent::MouseButtonDblClick, QPoint(10, 20), Qt::LeftButton);
    stripMouse(QEvent::MouseMove, QPoint(130, 20), Qt::NoButton);
    // The two messages count differently: the double click gives the item index, 3, while hovering
    // gives the visible cell, 2, with -1 as second argument, although item 5 is shown there.
    EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_DOUBLE, 3, 3}, {STRIP_HOVER, 2, -1}}));
    EXPECT_EQ(stripSelected(strip), std::vector<int>{3});
}

TEST_F(StripTest, ScrollRangePagingAndNewItemsScrolledIntoView) {
    CThumbnailStrip strip;
    ASSERT_TRUE(strip.Attach(1501, host_.get(), 4, 0, false, false, true, false, 0));
    stripFill(strip, 3);
    // The maximum is the item count less the cells plus 1, but at least 1. With 3 items in 4 cells
    // it stays at 1; with 10 items it is 10 - 4 + 1 = 7.
    EXPECT_EQ(strip.scrollBar()->maximum(), 1);  // fewer items than cells
    stripFill(strip, 7);
    EXPECT_EQ(strip.scrollBar()->minimum(), 1);
    EXPECT_EQ(strip.scrollBar()->maximum(), 7);
    struct Case {
        int from;
        CThumbnailStrip::ScrollCode code;
        int to;
    };
    // A page is the 4 visible cells. Paging right is taken whole or not at all: 5 + 4 = 9 is still
    // an item, so one item is left in view, while 7 + 4 = 11 leaves the strip at 7. Paging left
    // from 2 stops at 0. A line step right stops earlier, at 6, where the last four items fill the
    // cells.
    const Case cases[] = {
        {5, CThumbnailStrip::PageRight, 9}, {7, CThumbnailStrip::PageRight, 7}, {2, CThumbnailStrip::PageRight, 6},
        {2, CThumbnailStrip::PageLeft, 0},  {6, CThumbnailStrip::LineRight, 6}, {5, CThumbnailStrip::LineRight, 6},
        {0, CThumbnailStrip::LineLeft, 0},  {5, CThumbnailStrip::Other, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " code " << c.code);
        strip.SetFirstVisible(c.from);
        // Cleared after the start position is set, so that the comparison sees what Scroll alone
        // sends.
        messages_.clear();
        strip.Scroll(c.code);
        EXPECT_EQ(strip.firstVisible(), c.to);
        // The bar holds first visible + 1 within its range 1..7.
        EXPECT_EQ(strip.scrollBar()->value(), std::min(c.to + 1, 7));
        // The message is sent even when the position does not move, as for a line left from 0 or
        // for the code Other.
        EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_SCROLLED, 0, 0}}));
    }
    // The scroll bar's own page step goes the same way.
    strip.SetFirstVisible(2);
    // Runs the page action of the bar itself. The bar starts at 3, for first visible 2, and ends
    // at 7, for first visible 6.
    strip.scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(strip.firstVisible(), 6);
    EXPECT_EQ(strip.scrollBar()->value(), 7);

    // Adding at index 9 with items 0..3 shown brings 6..9 into view.
    CThumbnailStrip other;
    ASSERT_TRUE(other.Attach(1502, host_.get(), 4, 0, false, false, true, false, 0));
    stripFill(other, 9);
    other.SetFirstVisible(0);
    ASSERT_TRUE(other.AddItem(new CThumbnailBitmap(nullptr, 10, 10, 0xFFFFFFFF, false, false), 9));
    // The new item becomes the last of the four shown: 9 - 4 + 1 = 6.
    EXPECT_EQ(other.firstVisible(), 6);
    EXPECT_EQ(other.scrollBar()->value(), 7);
    // Inserting before the first visible makes it the first.
    ASSERT_TRUE(other.AddItem(new CThumbnailBitmap(nullptr, 10, 10, 0xFFFFFFFF, false, false), 2));
    // Index 2 lies left of the view that starts at 6, so the view moves back just far enough to
    // show the new item.
    EXPECT_EQ(other.firstVisible(), 2);
}

TEST_F(StripTest, ShiftClickRanges) {
    struct Case {
        std::vector<int> before;
        int click;
        std::vector<int> after;
        int first, last;
    };
    const Case cases[] = {
        {{}, 3, {3, 4, 5, 6, 7, 8, 9}, 3, 9},  // nothing selected: to the end
        {{1}, 3, {1, 2, 3}, 1, 3},             // from the earlier selection
        {{6}, 3, {3, 4, 5, 6}, 3, 6},          // up to the next selected item
        {{0, 8}, 5, {0, 1, 2, 3, 4, 5, 8}, 0, 5},  // later items keep their state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        CThumbnailStrip strip;
        // The last true allows multi-selection; the strip after the loop passes false there. A
        // fresh strip in each round keeps one case's selection out of the next.
        ASSERT_TRUE(strip.Attach(1501, host_.get(), 10, 0, false, false, true, true, 0));
        stripFill(strip, 10);
        strip.SetFirstVisible(0);
        // Set directly on the items, so the earlier selection exists without having been clicked
        // or announced.
        for (int i : c.before) strip.GetItem(i)->selected = 1;
        messages_.clear();
        // Border, then whole cells, then 5 pixels into the clicked one. With 10 cells of 30
        // pixels, item 3 is clicked at 1 + 90 + 5 = 96.
        const QPoint at(1 + c.click * strip.cellWidth() + 5, 20);
        stripMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::ShiftModifier);
        stripMouse(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::ShiftModifier);
        EXPECT_EQ(stripSelected(strip), c.after);
        // Press and release together give one message. It names the range made by the click, not
        // the outer limits of the selection: with 0 and 8 selected and a click on 5 it is 0 to 5,
        // although 8 stays selected.
        EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_SELECTED, c.first, c.last}}));
    }
    // Without multi-select a shift-click selects the one item.
    CThumbnailStrip single;
    ASSERT_TRUE(single.Attach(1502, host_.get(), 10, 0, false, false, true, false, 0));
    stripFill(single, 10);
    single.SetFirstVisible(0);
    single.GetItem(1)->selected = 1;
    stripMouse(QEvent::MouseButtonPress, QPoint(1 + 3 * single.cellWidth() + 5, 20), Qt::LeftButton,
               Qt::ShiftModifier, 1);
    // The item selected before, 1, loses its selection, and the shift key has no effect.
    EXPECT_EQ(stripSelected(single), std::vector<int>{3});
}

TEST_F(StripTest, SelectionQueriesAndLookups) {
    CThumbnailStrip strip;
    ASSERT_TRUE(strip.Attach(1501, host_.get(), 4, 0, false, false, true, true, 0));
    EXPECT_EQ(strip.FindItem("item 0"), -1);
    stripFill(strip, 6);
    EXPECT_EQ(strip.FindItem("item 4"), 4);
    EXPECT_EQ(strip.FindItem("no such item"), -1);
    int first = 0, last = 0;
    // With nothing selected the call fails but still writes both outputs, turning the 0s into -1.
    EXPECT_FALSE(strip.GetSelectedRange(&first, &last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    messages_.clear();
    // Here SelectItem adds to the selection instead of replacing it, and the message for each call
    // names that one item, not the range so far.
    strip.SelectItem(2);
    strip.SelectItem(4);
    EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_SELECTED, 2, 2}, {STRIP_SELECTED, 4, 4}}));
    // The range runs from the lowest to the highest selected item, so it spans item 3, which is
    // not selected.
    EXPECT_TRUE(strip.GetSelectedRange(&first, &last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    // The argument counts the selected items from 1; it is not an index. The second selected item
    // is item 4, and there is no third, hence null.
    EXPECT_EQ(strip.GetSelectedItem(2), strip.GetItem(4));
    EXPECT_EQ(strip.GetSelectedItem(3), nullptr);
    strip.DeselectItem(2);
    EXPECT_EQ(stripSelected(strip), std::vector<int>{4});
    strip.SelectAll(true);
    EXPECT_EQ(stripSelected(strip).size(), 6u);
    EXPECT_TRUE(strip.RemoveItemByName("item 1"));
    EXPECT_FALSE(strip.RemoveItemByName("item 1"));
    // Five items remain after the removal by name, so 4 is the last valid index and 5 is refused.
    EXPECT_FALSE(strip.RemoveItem(5));
    EXPECT_EQ(strip.GetCount(), 5);
    // 5 items in 4 cells give 5 - 4 + 1 = 2; the empty strip below falls back to the minimum of 1.
    EXPECT_EQ(strip.scrollBar()->maximum(), 2);
    strip.RemoveAll();
    EXPECT_EQ(strip.GetCount(), 0);
    EXPECT_EQ(strip.scrollBar()->maximum(), 1);
}

TEST_F(StripTest, DragsBetweenStripsAndOntoItself) {
    uitest::DragDelivery delivery;
    CThumbnailStrip source, target;
    // The two strips differ in the sixth argument, which allows a strip to take drops of its own
    // items: on for the source, off for the target.
    ASSERT_TRUE(source.Attach(1501, host_.get(), 5, 0, true, true, true, true, 0));
    ASSERT_TRUE(target.Attach(1502, host_.get(), 5, 0, true, false, true, true, 0));
    stripFill(source, 6);
    source.SetFirstVisible(0);
    const int cell = source.cellWidth();

    // Onto itself with own drops allowed: taken, and nothing is sent.
    delivery.aimAt(controls_[0], QPoint(10, 20));
    messages_.clear();
    stripMouse(QEvent::MouseButtonPress, QPoint(cell + 5, 20), Qt::LeftButton);
    stripMouse(QEvent::MouseMove, QPoint(cell + 7, 20), Qt::LeftButton);  // 2 pixels: no drag yet
    EXPECT_EQ(delivery.drags, 0);
    // Three pixels from the press start the drag. The drag runs within this call, so its result
    // can be read on the next lines.
    stripMouse(QEvent::MouseMove, QPoint(cell + 8, 20), Qt::LeftButton);
    EXPECT_EQ(delivery.drags, 1);
    EXPECT_EQ(delivery.lastResult, Qt::MoveAction);
    stripMouse(QEvent::MouseButtonRelease, QPoint(cell + 8, 20), Qt::NoButton);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(dropped_.empty());

    // Onto the other strip's third cell: 1164 with the record and the cell.
    delivery.aimAt(controls_[1], QPoint(2 * cell + 3, 20));
    // This press and the shift press after it select items 2 to 4. The move that follows is purely
    // vertical, 4 pixels, which shows that either direction can start a drag.
    stripMouse(QEvent::MouseButtonPress, QPoint(2 * cell + 5, 20), Qt::LeftButton);
    stripMouse(QEvent::MouseButtonPress, QPoint(4 * cell + 5, 20), Qt::LeftButton, Qt::ShiftModifier);
    stripMouse(QEvent::MouseMove, QPoint(4 * cell + 5, 24), Qt::LeftButton);
    ASSERT_EQ(dropped_.size(), 1u);
    // The drop is the one message: a drag that ends in a drop does not report the source's
    // selection. The target is still empty, so 2 is the cell under the pointer and not an existing
    // item.
    EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_DROPPED, 0, 2}}));
    EXPECT_EQ(dropped_[0].controlId, 1501);
    EXPECT_EQ(dropped_[0].first, 2);
    EXPECT_EQ(dropped_[0].second, 4);
    // The handle is the address of the first dragged item as an integer, which means something
    // only within this process.
    EXPECT_EQ(dropped_[0].handle, reinterpret_cast<std::uintptr_t>(source.GetItem(2)));

    // The target refuses its own items (own drops off): the drag ends
    // without a drop and the source reports its selection.
    stripFill(target, 2);
    target.SetFirstVisible(0);
    messages_.clear();
    delivery.aimAt(controls_[1], QPoint(5, 20));
    stripMouse(QEvent::MouseButtonPress, QPoint(5, 20), Qt::LeftButton, {}, 1);
    stripMouse(QEvent::MouseMove, QPoint(15, 20), Qt::LeftButton, {}, 1);
    EXPECT_EQ(delivery.lastResult, Qt::IgnoreAction);
    EXPECT_EQ(messages_, (std::vector<StripMessage>{{STRIP_SELECTED, 0, 0}}));

    // Data from another process is refused.
    QMimeData* foreign = platform::ui::makeDragData({1501, 0, 0, 0, 0});
    QByteArray bytes = foreign->data(platform::ui::CONTROL_DRAG_MIME_TYPE);
    // Byte 20 is where the process id begins, after three 4-byte numbers and the 8-byte handle.
    // Changing it leaves a record that is well formed in all other respects.
    bytes[20] = static_cast<char>(bytes[20] ^ 0x55);
    foreign->setData(platform::ui::CONTROL_DRAG_MIME_TYPE, bytes);
    messages_.clear();
    delivery.aimAt(controls_[1], QPoint(5, 20));
    EXPECT_EQ(platform::ui::runDrag(controls_[0], foreign, Qt::MoveAction, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(StripTest, GrabMatchesGolden) {
    // Family and pixel size are fixed because the captions are part of the golden image.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    controls_[0]->setFont(font);
    controls_[0]->resize(302, 110);
    CThumbnailStrip strip;
    ASSERT_TRUE(strip.Attach(1501, host_.get(), 5, 0, false, false, true, true, 0, 0, 0, true));
    const std::uint8_t colours[6][3] = {{200, 30, 10}, {20, 160, 40}, {10, 40, 220},
                                        {240, 200, 0}, {90, 90, 90}, {0, 200, 200}};
    for (int i = 0; i < 6; ++i) {
        // The widths cycle through 30, 50 and 70 while the heights grow from 20 to 70, so the six
        // pictures have different proportions to fit into equal cells.
        PIX_STORE* store = stripSolid(30 + 20 * (i % 3), 20 + 10 * i, colours[i][0], colours[i][1], colours[i][2]);
        ASSERT_TRUE(strip.AddPicture(store, QStringLiteral("p%1").arg(i).toUtf8().constData(), i, -1, false, 0));
    }
    ASSERT_NO_FAILURE();
    strip.SetCaptionPrefix("#");
    // Items 2 to 5 fill four of the five cells, so the image also covers a cell without an item.
    // Item 3, selected next, stands in the second cell.
    strip.SetFirstVisible(2);
    strip.SelectItem(3);
    const QImage painted = strip.paint();
    const QImage grab = uitest::grabRgba(controls_[0]);
    // The grab shows the painted image wherever the scroll bar is not.
    const int barTop = strip.scrollBar()->geometry().top();
    for (int y = 0; y < barTop; y += 3) {
        for (int x = 0; x < 302; x += 3) {
            // Only the colour channels are compared, because the two images may differ in alpha.
            ASSERT_EQ(qRgb(qRed(painted.pixel(x, y)), qGreen(painted.pixel(x, y)), qBlue(painted.pixel(x, y))),
                      qRgb(qRed(grab.pixel(x, y)), qGreen(grab.pixel(x, y)), qBlue(grab.pixel(x, y))))
                << x << "," << y;
        }
    }
    // A selected cell is framed red, the others black.
    const int cell = strip.cellWidth();
    // The second cell starts at x 1 + cell, past the strip's border, and one pixel further in lies
    // its frame. The same offset in the first cell gives the unselected item 2.
    EXPECT_EQ(painted.pixel(1 + cell + 1, 2), qRgb(255, 0, 0));
    EXPECT_EQ(painted.pixel(1 + 1, 2), qRgb(0, 0, 0));
    EXPECT_TRUE(uitest::matchesGolden(painted.convertToFormat(QImage::Format_RGBA8888), "thumbnail_strip", 24));
}

}  // namespace

namespace {

TEST_F(StripTest, OverlayWeightsColourByMask) {
    // Colour 4 x 2, mask 3 x 3 (grey 0, 128, 255 by column): the overlay is
    // 4 x 3, colour x m / 255 and weight 255 - m; outside either bitmap black.
    platform::ui::registerBitmap(1591, [] {
        QPixmap colour(4, 2);
        colour.fill(QColor(200, 100, 50));
        return colour;
    });
    platform::ui::registerBitmap(1592, [] {
        QImage mask(3, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y) {
            // The integer formula gives exactly 0, 127 and 255 for the columns 0, 1 and 2.
            for (int x = 0; x < 3; ++x) mask.setPixel(x, y, qRgb(x * 127 + x / 2, x * 127 + x / 2, x * 127 + x / 2));
        }
        return QPixmap::fromImage(mask);
    });
    CThumbnailStrip strip;
    ASSERT_TRUE(strip.Attach(1501, host_.get(), 4, 0, false, false, true, false, 0, 1591, 1592));
    ASSERT_TRUE(strip.hasOverlay());
    // Each side is the larger of the two bitmaps': 4 from the colour and 3 from the mask.
    EXPECT_EQ(strip.overlaySize(), QSize(4, 3));
    const std::vector<std::uint8_t>& o = strip.overlayPixels();
    // Picks the four bytes of one pixel, blue, green, red and weight, from rows that are 4 pixels
    // wide.
    const auto at = [&](int x, int y) { return std::vector<int>(o.begin() + (y * 4 + x) * 4, o.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 255}));
    // With mask 127 the colour bytes become 24, 49 and 99 after integer division, and the weight
    // is 255 - 127 = 128.
    EXPECT_EQ(at(1, 0), (std::vector<int>{50 * 127 / 255, 100 * 127 / 255, 200 * 127 / 255, 128}));
    EXPECT_EQ(at(2, 1), (std::vector<int>{50, 100, 200, 0}));
    // The mask is 255 here, so the weight is 0 although there is no colour to add. Beside the mask
    // it counts as 0, which gives the full weight of 255.
    EXPECT_EQ(at(2, 2), (std::vector<int>{0, 0, 0, 0}));      // below the colour bitmap
    EXPECT_EQ(at(3, 0), (std::vector<int>{0, 0, 0, 255}));    // beside the mask
    // A missing bitmap leaves the strip without an overlay.
    strip.LoadOverlay(1591, 1599);
    EXPECT_FALSE(strip.hasOverlay());
}

}  // namespace
