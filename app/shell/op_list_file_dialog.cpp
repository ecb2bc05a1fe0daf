// The file dialog for operation-list files.
#include "app/shell/op_list_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

namespace {

// The name buffer of the dialog held 260 characters with its end.
constexpr qsizetype NAME_LIMIT = 259;

// Sets the dialog up as the open or the save dialog (the filter, suffix,
// title, folder and name both share) and runs it: true with a chosen path
// that is not empty.
bool runOpListDialog(QFileDialog& dialog, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                     const QString& title, std::string* file_name, const std::string& folder) {
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    const QString filter = QStringLiteral("Vitrel Files(*.OPL)");
    dialog.setNameFilters({filter});
    dialog.selectNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("OPL"));
    dialog.setWindowTitle(title);
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (file_name && !file_name->empty()) dialog.selectFile(QString::fromStdString(*file_name).left(NAME_LIMIT));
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
    return runOpListDialog(dialog, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, title, file_name, folder);
}

bool saveOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder) {
    return runOpListDialog(dialog, QFileDialog::AnyFile, QFileDialog::AcceptSave, title, file_name, folder);
}
