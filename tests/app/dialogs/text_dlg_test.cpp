// The Define Text dialog through the program's text dialog service, as a
// person fills it: a new text starts from Times New Roman 48 and an empty
// text; the typed text crosses into the program's code page; the style, the
// scaled size, the alignment, the spacings and the writing reach the op;
// an empty text keeps the dialog open; an edit starts from the op and shows
// the fit choice; Cancel changes nothing.
#include "app/dialogs/text_dlg.h"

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

#include "engine/model/session/session.h"
#include "support/engine_test.h"

namespace {

using app::dialogs::CTextDlg;

class TextDlgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
    }
    void TearDown() override {
        session_.reset();
        EngineTest::TearDown();
    }
    // Runs the service for op; fill answers the dialog once it shows.
    Boolean run(TEXT_OP* op, std::function<void(CTextDlg*)> fill) {
        QTimer::singleShot(0, [fill] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<CTextDlg*>(w);
                if (dialog && dialog->isVisible()) {
                    fill(dialog);
                    return;
                }
            }
        });
        app::dialogs::TextDialogRunner runner;
        return runner.runTextDialog(op);
    }
    template <class T>
    static T* control(CTextDlg* dialog, int id) {
        return dialog->controlAs<T>(id);
    }
    std::unique_ptr<SESSION> session_;
};

}  // namespace

TEST_F(TextDlgTest, ANewTextReachesTheOpInTheProgramsCodePage) {
    DEFINE_TEXT_OP op;
    std::string shown_face, shown_size, shown_text = "unset";
    bool fit_visible = true;
    const Boolean ok = run(&op, [&](CTextDlg* dialog) {
        shown_face = control<QComboBox>(dialog, CTextDlg::ID_FACE)->currentText().toStdString();
        shown_size = control<QLineEdit>(dialog, CTextDlg::ID_SIZE)->text().toStdString();
        shown_text = control<QPlainTextEdit>(dialog, CTextDlg::ID_TEXT)->toPlainText().toStdString();
        fit_visible = control<QCheckBox>(dialog, CTextDlg::ID_FIT)->isVisible();
        // An empty text keeps the dialog open.
        dialog->command(platform::ui::ID_OK);
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClicks(control<QPlainTextEdit>(dialog, CTextDlg::ID_TEXT), "Caf");
        // The accented letter as an input method hands it over.
        control<QPlainTextEdit>(dialog, CTextDlg::ID_TEXT)->insertPlainText(QString::fromUtf8("\u00e9"));
        control<QComboBox>(dialog, CTextDlg::ID_STYLE)->setCurrentIndex(3);
        control<QComboBox>(dialog, CTextDlg::ID_ALIGNMENT)->setCurrentIndex(1);
        control<QLineEdit>(dialog, CTextDlg::ID_SIZE)->setText("41");
        control<QLineEdit>(dialog, CTextDlg::ID_SCALE)->setText("50");
        control<QLineEdit>(dialog, CTextDlg::ID_LETTER_SPACING)->setText("3");
        control<QLineEdit>(dialog, CTextDlg::ID_LINE_SPACING)->setText("-2");
        QTest::mouseClick(control<QRadioButton>(dialog, CTextDlg::ID_VERTICAL), Qt::LeftButton);
        dialog->command(platform::ui::ID_OK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown_face, "Times New Roman");
    EXPECT_EQ(shown_size, "48");
    EXPECT_EQ(shown_text, "");
    EXPECT_FALSE(fit_visible) << "the fit choice belongs to an edit";
    EXPECT_STREQ(op.viewText(), "Caf\xe9") << "Windows 1252 bytes";
    EXPECT_STREQ(op.viewFont().face_name, "Times New Roman");
    EXPECT_EQ(op.viewFont().style, 3);
    EXPECT_STREQ(op.viewFont().style_name, "Bold Italic");
    EXPECT_EQ(op.viewFont().size, 21) << "41 at 50 percent, rounded half up";
    EXPECT_EQ(op.viewAngle(), 0);
    EXPECT_EQ(op.viewAlignment(), 1);
    EXPECT_EQ(op.viewLetterSpacing(), 3);
    EXPECT_EQ(op.viewLineSpacing(), -2);
    EXPECT_TRUE(op.isVertical());
    EXPECT_EQ(op.viewAntialias(), session_->isAntialiasOn());

    // Cancel: the op keeps what it has.
    const Boolean cancelled = run(&op, [](CTextDlg* dialog) {
        QTest::keyClicks(dialog->controlAs<QPlainTextEdit>(CTextDlg::ID_TEXT), "other");
        dialog->command(platform::ui::ID_CANCEL);
    });
    EXPECT_FALSE(cancelled);
    EXPECT_STREQ(op.viewText(), "Caf\xe9");
}

TEST_F(TextDlgTest, AnEditStartsFromTheOpAndSetsItsFitChoice) {
    MODIFY_TEXT_OP op;
    VL_FONT font;
    font.setFaceName("DejaVu Sans");
    font.style = 2;
    font.setSize(30);
    const Boolean flat = FALSE;
    op.setParams("old", 3, 0, 2, 4, FALSE, &font, 5, &flat, nullptr);
    op.setTracking(TRUE);
    std::string shown_text, shown_face;
    int shown_alignment = -1;
    bool fit_visible = false;
    const Boolean ok = run(&op, [&](CTextDlg* dialog) {
        shown_text = dialog->controlAs<QPlainTextEdit>(CTextDlg::ID_TEXT)->toPlainText().toStdString();
        shown_face = dialog->controlAs<QComboBox>(CTextDlg::ID_FACE)->currentText().toStdString();
        shown_alignment = dialog->controlAs<QComboBox>(CTextDlg::ID_ALIGNMENT)->currentIndex();
        fit_visible = dialog->controlAs<QCheckBox>(CTextDlg::ID_FIT)->isVisible();
        dialog->controlAs<QPlainTextEdit>(CTextDlg::ID_TEXT)->setPlainText("new");
        QTest::mouseClick(dialog->controlAs<QCheckBox>(CTextDlg::ID_FIT), Qt::LeftButton);
        dialog->command(platform::ui::ID_OK);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown_text, "old");
    EXPECT_EQ(shown_face, "DejaVu Sans");
    EXPECT_EQ(shown_alignment, 2);
    EXPECT_TRUE(fit_visible);
    EXPECT_STREQ(op.viewText(), "new");
    EXPECT_EQ(op.viewFont().size, 30);
    EXPECT_EQ(op.viewFont().style, 2);
    EXPECT_EQ(op.viewLineSpacing(), 5);
    EXPECT_TRUE(op.viewFit());
}
