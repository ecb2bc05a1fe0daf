// The lens file dialog: how it is prepared, a chosen file, a cancel.
#include <gtest/gtest.h>

#include <QFileDialog>

#include <fstream>
#include <string>

#include "app/shell/op_list_file_dialog.h"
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
