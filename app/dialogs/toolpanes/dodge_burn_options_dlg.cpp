// The Dodge & Burn brush's option pane.
#include "app/dialogs/toolpanes/dodge_burn_options_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>
#include <string>

#include "app/controls/disable_item_combo.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/shade_range_slider.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/lenses/lens_editor.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/geometry/brushes/brush.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;

// Edits the zone thresholds, the three intensity levels, the opacity, the spacing and the brush of
// a brighten or darken operation. initDialog() copies the operation into the m_n fields and keeps
// a duplicate; from then on the handlers move values between fields, edits and sliders, with
// loading_ stopping the pane's own writes from coming back as user input. The fields reach the
// operation only in Apply(true), after ok() has checked the edits, and the lens editor performs it
// again only if something differs from the opening state. Cancel just drops the duplicate.
constexpr int DB_COLUMN_UNITS = 155;

struct DbPreset {
    int highlight, midtone, shadow;
};
// Rows follow the combo's first three items, so a combo index is also a row index. Each row
// favours its own zone with 40 against 20.
constexpr DbPreset DB_PRESETS[3] = {{40, 20, 20}, {20, 40, 20}, {20, 20, 40}};

// The zones and brush of either kind (shown amounts).
void dbViewZones(BRED_OP* op, BRIGHTEN_ZONES* zones, GEOM_INTERP** interp) {
    // The amount only fills the out parameter; callers want the zones and the brush. A null
    // operation, or one of neither class, leaves both outputs as the caller set them, so
    // initDialog() fills in defaults first.
    std::int16_t amount = 0;
    if (auto* dodge = dynamic_cast<BRIGHTEN_OP*>(op)) {
        dodge->viewZones(zones);
        dodge->viewBrightness(interp, &amount);
    } else if (auto* burn = dynamic_cast<DARKEN_OP*>(op)) {
        burn->viewZones(zones);
        burn->viewDarkness(interp, &amount);
    }
}

// A template because the brighten and darken operations are handled through their own types, with
// setters of the same names. The values are narrowed to 16 bits, which holds the 0..255 thresholds
// and the percentages.
template <class OP>
void dbWriteZones(OP* op, int highlight, int midtone, int shadow, int low, int high) {
    op->setHighlightLevel(static_cast<std::int16_t>(highlight));
    op->setMidtoneLevel(static_cast<std::int16_t>(midtone));
    op->setShadowLevel(static_cast<std::int16_t>(shadow));
    op->setShadowThreshold(static_cast<std::int16_t>(low));
    op->setHighlightThreshold(static_cast<std::int16_t>(high));
}

}  // namespace

const platform::ui::DialogTemplate& CDodgeBurnOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{TEMPLATE_ID, "Dodge & Burn Brush Options", 301, 189, {}};
        auto& c = d.controls;
        c.push_back({ID_DODGE, ControlKind::RadioButton, "Dod&ge", {8, 5, 38, 10}, 0});
        c.push_back({ID_BURN, ControlKind::RadioButton, "&Burn", {48, 5, 34, 10}, 0});
        c.push_back({ID_PRESET, ControlKind::ComboBox, "", {86, 4, 60, 60}, 0});
        c.push_back({1086, ControlKind::GroupBox, "", {4, 20, 144, 142}, 0});
        c.push_back({1118, ControlKind::GroupBox, "", {4 + DB_COLUMN_UNITS, 20, 138, 142}, 0});
        c.push_back({1104, ControlKind::Text, "Set Zones:", {10, 38, 50, 8}, 0});
        c.push_back({ID_ZONES, ControlKind::Frame, "", {14, 52, 126, 9}, 0});
        c.push_back({ID_BAR, ControlKind::Frame, "", {14, 66, 126, 8}, 0});
        c.push_back({ID_LOW, ControlKind::Edit, "", {10, 78, 26, 12}, 0});
        c.push_back({ID_DEFAULT, ControlKind::PushButton, "&Default", {50, 77, 50, 14}, 0});
        c.push_back({ID_HIGH, ControlKind::Edit, "", {114, 78, 26, 12}, 0});
        c.push_back({1114, ControlKind::Text, "Intensity:", {10, 96, 50, 8}, 0});
        const struct {
            int label;
            const char* text;
            int edit, slider, unit;
        } rows[3] = {{1105, "&Highlight:", ID_HIGHLIGHT, ID_HIGHLIGHT_SLIDER, 1039},
                     {1106, "&Midtone:", ID_MIDTONE, ID_MIDTONE_SLIDER, 1040},
                     {1107, "Shado&w:", ID_SHADOW, ID_SHADOW_SLIDER, 1041}};
        for (int i = 0; i < 3; ++i) {
            const int y = 108 + i * 18;
            c.push_back({rows[i].label, ControlKind::Text, rows[i].text, {10, y + 2, 36, 8}, 0});
            c.push_back({rows[i].edit, ControlKind::Edit, "", {48, y, 22, 12}, 0});
            c.push_back({rows[i].unit, ControlKind::Text, "%", {72, y + 2, 8, 8}, 0});
            c.push_back({rows[i].slider, ControlKind::Frame, "", {82, y + 1, 58, 9}, 0});
        }
        // The second column starts 155 units to the right of the first: x2 is 163, and the tab
        // frame at 159 covers the same rectangle as group box 1118.
        const int x2 = 8 + DB_COLUMN_UNITS;
        c.push_back({ID_TAB, ControlKind::Frame, "", {x2 - 4, 20, 138, 142}, 0});
        c.push_back({245, ControlKind::Text, "&Opacity:", {x2, 42, 34, 8}, 0});
        c.push_back({ID_OPACITY, ControlKind::Edit, "", {x2 + 36, 40, 22, 12}, 0});
        c.push_back({1052, ControlKind::Text, "%", {x2 + 60, 42, 8, 8}, 0});
        c.push_back({ID_OPACITY_SLIDER, ControlKind::Frame, "", {x2 + 70, 41, 62, 9}, 0});
        c.push_back({246, ControlKind::Text, "&Spacing", {x2, 64, 34, 8}, 0});
        c.push_back({ID_SPACING, ControlKind::Edit, "", {x2 + 36, 62, 22, 12}, 0});
        c.push_back({1043, ControlKind::Text, "%", {x2 + 60, 64, 8, 8}, 0});
        c.push_back({ID_SPACING_SLIDER, ControlKind::Frame, "", {x2 + 70, 63, 62, 9}, 0});
        c.push_back({ID_BRUSH, ControlKind::PushButton, "", {x2, 84, 40, 40}, platform::ui::BitmapButton});
        c.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 168, 50, 14}, platform::ui::Default});
        c.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 168, 50, 14}, 0});
        return paneButtons(d);
    }();
    return t;
}

// Needs an exact match of all three levels: 20, 40, 20 gives 1, while 20, 41, 20 gives
// PRESET_CUSTOM.
int CDodgeBurnOptionsDlg::presetOf(int highlight, int midtone, int shadow) {
    for (int i = 0; i < 3; ++i)
        if (DB_PRESETS[i].highlight == highlight && DB_PRESETS[i].midtone == midtone && DB_PRESETS[i].shadow == shadow)
            return i;
    return PRESET_CUSTOM;
}

CDodgeBurnOptionsDlg::CDodgeBurnOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    // The kind is fixed: a click on the checked radio changes nothing.
    onCommand(ID_DODGE, [] {});
    onCommand(ID_BURN, [] {});
    onCommand(ID_DEFAULT, [this] { onDefault(); });
    onCommand(ID_BRUSH, [this] { OnBrush(); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_PRESET, [this] { onPreset(); });
}

CDodgeBurnOptionsDlg::~CDodgeBurnOptionsDlg() = default;

CValueSlider* CDodgeBurnOptionsDlg::amountSlider(int id) const noexcept {
    switch (id) {
        case ID_HIGHLIGHT: return highlight_slider_;
        case ID_MIDTONE: return midtone_slider_;
        case ID_SHADOW: return shadow_slider_;
        case ID_OPACITY: return opacity_slider_;
        case ID_SPACING: return spacing_slider_;
        default: return nullptr;
    }
}

// Asks the operation afresh instead of returning brush_, so that Apply() gets the brush in place
// after setBrush(). The result is null if there is no operation or its GEOM_INTERP is not a BRUSH.
void CDodgeBurnOptionsDlg::viewBrushOf(BRUSH** brush) const {
    BRIGHTEN_ZONES zones;
    GEOM_INTERP* interp = nullptr;
    dbViewZones(op_, &zones, &interp);
    *brush = dynamic_cast<BRUSH*>(interp);
}

bool CDodgeBurnOptionsDlg::initDialog() {
    if (opened_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    opened_ = true;
    loading_ = true;
    backup_.reset();
    brush_ = nullptr;
    narrowToFirstColumn(this, 6, 2, 0);
    tabs_ = makePaneTabs(this, 2, [this](int index) { onTab(index); });
    hideGroupBoxesUnderTabs(this, tabs_, {1086, 1118});
    op_ = GetEditedOp();
    kind_ = op_ ? op_->viewKind() : 0;
    // The kind cannot be switched here, so the radio of the other kind is disabled. Any kind but
    // KIND_BURN counts as Dodge.
    if (QWidget* other = control(kind_ == KIND_BURN ? ID_DODGE : ID_BURN)) other->setEnabled(false);
    if (op_) {
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        // The duplicate is the state at opening, owned by backup_; Apply() compares against it to
        // see whether the operation has to be performed again.
        op_->duplicate(nullptr, &copy, &is_new);
        backup_.reset(copy);
    }
    BRIGHTEN_ZONES zones;
    // These values show only if dbViewZones() is skipped or finds neither kind of operation.
    zones.shadow_threshold = 25;
    zones.highlight_threshold = 75;
    zones.shadow_level = zones.midtone_level = zones.highlight_level = 33;
    GEOM_INTERP* interp = nullptr;
    if (op_) dbViewZones(op_, &zones, &interp);
    brush_ = dynamic_cast<BRUSH*>(interp);
    m_nKind = kind_ == KIND_BURN ? 1 : 0;
    m_nLow = zones.shadow_threshold;
    m_nHigh = zones.highlight_threshold;
    m_nShadow = zones.shadow_level;
    m_nMidtone = zones.midtone_level;
    m_nHighlight = zones.highlight_level;
    float opacity = 1.0f;
    if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op_)) graphist->viewOpacity(&opacity);
    opening_opacity_ = opacity;
    m_nOpacity = percentOf(opacity);
    if (brush_) {
        brush_->viewSpacing(opening_spacing_);
        m_nSpacing = percentOf(opening_spacing_);
        showBrushThumbnail(controlAs<QAbstractButton>(ID_BRUSH), brush_, nullptr, 0, 0);
    }
    low_edit_ = std::make_unique<CVLIntEdit>();
    high_edit_ = std::make_unique<CVLIntEdit>();
    highlight_edit_ = std::make_unique<CVLIntEdit>();
    midtone_edit_ = std::make_unique<CVLIntEdit>();
    shadow_edit_ = std::make_unique<CVLIntEdit>();
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    // Each threshold edit takes the other threshold as its limit, which keeps low at or below
    // high. A failed Attach ends the loading state and returns false in the same expression.
    if (!low_edit_->Attach(ID_LOW, this, 0, m_nHigh, false, false) ||
        !high_edit_->Attach(ID_HIGH, this, m_nLow, 255, false, false))
        return loading_ = false;
    zones_ = new app::dialogs::CShadeRangeSlider(this);
    if (!zones_->Attach(this, ID_ZONES, ID_BAR, ID_LOW, ID_HIGH)) return loading_ = false;
    if (!highlight_edit_->Attach(ID_HIGHLIGHT, this, 0, 100, false, false) ||
        !midtone_edit_->Attach(ID_MIDTONE, this, 0, 100, false, false) ||
        !shadow_edit_->Attach(ID_SHADOW, this, 0, 100, false, false) ||
        !opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return loading_ = false;
    zones_->SetRange(255, 0, m_nLow, m_nHigh);
    zones_->setMovedHandler([this] { onZonesMoved(); });
    const struct {
        CValueSlider** slider;
        int id, edit, value;
    } sliders[5] = {{&highlight_slider_, ID_HIGHLIGHT_SLIDER, ID_HIGHLIGHT, m_nHighlight},
                    {&midtone_slider_, ID_MIDTONE_SLIDER, ID_MIDTONE, m_nMidtone},
                    {&shadow_slider_, ID_SHADOW_SLIDER, ID_SHADOW, m_nShadow},
                    {&spacing_slider_, ID_SPACING_SLIDER, ID_SPACING, m_nSpacing},
                    {&opacity_slider_, ID_OPACITY_SLIDER, ID_OPACITY, m_nOpacity}};
    for (const auto& s : sliders) {
        *s.slider = new CValueSlider(this);
        // The maximum comes before the minimum here. Only the slider's start is clamped: a stored
        // level of 120 puts it at 100 while the field keeps 120, and ok() later tests the edit
        // against 0..100.
        if ((*s.slider)->Create(static_cast<unsigned>(s.id), this, 100, 0, std::clamp(s.value, 0, 100), 0, false, true))
            (*s.slider)->SetBuddyEdit(static_cast<unsigned>(s.edit), 0);
    }
    m_nPreset = presetOf(m_nHighlight, m_nMidtone, m_nShadow);
    preset_ = std::make_unique<CDisableItemCombo>();
    if (auto* combo = controlAs<QComboBox>(ID_PRESET)) {
        // Items must stay in the order of DB_PRESETS, since onPreset() indexes that table with the
        // combo's position. The last item has no row there and serves levels that match no preset.
        combo->addItems({QStringLiteral("Highlight"), QStringLiteral("Midtone"), QStringLiteral("Shadow"),
                         QString(QChar(CDisableItemCombo::MARKER)) + QStringLiteral("Custom    ")});
    }
    preset_->SubclassDlgItem(ID_PRESET, this);
    // Fills the controls before the textChanged connections are made, so the opening values are
    // not treated as typing.
    writeData();
    for (int id : {ID_HIGHLIGHT, ID_MIDTONE, ID_SHADOW})
        QObject::connect(controlAs<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] { onAmount(id); });
    for (int id : {ID_LOW, ID_HIGH})
        QObject::connect(controlAs<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] { onBound(id); });
    for (int id : {ID_OPACITY, ID_SPACING})
        QObject::connect(controlAs<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] { onNumbers(id); });
    loading_ = false;
    return true;
}

// Takes the edits' values without a range check of its own, so ok() calls it only after its
// checks. Edits not created yet leave their fields alone.
void CDodgeBurnOptionsDlg::readData() {
    if (low_edit_) m_nLow = low_edit_->GetValue();
    if (high_edit_) m_nHigh = high_edit_->GetValue();
    if (highlight_edit_) m_nHighlight = highlight_edit_->GetValue();
    if (midtone_edit_) m_nMidtone = midtone_edit_->GetValue();
    if (shadow_edit_) m_nShadow = shadow_edit_->GetValue();
    if (opacity_edit_) m_nOpacity = opacity_edit_->GetValue();
    if (spacing_edit_) m_nSpacing = spacing_edit_->GetValue();
    if (auto* combo = controlAs<QComboBox>(ID_PRESET)) m_nPreset = combo->currentIndex();
}

void CDodgeBurnOptionsDlg::writeData() {
    // The previous value is restored rather than false, because initDialog() calls this with
    // loading_ already set and needs it to stay set.
    const bool was = loading_;
    loading_ = true;
    const auto put = [](CVLIntEdit* edit, int value) {
        if (edit) edit->SetValueText(std::to_string(value).c_str());
    };
    put(low_edit_.get(), m_nLow);
    put(high_edit_.get(), m_nHigh);
    put(highlight_edit_.get(), m_nHighlight);
    put(midtone_edit_.get(), m_nMidtone);
    put(shadow_edit_.get(), m_nShadow);
    put(opacity_edit_.get(), m_nOpacity);
    put(spacing_edit_.get(), m_nSpacing);
    if (auto* combo = controlAs<QComboBox>(ID_PRESET)) combo->setCurrentIndex(m_nPreset);
    if (auto* dodge = controlAs<QAbstractButton>(m_nKind == 1 ? ID_BURN : ID_DODGE)) dodge->setChecked(true);
    // During a drag the slider is the source of the thresholds, so they are not pushed back into
    // it. SetValues() gets local copies, so nothing written through those pointers reaches the
    // fields.
    if (zones_ && !zones_->dragState()) {
        int low = m_nLow, high = m_nHigh;
        zones_->SetValues(&low, &high);
    }
    loading_ = was;
}

// Needed after a preset or the default button: writeData() fills the edits under loading_, so
// onAmount() returns before it could move the sliders.
void CDodgeBurnOptionsDlg::moveAmountSliders() {
    if (highlight_slider_) highlight_slider_->SetPos(m_nHighlight);
    if (midtone_slider_) midtone_slider_->SetPos(m_nMidtone);
    if (shadow_slider_) shadow_slider_->SetPos(m_nShadow);
}

void CDodgeBurnOptionsDlg::onAmount(int id) {
    if (loading_) return;
    CVLIntEdit* edit = id == ID_HIGHLIGHT ? highlight_edit_.get() : id == ID_MIDTONE ? midtone_edit_.get() : shadow_edit_.get();
    int* value = id == ID_HIGHLIGHT ? &m_nHighlight : id == ID_MIDTONE ? &m_nMidtone : &m_nShadow;
    if (edit && edit->hasWindow()) edit->ClampToRange(0, 100, value, false, amountSlider(id));
    // Typing can both leave and reach a preset: from 40, 20, 20 a highlight of 41 gives
    // PRESET_CUSTOM, and going back to 40 selects index 0 again. loading_ is set around the combo
    // change so that onPreset() does not answer it by rewriting the edits while the user types.
    m_nPreset = presetOf(m_nHighlight, m_nMidtone, m_nShadow);
    if (auto* combo = controlAs<QComboBox>(ID_PRESET)) {
        const bool was = loading_;
        loading_ = true;
        combo->setCurrentIndex(m_nPreset);
        loading_ = was;
    }
}

void CDodgeBurnOptionsDlg::onBound(int id) {
    if (loading_ || !low_edit_ || !high_edit_ || !zones_) return;
    // The limit follows the other threshold: with m_nHigh at 180 the low edit is clamped to
    // 0..180, and with m_nLow at 80 the high edit to 80..255.
    if (id == ID_LOW) low_edit_->ClampToRange(0, std::min(m_nHigh, 255), &m_nLow, false, nullptr);
    else high_edit_->ClampToRange(std::min(m_nLow, 255), 255, &m_nHigh, false, nullptr);
    if (!zones_->dragState()) {
        int low = std::min(m_nLow, m_nHigh), high = m_nHigh;
        zones_->SetValues(&low, &high);
    }
}

void CDodgeBurnOptionsDlg::onZonesMoved() {
    if (loading_ || !zones_) return;
    m_nLow = zones_->GetLow();
    m_nHigh = zones_->GetHigh();
}

void CDodgeBurnOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow())
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, opacity_slider_);
    else if (id == ID_SPACING && spacing_edit_ && spacing_edit_->hasWindow())
        spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, spacing_slider_);
}

void CDodgeBurnOptionsDlg::onPreset() {
    if (loading_) return;
    // Picks up the new combo index and also whatever stands in the other edits, which writeData()
    // below would otherwise overwrite with older field values. Custom, or the -1 of an empty
    // selection, changes no level.
    readData();
    if (m_nPreset >= 0 && m_nPreset < 3) {
        m_nHighlight = DB_PRESETS[m_nPreset].highlight;
        m_nMidtone = DB_PRESETS[m_nPreset].midtone;
        m_nShadow = DB_PRESETS[m_nPreset].shadow;
        moveAmountSliders();
    }
    writeData();
}

void CDodgeBurnOptionsDlg::onDefault() {
    // Keeps the opacity and spacing typed so far; the rest is replaced, with levels 40, 20, 20 and
    // thresholds 80 and 180.
    readData();
    m_nPreset = 0;
    m_nHighlight = DB_PRESETS[0].highlight;
    m_nMidtone = DB_PRESETS[0].midtone;
    m_nShadow = DB_PRESETS[0].shadow;
    m_nLow = 80;
    m_nHigh = 180;
    moveAmountSliders();
    writeData();
    update();
}

// Each page has its own list of control ids, and the flag is true for the list that does not
// belong to the chosen page. A control missing from both lists is not affected by a tab change.
void CDodgeBurnOptionsDlg::onTab(int index) {
    std::initializer_list<int> zone_group = {1086, 1117, 1116, 1104, 1115, 1114, 1105, 1106, 1107, 1108,
                                             1109, 1110, 1111, 1112, 1113, 1041, 1039, 1040, 1234, 1235};
    std::initializer_list<int> brush_group = {1069, 1060, 1071, 246, 1043, 1068, 1009, 245, 1052};
    shiftGroup(this, zone_group, 0, index != 0);
    shiftGroup(this, brush_group, 0, index == 0);
}

void CDodgeBurnOptionsDlg::OnBrush() {
    CBrushChangeDlg dialog(brush_, this);
    dialog.runModal();
    // The choice comes back through the pane's own brush fields and is only previewed on the
    // button here; Apply() passes it to the operation.
    if (m_bBrushChanged && m_bBrushChosen)
        showBrushThumbnail(controlAs<QAbstractButton>(ID_BRUSH), brush_, m_pBrushPreview, m_nBrushPreviewWidth,
                           m_nBrushPreviewHeight);
}

void CDodgeBurnOptionsDlg::ok() {
    const int low_max = std::min(m_nHigh, 255);
    const int high_min = std::clamp(m_nLow, 0, 255);
    const struct {
        CVLIntEdit* edit;
        int lo, hi;
        int* value;
        CValueSlider* slider;
    } checks[] = {
        {low_edit_.get(), 0, low_max, &m_nLow, nullptr},
        {high_edit_.get(), high_min, 255, &m_nHigh, nullptr},
        {highlight_edit_.get(), 0, 100, &m_nHighlight, highlight_slider_},
        {midtone_edit_.get(), 0, 100, &m_nMidtone, midtone_slider_},
        {shadow_edit_.get(), 0, 100, &m_nShadow, shadow_slider_},
        {opacity_edit_.get(), 0, 100, &m_nOpacity, opacity_slider_},
        {spacing_edit_.get(), 0, 100, &m_nSpacing, spacing_slider_},
    };
    // A true result from CheckRange() stops at that edit and leaves the pane open, before anything
    // is written to the operation.
    for (const auto& c : checks)
        if (c.edit && c.edit->hasWindow() && c.edit->CheckRange(c.lo, c.hi, c.value, true, c.slider)) return;
    readData();
    platform::ui::Dialog::ok();
    Apply(true);
}

void CDodgeBurnOptionsDlg::cancel() {
    platform::ui::Dialog::cancel();
    Apply(false);
}

void CDodgeBurnOptionsDlg::Apply(bool accept) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op_);
    if (accept && graphist) {
        if (auto* dodge = dynamic_cast<BRIGHTEN_OP*>(op_))
            dbWriteZones(dodge, m_nHighlight, m_nMidtone, m_nShadow, m_nLow, m_nHigh);
        else if (auto* burn = dynamic_cast<DARKEN_OP*>(op_))
            dbWriteZones(burn, m_nHighlight, m_nMidtone, m_nShadow, m_nLow, m_nHigh);
        if (m_bBrushChosen) {
            // The brush is replaced before the spacing is written, because spacing belongs to the
            // brush: viewBrushOf() below has to find the new one, or the value would go to the old
            // brush.
            graphist->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
            graphist->updateStrokeBBox();
        }
        BRUSH* brush = nullptr;
        viewBrushOf(&brush);
        graphist->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
        if (brush) brush->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
        // Spacing and opacity are compared as whole percentages, the form the edits show, besides
        // the equivalence test. With spacing opened at 25 and left there, nothing else changed and
        // no brush chosen, the operation is not performed again; a spacing of 26 alone is enough
        // to cause it.
        const bool same = backup_ && op_->isEquivalent(backup_.get()) && percentOf(opening_spacing_) == m_nSpacing &&
                          percentOf(opening_opacity_) == m_nOpacity && !m_bBrushChosen;
        if (!same) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    }
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
