// FileDialogWithPreview: the open dialog of one image file with a preview
// pane. The pane beside the file list shows the file under the cursor
// scaled into 160 x 160 pixels (nothing for a file Qt cannot read).
//
// GUI thread only.
#pragma once

#include <QFileDialog>

#include <string>

class QLabel;

namespace app::dialogs {

class FileDialogWithPreview : public QFileDialog {
public:
    static constexpr int PREVIEW_SIZE = 160;

    FileDialogWithPreview(QWidget* parent, const QString& title, const QString& file_name = QString());

    // The preview pane (null when the dialog's layout had no room for it).
    QLabel* preview() const { return preview_; }
    // Shows the file's picture in the pane (cleared for none).
    void showPreview(const QString& path);

    // Runs the dialog with the program's image filters: TRUE with *path the
    // chosen file, false when cancelled.
    static bool choose(QWidget* parent, const std::string& title, std::string* path);

private:
    QLabel* preview_ = nullptr;
};

}  // namespace app::dialogs
