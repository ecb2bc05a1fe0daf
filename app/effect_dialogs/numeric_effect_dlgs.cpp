/*
 * Connects the controls of the number-based effect dialogs to the effect operation each one edits.
 * A constructor casts the operation to its expected type, reads the current values and, in the
 * dialogs built on CIntFieldsDlg, registers fields with a range, an opening value and a callback
 * that writes back. The initDialog overrides call the base first, stop if it fails, and then set
 * up what a plain field cannot hold: swatch, combo, dial, check box and radio buttons. Their
 * handlers write to the operation before calling NoteChange. If the cast fails the pointer is
 * null, the dialog shows its defaults and nothing is written.
 */
#include "app/effect_dialogs/numeric_effect_dlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/controls/color_swatches.h"
#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/mosaic.h"
#include "engine/effects/area/motion_blur.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/photo_grain.h"
#include "engine/effects/area/pointillize.h"
#include "engine/effects/tonal/posterize.h"
#include "engine/effects/warp/magnify_op.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

// These ids have a meaning only within one template: 1009 and 1010 are a second spin and edit
// here, but the two radio buttons in CSharpenDlg.
constexpr int ID_EDIT = 1005;
constexpr int ID_SPIN = 1004;
constexpr int ID_SECOND_EDIT = 1010;
constexpr int ID_SECOND_SPIN = 1009;

// Gives null for a null operation or one of another type, so callers test the result before using
// it.
template <class OP>
OP* opOf(BRED_OP* op) {
    return dynamic_cast<OP*>(op);
}

void checkRadio(CEffectDlg& dialog, int id, bool on) {
    if (auto* radio = dialog.controlAs<QRadioButton>(id)) radio->setChecked(on);
}

// A radio button missing from the template counts as not checked, just as checkRadio ignores it.
bool isChecked(const CEffectDlg& dialog, int id) {
    auto* radio = dialog.controlAs<QRadioButton>(id);
    return radio && radio->isChecked();
}

// Without an operation the radius stays at 3.
template <class OP>
int neighborRadius(OP* op) {
    long size = 3;
    if (op) op->viewParameters(nullptr, &size);
    return static_cast<int>(size);
}

}  // namespace

// ---------------------------------------------------------------------------
// One or two whole numbers

CMagnifyDlg::CMagnifyDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* magnify = opOf<MAGNIFY_OP>(op);
    // The callback keeps the bare operation pointer, so the operation must outlive any change to
    // the field. The third argument is false for fields paired with a spin and true for the
    // sliders of CPosterizeDlg.
    addField(ID_EDIT, ID_SPIN, false, 2, 16, magnify ? static_cast<int>(magnify->viewFactor()) : 2,
             [magnify](int value) {
                 if (magnify) magnify->setFactor(value);
             });
}

CMaximumDlg::CMaximumDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* maximum = opOf<MAXIMUM_OP>(op);
    addField(ID_EDIT, ID_SPIN, false, 2, 31, neighborRadius(maximum), [maximum](int value) {
        if (maximum) maximum->setSize(value);
    });
}

CMedianDlg::CMedianDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* median = opOf<MEDIAN_OP>(op);
    addField(ID_EDIT, ID_SPIN, false, 2, 31, neighborRadius(median), [median](int value) {
        if (median) median->setSize(value);
    });
}

CMinimumDlg::CMinimumDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* minimum = opOf<MINIMUM_OP>(op);
    addField(ID_EDIT, ID_SPIN, false, 2, 31, neighborRadius(minimum), [minimum](int value) {
        if (minimum) minimum->setSize(value);
    });
}

CMosaicDlg::CMosaicDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* mosaic = opOf<MOSAIC_OP>(op);
    addField(ID_EDIT, ID_SPIN, false, 2, 31, mosaic ? static_cast<int>(mosaic->viewTileSize()) : 3,
             [mosaic](int value) {
                 if (mosaic) mosaic->setTileSize(value);
             });
}

CPhotoGrainDlg::CPhotoGrainDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* grain = opOf<PHOTOGRAIN_OP>(op);
    std::int32_t size = 3, levels = 8;
    if (grain) grain->viewParameters(nullptr, &size, &levels);
    // The levels field is added before the grain size, although viewParameters delivers the size
    // first. The order matters because OK checks the fields in the order they were added.
    addField(ID_EDIT, ID_SPIN, false, 1, 255, levels, [grain](int value) {
        if (grain) grain->setLevels(value);
    });
    addField(ID_SECOND_EDIT, ID_SECOND_SPIN, false, 1, 32, size, [grain](int value) {
        if (grain) grain->setGrainSize(value);
    });
}

// ---------------------------------------------------------------------------
// CPointillizeDlg

CPointillizeDlg::CPointillizeDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      pointillize_(opOf<POINTILLIZE_OP>(op)) {
    // A new application paints on the session's background colour.
    if (pointillize_ && !inPictureFile() && theSession) {
        // This has to come before initDialog, which reads the colour back from the operation to
        // fill the swatch.
        if (COLOR* background = theSession->viewBackgroundColor()) pointillize_->setBackgroundColor(background);
        endCommandIfEngineFailed();
    }
    std::int32_t size = 3, density = 100;
    float variance = 10.0f;
    if (pointillize_) pointillize_->viewParameters(nullptr, &size, &density, &variance, nullptr, nullptr);
    // Converting a float beyond the range of int is undefined, so the value is bounded first and
    // infinity or NaN becomes 0. An ordinary variance is truncated: 10.7 is shown as 10.
    const int shown = std::isfinite(variance) ? static_cast<int>(std::clamp(variance, -1.0e6f, 1.0e6f)) : 0;
    POINTILLIZE_OP* p = pointillize_;
    addField(ID_DENSITY, ID_SPIN, false, 1, 1000, density, [p](int value) {
        if (p) p->setDensity(value);
    });
    addField(ID_VARIANCE, ID_SECOND_SPIN, false, 0, 128, shown, [p](int value) {
        if (p) p->setColorVariance(static_cast<float>(value));
    });
    addField(ID_SIZE, 1012, false, 2, 64, size, [p](int value) {
        if (p) p->setPointSize(value);
    });
}

CPointillizeDlg::~CPointillizeDlg() = default;

bool CPointillizeDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    if (control(ID_BACKGROUND)) {
        swatch_ = new CColorSwatch();
        if (swatch_->Attach(this, ID_BACKGROUND, true, false)) {
            COLOR* colour = nullptr;
            if (pointillize_) pointillize_->viewParameters(nullptr, nullptr, nullptr, nullptr, &colour, nullptr);
            swatch_->SetColor(colour);
            // The owner is set before the filter is installed, because eventFilter uses it without
            // a test.
            clicks_.owner = this;
            swatch_->installEventFilter(&clicks_);
        } else {
            // After a failed Attach the swatch is freed here, and the null pointer makes
            // OnBackground and eventFilter do nothing.
            delete swatch_;
            swatch_ = nullptr;
        }
    }
    std::uint8_t overlap = 0;
    if (pointillize_) pointillize_->viewParameters(nullptr, nullptr, nullptr, nullptr, nullptr, &overlap);
    if (auto* box = controlAs<QCheckBox>(ID_OVERLAP)) {
        // The box gets its state before the command handler is registered, so showing the stored
        // value is not taken for a user's change.
        box->setChecked(overlap != 0);
        onCommand(ID_OVERLAP, [this, box] {
            if (pointillize_) pointillize_->setPointOverlap(box->isChecked() ? 1 : 0);
            NoteChange(true);
        });
    }
    return true;
}

bool CPointillizeDlg::SwatchClicks::eventFilter(QObject* watched, QEvent* event) {
    CColorSwatch* swatch = owner->swatch_;
    if (swatch && watched == swatch && event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        // A click counts when the left button is released inside the swatch; dragging off it
        // before the release cancels the click.
        if (release->button() == Qt::LeftButton && swatch->rect().contains(release->position().toPoint())) {
            // Qt does not support exceptions leaving an event handler, so the call is wrapped.
            // Returning true afterwards keeps the release from reaching the swatch itself.
            platform::ui::runAbsorbingUserException([this] { owner->OnBackground(); });
            return true;
        }
    }
    return false;
}

void CPointillizeDlg::OnBackground() {
    if (!swatch_ || !pointillize_) return;
    COLOR* current = nullptr;
    pointillize_->viewParameters(nullptr, nullptr, nullptr, nullptr, &current, nullptr);
    COLOR* chosen = swatch_->PickColor(current, nullptr);
    // No colour chosen means that operation, swatch and changed flag all stay as they were.
    if (!chosen) return;
    pointillize_->setBackgroundColor(chosen);
    swatch_->SetColor(chosen);
    NoteChange(true);
}

// ---------------------------------------------------------------------------
// CPosterizeDlg

CPosterizeDlg::CPosterizeDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      posterize_(opOf<POSTERIZE_OP>(op)) {
    std::int32_t model = MODEL_RGB, l1 = 4, l2 = 4, l3 = 4;
    if (posterize_) {
        posterize_->viewColorLevels(nullptr, &model, &l1, &l2, &l3);
        // A failed read is cleared so that a later status check does not trip over it, and the
        // dialog goes on as RGB.
        if (statusFailed()) {
            clearError();
            model = MODEL_RGB;
        }
    }
    // Any model other than HSB or CMYK is treated as RGB.
    if (model != MODEL_HSB && model != MODEL_CMYK) model = MODEL_RGB;
    model_ = model;
    // Only the slot of the operation's own model takes its levels. For an RGB operation at 4, 4, 4
    // the HSB slot keeps 3, 2, 2 until the user switches to it.
    kept_[slot(model)] = {l1, l2, l3};
    // The operation takes the model and all three levels in one call, so the callback ignores its
    // argument and writes the full set from the fields. A field's value must therefore be up to
    // date before its callback runs.
    auto write = [this](int) { writeLevels(); };
    // The ranges are the model's (set at the switch in initDialog).
    addField(ID_FIRST, 1006, true, 2, 255, l1, write);
    addField(ID_SECOND, 1026, true, 2, 255, l2, write);
    addField(ID_THIRD, 1027, true, 2, 255, l3, write);
}

bool CPosterizeDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    if (auto* combo = controlAs<QComboBox>(ID_MODEL)) {
        if (combo->count() == 0) combo->addItems({"RGB", "HSB"});
        // The combo has no CMYK entry, so a CMYK operation stands at "RGB". The activated signal
        // also fires when the current entry is picked again, so such an operation can still be
        // switched to RGB.
        combo->setCurrentIndex(model_ == MODEL_HSB ? 1 : 0);
        QObject::connect(combo, &QComboBox::activated, this, [this](int index) {
            platform::ui::runAbsorbingUserException([this, index] { SwitchModel(index == 1 ? MODEL_HSB : MODEL_RGB); });
        });
    }
    // With model_ at 0, SwitchModel does not copy the fields into kept_. The levels read by the
    // constructor thus survive even where they do not fit the opening range 2..255, such as a hue
    // of 300.
    const int opening = model_;
    model_ = 0;  // nothing kept for the switch's "old" model
    // The opening switch is no change of the user's: a lens's operation
    // reopened and closed with OK untouched is not applied again.
    const bool changed = isChanged();
    SwitchModel(opening);
    // SwitchModel ends with NoteChange(true), so the flag can be put back only after it returns.
    setChanged(changed);
    return true;
}

// Saves the fields under the old model, then sets ranges and labels for the new one, and finally
// writes the values kept for it. Going from RGB to HSB and back therefore brings the earlier RGB
// values back.
void CPosterizeDlg::SwitchModel(int model) {
    if (model_ != 0) {
        for (int i = 0; i < 3; ++i)
            kept_[slot(model_)][static_cast<std::size_t>(i)] = fields_[static_cast<std::size_t>(i)]->value;
    }
    // This must precede the writes to the edits: their handlers store model_ along with the
    // levels, and the old model would otherwise be stored with the new numbers.
    model_ = model;
    static const char* const labels[3][3] = {{"R", "G", "B"}, {"H", "S", "B"}, {"C", "M", "Y"}};
    const int s = slot(model);
    for (int i = 0; i < 3; ++i) {
        Field& f = *fields_[static_cast<std::size_t>(i)];
        // For HSB this gives 3..359 for the first field and 2..100 for the other two; the other
        // models get 2..255 throughout.
        f.min = (model == MODEL_HSB && i == 0) ? 3 : 2;
        f.max = model == MODEL_HSB ? (i == 0 ? 359 : 100) : 255;
        if (auto* label = controlAs<QLabel>(1276 + i)) label->setText(labels[s][i]);
        if (f.value_slider) {
            if (model == MODEL_CMYK) {
                if (i == 0) f.value_slider->SetRange(100, 2, kept_[s][0]);
            } else {
                // SetRange takes the larger bound first, then the smaller, then the position: 255,
                // 2 and the kept level for RGB.
                f.value_slider->SetRange(f.max, f.min, kept_[s][static_cast<std::size_t>(i)]);
            }
        }
    }
    // The values written into the edits: their handlers clamp them and
    // store the model and the levels.
    for (int i = 0; i < 3; ++i) {
        Field& f = *fields_[static_cast<std::size_t>(i)];
        // The value is set directly as well as through the edit, so it is right even when the edit
        // has no window and no handler runs.
        f.value = kept_[s][static_cast<std::size_t>(i)];
        if (f.edit && f.edit->hasWindow()) f.edit->SetValueText(QString::number(f.value).toUtf8().constData());
    }
    // While the first edit is being written, the later fields can still hold the old model's
    // numbers. This last call stores the complete set, whatever the handlers stored on the way.
    writeLevels();
    NoteChange(true);
}

void CPosterizeDlg::writeLevels() {
    // A callback that comes before all three fields exist, or while initDialog holds model_ at 0,
    // must not write a partial set.
    if (!posterize_ || fields_.size() < 3 || model_ == 0) return;
    posterize_->setColorLevels(model_, fields_[0]->value, fields_[1]->value, fields_[2]->value);
}

// ---------------------------------------------------------------------------
// CMotionBlurDlg

CMotionBlurDlg::CMotionBlurDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      blur_(opOf<MOTION_BLUR_OP>(op)) {
    long distance = 11, angle = 0;
    Boolean pattern = FALSE, centred = TRUE;
    if (blur_) blur_->viewParameters(nullptr, &distance, &angle, &pattern, &centred);
    // The offset is one byte in the operation.
    distance &= 0xFF;
    // Angles run from -180 to 180 on screen: a stored 270 is shown as -90, while 180 stays 180.
    if (angle > 180) angle -= 360;
    uniform_ = pattern != FALSE;
    non_directional_ = centred != FALSE;
    auto write = [this](int) { writeParams(); };
    addField(ID_ANGLE, ID_ANGLE_SPIN, false, -180, 180, static_cast<int>(angle), write, true);
    addField(ID_OFFSET, 1009, false, 1, 255, static_cast<int>(distance), write);
}

// Defined here because deleting through the unique_ptr needs the complete CAngleDial type, which
// angle_dial.h supplies.
CMotionBlurDlg::~CMotionBlurDlg() = default;

bool CMotionBlurDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        if (Field* angle = fieldOf(ID_ANGLE)) {
            // The field only borrows the dial; dial_ owns it. The link is made only after a
            // successful Attach, and the dial is then turned to the opening angle.
            angle->dial = dial_.get();
            dial_->SetAngle(static_cast<float>(angle->value));
        }
    }
    checkRadio(*this, uniform_ ? ID_UNIFORM : ID_DECREASING, true);
    checkRadio(*this, non_directional_ ? ID_NON_DIRECTIONAL : ID_DIRECTIONAL, true);
    // One handler serves both pairs of radio buttons: it reads the two choices afresh and writes
    // them together with angle and offset, since the operation takes all four at once.
    for (int id : {ID_UNIFORM, ID_DECREASING, ID_DIRECTIONAL, ID_NON_DIRECTIONAL}) {
        onCommand(id, [this] {
            uniform_ = isChecked(*this, ID_UNIFORM);
            non_directional_ = isChecked(*this, ID_NON_DIRECTIONAL);
            writeParams();
            NoteChange(true);
        });
    }
    // The spin and the dial held down: the preview waits for the release.
    onMessage(::controls::MSG_CONTROL_NOTIFY, [this](std::intptr_t id, std::intptr_t record) -> std::intptr_t {
        const auto* notify = reinterpret_cast<const ::controls::ControlNotify*>(record);
        // Notifications from other controls, the offset's spin among them, are passed over and do
        // not affect pressing_.
        if (!notify || (id != ID_ANGLE_SPIN && id != ID_DIAL)) return 0;
        if (notify->code == NOTIFY_SPIN_DOWN) {
            pressing_ = true;
        } else if (notify->code == NOTIFY_SPIN_UP) {
            // The flag is cleared before the change is noted. However many steps the press made,
            // the release writes the final values and calls NoteChange once.
            pressing_ = false;
            platform::ui::runAbsorbingUserException([this] {
                writeParams();
                NoteChange(true);
            });
        }
        return 0;
    });
    return true;
}

void CMotionBlurDlg::FieldChanged(Field& field) {
    // Only the angle is held back during a press; a change to the offset is still noted at once.
    if (field.edit_id == ID_ANGLE && pressing_) return;
    NoteChange(true);
}

void CMotionBlurDlg::writeParams() {
    const Field* angle = field(ID_ANGLE);
    const Field* offset = field(ID_OFFSET);
    // The angle field is added first, so a callback during construction could find no offset field
    // yet.
    if (!blur_ || !angle || !offset) return;
    // Reverses the conversion in the constructor: -90 is stored as 270. Both -180 and 180 are
    // stored as 180, so -180 reopens as 180.
    const int a = angle->value < 0 ? angle->value + 360 : angle->value;
    blur_->setParameters(offset->value, a, uniform_ ? TRUE : FALSE, non_directional_ ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// CSharpenDlg

CSharpenDlg::CSharpenDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      sharpen_(opOf<SHARPEN_OP>(op)) {
    // Without a sharpen operation mode_ keeps its initial 1.
    if (sharpen_) mode_ = sharpen_->viewMode();
}

bool CSharpenDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    // Any mode other than 2 is shown as plain Sharpen. The button is set before the commands are
    // registered, so opening the dialog does not run OnMode.
    checkRadio(*this, mode_ == 2 ? ID_SHARPEN_MORE : ID_SHARPEN, true);
    onCommand(ID_SHARPEN, [this] { OnMode(1); });
    onCommand(ID_SHARPEN_MORE, [this] { OnMode(2); });
    return true;
}

void CSharpenDlg::OnMode(int mode) {
    checkRadio(*this, mode == 2 ? ID_SHARPEN_MORE : ID_SHARPEN, true);
    mode_ = mode;
    if (sharpen_) sharpen_->setMode(mode);
    // The engine's status is examined before NoteChange, so a mode that could not be stored is not
    // noted as a change.
    endCommandIfEngineFailed();
    NoteChange(true);
}

}  // namespace app::effect_dialogs
