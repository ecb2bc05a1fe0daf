// The lens file dialogs: how they are prepared, a chosen file, a cancel, and
// the save dialog's answer without a name.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <fstream>
#include <string>

#include "app/dialogs/file_format_prompts_dlg.h"
#include "app/shell/op_list_file_dialog.h"
#include "support/picture_pixels.h"
#include "support/file_test.h"
#include "support/ui/ui_test.h"

namespace {

TEST(OpListFileDialog, PreparedForLensFilesAndAnswersTheChoice) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string lens = folder.path() + "glow.OPL";
    std::ofstream(lens) << "lens";

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    std::string name = "glow.OPL";
    bool seen = false;
    uitest::whenModal([&](QWidget* modal) {
        seen = modal == &dialog;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Open Lens");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Vitrel Files(*.OPL)")});
        EXPECT_EQ(dialog.selectedNameFilter().toStdString(), "Vitrel Files(*.OPL)");
        EXPECT_EQ(dialog.defaultSuffix().toStdString(), "OPL");
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(folder.path())).canonicalPath());
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_TRUE(openOpListFileDialog(dialog, QStringLiteral("Open Lens"), &name, folder.path()));
    EXPECT_TRUE(seen);
    EXPECT_EQ(QFileInfo(QString::fromStdString(name)).canonicalFilePath(),
              QFileInfo(QString::fromStdString(lens)).canonicalFilePath());

    // Cancel: false, the name as it was.
    QFileDialog second;
    second.setOption(QFileDialog::DontUseNativeDialog);
    std::string kept = "kept.OPL";
    uitest::whenModal([&](QWidget*) { second.reject(); });
    EXPECT_FALSE(openOpListFileDialog(second, QStringLiteral("Open Lens"), &kept, folder.path()));
    EXPECT_EQ(kept, "kept.OPL");
}

}  // namespace

namespace {

// The name a lens file is saved under: the "Save As" dialog. Cancel, and a
// dialog ended without a name, answer FALSE and keep the name; a typed name
// takes the lens suffix.
TEST(OpListSaveName, TheSaveAsDialogAnswersOnlyWithAName) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    CFileFormatPromptsDlg prompts;
    std::string path;
    bool seen = false;
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Save As");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Vitrel Files(*.OPL)")});
        dialog->reject();
    });
    EXPECT_FALSE(prompts.askOpListFileName(&path));
    EXPECT_TRUE(seen);
    EXPECT_EQ(path, "");

    // Ended with no name typed: the dialog answers its folder, which is no name.
    path = folder.path();
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->clear();
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    EXPECT_FALSE(prompts.askOpListFileName(&path));
    EXPECT_EQ(path, folder.path());

    path = folder.path() + "glow";
    uitest::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(prompts.askOpListFileName(&path));
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName().toStdString(), "glow.OPL");
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

}  // namespace
