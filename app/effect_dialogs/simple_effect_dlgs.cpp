/*
 * Runs small effect dialogs that edit a few whole numbers, one radius or a set of radio choices on
 * an effect operation. A constructor reads the operation's parameters and registers fields, each
 * with a writer callback; initDialog() later builds the controls for what was registered, so
 * registration has to come first. From then on a changed edit is read into its field, passed to
 * the writer and followed by the change step that renders the preview. The radio dialogs keep
 * their choice in members and write it straight from the click handler. Range errors are tolerated
 * while typing and reported only by CheckFields().
 */
#include "app/effect_dialogs/simple_effect_dlgs.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/shell/message_services.h"
#include "app/dialogs/angle_dial.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/crystallize.h"
#include "engine/effects/area/de_interlace.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/contrast.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

// Control ids shared by the templates with one or two plain number fields. CDiffuseDlg, CEmbossDlg
// and CGaussianBlurDlg pass ids of their own.
constexpr int ID_EDIT = 1005;
constexpr int ID_SPIN = 1004;
constexpr int ID_SLIDER = 1006;
constexpr int ID_SECOND_EDIT = 1010;
constexpr int ID_SECOND_SPIN = 1009;

// Null when the operation is null or of another type. The constructors then fall back to default
// values and the writers do nothing, so the dialog still opens.
template <class OP>
OP* opOf(BRED_OP* op) {
    return dynamic_cast<OP*>(op);
}

}  // namespace

// ---------------------------------------------------------------------------
// CIntFieldsDlg

CIntFieldsDlg::~CIntFieldsDlg() = default;

// Only records the field; initDialog() makes its controls. Each Field is allocated separately, so
// the returned reference and the pointers captured by handlers stay valid when the vector grows.
// The initial value is stored unclamped.
CIntFieldsDlg::Field& CIntFieldsDlg::addField(int edit_id, int control_id, bool slider, int min, int max, int value,
                                              std::function<void(int value)> write, bool is_signed) {
    auto field = std::make_unique<Field>();
    field->edit_id = edit_id;
    field->control_id = control_id;
    field->slider = slider;
    field->min = min;
    field->max = max;
    field->is_signed = is_signed;
    field->value = value;
    field->write = std::move(write);
    fields_.push_back(std::move(field));
    return *fields_.back();
}

const CIntFieldsDlg::Field* CIntFieldsDlg::field(int edit_id) const {
    for (const auto& f : fields_)
        if (f->edit_id == edit_id) return f.get();
    return nullptr;
}

// The same search for callers that change the field, as CEmbossDlg does to attach its dial.
CIntFieldsDlg::Field* CIntFieldsDlg::fieldOf(int edit_id) {
    for (auto& f : fields_)
        if (f->edit_id == edit_id) return f.get();
    return nullptr;
}

bool CIntFieldsDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    // While this is set the edits' change handlers return at once, so filling the controls neither
    // writes to the operation nor renders. Every way out of the loop has to clear it, or later
    // typing would be ignored.
    loading_ = true;
    for (auto& owned : fields_) {
        Field& f = *owned;
        // A template without this edit leaves the field with no edit; OnFieldChange() and
        // CheckFields() skip such a field.
        if (!control(f.edit_id)) continue;
        f.edit = std::make_unique<CVLIntEdit>();
        if (!f.edit->Attach(static_cast<unsigned>(f.edit_id), this, f.min, f.max, f.is_signed, false)) {
            loading_ = false;
            return false;
        }
        f.edit->SetValueText(QString::number(f.value).toUtf8().constData());
        // Points into the heap object owned by fields_, so the handler may keep it beyond this
        // loop pass.
        Field* field = &f;
        QObject::connect(f.edit.get(), &QLineEdit::textChanged, this, [this, field] {
            if (loading_) return;
            // Qt does not support exceptions leaving a slot, so the handler runs inside this
            // wrapper.
            platform::ui::runAbsorbingUserException([this, field] { OnFieldChange(*field); });
        });
        if (f.control_id == 0 || !control(f.control_id)) continue;
        if (f.slider) {
            f.value_slider = new CValueSlider(this);
            if (f.value_slider->Create(static_cast<unsigned>(f.control_id), this, f.max, f.min, f.value, 0, false,
                                       true)) {
                f.value_slider->SetBuddyEdit(static_cast<unsigned>(f.edit_id), 0);
            } else {
                // The dialog is the parent and would own the slider. One that could not be created
                // is deleted here and its pointer cleared, so the field goes on with its edit
                // alone; the spin below is treated the same way.
                delete f.value_slider;
                f.value_slider = nullptr;
            }
        } else {
            f.spin = new CNotifySpinButton(this);
            if (f.spin->Create(static_cast<unsigned>(f.control_id), this)) {
                // The buddy is tied last, so that setting the range and position leaves the edit's
                // text alone.
                f.spin->SetRange(f.min, f.max);
                f.spin->SetPos(f.value);
                f.spin->SetBuddy(f.edit.get());
            } else {
                delete f.spin;
                f.spin = nullptr;
            }
        }
    }
    loading_ = false;
    // The radius part applies only after addRadius() gave a nonzero id. It runs with loading_
    // already cleared, and so relies on writing the text before connecting the change handler.
    if (radius_edit_id_ != 0 && control(radius_edit_id_)) {
        radius_edit_ = std::make_unique<CVLFloatEdit>();
        if (!radius_edit_->Attach(static_cast<unsigned>(radius_edit_id_), this, RADIUS_LOW, RADIUS_HIGH, false, 1))
            return false;
        writeRadiusText();
        QObject::connect(radius_edit_.get(), &QLineEdit::textChanged, this,
                         [this] { platform::ui::runAbsorbingUserException([this] { OnChangeRadius(); }); });
        radius_spin_ = new CNotifySpinButton(this);
        if (radius_spin_->Create(static_cast<unsigned>(radius_spin_id_), this)) {
            // The spin counts tenths of a pixel: 1 to 2500 stands for 0.1 to 250.0, and a radius
            // of 1.5 sits at position 15.
            radius_spin_->SetRange(1, 2500);
            radius_spin_->SetPos(static_cast<int>(radius_ * 10.0f));
            // This spin gets no buddy edit; its steps go to OnSpinDelta(), which computes the
            // radius and writes the text itself.
            radius_spin_->m_onDelta = [this](int delta) {
                platform::ui::runAbsorbingUserException([this, delta] { OnSpinDelta(delta); });
            };
            const int spin_id = radius_spin_id_;
            // Follows the press and release of the radius spin. The second argument carries the
            // address of a notification record; notifications from other controls are passed over
            // by comparing the id.
            onMessage(::controls::MSG_CONTROL_NOTIFY, [this, spin_id](std::intptr_t id, std::intptr_t record) -> std::intptr_t {
                const auto* notify = reinterpret_cast<const ::controls::ControlNotify*>(record);
                if (id != spin_id || !notify) return 0;
                if (notify->code == NOTIFY_SPIN_DOWN) {
                    // While this is 1, OnChangeRadius() still writes the radius to the operation
                    // but does not render, so holding the button does not render at each step.
                    spin_tracking_ = 1;
                } else if (notify->code == NOTIFY_SPIN_UP) {
                    spin_tracking_ = 0;
                    // The flag is cleared first, so this call reaches NoteChange() and renders the
                    // final radius once.
                    platform::ui::runAbsorbingUserException([this] { OnChangeRadius(); });
                }
                return 0;
            });
        } else {
            delete radius_spin_;
            radius_spin_ = nullptr;
        }
    }
    return true;
}

// Handles one change of a number edit. The order matters: the raw value is offered to FieldTakes()
// before anything changes, then field.value and the linked control are updated, then the writer
// runs, and the render comes last so that it sees the new parameters.
void CIntFieldsDlg::OnFieldChange(Field& field) {
    if (!field.edit || !field.edit->hasWindow()) return;
    // Kept before clamping, because FieldTakes() needs to see an out-of-range number as it was
    // typed.
    field.typed = field.edit->GetValue();
    if (!FieldTakes(field, field.typed)) return;
    if (field.dial) {
        // An angle field goes through its own reader, which is given the dial in place of the
        // range and slider.
        ReadAngleEdit(*field.edit, &field.value, field.dial);
    } else {
        ReadIntEdit(*field.edit, field.min, field.max, &field.value, field.value_slider);
    }
    if (field.spin) {
        // The spin steps on from the value typed; it leaves the text alone.
        field.spin->SetBuddy(nullptr);
        field.spin->SetPos(field.value);
        field.spin->SetBuddy(field.edit.get());
    }
    // Called after field.value is set, since a writer may read the fields back, as
    // CEmbossDlg::writeParams() does.
    if (field.write) field.write(field.value);
    endCommandIfEngineFailed();
    FieldChanged(field);
}

bool CIntFieldsDlg::FieldTakes(const Field&, int) { return true; }

void CIntFieldsDlg::FieldChanged(Field&) { NoteChange(true); }

// Stores the settings for initDialog() to build from. There is one set of radius members, so a
// second call would replace the first.
void CIntFieldsDlg::addRadius(int edit_id, int spin_id, float value, std::function<void(float radius)> write) {
    radius_edit_id_ = edit_id;
    radius_spin_id_ = spin_id;
    radius_ = value;
    write_radius_ = std::move(write);
}

// Does nothing until the edit exists. One decimal matches the spin's step: a radius of 2.34 is
// shown as 2.3.
void CIntFieldsDlg::writeRadiusText() {
    if (radius_edit_ && radius_edit_->hasWindow()) radius_edit_->SetValueText(radius_, "%.1f", false);
}

// Runs on each change of the radius text, including the changes OnSpinDelta() makes, and once more
// when the spin is released.
void CIntFieldsDlg::OnChangeRadius() {
    if (!radius_edit_ || !radius_edit_->hasWindow()) return;
    ReadFloatEdit(*radius_edit_, RADIUS_LOW, RADIUS_HIGH, &radius_, nullptr);
    if (write_radius_) write_radius_(radius_);
    endCommandIfEngineFailed();
    if (spin_tracking_ == 0) NoteChange(true);
}

// Steps from the number now in the edit, not from the last stored radius, so a typed value counts.
// With 249.9 in the edit and a delta of 3 the sum is about 250.2, which is held to 250; the spin
// goes to 2500 and the text to 250.0.
void CIntFieldsDlg::OnSpinDelta(int delta) {
    if (radius_edit_ && radius_edit_->hasWindow()) radius_ = radius_edit_->GetValue(false);
    radius_ += static_cast<float>(delta) * 0.1f;
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes the
    // lower bound.
    if (!(radius_ >= RADIUS_LOW)) radius_ = RADIUS_LOW;
    if (radius_ > RADIUS_HIGH) radius_ = RADIUS_HIGH;
    if (radius_spin_) radius_spin_->SetPos(static_cast<int>(radius_ * 10.0f));
    // A changed text fires OnChangeRadius(), which writes the radius as well. At a bound the text
    // may stay the same and fire nothing, so the write below does not depend on it.
    writeRadiusText();
    if (write_radius_) write_radius_(radius_);
    endCommandIfEngineFailed();
}

// Needed because typing is clamped silently: the field may hold 255 while its edit still reads
// 300. Edits are checked in the order they were registered, the radius after them, and the first
// failure ends the check so that only one message appears.
bool CIntFieldsDlg::CheckFields() {
    validation_failed_ = 0;
    for (auto& owned : fields_) {
        Field& f = *owned;
        if (!f.edit || !f.edit->hasWindow()) continue;
        // A copy, so the check itself does not write to the field's value.
        int value = f.value;
        // A true result means the value was out of range, which is why it leads to the failure
        // branch.
        if (f.edit->CheckRange(f.min, f.max, &value, true, f.value_slider)) {
            validation_failed_ = 1;
            return false;
        }
    }
    if (radius_edit_ && radius_edit_->hasWindow()) {
        float value = radius_;
        if (radius_edit_->CheckRange(RADIUS_LOW, RADIUS_HIGH, &value, 1, true)) {
            validation_failed_ = 1;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The dialogs of one or two whole numbers

CAddNoiseDlg::CAddNoiseDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    // The writer below keeps this plain pointer, so the operation must outlive the dialog. The
    // same holds for the other constructors here.
    auto* noise = opOf<ADD_NOISE_OP>(op);
    addField(ID_EDIT, ID_SPIN, false, 2, 255, noise ? noise->viewAmount() : 2, [noise](int value) {
        if (noise) noise->setAmount(value);
    });
}

CAverageDlg::CAverageDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* average = opOf<AVERAGE_OP>(op);
    // The lower bound of the field, shown when there is no operation to read from. The variable is
    // a long because viewParameters() fills it through a pointer.
    long size = 2;
    if (average) average->viewParameters(nullptr, &size);
    addField(ID_EDIT, ID_SPIN, false, 2, 31, static_cast<int>(size), [average](int value) {
        if (average) average->setSize(value);
    });
}

CBrightenDlg::CBrightenDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* brighten = opOf<BRIGHTEN_OP>(op);
    std::int16_t amount = 1;
    if (brighten) brighten->viewBrightness(nullptr, &amount);
    addField(ID_EDIT, ID_SLIDER, true, 1, 100, amount, [brighten](int value) {
        if (brighten) brighten->setBrightness(static_cast<std::int16_t>(value));
    });
}

CDarkenDlg::CDarkenDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* darken = opOf<DARKEN_OP>(op);
    std::int16_t amount = 1;
    if (darken) darken->viewDarkness(nullptr, &amount);
    // The field runs from 1 to 100, so a negative stored amount is shown by its magnitude: -30
    // opens as 30. The writer passes on the positive number.
    addField(ID_EDIT, ID_SLIDER, true, 1, 100, std::abs(amount), [darken](int value) {
        if (darken) darken->setDarkness(static_cast<std::int16_t>(value));
    });
}

CContrastDlg::CContrastDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* contrast = opOf<CONTRAST_OP>(op);
    float amount = 0.0f;
    if (contrast) contrast->viewContrast(nullptr, &amount);
    // A contrast of 0.25 shows as 25, with fractions of a percent cut off. Converting a NaN or a
    // float beyond the int range is undefined in C++, so the first becomes 0 and the rest is
    // clamped to a million either way before the cast.
    const int percent = std::isfinite(amount) ? static_cast<int>(std::clamp(amount * 100.0f, -1.0e6f, 1.0e6f)) : 0;
    addField(
        ID_EDIT, ID_SLIDER, true, -100, 100, percent,
        [contrast](int value) {
            // The reverse of the scaling above: 25 is written as about 0.25.
            if (contrast) contrast->setContrast(static_cast<float>(value) * 0.01f);
        },
        true);
}

CCrystallizeDlg::CCrystallizeDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* crystal = opOf<CRYSTALIZE_OP>(op);
    std::int32_t cell = 3, randomness = 0;
    if (crystal) crystal->viewParameters(nullptr, &cell, &randomness);
    // Cell size and randomness have separate setters, so each writer leaves the other parameter
    // alone and the two fields need not know of each other.
    addField(ID_EDIT, ID_SPIN, false, 3, 64, cell, [crystal](int value) {
        if (crystal) crystal->setCellSize(value);
    });
    addField(ID_SECOND_EDIT, ID_SECOND_SPIN, false, 0, 100, randomness,
             [crystal](int value) {
                 if (crystal) crystal->setRandomness(value);
             });
}

CDespeckleDlg::CDespeckleDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* despeckle = opOf<DESPECKLE_OP>(op);
    long smoothness = 0;
    if (despeckle) despeckle->viewParameters(nullptr, &smoothness);
    addField(ID_EDIT, ID_SLIDER, true, 0, 100, static_cast<int>(smoothness), [despeckle](int value) {
        if (despeckle) despeckle->setThreshold(value);
    });
}

CTraceContoursDlg::CTraceContoursDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* trace = opOf<TRACE_CONTOURS_OP>(op);
    long level = 1;
    Boolean above = TRUE;
    // The flag is read because viewParams() returns both values together. The writer passes TRUE
    // with every level, so changing the level sets the flag whatever it was before.
    if (trace) trace->viewParams(nullptr, &level, &above);
    addField(ID_EDIT, ID_SLIDER, true, 1, 255, static_cast<int>(level), [trace](int value) {
        if (trace) trace->setParams(value, TRUE);
    });
}

// ---------------------------------------------------------------------------
// The dialogs of choices

namespace {

// Does nothing if the template has no such radio.
void checkRadio(CEffectDlg& dialog, int id, bool on) {
    if (auto* radio = dialog.controlAs<QRadioButton>(id)) radio->setChecked(on);
}

// A missing radio counts as not checked.
bool isChecked(const CEffectDlg& dialog, int id) {
    auto* radio = dialog.controlAs<QRadioButton>(id);
    return radio && radio->isChecked();
}

}  // namespace

CBlurDlg::CBlurDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      blur_(opOf<BLUR_OP>(op)) {
    // Without a blur operation mode_ keeps its initial 1, the plain Blur choice.
    if (blur_) mode_ = blur_->viewMode();
}

bool CBlurDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    // Only mode 2 selects Blur More; any other stored number shows as Blur but stays in the
    // operation until a radio is clicked.
    checkRadio(*this, mode_ == 2 ? ID_BLUR_MORE : ID_BLUR, true);
    onCommand(ID_BLUR, [this] { OnMode(1); });
    onCommand(ID_BLUR_MORE, [this] { OnMode(2); });
    return true;
}

// Also sets the radio, so the display agrees with mode_ however the command arrived. The mode is
// written before NoteChange(), which renders from the operation.
void CBlurDlg::OnMode(int mode) {
    checkRadio(*this, mode == 2 ? ID_BLUR_MORE : ID_BLUR, true);
    mode_ = mode;
    if (blur_) blur_->setMode(mode);
    endCommandIfEngineFailed();
    NoteChange(true);
}

CDeinterlaceDlg::CDeinterlaceDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      deinterlace_(opOf<DE_INTERLACE_OP>(op)) {
    Boolean even = FALSE, interpolate = FALSE;
    if (deinterlace_) deinterlace_->viewParams(&even, &interpolate);
    eliminate_even_ = even != FALSE;
    interpolate_ = interpolate != FALSE;
}

bool CDeinterlaceDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    checkRadio(*this, eliminate_even_ ? ID_EVEN : ID_ODD, true);
    checkRadio(*this, interpolate_ ? ID_INTERPOLATION : ID_DUPLICATION, true);
    // One handler serves all four radios; the id is captured by value because the loop variable is
    // gone when a click arrives.
    for (int id : {ID_ODD, ID_EVEN, ID_DUPLICATION, ID_INTERPOLATION}) onCommand(id, [this, id] { OnClick(id); });
    return true;
}

// The radios form two independent pairs. A click changes the member of its own pair only, but
// setParams() takes both values, so the other is sent again unchanged: clicking Even sets
// eliminate_even_ and repeats interpolate_ as it was.
void CDeinterlaceDlg::OnClick(int id) {
    if (id == ID_ODD || id == ID_EVEN) eliminate_even_ = id == ID_EVEN;
    if (id == ID_DUPLICATION || id == ID_INTERPOLATION) interpolate_ = id == ID_INTERPOLATION;
    if (deinterlace_) deinterlace_->setParams(eliminate_even_ ? TRUE : FALSE, interpolate_ ? TRUE : FALSE);
    endCommandIfEngineFailed();
    NoteChange(true);
}

// ---------------------------------------------------------------------------
// CDiffuseDlg

CDiffuseDlg::CDiffuseDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      diffuse_(opOf<DIFFUSE_OP>(op)) {
    // Without an operation these give a distance of ((3 / 1) - 1) / 2 = 1.
    std::int32_t mode = 0, span = 3, size = 1;
    if (diffuse_) diffuse_->viewParameters(nullptr, &mode, &span, &size);
    // A size below 1 (read from a file) opens as 1 rather than dividing by it.
    if (size < 1) size = 1;
    mode_ = mode;
    // Undoes the formula in the distance writer. Distance 2 with size 3 is written as a span of (2
    // * 2 + 1) * 3 = 15, and 15 / 3 = 5 gives (5 - 1) / 2 = 2 again. Integer division rounds a
    // span that is no such multiple.
    const int distance = ((span / size) - 1) / 2;
    addField(ID_DISTANCE, 1007, false, 0, 10, distance, [this](int value) {
        // Looked up when the writer runs, not when it is made: the size field is registered only
        // afterwards, and its value may have changed since.
        const Field* size_field = field(ID_SIZE);
        const int block = size_field ? size_field->value : 1;
        if (diffuse_) diffuse_->setSize((2 * value + 1) * block);
    });
    addField(ID_SIZE, 2052, false, 1, 5, size, [this](int value) {
        if (diffuse_) diffuse_->setBlockSize(value);
    });
}

bool CDiffuseDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    // Any mode other than -1 and 1 shows as Normal.
    checkRadio(*this, mode_ == -1 ? ID_DARKER : (mode_ == 1 ? ID_LIGHTER : ID_NORMAL), true);
    onCommand(ID_NORMAL, [this] { OnMode(0); });
    onCommand(ID_LIGHTER, [this] { OnMode(1); });
    onCommand(ID_DARKER, [this] { OnMode(-1); });
    return true;
}

void CDiffuseDlg::OnMode(int mode) {
    mode_ = mode;
    if (diffuse_) diffuse_->setMode(mode);
    endCommandIfEngineFailed();
    NoteChange(true);
}

// Called before the field changes, so refusing leaves the value, the spin and the operation alone.
// For the distance, 0 to 10: typing 12 is refused, 10 is refused if the field already holds 10,
// and 7 is taken even if it holds 7.
bool CDiffuseDlg::FieldTakes(const Field& field, int typed) {
    // Clamped silently: a value the clamp would change is not taken.
    if (std::clamp(typed, field.min, field.max) != typed) return false;
    // Nor the value the field holds already when it is a bound.
    return !(typed == field.value && (field.value == field.min || field.value == field.max));
}

// ---------------------------------------------------------------------------
// CEmbossDlg

CEmbossDlg::CEmbossDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      emboss_(opOf<EMBOSS_OP>(op)) {
    long angle = 0, depth = 1, intensity = 100, style = 0;
    if (emboss_) emboss_->viewParameters(nullptr, &angle, &depth, &intensity, &style);
    // The field works from -180 to 180, so 270 is shown as -90 while 180 stays 180. writeParams()
    // converts back.
    if (angle > 180) angle -= 360;
    style_ = static_cast<int>(style);
    // One writer serves all three fields because setParameters() takes every value at once. It
    // ignores its argument and reads the fields, which OnFieldChange() has updated by then.
    auto write = [this](int) { writeParams(); };
    addField(ID_ANGLE, 1004, false, -180, 180, static_cast<int>(angle), write, true);
    addField(ID_DEPTH, 1009, false, 1, 5, static_cast<int>(depth), write);
    addField(ID_INTENSITY, 1012, false, 0, 1000, static_cast<int>(intensity), write);
}

// Defined here, where angle_dial.h makes CAngleDial a complete type, as the unique_ptr needs in
// order to delete it.
CEmbossDlg::~CEmbossDlg() = default;

bool CEmbossDlg::initDialog() {
    if (!CIntFieldsDlg::initDialog()) return false;
    dial_ = std::make_unique<app::dialogs::CAngleDial>();
    // The base class has created the angle edit by now. The field only borrows the dial, which
    // dial_ owns; if attaching fails, field.dial stays null and OnFieldChange() reads the angle as
    // a plain number.
    if (dial_->Attach(this, ID_DIAL)) {
        dial_->m_nBuddyId = ID_ANGLE;
        if (Field* angle = fieldOf(ID_ANGLE)) {
            angle->dial = dial_.get();
            dial_->SetAngle(static_cast<float>(angle->value));
        }
    }
    checkRadio(*this, style_ == 1 ? ID_GRAY : (style_ == 2 ? ID_COLOR : ID_NORMAL), true);
    for (int id : {ID_NORMAL, ID_GRAY, ID_COLOR}) {
        onCommand(id, [this] {
            // Read from the radios rather than from the command's id; with neither Normal nor Gray
            // checked the style is 2, Color.
            style_ = isChecked(*this, ID_NORMAL) ? 0 : (isChecked(*this, ID_GRAY) ? 1 : 2);
            writeParams();
            // writeParams() does not render. For a typed field OnFieldChange() does that
            // afterwards, so the radio path has to ask for it here.
            NoteChange(true);
        });
    }
    return true;
}

// Sends the complete set of parameters from the fields and style_, whichever of them changed.
// Without an operation or with a field missing it writes nothing.
void CEmbossDlg::writeParams() {
    const Field* angle = field(ID_ANGLE);
    const Field* depth = field(ID_DEPTH);
    const Field* intensity = field(ID_INTENSITY);
    if (!emboss_ || !angle || !depth || !intensity) return;
    // Turns the signed angle back into the 0 to 359 form: -90 becomes 270, and both -180 and 180
    // are written as 180.
    const int a = angle->value < 0 ? angle->value + 360 : angle->value;
    emboss_->setParameters(a, depth->value, intensity->value, style_);
    endCommandIfEngineFailed();
}

// ---------------------------------------------------------------------------
// CGaussianBlurDlg

CGaussianBlurDlg::CGaussianBlurDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CIntFieldsDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr) {
    auto* gaussian = opOf<GAUSSIAN_BLUR_OP>(op);
    float radius = 1.0f;
    if (gaussian) gaussian->viewParameters(nullptr, &radius);
    // This dialog registers no whole-number field; the edit, the spin and the range check come
    // from the radius part of CIntFieldsDlg. Without an operation the radius opens at 1.0.
    addRadius(ID_RADIUS, ID_RADIUS_SPIN, radius, [gaussian](float value) {
        if (gaussian) gaussian->setRadius(value);
    });
}

}  // namespace app::effect_dialogs
