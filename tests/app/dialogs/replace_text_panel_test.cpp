// The Replace Text panel (least form): distinct texts listed once, OK
// rewrites every record of an edited text, Cancel changes nothing.
#include "app/dialogs/replace_text_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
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
    panel.SetTextList(&list_);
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
        panel.SetTextList(&list_);
        const int answer = run(panel, [&] {
            panel.controlAs<QLineEdit>(CReplaceTextPanel::ID_REPLACEMENT)->setText("Other");
            panel.command(platform::ui::ID_CANCEL);
        });
        EXPECT_EQ(answer, platform::ui::ID_CANCEL);
        EXPECT_FALSE(panel.HasReplaced());
    }
    {
        CReplaceTextPanel panel;
        panel.SetTextList(&list_);
        EXPECT_EQ(run(panel, [&] { panel.command(platform::ui::ID_OK); }), platform::ui::ID_OK);
        EXPECT_FALSE(panel.HasReplaced());
    }
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(bytesOf(i), before[i]) << i;
}

}  // namespace
