// The Replace Text panel: distinct texts listed once, OK rewrites every
// record of an edited text (a larger record where the text has no room),
// Cancel and an unedited OK change nothing, an empty replacement refused
// when switching entries, the format controls by the fit check and the
// group's kind, the scale written as the record's size.
#include "app/dialogs/replace_text_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/model/session/session.h"
#include "engine/text/text_info_list.h"
#include "support/engine_test.h"

namespace {

using app::dialogs::CReplaceTextPanel;
using L = TEXTINFO_LAYOUT;

class ReplaceTextPanelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (const char* text : {"Sale", "Title", "Sale"})
            list_.addATextInfo(7, "DejaVu Sans", 1, 40, 0, 2, 3, 4, 1, 1, 0, 0, text);
    }
    std::vector<std::uint8_t> bytesOf(std::int32_t position) {
        const std::uint8_t* record = list_.viewRecordAt(position);
        return {record, record + TEXTINFO_LIST::recordSize(record)};
    }
    std::string textOf(std::int32_t position) {
        const std::uint8_t* record = list_.viewRecordAt(position);
        return {reinterpret_cast<const char*>(record + L::TEXT_OFFSET),
                static_cast<std::size_t>(getI32(record + L::TEXT_LENGTH_OFFSET))};
    }
    int run(CReplaceTextPanel& panel, std::function<void()> drive) {
        QTimer::singleShot(0, &panel, drive);
        return panel.DoModal();
    }
    TEXTINFO_LIST list_;
};

TEST_F(ReplaceTextPanelTest, OkRewritesEveryRecordOfAnEditedText) {
    const std::vector<std::uint8_t> title_before = bytesOf(1);
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    const int answer = run(panel, [&] {
        auto* combo = panel.controlAs<QComboBox>(CReplaceTextPanel::ID_TEXT_LIST);
        auto* edit = panel.controlAs<QLineEdit>(CReplaceTextPanel::ID_REPLACEMENT);
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), "Sale");
        EXPECT_EQ(combo->itemText(1), "Title");
        EXPECT_EQ(edit->text(), "Sale");
        edit->setText("Clearance sale");
        // Another entry and back: the first entry's replacement is kept.
        combo->setCurrentIndex(1);
        Q_EMIT combo->activated(1);
        EXPECT_EQ(edit->text(), "Title");
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        EXPECT_EQ(edit->text(), "Clearance sale");
        panel.command(platform::ui::ID_OK);
    });
    EXPECT_EQ(answer, platform::ui::ID_OK);
    EXPECT_TRUE(panel.HasReplaced());
    ASSERT_EQ(list_.viewCount(), 3);
    for (std::int32_t position : {0, 2}) {
        const std::uint8_t* record = list_.viewRecordAt(position);
        EXPECT_EQ(textOf(position), "Clearance sale");
        EXPECT_EQ(record[L::REPLACE_OFFSET], 1);
        EXPECT_EQ(getI32(record + L::OWNER_OFFSET), 7);
        EXPECT_EQ(getI32(record + L::FONT_SIZE_OFFSET), 40);
        EXPECT_EQ(getI32(record + L::ALIGNMENT_OFFSET), 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + L::FACE_NAME_OFFSET), "DejaVu Sans");
    }
    EXPECT_EQ(bytesOf(1), title_before);
}

TEST_F(ReplaceTextPanelTest, CancelAndUneditedOkChangeNoRecord) {
    std::vector<std::vector<std::uint8_t>> before;
    for (std::int32_t i = 0; i < 3; ++i) before.push_back(bytesOf(i));
    {
        CReplaceTextPanel panel;
        panel.PrepareTextList(&list_);
        const int answer = run(panel, [&] {
            panel.controlAs<QLineEdit>(CReplaceTextPanel::ID_REPLACEMENT)->setText("Other");
            panel.command(platform::ui::ID_CANCEL);
        });
        EXPECT_EQ(answer, platform::ui::ID_CANCEL);
        EXPECT_FALSE(panel.HasReplaced());
    }
    {
        CReplaceTextPanel panel;
        panel.PrepareTextList(&list_);
        EXPECT_EQ(run(panel, [&] { panel.command(platform::ui::ID_OK); }), platform::ui::ID_OK);
        EXPECT_FALSE(panel.HasReplaced());
    }
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(bytesOf(i), before[i]) << i;
}

// A replacement longer than the record's room: a new record in the old
// one's place, the other records left where they are.
TEST_F(ReplaceTextPanelTest, ALongerTextTakesALargerRecordInPlace) {
    const std::uint8_t* old_title = list_.viewRecordAt(1);
    const std::uint8_t* sale = list_.viewRecordAt(0);
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    run(panel, [&] {
        auto* combo = panel.controlAs<QComboBox>(CReplaceTextPanel::ID_TEXT_LIST);
        combo->setCurrentIndex(1);
        Q_EMIT combo->activated(1);
        panel.controlAs<QLineEdit>(CReplaceTextPanel::ID_REPLACEMENT)->setText("A much longer title");
        panel.command(platform::ui::ID_OK);
    });
    EXPECT_NE(list_.viewRecordAt(1), old_title) << "a larger record took its place";
    EXPECT_EQ(list_.viewRecordAt(0), sale);
    EXPECT_EQ(textOf(1), "A much longer title");
    EXPECT_EQ(TEXTINFO_LIST::recordSize(list_.viewRecordAt(1)), 104u + 19u);
    EXPECT_EQ(list_.viewRecordAt(1)[L::REPLACE_OFFSET], 1);
    EXPECT_EQ(textOf(0), "Sale");
}

// Switching entries with an empty replacement shows 4238 and keeps the
// entry; OK with it empty shows 4238 too and stays.
TEST_F(ReplaceTextPanelTest, AnEmptyReplacementIsRefused) {
    SESSION session;
    std::vector<std::string> messages;
    session.setMessageDisplay([&](const std::string& text) { messages.push_back(text); });
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    bool stayed = false;
    int entry = -1;
    run(panel, [&] {
        auto* combo = panel.controlAs<QComboBox>(CReplaceTextPanel::ID_TEXT_LIST);
        panel.controlAs<QLineEdit>(CReplaceTextPanel::ID_REPLACEMENT)->setText("  ");
        combo->setCurrentIndex(1);
        Q_EMIT combo->activated(1);
        entry = combo->currentIndex();
        panel.command(platform::ui::ID_OK);
        stayed = panel.isVisible();
        panel.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(entry, 0);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, (std::vector<std::string>{CReplaceTextPanel::EMPTY_REPLACEMENT_TEXT,
                                                  CReplaceTextPanel::EMPTY_REPLACEMENT_TEXT}));
    EXPECT_EQ(textOf(0), "Sale");
}

// The format controls: disabled while fitting; with fitting off, enabled
// for a group whose records share their format (kind 1), disabled for one
// whose records differ. A scale of 50 on a record of size 40 writes 20.
TEST_F(ReplaceTextPanelTest, FormatControlsFollowFitAndKind) {
    // A fourth record: "Title" again at another size, so that its group's
    // records differ.
    list_.addATextInfo(7, "DejaVu Sans", 1, 30, 0, 2, 3, 4, 1, 1, 0, 0, "Title");
    CReplaceTextPanel::ExpandedSetting() = 1;
    CReplaceTextPanel panel;
    panel.PrepareTextList(&list_);
    bool fitted_disabled = false, sale_enabled = false, title_disabled = false;
    run(panel, [&] {
        auto* fit = panel.controlAs<QCheckBox>(CTextDlgBase::ID_FIT);
        QWidget* scale = panel.control(CTextDlgBase::ID_SCALE);
        fitted_disabled = !scale->isEnabled();
        QTest::mouseClick(fit, Qt::LeftButton, Qt::NoModifier, QPoint(6, fit->height() / 2));
        sale_enabled = scale->isEnabled() && panel.control(CTextDlgBase::ID_LETTER_SPACING)->isEnabled();
        auto* edit = panel.controlAs<QLineEdit>(CTextDlgBase::ID_SCALE);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "50");
        auto* combo = panel.controlAs<QComboBox>(CReplaceTextPanel::ID_TEXT_LIST);
        combo->setCurrentIndex(1);
        Q_EMIT combo->activated(1);
        QTest::mouseClick(fit, Qt::LeftButton, Qt::NoModifier, QPoint(6, fit->height() / 2));
        title_disabled = !fit->isChecked() && !scale->isEnabled();
        panel.command(platform::ui::ID_CANCEL);
    });
    CReplaceTextPanel::ExpandedSetting() = 0;
    EXPECT_TRUE(fitted_disabled);
    EXPECT_TRUE(sale_enabled);
    EXPECT_TRUE(title_disabled) << "a group whose records differ keeps the format controls disabled";
    for (std::int32_t position : {0, 2}) {
        const std::uint8_t* record = list_.viewRecordAt(position);
        EXPECT_EQ(getI32(record + L::FONT_SIZE_OFFSET), 20) << "50 % of 40";
        EXPECT_EQ(record[L::FIT_OFFSET], 0);
        EXPECT_EQ(record[L::REPLACE_OFFSET], 1);
    }
}

}  // namespace
