// The Color Change brush's option pane.
#include "app/dialogs/toolpanes/color_change_brush_options_dlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include <algorithm>
#include <string>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/color_change.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

// Distance in dialog units from the first column to the second. The K row is laid out this far
// right of the other channels, and placeKRow later shifts it by COLUMN_PIXELS, so the two
// distances have to agree.
constexpr int CC_COLUMN_UNITS = 155;

// An exclusive QButtonGroup won't let its checked button be unchecked, so exclusivity is lifted,
// every button cleared and exclusivity restored. A button without a group is cleared alone, and
// null does nothing.
void ccUncheckGroup(QAbstractButton* any) {
    if (!any) return;
    QButtonGroup* group = any->group();
    if (group) group->setExclusive(false);
    for (QAbstractButton* b : group ? group->buttons() : QList<QAbstractButton*>{any}) b->setChecked(false);
    if (group) group->setExclusive(true);
}

// Slider fill colours (0x00BBGGRR) of the first three channels by mode.
constexpr unsigned CC_FILLS[3][3] = {
    {0x0000FF, 0x00FF00, 0xFF0000},
    {0x000000, 0x404040, 0x404040},
    {0xFFFF00, 0xFF00FF, 0x00FFFF},
};

}  // namespace

// Built once, on the first call, and shared by every later pane. The constructor hands it to the
// base class.
const platform::ui::DialogTemplate& CColorChangeBrushOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{TEMPLATE_ID, "Color Change Brush Options", 301, 189, {}};
        auto& c = d.controls;
        c.push_back({-1, ControlKind::Text, "Color Mode:", {8, 6, 42, 8}, 0});
        c.push_back({ID_RGB, ControlKind::RadioButton, "&RGB", {52, 5, 34, 10}, 0});
        c.push_back({ID_HSB, ControlKind::RadioButton, "&HSB", {90, 5, 34, 10}, 0});
        c.push_back({ID_GROUP, ControlKind::GroupBox, "", {4, 20, 144, 142}, 0});
        c.push_back({ID_HEADING, ControlKind::Text, "Tolerance :", {10, 38, 60, 8}, 0});
        const char* names[4] = {"R", "G", "B", "K"};
        for (int k = 0; k < 4; ++k) {
            const bool kRow = k == 3;
            const int dx = kRow ? CC_COLUMN_UNITS : 0;
            // Channel rows are 27 units apart, giving y = 50, 77, 104 and 131. The K row keeps its
            // own y and differs only in dx, so a purely horizontal move brings it under the other
            // three.
            const int y = 50 + k * 27;
            const std::uint32_t hidden = kRow ? platform::ui::Hidden : 0u;
            c.push_back({ID_CHECK[k], ControlKind::CheckBox, "", {10 + dx, y, 10, 10}, hidden});
            c.push_back({ID_NAME[k], ControlKind::Text, names[k], {22 + dx, y + 1, 10, 8}, hidden});
            c.push_back({ID_EDIT[k], ControlKind::Edit, "", {34 + dx, y, 26, 12}, 0});
            c.push_back({ID_UNIT[k], ControlKind::Text, "%", {62 + dx, y + 2, 10, 8}, hidden});
            c.push_back({ID_SLIDER[k], ControlKind::Frame, "", {74 + dx, y + 1, 68, 9}, hidden});
            c.push_back({ID_ENDS[k][0], ControlKind::Text, "-", {74 + dx, y + 13, 6, 8}, hidden});
            c.push_back({ID_ENDS[k][1], ControlKind::Text, "0", {105 + dx, y + 13, 6, 8}, hidden});
            c.push_back({ID_ENDS[k][2], ControlKind::Text, "+", {136 + dx, y + 13, 6, 8}, hidden});
        }
        // Left edge of the brush column: 8 + 155 = 163. Its frame starts at 159 and is 140 wide,
        // so it ends at 299, just inside the 301 units of the pane.
        const int x2 = 8 + CC_COLUMN_UNITS;
        c.push_back({ID_TAB, ControlKind::Frame, "", {x2 - 4, 20, 140, 142}, 0});
        c.push_back({245, ControlKind::Text, "&Opacity:", {x2, 42, 34, 8}, 0});
        c.push_back({ID_OPACITY, ControlKind::Edit, "", {x2 + 36, 40, 22, 12}, 0});
        c.push_back({1052, ControlKind::Text, "%", {x2 + 60, 42, 8, 8}, 0});
        c.push_back({ID_OPACITY_SLIDER, ControlKind::Frame, "", {x2 + 70, 41, 62, 9}, 0});
        c.push_back({246, ControlKind::Text, "&Spacing:", {x2, 64, 34, 8}, 0});
        c.push_back({ID_SPACING, ControlKind::Edit, "", {x2 + 36, 62, 22, 12}, 0});
        c.push_back({1043, ControlKind::Text, "%", {x2 + 60, 64, 8, 8}, 0});
        c.push_back({ID_SPACING_SLIDER, ControlKind::Frame, "", {x2 + 70, 63, 62, 9}, 0});
        c.push_back({ID_BRUSH, ControlKind::PushButton, "", {x2 + 70, 82, 40, 40}, platform::ui::BitmapButton});
        c.push_back({platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 168, 50, 14}, platform::ui::Default});
        c.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 168, 50, 14}, 0});
        return paneButtons(d);
    }();
    return t;
}

// Only template controls are wired here. The edits don't exist until initDialog creates them, so
// their signals are connected there. The handlers aren't told which button fired; they read the
// state of the controls again.
CColorChangeBrushOptionsDlg::CColorChangeBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    for (int id : {ID_RGB, ID_HSB, 1021}) onCommand(id, [this] { onColorMode(); });
    for (int id : ID_CHECK) onCommand(id, [this] { onEnabled(); });
    onCommand(ID_BRUSH, [this] { OnBrush(); });
}

CColorChangeBrushOptionsDlg::~CColorChangeBrushOptionsDlg() = default;

void CColorChangeBrushOptionsDlg::CreatePane(QWidget* parent, const PanePlacement* placement) {
    CToolOptionsDlg::CreatePane(parent, placement);
}

// Order matters: the operation is read into the members, the edits are attached, writeData fills
// them, the sliders are created on the clamped values, and only then are the text signals
// connected. A repeated call returns at once, so controls and connections aren't made twice.
bool CColorChangeBrushOptionsDlg::initDialog() {
    if (opened_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    opened_ = true;
    // While this is set, onColorMode, onAmount, onEnabled and onNumbers return at once, so filling
    // the controls can't write half-loaded values into the operation.
    loading_ = true;
    backup_.reset();
    // Edit mode works on a recorded operation and waits for OK; tool mode works on the tool
    // manager's operation, which later channel and mode changes reach directly. If the cast fails,
    // op_ is null and the pane shows the values of a default COLOR_BRUSH_PARAMS.
    if (m_nEditFlag) {
        narrowToFirstColumn(this, 6, 2, 0);
        tabs_ = makePaneTabs(this, 2, [this](int index) { onTab(index); });
        hideGroupBoxesUnderTabs(this, tabs_, {ID_GROUP});
        op_ = dynamic_cast<COLOR_BRUSH_OP*>(GetEditedOp());
    } else {
        Collapse(true);
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        op_ = tools ? dynamic_cast<COLOR_BRUSH_OP*>(tools->viewColorBrushOp()) : nullptr;
        endCommandIfEngineFailed();
    }
    COLOR_BRUSH_PARAMS params;
    if (op_) {
        GEOM_INTERP* interp = nullptr;
        op_->viewParams(&interp, &params);
        brush_ = dynamic_cast<BRUSH*>(interp);
    }
    m_nModel = params.model;
    for (int k = 0; k < 4; ++k) {
        m_nAmount[k] = params.amounts[k];
        m_bEnabled[k] = params.enabled[k] ? 1 : 0;
    }
    // The opacity and spacing sliders and the backup exist only in edit mode with a real brush.
    // Code that uses them later has to allow for null.
    if (m_nEditFlag && op_ && brush_) {
        float opacity = 0.0f, spacing = 0.0f;
        op_->viewOpacity(&opacity);
        // The opening value is kept as a whole percent, because Apply compares it with the integer
        // read from the edit.
        m_nOpacity = opening_opacity_ = percentOf(opacity);
        opacity_slider_ = new CValueSlider(this);
        if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
            opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
        brush_->viewSpacing(spacing);
        m_nSpacing = opening_spacing_ = percentOf(spacing);
        spacing_slider_ = new CValueSlider(this);
        if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, m_nSpacing, 0, false, true))
            spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
        // The copy is taken before anything is changed and is owned by backup_. Apply compares the
        // edited operation with it to decide whether the stroke must be performed again.
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        op_->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        backup_.reset(copy);
        showBrushThumbnail(controlAs<QAbstractButton>(ID_BRUSH), brush_, nullptr, 0, 0);
    }
    // CMYK has no radio button in the template, so mode 2 shows as neither button checked. An
    // unknown model gives -1, which onColorMode handles like CMYK.
    m_nMode = m_nModel == MODEL_RGB ? 0 : m_nModel == MODEL_HSB ? 1 : m_nModel == MODEL_CMYK ? 2 : -1;
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    bool attached = spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false) &&
                    opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false);
    // The first channel takes its limits from firstMin() and firstMax(), the others from -100 to
    // 100. The loop stops at the first edit that fails to attach.
    for (int k = 0; k < 4 && attached; ++k) {
        edits_[k] = std::make_unique<CVLIntEdit>();
        attached = edits_[k]->Attach(ID_EDIT[k], this, k == 0 ? firstMin() : -100, k == 0 ? firstMax() : 100, true,
                                     false);
    }
    // Clears the loading guard and returns false in one statement.
    if (!attached) return loading_ = false;
    writeData();
    for (int k = 0; k < 4; ++k) {
        sliders_[k] = new CValueSlider(this);
        const int lo = k == 0 ? firstMin() : -100, hi = k == 0 ? firstMax() : 100;
        if (sliders_[k]->Create(ID_SLIDER[k], this, hi, lo, std::clamp(m_nAmount[k], lo, hi), 0, true, true))
            sliders_[k]->SetBuddyEdit(ID_EDIT[k], 0);
    }
    for (int k = 0; k < 3; ++k)
        sliders_[k]->m_nFillColor = CC_FILLS[m_nMode == 0 ? 0 : m_nMode == 1 ? 1 : 2][k];
    placeKRow();
    enableChannels();
    for (int k = 0; k < 4; ++k)
        QObject::connect(edits_[k].get(), &QLineEdit::textChanged, this, [this, k] { onAmount(k); });
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_OPACITY); });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_SPACING); });
    // The guard has to drop before onColorMode is called, or that call would return without
    // setting labels, units and ranges.
    loading_ = false;
    onColorMode();
    return true;
}

void CColorChangeBrushOptionsDlg::readData() {
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    // With neither button checked the mode stays 2 if it was 2, and otherwise becomes -1. This is
    // how a CMYK operation survives a read although no button stands for it.
    m_nMode = rgb && rgb->isChecked() ? 0 : hsb && hsb->isChecked() ? 1 : m_nMode == 2 ? 2 : -1;
    for (int k = 0; k < 4; ++k) {
        if (edits_[k]) m_nAmount[k] = edits_[k]->GetValue();
        if (auto* box = controlAs<QAbstractButton>(ID_CHECK[k])) m_bEnabled[k] = box->isChecked() ? 1 : 0;
    }
    if (opacity_edit_) m_nOpacity = opacity_edit_->GetValue();
    if (spacing_edit_) m_nSpacing = spacing_edit_->GetValue();
}

void CColorChangeBrushOptionsDlg::writeData() {
    // The previous state is restored at the end instead of being set to false, so a call from
    // initDialog leaves the guard up. Without the guard, each SetValueText could come back through
    // textChanged into onAmount or onNumbers.
    const bool was = loading_;
    loading_ = true;
    auto* rgb = controlAs<QAbstractButton>(ID_RGB);
    auto* hsb = controlAs<QAbstractButton>(ID_HSB);
    if (m_nMode == 0 && rgb) rgb->setChecked(true);
    else if (m_nMode == 1 && hsb) hsb->setChecked(true);
    else ccUncheckGroup(rgb ? rgb : hsb);
    for (int k = 0; k < 4; ++k) {
        if (edits_[k]) edits_[k]->SetValueText(std::to_string(m_nAmount[k]).c_str());
        if (auto* box = controlAs<QAbstractButton>(ID_CHECK[k])) box->setChecked(m_bEnabled[k] != 0);
    }
    if (opacity_edit_) opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    if (spacing_edit_) spacing_edit_->SetValueText(std::to_string(m_nSpacing).c_str());
    loading_ = was;
}

// Reads the controls first, so the new mode is known before labels, limits and model are derived
// from it, then writes the clamped amounts back.
void CColorChangeBrushOptionsDlg::onColorMode() {
    if (loading_) return;
    readData();
    const char* names[3][3] = {{"R", "G", "B"}, {"H", "S", "B"}, {"C", "M", "Y"}};
    const char* units[3][3] = {{"", "", ""}, {"", "%", "%"}, {"%", "%", "%"}};
    const int row = m_nMode == 0 ? 0 : m_nMode == 1 ? 1 : 2;
    m_nModel = row == 0 ? MODEL_RGB : row == 1 ? MODEL_HSB : MODEL_CMYK;
    for (int k = 0; k < 3; ++k) {
        if (auto* label = controlAs<QLabel>(ID_NAME[k])) label->setText(QString::fromLatin1(names[row][k]));
        if (auto* unit = controlAs<QLabel>(ID_UNIT[k])) unit->setText(QString::fromLatin1(units[row][k]));
    }
    if (row == 2) {
        if (auto* label = controlAs<QLabel>(ID_NAME[3])) label->setText(QStringLiteral("K"));
        if (auto* unit = controlAs<QLabel>(ID_UNIT[3])) unit->setText(QStringLiteral("%"));
    }
    // K is clamped only in the CMYK row; in RGB and HSB its amount is left as it was.
    const int channels = row == 2 ? 4 : 3;
    for (int k = 0; k < channels; ++k) {
        const int lo = k == 0 ? firstMin() : -100, hi = k == 0 ? firstMax() : 100;
        // The new mode may have narrower limits. A second-channel amount of 130, for example,
        // becomes 100 before it reaches the slider.
        m_nAmount[k] = std::clamp(m_nAmount[k], lo, hi);
        if (sliders_[k]) sliders_[k]->SetRange(hi, lo, m_nAmount[k]);
        if (k < 3 && sliders_[k]) sliders_[k]->m_nFillColor = CC_FILLS[row][k];
    }
    // The edit gets its new limits before writeData puts the clamped amount into it.
    if (edits_[0]) edits_[0]->SetRange(firstMin(), firstMax());
    writeData();
    // In edit mode the model is held in m_nModel until Apply writes it.
    if (!m_nEditFlag && op_) op_->setColorModel(m_nModel);
    placeKRow();
    update();
}

// A control's own x position tells which column it is in, so repeated calls don't shift it twice.
// One at COLUMN_PIXELS + 20 moves to 20 for CMYK; the next call finds 20 and leaves it there.
void CColorChangeBrushOptionsDlg::placeKRow() {
    const bool in = m_nMode != 0 && m_nMode != 1;
    for (int id : {ID_SLIDER[3], ID_NAME[3], ID_EDIT[3], ID_UNIT[3], ID_CHECK[3], ID_ENDS[3][0], ID_ENDS[3][1],
                   ID_ENDS[3][2]}) {
        QWidget* w = control(id);
        if (!w) continue;
        if (in && w->x() > COLUMN_PIXELS) w->move(w->x() - COLUMN_PIXELS, w->y());
        else if (!in && w->x() < COLUMN_PIXELS) w->move(w->x() + COLUMN_PIXELS, w->y());
    }
}

// The check box itself stays enabled, so that a channel switched off can be switched on again.
void CColorChangeBrushOptionsDlg::enableChannels() {
    for (int k = 0; k < 4; ++k) {
        const bool on = m_bEnabled[k] != 0;
        if (sliders_[k]) sliders_[k]->EnableSlider(on);
        if (QWidget* edit = control(ID_EDIT[k])) edit->setEnabled(on);
        if (QWidget* name = control(ID_NAME[k])) name->setEnabled(on);
    }
}

// Brings the amount into range, storing it in m_nAmount and passing the slider along. Only with
// m_nEditFlag at zero does it go on to the operation, a condition Apply makes use of.
void CColorChangeBrushOptionsDlg::onAmount(int k) {
    if (loading_ || !edits_[k] || !edits_[k]->hasWindow()) return;
    const int lo = k == 0 ? firstMin() : -100, hi = k == 0 ? firstMax() : 100;
    edits_[k]->ClampToRange(lo, hi, &m_nAmount[k], false, sliders_[k]);
    if (m_nEditFlag || !op_) return;
    const auto amount = static_cast<std::int16_t>(m_nAmount[k]);
    const Boolean on = m_bEnabled[k] ? TRUE : FALSE;
    switch (k) {
        case 0: op_->setChannel1(amount, on); break;
        case 1: op_->setChannel2(amount, on); break;
        case 2: op_->setChannel3(amount, on); break;
        default: op_->setChannel4(amount, on); break;
    }
}

// The operation takes a channel's on flag together with its amount, so after a check box changes
// the amounts are sent again through onAmount.
void CColorChangeBrushOptionsDlg::onEnabled() {
    if (loading_) return;
    readData();
    for (int k = 0; k < 4; ++k) onAmount(k);
    enableChannels();
}

// Only the members are updated here; the operation and its brush receive opacity and spacing in
// Apply.
void CColorChangeBrushOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow())
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, opacity_slider_);
    else if (id == ID_SPACING && spacing_edit_ && spacing_edit_->hasWindow())
        spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, spacing_slider_);
}

// The two groups get opposite flags, so they trade places on each tab change. A control missing
// from both lists would stay put on either tab, so a new one must be added to its group.
void CColorChangeBrushOptionsDlg::onTab(int index) {
    const bool channels_in = index == 0;
    std::initializer_list<int> channel_group = {
        1079, 1081, 1083, 1091, 1087, 1041, 1039, 1040, 1044, 1118, 1119, 1120, 1123, 1034, 1032, 1031, 1033,
        1088, 1089, 1090, 1093, 1048, 1035, 1042, 1049, 1036, 1045, 1050, 1037, 1046, 1051, 1038, 1047};
    std::initializer_list<int> brush_group = {1069, 1060, 1071, 246, 1043, 1068, 1009, 245, 1052};
    shiftGroup(this, channel_group, 0, !channels_in);
    shiftGroup(this, brush_group, 0, channels_in);
}

// The choice is read from this pane's own members, not from the dialog object. Here it changes
// just the thumbnail; setBrush waits for Apply.
void CColorChangeBrushOptionsDlg::OnBrush() {
    CBrushChangeDlg dialog(brush_, this);
    dialog.runModal();
    if (m_bBrushChanged && m_bBrushChosen)
        showBrushThumbnail(controlAs<QAbstractButton>(ID_BRUSH), brush_, m_pBrushPreview, m_nBrushPreviewWidth,
                           m_nBrushPreviewHeight);
}

// In tool mode there is nothing to commit, so OK closes the pane the same way as Cancel. In edit
// mode all numbers are checked before anything is written.
void CColorChangeBrushOptionsDlg::ok() {
    if (!m_nEditFlag) {
        CToolOptionsDlg::cancel();
        return;
    }
    struct Check {
        CVLIntEdit* edit;
        int lo, hi;
        int* value;
        CValueSlider* slider;
    };
    const Check checks[] = {
        {edits_[0].get(), firstMin(), firstMax(), &m_nAmount[0], sliders_[0]},
        {edits_[1].get(), -100, 100, &m_nAmount[1], sliders_[1]},
        {edits_[2].get(), -100, 100, &m_nAmount[2], sliders_[2]},
        {edits_[3].get(), -100, 100, &m_nAmount[3], sliders_[3]},
        {opacity_edit_.get(), 0, 100, &m_nOpacity, opacity_slider_},
        {spacing_edit_.get(), 0, 100, &m_nSpacing, spacing_slider_},
    };
    // The first field for which CheckRange returns true stops OK and leaves the pane open. Edits
    // without a window are skipped.
    for (const Check& c : checks)
        if (c.edit && c.edit->hasWindow() && c.edit->CheckRange(c.lo, c.hi, c.value, true, c.slider)) return;
    platform::ui::Dialog::ok();
    Apply(true);
}

// In edit mode the handlers keep channel and mode changes in members, so Apply(false) has nothing
// to undo and merely drops the backup.
void CColorChangeBrushOptionsDlg::cancel() {
    if (!m_nEditFlag) {
        CToolOptionsDlg::cancel();
        return;
    }
    platform::ui::Dialog::cancel();
    Apply(false);
}

void CColorChangeBrushOptionsDlg::Apply(bool accept) {
    if (accept && op_) {
        readData();
        op_->setColorModel(m_nModel);
        // onAmount skips the operation while the edit flag is set. Clearing it for this loop lets
        // the same code write all four channels, and it must be put back straight after, since the
        // flag also selects the mode elsewhere.
        const int flag = m_nEditFlag;
        m_nEditFlag = 0;
        for (int k = 0; k < 4; ++k) onAmount(k);
        m_nEditFlag = flag;
        if (m_bBrushChosen) {
            op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
            endCommandIfEngineFailed();
            // The stroke's bounding box depends on the brush, so it is recomputed once the new one
            // is set.
            op_->updateStrokeBBox();
        }
        // The brush is fetched again because setBrush may have replaced the one held in brush_.
        // Spacing belongs to the brush and opacity to the operation; 35 percent is written as
        // 0.35.
        GEOM_INTERP* interp = nullptr;
        COLOR_BRUSH_PARAMS params;
        op_->viewParams(&interp, &params);
        if (auto* brush = dynamic_cast<BRUSH*>(interp)) {
            brush->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
            op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
        }
        // Compared after all writes, so an amount moved from 20 to 30 and back to 20 counts as
        // unchanged and the stroke isn't performed again. Without a backup the result is false and
        // the stroke is always reapplied.
        const bool same = backup_ && op_->isEquivalent(backup_.get()) && m_nSpacing == opening_spacing_ &&
                          m_nOpacity == opening_opacity_ && !m_bBrushChosen;
        if (!same) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    }
    // Released on accept and cancel alike, since the comparison is needed only once.
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
