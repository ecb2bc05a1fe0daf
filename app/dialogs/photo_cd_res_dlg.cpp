// The Photo CD resolution dialog.
#include "app/dialogs/photo_cd_res_dlg.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cstdio>

#include "engine/foundation/core/vl_path.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// These labels and SIZES are parallel tables: entry i here must describe entry i there, because
// the list index is used directly to look up the size.
constexpr const char* RESOLUTIONS[CPhotoCDResDlg::RESOLUTION_COUNT] = {
    "64 x 96", "128 x 192", "256 x 384", "512 x 768", "1024 x 1536", "2048 x 3072",
};
constexpr int SIZES[CPhotoCDResDlg::RESOLUTION_COUNT][2] = {
    {64, 96}, {128, 192}, {256, 384}, {512, 768}, {1024, 1536}, {2048, 3072},
};

// The last index chosen in this process: read at construction only.
int lastResolutionIndex = 0;

const DialogTemplate& photoCdTemplate() {
    static const DialogTemplate t{
        CPhotoCDResDlg::TEMPLATE_ID,
        "Photo CD Resolution",
        186,
        92,
        {
            {-1, ControlKind::GroupBox, "Kodak Photo CD ", {7, 7, 118, 78}, 0},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {134, 30, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {134, 10, 45, 14}, platform::ui::Default},
            {-1, ControlKind::GroupBox, " &Resolution: ", {14, 20, 104, 30}, 0},
            {CPhotoCDResDlg::ID_RESOLUTION_LIST, ControlKind::ComboBox, "", {20, 31, 92, 60}, 0},
            {-1, ControlKind::Text, "Size On Disk(KB)", {14, 60, 62, 9}, 0},
            {CPhotoCDResDlg::ID_SIZE_TEXT, ControlKind::Text, "", {80, 60, 38, 9}, platform::ui::AlignRight},
        },
    };
    return t;
}

}  // namespace

// A null path gives an empty file path. The size text is prepared here as "0" and reaches its
// label when initDialog() exchanges the fields.
CPhotoCDResDlg::CPhotoCDResDlg(const VL_PATH* path, QWidget* parent)
    : platform::ui::Dialog(photoCdTemplate(), parent),
      file_path_(path ? path->viewString() : ""),
      resolution_index_(lastResolutionIndex) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", 0);
    size_text_ = text;
    // A selection change does nothing.
    onNotify(platform::ui::Notification::SelectionChanged, ID_RESOLUTION_LIST, [] {});
}

// Indexes outside the table are pulled to its ends: -1 gives 64 x 96 and 9 gives 2048 x 3072. Both
// pointers must be valid, as they are written without a test.
void CPhotoCDResDlg::entrySize(int index, int* width, int* height) {
    const int i = std::clamp(index, 0, RESOLUTION_COUNT - 1);
    *width = SIZES[i][0];
    *height = SIZES[i][1];
}

bool CPhotoCDResDlg::initDialog() {
    if (auto* list = controlAs<QComboBox>(ID_RESOLUTION_LIST)) {
        // The list is emptied first so that a second run does not repeat the entries, and filled
        // before the exchange because an index cannot be selected in an empty list.
        list->clear();
        for (const char* entry : RESOLUTIONS) list->addItem(QString::fromLatin1(entry));
    }
    DoDataExchange(false);
    return true;
}

void CPhotoCDResDlg::DoDataExchange(bool save) {
    auto* list = controlAs<QComboBox>(ID_RESOLUTION_LIST);
    auto* size = controlAs<QLabel>(ID_SIZE_TEXT);
    if (save) {
        // With no selection this stores -1, which ok() raises to 0.
        if (list) resolution_index_ = list->currentIndex();
        if (size) size_text_ = size->text().toStdString();
        return;
    }
    // The clamp affects the control alone; the field keeps its value until the next save.
    if (list) list->setCurrentIndex(std::clamp(resolution_index_, 0, RESOLUTION_COUNT - 1));
    if (size) size->setText(QString::fromStdString(size_text_));
}

void CPhotoCDResDlg::ok() {
    DoDataExchange(true);
    DoDataExchange(true);
    // With a highest index of 3, choosing entry 5 gives index 3 and so 512 x 768. The test against
    // 0 comes second, so it also catches a negative highest index.
    if (resolution_index_ > highest_index_) resolution_index_ = highest_index_;
    if (resolution_index_ < 0) resolution_index_ = 0;
    // The result fields are filled here and nowhere else, before the base class ends the dialog,
    // so GetResult() can be called as soon as the run returns.
    entrySize(resolution_index_, &result_width_, &result_height_);
    platform::ui::Dialog::ok();
}
