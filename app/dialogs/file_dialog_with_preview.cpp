// The open dialog with a preview pane.
#include "app/dialogs/file_dialog_with_preview.h"

#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include "app/frame/main_frame.h"
#include "app/application/vitrel_app.h"

namespace app::dialogs {

FileDialogWithPreview::FileDialogWithPreview(QWidget* parent, const QString& title, const QString& file_name)
    : QFileDialog(parent, title, file_name) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, true);
    setFileMode(QFileDialog::ExistingFile);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        preview_ = new QLabel(this);
        preview_->setFixedSize(PREVIEW_SIZE, PREVIEW_SIZE);
        preview_->setAlignment(Qt::AlignCenter);
        preview_->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(preview_, 1, grid->columnCount(), grid->rowCount() > 1 ? grid->rowCount() - 1 : 1, 1);
    }
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { showPreview(path); });
}

void FileDialogWithPreview::showPreview(const QString& path) {
    if (!preview_) return;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        reader.setScaledSize(size.scaled(PREVIEW_SIZE, PREVIEW_SIZE, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) preview_->clear();
    else preview_->setPixmap(QPixmap::fromImage(image));
}

bool FileDialogWithPreview::choose(QWidget* parent, const std::string& title, std::string* path) {
    QStringList filters;
    for (const std::string& filter : app::application::CVitrelApp::imageFileFilters())
        filters << QString::fromStdString(filter);
    FileDialogWithPreview dialog(parent, QString::fromStdString(title));
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

}  // namespace app::dialogs
