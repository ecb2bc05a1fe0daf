// The render dialog driven as a person does: a name typed, a filter chosen,
// OK pressed; refused names answered by message 1014.
#include "moviemaker/dialogs/render_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include <filesystem>
#include <vector>

#include "platform/ui/message_box.h"
#include "support/file_test.h"

namespace {

// The filter combo box of the dialog, by what it lists.
QComboBox* filterBoxOf(QFileDialog& dialog) {
    // The file dialog built from Qt widgets has more than one combo box, so the object name Qt
    // gives the file type box picks the right one. Null comes back when there is no such child,
    // and the test stops on that before it uses the pointer.
    for (QComboBox* box : dialog.findChildren<QComboBox*>())
        if (box->objectName() == QStringLiteral("fileTypeCombo")) return box;
    return nullptr;
}

// What the box does when a person picks an entry.
void chooseFilter(QComboBox* box, int index) {
    // Setting the index from code does not emit activated or textActivated, which Qt keeps for a
    // choice made by the user, so both are emitted by hand after the index has changed.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    Q_EMIT box->textActivated(box->itemText(index));
}

TEST(RenderDialogTest, FilterChangesTheExtensionAndOddNamesAreRefused) {
    std::vector<QString> shown;
    platform::ui::setMessageBoxHook([&](const platform::ui::MessageBoxCall& call) {
        shown.push_back(call.text);
        return platform::ui::MESSAGE_ANSWER_OK;
    });
    TempFolder folder;
    CRenderDialog dialog;
    dialog.setDirectory(QString::fromStdString(folder.path()));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // Only the dialog drawn by Qt has child widgets that the test can find, type into and click.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.viewDefaultExtension(), QStringLiteral("asf"));
    ASSERT_EQ(dialog.viewFilters().size(), 2);
    EXPECT_TRUE(dialog.viewFilters()[0].startsWith(QStringLiteral("ASF files (*.asf): Compressed for emailing")));
    EXPECT_TRUE(dialog.viewFilters()[1].startsWith(QStringLiteral("AVI files (*.avi): High quality for PC viewing")));
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("ASF files (*.asf): Compressed for emailing"));
    dialog.show();
    QLineEdit* field = dialog.viewFileNameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("MyMovie.asf"));
    QComboBox* filters = filterBoxOf(dialog);
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->itemText(0), QStringLiteral("ASF files (*.asf): Compressed for emailing"));

    // The name is typed without an extension. Entry 1 has to add one, giving holiday.avi, and
    // entry 0 then has to swap it, giving holiday.asf and not holiday.avi.asf.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("holiday"));
    chooseFilter(filters, 1);
    EXPECT_EQ(field->text(), QStringLiteral("holiday.avi"));
    chooseFilter(filters, 0);
    EXPECT_EQ(field->text(), QStringLiteral("holiday.asf"));

    // The first name ends in a listed extension but has a second dot; the second has a single dot
    // but an extension that neither filter lists.
    for (const char* refused : {"my.holiday.asf", "holiday.mpg"}) {
        SCOPED_TRACE(refused);
        shown.clear();
        field->setText(QString::fromUtf8(refused));
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], QStringLiteral("Invalid file name. Please try again."));
    }
    // The check is called directly, so the dialog stays open between names. A name without
    // extension, one in other case and one of the filter not chosen all pass.
    for (const char* taken : {"holiday", "Holiday.AVI", "holiday.asf"}) EXPECT_TRUE(dialog.OnFileNameOK(taken));
    shown.clear();
    field->setText(QStringLiteral("holiday.asf"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPathName().toStdString(), folder.path() + "holiday.asf");
    // The hook refers to the local vector shown, so it is taken out before that vector goes away.
    platform::ui::setMessageBoxHook(nullptr);
}

}  // namespace
