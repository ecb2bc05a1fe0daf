// The Tools palette offscreen: group palettes opened by right and Control
// clicks, a group choice that empties another slot, Bucket Fill refused in
// lens-outside mode, double clicks, tool keys, the mode question, the
// collapsed layout, the profile section, and the colour swap.
#include "app/palettes/tools_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/option_pane_holder.h"
#include "app/controls/popup_palette.h"
#include "app/dialogs/colors_dlg.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"
#include "support/engine_test.h"
#include "support/profile_fake.h"
#include "support/ui/ui_test.h"

namespace {

// A group popup that records what it was asked.
class ToolsTestPopup : public ToolGroupPopup {
public:
    // Keeps a copy of the request and shows no window, so a test can count the openings and
    // compare the geometry afterwards.
    void open(const ToolGroupPopupRequest& request) override { opened.push_back(request); }
    bool isPinned() const override { return pinned; }
    void markEntry(int index) override { marked = index; }
    std::vector<ToolGroupPopupRequest> opened;
    bool pinned = false;
    // Starts at -2 so that an untouched popup differs from one told to mark -1, the index a
    // request carries when no entry is marked.
    int marked = -2;
};

// Fixture that surrounds the palette with recorders. Tool choices reach the frame's message table
// and end in posts_, session messages and questions end in messages_, stored settings live in
// profile_, and group popups are fakes found through popups_. Tests drive the palette with click()
// or direct messages and then compare these records.
class ToolsPaletteTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // colorLinks() hands out shared state that outlives a test. It is reset here and in
        // TearDown() so that pointers to one test's local holder or Colors palette do not reach
        // the next test.
        colorLinks() = ColorLinks{};
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // Questions go into the same list as plain messages, in order of arrival, and get
        // prompt_answer_ as their reply. That is false, a refusal, until a test changes it.
        session_->setPromptDisplay([this](const std::string& text) {
            messages_.push_back(text);
            return prompt_answer_;
        });
        frame_ = std::make_unique<QWidget>();
        frame_->resize(400, 300);
        auto* table = new platform::ui::MessageTable(frame_.get());
        // Each post is stored as {tool code, double-click flag}: choosing the lasso with one click
        // gives {153, 0}, and a second click adds {153, 1}.
        table->add(CToolsPaletteDlg::MSG_SELECT_TOOL, [this](std::intptr_t code, std::intptr_t dbl) {
            posts_.emplace_back(static_cast<int>(code), static_cast<int>(dbl));
            return std::intptr_t{0};
        });
    }
    void TearDown() override {
        // The palette was built with raw pointers to the session and the frame, so it has to go
        // before either of them.
        palette_.reset();
        frame_.reset();
        session_.reset();
        colorLinks() = ColorLinks{};
        EngineTest::TearDown();
    }
    // Builds the palette on the fixture's profile, so a test that wants a stored layout calls
    // setTools() first. A second call replaces palette_, after which references from the earlier
    // call must not be used.
    CToolsPaletteDlg& makePalette() {
        palette_ = std::make_unique<CToolsPaletteDlg>(session_.get(), frame_.get());
        palette_->setProfile(&profile_);
        // The palette receives ownership of the popup, while popups_ keeps a plain pointer under
        // {group, spare}. That pointer is good only as long as the palette keeps the popup.
        palette_->setPopupFactory([this](int group, bool spare) {
            auto popup = std::make_unique<ToolsTestPopup>();
            popups_[{group, spare}] = popup.get();
            return popup;
        });
        palette_->CreatePalette();
        palette_->show();
        return *palette_;
    }
    // Searches by what the slots hold now, not by default position, so the result changes once a
    // group choice has moved a tool. The first match wins, and a code in no slot gives nullptr.
    CToolSlotButton* slotOf(int code) {
        for (int i = 0; i < CToolsPaletteDlg::SLOT_COUNT; ++i) {
            if (palette_->slotTool(i) == code) return palette_->slotButton(i);
        }
        return nullptr;
    }
    // For a group whose popup was never made, operator[] inserts a null pointer and returns it,
    // which is why callers test for nullptr. Spare popups are stored under true and are not found
    // here.
    ToolsTestPopup* popupOf(int group) { return popups_[std::make_pair(group, false)]; }
    std::string toolsValue(const std::string& key) { return profile_.values[std::make_pair(std::string("Tools"), key)]; }
    void setTools(const std::string& key, const std::string& value) {
        profile_.values[std::make_pair(std::string("Tools"), key)] = value;
    }
    // Delivers the click and then drains the event queue, so messages the palette posts to the
    // frame are in posts_ on return. The second drain catches events that were posted while the
    // first was running.
    void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(w, button, mods, QPoint(5, 5));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<QWidget> frame_;
    std::unique_ptr<CToolsPaletteDlg> palette_;
    // Belongs to the fixture so that its values survive one palette and can be read by the next.
    // It is declared after palette_ and would be destroyed before it, so TearDown() must reset the
    // palette explicitly.
    FakeProfile profile_;
    std::vector<std::string> messages_;
    std::vector<std::pair<int, int>> posts_;
    std::map<std::pair<int, bool>, ToolsTestPopup*> popups_;
    bool prompt_answer_ = false;
};

TEST_F(ToolsPaletteTest, RightOrControlClickOpensTheGroupAtTheButtonsRightEdge) {
    CToolsPaletteDlg& palette = makePalette();
    // The marks expected below depend on this starting tool: 171 is entry 1 of group 1 and gives
    // mark 1, while the rows for groups 2 and 3 expect -1.
    EXPECT_EQ(palette.GetCurrentTool(), 171);
    struct Case {
        int slot;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        int group, marked, columns;
    } cases[] = {{4, Qt::RightButton, {}, 1, 1, 3},
                 {20, Qt::LeftButton, Qt::ControlModifier, 2, -1, 4},
                 {31, Qt::RightButton, {}, 3, -1, 2}};
    for (const Case& c : cases) {
        CToolSlotButton* button = palette.slotButton(c.slot);
        click(button, c.button, c.mods);
        ToolsTestPopup* popup = popupOf(c.group);
        ASSERT_NE(popup, nullptr) << c.slot;
        // Has to be an ASSERT, because back() on an empty vector is undefined. The count is one
        // per row since each row opens a different group.
        ASSERT_EQ(popup->opened.size(), 1u);
        const ToolGroupPopupRequest& r = popup->opened.back();
        // The popup starts at x = width, one pixel past the button's last column, level with its
        // top edge, in screen coordinates.
        EXPECT_EQ(r.topLeft, button->mapToGlobal(QPoint(button->width(), 0)));
        EXPECT_EQ(r.markedIndex, c.marked) << "Select/Move is entry 1 of group 1";
        EXPECT_EQ(r.group, c.group);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.entries, CToolsPaletteDlg::groupList(c.group));
        EXPECT_EQ(r.cell, button->size());
        EXPECT_EQ(r.title, "Tools");
        EXPECT_TRUE(r.mayTearOff);
        EXPECT_EQ(palette.openSlot(), c.slot);
    }
    // Opening a group is not a choice: nothing is posted to the frame and the current tool stays.
    EXPECT_TRUE(posts_.empty());
    EXPECT_EQ(palette.GetCurrentTool(), 171);
}

TEST_F(ToolsPaletteTest, GroupChoiceEmptiesTheOtherButtonHoldingTheTool) {
    CToolsPaletteDlg& palette = makePalette();
    // Slot 15 holds Paint Brush, slot 16 Clone (entry 1 of group 2).
    ASSERT_EQ(palette.slotTool(15), 160);
    ASSERT_EQ(palette.slotTool(16), 137);
    // This click makes slot 15 the open slot. The choice message below names only the group and
    // the entry, so the palette relies on this step to know which button receives the tool.
    click(palette.slotButton(15), Qt::RightButton);
    // Plays the part of the popup's answer, which the fake never sends: group 2, entry 1, which is
    // tool 137.
    platform::ui::sendMessage(&palette, CToolsPaletteDlg::MSG_GROUP_CHOICE, 2, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(palette.slotTool(15), 137);
    // A tool sits in one slot at a time, so moving 137 to slot 15 leaves slot 16 with 132, the
    // code of an empty slot.
    EXPECT_EQ(palette.slotTool(16), 132);
    EXPECT_TRUE(palette.slotButton(16)->emptySlot);
    // Slot buttons have control ids counted from 2003, so slot 16 is control 2019 and slot 15 is
    // control 2018.
    EXPECT_TRUE(palette.tooltipOf(2003 + 16).isEmpty());
    EXPECT_EQ(palette.tooltipOf(2003 + 15).toStdString(), "Clone Image Clip Brush");
    EXPECT_EQ(posts_, (std::vector<std::pair<int, int>>{{137, 0}}));
    EXPECT_EQ(palette.GetCurrentTool(), 137);
    EXPECT_TRUE(palette.slotButton(15)->isChecked());
    // An index beyond the list is ignored; a left press on the empty slot
    // opens the group again.
    platform::ui::sendMessage(&palette, CToolsPaletteDlg::MSG_GROUP_CHOICE, 2, 20);
    click(palette.slotButton(16));
    // Two openings of the same group popup: the right click on slot 15 and the left press on the
    // emptied slot 16.
    EXPECT_EQ(popupOf(2)->opened.size(), 2u);
    // Still only the post of {137, 0}, so neither the index beyond the list nor the press on the
    // empty slot selected a tool.
    EXPECT_EQ(posts_.size(), 1u);
}

TEST_F(ToolsPaletteTest, BucketFillInLensOutsideModeKeepsThePreviousTool) {
    CToolsPaletteDlg& palette = makePalette();
    PICTURE picture(16, 16);
    session_->setCurrentPicture(&picture);
    // The refusal is set up by two things together, a current picture and this flag at TRUE.
    // Clearing the flag further down lets the same click through.
    session_->setRegionLayerFlag(TRUE);
    CToolSlotButton* bucket = slotOf(136);
    ASSERT_NE(bucket, nullptr);
    click(bucket);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The Lens Outside Mode.\nBucket Fill can only be performed inside a lens."),
              std::string::npos);
    EXPECT_TRUE(posts_.empty());
    EXPECT_EQ(palette.GetCurrentTool(), 171);
    // A refused click must also put the check mark back, or the buttons would disagree with
    // GetCurrentTool().
    EXPECT_FALSE(bucket->isChecked());
    EXPECT_TRUE(slotOf(171)->isChecked());
    // Inside a lens it goes through.
    session_->setRegionLayerFlag(FALSE);
    click(bucket);
    EXPECT_EQ(posts_, (std::vector<std::pair<int, int>>{{136, 0}}));
    // The picture is a local that dies before TearDown() runs, so the session must drop its
    // pointer here.
    session_->setCurrentPicture(nullptr);
}

TEST_F(ToolsPaletteTest, DoubleClicksPostOneForTheCheckedToolAndTwoForAnother) {
    CToolsPaletteDlg& palette = makePalette();
    CToolSlotButton* select = slotOf(171);
    click(select);
    click(select);
    // The tool was already checked, so the first click posts nothing and only the second one
    // counts, with flag 1.
    EXPECT_EQ(posts_, (std::vector<std::pair<int, int>>{{171, 1}}));
    EXPECT_TRUE(select->isChecked());
    posts_.clear();
    CToolSlotButton* lasso = slotOf(153);
    click(lasso);
    click(lasso);
    // Here the first click changes the tool and posts {153, 0}, and the second adds {153, 1}. That
    // makes two posts against one for the checked tool.
    EXPECT_EQ(posts_, (std::vector<std::pair<int, int>>{{153, 0}, {153, 1}}));
    EXPECT_EQ(palette.GetCurrentTool(), 153);
    EXPECT_TRUE(lasso->isChecked());
    EXPECT_FALSE(select->isChecked());
}

TEST_F(ToolsPaletteTest, KeysPickToolsByLetterAndByKeyCode) {
    CToolsPaletteDlg& palette = makePalette();
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int tool;
    } cases[] = {{Qt::Key_B, {}, "b", 160},          {Qt::Key_I, {}, "i", 171},
                 {Qt::Key_B, Qt::ShiftModifier, "B", 160}, {Qt::Key_O, {}, "o", 160},
                 {Qt::Key_End, {}, "", 163},        {Qt::Key_Home, {}, "", 138},
                 {Qt::Key_Delete, {}, "", 143},     {Qt::Key_Insert, {}, "", 158}};
    // All rows run on one palette, so each begins with the tool the row before left. The O row
    // follows a B row and ends on the same 160.
    for (const Case& c : cases) {
        // The text is passed separately from the key so that End, Home, Delete and Insert arrive
        // with empty text and can be recognised by key code alone.
        QTest::sendKeyEvent(QTest::KeyAction::Click, &palette, static_cast<Qt::Key>(c.key), QString::fromLatin1(c.text),
                            c.mods);
        EXPECT_EQ(palette.GetCurrentTool(), c.tool) << c.text << " " << c.key;
    }
    EXPECT_TRUE(posts_.empty());
}

TEST_F(ToolsPaletteTest, CancelledModeQuestionKeepsModeAndButton) {
    CToolsPaletteDlg& palette = makePalette();
    auto* real = palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_REAL_MODE);
    auto* fast = palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_FAST_MODE);
    // Qt gives no mouse clicks to a disabled button, so both are enabled before the clicks below.
    real->setEnabled(true);
    fast->setEnabled(true);
    ASSERT_TRUE(real->isChecked());
    prompt_answer_ = false;
    click(fast);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Your Are About to Make A Change In The Operation Mode.\nThis May Take Some Time"),
              std::string::npos);
    EXPECT_TRUE(palette.isRealMode());
    // The click was aimed at the other button, so after a refusal the check mark has to be back on
    // this one.
    EXPECT_TRUE(real->isChecked());
    EXPECT_FALSE(fast->isChecked());
    prompt_answer_ = true;
    click(fast);
    EXPECT_FALSE(palette.isRealMode());
    // The button of the present mode asks nothing.
    click(fast);
    // One question for the refused click and one for the accepted click. The third click adds
    // none.
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(ToolsPaletteTest, ExpandOneOpensThirtyPixelsNarrower) {
    // This first palette, made without stored settings, only supplies the expanded widths. They
    // are read before the reset because the controls go with the palette.
    makePalette();
    const int full = palette_->width();
    const int box = palette_->control(1019)->width();
    palette_.reset();
    setTools("Expand", "1");
    setTools("CurrentTool", "158");  // Opacity Spread, slot 11: third column
    CToolsPaletteDlg& palette = makePalette();
    EXPECT_TRUE(palette.isCollapsed());
    EXPECT_EQ(palette.width(), full - 30);
    EXPECT_EQ(palette.control(1019)->width(), box - 30);
    EXPECT_EQ(palette.GetCurrentTool(), 158);
    // The current tool's button is in the column folded away, so 158 stays current while no button
    // at all shows a check.
    for (int i = 0; i < CToolsPaletteDlg::SLOT_COUNT; ++i) EXPECT_FALSE(palette.slotButton(i)->isChecked()) << i;
    EXPECT_FALSE(palette.SelectTool(158));
    // Expanding again checks it.
    click(palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_EXPAND));
    EXPECT_EQ(palette.width(), full);
    EXPECT_TRUE(palette.slotButton(11)->isChecked());
}

TEST_F(ToolsPaletteTest, ProfileSectionRoundTripsWithTheDefaultsTable) {
    CToolsPaletteDlg& palette = makePalette();
    palette.SaveProfile();
    for (int i = 0; i < CToolsPaletteDlg::SLOT_COUNT; ++i) {
        // Works out the expected code from the table: a slot that no tool names as its default
        // stays at 132. Slot 15 is named by tool 160, slot 32 by none.
        int want = 132;
        for (const auto& tool : CToolsPaletteDlg::toolTable()) {
            if (tool.defaultSlot == i) want = tool.code;
        }
        EXPECT_EQ(toolsValue("ToolLoc" + std::to_string(i)), std::to_string(want)) << i;
    }
    EXPECT_EQ(toolsValue("ToolLoc32"), "132");
    EXPECT_EQ(toolsValue("ToolLoc15"), "160");
    EXPECT_EQ(toolsValue("Expand"), "0");
    EXPECT_EQ(toolsValue("CurrentTool"), "171");
    // A changed layout and an unknown code read back.
    setTools("ToolLoc3", "157");
    setTools("ToolLoc4", "999");
    setTools("PositionX", "-20");
    setTools("PositionY", "999999");
    // Replaces the first palette, so the reference named palette is dead from here on.
    CToolsPaletteDlg& again = makePalette();
    EXPECT_EQ(again.slotTool(3), 157);
    EXPECT_TRUE(again.slotButton(4)->emptySlot);
    // A negative x is kept as stored, while the y of 999999 is replaced by a place 13 pixels below
    // the frame's top.
    EXPECT_EQ(again.pos().x(), -20);
    EXPECT_EQ(again.pos().y(), frame_->mapToGlobal(QPoint(0, 0)).y() + 13);
    profile_.writes.clear();
    again.SaveProfile();
    EXPECT_EQ(toolsValue("ToolLoc3"), "157");
    // The unknown code shows as an empty slot but is not rewritten as 132; saving leaves 999 in
    // the profile.
    EXPECT_EQ(toolsValue("ToolLoc4"), "999");
}

TEST_F(ToolsPaletteTest, SwapExchangesTheSessionColoursAndTellsTheHolder) {
    RGB_COLOR red, blue;
    red.setRGB(1.0f, 0.0f, 0.0f);
    blue.setRGB(0.0f, 0.0f, 1.0f);
    session_->setForegroundColor(&red);
    session_->setBackgroundColor(&blue);
    RGB_COLOR first, second;
    COptionPaneHolder holder(session_.get());
    // Lends the holder two local colours. They start without the session's red and blue, so the
    // values checked after the click must have come through the holder.
    holder.setSpreadColorsGetter([&](COLOR** a, COLOR** b) {
        *a = &first;
        *b = &second;
    });
    colorLinks().holder = &holder;
    CToolsPaletteDlg& palette = makePalette();
    // Gives the palette's own pair the same red and blue as the session, so the click below has
    // matching colours to exchange in both places.
    palette.SetColors(makeColorRef(255, 0, 0), makeColorRef(0, 0, 255));
    click(palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_SWAP));
    EXPECT_EQ(palette.foregroundColor(), makeColorRef(0, 0, 255));
    EXPECT_EQ(palette.backgroundColor(), makeColorRef(255, 0, 0));
    EXPECT_EQ(colorRefOf(&first), makeColorRef(0, 0, 255));
    EXPECT_EQ(colorRefOf(&second), makeColorRef(255, 0, 0));
    COLOR* fore = nullptr;
    session_->viewForegroundColor(&fore);
    EXPECT_EQ(colorRefOf(fore), makeColorRef(0, 0, 255));
    EXPECT_EQ(palette.foregroundSquare()->colorRef(), makeColorRef(0, 0, 255));
}

TEST_F(ToolsPaletteTest, ReleaseOnASquarePicksItsColourWithTheColorsPaletteHidden) {
    RGB_COLOR first, second;
    COptionPaneHolder holder(session_.get());
    holder.setSpreadColorsGetter([&](COLOR** a, COLOR** b) {
        *a = &first;
        *b = &second;
    });
    colorLinks().holder = &holder;
    CColorsDlg colors;
    // Shown beforehand, otherwise the check that it is hidden during the dialog would hold without
    // the palette doing anything.
    colors.showModeless();
    colorLinks().colorsPalette = &colors;
    CToolsPaletteDlg& palette = makePalette();
    bool hidden = false, background_current = false;
    // Registered before the click, because the click opens the modal dialog and returns only after
    // it has closed. The callback's findings are kept in the two flags and checked afterwards.
    uitest::whenModal([&](QWidget* modal) {
        hidden = !colors.isVisible();
        auto* dialog = dynamic_cast<CColorsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        background_current = !dialog->isForegroundCurrent();
        RGB_COLOR green;
        green.setRGB(0.0f, 1.0f, 0.0f);
        dialog->backgroundResult()->setColor(&green);
        dialog->command(platform::ui::ID_OK);
    });
    // A point of the background square that the foreground square leaves.
    QTest::mouseClick(&palette, Qt::LeftButton, {}, palette.backgroundRect().bottomRight() - QPoint(1, 1));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(background_current);
    EXPECT_TRUE(colors.isVisible());
    EXPECT_EQ(palette.backgroundColor(), makeColorRef(0, 255, 0));
    EXPECT_EQ(palette.foregroundColor(), makeColorRef(0, 0, 0));
    COLOR* back = nullptr;
    session_->viewBackgroundColor(&back);
    EXPECT_EQ(colorRefOf(back), makeColorRef(0, 255, 0));
    EXPECT_EQ(colorRefOf(&second), makeColorRef(0, 255, 0));
    // Only the background was picked, so the holder's foreground colour stays black.
    EXPECT_EQ(colorRefOf(&first), makeColorRef(0, 0, 0));
}

TEST_F(ToolsPaletteTest, SuspendAndResumeFollowThePicture) {
    CToolsPaletteDlg& palette = makePalette();
    PICTURE picture(16, 16);
    session_->setCurrentPicture(&picture);
    palette.SetSuspendState(true);
    EXPECT_EQ(pending(), "");
    EXPECT_TRUE(picture.isUpdatesSuspended());
    // The two buttons act as a pair that follows the state, even though it was set by a call and
    // not by a click.
    EXPECT_TRUE(palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_SUSPEND)->isChecked());
    EXPECT_FALSE(palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_RESUME)->isChecked());
    palette.SetSuspendState(false);
    EXPECT_EQ(pending(), "");
    EXPECT_FALSE(picture.isUpdatesSuspended());
    EXPECT_TRUE(palette.controlAs<QAbstractButton>(CToolsPaletteDlg::ID_RESUME)->isChecked());
    session_->setCurrentPicture(nullptr);
}

TEST_F(ToolsPaletteTest, ViewKeysGoToTheActiveViewAndAreConsumed) {
    CToolsPaletteDlg& palette = makePalette();
    std::vector<int> keys;
    bool has_view = true;
    // The return value tells the palette whether a view took the key; has_view lets the test
    // switch that answer midway.
    palette.setToolKeyHook([&](QKeyEvent* event) {
        keys.push_back(event->key());
        return has_view;
    });
    QTest::keyClick(&palette, Qt::Key_Escape);
    QTest::keyClick(&palette, Qt::Key_Left);
    EXPECT_TRUE(palette.isVisible());
    // A letter is shown to the view first and still picks its tool.
    QTest::keyClick(&palette, Qt::Key_S);
    EXPECT_EQ(palette.GetCurrentTool(), 174);
    // A key click is a press and a release, and the hook sees both for Escape and Left. For S it
    // is called once.
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Left, Qt::Key_Left, Qt::Key_S}));
    // Without a view Escape does not close the palette.
    has_view = false;
    QTest::keyClick(&palette, Qt::Key_Escape);
    QTest::keyClick(&palette, Qt::Key_Return);
    EXPECT_TRUE(palette.isVisible());
}

TEST_F(ToolsPaletteTest, DefaultGroupPopupIsThePopupPaletteAtTheButtonsRightEdge) {
    // Built by hand instead of through makePalette(), so no popup factory is set and the palette
    // has to use its own popup.
    palette_ = std::make_unique<CToolsPaletteDlg>(session_.get(), frame_.get());
    palette_->CreatePalette();
    palette_->show();
    CToolSlotButton* button = palette_->slotButton(4);
    click(button, Qt::RightButton);
    app::controls::CPopupPalette* shown = nullptr;
    // popups_ is filled only by the fixture's factory, so the real popup is looked for among the
    // application's top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* popup = dynamic_cast<app::controls::CPopupPalette*>(w);
        if (popup && popup->isVisible()) shown = popup;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pos(), button->mapToGlobal(QPoint(button->width(), 0)));
    EXPECT_EQ(shown->groupId(), 1);
    // Fifteen entries in three columns make five full rows.
    EXPECT_EQ(shown->count(), 15);
    EXPECT_EQ(shown->columns(), 3);
    EXPECT_EQ(shown->owner(), palette_.get());
    shown->hide();
}

}  // namespace
