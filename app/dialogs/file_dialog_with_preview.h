// FileDialogWithPreview: the program's open dialog for one picture or
// operation-list file: Qt's own file dialog with the panel of template 20487
// beside its file list: the "Preview:" caption (123), the preview area (the
// rectangle (30, 42)-(162, 174) of the panel, 132 x 132 pixels) and
// "O&verlay" (2285).
//
//  1. A change of the selected file (the name) disables "O&verlay" and
//     previews the file; a change of folder disables it and asks for the
//     path " ", which the next paint of the preview previews.
//  2. Preview(path) does nothing for the path previewed last. Otherwise
//     "O&verlay" is enabled and unchecked, then by the file's kind (its
//     extension): an operation-list file (18) shows its thumbnail, the
//     overlay choice off and disabled; a native picture file (1) that
//     exists shows its thumbnail, its size in the caption (string 5019
//     "Image Size (W:%1 H:%2)") and its overlay mark, checked or not, in the
//     disabled box; any other kind or path: no preview, the box left to the
//     user. Without a preview the caption reads 5020 "No Preview...".
//  3. Drawing: a preview smaller than the area both ways is drawn unscaled
//     and centred; otherwise fitted with its proportions, the side that
//     passes the area by more filling it, centred the other way.
//  4. The overlay choice (1 at construction) follows the box's clicks; the
//     caller reads it after OK (overlay()). Paths have no length bound.
//  5. An engine failure while reading a file for its preview is shown once
//     and cleared; the preview is then "No Preview...".
//
// GUI thread only.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QRect>

#include <string>

class QCheckBox;
class QLabel;
class QWidget;

namespace app::dialogs {

class FileDialogWithPreview : public QFileDialog {
public:
    static constexpr int TEMPLATE_ID = 20487;
    static constexpr int ID_PANEL = 1119, ID_CAPTION = 123, ID_OVERLAY = 2285;
    static constexpr int STR_IMAGE_SIZE = 5019, STR_NO_PREVIEW = 5020;
    static constexpr const char* IMAGE_SIZE_TEXT = "Image Size (W:%1 H:%2)";
    static constexpr const char* NO_PREVIEW_TEXT = "No Preview...";
    // The preview area in the panel.
    static constexpr QRect PREVIEW_AREA{30, 42, 132, 132};

    FileDialogWithPreview(QWidget* parent, const QString& title, const QString& file_name = QString());

    QWidget* panel() const { return panel_; }
    QWidget* previewArea() const { return area_; }
    QLabel* caption() const { return caption_; }
    QCheckBox* overlayBox() const { return overlay_box_; }
    bool overlay() const { return overlay_; }

    // The selection's and the folder's changes (see the top).
    void fileNameChanged(const QString& path);
    void folderChanged();
    // Previews the path (see the top).
    void Preview(const std::string& path);
    const std::string& requestedPath() const { return requested_; }
    const QImage& previewImage() const { return image_; }
    // How many previews were made (a path seen again makes none).
    int previewsMade() const { return previews_made_; }
    // Where a preview of the size goes in the area.
    static QRect Placement(QSize preview, QRect area);

    // Runs the dialog with the program's image filters: true with *path the
    // chosen file (and *overlay the overlay choice when asked), false when
    // cancelled.
    static bool choose(QWidget* parent, const std::string& title, std::string* path, bool* overlay = nullptr);

private:
    class Area;
    void showNoPreview();

    QWidget* panel_ = nullptr;
    QWidget* area_ = nullptr;
    QLabel* caption_ = nullptr;
    QCheckBox* overlay_box_ = nullptr;
    bool overlay_ = true;
    std::string requested_;
    std::string previewed_;
    QImage image_;
    int previews_made_ = 0;
};

}  // namespace app::dialogs
