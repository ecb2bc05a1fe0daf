/*
 * Runs a family of fill dialogs that edit a paint operation: colour and combine mode in
 * CColorFillDlg, a band of widths in CBorderFillDlg, and bevel or column settings on top of that.
 * Constructors copy the operation's state into members, initDialog shows it, and handlers write
 * changes back. Fill settings go to the operation at once through UpdateParams, while band, bevel
 * and column angles wait for OK or Apply, where CheckBand, WriteBand and ApplyBand are overridden
 * by the derived dialogs. The operation borrows the dialogs' colour copies, so it must let go of
 * each before it is freed.
 */
#include "app/effect_dialogs/color_fill_dlgs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/swatch_support.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/bevel_fill_op.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/column_fill_op.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::Notification;

// A control missing from the template reads as unchecked. Callers that must tell "missing" from
// "off" test control(id) first.
bool checked(const platform::ui::Dialog& dialog, int id) {
    auto* box = dialog.controlAs<QAbstractButton>(id);
    return box && box->isChecked();
}

void setChecked(const platform::ui::Dialog& dialog, int id, bool on) {
    if (auto* box = dialog.controlAs<QAbstractButton>(id)) box->setChecked(on);
}

void enable(const platform::ui::Dialog& dialog, int id, bool on) {
    if (QWidget* widget = dialog.control(id)) widget->setEnabled(on);
}

// An angle as the dialogs show it: -179..180.
int shownAngle(int degrees) {
    // The remainder keeps the sign of the number, so both ends need correcting: 270 becomes -90,
    // -190 becomes 170, and -180 becomes 180.
    degrees %= 360;
    if (degrees > 180) degrees -= 360;
    if (degrees <= -180) degrees += 360;
    return degrees;
}

}  // namespace

// ---------------------------------------------------------------------------
// CColorFillDlg

CColorFillDlg::CColorFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id,
                             bool use_session_color)
    : CEffectDlg(op, template_id, parent, 0, 0, apply_allowed, nullptr, nullptr), paint_(dynamic_cast<PAINT_OP*>(op)) {
    // Decodes the four mode bytes that WriteFillSettings encodes: plain flag, combine mode,
    // condition and channel mask. The two must be changed together.
    if (paint_) {
        const int plain = paint_->viewModeByte(0);
        const int combine = paint_->viewModeByte(1);
        const int condition = paint_->viewModeByte(2);
        const int mask = paint_->viewModeByte(3);
        // A plain fill is Replace, Always, all channels; the other three bytes are not consulted.
        if (plain) {
            combine_ = 0;
            condition_ = 0;
            replace_what_ = ALL;
            channels_ = {1, 1, 1};
        } else if (combine == 3) {
            // Combine value 3 stands for Replace on some channels only, so the list shows Replace
            // and the mask tells which. A mask of 27 has bits 1 and 2 set and bit 4 clear, which
            // gives channels 1, 1, 0 and the choice COLOR_ONLY.
            combine_ = 0;
            condition_ = std::clamp(condition, 0, 2);
            channels_ = {mask & 1 ? 1 : 0, mask & 2 ? 1 : 0, mask & 4 ? 1 : 0};
            // False, because the controls do not exist yet and nothing may be written to the
            // operation from the constructor.
            replace_what_ = MatchReplaceWhat(false);
        } else {
            // Bytes outside the lists are brought to the nearest entry, so they can serve as combo
            // indices.
            combine_ = std::clamp(combine, 0, 2);
            condition_ = std::clamp(condition, 0, 2);
            replace_what_ = ALL;
            channels_ = {1, 1, 1};
        }
    }
    // The dialog works on its own copy, taken from the operation's colour, or from the session's
    // when the caller asks for that or the operation has none.
    COLOR* own = paint_ ? paint_->viewSource() : nullptr;
    fill_color_ = copyColour(use_session_color || !own ? sessionColour(false, ColourFailure::Clear) : own,
                             ColourFailure::Clear);
}

CColorFillDlg::~CColorFillDlg() {
    // A live operation borrows the colour it is given: it must not keep ours.
    if (paint_ && paint_->viewSource() == fill_color_.get()) {
        // Reached only if the operation still points at this dialog's copy; a colour set by
        // someone else is left in place.
        ENGINE_ROUTINE;
        paint_->setSource(nullptr);
        // A failed status is cleared here, so that it does not linger after the destructor.
        if (statusFailed()) {
            openLevel();
            clearError();
        }
    }
}

void CColorFillDlg::onRelease(QWidget* widget, std::function<void()> handler) {
    if (widget) new ReleaseFilter(widget, std::move(handler));
}

// Finds the Replace What entry that matches the three channel flags. Combinations without an entry
// of their own, such as saturation alone or no channel, become CUSTOM. With apply set, the
// controls are refreshed and the operation is written too.
int CColorFillDlg::MatchReplaceWhat(bool apply) {
    const auto [h, s, b] = channels_;
    int what = CUSTOM;
    if (h && s && b) {
        what = ALL;
    } else if (h && s && !b) {
        what = COLOR_ONLY;
    } else if (h && !s && !b) {
        what = HUE_ONLY;
    } else if (!h && !s && b) {
        what = BRIGHTNESS_ONLY;
    }
    replace_what_ = what;
    replace_combo_.SetMarkedChoice(what);
    if (apply) {
        DoDataExchange(false);
        UpdateParams();
    }
    return what;
}

// With save, reads the three lists into the members; without it, shows the members. The channel
// boxes are only ever shown, not read, because OnChannel keeps channels_ itself.
void CColorFillDlg::DoDataExchange(bool save) {
    struct Pick {
        int id;
        int* value;
    };
    for (const Pick& pick : {Pick{ID_CONDITION, &condition_}, Pick{ID_COMBINE, &combine_},
                             Pick{ID_REPLACE_WHAT, &replace_what_}}) {
        auto* combo = controlAs<QComboBox>(pick.id);
        if (!combo) continue;
        if (save) {
            // The list index is itself the stored value, so the order of the items added in
            // initDialog must match the numbers used here. With nothing selected the old value
            // stays.
            if (combo->currentIndex() >= 0) *pick.value = combo->currentIndex();
        } else {
            combo->setCurrentIndex(*pick.value);
        }
    }
    if (!save) {
        for (int i = 0; i < 3; ++i) setChecked(*this, ID_HUE + i, channels_[static_cast<std::size_t>(i)] != 0);
    }
}

// Choosing channels has a meaning only for Replace. The owner-drawn combo is switched through its
// own object once attached; before that, the plain control is used.
void CColorFillDlg::enableChannelControls() {
    const bool replace = combine_ == 0;
    if (replace_combo_.combo()) {
        replace_combo_.EnableWindow(replace);
    } else {
        enable(*this, ID_REPLACE_WHAT, replace);
    }
    for (int id : {ID_HUE, ID_SATURATION, ID_BRIGHTNESS}) enable(*this, id, replace);
}

bool CColorFillDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    if (auto* combine = controlAs<QComboBox>(ID_COMBINE); combine && combine->count() == 0)
        combine->addItems({"Replace", "Subtract", "Add"});
    if (auto* condition = controlAs<QComboBox>(ID_CONDITION); condition && condition->count() == 0)
        condition->addItems({"Always", "If Lighter", "If Darker"});
    if (auto* what = controlAs<QComboBox>(ID_REPLACE_WHAT); what && what->count() == 0) {
        what->addItems({"All", "Color Only", "Hue Only", "Brightness Only", QString(QChar(CDisableItemCombo::MARKER)) + "Custom"});
    }
    // 1. The owner-drawn Replace What.
    if (control(ID_REPLACE_WHAT) && !replace_combo_.combo()) {
        replace_combo_.SubclassDlgItem(ID_REPLACE_WHAT, this);
        replace_combo_.SetMarkedChoice(replace_what_);
    }
    DoDataExchange(false);
    // 2. The channel boxes; Subtract and Add disable them.
    enableChannelControls();
    // 3. The fill colour's swatch: the session's colours follow it only for
    // an operation of no picture file.
    if (control(ID_COLOR)) {
        // swatch_ is set only after a successful Attach, so it stays null on failure and
        // OnPickFillColor then does nothing.
        auto* swatch = new CColorSwatch;
        if (swatch->Attach(this, ID_COLOR, false, !inPictureFile())) {
            swatch_ = swatch;
            swatch->SetColor(fill_color_.get());
            onRelease(swatch, [this] { OnPickFillColor(); });
        } else {
            delete swatch;
        }
    }
    // 4. and 5. The flag boxes.
    const std::int32_t flags = paint_ ? paint_->viewFlagsWord() : 0;
    // The box can be used only when the session has a current picture whose layer level is not 0.
    // Its tick shows the operation's flag either way.
    if (control(ID_PRESERVE)) {
        setChecked(*this, ID_PRESERVE, (flags & PAINT_OP::FLAG_PRESERVE_TRANSPARENCY) != 0);
        PICTURE* current = nullptr;
        if (theSession) theSession->viewCurrentPicture(&current);
        enable(*this, ID_PRESERVE, current && current->viewLayerLevel() != 0);
    }
    if (control(ID_HOST_BACKGROUND)) setChecked(*this, ID_HOST_BACKGROUND, (flags & PAINT_OP::FLAG_HOST_BACKGROUND) != 0);
    // The handlers.
    for (int i = 0; i < 3; ++i) onCommand(ID_HUE + i, [this, i] { OnChannel(i); });
    // combine_ must be read from the list before enableChannelControls, which decides by it.
    onNotify(Notification::SelectionChanged, ID_COMBINE, [this] {
        DoDataExchange(true);
        enableChannelControls();
        UpdateParams();
    });
    onNotify(Notification::SelectionChanged, ID_CONDITION, [this] {
        DoDataExchange(true);
        UpdateParams();
    });
    onNotify(Notification::SelectionChanged, ID_REPLACE_WHAT, [this] { OnReplaceWhat(); });
    // These two boxes have no member behind them; WriteFillSettings reads them straight from the
    // controls.
    for (int id : {ID_PRESERVE, ID_HOST_BACKGROUND}) {
        onCommand(id, [this] {
            DoDataExchange(true);
            UpdateParams();
        });
    }
    // 6.
    WriteFillSettings();
    return true;
}

// Unticking brightness while All is chosen gives channels 1, 1, 0, so the list moves to Color Only
// and the operation is written by the same call.
void CColorFillDlg::OnChannel(int i) {
    int& flag = channels_[static_cast<std::size_t>(i)];
    flag = flag ? 0 : 1;
    MatchReplaceWhat(true);
}

// The reverse of MatchReplaceWhat: sets the channels from the chosen entry. Custom has no pattern
// of its own and keeps the channels as they were.
void CColorFillDlg::OnReplaceWhat() {
    DoDataExchange(true);
    switch (replace_what_) {
        case ALL: channels_ = {1, 1, 1}; break;
        case COLOR_ONLY: channels_ = {1, 1, 0}; break;
        case HUE_ONLY: channels_ = {1, 0, 0}; break;
        case BRIGHTNESS_ONLY: channels_ = {0, 0, 1}; break;
        default: break;
    }
    replace_combo_.SetMarkedChoice(replace_what_);
    for (int i = 0; i < 3; ++i) setChecked(*this, ID_HUE + i, channels_[static_cast<std::size_t>(i)] != 0);
    UpdateParams();
}

void CColorFillDlg::OnPickFillColor() {
    if (!swatch_) return;
    COLOR* chosen = swatch_->PickColor(fill_color_.get(), nullptr);
    if (chosen) {
        // The old copy is held in before because the operation still points at it; it may be freed
        // only once UpdateParams has handed over the new one.
        std::unique_ptr<COLOR> before = std::move(fill_color_);
        fill_color_ = copyColour(chosen, ColourFailure::Clear);
        // The operation lets go of the old colour before it goes.
        UpdateParams();
        before.reset();
    }
    swatch_->SetColor(fill_color_.get());
}

// Kept apart from WriteFillSettings so that initDialog can write the settings without noting a
// change.
void CColorFillDlg::UpdateParams() {
    WriteFillSettings();
    NoteChange(false);
}

void CColorFillDlg::WriteFillSettings() {
    if (!paint_) return;
    const auto [h, s, b] = channels_;
    // Plain is the shortcut for Replace, Always and All; the bytes are then 1, 0, 0, 0.
    const int plain = (combine_ == 0 && condition_ == 0 && replace_what_ == ALL) ? 1 : 0;
    int combine = combine_;
    int mask = 0;
    if (!plain) {
        // The three channel bits are stored twice, in bits 0 to 2 and again in bits 3 to 5. Hue
        // and saturation give a = 3 and a mask of 3 + 24 = 27.
        const int a = h + 2 * s + 4 * b;
        mask = a + 8 * a;
        // Replace on fewer than three channels is written as 3, the value the constructor turns
        // back into Replace. With all channels and a condition, it stays 0 with a mask of 63.
        if (combine == 0 && a != 7) combine = 3;
    }
    paint_->setModeByte(0, static_cast<std::uint8_t>(plain));
    paint_->setModeByte(1, static_cast<std::uint8_t>(combine));
    paint_->setModeByte(2, static_cast<std::uint8_t>(condition_));
    paint_->setModeByte(3, static_cast<std::uint8_t>(mask));
    // Starts from the operation's present flags, so other bits survive, and a flag whose box is
    // not in the template keeps its value.
    std::int32_t flags = paint_->viewFlagsWord();
    if (control(ID_PRESERVE)) {
        flags = checked(*this, ID_PRESERVE) ? (flags | PAINT_OP::FLAG_PRESERVE_TRANSPARENCY)
                                            : (flags & ~PAINT_OP::FLAG_PRESERVE_TRANSPARENCY);
    }
    if (control(ID_HOST_BACKGROUND)) {
        flags = checked(*this, ID_HOST_BACKGROUND) ? (flags | PAINT_OP::FLAG_HOST_BACKGROUND)
                                                   : (flags & ~PAINT_OP::FLAG_HOST_BACKGROUND);
    }
    paint_->setFlagsWord(flags);
    ENGINE_ROUTINE;
    // The operation gets a pointer to the dialog's own copy, which therefore has to outlive its
    // use there.
    paint_->setSource(fill_color_.get());
    endCommandIfEngineFailed();
}

// ---------------------------------------------------------------------------
// CBorderFillDlg

CBorderFillDlg::CBorderFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id,
                               bool use_session_color)
    : CColorFillDlg(op, parent, apply_allowed, template_id, use_session_color),
      border_(dynamic_cast<BORDER_FILL_OP*>(op)) {
    // The dialog works in whole units, so a width or offset with a fraction is cut, 2.7 becoming
    // 2.
    if (border_) {
        inner_ = static_cast<int>(border_->viewInnerWidth());
        outer_ = static_cast<int>(border_->viewOuterWidth());
        offset_ = static_cast<int>(border_->viewCenterOffset());
        soften_ = border_->viewSoftEdge();
        fill_style_ = border_->viewFillStyle();
    }
}

CBorderFillDlg::~CBorderFillDlg() = default;

// Null for a row whose control is not in the template; callers treat that as nothing to read or
// check.
CVLIntEdit* CBorderFillDlg::bandEdit(int id) const {
    for (const Edit& e : edits_)
        if (e.id == id) return e.edit.get();
    return nullptr;
}

bool CBorderFillDlg::initDialog() {
    if (!CColorFillDlg::initDialog()) return false;
    loading_ = true;
    struct Row {
        int edit, spin;
        int min, max;
        bool is_signed;
        int* value;
    };
    // The limits come from members that a derived constructor has already set, so the same rows
    // serve both for widths and for the column dialog's angles. Row i fills edits_[i], which
    // bandEdit finds by id, so the order here must agree with the ids in edits_.
    const Row rows[] = {
        {ID_INNER, ID_INNER_SPIN, width_min_, width_max_, width_min_ < 0, &inner_},
        {ID_OFFSET, ID_OFFSET_SPIN, offset_min_, offset_max_, true, &offset_},
        {ID_OUTER, ID_OUTER_SPIN, width_min_, width_max_, width_min_ < 0, &outer_},
        {ID_SOFTEN, ID_SOFTEN_SPIN, 0, width_max_, false, &soften_},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        if (!control(row.edit)) continue;
        auto edit = std::make_unique<CVLIntEdit>();
        if (!edit->Attach(static_cast<unsigned>(row.edit), this, row.min, row.max, row.is_signed, false)) {
            loading_ = false;
            return false;
        }
        edit->SetValueText(QString::number(*row.value).toUtf8().constData());
        if (control(row.spin)) {
            auto* spin = new CNotifySpinButton(this);
            if (spin->Create(static_cast<unsigned>(row.spin), this)) {
                spin->SetRange(row.min, row.max);
                spin->SetPos(*row.value);
                // A spin button that cannot be created is dropped and the edit works without it; a
                // failed edit, by contrast, makes the dialog fail.
                spin->SetBuddy(edit.get());
            } else {
                delete spin;
            }
        }
        // Copied so that the handler does not refer to row, which is gone when the function
        // returns.
        const int id = row.edit;
        QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, id] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, id] { OnBandEdit(id); });
        });
        edits_[i].edit = std::move(edit);
    }
    loading_ = false;
    WriteFillSettings();
    return true;
}

void CBorderFillDlg::OnBandEdit(int id) {
    CVLIntEdit* edit = bandEdit(id);
    if (!edit) return;
    switch (id) {
        case ID_INNER: ReadIntEdit(*edit, width_min_, width_max_, &inner_, nullptr); break;
        case ID_OUTER: ReadIntEdit(*edit, width_min_, width_max_, &outer_, nullptr); break;
        case ID_SOFTEN: ReadIntEdit(*edit, 0, width_max_, &soften_, nullptr); break;
        case ID_OFFSET:
            // Taken as typed; the range is held at OK.
            edit->SetRange(offset_min_, offset_max_);
            offset_ = edit->GetValue();
            break;
        default: return;
    }
    // Typing refreshes the fill settings but not the band itself, so the changed flag is put back
    // to what it was. WriteBand sets it later if the band really differs.
    const bool was = isChanged();
    UpdateParams();
    setChanged(was);
}

// Checks the rows in the order listed and stops at the first one out of range, so the user sees
// one message at a time. Rows without a window are skipped.
bool CBorderFillDlg::CheckBand() {
    struct Check {
        int id;
        int min, max;
        int* value;
    };
    for (const Check& c : {Check{ID_INNER, width_min_, width_max_, &inner_},
                           Check{ID_OFFSET, offset_min_, offset_max_, &offset_},
                           Check{ID_OUTER, width_min_, width_max_, &outer_}, Check{ID_SOFTEN, 0, width_max_, &soften_}}) {
        CVLIntEdit* edit = bandEdit(c.id);
        if (!edit || !edit->hasWindow()) continue;
        int value = *c.value;
        // A text change during the check must not run OnBandEdit; the value is taken over below
        // instead.
        loading_ = true;
        const bool out = edit->CheckRange(c.min, c.max, &value, true, nullptr);
        loading_ = false;
        if (out) {
            *c.value = value;
            return false;
        }
        *c.value = edit->GetValue();
    }
    return true;
}

void CBorderFillDlg::WriteBand() {
    if (!border_) return;
    // Cut to whole numbers just as in the constructor, so a fraction in the operation does not by
    // itself count as a change.
    const int i = static_cast<int>(border_->viewInnerWidth());
    const int o = static_cast<int>(border_->viewOuterWidth());
    const int f = static_cast<int>(border_->viewCenterOffset());
    // Compares the two edges of the band, not the three numbers. Inner 2, outer 4, offset 1 and
    // inner 3, outer 3, offset 2 both give edges -1 and 5, so they count as the same band and
    // nothing is written.
    const bool differs = (f - i) != (offset_ - inner_) || (o + f) != (outer_ + offset_) ||
                         border_->viewSoftEdge() != soften_ || border_->viewFillStyle() != fill_style_;
    if (!differs) return;
    setChanged(true);
    ENGINE_ROUTINE;
    border_->setParameters(static_cast<float>(inner_), static_cast<float>(outer_), static_cast<float>(offset_),
                           static_cast<std::uint16_t>(soften_), fill_style_);
    endCommandIfEngineFailed();
}

void CBorderFillDlg::ApplyBand() {
    // WriteBand is virtual, so for a column fill this writes the angles instead of the band.
    WriteBand();
    CEffectDlg::OnApply();
}

void CBorderFillDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        // The order matters: the values are checked before they are written, and OnOK runs only
        // after both the band and the base's fields have passed.
        if (!CheckBand()) return;
        WriteBand();
        if (CheckFields()) OnOK();
    });
}

void CBorderFillDlg::cancel() {
    if (border_) border_->_invalidateTempShape();
    CColorFillDlg::cancel();
}

// ---------------------------------------------------------------------------
// C3DBevelDlg

C3DBevelDlg::C3DBevelDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id, bool use_session_color)
    : CBorderFillDlg(op, parent, apply_allowed, template_id, use_session_color),
      bevel_(dynamic_cast<BEVEL_FILL_OP*>(op)),
      percents_{{{ID_HIGHLIGHT, ID_HIGHLIGHT_SLIDER, &highlight_, nullptr},
                 {ID_SHADOW, ID_SHADOW_SLIDER, &shadow_, nullptr},
                 {ID_BEVEL_OPACITY, ID_BEVEL_OPACITY_SLIDER, &bevel_opacity_, nullptr}}} {
    if (bevel_) {
        // Brought into -179..180, the range of the light edit, so that the first value shown is
        // valid.
        light_ = shownAngle(bevel_->viewLightAngle());
        mode_ = bevel_->viewStyle();
        highlight_ = bevel_->viewHighlightBrightness();
        shadow_ = bevel_->viewShadowDarkness();
        bevel_opacity_ = bevel_->viewBevelOpacity();
    }
    // The style is split into two switches: 0 means no colour, 3 means colour with the inside
    // filled. OnModeClick joins them again.
    fill_inside_ = mode_ == 3 ? 1 : 0;
    use_color_ = mode_ != 0 ? 1 : 0;
    // The widths are capped and the limit lowered here because the base's initDialog builds its
    // rows from these members.
    inner_ = std::min(inner_, WIDTH_MAX);
    outer_ = std::min(outer_, WIDTH_MAX);
    width_max_ = WIDTH_MAX;
}

C3DBevelDlg::~C3DBevelDlg() = default;

bool C3DBevelDlg::initDialog() {
    if (!CBorderFillDlg::initDialog()) return false;
    loading_ = true;
    if (control(ID_LIGHT)) {
        light_edit_ = std::make_unique<CVLIntEdit>();
        if (!light_edit_->Attach(ID_LIGHT, this, -179, 180, true, false)) {
            loading_ = false;
            return false;
        }
        light_edit_->SetValueText(QString::number(light_).toUtf8().constData());
        if (control(ID_LIGHT_SPIN)) {
            auto* spin = new CNotifySpinButton(this);
            if (spin->Create(ID_LIGHT_SPIN, this)) {
                spin->SetRange(-179, 180);
                spin->SetPos(light_);
                spin->SetBuddy(light_edit_.get());
            } else {
                delete spin;
            }
        }
        QObject::connect(light_edit_.get(), &QLineEdit::textChanged, this, [this] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this] {
                light_edit_->SetRange(-179, 180);
                light_ = light_edit_->GetValue();
                // The angle reaches the operation only through WriteBevel, which marks the change
                // itself; until then the flag is left as it was.
                const bool was = isChanged();
                UpdateParams();
                setChanged(was);
            });
        });
    }
    setChecked(*this, ID_FILL_INSIDE, fill_inside_ != 0);
    // Each entry joins an edit, a slider and a pointer to the member they show. A percentage is
    // set up only when the template has both of its controls.
    for (Percent& p : percents_) {
        if (!control(p.slider_id) || !control(p.edit_id)) continue;
        p.edit = std::make_unique<CVLIntEdit>();
        if (!p.edit->Attach(static_cast<unsigned>(p.edit_id), this, 0, 100, false, false)) {
            loading_ = false;
            return false;
        }
        p.edit->SetValueText(QString::number(*p.value).toUtf8().constData());
        p.slider = new CValueSlider(this);
        if (p.slider->Create(static_cast<unsigned>(p.slider_id), this, 100, 0, *p.value, 0, false, true)) {
            p.slider->SetBuddyEdit(static_cast<unsigned>(p.edit_id), 0);
        } else {
            delete p.slider;
            // The entry goes on without a slider; the null pointer is what the text handler then
            // passes to SyncEditValue.
            p.slider = nullptr;
        }
        // Points into the member array, not at a loop copy, so it stays valid for the handler as
        // long as the dialog lives.
        Percent* percent = &p;
        QObject::connect(p.edit.get(), &QLineEdit::textChanged, this, [this, percent] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this, percent] {
                SyncEditValue(percent->edit_id, percent->value, 0, 100, &percent->guard, 1, percent->slider);
                const bool was = isChanged();
                UpdateParams();
                setChanged(was);
            });
        });
    }
    loading_ = false;
    if (QWidget* use = control(ID_USE_COLOR)) {
        setChecked(*this, ID_USE_COLOR, use_color_ != 0);
        // Hidden, but the control still exists, so OnModeClick can go on reading its state.
        use->hide();
    }
    enableColorControls();
    onCommand(ID_FILL_INSIDE, [this] { OnModeClick(); });
    onCommand(ID_USE_COLOR, [this] {
        // use_color_ has to be refreshed before enableColorControls, which looks at the member and
        // not at the box.
        OnModeClick();
        enableColorControls();
    });
    return true;
}

// Without colour (style 0) the fill settings have nothing to act on, so the opacity, channel and
// Replace What controls are disabled and the swatch is hidden.
void C3DBevelDlg::enableColorControls() {
    const bool on = use_color_ != 0;
    for (int id : {ID_FILL_INSIDE, ID_OPACITY_SLIDER, ID_OPACITY_EDIT, ID_HUE, ID_SATURATION, ID_BRIGHTNESS})
        enable(*this, id, on);
    if (opacitySlider()) opacitySlider()->EnableSlider(on);
    if (replaceCombo().combo()) {
        replaceCombo().EnableWindow(on);
    } else {
        enable(*this, ID_REPLACE_WHAT, on);
    }
    if (CColorSwatch* swatch = fillSwatch()) swatch->setVisible(on);
}

// Gives 0 without colour, 3 with the inside filled and 2 otherwise. If the template has no colour
// box, use_color_ keeps the value from the constructor. The operation is not touched until
// WriteBevel.
void C3DBevelDlg::OnModeClick() {
    fill_inside_ = checked(*this, ID_FILL_INSIDE) ? 1 : 0;
    if (control(ID_USE_COLOR)) use_color_ = checked(*this, ID_USE_COLOR) ? 1 : 0;
    mode_ = !use_color_ ? 0 : (fill_inside_ ? 3 : 2);
}

// Checks the light angle first, then the base's rows. The bevel is written only when everything
// has passed, so ok() needs no step of its own for it.
bool C3DBevelDlg::CheckBand() {
    if (light_edit_ && light_edit_->hasWindow()) {
        int value = light_;
        loading_ = true;
        const bool out = light_edit_->CheckRange(-179, 180, &value, true, nullptr);
        loading_ = false;
        light_ = value;
        if (out) return false;
    }
    if (!CBorderFillDlg::CheckBand()) return false;
    WriteBevel();
    return true;
}

void C3DBevelDlg::WriteBevel() {
    if (!bevel_) return;
    // Angles are compared in their shown form, so 270 in the operation equals -90 here. The widths
    // are not compared; if only they differ, WriteBand writes them.
    const bool differs = shownAngle(bevel_->viewLightAngle()) != shownAngle(light_) ||
                         bevel_->viewHighlightBrightness() != highlight_ || bevel_->viewShadowDarkness() != shadow_ ||
                         bevel_->viewBevelOpacity() != bevel_opacity_ || bevel_->viewStyle() != mode_;
    if (!differs) return;
    setChanged(true);
    ENGINE_ROUTINE;
    // Shadow comes before highlight in this call, the reverse of the comparison above; both are
    // plain numbers, so a swap would compile.
    bevel_->setBevelParameters(static_cast<float>(inner_), static_cast<float>(outer_), static_cast<float>(offset_),
                               static_cast<std::uint16_t>(soften_), fill_style_, static_cast<std::int16_t>(mode_),
                               static_cast<std::int16_t>(light_), static_cast<std::int16_t>(shadow_),
                               static_cast<std::int16_t>(highlight_), static_cast<std::int16_t>(bevel_opacity_));
    endCommandIfEngineFailed();
}

void C3DBevelDlg::ApplyBand() {
    // The bevel goes first, as it does on OK; the base then writes what is left of the band and
    // applies.
    WriteBevel();
    CBorderFillDlg::ApplyBand();
}

// ---------------------------------------------------------------------------
// C3DColumnDlg

C3DColumnDlg::C3DColumnDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, int template_id,
                           bool use_session_color)
    : CBorderFillDlg(op, parent, apply_allowed, template_id, use_session_color),
      column_(dynamic_cast<COLUMN_FILL_OP*>(op)) {
    // The band members are reused here: outer_ holds the light angle, inner_ the column angle and
    // offset_ the distance. The limits are changed to suit, and the negative minimum makes the
    // base's edits accept a sign.
    width_min_ = -179;
    width_max_ = 180;
    offset_min_ = 0;
    offset_max_ = 10;
    if (column_) {
        int light = 0, column = 0, distance = 0;
        column_->viewAngles(&light, &column, &distance);
        outer_ = shownAngle(light);
        inner_ = shownAngle(column);
        offset_ = distance;
        float fraction = 1.0f;
        column_->viewSideOpacity(&fraction);
        // Adding half a percent before cutting rounds to the nearest whole number: 0.29 gives 29.5
        // and so 29, where a float just below 0.29 could otherwise end as 28.
        side_percent_ = static_cast<int>((fraction + 0.005f) * 100.0f);
    }
    COLOR* side = column_ ? column_->viewSideColor() : nullptr;
    side_color_ = copyColour(side ? side : sessionColour(true, ColourFailure::Clear), ColourFailure::Clear);
}

// The body runs before the members are destroyed, so the link is gone by the time side_color_ is
// freed. The base destructor then does the same for the fill colour.
C3DColumnDlg::~C3DColumnDlg() {
    // A live operation borrows the side colour too.
    if (column_ && column_->viewSideColor() == side_color_.get())
        column_->setLinkAt(COLUMN_FILL_OP::SIDE_COLOR_LINK, nullptr);
}

bool C3DColumnDlg::initDialog() {
    if (!CBorderFillDlg::initDialog()) return false;
    if (control(ID_SIDE_COLOR)) {
        auto* swatch = new CColorSwatch;
        if (swatch->Attach(this, ID_SIDE_COLOR, true, !inPictureFile())) {
            side_swatch_ = swatch;
            swatch->SetColor(side_color_.get());
            onRelease(swatch, [this] { OnPickSideColor(); });
        } else {
            delete swatch;
        }
    }
    // The slider and its edit belong together; if the template lacks one of them, the percentage
    // keeps the value read from the operation.
    if (control(ID_SIDE_OPACITY_SLIDER) && control(ID_SIDE_OPACITY)) {
        side_edit_ = std::make_unique<CVLIntEdit>();
        if (!side_edit_->Attach(ID_SIDE_OPACITY, this, 0, 100, false, false)) return false;
        loading_ = true;
        side_edit_->SetValueText(QString::number(side_percent_).toUtf8().constData());
        loading_ = false;
        side_slider_ = new CValueSlider(this);
        if (side_slider_->Create(ID_SIDE_OPACITY_SLIDER, this, 100, 0, side_percent_, 0, false, true)) {
            side_slider_->SetBuddyEdit(ID_SIDE_OPACITY, 0);
        } else {
            delete side_slider_;
            side_slider_ = nullptr;
        }
        QObject::connect(side_edit_.get(), &QLineEdit::textChanged, this, [this] {
            if (loading_) return;
            platform::ui::runAbsorbingUserException([this] { OnSideOpacity(); });
        });
    }
    // From here on the operation points at the dialog's copy, even if the user never picks a
    // colour; the destructor undoes this.
    if (column_) {
        ENGINE_ROUTINE;
        column_->setSideColor(side_color_.get());
        endCommandIfEngineFailed();
    }
    return true;
}

void C3DColumnDlg::OnPickSideColor() {
    if (!side_swatch_) return;
    COLOR* chosen = side_swatch_->PickColor(side_color_.get(), nullptr);
    if (chosen) {
        // The same hand-over as for the fill colour: the operation gets the new copy before the
        // old one is freed.
        std::unique_ptr<COLOR> before = std::move(side_color_);
        side_color_ = copyColour(chosen, ColourFailure::Clear);
        if (column_) {
            ENGINE_ROUTINE;
            column_->setSideColor(side_color_.get());
            endCommandIfEngineFailed();
        }
        before.reset();
    }
    side_swatch_->SetColor(side_color_.get());
    UpdateParams();
}

void C3DColumnDlg::OnSideOpacity() {
    SyncEditValue(ID_SIDE_OPACITY, &side_percent_, 0, 100, &side_guard_, 1, side_slider_);
    // Written at once, unlike the angles: 35 becomes 0.35. The dialog counts as changed only when
    // the operation answers true.
    if (column_ && column_->setSideOpacity(static_cast<float>(side_percent_) * 0.01f)) setChanged(true);
}

// Replaces the base's version, so the base's ok() and ApplyBand write angles here instead of
// widths.
void C3DColumnDlg::WriteBand() {
    if (!column_) return;
    int light = 0, column = 0, distance = 0;
    column_->viewAngles(&light, &column, &distance);
    const bool differs = shownAngle(light) != shownAngle(outer_) || shownAngle(column) != shownAngle(inner_) ||
                         distance != offset_ || column_->viewSoftEdge() != soften_;
    if (!differs) return;
    setChanged(true);
    ENGINE_ROUTINE;
    // The order is light, column, distance, the same as viewAngles gives them; outer_ therefore
    // comes before inner_.
    column_->setAngles(outer_, inner_, offset_);
    endCommandIfEngineFailed();
}

}  // namespace app::effect_dialogs
