// The Save As AVI dialog.
#include "app/dialogs/avi_compressor_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include "platform/media/avi_file.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Built on the first call and kept for the program's life, so the reference handed to the base
// class stays valid.
const DialogTemplate& compressorTemplate() {
    static const DialogTemplate t{
        CAviCompressorDlg::TEMPLATE_ID,
        "Save As AVI",
        226,
        76,
        {
            {-1, ControlKind::Text, "&Compressor:", {7, 9, 50, 8}, 0},
            {CAviCompressorDlg::ID_COMPRESSOR, ControlKind::ComboBox, "", {60, 7, 110, 80}, 0},
            {CAviCompressorDlg::ID_DEFAULT_QUALITY, ControlKind::CheckBox, "&Default quality", {60, 26, 110, 10}, 0},
            {-1, ControlKind::Text, "Compression &Quality:", {7, 43, 70, 8}, 0},
            {CAviCompressorDlg::ID_QUALITY, ControlKind::Slider, "", {60, 53, 90, 14}, 0},
            {CAviCompressorDlg::ID_QUALITY_TEXT, ControlKind::Text, "", {152, 56, 18, 8}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {176, 6, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {176, 23, 45, 14}, 0},
        },
    };
    return t;
}

}  // namespace

CAviCompressorDlg::CAviCompressorDlg(const char* title, std::uint32_t handler, std::int32_t quality, QWidget* parent)
    : platform::ui::Dialog(compressorTemplate(), parent), handler_(handler), quality_(quality) {
    // A null or empty title leaves the template's own caption in place.
    if (title && *title) setWindowTitle(QString::fromUtf8(title));
}

// Fills the controls from the handler and quality given to the constructor. The signals are
// connected only after the values are set, so the setup does not trigger showQuality; the single
// call at the end brings the label and the slider's enabled state in line.
bool CAviCompressorDlg::initDialog() {
    auto* list = controlAs<QComboBox>(ID_COMPRESSOR);
    auto* slider = controlAs<QSlider>(ID_QUALITY);
    auto* standard = controlAs<QCheckBox>(ID_DEFAULT_QUALITY);
    if (!list || !slider || !standard) return false;
    list->clear();
    int selected = 0;
    for (const platform::media::AviEncoder& row : platform::media::aviEncoderTable()) {
        if (!platform::media::isAviEncoderAvailable(row.handler)) continue;
        // The count before adding is the index this row is about to get. Skipped encoders thus do
        // not shift the selection: if the second table row is unavailable and the third matches,
        // the index is 1, not 2.
        if (row.handler == handler_) selected = list->count();
        list->addItem(QString::fromUtf8(row.description), QVariant::fromValue<quint32>(row.handler));
    }
    list->setCurrentIndex(selected);
    slider->setRange(0, 100);
    // Values above 10000 are capped and the division drops the remainder, so 7550 shows as 75 and
    // comes back from OK as 7500. For a negative quality the slider waits at 75, the starting
    // point if the user unticks the default.
    slider->setValue(quality_ >= 0 ? std::min(quality_, 10000) / 100 : 75);
    standard->setChecked(quality_ < 0);
    QObject::connect(slider, &QSlider::valueChanged, this, [this] { showQuality(); });
    QObject::connect(standard, &QCheckBox::toggled, this, [this] { showQuality(); });
    showQuality();
    return true;
}

// Runs on each change of the slider or check box. The number stays visible while the slider is
// disabled, and a missing label is tolerated.
void CAviCompressorDlg::showQuality() {
    auto* slider = controlAs<QSlider>(ID_QUALITY);
    auto* standard = controlAs<QCheckBox>(ID_DEFAULT_QUALITY);
    auto* text = controlAs<QLabel>(ID_QUALITY_TEXT);
    if (!slider || !standard) return;
    slider->setEnabled(!standard->isChecked());
    if (text) text->setText(QString::number(slider->value()));
}

// Stores the choices before the base class handles OK, so they are final once DoModal returns.
// With an empty list there is no current row and the handler given at the start is kept.
void CAviCompressorDlg::ok() {
    auto* list = controlAs<QComboBox>(ID_COMPRESSOR);
    auto* slider = controlAs<QSlider>(ID_QUALITY);
    auto* standard = controlAs<QCheckBox>(ID_DEFAULT_QUALITY);
    if (list && list->currentIndex() >= 0) handler_ = list->currentData().value<quint32>();
    if (standard && slider) quality_ = standard->isChecked() ? -1 : slider->value() * 100;
    platform::ui::Dialog::ok();
}

// Both pointers are input and output: their values preselect the controls and are overwritten only
// after OK. A null pointer returns false without showing the dialog.
bool CAviCompressorChooser::chooseCompressor(const char* title, std::uint32_t* handler, std::int32_t* quality) {
    if (!handler || !quality) return false;
    CAviCompressorDlg dialog(title, *handler, *quality, QApplication::activeWindow());
    if (dialog.DoModal() != platform::ui::ID_OK) return false;
    *handler = dialog.viewHandler();
    *quality = dialog.viewQuality();
    return true;
}
