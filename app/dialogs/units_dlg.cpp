// The units dialog base.
#include "app/dialogs/units_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/application/vitrel_app.h"
#include "app/frame/main_frame.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "engine/geometry/curves/vl_utilities.h"

namespace {

// Runs the shared part of a dialog that edits a width, a height and optionally a resolution, in a
// unit, in percent or as a ratio. initDialog turns the starting pixels into the shown form,
// computes the ranges and attaches the controls; from then on, typing, spin clicks and combo
// changes update the stored values, rewrite the edits and refresh the size estimates. Text written
// by the code itself is bracketed by writing_, so the text handlers don't take it for typing.
// Derived dialogs are told through SizeChanged, UnitChanged and ModeChanged, and ok checks the
// ranges before handing over to the base dialog.
int program_unit = 0;

// Formats with a fixed number of decimals, so 12.5 with 2 gives "12.50". snprintf cuts a text that
// would not fit the buffer instead of writing past it.
std::string formatted(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

}  // namespace

// The unit is copied from the program-wide one here, so a later SetProgramUnit does not reach a
// dialog that already exists. The handlers are registered before initDialog creates the edits,
// which is why the text handlers and unitChanged test their pointers first.
CUnitsDlg::CUnitsDlg(const platform::ui::DialogTemplate& dialog_template, QWidget* parent)
    : platform::ui::Dialog(dialog_template, parent), m_nUnit(program_unit) {
    using platform::ui::Notification;
    onNotify(Notification::TextChanged, ID_WIDTH, [this] { typedSize(true); });
    onNotify(Notification::TextChanged, ID_HEIGHT, [this] { typedSize(false); });
    onNotify(Notification::TextChanged, ID_RESOLUTION, [this] {
        if (writing_ || !resolution_edit_ || !resolution_edit_->hasWindow()) return;
        resolution_edit_->ClampToRange(MIN_RESOLUTION, MAX_RESOLUTION, &m_fResolution, 2, false);
        // A new resolution alters the pixel count when the size is in a physical unit: 4 inches is
        // 288 pixels at 72 but 1200 at 300. Hence the estimates are redone although width and
        // height stay as typed.
        UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
    });
    onNotify(Notification::SelectionChanged, ID_UNIT, [this] { unitChanged(); });
    onNotify(Notification::SelectionChanged, ID_SIZE_MODE, [this] { modeChanged(); });
    onCommand(ID_CONSTRAIN, [this] { ConstrainClicked(); });
}

// Flips the stored flag instead of reading the box, so the two must start out equal; initDialog
// sees to that. Switching the constraint on fits the other side to the one edited last (1 is
// width, 2 is height). With 0 nothing has been edited and the sizes stay as they are.
void CUnitsDlg::ConstrainClicked() {
    m_bConstrain = m_bConstrain ? 0 : 1;
    if (m_bConstrain && m_nLastEdited != 0) proportionalUpdate(m_nLastEdited == 1);
}

CUnitsDlg::~CUnitsDlg() = default;

// The value doubles as the index of the unit combo's six entries, so it is held to 0..5; 9 would
// become 5. Nothing in this class's ok stores the dialog's unit here, so a caller that wants it
// kept has to do so.
void CUnitsDlg::SetProgramUnit(int unit) { program_unit = std::clamp(unit, 0, 5); }
int CUnitsDlg::ProgramUnit() { return program_unit; }

// Without an application object the function-local defaults are returned. They live as long as the
// program, so the reference stays valid, and changes made to them are seen by later calls.
app::application::AppSettings& CUnitsDlg::ProgramSettings() {
    static app::application::AppSettings defaults;
    auto* app = app::application::theApp();
    return app ? app->settings() : defaults;
}

int CUnitsDlg::UnitDecimals(int unit) { return CVLFloatEdit::UnitDecimals(unit); }

// Expects m_fWidth and m_fHeight in pixels and converts them in place, so the original size,
// resolution, unit and mode must be set beforehand. Returns false as soon as a control cannot be
// attached or created.
bool CUnitsDlg::initDialog() {
    // A template without the mode combo gives the user no way out of percent or ratio, so the
    // plain unit mode is forced.
    if (!control(ID_SIZE_MODE)) m_nSizeMode = 0;
    // 1. The starting pixels into the unit (or the percent or ratio of the
    // original size the mode shows).
    if (m_nSizeMode == 1 || m_nSizeMode == 2) {
        // An original width of 400 and a starting width of 200 give 50 in percent mode and 0.5 in
        // ratio mode. The max with 1 keeps an empty original from dividing by zero.
        const float scale = m_nSizeMode == 1 ? 100.0f : 1.0f;
        m_fWidth = m_fWidth / static_cast<float>(std::max(1u, m_nOriginalWidth)) * scale;
        m_fHeight = m_fHeight / static_cast<float>(std::max(1u, m_nOriginalHeight)) * scale;
    } else if (!PixelLike(m_nUnit)) {
        m_fWidth = VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution, m_fWidth);
        m_fHeight = VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution, m_fHeight);
    }
    // 2. The ranges of the six units.
    VL_UTILITIES::convertToAllUnits(m_fResolution, MIN_PIXELS, MAX_PIXELS, m_fMin, m_fMax, 6);
    // 4. Percent and ratio from the starting sizes.
    auto* mode = controlAs<QComboBox>(ID_SIZE_MODE);
    if (mode) {
        // One ratio range serves both sides, so the lower bound comes from the smaller side and
        // the upper from the larger. For 400 x 300 the minimum is 1/300, which leaves a height of
        // 1 pixel and a width of about 1.33; the maximum brings the 400 side exactly to
        // MAX_PIXELS.
        const float smaller = static_cast<float>(std::max(1u, std::min(m_nOriginalWidth, m_nOriginalHeight)));
        const float larger = static_cast<float>(std::max(1u, std::max(m_nOriginalWidth, m_nOriginalHeight)));
        m_fMin[7] = 1.0f / smaller;
        m_fMax[7] = MAX_PIXELS / larger;
        m_fMin[6] = m_fMin[7] * 100.0f;
        m_fMax[6] = m_fMax[7] * 100.0f;
        if (mode->count() == 0) mode->addItems({QStringLiteral("Unit"), QStringLiteral("Percent"), QStringLiteral("Ratio")});
        mode->setCurrentIndex(m_nSizeMode);
    }
    // 5. The size edits, the unit combo and the spins.
    width_edit_ = std::make_unique<CVLFloatEdit>();
    height_edit_ = std::make_unique<CVLFloatEdit>();
    // The ranges must be complete by now, because the edits are attached with the bounds found at
    // this index.
    const int index = rangeIndex();
    const auto d = static_cast<short>(decimals());
    if (!width_edit_->Attach(ID_WIDTH, this, m_fMin[index], m_fMax[index], false, d)) return false;
    if (!height_edit_->Attach(ID_HEIGHT, this, m_fMin[index], m_fMax[index], false, d)) return false;
    unit_combo_ = std::make_unique<CUnitCombo>();
    if (control(ID_UNIT)) {
        if (!unit_combo_->Attach(ID_UNIT, this)) return false;
        QComboBox* combo = unit_combo_->window();
        if (combo->count() == 0)
            combo->addItems({QStringLiteral("Pixels"), QStringLiteral("Inches"), QStringLiteral("cm"),
                             QStringLiteral("mm"), QStringLiteral("Points"), QStringLiteral("Pica")});
        combo->setCurrentIndex(m_nUnit);
    }
    // The spin's own position is just a starting point: a click is passed on as a delta, and
    // SpinClick applies it to the number in the edit. The limits that count are therefore the ones
    // used there, not the integer range set here.
    const auto makeSpin = [this](std::unique_ptr<CNotifySpinButton>& spin, int id, int low, int high, int pos) {
        spin = std::make_unique<CNotifySpinButton>();
        if (!spin->Create(static_cast<unsigned>(id), this)) return false;
        spin->SetRange(low, high);
        spin->SetPos(pos);
        spin->m_onDelta = [this, id](int delta) { SpinClick(id, delta); };
        return true;
    };
    if (control(ID_WIDTH_SPIN) && !makeSpin(width_spin_, ID_WIDTH_SPIN, 1, 30001, static_cast<int>(m_fWidth)))
        return false;
    if (control(ID_HEIGHT_SPIN) && !makeSpin(height_spin_, ID_HEIGHT_SPIN, 1, 30001, static_cast<int>(m_fHeight)))
        return false;
    // 6. The values.
    write(width_edit_.get(), m_fWidth);
    write(height_edit_.get(), m_fHeight);
    if (auto* box = controlAs<QCheckBox>(ID_CONSTRAIN)) box->setChecked(m_bConstrain != 0);
    // 7, 8.
    ShowOriginalSize(m_nUnit);
    if (auto* label = controlAs<QLabel>(ID_ORIGINAL_RESOLUTION))
        label->setText(QString::fromStdString(formatted(m_fResolution, 2)));
    // The old and new estimates come from the same calculation on the current size. The old pair
    // is written here, while that size is still the starting one, and is not refreshed afterwards.
    UpdateMemoryEstimates(ID_ESTIMATE_OLD_1, ID_ESTIMATE_OLD_2);
    UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
    // 9. The resolution.
    if (control(ID_RESOLUTION_SPIN) &&
        !makeSpin(resolution_spin_, ID_RESOLUTION_SPIN, 30, 4800, static_cast<int>(m_fResolution)))
        return false;
    if (control(ID_RESOLUTION)) {
        resolution_edit_ = std::make_unique<CVLFloatEdit>();
        if (!resolution_edit_->Attach(ID_RESOLUTION, this, MIN_RESOLUTION, MAX_RESOLUTION, false, 2)) return false;
        // Without the guard, setting the text would run the resolution handler as if the user had
        // typed it.
        writing_ = true;
        resolution_edit_->setTextValue(formatted(m_fResolution, 2));
        writing_ = false;
    }
    // 10.
    showNotice(false);
    // Zero means neither side has been edited, so ticking the constraint first does not change the
    // starting size.
    m_nLastEdited = 0;
    return true;
}

// Shows a value in an edit without setting off typedSize. The guard ends as false whatever it was
// before, so a caller that holds writing_ itself must not call this in the middle of its own
// guarded stretch.
void CUnitsDlg::write(CVLFloatEdit* edit, float value) const {
    if (!edit) return;
    auto* self = const_cast<CUnitsDlg*>(this);
    self->writing_ = true;
    edit->setTextValue(formatted(value, decimals()));
    self->writing_ = false;
}

void CUnitsDlg::showNotice(bool shown) {
    if (QWidget* notice = control(ID_RANGE_NOTICE)) notice->setVisible(shown);
}

// Gives both edits the bounds and decimals of the current unit and mode without touching their
// text. m_nUnit and m_nSizeMode must already hold the new choice, and both edits must exist.
void CUnitsDlg::setEditRanges() {
    const int index = rangeIndex();
    for (CVLFloatEdit* edit : {width_edit_.get(), height_edit_.get()}) {
        edit->m_fMin = m_fMin[index];
        edit->m_fMax = m_fMax[index];
        edit->m_nDecimals = static_cast<short>(decimals());
    }
}

// Turns a spin delta, counted in pixels, into the form shown. For an original of 400, one step is
// 0.25 in percent mode; in a physical unit it is the length of one pixel at the current
// resolution.
float CUnitsDlg::stepSize(int delta, unsigned original) const {
    const float base = static_cast<float>(std::max(1u, original));
    switch (m_nSizeMode) {
    case 1:
        return static_cast<float>(delta) * 100.0f / base;
    case 2: {
        float step = static_cast<float>(delta) / base;
        // The ratio step is at least 0.01, since smaller steps could vanish in the rounded text.
        // For an original of 400, one pixel would be 0.0025, so a click moves by 0.01, which is 4
        // pixels.
        if (std::fabs(step) < 0.01f) step = step < 0 ? -0.01f : 0.01f;
        return step;
    }
    default:
        return VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution,
                                          static_cast<float>(delta));
    }
}

void CUnitsDlg::StepValue(CVLFloatEdit* edit, int delta, float minimum, float maximum, float* value,
                          unsigned original) {
    if (!edit) return;
    // The step starts from the edit's number, not from the stored value, and the result is clamped
    // before it is stored and shown.
    float v = edit->GetValue(false) + stepSize(delta, original);
    v = std::clamp(v, minimum, maximum);
    *value = v;
    write(edit, v);
    edit->setFocus();
    edit->selectWhole();
}

// Gives the other side's value at the original proportions. Percent and ratio are already relative
// to each side, so there both sides share one number. Otherwise a 400 x 300 original with width
// 200 gives 300 * 200 / 400 = 150, and the same formula holds in any unit because the originals
// enter as a quotient.
float CUnitsDlg::partnerOf(bool from_width, float value) const {
    if (m_nSizeMode != 0) return value;
    const float self = static_cast<float>(std::max(1u, from_width ? m_nOriginalWidth : m_nOriginalHeight));
    const float other = static_cast<float>(from_width ? m_nOriginalHeight : m_nOriginalWidth);
    return other * value / self;
}

void CUnitsDlg::spinSize(bool width, int delta) {
    CVLFloatEdit* edit = width ? width_edit_.get() : height_edit_.get();
    CVLFloatEdit* other_edit = width ? height_edit_.get() : width_edit_.get();
    float* value = width ? &m_fWidth : &m_fHeight;
    float* other_value = width ? &m_fHeight : &m_fWidth;
    const unsigned original = width ? m_nOriginalWidth : m_nOriginalHeight;
    m_nLastEdited = width ? 1 : 2;
    const int index = rangeIndex();
    if (!m_bConstrain) {
        StepValue(edit, delta, m_fMin[index], m_fMax[index], value, original);
    } else {
        showNotice(false);
        // Both sides are worked out before either is stored. If the partner falls out of range,
        // the step is dropped as a whole, the notice appears and both edits keep their numbers; a
        // typed size is instead pulled back by proportionalUpdate.
        const float v = std::clamp(edit->GetValue(false) + stepSize(delta, original), m_fMin[index], m_fMax[index]);
        const float other = partnerOf(width, v);
        if (other < m_fMin[index] || other > m_fMax[index]) {
            showNotice(true);
        } else {
            *value = v;
            *other_value = other;
            write(edit, v);
            write(other_edit, other);
            edit->setFocus();
            edit->selectWhole();
        }
    }
    UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
    SizeChanged();
}

void CUnitsDlg::SpinClick(int spin_id, int delta) {
    if (spin_id == ID_WIDTH_SPIN) {
        spinSize(true, delta);
    } else if (spin_id == ID_HEIGHT_SPIN) {
        spinSize(false, delta);
    } else if (spin_id == ID_RESOLUTION_SPIN && resolution_edit_) {
        // Works like a size step, but one click is one whole unit of resolution and the limits are
        // fixed.
        m_fResolution = std::clamp(resolution_edit_->GetValue(false) + static_cast<float>(delta), MIN_RESOLUTION,
                                   MAX_RESOLUTION);
        writing_ = true;
        resolution_edit_->setTextValue(formatted(m_fResolution, 2));
        writing_ = false;
        resolution_edit_->setFocus();
        resolution_edit_->selectWhole();
        UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
    }
}

void CUnitsDlg::typedSize(bool width) {
    CVLFloatEdit* edit = width ? width_edit_.get() : height_edit_.get();
    // Returns for text the code wrote itself and for notifications that arrive before the edit is
    // attached.
    if (writing_ || !edit || !edit->hasWindow()) return;
    m_nLastEdited = width ? 1 : 2;
    const int index = rangeIndex();
    if (!m_bConstrain) {
        edit->ClampToRange(m_fMin[index], m_fMax[index], width ? &m_fWidth : &m_fHeight,
                           static_cast<short>(decimals()), false);
    } else {
        proportionalUpdate(width);
    }
    UpdateMemoryEstimates(ID_ESTIMATE_NEW_1, ID_ESTIMATE_NEW_2);
    SizeChanged();
}

// Takes one side as the leader and derives the other from it. If the partner leaves the range, it
// is clamped and the leader recomputed from it, so the proportions win over the typed number. With
// an upper limit of 30000 and a 100 x 400 original, a typed width of 10000 asks for a height of
// 40000; the height becomes 30000 and the width 7500.
void CUnitsDlg::proportionalUpdate(bool from_width) {
    CVLFloatEdit* edit = from_width ? width_edit_.get() : height_edit_.get();
    CVLFloatEdit* other_edit = from_width ? height_edit_.get() : width_edit_.get();
    float* value = from_width ? &m_fWidth : &m_fHeight;
    float* other_value = from_width ? &m_fHeight : &m_fWidth;
    const int index = rangeIndex();
    const float low = m_fMin[index], high = m_fMax[index];
    showNotice(false);
    // Validate may rewrite the text, and unguarded that would lead back into this method through
    // typedSize.
    writing_ = true;
    edit->Validate(low, high, value, static_cast<short>(decimals()));
    writing_ = false;
    float other = partnerOf(from_width, *value);
    if (other < low || other > high) {
        other = std::clamp(other, low, high);
        showNotice(true);
        *value = partnerOf(!from_width, other);
        write(edit, *value);
    }
    *other_value = other;
    write(other_edit, other);
}

void CUnitsDlg::unitChanged() {
    if (!unit_combo_ || !unit_combo_->window()) return;
    m_bUnitChangeRunning = 1;
    const int unit = unit_combo_->window()->currentIndex();
    if (unit >= 0 && unit != m_nUnit) {
        const int old = m_nUnit;
        // Has to change before setEditRanges, which picks the bounds by the current unit.
        m_nUnit = unit;
        setEditRanges();
        if (!(PixelLike(old) && PixelLike(unit))) {
            ShowOriginalSize(unit);
            // Percent and ratio do not depend on the unit, so in those modes the edits keep their
            // numbers and just the original size is shown anew.
            if (m_nSizeMode == 0) {
                writing_ = true;
                width_edit_->ConvertUnits(old, unit, m_fResolution, &m_fWidth);
                height_edit_->ConvertUnits(old, unit, m_fResolution, &m_fHeight);
                writing_ = false;
            }
        }
        // Called after the edits are converted, so an override sees the new values and receives
        // the old unit for converting its own.
        UnitChanged(old);
    }
    m_bUnitChangeRunning = 0;
}

void CUnitsDlg::modeChanged() {
    auto* combo = controlAs<QComboBox>(ID_SIZE_MODE);
    if (!combo) return;
    const int mode = combo->currentIndex();
    if (mode < 0 || mode == m_nSizeMode) return;
    float w = 0.0f, h = 0.0f;
    // The edits' numbers are turned into pixels while the old mode is still set; pixels are the
    // common ground between modes. For an original width of 400, 50 percent becomes 200 pixels and
    // then a ratio of 0.5. Setting m_nSizeMode earlier would read the 50 as a ratio.
    m_fWidth = width_edit_->GetValue(false);
    m_fHeight = height_edit_->GetValue(false);
    GetSizeInPixels(m_nSizeMode, m_nUnit, &w, &h);
    const float ow = static_cast<float>(std::max(1u, m_nOriginalWidth));
    const float oh = static_cast<float>(std::max(1u, m_nOriginalHeight));
    const int old_mode = m_nSizeMode;
    m_nSizeMode = mode;
    switch (mode) {
    case 1:
        m_fWidth = w / ow * 100.0f;
        m_fHeight = h / oh * 100.0f;
        break;
    case 2:
        m_fWidth = w / ow;
        m_fHeight = h / oh;
        break;
    default:
        m_fWidth = PixelLike(m_nUnit) ? w : VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution, w);
        m_fHeight = PixelLike(m_nUnit) ? h : VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(m_nUnit), m_fResolution, h);
        break;
    }
    // Ranges and decimals are switched before the text is written, so the new numbers meet the
    // bounds of their own mode.
    setEditRanges();
    write(width_edit_.get(), m_fWidth);
    write(height_edit_.get(), m_fHeight);
    ModeChanged(old_mode);
}

// Converts the stored sizes to pixels, without rounding, for the mode and unit passed in. These
// must be the ones the stored values are in. For an original width of 400, 50 percent gives 200
// and a ratio of 1.5 gives 600; 2 inches at a resolution of 72 give 144.
void CUnitsDlg::GetSizeInPixels(int size_mode, int unit, float* width, float* height) const {
    switch (size_mode) {
    case 1:
        *width = static_cast<float>(m_nOriginalWidth) * m_fWidth * 0.01f;
        *height = static_cast<float>(m_nOriginalHeight) * m_fHeight * 0.01f;
        break;
    case 2:
        *width = static_cast<float>(m_nOriginalWidth) * m_fWidth;
        *height = static_cast<float>(m_nOriginalHeight) * m_fHeight;
        break;
    default:
        if (PixelLike(unit)) {
            *width = m_fWidth;
            *height = m_fHeight;
        } else {
            *width = VL_UTILITIES::convertUnits(static_cast<std::int16_t>(unit), 0, m_fResolution, m_fWidth);
            *height = VL_UTILITIES::convertUnits(static_cast<std::int16_t>(unit), 0, m_fResolution, m_fHeight);
        }
        break;
    }
}

void CUnitsDlg::UpdateMemoryEstimates(int first_id, int second_id) {
    auto* first = controlAs<QLabel>(first_id);
    auto* second = controlAs<QLabel>(second_id);
    // The estimate labels are optional; without both of them the whole calculation is skipped.
    if (!first || !second) return;
    float w = 0.0f, h = 0.0f;
    GetSizeInPixels(m_nSizeMode, m_nUnit, &w, &h);
    // The fraction is cut off, so 199.9 pixels count as 199, and a size below one pixel becomes 0.
    const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
    const int a = iw > 0 ? static_cast<int>(VL_UTILITIES::estimatePictureSizeKB(iw, ih, m_nEstimateType, FALSE)) : 0;
    const int b = ih > 0 ? static_cast<int>(VL_UTILITIES::estimatePictureSizeKB(iw, ih, m_nEstimateType, TRUE)) : 0;
    first->setText(QString::number(a));
    second->setText(QString::number(b));
}

// Converts at the current resolution, so the physical lengths shown are those for the resolution
// at the time of the call. Does nothing unless the template has both labels.
void CUnitsDlg::ShowOriginalSize(int unit) {
    auto* width = controlAs<QLabel>(ID_ORIGINAL_WIDTH);
    auto* height = controlAs<QLabel>(ID_ORIGINAL_HEIGHT);
    if (!width || !height) return;
    const auto in = [&](unsigned pixels) {
        return VL_UTILITIES::convertUnits(0, static_cast<std::int16_t>(unit), m_fResolution, static_cast<float>(pixels));
    };
    width->setText(QString::fromStdString(formatted(in(m_nOriginalWidth), UnitDecimals(unit))));
    height->setText(QString::fromStdString(formatted(in(m_nOriginalHeight), UnitDecimals(unit))));
}

// Returns nothing, so m_bValidationFailed is how a derived ok can tell that the values were
// refused and must not be acted on.
void CUnitsDlg::ok() {
    m_bValidationFailed = 0;
    const int index = rangeIndex();
    const auto d = static_cast<short>(decimals());
    writing_ = true;
    // The checks stop at the first edit that refuses, so later ones are not examined in that
    // attempt. The guard covers them because a correction put into an edit would otherwise count
    // as typing and, with the constraint on, change the other side.
    const bool refused = width_edit_->CheckRange(m_fMin[index], m_fMax[index], &m_fWidth, d, true) ||
                         height_edit_->CheckRange(m_fMin[index], m_fMax[index], &m_fHeight, d, true) ||
                         (resolution_edit_ &&
                          resolution_edit_->CheckRange(MIN_RESOLUTION, MAX_RESOLUTION, &m_fResolution, 2, true));
    writing_ = false;
    if (refused) {
        m_bValidationFailed = 1;
        return;
    }
    // The accepted numbers are read back from the edits, so the stored values match what is shown
    // when the base dialog takes over.
    m_fWidth = width_edit_->GetValue(false);
    m_fHeight = height_edit_->GetValue(false);
    if (resolution_edit_) m_fResolution = resolution_edit_->GetValue(false);
    if (auto* box = controlAs<QCheckBox>(ID_CONSTRAIN)) m_bConstrain = box->isChecked() ? 1 : 0;
    platform::ui::Dialog::ok();
}
