// The text dialog base on the Define Text template, shown as the program
// shows it: the justify entries greyed and refused for a single-line text,
// the presets selected by the scale, the controls the fit check disables,
// OK by the text's characters, the font list cut before style words, the
// question for a missing face, and a size the font manager cannot build
// keeping the dialog open with its text.
#include "app/dialogs/text_dlg_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/disable_item_combo.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

std::vector<std::string> textBaseFamilies() {
    return {"Liberation Sans", "DejaVu Sans", "Foo Bold", "Liberation Serif", "Arial"};
}

class TextDlgBaseTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        session_->setPromptDisplay([this](const std::string& text) {
            messages_.push_back(text);
            return answer_yes_;
        });
        CTextDlgBase::familySource = &textBaseFamilies;
        dialog_ = std::make_unique<CTextDlgBase>(CTextDlgBase::DefineTextTemplate());
    }
    void TearDown() override {
        dialog_.reset();
        CTextDlgBase::familySource = nullptr;
        session_.reset();
        EngineTest::TearDown();
    }
    void show() {
        dialog_->showModeless();
        QApplication::processEvents();
    }
    QComboBox* alignment() { return dialog_->controlAs<QComboBox>(CTextDlgBase::ID_ALIGNMENT); }
    QComboBox* fonts() { return dialog_->controlAs<QComboBox>(CTextDlgBase::ID_FONT); }
    std::vector<std::string> fontItems() {
        std::vector<std::string> out;
        for (int i = 0; i < fonts()->count(); ++i) out.push_back(fonts()->itemText(i).toStdString());
        return out;
    }
    void typeScale(const QString& value) {
        auto* edit = dialog_->controlAs<QLineEdit>(CTextDlgBase::ID_SCALE);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, value);
    }
    std::string selectedPreset() {
        auto* list = dialog_->controlAs<QListWidget>(CTextDlgBase::ID_SCALE_LIST);
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<CTextDlgBase> dialog_;
    std::vector<std::string> messages_;
    bool answer_yes_ = true;
};

}  // namespace

// Single-line: the three justify entries are marked (greyed) and picking
// one keeps the alignment; a text of two lines lists them plainly and
// they can be chosen.
TEST_F(TextDlgBaseTest, JustifyEntriesOnlyForSeveralLines) {
    dialog_->SetTextParams(0, "Liberation Sans", 24, "one line", 1, 0, 0);
    show();
    ASSERT_EQ(alignment()->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CDisableItemCombo::isMarked(alignment()->itemText(i)), i >= 3) << i;
    EXPECT_EQ(CDisableItemCombo::shownText(alignment()->itemText(4)).toStdString(), "Letter Justify");
    alignment()->setFocus();
    QTest::keyClick(alignment(), Qt::Key_Down);
    ASSERT_EQ(alignment()->currentIndex(), 2);
    QTest::keyClick(alignment(), Qt::Key_Down);
    EXPECT_EQ(alignment()->currentIndex(), 2) << "a greyed entry cannot be chosen";
    EXPECT_EQ(dialog_->m_nAlignment, 2);
    dialog_->close();

    dialog_ = std::make_unique<CTextDlgBase>(CTextDlgBase::DefineTextTemplate());
    dialog_->SetTextParams(0, "Liberation Sans", 24, "two\r\nlines", 4, 0, 0);
    show();
    EXPECT_EQ(dialog_->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT)->toPlainText().toStdString(), "two\nlines");
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(CDisableItemCombo::isMarked(alignment()->itemText(i))) << i;
    EXPECT_EQ(alignment()->currentIndex(), 4);
    alignment()->setFocus();
    QTest::keyClick(alignment(), Qt::Key_Down);
    EXPECT_EQ(dialog_->m_nAlignment, 5);
}

// The first preset not below the scale is selected: 100 "100", 120 "150",
// 1000 "1000", above 1000 none; a preset clicked writes the scale.
TEST_F(TextDlgBaseTest, PresetsFollowTheScale) {
    show();
    EXPECT_EQ(selectedPreset(), "100");
    typeScale("120");
    EXPECT_EQ(dialog_->m_nScale, 120u);
    EXPECT_EQ(selectedPreset(), "150");
    typeScale("1000");
    EXPECT_EQ(selectedPreset(), "1000");
    typeScale("1001");
    EXPECT_EQ(selectedPreset(), "");
    auto* list = dialog_->controlAs<QListWidget>(CTextDlgBase::ID_SCALE_LIST);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(dialog_->controlAs<QLineEdit>(CTextDlgBase::ID_SCALE)->text().toStdString(), "20");
    EXPECT_EQ(dialog_->m_nScale, 20u);
    EXPECT_EQ(dialog_->m_bChanged, 1);
}

// "&Expand/Contract to fit" checked disables the scale and spacing
// controls; unchecked, they are back.
TEST_F(TextDlgBaseTest, FitDisablesScaleAndSpacing) {
    show();
    const int ids[] = {CTextDlgBase::ID_SCALE_LIST, CTextDlgBase::ID_SCALE, CTextDlgBase::ID_LETTER_SPACING,
                       CTextDlgBase::ID_LINE_SPACING};
    for (int id : ids) EXPECT_TRUE(dialog_->control(id)->isEnabled()) << id;
    auto* fit = dialog_->controlAs<QCheckBox>(CTextDlgBase::ID_FIT);
    QTest::mouseClick(fit, Qt::LeftButton, Qt::NoModifier, QPoint(6, fit->height() / 2));
    EXPECT_EQ(dialog_->m_bExpandToFit, 1);
    for (int id : ids) EXPECT_FALSE(dialog_->control(id)->isEnabled()) << id;
    QTest::mouseClick(fit, Qt::LeftButton, Qt::NoModifier, QPoint(6, fit->height() / 2));
    for (int id : ids) EXPECT_TRUE(dialog_->control(id)->isEnabled()) << id;
}

// Blanks and line breaks only disable OK; a character enables it.
TEST_F(TextDlgBaseTest, BlankTextDisablesOk) {
    show();
    auto* edit = dialog_->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT);
    QWidget* ok = dialog_->control(platform::ui::ID_OK);
    EXPECT_TRUE(ok->isEnabled());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "   ");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, " ");
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(edit, "x");
    EXPECT_TRUE(ok->isEnabled());
}

// A family listed as "Foo Bold" appears as "Foo" too, sorted in; each name
// once.
TEST_F(TextDlgBaseTest, FamiliesCutBeforeTheirStyleWords) {
    EXPECT_EQ(CTextDlgBase::BuildFontList({"Foo Bold", "bar", "Foo", "Baz Bold Italic", "Qux Italic", " Bold"}),
              (std::vector<std::string>{" Bold", "bar", "Baz", "Baz Bold Italic", "Foo", "Foo Bold", "Qux",
                                        "Qux Italic"}));
    show();
    EXPECT_EQ(fontItems(), (std::vector<std::string>{"Arial", "DejaVu Sans", "Foo", "Foo Bold", "Liberation Sans",
                                                     "Liberation Serif"}));
}

// A face the list lacks asks 3053 with its name: "Yes" inserts it in order
// and selects it, "No" puts "Arial" (the font changed).
TEST_F(TextDlgBaseTest, MissingFaceIsKeptOrReplaced) {
    dialog_->SetTextParams(0, "Gone Sans", 24, "text", 1, 0, 0);
    show();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The font named \"Gone Sans\" hasn't been installed"), std::string::npos);
    EXPECT_EQ(fontItems(), (std::vector<std::string>{"Arial", "DejaVu Sans", "Foo", "Foo Bold", "Gone Sans",
                                                     "Liberation Sans", "Liberation Serif"}));
    EXPECT_EQ(fonts()->currentText().toStdString(), "Gone Sans");
    EXPECT_EQ(dialog_->m_bFontChanged, 0);
    dialog_->close();

    answer_yes_ = false;
    messages_.clear();
    dialog_ = std::make_unique<CTextDlgBase>(CTextDlgBase::DefineTextTemplate());
    dialog_->SetTextParams(0, "Gone Sans", 24, "text", 1, 0, 0);
    show();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(fonts()->findText(QStringLiteral("Gone Sans")), -1);
    EXPECT_EQ(fonts()->currentText().toStdString(), "Arial");
    EXPECT_EQ(dialog_->m_strFontName, "Arial");
    EXPECT_EQ(dialog_->m_bFontChanged, 1);
    EXPECT_EQ(dialog_->m_bChanged, 1);
}

// A size the font manager cannot build (scale 1 of 24: 0) shows 4100 at OK
// and the dialog stays open with the text typed; a larger scale closes it
// with the text and the size.
TEST_F(TextDlgBaseTest, UnbuildableSizeKeepsTheDialogAndItsText) {
    dialog_->SetTextParams(2, "Liberation Sans", 24, "old", 1, 0, 0);
    show();
    auto* edit = dialog_->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "kept");
    typeScale("1");
    dialog_->command(platform::ui::ID_OK);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], CTextDlgBase::FONT_TOO_SMALL_TEXT);
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open after 4100";
    EXPECT_EQ(edit->toPlainText().toStdString(), "kept");
    typeScale("150");
    dialog_->command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(dialog_->m_strText, "kept");
    EXPECT_EQ(dialog_->TextSize(), 36);
    EXPECT_EQ(dialog_->m_strFontName, "Liberation Sans");
}
