// The Neon brush's option pane.
#include "app/dialogs/toolpanes/neon_brush_options_dlg.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>

#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/paint/neon_brush_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/dialog_template.h"

namespace app::dialogs::toolpanes {

namespace {

using platform::ui::ControlKind;

// Runs an option pane that edits a recorded neon stroke: two colours, two brushes, opacity and
// spacing. Opening the pane reads the operation into swatches, edits and sliders and keeps copies
// of the opening state. Colour and brush picks are written straight into the operation, while the
// two numbers wait in members until the pane is accepted. Both ways of closing pass through Apply,
// which either writes the numbers and performs a changed stroke again or puts the opening state
// back. The loading flag keeps the number handler quiet while the controls are being filled.
std::unique_ptr<COLOR> nbCopyOf(COLOR* colour) {
    COLOR* copy = nullptr;
    if (colour) colour->duplicate(&copy);
    endCommandIfEngineFailed();
    return std::unique_ptr<COLOR>(copy);
}

}  // namespace

const platform::ui::DialogTemplate& CNeonBrushOptionsDlg::paneTemplate() {
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Neon Brush Options",
        151,
        189,
        {
            {-1, ControlKind::Text, "Tube:", {8, 10, 24, 8}, 0},
            {ID_TUBE_BRUSH, ControlKind::PushButton, "", {34, 4, 40, 40}, platform::ui::BitmapButton},
            {ID_TUBE_SWATCH, ControlKind::Frame, "", {82, 16, 24, 14}, 0},
            {-1, ControlKind::Text, "Glow:", {8, 58, 24, 8}, 0},
            {ID_GLOW_BRUSH, ControlKind::PushButton, "", {34, 50, 40, 40}, platform::ui::BitmapButton},
            {ID_GLOW_SWATCH, ControlKind::Frame, "", {82, 62, 24, 14}, 0},
            {245, ControlKind::Text, "&Opacity:", {8, 104, 32, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {42, 102, 22, 12}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Frame, "", {66, 103, 62, 9}, 0},
            {1041, ControlKind::Text, "%", {130, 104, 10, 8}, 0},
            {246, ControlKind::Text, "&Spacing:", {8, 126, 32, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {42, 124, 22, 12}, 0},
            {ID_SPACING_SLIDER, ControlKind::Frame, "", {66, 125, 62, 9}, 0},
            {1042, ControlKind::Text, "%", {130, 126, 10, 8}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 166, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 166, 50, 14}, 0},
        },
    });
    return t;
}

// Only the brush buttons are wired as commands here. The swatches are frames in the template, and
// their clicks come in through eventFilter.
CNeonBrushOptionsDlg::CNeonBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    onCommand(ID_TUBE_BRUSH, [this] { OnBrush(true); });
    onCommand(ID_GLOW_BRUSH, [this] { OnBrush(false); });
}

CNeonBrushOptionsDlg::~CNeonBrushOptionsDlg() = default;

// A second call returns at once. opened_ is set only after the base class has succeeded, so a
// failed base start can be tried again.
bool CNeonBrushOptionsDlg::initDialog() {
    if (opened_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    opened_ = true;
    loading_ = true;
    HideCollapseButton();
    // The cast gives null when there is no edited operation or it is of another kind. The pane
    // then shows opacity 0 and spacing 25, and the handlers that would write to the operation
    // return early.
    op_ = dynamic_cast<NEON_BRUSH_OP*>(GetEditedOp());
    tube_swatch_ = std::make_unique<CColorSwatch>();
    glow_swatch_ = std::make_unique<CColorSwatch>();
    if (tube_swatch_->Attach(this, ID_TUBE_SWATCH, false, false)) tube_swatch_->installEventFilter(this);
    if (glow_swatch_->Attach(this, ID_GLOW_SWATCH, true, false)) glow_swatch_->installEventFilter(this);
    float opacity = 0.0f, spacing = 0.25f;
    COLOR* glow = nullptr;
    COLOR* tube = nullptr;
    if (op_) {
        // opening_ receives six bytes, which restoreOpening reads as the glow brush in 0 to 2 and
        // the tube brush in 3 to 5. The two colour pointers are only viewed, so copies are taken
        // for the later comparison and restore.
        op_->viewNeonParams(&opacity, &spacing, opening_, &glow, &tube);
        tube_copy_ = nbCopyOf(tube);
        glow_copy_ = nbCopyOf(glow);
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        // Apply compares the edited operation with this duplicate to decide whether the stroke has
        // to be performed again.
        op_->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        backup_.reset(copy);
    }
    tube_swatch_->SetColor(tube);
    glow_swatch_->SetColor(glow);
    // The opening percents are kept as whole numbers, so Apply compares them with the edited ones
    // without any rounding of floats.
    m_nOpacity = opening_opacity_ = truncatedPercentOf(opacity);
    m_nSpacing = opening_spacing_ = truncatedPercentOf(spacing);
    if (op_) {
        showBrushThumbnail(controlAs<QAbstractButton>(ID_GLOW_BRUSH), dynamic_cast<BRUSH*>(op_->viewGlowBrush()),
                           nullptr, 0, 0);
        showBrushThumbnail(controlAs<QAbstractButton>(ID_TUBE_BRUSH), dynamic_cast<BRUSH*>(op_->viewTubeBrush()),
                           nullptr, 0, 0);
    }
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return loading_ = false;
    opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    spacing_edit_->SetValueText(std::to_string(m_nSpacing).c_str());
    opacity_slider_ = new CValueSlider(this);
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    spacing_slider_ = new CValueSlider(this);
    if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, m_nSpacing, 0, false, true))
        spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
    // The edits are connected after their opening text is set, and loading_ is still on, so
    // filling them does not mark the pane as modified.
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(); });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(); });
    loading_ = false;
    return true;
}

// A mouse press on either swatch opens the colour pick and is consumed. Other events, and presses
// on other objects, go on to the base class.
bool CNeonBrushOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched &&
        (watched == tube_swatch_.get() || watched == glow_swatch_.get())) {
        const bool tube = watched == tube_swatch_.get();
        platform::ui::runAbsorbingUserException([this, tube] { OnPickColor(tube); });
        return true;
    }
    return CToolOptionsDlg::eventFilter(watched, event);
}

// modified_ is set before the dialog opens, so a cancelled pick counts as a change too; Apply's
// comparison then decides whether anything really differs. The clicked swatch runs the dialog and
// the other one is its partner.
void CNeonBrushOptionsDlg::OnPickColor(bool tube) {
    if (!op_) return;
    modified_ = true;
    COLOR* tube_now = op_->viewTubeColor();
    COLOR* glow_now = op_->viewGlowColor();
    CColorSwatch* picker = tube ? tube_swatch_.get() : glow_swatch_.get();
    CColorSwatch* partner = tube ? glow_swatch_.get() : tube_swatch_.get();
    // The swatch starts from the operation's colours, so that a cancelled
    // pick answers them unchanged.
    if (picker->ownColor()) picker->ownColor()->setColor(tube ? tube_now : glow_now);
    if (picker->otherColor()) picker->otherColor()->setColor(tube ? glow_now : tube_now);
    COLOR* own = picker->PickColor(tube ? tube_now : glow_now, tube ? glow_now : tube_now);
    COLOR* other = picker->otherColor();
    if (!own || !other) return;
    partner->SetColor(other);
    // TRUE addresses the tube and FALSE the glow. The own and other colours are swapped according
    // to the clicked swatch: after a click on the glow swatch, other is the tube colour.
    op_->setNeonColor(tube ? own : other, TRUE);
    endCommandIfEngineFailed();
    op_->setNeonColor(tube ? other : own, FALSE);
    endCommandIfEngineFailed();
    // Both swatches are filled from the operation again, so they show what it now holds.
    tube_swatch_->SetColor(op_->viewTubeColor());
    glow_swatch_->SetColor(op_->viewGlowColor());
}

// Files the choice under tube or glow according to brush_being_changed_, which OnBrush must have
// set before its dialog runs.
void CNeonBrushOptionsDlg::SetBrushChoice(bool chosen, std::uint8_t slot, std::uint8_t family, std::uint8_t row) {
    CToolOptionsDlg::SetBrushChoice(chosen, slot, family, row);
    Choice& c = brush_being_changed_ ? tube_choice_ : glow_choice_;
    c.chosen = chosen;
    c.slot = slot;
    c.family = family;
    c.row = row;
}

// Uses the same selector as SetBrushChoice. Only the pointer to the preview is kept, and this
// class does not release it.
void CNeonBrushOptionsDlg::SetBrushThumbnail(int width, int height, PIX_STORE* store) {
    CToolOptionsDlg::SetBrushThumbnail(width, height, store);
    Choice& c = brush_being_changed_ ? tube_choice_ : glow_choice_;
    c.width = width;
    c.height = height;
    c.preview = store;
}

// Changes what the tube swatch shows and leaves the operation alone. A null colour, or a call
// before the swatch exists, does nothing.
void CNeonBrushOptionsDlg::SetFillColor(COLOR* colour) {
    if (tube_swatch_ && colour) tube_swatch_->SetColor(colour);
}

void CNeonBrushOptionsDlg::OnBrush(bool tube) {
    if (!op_) return;
    brush_being_changed_ = tube ? 1 : 0;
    // Cleared so that a change from an earlier run is not taken for this one. The chosen mark in
    // the Choice survives between runs, so it could not tell them apart by itself.
    m_bBrushChanged = false;
    BRUSH* brush = dynamic_cast<BRUSH*>(tube ? op_->viewTubeBrush() : op_->viewGlowBrush());
    {
        CBrushChangeDlg dialog(brush, this);
        dialog.runModal();
    }
    const Choice& c = tube ? tube_choice_ : glow_choice_;
    if (!m_bBrushChanged || !c.chosen) return;
    modified_ = true;
    if (tube) op_->setTubeBrush(c.slot, c.family, c.row);
    else op_->setGlowBrush(c.slot, c.family, c.row);
    endCommandIfEngineFailed();
    // The brush is asked for again, because the pointer taken before the dialog may no longer be
    // the operation's brush after the setter.
    showBrushThumbnail(controlAs<QAbstractButton>(tube ? ID_TUBE_BRUSH : ID_GLOW_BRUSH),
                       dynamic_cast<BRUSH*>(tube ? op_->viewTubeBrush() : op_->viewGlowBrush()), c.preview, c.width,
                       c.height);
}

// Takes both numbers from the edits and moves the slider whose number differs from before, spacing
// first. Text that reads as the same number moves no slider but still sets modified_.
void CNeonBrushOptionsDlg::onNumbers() {
    if (loading_ || !opacity_slider_ || !spacing_slider_) return;
    const int opacity = m_nOpacity, spacing = m_nSpacing;
    m_nOpacity = opacity_edit_->GetValue();
    m_nSpacing = spacing_edit_->GetValue();
    modified_ = true;
    if (m_nSpacing != spacing) spacing_slider_->SetPos(m_nSpacing);
    else if (m_nOpacity != opacity) opacity_slider_->SetPos(m_nOpacity);
}

// A true answer from CheckRange stops the close. Opacity is checked first, so with both numbers
// out of range the first OK deals with opacity alone: 130 becomes 100 and the pane stays open.
void CNeonBrushOptionsDlg::ok() {
    if (opacity_edit_ && opacity_edit_->hasWindow() &&
        opacity_edit_->CheckRange(0, 100, &m_nOpacity, true, opacity_slider_))
        return;
    if (spacing_edit_ && spacing_edit_->hasWindow() &&
        spacing_edit_->CheckRange(0, 100, &m_nSpacing, true, spacing_slider_))
        return;
    Apply(true);
    platform::ui::Dialog::ok();
}

void CNeonBrushOptionsDlg::cancel() {
    Apply(false);
    platform::ui::Dialog::cancel();
}

// Undoes the picks that went straight into the operation. Colours are copied into the colour
// objects it already holds, and brushes are set again from opening_. The numbers need no undoing,
// since they are written only on acceptance.
void CNeonBrushOptionsDlg::restoreOpening() {
    if (!op_) return;
    if (tube_copy_ && op_->viewTubeColor()) tube_copy_->copyTo(op_->viewTubeColor());
    endCommandIfEngineFailed();
    if (glow_copy_ && op_->viewGlowColor()) glow_copy_->copyTo(op_->viewGlowColor());
    endCommandIfEngineFailed();
    op_->setGlowBrush(opening_[0], opening_[1], opening_[2]);
    endCommandIfEngineFailed();
    op_->setTubeBrush(opening_[3], opening_[4], opening_[5]);
    endCommandIfEngineFailed();
}

void CNeonBrushOptionsDlg::Apply(bool accept) {
    if (op_ && accept && modified_) {
        // Opacity 35 is stored as 0.35, and spacing 25 as 75.
        op_->setOpacityAndSpacing(static_cast<float>(m_nOpacity) * 0.01f, 100 - m_nSpacing);
        endCommandIfEngineFailed();
        // A missing copy or colour makes this false, so in doubt the stroke is performed again.
        const bool same_colours = tube_copy_ && glow_copy_ && op_->viewTubeColor() && op_->viewGlowColor() &&
                                  op_->viewTubeColor()->isEqual(tube_copy_.get()) &&
                                  op_->viewGlowColor()->isEqual(glow_copy_.get());
        const bool same = backup_ && op_->isEquivalent(backup_.get()) && m_nOpacity == opening_opacity_ &&
                          m_nSpacing == opening_spacing_ && same_colours;
        if (!same) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    } else {
        restoreOpening();
    }
    tube_copy_.reset();
    glow_copy_.reset();
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
