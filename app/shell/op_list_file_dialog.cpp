// The file dialog for operation-list files.
#include "app/shell/op_list_file_dialog.h"

#include <QFileDialog>
#include <QString>

namespace {

// The name buffer of the dialog held 260 characters with its end.
constexpr qsizetype NAME_LIMIT = 259;

}  // namespace

bool openOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString filter = QStringLiteral("Vitrel Files(*.OPL)");
    dialog.setNameFilters({filter});
    dialog.selectNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("OPL"));
    dialog.setWindowTitle(title);
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (file_name && !file_name->empty()) dialog.selectFile(QString::fromStdString(*file_name).left(NAME_LIMIT));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    if (file_name) *file_name = chosen.first().toStdString();
    return true;
}
