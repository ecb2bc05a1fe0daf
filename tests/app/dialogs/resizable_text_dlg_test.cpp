// The collapsible replacement section of the text dialogs: the toggle's
// faces, the height following the collapse (the least and the most height
// with it), the user's resize moving the controls, golden grabs of the
// panel expanded and collapsed, and the panel's arrow keys.
#include "app/dialogs/replace_text_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/replace_text_dlg.h"
#include "engine/text/text_info_list.h"
#include "platform/ui/resources.h"
#include "support/engine_test.h"
#include "support/ui/ui_test.h"

namespace {

using app::dialogs::CReplaceTextDlg;
using app::dialogs::CReplaceTextPanel;

std::vector<std::string> rtdFamilies() { return {"DejaVu Sans", "DejaVu Serif"}; }

class ResizableTextDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CTextDlgBase::familySource = &rtdFamilies;
        flash_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        for (const char* text : {"Sale", "Title", "Sale"})
            list_.addATextInfo(7, "DejaVu Sans", 1, 40, 0, 2, 3, 4, 1, 1, 0, 0, text);
    }
    void TearDown() override {
        CTextDlgBase::familySource = nullptr;
        QApplication::setCursorFlashTime(flash_);
        CReplaceTextPanel::ExpandedSetting() = 0;
        CReplaceTextDlg::ExpandedSetting() = 0;
        EngineTest::TearDown();
    }
    static int run(CTextDlgBase& dialog, std::function<void()> drive) {
        QTimer::singleShot(0, &dialog, [&dialog, drive] {
            (void)QTest::qWaitFor([&dialog] { return dialog.isVisible(); }, 2000);
            QCoreApplication::processEvents();
            drive();
        });
        return dialog.DoModal();
    }
    static void clickToggle(CTextDlgBase& dialog) {
        auto* toggle = dialog.controlAs<QAbstractButton>(CResizableTextDlg::ID_TOGGLE);
        QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QCoreApplication::processEvents();
    }
    TEXTINFO_LIST list_;
    int flash_ = 0;
};

struct RtdLayout {
    int height, least, most;
    bool one_line_shown, text_shown, format_shown;
    int ok_y;
    int face;  // the bitmap the toggle shows: 6037, 6045 or 0
};

RtdLayout rtdLayoutOf(CResizableTextDlg& dialog) {
    auto* toggle = dialog.controlAs<QAbstractButton>(CResizableTextDlg::ID_TOGGLE);
    return {dialog.height(),
            dialog.minimumHeight(),
            dialog.maximumHeight(),
            dialog.control(CResizableTextDlg::ID_REPLACEMENT)->isVisible(),
            dialog.control(CTextDlgBase::ID_TEXT)->isVisible(),
            dialog.control(CTextDlgBase::ID_FONT)->isVisible() && dialog.control(CTextDlgBase::ID_SCALE)->isVisible() &&
                dialog.control(CTextDlgBase::ID_LINE_SPACING)->isVisible(),
            dialog.control(platform::ui::ID_OK)->y(),
            [toggle] {
                const QImage shown = toggle->icon().pixmap(toggle->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
                for (int id : {CResizableTextDlg::BITMAP_EXPANDED, CResizableTextDlg::BITMAP_COLLAPSED}) {
                    if (shown == platform::ui::loadBitmap(id).toImage().convertToFormat(QImage::Format_ARGB32)) return id;
                }
                return 0;
            }()};
}

}  // namespace

// Both dialogs of the section, opened collapsed: the one-line edit shown,
// the height held (least = most), the toggle's collapsed face; the toggle
// grows the dialog by the collapse height (the template's own height),
// shows the text edit and the format rows with the text carried over, and
// frees the height; a second click takes it all back.
TEST_F(ResizableTextDlgTest, TheHeightFollowsTheCollapse) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<CResizableTextDlg>()> make;
        bool ok_below;  // OK stands below the section
    } cases[] = {
        {"panel",
         [this] {
             auto panel = std::make_unique<CReplaceTextPanel>();
             panel->PrepareTextList(&list_);
             return std::unique_ptr<CResizableTextDlg>(std::move(panel));
         },
         true},
        {"replace text", [] { return std::make_unique<CReplaceTextDlg>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CResizableTextDlg> dialog = c.make();
        ASSERT_FALSE(platform::ui::loadBitmap(CResizableTextDlg::BITMAP_COLLAPSED).isNull());
        ASSERT_FALSE(platform::ui::loadBitmap(CResizableTextDlg::BITMAP_EXPANDED).isNull());
        const int full = dialog->height();
        RtdLayout collapsed{}, expanded{}, back{};
        int collapse = 0;
        std::string carried;
        run(*dialog, [&] {
            collapse = dialog->CollapseHeight();
            collapsed = rtdLayoutOf(*dialog);
            auto* one_line = dialog->controlAs<QLineEdit>(CResizableTextDlg::ID_REPLACEMENT);
            one_line->setText(QStringLiteral("Carried"));
            clickToggle(*dialog);
            expanded = rtdLayoutOf(*dialog);
            carried = dialog->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT)->toPlainText().toStdString();
            clickToggle(*dialog);
            back = rtdLayoutOf(*dialog);
            dialog->command(platform::ui::ID_CANCEL);
        });
        EXPECT_EQ(collapsed.face, CResizableTextDlg::BITMAP_COLLAPSED);
        EXPECT_EQ(expanded.face, CResizableTextDlg::BITMAP_EXPANDED);
        ASSERT_GT(collapse, 0);
        EXPECT_EQ(collapsed.height, full - collapse);
        EXPECT_EQ(collapsed.least, collapsed.height);
        EXPECT_EQ(collapsed.most, collapsed.height) << "collapsed, the height is held";
        EXPECT_TRUE(collapsed.one_line_shown);
        EXPECT_FALSE(collapsed.text_shown);
        EXPECT_FALSE(collapsed.format_shown);
        EXPECT_EQ(expanded.height, full);
        EXPECT_EQ(expanded.least, full);
        EXPECT_GT(expanded.most, full);
        EXPECT_FALSE(expanded.one_line_shown);
        EXPECT_TRUE(expanded.text_shown);
        EXPECT_TRUE(expanded.format_shown);
        EXPECT_EQ(carried, "Carried");
        EXPECT_EQ(expanded.ok_y - collapsed.ok_y, c.ok_below ? collapse : 0);
        EXPECT_EQ(back.height, collapsed.height);
        EXPECT_EQ(back.most, collapsed.height);
        EXPECT_EQ(back.ok_y, collapsed.ok_y);
    }
}

// A resize by the user, expanded: the text edit, the section and the text
// list widen by dx, the edit and the section grow by dy, OK moves by dx,
// dy and the format rows by dy; the toggle's state is stored at OK only.
TEST_F(ResizableTextDlgTest, AUserResizeMovesTheControls) {
    CReplaceTextPanel::ExpandedSetting() = 1;
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    QRect text_before, text_after, ok_before, ok_after, font_before, font_after, list_before, list_after,
        group_before, group_after;
    run(panel, [&] {
        const auto rect = [&panel](int id) { return panel.control(id)->geometry(); };
        text_before = rect(CTextDlgBase::ID_TEXT);
        ok_before = rect(platform::ui::ID_OK);
        font_before = rect(CTextDlgBase::ID_FONT);
        list_before = rect(CReplaceTextPanel::ID_TEXT_LIST);
        group_before = rect(CResizableTextDlg::ID_REPLACE_GROUP);
        panel.resize(panel.width() + 40, panel.height() + 30);
        QCoreApplication::processEvents();
        text_after = rect(CTextDlgBase::ID_TEXT);
        ok_after = rect(platform::ui::ID_OK);
        font_after = rect(CTextDlgBase::ID_FONT);
        list_after = rect(CReplaceTextPanel::ID_TEXT_LIST);
        group_after = rect(CResizableTextDlg::ID_REPLACE_GROUP);
        clickToggle(panel);
        panel.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(text_after.size() - text_before.size(), QSize(40, 30));
    EXPECT_EQ(ok_after.topLeft() - ok_before.topLeft(), QPoint(40, 30));
    EXPECT_EQ(font_after.topLeft() - font_before.topLeft(), QPoint(0, 30));
    EXPECT_EQ(font_after.size(), font_before.size());
    EXPECT_EQ(list_after.width() - list_before.width(), 40);
    EXPECT_EQ(group_after.size() - group_before.size(), QSize(40, 30));
    EXPECT_EQ(CReplaceTextPanel::ExpandedSetting(), 1) << "Cancel keeps the stored layout";
}

// The panel as a person sees it, expanded and collapsed.
TEST_F(ResizableTextDlgTest, PanelGoldenGrabs) {
    for (const auto& [expanded, name] : {std::pair{1, "replace_text_panel_expanded"},
                                         std::pair{0, "replace_text_panel_collapsed"}}) {
        SCOPED_TRACE(name);
        CReplaceTextPanel::ExpandedSetting() = expanded;
        CReplaceTextPanel panel;
        panel.PrepareTextList(&list_);
        QImage grab;
        run(panel, [&] {
            (void)QTest::qWaitFor([&panel] { return panel.isActiveWindow() && QApplication::focusWidget(); }, 2000);
            QCoreApplication::processEvents();
            grab = uitest::grabRgba(&panel);
            panel.command(platform::ui::ID_CANCEL);
        });
        ASSERT_FALSE(grab.isNull());
        EXPECT_TRUE(uitest::matchesGolden(grab, name, 0));
    }
}

// Down in the text list chooses the next text and hands its edit the
// focus with the text selected; a letter typed in the list moves the focus
// to the panel; a mouse click clears the arrow flag.
TEST_F(ResizableTextDlgTest, ArrowKeysInTheTextList) {
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    bool flag_after_down = false, edit_focused = false, combo_left = false, flag_after_click = true;
    std::string shown, selected;
    run(panel, [&] {
        auto* combo = panel.controlAs<QComboBox>(CReplaceTextPanel::ID_TEXT_LIST);
        auto* one_line = panel.controlAs<QLineEdit>(CResizableTextDlg::ID_REPLACEMENT);
        combo->setFocus();
        QCoreApplication::processEvents();
        QTest::keyPress(combo, Qt::Key_Down);
        flag_after_down = panel.ArrowKeyFlag();
        shown = one_line->text().toStdString();
        selected = one_line->selectedText().toStdString();
        edit_focused = one_line->hasFocus();
        QTest::keyRelease(one_line, Qt::Key_Down);
        combo->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(combo, Qt::Key_X);
        combo_left = !combo->hasFocus();
        QTest::keyPress(one_line, Qt::Key_Up);
        QTest::mouseClick(one_line, Qt::LeftButton);
        flag_after_click = panel.ArrowKeyFlag();
        panel.command(platform::ui::ID_CANCEL);
    });
    EXPECT_TRUE(flag_after_down);
    EXPECT_EQ(shown, "Title");
    EXPECT_EQ(selected, "Title");
    EXPECT_TRUE(edit_focused);
    EXPECT_TRUE(combo_left) << "another key in the list moves the focus to the panel";
    EXPECT_FALSE(flag_after_click);
}
