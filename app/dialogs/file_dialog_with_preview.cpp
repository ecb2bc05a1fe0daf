// The open dialog with the preview panel.
#include "app/dialogs/file_dialog_with_preview.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/picture.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::dialogs {

namespace {

// Adds a thumbnail panel to Qt's file dialog and keeps it in step with the selection. A newly
// selected file goes through fileNameChanged straight to Preview, while a new folder just sets
// requested_ and asks for a repaint, in which Area calls Preview itself. Preview fills image_, the
// caption and the overlay box, and previewed_ keeps repaints from reading the same file again.
// imageOfStore turns the engine's pixels into the QImage that Area draws at the place Placement
// works out. The kinds below are compared with the result of fileTypeFromExtension.
constexpr std::int16_t KIND_PICTURE = 1;
constexpr std::int16_t KIND_OP_LIST = 18;

QString stringOf(int id, const char* fallback) {
    const char* text = platform::ui::findString(id);
    return QString::fromUtf8(text ? text : fallback);
}

// A store's pixels (its box) as an image; null for an empty box. A failure
// stays reported.
QImage imageOfStore(PIX_STORE* store) {
    if (!store) return QImage();
    BBOX box;
    store->viewBBox(&box);
    if (box.isEmpty()) return QImage();
    // Both edges belong to the box, hence the + 1: left 0 and right 99 make 100 pixels.
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    // The cast comes first so that the whole product is computed as size_t and a large picture
    // does not overflow int.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    store->open(TRUE);
    if (!statusFailed()) store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(bytes.data()), TRUE);
    // The store has been opened by now, so this path closes it too; openLevel comes first because
    // a failure is already pending when close runs.
    if (statusFailed()) {
        openLevel();
        store->close(TRUE);
        return QImage();
    }
    store->close(TRUE);
    // A, R, G, B bytes of each pixel into the image's words.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* from = bytes.data() + static_cast<std::size_t>(y) * w * 4;
        // The first byte, alpha, is skipped: Format_RGB32 has no use for it, and qRgb sets the top
        // byte to 0xff.
        for (int x = 0; x < w; ++x, from += 4) row[x] = qRgb(from[1], from[2], from[3]);
    }
    return image;
}

}  // namespace

// The preview area: previews the requested path as it paints, then draws.
class FileDialogWithPreview::Area : public QWidget {
public:
    Area(FileDialogWithPreview* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    // Preview usually returns at once, since the path was previewed before. When it does make a
    // preview it calls update on this widget, which leads to one more paint; that one finds the
    // path unchanged, so the chain ends.
    void paintEvent(QPaintEvent*) override {
        owner_->Preview(owner_->requested_);
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QImage& image = owner_->image_;
        if (image.isNull()) return;
        painter.drawImage(Placement(image.size(), rect()), image);
    }

private:
    // The dialog is the parent of the panel and the panel that of this area, so the pointer holds
    // while the area is painted.
    FileDialogWithPreview* owner_;
};

FileDialogWithPreview::FileDialogWithPreview(QWidget* parent, const QString& title, const QString& file_name)
    : QFileDialog(parent, title, file_name) {
    // The panel can be added only to Qt's own dialog, which is built from widgets with a layout; a
    // native one has none to offer.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, true);
    setFileMode(QFileDialog::ExistingFile);
    // The panel of template 20487 beside the file list.
    panel_ = new QWidget(this);
    platform::ui::setControlId(panel_, ID_PANEL);
    // QRect::right() is left + width - 1, so it is 161 here and the panel is 173 wide. bottom() is
    // 173, which makes the panel 209 high and leaves room for the check box, 18 high from 181.
    panel_->setFixedSize(PREVIEW_AREA.right() + 12, PREVIEW_AREA.bottom() + 36);
    caption_ = new QLabel(QStringLiteral("Preview:"), panel_);
    platform::ui::setControlId(caption_, ID_CAPTION);
    caption_->setGeometry(PREVIEW_AREA.left(), PREVIEW_AREA.top() - 20, PREVIEW_AREA.width() + 20, 16);
    area_ = new Area(this, panel_);
    area_->setGeometry(PREVIEW_AREA);
    overlay_box_ = new QCheckBox(QStringLiteral("O&verlay"), panel_);
    platform::ui::setControlId(overlay_box_, ID_OVERLAY);
    overlay_box_->setGeometry(PREVIEW_AREA.left(), PREVIEW_AREA.bottom() + 8, PREVIEW_AREA.width(), 18);
    overlay_box_->setEnabled(false);
    // The clicked signal comes from clicks and not from setChecked, so Preview can set the box
    // without flipping overlay_.
    connect(overlay_box_, &QCheckBox::clicked, this, [this] { overlay_ = !overlay_; });
    // columnCount is read before the panel is added, so the panel gets a new column at the right,
    // spanning the existing rows.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel_, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { fileNameChanged(path); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString&) { folderChanged(); });
}

// requested_ must be set along with the preview: the repaint that follows asks for requested_, and
// an old path there would bring the old preview back.
void FileDialogWithPreview::fileNameChanged(const QString& path) {
    overlay_box_->setEnabled(false);
    requested_ = path.toStdString();
    Preview(requested_);
}

// The space replaces the last path, so the next paint clears the old preview. Selecting the
// earlier file again then makes a new preview, as previewed_ no longer matches it.
void FileDialogWithPreview::folderChanged() {
    overlay_box_->setEnabled(false);
    requested_ = " ";
    area_->update();
}

// Preview also ends here when a picture opened but gave no image, so the text replaces a size
// caption written just before.
void FileDialogWithPreview::showNoPreview() {
    image_ = QImage();
    caption_->setText(stringOf(STR_NO_PREVIEW, NO_PREVIEW_TEXT));
    area_->update();
}

void FileDialogWithPreview::Preview(const std::string& path) {
    if (path == previewed_) return;
    // Noted before the file is read, so that a file that fails is not read again, and its error
    // not shown again, at the next paint.
    previewed_ = path;
    ++previews_made_;
    const std::int16_t kind = VL_UTILITIES::fileTypeFromExtension(path.c_str());
    overlay_box_->setEnabled(true);
    overlay_box_->setChecked(false);
    image_ = QImage();
    // With an error_code, is_regular_file returns false for a path it cannot examine instead of
    // throwing; such a path ends in the last branch.
    std::error_code error;
    if (kind == KIND_OP_LIST) {
        overlay_ = false;
        overlay_box_->setEnabled(false);
        ENGINE_ROUTINE;
        VL_PATH file_path(path.c_str());
        OP_LIST_FILE file(&file_path);
        if (!statusFailed()) file.openChecked(TRUE);
        // Reached only after openChecked succeeded, so the close below has an open file to match.
        // A failed thumbnail does not skip that close.
        if (!statusFailed()) {
            PIX_STORE* store = nullptr;
            file.viewThumbNail(&store);
            if (!statusFailed()) image_ = imageOfStore(store);
            if (statusFailed()) openLevel();
            file.close(TRUE);
        }
        if (takeFailureForDisplay()) image_ = QImage();
    } else if (kind == KIND_PICTURE && std::filesystem::is_regular_file(path, error)) {
        ENGINE_ROUTINE;
        CUSTOM_FILE_SELECT select;
        PICTURE* picture = nullptr;
        select.open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
        if (!statusFailed() && picture) {
            picture->open(TRUE, TRUE);
            if (!statusFailed()) {
                overlay_ = picture->hasOverlay() != FALSE;
                overlay_box_->setChecked(overlay_);
                overlay_box_->setEnabled(false);
                std::int32_t w = 0, h = 0;
                picture->viewSize(&w, &h);
                // With the built-in text a picture of 640 by 480 reads "Image Size (W:640 H:480)".
                caption_->setText(stringOf(STR_IMAGE_SIZE, IMAGE_SIZE_TEXT)
                                      .replace(QStringLiteral("%1"), QString::number(w))
                                      .replace(QStringLiteral("%2"), QString::number(h)));
                PIX_STORE* store = nullptr;
                picture->viewThumbNail(&store);
                if (!statusFailed()) image_ = imageOfStore(store);
                if (statusFailed()) openLevel();
                picture->close(TRUE);
            }
        }
        if (takeFailureForDisplay()) image_ = QImage();
    } else {
        // The box was unchecked above, so overlay_ becomes false here, and later clicks flip both
        // together.
        overlay_ = overlay_box_->isChecked();
    }
    if (image_.isNull()) showNoPreview();
    else area_->update();
}

// The side that passes the area by more decides the scale. In 132 x 132, a preview of 200 x 150
// passes it by 68 and 18, so the width fills the area, the height becomes 150 / 200 * 132 = 99 and
// the top moves down by 16. One of 66 x 264 takes the other branch and is drawn 33 wide, 49 from
// the left.
QRect FileDialogWithPreview::Placement(QSize preview, QRect area) {
    const int w = preview.width(), h = preview.height();
    const int aw = area.width(), ah = area.height();
    if (w < aw && h < ah) return QRect(area.left() + (aw - w) / 2, area.top() + (ah - h) / 2, w, h);
    if (w - aw < h - ah) {
        const int drawn = static_cast<int>(static_cast<double>(w) / h * ah);
        return QRect(area.left() + (aw - drawn) / 2, area.top(), drawn, ah);
    }
    // The cast to double matters: in whole numbers 150 / 200 would be 0.
    const int drawn = static_cast<int>(static_cast<double>(h) / w * aw);
    return QRect(area.left(), area.top() + (ah - drawn) / 2, aw, drawn);
}

// *path is read as the file to start with and must not be null. It and *overlay are written only
// after an accepted choice, so cancelling leaves both as they were.
bool FileDialogWithPreview::choose(QWidget* parent, const std::string& title, std::string* path, bool* overlay) {
    QStringList filters;
    for (const std::string& filter : app::application::CVitrelApp::imageFileFilters())
        filters << QString::fromStdString(filter);
    FileDialogWithPreview dialog(parent, QString::fromStdString(title), QString::fromStdString(*path));
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    if (overlay) *overlay = dialog.overlay();
    return true;
}

}  // namespace app::dialogs
