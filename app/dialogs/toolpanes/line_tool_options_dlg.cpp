// The Line tool's option pane.
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>

#include <cmath>
#include <string>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/brushes/line_brush.h"
#include "engine/model/session/session.h"
#include "engine/paint/line_tool_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

namespace app::dialogs::toolpanes {

namespace {

// Loads a line operation's width, anti-aliasing, colour and opacity into controls, holds the edits
// in members, and writes the differences back on OK. initDialog has to run first, since it finds
// the operation and its brush and duplicates the opening colour. After that, onNumbers, the check
// box command and pickColor change members while the operation stays as it was. ok checks both
// numbers before Apply compares members with the operation and has it performed again if something
// differed. Opacity is compared as a whole percent, so a stored 0.256 shows as 26 and is not
// rewritten as 0.26 when left alone.
int percentOf(float fraction) { return static_cast<int>(fraction * 100.0f + 0.5f); }

}  // namespace

const platform::ui::DialogTemplate& CLineToolOptionsDlg::paneTemplate() {
    using platform::ui::ControlKind;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The entries for the spin, the swatch and the opacity slider are plain Text or
    // Frame places; initDialog puts the working controls there by id.
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Line Tool Options",
        151,
        189,
        {
            {-1, ControlKind::Text, "Line &Thickness:", {8, 10, 56, 8}, 0},
            {ID_THICKNESS, ControlKind::Edit, "", {66, 8, 26, 12}, 0},
            {ID_SPIN, ControlKind::Text, "", {92, 8, 9, 12}, 0},
            {-1, ControlKind::Text, "Pixels", {104, 10, 30, 8}, 0},
            {ID_ANTI_ALIASING, ControlKind::CheckBox, "&Anti-Aliasing", {8, 28, 80, 10}, 0},
            {-1, ControlKind::Text, "Color:", {8, 48, 30, 8}, 0},
            {ID_SWATCH, ControlKind::Frame, "", {40, 45, 24, 14}, platform::ui::Sunken},
            {245, ControlKind::Text, "&Opacity:", {8, 70, 32, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {40, 68, 22, 12}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Frame, "", {64, 69, 62, 9}, 0},
            {1041, ControlKind::Text, "%", {128, 70, 10, 8}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 166, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 166, 50, 14}, 0},
        },
    });
    return t;
}

CLineToolOptionsDlg::CLineToolOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    // Keeps the member in step with the box, because Apply reads the member and not the control. A
    // missing box counts as unchecked.
    onCommand(ID_ANTI_ALIASING, [this] {
        auto* box = controlAs<QAbstractButton>(ID_ANTI_ALIASING);
        m_bAntiAliasing = box && box->isChecked() ? 1 : 0;
    });
}

CLineToolOptionsDlg::~CLineToolOptionsDlg() = default;

bool CLineToolOptionsDlg::initDialog() {
    // A repeated call stops here, so the controls are not created twice and the text signals are
    // not connected twice.
    if (opacity_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    loading_ = true;
    thickness_edit_ = std::make_unique<CVLIntEdit>();
    // The assignment yields false, so this one statement both ends the loading state and reports
    // the failure.
    if (!thickness_edit_->Attach(ID_THICKNESS, this, 1, 100, false, false)) return loading_ = false;
    spin_ = new CNotifySpinButton(this);
    if (spin_->Create(ID_SPIN, this)) {
        spin_->SetBuddy(thickness_edit_.get());
        spin_->SetRange(1, 100);
    }
    HideCollapseButton();
    // Both casts give null for another kind of operation or brush. The pane then shows its
    // defaults (width 1, opacity 100), and Apply skips what it has no object for.
    op_ = dynamic_cast<LINE_TOOL_OP*>(GetEditedOp());
    brush_ = op_ ? dynamic_cast<LINE_BRUSH*>(op_->viewBrush()) : nullptr;
    long width = 1;
    if (brush_) brush_->viewLineWidth(width);
    m_nThickness = static_cast<int>(width);
    float opacity = 1.0f;
    if (op_) {
        GEOM_INTERP* interp = nullptr;
        op_->viewParams(&interp, &opacity, &colour_);
        endCommandIfEngineFailed();
    }
    if (!colour_ && theSession) {
        theSession->viewForegroundColor(&colour_);
        endCommandIfEngineFailed();
    }
    // Apply needs the opening colour by value to tell whether it changed. The duplicate belongs to
    // the pane; colour_ is a plain pointer that the pane does not delete.
    if (colour_) {
        COLOR* copy = nullptr;
        colour_->duplicate(&copy);
        colour_copy_.reset(copy);
    }
    swatch_ = std::make_unique<CColorSwatch>();
    if (swatch_->Attach(this, ID_SWATCH, false, false)) {
        swatch_->SetColor(colour_);
        // The filter routes mouse presses on the swatch to eventFilter, which opens the colour
        // dialog.
        swatch_->installEventFilter(this);
    }
    GEOM_COMP* shape = nullptr;
    if (op_) op_->viewShape(&shape);
    m_bAntiAliasing = shape && shape->isAntiAliased() ? 1 : 0;
    m_nOpacity = percentOf(opacity);
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false)) return loading_ = false;
    slider_ = new CValueSlider(this);
    if (slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true)) slider_->SetBuddyEdit(ID_OPACITY, 0);
    // The dialog data to the controls.
    thickness_edit_->SetValueText(std::to_string(m_nThickness).c_str());
    if (spin_) spin_->SetPos(m_nThickness);
    opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    if (auto* box = controlAs<QAbstractButton>(ID_ANTI_ALIASING)) box->setChecked(m_bAntiAliasing != 0);
    // Connected after the fields are filled, so the opening texts do not come back through
    // onNumbers as if they had been typed.
    QObject::connect(thickness_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_THICKNESS); });
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_OPACITY); });
    loading_ = false;
    return true;
}

// Runs on every text change and stores the clamped number: 250 typed as opacity gives m_nOpacity
// 100 and moves the slider to 100. Thickness has no slider to move.
void CLineToolOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow()) {
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (slider_) slider_->SetPos(m_nOpacity);
    } else if (id == ID_THICKNESS && thickness_edit_ && thickness_edit_->hasWindow()) {
        thickness_edit_->ClampToRange(1, 100, &m_nThickness, false, nullptr);
    }
}

bool CLineToolOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (swatch_ && watched == swatch_.get() && event->type() == QEvent::MouseButtonPress) {
        // A user exception thrown while picking is absorbed here, because it must not travel
        // through Qt's event delivery. The press is consumed even when the swatch is disabled.
        if (swatch_->isEnabled()) platform::ui::runAbsorbingUserException([this] { pickColor(); });
        return true;
    }
    return CToolOptionsDlg::eventFilter(watched, event);
}

void CLineToolOptionsDlg::pickColor() {
    // The Colors dialog starts from the line's own colour, so that a
    // cancelled pick leaves it as it was.
    COLOR* background = theSession ? theSession->viewBackgroundColor() : nullptr;
    // A null answer means nothing was picked and keeps the current colour. The operation gets the
    // new one in Apply.
    if (COLOR* picked = swatch_->PickColor(colour_, background)) colour_ = picked;
}

void CLineToolOptionsDlg::ok() {
    // CheckRange works on locals, so a refused opacity or thickness leaves both members as they
    // were. It returns true when the number is refused, and the early return then keeps the pane
    // open.
    int opacity = m_nOpacity, thickness = m_nThickness;
    if (opacity_edit_ && opacity_edit_->hasWindow() && opacity_edit_->CheckRange(0, 100, &opacity, true, slider_))
        return;
    if (thickness_edit_ && thickness_edit_->hasWindow() &&
        thickness_edit_->CheckRange(1, 100, &thickness, true, nullptr))
        return;
    m_nOpacity = opacity;
    m_nThickness = thickness;
    // Must come before the dialog closes, while the operation and the edited graphic are still at
    // hand.
    Apply(true);
    platform::ui::Dialog::ok();
}

void CLineToolOptionsDlg::Apply(bool accept) {
    if (accept && op_) {
        bool changed = false;
        GEOM_COMP* shape = nullptr;
        op_->viewShape(&shape);
        // isAntiAliased is brought to 0 or 1 first, since the member holds exactly those and
        // another nonzero value would look like a change.
        if (shape && (shape->isAntiAliased() ? 1 : 0) != m_bAntiAliasing) {
            shape->setAntiAliased(m_bAntiAliasing ? TRUE : FALSE);
            changed = true;
        }
        long width = 0;
        if (brush_) brush_->viewLineWidth(width);
        if (brush_ && width != m_nThickness) {
            brush_->setLineWidth(m_nThickness);
            changed = true;
        }
        float opacity = 0.0f;
        op_->viewOpacity(&opacity);
        // Compares percents, not fractions, so rounding alone does not count as an edit. A new 26
        // is stored as 26 x 0.01.
        if (percentOf(opacity) != m_nOpacity) {
            op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
            changed = true;
        }
        // Compares by value, so picking an equal colour again does not cause the operation to be
        // performed again.
        if (colour_ && colour_copy_ && !colour_->isEqual(colour_copy_.get())) {
            op_->setSource(colour_);
            endCommandIfEngineFailed();
            changed = true;
        }
        // One call after all the writes, so several changes cost a single new run of the
        // operation.
        if (changed) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    }
    // Dropped on accept and on cancel alike. Without it a later Apply skips the colour step until
    // a new duplicate is made.
    colour_copy_.reset();
}

}  // namespace app::dialogs::toolpanes
