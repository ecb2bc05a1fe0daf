// The Sharpen & Blur, Smudge and Water brush panes.
#include "app/dialogs/toolpanes/stroke_brush_options_dlgs.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <algorithm>
#include <string>

#include "app/controls/control_messages.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/smudge_op.h"
#include "engine/paint/water_op.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;

// The brush group every template of the three holds, percent label ids as
// given.
std::vector<ControlTemplate> brushGroup(int opacity_percent_id) {
    // The controls sit below each pane's own ones: the group box runs from y 92 to 164, and OK and
    // Cancel follow at 170. The id of the percent sign beside the opacity is a parameter because
    // the templates differ there, 1052 for Sharpen & Blur and 1041 for Smudge and Water.
    return {
        {-1, ControlKind::GroupBox, "", {4, 92, 143, 72}, 0},
        {245, ControlKind::Text, "&Opacity:", {10, 104, 32, 8}, 0},
        {CBrushOptionsPane::ID_OPACITY, ControlKind::Edit, "", {44, 102, 22, 12}, 0},
        {CBrushOptionsPane::ID_OPACITY_SLIDER, ControlKind::Frame, "", {68, 103, 62, 9}, 0},
        {opacity_percent_id, ControlKind::Text, "%", {134, 104, 10, 8}, 0},
        {246, ControlKind::Text, "&Spacing:", {10, 122, 32, 8}, 0},
        {CBrushOptionsPane::ID_SPACING, ControlKind::Edit, "", {44, 120, 22, 12}, 0},
        {1069, ControlKind::Frame, "", {68, 121, 62, 9}, 0},
        {1042, ControlKind::Text, "%", {134, 122, 10, 8}, 0},
        {CBrushOptionsPane::ID_BRUSH, ControlKind::PushButton, "", {10, 136, 19, 19}, platform::ui::BitmapButton},
        {platform::ui::ID_OK, ControlKind::PushButton, "OK", {44, 170, 48, 14}, platform::ui::Default},
        {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {96, 170, 48, 14}, 0},
    };
}

platform::ui::DialogTemplate paneOf(int id, const char* caption, std::vector<ControlTemplate> own,
                                    int opacity_percent_id) {
    // The pane's own controls come first in the list and the shared brush group is appended after
    // them, so the own rectangles must stay above y 92 to keep clear of the group box.
    platform::ui::DialogTemplate t{id, caption, 151, 189, std::move(own)};
    // The vector returned by brushGroup lives until the loop ends and nobody else holds it, so its
    // entries can be moved out instead of copied.
    for (ControlTemplate& c : brushGroup(opacity_percent_id)) t.controls.push_back(std::move(c));
    return CToolOptionsDlg::paneButtons(std::move(t));
}

// Null comes back for a null operation, for one that is not a GRAPHIST_GI_OP and for a brush of
// another type, so callers can pass an unchecked operation but must expect no brush. The pointer
// is borrowed and must not be deleted.
BRUSH* brushOf(BRED_OP* op) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    return graphist ? dynamic_cast<BRUSH*>(graphist->viewBrush()) : nullptr;
}

// An operation that is null or not brushed reads as 1.0, full opacity, because the local keeps its
// starting value when the cast fails.
float opacityOf(BRED_OP* op) {
    float opacity = 1.0f;
    if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op)) graphist->viewOpacity(&opacity);
    return opacity;
}

// Without a brush the spacing reads as 0, so the result of brushOf can be passed in unchecked.
float spacingOf(BRUSH* brush) {
    float spacing = 0.0f;
    if (brush) brush->viewSpacing(spacing);
    return spacing;
}

// The engine hands the copy out through a raw pointer; wrapping it makes the pane its owner, and
// resetting backup_ frees it. The result is null for a null operation or when no copy was
// delivered, so users of a backup test it first.
std::unique_ptr<BRED_OP> duplicateOf(BRED_OP* op) {
    if (!op) return nullptr;
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op->duplicate(nullptr, &copy, &is_new);
    endCommandIfEngineFailed();
    return std::unique_ptr<BRED_OP>(copy);
}

TOOL_MANAGER* toolManager() { return theSession ? theSession->viewToolManager() : nullptr; }

// A control that is missing or is no button counts as not checked, which lets the callers chain
// their tests and fall back to the value they already had.
bool isChecked(const platform::ui::Dialog* dialog, int id) {
    auto* button = dialog->controlAs<QAbstractButton>(id);
    return button && button->isChecked();
}

// The brush, opacity and spacing written back into a brushed operation
// (a percent as it opened leaves the stored value alone).
void writeBrushGroup(CBrushOptionsPane& pane, BRED_OP* op) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    if (!graphist) return;
    // The brush goes in before the percentages, and brushOf reads it again afterwards, so the
    // spacing reaches the brush the operation holds now and not the one found when the pane
    // opened.
    if (pane.m_bBrushChosen) {
        graphist->setBrush(pane.m_nChosenSlot, pane.m_nChosenFamily, pane.m_nChosenRow);
        endCommandIfEngineFailed();
    }
    pane.WriteOpacity(graphist);
    pane.WriteSpacing(brushOf(op));
}

}  // namespace

// Follows nested stroke effects down to the first operation of another kind: a stroke that carries
// a stroke that carries water yields the water operation. The result is null when the argument is
// null or no stroke effect itself, or when the chain ends empty. The limit of 64 steps ends the
// walk even if the chain loops back on itself.
BRED_OP* carriedEffectOf(BRED_OP* stroke) {
    BRED_OP* inner = stroke;
    for (int depth = 0; inner && inner->viewKind() == STROKE_EFFECT_OP::KIND && depth < 64; ++depth)
        inner = inner->viewEffectOp();
    return inner == stroke ? nullptr : inner;
}

// ---------------------------------------------------------------------------
// Sharpen & Blur

const platform::ui::DialogTemplate& CSharpenBlurOptionsDlg::paneTemplate() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid for every pane made from it.
    static const platform::ui::DialogTemplate t = paneOf(TEMPLATE_ID, "Sharpen & Blur Brush Options",
                                                         {
                                                             {ID_SHARPEN, ControlKind::RadioButton, "Sh&arpen", {10, 8, 50, 10}, 0},
                                                             {ID_BLUR, ControlKind::RadioButton, "&Blur", {70, 8, 50, 10}, 0},
                                                             {-1, ControlKind::Text, "Radius:", {10, 26, 40, 8}, 0},
                                                             {-1, ControlKind::GroupBox, "", {4, 36, 143, 28}, 0},
                                                             {ID_ONE_PIXEL, ControlKind::RadioButton, "&1 Pixel", {12, 46, 54, 10}, 0},
                                                             {ID_TWO_PIXELS, ControlKind::RadioButton, "&2 Pixels", {72, 46, 60, 10}, 0},
                                                         },
                                                         1052);
    return t;
}

CSharpenBlurOptionsDlg::CSharpenBlurOptionsDlg(int edit_flag, QWidget* parent)
    : CBrushOptionsPane(paneTemplate(), edit_flag, parent) {
    // One handler serves all four buttons. It reads the state of both pairs instead of the id
    // clicked, so kind and radius are always stored together.
    for (int id : {ID_SHARPEN, ID_BLUR, ID_ONE_PIXEL, ID_TWO_PIXELS}) onCommand(id, [this] { onRadiusOrKind(); });
}

CSharpenBlurOptionsDlg::~CSharpenBlurOptionsDlg() = default;

bool CSharpenBlurOptionsDlg::initDialog() {
    // Opening sets the index from the radius, so an index that is no longer negative marks a pane
    // already set up. A second call must not run on, since it would replace the backup and the
    // opening values with edited ones.
    if (m_nRadiusIndex >= 0) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    m_bLoading = true;
    backup_.reset();
    if (m_nEditFlag) {
        HideCollapseButton();
        op_ = GetEditedOp();
        const bool sharpen = op_ && op_->viewKind() == SHARPEN_OP::KIND;
        m_nKindIndex = sharpen ? 0 : 1;
        // An existing operation keeps its kind while it is edited: op_ stays the same object, so
        // the radio of the other kind is disabled.
        if (QWidget* other = control(sharpen ? ID_BLUR : ID_SHARPEN)) other->setEnabled(false);
    } else {
        Collapse(false);
        TOOL_MANAGER* tools = toolManager();
        const bool blur = tools && tools->viewBlurMode() != 0;
        // In tool mode op_ points to the tool manager's own blur or sharpen operation, so whatever
        // is written to it takes effect for the tool at once.
        op_ = tools ? (blur ? tools->viewBlurOp() : tools->viewSharpenOp()) : nullptr;
        m_nKindIndex = blur ? 1 : 0;
    }
    GEOM_INTERP* interp = nullptr;
    std::int32_t radius = 0;
    if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(op_)) sharpen->viewRadius(&interp, &radius);
    else if (auto* blur = dynamic_cast<BLUR_OP*>(op_)) blur->viewRadius(&interp, &radius);
    // Maps the stored radius to the two radios: 0 and 1 give index 0 (1 Pixel), 2 gives index 1,
    // and 3 gives 2, which the next line lowers to 1. The unmapped radius is kept in
    // opening_radius_, so a stored 3 can be put back as 3.
    m_nRadiusIndex = radius == 0 ? 0 : radius - 1;
    if (m_nRadiusIndex > 1) m_nRadiusIndex = 1;
    opening_radius_index_ = m_nRadiusIndex;
    opening_radius_ = radius;
    m_nOpacity = PercentOf(opacityOf(op_));
    if (m_nEditFlag) {
        backup_ = duplicateOf(op_);
        m_pBrush = brushOf(op_);
        m_nSpacing = PercentOf(spacingOf(m_pBrush));
        m_nOpeningSpacing = m_nSpacing;
        m_nOpeningOpacity = m_nOpacity;
        // Clears the loading flag and returns false in one statement, so a failed opening does not
        // leave the handlers blocked.
        if (!AttachBrushGroup(ID_SPACING_SLIDER)) return m_bLoading = false;
        // OK checks the spacing only: an opacity typed out of range stays
        // clamped silently, also when the focus leaves it.
        m_opacityEdit->m_bNoValidate = 1;
        ShowBrushThumbnail();
        ShowPercents();
    }
    // Must run while m_bLoading is still set: a command raised by checking a button would
    // otherwise reach onRadiusOrKind and write the radius just read.
    showRadios();
    m_bLoading = false;
    return true;
}

void CSharpenBlurOptionsDlg::showRadios() {
    if (auto* b = controlAs<QAbstractButton>(m_nKindIndex == 0 ? ID_SHARPEN : ID_BLUR)) b->setChecked(true);
    if (auto* b = controlAs<QAbstractButton>(m_nRadiusIndex == 0 ? ID_ONE_PIXEL : ID_TWO_PIXELS)) b->setChecked(true);
}

// Does nothing for a null operation or one of another type, since both casts then fail.
void CSharpenBlurOptionsDlg::writeRadius(BRED_OP* op, int radius) {
    if (auto* blur = dynamic_cast<BLUR_OP*>(op)) blur->setRadius(radius);
    else if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(op)) sharpen->setRadius(radius);
}

void CSharpenBlurOptionsDlg::onRadiusOrKind() {
    if (m_bLoading) return;
    // If neither button of a pair is checked, the previous index stays.
    m_nKindIndex = isChecked(this, ID_SHARPEN) ? 0 : isChecked(this, ID_BLUR) ? 1 : m_nKindIndex;
    m_nRadiusIndex = isChecked(this, ID_ONE_PIXEL) ? 0 : isChecked(this, ID_TWO_PIXELS) ? 1 : m_nRadiusIndex;
    m_bModified = true;
    const int radius = m_nRadiusIndex != 0 ? 2 : 1;
    if (m_nEditFlag) {
        // The edited operation gets the radius at once, before OK, and this is why Apply(false)
        // has to write the opening radius back.
        writeRadius(op_, radius);
        return;
    }
    TOOL_MANAGER* tools = toolManager();
    if (!tools) return;
    tools->setBlurMode(static_cast<std::int16_t>(m_nKindIndex));
    endCommandIfEngineFailed();
    // The mode has just changed, so op_ must follow it before the radius is written. The radius
    // shown moves along with the kind: with 2 Pixels checked, a click on Blur stores 2 in the blur
    // operation, whatever it held before.
    op_ = m_nKindIndex == 1 ? tools->viewBlurOp() : tools->viewSharpenOp();
    writeRadius(op_, radius);
}

// Any typing marks the pane modified, even when it ends at the opening value; Apply compares the
// values before it performs the operation again.
void CSharpenBlurOptionsDlg::OnPercentTyped(int id) {
    // Both values clamped whichever was typed.
    ClampTyped(m_opacityEdit.get(), 0, 100, &m_nOpacity, m_pOpacitySlider);
    ClampTyped(m_spacingEdit.get(), 0, 100, &m_nSpacing, m_pSpacingSlider);
    (void)id;
    m_bModified = true;
}

void CSharpenBlurOptionsDlg::OnBrush() {
    CBrushOptionsPane::OnBrush();
    if (m_bBrushChanged) m_bModified = true;
}

// In tool mode the radios have already stored everything, so OK just closes. In edit mode a
// spacing that fails its check keeps the pane open with nothing applied.
void CSharpenBlurOptionsDlg::ok() {
    if (!m_nEditFlag) {
        platform::ui::Dialog::ok();
        return;
    }
    if (CheckSpacing()) return;
    Apply(true);
    platform::ui::Dialog::ok();
}

void CSharpenBlurOptionsDlg::Apply(bool accept) {
    if (accept && m_bModified && op_) {
        auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op_);
        if (graphist && m_bBrushChosen) {
            graphist->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
            endCommandIfEngineFailed();
        }
        WriteSpacing(brushOf(op_));
        // One difference from the opening state is enough to perform the operation again, and a
        // missing backup counts as one. An opacity taken from 80 to 60 and back to 80, with
        // nothing else touched, sets m_bModified but gives no difference here.
        const bool changed = !backup_ || !op_->isEquivalent(backup_.get()) || m_nSpacing != m_nOpeningSpacing ||
                             m_nOpacity != m_nOpeningOpacity || m_nRadiusIndex != opening_radius_index_ ||
                             m_bBrushChosen;
        if (changed) {
            WriteOpacity(graphist);
            app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
        }
    } else if (!accept && m_nEditFlag && op_ && m_nRadiusIndex != opening_radius_index_) {
        // The radius the radios wrote at once goes back as it opened.
        writeRadius(op_, opening_radius_);
    }
    backup_.reset();
}

// ---------------------------------------------------------------------------
// Smudge

const platform::ui::DialogTemplate& CSmudgeOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t =
        paneOf(TEMPLATE_ID, "Smudge Brush Options",
               {{ID_NO_OPTIONS, ControlKind::Text, "No options.", {10, 20, 100, 8}, 0}}, 1041);
    return t;
}

CSmudgeOptionsDlg::CSmudgeOptionsDlg(int edit_flag, QWidget* parent)
    : CBrushOptionsPane(paneTemplate(), edit_flag, parent) {}

CSmudgeOptionsDlg::~CSmudgeOptionsDlg() = default;

bool CSmudgeOptionsDlg::initDialog() {
    // In edit mode the opacity edit exists once the brush group is attached; tool mode returns
    // before that step, so there the open state has to tell a repeated call.
    if (m_opacityEdit || (IsOpen() && !m_nEditFlag)) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    backup_.reset();
    if (!m_nEditFlag) {
        Collapse(false);
        return true;
    }
    m_bLoading = true;
    HideCollapseButton();
    // Moves the "No options." text beyond the lower right corner of the pane, out of sight,
    // because in edit mode the brush group offers options after all.
    if (QWidget* label = control(ID_NO_OPTIONS)) label->setGeometry(width() + 5, height() + 5, 10, 10);
    op_ = dynamic_cast<STROKE_EFFECT_OP*>(GetEditedOp());
    // op_ is the stroke, which holds brush, opacity and spacing; effect_ is what the stroke
    // carries. Both are null if the edited operation is no stroke effect, and the helpers below
    // accept that.
    effect_ = carriedEffectOf(op_);
    m_pBrush = brushOf(op_);
    if (effect_) backup_ = duplicateOf(effect_);
    m_nOpacity = m_nOpeningOpacity = PercentOf(opacityOf(op_));
    m_nSpacing = m_nOpeningSpacing = PercentOf(spacingOf(m_pBrush));
    if (!AttachBrushGroup(ID_SPACING_SLIDER)) return m_bLoading = false;
    ShowPercents();
    ShowBrushThumbnail();
    m_bLoading = false;
    return true;
}

// Compares with the opening percentages, so typing the opening value alone leaves the pane
// unmodified and OK then changes nothing. The flag is not cleared here.
void CSmudgeOptionsDlg::OnPercentTyped(int id) {
    if (id == ID_OPACITY && m_nOpacity != m_nOpeningOpacity) m_bModified = true;
    if (id == ID_SPACING && m_nSpacing != m_nOpeningSpacing) m_bModified = true;
}

void CSmudgeOptionsDlg::OnBrush() {
    CBrushOptionsPane::OnBrush();
    if (m_bBrushChanged) m_bModified = true;
}

void CSmudgeOptionsDlg::ok() {
    // The checks stop at the first that fails, so a bad opacity is dealt with before the spacing
    // is looked at, and the pane stays open.
    if (m_nEditFlag && (CheckOpacity() || CheckSpacing())) return;
    platform::ui::Dialog::ok();
    if (m_nEditFlag) Apply(true);
}

void CSmudgeOptionsDlg::Apply(bool accept) {
    if (accept && m_bModified && op_) {
        writeBrushGroup(*this, op_);
        // Once a value was typed that differed from the opening one, OK
        // performs the stroke again, also when it was typed back.
        app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    }
    backup_.reset();
}

// ---------------------------------------------------------------------------
// Water

const platform::ui::DialogTemplate& CWaterBrushOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneOf(TEMPLATE_ID, "Water Brush Options",
                                                         {
                                                             {1062, ControlKind::Text, "&Mixture:", {10, 22, 32, 8}, 0},
                                                             {ID_MIXTURE, ControlKind::Edit, "", {44, 20, 22, 12}, 0},
                                                             {ID_MIXTURE_SLIDER, ControlKind::Frame, "", {68, 21, 62, 9}, 0},
                                                             {-1, ControlKind::Text, "%", {134, 22, 10, 8}, 0},
                                                         },
                                                         1041);
    return t;
}

CWaterBrushOptionsDlg::CWaterBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CBrushOptionsPane(paneTemplate(), edit_flag, parent) {}

CWaterBrushOptionsDlg::~CWaterBrushOptionsDlg() = default;

bool CWaterBrushOptionsDlg::initDialog() {
    // The mixture edit is made in both modes, so its presence is enough to recognise a repeated
    // call.
    if (mixture_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    m_bLoading = true;
    m_pBrush = nullptr;
    backup_.reset();
    if (m_nEditFlag) {
        op_ = dynamic_cast<STROKE_EFFECT_OP*>(GetEditedOp());
    } else {
        TOOL_MANAGER* tools = toolManager();
        // Tool mode works on the tool manager's second stroke effect; without a session, or with
        // another type in that place, op_ is null and the pane opens on default values.
        op_ = tools ? dynamic_cast<STROKE_EFFECT_OP*>(tools->viewToolOp(TOOL_OP::STROKE_EFFECT_2)) : nullptr;
    }
    effect_ = dynamic_cast<WATER_OP*>(carriedEffectOf(op_));
    const float mixture = effect_ ? effect_->viewMixture() : 0.0f;
    float spacing = 0.0f;
    if (m_nEditFlag) {
        if (effect_) backup_ = duplicateOf(effect_);
        m_pBrush = brushOf(op_);
        spacing = spacingOf(m_pBrush);
    } else if (effect_) {
        std::int32_t user = 0;
        effect_->viewUserSpacing(&user);
        // The user spacing is a whole percentage and is turned into a fraction, 25 into 0.25, so
        // that both modes pass through the same PercentOf call below.
        spacing = static_cast<float>(user) * 0.01f;
    }
    m_nMixture = PercentOf(mixture);
    m_nOpacity = PercentOf(opacityOf(op_));
    m_nSpacing = PercentOf(spacing);
    if (m_nEditFlag) {
        HideCollapseButton();
        ShowBrushThumbnail();
    } else {
        Collapse(false);
    }
    mixture_edit_ = std::make_unique<CVLIntEdit>();
    if (!mixture_edit_->Attach(ID_MIXTURE, this, 0, 100, false, false)) return m_bLoading = false;
    mixture_slider_ = new CValueSlider(this);
    if (mixture_slider_->Create(ID_MIXTURE_SLIDER, this, 100, 0, m_nMixture, 0, false, true))
        mixture_slider_->SetBuddyEdit(ID_MIXTURE, 0);
    if (!AttachBrushGroup(ID_SPACING_SLIDER)) return m_bLoading = false;
    m_nOpeningOpacity = m_nOpacity;
    m_nOpeningSpacing = m_nSpacing;
    mixture_edit_->SetValueText(std::to_string(m_nMixture).c_str());
    ShowPercents();
    // Connected after the first text is set, so filling the edit does not count as typing.
    QObject::connect(mixture_edit_.get(), &QLineEdit::textChanged, this, [this] { onMixtureTyped(); });
    // The loading flag is raised while the edits are refilled; without it the new mixture text
    // would run onMixtureTyped and move the slider again. In tool mode the mixture is stored right
    // here, 40 as 0.40, while in edit mode it waits for Apply.
    onMessage(::controls::MSG_CONTROL_COMMAND, [this](std::intptr_t id, std::intptr_t) {
        // A slider released: the three values from the thumbs.
        if (id != ID_MIXTURE_SLIDER && id != ID_OPACITY_SLIDER && id != ID_SPACING_SLIDER) return std::intptr_t{0};
        m_nMixture = mixture_slider_ ? mixture_slider_->GetPos() : m_nMixture;
        m_nOpacity = m_pOpacitySlider ? m_pOpacitySlider->GetPos() : m_nOpacity;
        m_nSpacing = m_pSpacingSlider ? m_pSpacingSlider->GetPos() : m_nSpacing;
        // The values to the edits (the thumbs stay).
        m_bLoading = true;
        if (mixture_edit_) mixture_edit_->SetValueText(std::to_string(m_nMixture).c_str());
        ShowPercentTexts();
        m_bLoading = false;
        if (!m_nEditFlag && effect_) effect_->setMixture(static_cast<float>(std::min(m_nMixture, 100)) * 0.01f);
        return std::intptr_t{0};
    });
    m_bLoading = false;
    return true;
}

// Tool mode stores each typed mixture immediately. In edit mode the operation stays untouched
// until OK, so cancelling has no mixture to restore.
void CWaterBrushOptionsDlg::onMixtureTyped() {
    if (m_bLoading) return;
    ClampTyped(mixture_edit_.get(), 0, 100, &m_nMixture, mixture_slider_);
    if (!m_nEditFlag && effect_) effect_->setMixture(static_cast<float>(std::min(m_nMixture, 100)) * 0.01f);
}

void CWaterBrushOptionsDlg::ok() {
    if (!m_nEditFlag) {
        platform::ui::Dialog::ok();
        return;
    }
    if (CheckOpacity() || CheckSpacing()) return;
    // A true result means the mixture was rejected, so the pane stays open. The window test skips
    // the check when the edit has no window to read from.
    if (mixture_edit_ && mixture_edit_->hasWindow() &&
        mixture_edit_->CheckRange(0, 100, &m_nMixture, true, mixture_slider_))
        return;
    platform::ui::Dialog::ok();
    Apply(true);
}

void CWaterBrushOptionsDlg::Apply(bool accept) {
    if (accept && op_) {
        // The mixture must be written before the comparison below, since isEquivalent sets the
        // live effect against its copy from the opening.
        if (effect_) effect_->setMixture(static_cast<float>(m_nMixture) * 0.01f);
        writeBrushGroup(*this, op_);
        // The backup covers the carried effect and not the stroke around it, so opacity, spacing
        // and brush are compared on their own. With no effect or no backup the result is false and
        // the stroke is performed again.
        const bool same = effect_ && backup_ && effect_->isEquivalent(backup_.get()) &&
                          m_nOpacity == m_nOpeningOpacity && m_nSpacing == m_nOpeningSpacing && !m_bBrushChosen;
        if (!same) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    }
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
