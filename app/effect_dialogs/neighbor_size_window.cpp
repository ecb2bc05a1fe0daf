// The window of the Maximum, Minimum and Median dialogs.
#include "app/effect_dialogs/neighbor_size_window.h"

#include <QLineEdit>
#include <QSlider>
#include <QString>

#include <algorithm>

#include "engine/effects/area/neighbor_filters.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The three dialogs share one layout and differ only in id and caption. Controls with id -1 are
// plain text that no handler looks up.
DialogTemplate sizeTemplate(int id, const char* caption) {
    using W = CNeighborSizeWindow;
    return DialogTemplate{
        id,
        caption,
        196,
        66,
        {
            {-1, ControlKind::Text, "&Radius:", {7, 9, 30, 8}, 0},
            {W::ID_SIZE, ControlKind::Edit, "", {40, 7, 24, 12}, 0},
            {W::ID_SIZE_SLIDER, ControlKind::Slider, "", {68, 7, 94, 12}, 0},
            {-1, ControlKind::Text, "Pixels", {166, 9, 26, 8}, 0},
            {-1, ControlKind::Text, "&Opacity:", {7, 27, 32, 8}, 0},
            {W::ID_OPACITY_EDIT, ControlKind::Edit, "", {40, 25, 24, 12}, 0},
            {W::ID_OPACITY_SLIDER, ControlKind::Slider, "", {68, 25, 94, 12}, 0},
            {-1, ControlKind::Text, "%", {166, 27, 10, 8}, 0},
            {W::ID_APPLY, ControlKind::PushButton, "&Apply", {46, 46, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {96, 46, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {145, 46, 45, 14}, 0},
        },
    };
}

// The size of whichever of the three operations op is (false: none of them).
bool sizeOf(BRED_OP* op, long* size) {
    // The comma drops whatever viewParameters gives and returns true, so true means that a
    // matching operation was found. A null op fails each cast and ends at false, with *size
    // untouched.
    if (auto* o = dynamic_cast<MAXIMUM_OP*>(op)) return o->viewParameters(nullptr, size), true;
    if (auto* o = dynamic_cast<MINIMUM_OP*>(op)) return o->viewParameters(nullptr, size), true;
    if (auto* o = dynamic_cast<MEDIAN_OP*>(op)) return o->viewParameters(nullptr, size), true;
    return false;
}

// With an operation of another type, or null, nothing is stored and nothing is reported.
void setSizeOf(BRED_OP* op, long size) {
    if (auto* o = dynamic_cast<MAXIMUM_OP*>(op)) return o->setSize(size);
    if (auto* o = dynamic_cast<MINIMUM_OP*>(op)) return o->setSize(size);
    if (auto* o = dynamic_cast<MEDIAN_OP*>(op)) return o->setSize(size);
}

}  // namespace

// The function-local statics are built at the first call and live until the program ends, so the
// returned reference stays valid after the window is gone.
const DialogTemplate& neighborSizeTemplate(int template_id) {
    static const DialogTemplate maximum = sizeTemplate(CMaximumDlg::TEMPLATE_ID, "Maximum");
    static const DialogTemplate minimum = sizeTemplate(CMinimumDlg::TEMPLATE_ID, "Minimum");
    static const DialogTemplate median = sizeTemplate(CMedianDlg::TEMPLATE_ID, "Median");
    if (template_id == CMaximumDlg::TEMPLATE_ID) return maximum;
    if (template_id == CMinimumDlg::TEMPLATE_ID) return minimum;
    return median;
}

// Ask this before building a window: neighborSizeTemplate does not reject a foreign id.
bool CNeighborSizeWindow::serves(int template_id) noexcept {
    return template_id == CMaximumDlg::TEMPLATE_ID ||
           template_id == CMinimumDlg::TEMPLATE_ID || template_id == CMedianDlg::TEMPLATE_ID;
}

CNeighborSizeWindow::CNeighborSizeWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(neighborSizeTemplate(dialog.GetTemplateId()), dialog), dialog_(dialog) {
    // Four characters still let 9999 be typed, so the limit of 31 is kept by storeSize and ok, not
    // by the edit.
    if (auto* edit = controlAs<QLineEdit>(ID_SIZE)) edit->setMaxLength(4);
    if (auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER)) slider->setRange(SIZE_LOW, SIZE_HIGH);
    // Both handlers are connected before initDialog fills the controls, which is why initDialog
    // has to raise syncing_.
    onNotify(platform::ui::Notification::TextChanged, ID_SIZE, [this] { onSizeEdited(); });
    onNotify(platform::ui::Notification::ValueChanged, ID_SIZE_SLIDER, [this] { onSizeSlid(); });
}

long CNeighborSizeWindow::opSize() const {
    long size = 0;
    // A stored size out of range is replaced by 3, not by the nearer bound: 40 opens as 3, not 31.
    if (!sizeOf(dialog_.GetOp(), &size) || size < SIZE_LOW || size > SIZE_HIGH) return 3;
    return size;
}

bool CNeighborSizeWindow::initDialog() {
    showCaption();
    showOpacity();
    const int size = static_cast<int>(opSize());
    // Without syncing_ the two writes below would run the change handlers, and merely opening the
    // window would store a size and note a change.
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER)) slider->setValue(size);
    if (auto* edit = controlAs<QLineEdit>(ID_SIZE)) edit->setText(QString::number(size));
    syncing_ = false;
    return true;
}

int CNeighborSizeWindow::typedSize() const {
    const auto* edit = controlAs<QLineEdit>(ID_SIZE);
    bool number = false;
    const int typed = edit ? edit->text().trimmed().toInt(&number) : 0;
    // An edit that is empty, not numeric or too large for an int leaves number false, and the
    // slider's value is used. A readable number comes back as typed, say 40, so that ok can refuse
    // it.
    if (number) return typed;
    const auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER);
    return slider ? slider->value() : 3;
}

void CNeighborSizeWindow::storeSize() {
    // The clamp affects only what the operation receives: with 40 in the edit it gets 31 and the
    // text stays 40.
    setSizeOf(dialog_.GetOp(), std::clamp(typedSize(), SIZE_LOW, SIZE_HIGH));
    dialog_.NoteChange();
}

void CNeighborSizeWindow::onSizeEdited() {
    if (syncing_) return;
    // Typing "1" on the way to "12" moves the slider to 2. Without the guard, onSizeSlid would
    // answer by replacing the typed text with "2".
    syncing_ = true;
    if (auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER)) slider->setValue(std::clamp(typedSize(), SIZE_LOW, SIZE_HIGH));
    syncing_ = false;
    storeSize();
}

void CNeighborSizeWindow::onSizeSlid() {
    if (syncing_) return;
    const auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER);
    if (!slider) return;
    syncing_ = true;
    // The text has to be written before storeSize runs, because typedSize prefers the edit to the
    // slider and would otherwise store the old number.
    if (auto* edit = controlAs<QLineEdit>(ID_SIZE)) edit->setText(QString::number(slider->value()));
    syncing_ = false;
    storeSize();
}

void CNeighborSizeWindow::ok() {
    const int typed = typedSize();
    if (typed < SIZE_LOW || typed > SIZE_HIGH) {
        // A typed 40 gives 31 and a typed 0 gives 2.
        const int closest = typed < SIZE_LOW ? SIZE_LOW : SIZE_HIGH;
        showRangeMessage(SIZE_LOW, SIZE_HIGH, closest);
        // The change handlers are silenced while both controls take the corrected value, so
        // storeSize is called directly afterwards. Returning without the base ok keeps the window
        // open for another look.
        syncing_ = true;
        if (auto* edit = controlAs<QLineEdit>(ID_SIZE)) edit->setText(QString::number(closest));
        if (auto* slider = controlAs<QSlider>(ID_SIZE_SLIDER)) slider->setValue(closest);
        syncing_ = false;
        storeSize();
        return;
    }
    CEffectWindowBase::ok();
}

}  // namespace app::effect_dialogs
