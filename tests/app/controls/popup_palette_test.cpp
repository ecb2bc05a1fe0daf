// The popup palette and the bitmap buttons, offscreen: the grid's rows and
// hit test, a release over the owner, tearing off and pinning, the double
// click of a pinned palette, where a picker opens and what a choice does,
// the click guard of all three buttons, and the menu button's greyed
// command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>
#include <utility>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/popup_palette.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/validating_edit.h"
#include "support/ui/ui_test.h"

using namespace app::controls;

namespace {

// Bitmaps 9700 + n: 16 x 16 squares of a colour of their own (never black,
// which the palette makes transparent).
constexpr int POPUP_BITMAP_BASE = 9700;

// Entry n gets the colour (40 + 10n, 200 - 5n, 90), so a single pixel tells which bitmap was
// drawn: 0 is (40, 200, 90), 1 is (50, 195, 90). Both fixtures call this before every test, so the
// same numbers are registered again and again.
void popupRegisterBitmaps() {
    for (int n = 0; n < 20; ++n) {
        // n is captured by value, because the factory can be called after the loop has ended.
        platform::ui::registerBitmap(POPUP_BITMAP_BASE + n, [n] {
            QPixmap pixmap(16, 16);
            pixmap.fill(QColor(40 + n * 10, 200 - n * 5, 90));
            return pixmap;
        });
    }
}

// The entries number their bitmaps from 9700 upwards. Only 20 are registered, so a longer list
// would name bitmaps that do not exist.
std::vector<PaletteEntry> popupEntries(int count) {
    std::vector<PaletteEntry> entries;
    for (int n = 0; n < count; ++n) entries.push_back(PaletteEntry{POPUP_BITMAP_BASE + n, {}});
    return entries;
}

// A mouse event sent straight to the widget, at a point in its coordinates
// (outside it too) with the matching screen point.
void popupMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons = Qt::NoButton,
                Qt::MouseButton button = Qt::NoButton) {
    // button is the one that caused the event, buttons are those still held after it. A drag
    // therefore passes only buttons, and a release passes NoButton with the released button.
    // sendEvent goes straight to the widget and returns when the event is handled.
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A window that records the private messages it is sent.
struct PopupRecorder {
    explicit PopupRecorder(QWidget* window) : table(new platform::ui::MessageTable(window)) {
        for (int number : {MESSAGE_TOOL_PICKED, MESSAGE_PALETTE_CHOICE, MESSAGE_PALETTE_CLICK,
                           MESSAGE_INIT_MENU_POPUP, MESSAGE_CONTROL_COMMAND}) {
            // The handler keeps a pointer to this recorder. The recorder must stay where it is,
            // and no message may reach the window after it has been destroyed; the fixtures
            // declare it after its window, so it goes first.
            table->add(number, [this, number](std::intptr_t first, std::intptr_t second) -> std::intptr_t {
                messages.push_back({number, first, second});
                return 0;
            });
        }
    }
    // The defaulted comparison lets a test check number and both arguments in one step.
    struct Message {
        int number;
        std::intptr_t first, second;
        bool operator==(const Message&) const = default;
    };
    platform::ui::MessageTable* table;
    std::vector<Message> messages;
};

class PopupPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        popupRegisterBitmaps();
        owner_ = std::make_unique<QWidget>();
        // The owner covers the screen from 100 to 299 both ways. The palette opens at x 400, clear
        // of it, so the tests decide when the two overlap.
        owner_->setGeometry(100, 100, 200, 200);
        owner_->show();
        recorder_ = std::make_unique<PopupRecorder>(owner_.get());
        // Never shown: this window only has to receive the messages meant for the main window,
        // apart from those for the owner.
        main_ = std::make_unique<QWidget>();
        main_recorder_ = std::make_unique<PopupRecorder>(main_.get());
        // The finder is shared by all palettes and the lambda refers to this fixture, so the
        // former one is kept and put back in TearDown.
        previous_finder_ = CPopupPalette::setMainWindowFinder([this] { return main_.get(); });
    }
    void TearDown() override {
        CPopupPalette::setMainWindowFinder(std::move(previous_finder_));
        palette_.hide();
    }
    // The palette at (400, 100): 3 columns of 20 x 20 cells, tear-off.
    void showPalette(int count, int initialIndex = 4) {
        // The 7 identifies the palette: it returns as the first argument of the choice and click
        // messages. initialIndex is the entry that is marked once the palette is pinned.
        ASSERT_TRUE(palette_.Show(QStringLiteral("Group"), true, initialIndex, 7, 3, 20, 20, 400, 100,
                                  popupEntries(count), owner_.get(), true));
        QApplication::processEvents();
        ASSERT_TRUE(palette_.isVisible());
    }
    QPoint cellCentre(int index) const { return palette_.cellRect(index).center(); }
    // A palette point over the owner's window.
    QPoint overOwner() const { return palette_.mapFromGlobal(QPoint(150, 150)); }

    std::unique_ptr<QWidget> owner_;
    std::unique_ptr<PopupRecorder> recorder_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<PopupRecorder> main_recorder_;
    CPopupPalette::MainWindowFinder previous_finder_;
    // Declared last and so destroyed first, while the owner window it was shown for still exists.
    CPopupPalette palette_;
};

TEST_F(PopupPaletteTest, GridRowsAndWindowSizeFollowCountAndColumns) {
    struct Case {
        int count, columns, rows, shownColumns;
    };
    // 15 entries in 3 columns fill 5 rows. Two entries in 5 columns show only 2, as the grid is
    // never wider than its list.
    for (const Case& c : {Case{15, 3, 5, 3}, Case{4, 2, 2, 2}, Case{2, 5, 1, 2}, Case{7, 1, 7, 1}}) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.columns);
        ASSERT_TRUE(palette_.Show(QString(), false, 0, 1, c.columns, 20, 24, 400, 100, popupEntries(c.count),
                                  owner_.get(), true));
        EXPECT_EQ(palette_.rows(), c.rows);
        EXPECT_EQ(palette_.columns(), c.shownColumns);
        // The window adds 4 pixels to the cells each way: 15 entries in 3 columns give 64 x 124.
        EXPECT_EQ(palette_.size(), QSize(20 * c.shownColumns + 4, 24 * c.rows + 4));
        palette_.hide();
    }
}

TEST_F(PopupPaletteTest, ListEndsAtFirstZeroAndEmptyCellsAreNotHit) {
    std::vector<PaletteEntry> entries = popupEntries(3);
    // The list becomes picture, gap, picture, picture, zero, picture. The gap counts as a cell,
    // the zero ends the list and what follows it is dropped, which leaves 4 entries in 2 rows.
    entries.insert(entries.begin() + 1, PaletteEntry{PALETTE_EMPTY_ENTRY, {}});
    entries.push_back(PaletteEntry{0, {}});
    entries.push_back(PaletteEntry{POPUP_BITMAP_BASE, {}});
    ASSERT_TRUE(palette_.Show(QString(), false, 0, 1, 2, 20, 20, 400, 100, entries, owner_.get(), true));
    EXPECT_EQ(palette_.count(), 4);
    EXPECT_EQ(palette_.rows(), 2);
    EXPECT_EQ(palette_.hitTest(QPoint(5, 5)), 0);
    EXPECT_EQ(palette_.hitTest(QPoint(25, 5)), -1);  // the empty cell
    // Second column, second row: 1 * 2 + 1 = 3. The gap before it keeps its index, so later
    // entries are not shifted.
    EXPECT_EQ(palette_.hitTest(QPoint(25, 25)), 3);
    EXPECT_EQ(palette_.hitTest(QPoint(45, 5)), -1);  // beyond the columns
    // With nothing to show, the call fails.
    EXPECT_FALSE(palette_.Show(QString(), false, 0, 1, 2, 20, 20, 400, 100, {}, owner_.get(), true));
}

TEST_F(PopupPaletteTest, GrabShowsRaisedCellsAndTheHotCellSunkenAndMoved) {
    ASSERT_TRUE(palette_.Show(QString(), false, 0, 1, 2, 24, 22, 400, 100, popupEntries(3), owner_.get(), true));
    // A move with the button held makes cell 1 the hot one, which is then drawn sunken.
    popupMouse(&palette_, QEvent::MouseMove, palette_.cellRect(1).center(), Qt::LeftButton);
    ASSERT_EQ(palette_.hotIndex(), 1);
    const QImage grab = uitest::grabRgba(&palette_);
    EXPECT_TRUE(uitest::matchesGolden(grab, "popup_palette", 0));
    // The hot cell's image sits 2 pixels right and down of a raised one's.
    const QRect raised = palette_.cellRect(0), sunken = palette_.cellRect(1);
    // A 16 x 16 bitmap is centred in its 24 x 22 cell, so it starts 4 pixels right of and 3 below
    // the cell's corner.
    const QPoint image_at(raised.left() + (24 - 16) / 2, raised.top() + (22 - 16) / 2);
    EXPECT_EQ(grab.pixelColor(image_at), QColor(40, 200, 90));
    EXPECT_EQ(grab.pixelColor(image_at + QPoint(sunken.left() - raised.left(), 0) + QPoint(2, 2)), QColor(50, 195, 90));
    // The place where a raised image would start must not show the bitmap's colour. Without this,
    // an image drawn in the raised position would pass too, as it also covers the point 2 pixels
    // further in.
    EXPECT_NE(grab.pixelColor(image_at + QPoint(sunken.left() - raised.left(), 0)), QColor(50, 195, 90));
}

TEST_F(PopupPaletteTest, ReleaseOverOwnerClosesWithoutChoiceAndOverCellChooses) {
    showPalette(6);
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(1), Qt::LeftButton);
    EXPECT_EQ(palette_.state(), CPopupPalette::TRACKING);
    EXPECT_EQ(palette_.hotIndex(), 1);
    popupMouse(&palette_, QEvent::MouseMove, overOwner(), Qt::LeftButton);
    // Over the owner no cell is hot and the palette waits again, so the release there closes it
    // without a message.
    EXPECT_EQ(palette_.state(), CPopupPalette::WAITING);
    EXPECT_EQ(palette_.hotIndex(), -1);
    popupMouse(&palette_, QEvent::MouseButtonRelease, overOwner(), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(palette_.isVisible());
    EXPECT_TRUE(recorder_->messages.empty());

    showPalette(6);
    // The right button works like the left one. The hot cell follows the pointer, and the cell
    // under the release decides, not the first one entered.
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(1), Qt::RightButton);
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(5), Qt::RightButton);
    EXPECT_EQ(palette_.hotIndex(), 5);
    popupMouse(&palette_, QEvent::MouseButtonRelease, cellCentre(5), Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(palette_.isVisible());
    ASSERT_EQ(recorder_->messages.size(), 1u);
    EXPECT_EQ(recorder_->messages[0], (PopupRecorder::Message{MESSAGE_PALETTE_CHOICE, 7, 5}));
}

TEST_F(PopupPaletteTest, DraggedAwayAndReleasedItPinsWithCaptionAndMark) {
    showPalette(6, 4);
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(0), Qt::LeftButton);
    // This is a point in palette coordinates, worked out while the palette is still in place. Once
    // the drag has moved the window, the same point lies elsewhere on the screen.
    const QPoint away = palette_.mapFromGlobal(QPoint(700, 400));
    popupMouse(&palette_, QEvent::MouseMove, away, Qt::LeftButton);
    ASSERT_EQ(palette_.state(), CPopupPalette::DRAGGING);
    const QPoint before = palette_.pos();
    popupMouse(&palette_, QEvent::MouseMove, away + QPoint(30, 40), Qt::LeftButton);
    EXPECT_EQ(palette_.pos(), before + QPoint(30, 40));
    // QWidget::size leaves out the frame, so the area for the cells must stay the same when the
    // caption is added.
    const QSize client = palette_.size();
    popupMouse(&palette_, QEvent::MouseButtonRelease, away + QPoint(30, 40), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(palette_.IsPinned());
    EXPECT_TRUE(palette_.isVisible());
    EXPECT_TRUE(palette_.windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(palette_.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(palette_.windowType(), Qt::Tool);
    EXPECT_EQ(palette_.windowTitle(), QStringLiteral("Group"));
    EXPECT_EQ(palette_.size(), client);
    // The mark goes to the initial index given to Show, not to cell 0, over which the drag began.
    EXPECT_EQ(palette_.hotIndex(), 4);
    EXPECT_TRUE(recorder_->messages.empty());
    // The mark moves, and stays within the list.
    EXPECT_TRUE(palette_.MarkIndex(2));
    EXPECT_EQ(palette_.hotIndex(), 2);
    // Six entries have the indexes 0 to 5. A refused index leaves the old mark in place.
    EXPECT_FALSE(palette_.MarkIndex(6));
    EXPECT_EQ(palette_.hotIndex(), 2);
    palette_.ClearMark();
    EXPECT_EQ(palette_.hotIndex(), -1);
    palette_.hide();
    // Hiding ends the pinned state, so the palette is waiting as it is before its first use.
    EXPECT_EQ(palette_.state(), CPopupPalette::WAITING);
}

TEST_F(PopupPaletteTest, ReleasedWhileOverlappingOwnerItCloses) {
    showPalette(6);
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(0), Qt::LeftButton);
    const QPoint below = palette_.mapFromGlobal(QPoint(450, 400));
    popupMouse(&palette_, QEvent::MouseMove, below, Qt::LeftButton);
    ASSERT_EQ(palette_.state(), CPopupPalette::DRAGGING);
    // Dragged left by 250: the palette now lies over the owner.
    popupMouse(&palette_, QEvent::MouseMove, below - QPoint(250, 0), Qt::LeftButton);
    popupMouse(&palette_, QEvent::MouseButtonRelease, below - QPoint(250, 0), Qt::NoButton, Qt::LeftButton);
    // The palette moved from x 400 to 150 and is 64 x 44, so it lies within the owner. The pointer
    // is at y 400, well below the owner: the overlap of the windows decides here, not the pointer.
    EXPECT_FALSE(palette_.isVisible());
    EXPECT_FALSE(palette_.IsPinned());
}

TEST_F(PopupPaletteTest, PinnedPaletteClickPosts1127AndDoubleClickPosts1124WithOne) {
    showPalette(6, 0);
    popupMouse(&palette_, QEvent::MouseMove, cellCentre(0), Qt::LeftButton);
    const QPoint away = palette_.mapFromGlobal(QPoint(700, 400));
    // Tearing the palette off and letting it go away from the owner pins it; the clicks below need
    // that state.
    popupMouse(&palette_, QEvent::MouseMove, away, Qt::LeftButton);
    popupMouse(&palette_, QEvent::MouseButtonRelease, away, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(palette_.IsPinned());

    popupMouse(&palette_, QEvent::MouseButtonPress, cellCentre(3), Qt::LeftButton, Qt::LeftButton);
    popupMouse(&palette_, QEvent::MouseButtonRelease, cellCentre(3), Qt::NoButton, Qt::LeftButton);
    // No event loop has run since the release, so the click message has reached the owner
    // directly. The main window gets nothing for a single click.
    ASSERT_EQ(recorder_->messages.size(), 1u);
    EXPECT_EQ(recorder_->messages[0], (PopupRecorder::Message{MESSAGE_PALETTE_CLICK, 7, 3}));
    EXPECT_TRUE(main_recorder_->messages.empty());

    // The second press of a double click (Qt sends it as a double click).
    popupMouse(&palette_, QEvent::MouseButtonDblClick, cellCentre(3), Qt::LeftButton, Qt::LeftButton);
    // The double click goes to the main window instead, and it carries the bitmap's number, 9703
    // for cell 3, rather than the cell index.
    ASSERT_EQ(main_recorder_->messages.size(), 1u);
    EXPECT_EQ(main_recorder_->messages[0], (PopupRecorder::Message{MESSAGE_TOOL_PICKED, POPUP_BITMAP_BASE + 3, 1}));
    // The press was forgotten: its release sends nothing more.
    popupMouse(&palette_, QEvent::MouseButtonRelease, cellCentre(3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(recorder_->messages.size(), 1u);
}

// ----- Buttons

// An edit that validates at once, as the numeric edits do.
class PopupGuardEdit : public QLineEdit, public platform::ui::ValidatingEdit {
public:
    using QLineEdit::QLineEdit;
    // True means that the value is refused and the click has to be dropped. Unlike the numeric
    // edits, this one corrects nothing, so it keeps refusing until a test clears invalid.
    bool ValidateNow() override {
        ++asked;
        return invalid;
    }
    bool invalid = true;
    // Counts the questions, so that a test can tell that the guard reached the edit at all.
    int asked = 0;
};

class PopupButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        popupRegisterBitmaps();
        host_ = std::make_unique<QWidget>();
        host_->setGeometry(200, 150, 300, 200);
        // The host owns the edit and the button as their parent; the raw pointers hold as long as
        // host_ does.
        edit_ = new PopupGuardEdit(host_.get());
        edit_->setGeometry(10, 150, 80, 20);
        // The class starts out invalid. Clearing this keeps the guard from dropping clicks in
        // tests that are not about it.
        edit_->invalid = false;
        button_ = new QPushButton(host_.get());
        button_->setGeometry(50, 40, 30, 24);
        // Attach finds the button by this id, and the menu message carries it as its second
        // argument.
        platform::ui::setControlId(button_, 1249);
        recorder_ = std::make_unique<PopupRecorder>(host_.get());
        host_->show();
        QApplication::setActiveWindow(host_.get());
        QApplication::processEvents();
    }
    void focusEdit(bool invalid) {
        edit_->invalid = invalid;
        // Opening a palette or menu can take the activation away, and an edit gets the focus only
        // in the active window, so the host is activated again before each use.
        host_->activateWindow();
        QApplication::setActiveWindow(host_.get());
        QApplication::processEvents();
        edit_->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // The guard concerns the focused edit. Without the focus here, the clicks that follow
        // would prove nothing.
        ASSERT_EQ(QApplication::focusWidget(), edit_);
    }

    std::unique_ptr<QWidget> host_;
    PopupGuardEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
    std::unique_ptr<PopupRecorder> recorder_;
};

TEST_F(PopupButtonsTest, PickerOpensBelowLeftWithOneColumnAndRightWithMore) {
    const QPoint origin = button_->mapToGlobal(QPoint(0, 0));
    struct Case {
        int columns;
        QPoint expected;
    };
    // The button is 30 x 24. One column opens below it, at y + 24 - 2; more columns open to its
    // right, at x + 30 - 2. The 2 pixels are half of the 4 that the window adds to its cells.
    for (const Case& c : {Case{1, QPoint(origin.x() - 2, origin.y() + 24 - 2)},
                          Case{3, QPoint(origin.x() + 30 - 2, origin.y() - 2)}}) {
        SCOPED_TRACE(c.columns);
        CBitmapPickerButton picker;
        ASSERT_TRUE(picker.Attach(1249, host_.get(), popupEntries(5), 9, true, c.columns));
        EXPECT_EQ(picker.GetCurSel(), 0);  // beyond the list
        // The palette opens on the press already, which allows choosing with one drag.
        QTest::mousePress(button_, Qt::LeftButton);
        ASSERT_TRUE(picker.palette()->isVisible());
        EXPECT_EQ(picker.palette()->pos(), c.expected);
        // No title is passed to Attach; the picker gives its palette this one itself.
        EXPECT_EQ(picker.palette()->windowTitle(), QStringLiteral("Brushes"));
        // Cells one pixel larger than the button.
        EXPECT_EQ(picker.palette()->cellRect(0).size(), QSize(31, 25));
        // A release before any move (the palette holds the mouse) closes it
        // without a choice.
        popupMouse(picker.palette(), QEvent::MouseButtonRelease, QPoint(-20, -20), Qt::NoButton, Qt::LeftButton);
        QTest::mouseRelease(button_, Qt::LeftButton);
        EXPECT_FALSE(picker.palette()->isVisible());
    }
}

TEST_F(PopupButtonsTest, PickerChoiceSelectsAndNotifiesTheParent) {
    CBitmapPickerButton picker;
    ASSERT_TRUE(picker.Attach(1249, host_.get(), popupEntries(5), 1, true, 2));
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    // Pressed on the button, dragged into the palette and released on a cell.
    QTest::mousePress(button_, Qt::LeftButton);
    CPopupPalette* palette = picker.palette();
    ASSERT_TRUE(palette->isVisible());
    // The move has to come before the release: a release without any move closes the palette
    // without a choice.
    popupMouse(palette, QEvent::MouseMove, palette->cellRect(3).center(), Qt::LeftButton);
    popupMouse(palette, QEvent::MouseButtonRelease, palette->cellRect(3).center(), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(button_, Qt::LeftButton);
    EXPECT_FALSE(palette->isVisible());
    EXPECT_EQ(picker.GetCurSel(), 3);
    // The choice and the button's own release together make one click, not two.
    EXPECT_EQ(clicked.count(), 1);
    // The face is entry 3's bitmap.
    EXPECT_EQ(button_->icon().pixmap(16, 16).toImage().pixel(8, 8),
              platform::ui::loadBitmap(POPUP_BITMAP_BASE + 3).toImage().pixel(8, 8));
    picker.SetCurSel(7);  // outside: ignored
    EXPECT_EQ(picker.GetCurSel(), 3);
}

TEST_F(PopupButtonsTest, AlternativeFacesShowAndSizeTheCells) {
    platform::ui::registerBitmap(9796, [] {
        QPixmap pixmap(10, 10);
        pixmap.fill(QColor(1, 2, 3));
        return pixmap;
    });
    CBitmapPickerButton picker;
    // Entry 1 has an alternative face, the others none.
    ASSERT_TRUE(picker.Attach(1249, host_.get(), popupEntries(3), 1, true, 3,
                              {PaletteEntry{0, {}}, PaletteEntry{9796, {}}, PaletteEntry{0, {}}}));
    // With alternative faces, the cells are sized by the entries' own bitmaps: 16 + 8 = 24.
    // Without them, the cells are the button's size plus one pixel.
    EXPECT_EQ(picker.cellWidth(), 16 + 8);  // the entry's own bitmap plus 8
    EXPECT_EQ(picker.cellHeight(), 16 + 8);
    // The button shows the alternative face of entry 1. Entry 2 has a zero there, so selecting it
    // below brings up its own bitmap.
    EXPECT_EQ(button_->icon().pixmap(10, 10).toImage().pixel(5, 5), qRgb(1, 2, 3));
    picker.SetCurSel(2);
    EXPECT_EQ(button_->icon().pixmap(16, 16).toImage().pixel(8, 8),
              platform::ui::loadBitmap(POPUP_BITMAP_BASE + 2).toImage().pixel(8, 8));
    // An empty list is refused and the former list and selection stay.
    EXPECT_FALSE(picker.SetList({}, 0, true));
    EXPECT_EQ(picker.GetCurSel(), 2);
}

TEST_F(PopupButtonsTest, GuardedClickIsIgnoredByEveryButtonUntilTheEditIsValid) {
    platform::ui::registerMenu(platform::ui::MenuResource{
        9790, {platform::ui::MenuItem::popup("Drop", {platform::ui::MenuItem::command(500, "Other")})}});
    for (bool invalid : {true, false}) {
        SCOPED_TRACE(invalid ? "invalid" : "valid");
        {
            // Each kind of button gets its own block, so that one object is gone before the next
            // attaches to the same push button.
            CBitmapPickerButton picker;
            ASSERT_TRUE(picker.Attach(button_, popupEntries(4), 0, true, 2));
            focusEdit(invalid);
            QTest::mousePress(button_, Qt::LeftButton);
            EXPECT_EQ(picker.palette()->isVisible(), !invalid);
            // Only the valid pass opens the palette. It is closed by a release outside, so that it
            // does not stay open into the next block.
            if (picker.palette()->isVisible()) {
                popupMouse(picker.palette(), QEvent::MouseButtonRelease, QPoint(-20, -20), Qt::NoButton,
                           Qt::LeftButton);
            }
            QTest::mouseRelease(button_, Qt::LeftButton);
            EXPECT_FALSE(picker.palette()->isVisible());
            // A dropped click must not take the focus out of the refused edit; an accepted one
            // does take it.
            EXPECT_EQ(QApplication::focusWidget() == edit_, invalid);
        }
        {
            CBitmapToggleButton toggle;
            ASSERT_TRUE(toggle.Attach(button_));
            toggle.SetBitmaps(POPUP_BITMAP_BASE, POPUP_BITMAP_BASE + 1, 0);
            QSignalSpy clicked(button_, &QAbstractButton::clicked);
            focusEdit(invalid);
            QTest::mouseClick(button_, Qt::LeftButton);
            // The toggle posts its click, so the spy can count it only after the events have been
            // processed.
            QApplication::processEvents();
            EXPECT_EQ(toggle.GetCheck(), invalid ? 0 : 1);
            EXPECT_EQ(clicked.count(), invalid ? 0 : 1);
        }
        {
            CPopupMenuButton menu;
            ASSERT_TRUE(menu.Attach(button_));
            ASSERT_TRUE(menu.SetMenu(9790));
            int tracked = 0;
            // The tracker takes the place of the modal menu, which would otherwise wait for a
            // user. Returning null means that nothing was chosen.
            menu.SetMenuTracker([&tracked](QMenu*, QPoint) -> QAction* {
                ++tracked;
                return nullptr;
            });
            focusEdit(invalid);
            QTest::mouseClick(button_, Qt::LeftButton);
            EXPECT_EQ(tracked, invalid ? 0 : 1);
        }
    }
    // In the valid pass the clicks go through anyway, so this confirms that the edit was really
    // asked.
    EXPECT_GT(edit_->asked, 0);
}

TEST_F(PopupButtonsTest, ToggleFlipsOnReleaseAndSpaceWithItsBitmaps) {
    CBitmapToggleButton toggle;
    ASSERT_TRUE(toggle.Attach(1249, host_.get()));
    // The last argument is the starting state: with 1 the second bitmap, entry 5, is on the face;
    // after the flip it is the first, entry 2.
    toggle.SetBitmaps(POPUP_BITMAP_BASE + 2, POPUP_BITMAP_BASE + 5, 1);
    const auto faceColour = [this] { return button_->icon().pixmap(16, 16).toImage().pixel(8, 8); };
    EXPECT_EQ(faceColour(), platform::ui::loadBitmap(POPUP_BITMAP_BASE + 5).toImage().pixel(8, 8));
    QSignalSpy clicked(button_, &QAbstractButton::clicked);
    QTest::keyClick(button_, Qt::Key_Space);
    // The state and the face change at once, during the key event, while the click reaches
    // listeners only once the event loop runs.
    EXPECT_EQ(toggle.GetCheck(), 0);
    EXPECT_EQ(faceColour(), platform::ui::loadBitmap(POPUP_BITMAP_BASE + 2).toImage().pixel(8, 8));
    EXPECT_EQ(clicked.count(), 0);  // posted
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    toggle.SetCheck(1);
    EXPECT_EQ(toggle.GetCheck(), 1);
}

TEST_F(PopupButtonsTest, MenuButtonAlwaysGreys34771AndSendsTheChoiceToItsOwner) {
    platform::ui::registerMenu(platform::ui::MenuResource{
        9791, {platform::ui::MenuItem::popup("Drop", {platform::ui::MenuItem::command(COMMAND_ALWAYS_GREYED, "Lens"),
                                                       platform::ui::MenuItem::command(501, "Other")})}});
    CPopupMenuButton menu;
    ASSERT_TRUE(menu.Attach(1249, host_.get()));
    ASSERT_TRUE(menu.SetMenu(9791));
    ASSERT_NE(menu.action(COMMAND_ALWAYS_GREYED), nullptr);
    // The owner enables everything while the menu is prepared.
    recorder_->table->add(MESSAGE_INIT_MENU_POPUP, [this, &menu](std::intptr_t first, std::intptr_t second) {
        recorder_->messages.push_back({MESSAGE_INIT_MENU_POPUP, first, second});
        menu.EnableMenuItem(COMMAND_ALWAYS_GREYED, true);
        return std::intptr_t{0};
    });
    // The command is enabled twice, here and again while the menu is being prepared. Neither may
    // last until the menu is shown.
    menu.EnableMenuItem(COMMAND_ALWAYS_GREYED, true);
    bool greyed_when_shown = false;
    QPoint shown_at;
    menu.SetMenuTracker([&](QMenu* shown, QPoint at) -> QAction* {
        // Read while the menu is being shown, because that is the moment at which the command must
        // be grey.
        greyed_when_shown = !menu.action(COMMAND_ALWAYS_GREYED)->isEnabled();
        shown_at = at;
        EXPECT_TRUE(button_->isDown());
        // Position 1 is the command 501; position 0 is the greyed one.
        return shown->actions().at(1);
    });
    QTest::mouseClick(button_, Qt::LeftButton);
    EXPECT_TRUE(greyed_when_shown);
    // The menu opens at the button's lower edge, 10 pixels to the left of it.
    EXPECT_EQ(shown_at, button_->mapToGlobal(QPoint(-10, button_->height())));
    EXPECT_FALSE(button_->isDown());
    // The order matters: the owner is first told which menu opens, so that it can set the items,
    // and gets the chosen command only afterwards.
    ASSERT_EQ(recorder_->messages.size(), 2u);
    EXPECT_EQ(recorder_->messages[0].number, MESSAGE_INIT_MENU_POPUP);
    EXPECT_EQ(recorder_->messages[0].first, reinterpret_cast<std::intptr_t>(menu.menu()));
    EXPECT_EQ(recorder_->messages[0].second, 1249);
    EXPECT_EQ(recorder_->messages[1], (PopupRecorder::Message{MESSAGE_CONTROL_COMMAND, 501, 0}));
    menu.CheckMenuItem(501, true);
    EXPECT_TRUE(menu.action(501)->isChecked());
}

}  // namespace
