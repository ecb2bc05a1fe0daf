// The Define Text dialog through the program's text dialog service, as a
// person fills it: a new text starts from Times New Roman at 48 with an
// empty text and crosses into the program's code page; the next new text
// keeps the previous one's font, style, scale, alignment and spacings; an
// edited text starts from the operation's values at scale 100, with the
// justify entries greyed for one line and selectable after a typed line
// break; "&Vertical" turns the entries into Top, Centered, Bottom; an empty
// text shows 4022 and stays; a typed font not listed becomes the first
// listed name at or after it; what reaches the operation is what the text
// operation takes when its parameters are set directly.
#include "app/dialogs/define_text_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/disable_item_combo.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

std::vector<std::string> defineTextFamilies() { return {"DejaVu Sans", "Liberation Sans", "Times New Roman"}; }

class DefineTextDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        CTextDlgBase::familySource = &defineTextFamilies;
        CDefineTextDlg::ExpandToFitSetting() = 0;
    }
    void TearDown() override {
        runner_.reset();
        CTextDlgBase::familySource = nullptr;
        session_.reset();
        EngineTest::TearDown();
    }
    // Runs the service for op; fill answers the dialog once it shows.
    Boolean run(TEXT_OP* op, std::function<void(CDefineTextDlg*)> fill) {
        QTimer::singleShot(0, [fill] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<CDefineTextDlg*>(w);
                if (dialog && dialog->isVisible()) {
                    fill(dialog);
                    if (dialog->isVisible()) dialog->command(platform::ui::ID_CANCEL);
                    return;
                }
            }
            ADD_FAILURE() << "no Define Text dialog showed";
        });
        return runner_->runTextDialog(op);
    }
    template <class T>
    static T* control(CDefineTextDlg* dialog, int id) {
        return dialog->controlAs<T>(id);
    }
    static std::vector<std::string> alignments(CDefineTextDlg* dialog) {
        std::vector<std::string> out;
        auto* combo = control<QComboBox>(dialog, CTextDlgBase::ID_ALIGNMENT);
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            out.push_back((CDisableItemCombo::isMarked(text) ? "~" : "") +
                          CDisableItemCombo::shownText(text).toStdString());
        }
        return out;
    }
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::unique_ptr<SESSION> session_;
    std::unique_ptr<DefineTextRunner> runner_ = std::make_unique<DefineTextRunner>();
    std::vector<std::string> messages_;
};

}  // namespace

TEST_F(DefineTextDlgTest, NewTextsShareOneDialogAndReachTheOp) {
    DEFINE_TEXT_OP op;
    std::string shown_face, shown_text = "unset", shown_scale;
    bool fit_visible = true;
    std::vector<std::string> shown_alignments;
    const Boolean ok = run(&op, [&](CDefineTextDlg* dialog) {
        shown_face = control<QComboBox>(dialog, CTextDlgBase::ID_FONT)->currentText().toStdString();
        shown_scale = control<QLineEdit>(dialog, CTextDlgBase::ID_SCALE)->text().toStdString();
        shown_text = control<QPlainTextEdit>(dialog, CTextDlgBase::ID_TEXT)->toPlainText().toStdString();
        fit_visible = control<QCheckBox>(dialog, CTextDlgBase::ID_FIT)->isVisible();
        shown_alignments = alignments(dialog);
        // An empty text shows 4022 and keeps the dialog open.
        dialog->command(platform::ui::ID_OK);
        EXPECT_TRUE(dialog->isVisible());
        auto* text = control<QPlainTextEdit>(dialog, CTextDlgBase::ID_TEXT);
        text->setFocus();
        QTest::keyClicks(text, "Caf");
        // The accented letter as an input method hands it over.
        text->insertPlainText(QString::fromUtf8("\u00e9"));
        auto* style = control<QComboBox>(dialog, CTextDlgBase::ID_STYLE);
        style->setFocus();
        for (int i = 0; i < 3; ++i) QTest::keyClick(style, Qt::Key_Down);
        auto* alignment = control<QComboBox>(dialog, CTextDlgBase::ID_ALIGNMENT);
        alignment->setFocus();
        QTest::keyClick(alignment, Qt::Key_Down);
        typeInto(control<QLineEdit>(dialog, CTextDlgBase::ID_SCALE), "50");
        typeInto(control<QLineEdit>(dialog, CTextDlgBase::ID_LETTER_SPACING), "3");
        typeInto(control<QLineEdit>(dialog, CTextDlgBase::ID_LINE_SPACING), "-2");
        QTest::mouseClick(control<QRadioButton>(dialog, CDefineTextDlg::ID_VERTICAL), Qt::LeftButton);
        EXPECT_EQ(alignments(dialog), (std::vector<std::string>{"Top", "Centered", "Bottom", "Word Justify",
                                                                "Letter Justify", "Stretch Justify"}));
        dialog->command(platform::ui::ID_OK);
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], CDefineTextDlg::EMPTY_TEXT);
    EXPECT_EQ(shown_face, "Times New Roman");
    EXPECT_EQ(shown_scale, "100");
    EXPECT_EQ(shown_text, "");
    EXPECT_FALSE(fit_visible) << "the fit choice belongs to an edit";
    EXPECT_EQ(shown_alignments, (std::vector<std::string>{"Left", "Centered", "Right", "Word Justify",
                                                          "Letter Justify", "Stretch Justify"}))
        << "a new text's justify entries are not greyed";

    // What the text operation takes with the same parameters set directly.
    DEFINE_TEXT_OP direct;
    VL_FONT font = direct.viewFont();
    font.style = 3;
    font.setFaceName("Times New Roman");
    font.setStyleName("Bold Italic");
    font.setSize(24);  // round(50 x 48 x 0.01)
    const Boolean vertical = TRUE;
    direct.setParams("Caf\xe9", 4, 0, 2, 3, session_->isAntialiasOn(), &font, -2, &vertical, nullptr);
    EXPECT_STREQ(op.viewText(), direct.viewText()) << "Windows 1252 bytes";
    EXPECT_STREQ(op.viewText(), "Caf\xe9");
    EXPECT_EQ(op.viewFont().style, direct.viewFont().style);
    EXPECT_STREQ(op.viewFont().face_name, direct.viewFont().face_name);
    EXPECT_STREQ(op.viewFont().style_name, direct.viewFont().style_name);
    EXPECT_EQ(op.viewFont().size, 24);
    EXPECT_EQ(op.viewAngle(), 0);
    EXPECT_EQ(op.viewAlignment(), 2);
    EXPECT_EQ(op.viewLetterSpacing(), 3);
    EXPECT_EQ(op.viewLineSpacing(), -2);
    EXPECT_TRUE(op.isVertical());
    EXPECT_EQ(op.viewAntialias(), direct.viewAntialias());

    // The next new text: the same font, style, scale, alignment, spacings
    // and orientation, an empty text.
    DEFINE_TEXT_OP next;
    std::string next_text = "unset", next_scale, next_style;
    int next_alignment = -1;
    bool next_vertical = false;
    run(&next, [&](CDefineTextDlg* dialog) {
        next_text = control<QPlainTextEdit>(dialog, CTextDlgBase::ID_TEXT)->toPlainText().toStdString();
        next_scale = control<QLineEdit>(dialog, CTextDlgBase::ID_SCALE)->text().toStdString();
        next_style = control<QComboBox>(dialog, CTextDlgBase::ID_STYLE)->currentText().toStdString();
        next_alignment = control<QComboBox>(dialog, CTextDlgBase::ID_ALIGNMENT)->currentIndex();
        next_vertical = control<QRadioButton>(dialog, CDefineTextDlg::ID_VERTICAL)->isChecked();
        dialog->command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(next_text, "");
    EXPECT_EQ(next_scale, "50");
    EXPECT_EQ(next_style, "Bold Italic");
    EXPECT_EQ(next_alignment, 2);
    EXPECT_TRUE(next_vertical);
    EXPECT_EQ(runner_->newTextDialog()->m_nLetterSpacing, 3);

    // Cancel: the op keeps what it has.
    const Boolean cancelled = run(&op, [](CDefineTextDlg* dialog) {
        QTest::keyClicks(dialog->controlAs<QPlainTextEdit>(CTextDlgBase::ID_TEXT), "other");
        dialog->command(platform::ui::ID_CANCEL);
    });
    EXPECT_FALSE(cancelled);
    EXPECT_STREQ(op.viewText(), "Caf\xe9");
}

TEST_F(DefineTextDlgTest, AnEditStartsFromTheOpAtScale100) {
    MODIFY_TEXT_OP op;
    VL_FONT font;
    font.setFaceName("DejaVu Sans");
    font.style = 2;
    font.setSize(30);
    const Boolean flat = FALSE;
    op.setParams("old", 3, 0, 2, 4, FALSE, &font, 5, &flat, nullptr);
    op.setTracking(TRUE);
    std::string shown_text, shown_face, shown_scale;
    int shown_alignment = -1;
    bool fit_visible = false;
    std::vector<std::string> one_line, two_lines;
    const Boolean ok = run(&op, [&](CDefineTextDlg* dialog) {
        auto* text = control<QPlainTextEdit>(dialog, CTextDlgBase::ID_TEXT);
        shown_text = text->toPlainText().toStdString();
        shown_face = control<QComboBox>(dialog, CTextDlgBase::ID_FONT)->currentText().toStdString();
        shown_scale = control<QLineEdit>(dialog, CTextDlgBase::ID_SCALE)->text().toStdString();
        shown_alignment = control<QComboBox>(dialog, CTextDlgBase::ID_ALIGNMENT)->currentIndex();
        fit_visible = control<QCheckBox>(dialog, CTextDlgBase::ID_FIT)->isVisible();
        one_line = alignments(dialog);
        // A typed line break makes the justify entries selectable.
        text->setFocus();
        QTest::keyClick(text, Qt::Key_End);
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, "new");
        two_lines = alignments(dialog);
        // A font typed but not listed: the first listed name at or after it.
        auto* face = control<QComboBox>(dialog, CTextDlgBase::ID_FONT);
        face->setEditText(QStringLiteral("Lib"));
        QTest::mouseClick(control<QCheckBox>(dialog, CTextDlgBase::ID_FIT), Qt::LeftButton);
        dialog->command(platform::ui::ID_OK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown_text, "old");
    EXPECT_EQ(shown_face, "DejaVu Sans");
    EXPECT_EQ(shown_scale, "100");
    EXPECT_EQ(shown_alignment, 2);
    EXPECT_TRUE(fit_visible);
    EXPECT_EQ(one_line, (std::vector<std::string>{"Left", "Centered", "Right", "~Word Justify", "~Letter Justify",
                                                  "~Stretch Justify"}));
    EXPECT_EQ(two_lines, (std::vector<std::string>{"Left", "Centered", "Right", "Word Justify", "Letter Justify",
                                                   "Stretch Justify"}));
    EXPECT_STREQ(op.viewText(), "old\r\nnew") << "lines kept apart by a carriage return and a line feed";
    EXPECT_STREQ(op.viewFont().face_name, "Liberation Sans");
    EXPECT_EQ(op.viewFont().size, 30);
    EXPECT_EQ(op.viewFont().style, 2);
    EXPECT_STREQ(op.viewFont().style_name, "Bold");
    EXPECT_EQ(op.viewLineSpacing(), 5);
    EXPECT_EQ(op.viewLetterSpacing(), 4);
    EXPECT_TRUE(op.viewFit());

    // An edit closed with OK and nothing changed leaves the operation.
    const Boolean unchanged = run(&op, [](CDefineTextDlg* dialog) { dialog->command(platform::ui::ID_OK); });
    EXPECT_FALSE(unchanged);
}
