// The file dialog for operation-list files.
#include "app/shell/op_list_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

namespace {

// The name buffer of the dialog held 260 characters with its end.
constexpr qsizetype NAME_LIMIT = 259;

}  // namespace

namespace {

// The filter, suffix, title, folder and name both dialogs share.
void prepareOpListDialog(QFileDialog& dialog, const QString& title, const std::string* file_name,
                         const std::string& folder) {
    const QString filter = QStringLiteral("Vitrel Files(*.OPL)");
    dialog.setNameFilters({filter});
    dialog.selectNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("OPL"));
    dialog.setWindowTitle(title);
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (file_name && !file_name->empty()) dialog.selectFile(QString::fromStdString(*file_name).left(NAME_LIMIT));
}

// Runs the dialog: true with a chosen path that is not empty.
bool runOpListDialog(QFileDialog& dialog, std::string* file_name) {
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    // A dialog ended without a file name answers its folder: no name.
    if (chosen.isEmpty() || chosen.first().isEmpty() || QFileInfo(chosen.first()).isDir()) return false;
    if (file_name) *file_name = chosen.first().toStdString();
    return true;
}

}  // namespace

bool openOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    prepareOpListDialog(dialog, title, file_name, folder);
    return runOpListDialog(dialog, file_name);
}

bool saveOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder) {
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    prepareOpListDialog(dialog, title, file_name, folder);
    return runOpListDialog(dialog, file_name);
}
