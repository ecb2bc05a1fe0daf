// The Erase brush's option pane.
#include "app/dialogs/toolpanes/erase_brush_options_dlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <string>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/erase_op.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// The target pictures of the bitmap radios, drawn once.
void registerTargetBitmaps() {
    // The initialiser of a function-local static runs once per process, so every later pane
    // construction finds the bitmaps already registered.
    static const bool registered = [] {
        const auto draw = [](int kind) {
            QPixmap pixmap(24, 18);
            pixmap.fill(Qt::white);
            QPainter p(&pixmap);
            p.setPen(Qt::black);
            p.drawRect(2, 2, 19, 13);
            if (kind == 0) p.fillRect(5, 5, 14, 8, QColor(0x80, 0xA0, 0xE0));
            if (kind == 1) {
                p.fillRect(5, 5, 14, 8, QColor(0x80, 0xA0, 0xE0));
                // The smaller frame on top of the same blue fill is what tells kind 1 from kind 0.
                p.drawRect(9, 7, 8, 6);
            }
            if (kind == 2) p.fillRect(5, 5, 14, 8, Qt::lightGray);
            return pixmap;
        };
        const int ids[3] = {CEraseBrushOptionsDlg::BITMAP_ORIGINAL, CEraseBrushOptionsDlg::BITMAP_LENS,
                            CEraseBrushOptionsDlg::BITMAP_THIRD};
        // An ID that already yields a bitmap is left as it is, and the drawn picture only fills a
        // gap. Both draw and i are captured by value because the registered function outlives this
        // loop.
        for (int i = 0; i < 3; ++i)
            if (platform::ui::loadBitmap(ids[i]).isNull()) platform::ui::registerBitmap(ids[i], [draw, i] { return draw(i); });
        return true;
    }();
    (void)registered;
}

// Buttons of a group all unchecked (the group's exclusivity kept).
void uncheckGroup(QAbstractButton* any) {
    // A null pointer does nothing, and a button outside a group is simply unchecked by itself.
    QButtonGroup* group = any ? any->group() : nullptr;
    if (!group) {
        if (any) any->setChecked(false);
        return;
    }
    // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity is
    // lifted for the loop and put back afterwards. Without this the old radio would stay checked
    // when the third target is shown.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}

}  // namespace

const platform::ui::DialogTemplate& CEraseBrushOptionsDlg::paneTemplate() {
    using platform::ui::ControlKind;
    // The slider entries are plain frames that only reserve an ID and a place. initDialog creates
    // the CValueSlider objects with these IDs and attaches the numeric edits to the Edit entries,
    // so an ID changed here must stay in step with the constants used there.
    static const platform::ui::DialogTemplate t = paneButtons({
        TEMPLATE_ID,
        "Erase Brush Options",
        151,
        189,
        {
            {ID_ORIGINAL_BITMAP, ControlKind::RadioButton, "", {8, 8, 24, 18}, 0},
            {ID_LENS_BITMAP, ControlKind::RadioButton, "", {36, 8, 24, 18}, 0},
            {-1, ControlKind::Text, "Erase to:", {70, 12, 40, 8}, 0},
            {ID_ORIGINAL, ControlKind::RadioButton, "O&riginal", {8, 32, 50, 10}, 0},
            {ID_LENS, ControlKind::RadioButton, "&Lens", {64, 32, 40, 10}, 0},
            {245, ControlKind::Text, "&Opacity:", {8, 54, 32, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {42, 52, 22, 12}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Frame, "", {66, 53, 62, 9}, 0},
            {1041, ControlKind::Text, "%", {130, 54, 10, 8}, 0},
            {246, ControlKind::Text, "&Spacing:", {8, 74, 32, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {42, 72, 22, 12}, 0},
            {ID_SPACING_SLIDER, ControlKind::Frame, "", {66, 73, 62, 9}, 0},
            {1042, ControlKind::Text, "%", {130, 74, 10, 8}, 0},
            {ID_BRUSH, ControlKind::PushButton, "", {8, 94, 40, 40}, platform::ui::BitmapButton},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {20, 166, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {80, 166, 50, 14}, 0},
        },
    });
    return t;
}

CEraseBrushOptionsDlg::CEraseBrushOptionsDlg(int edit_flag, QWidget* parent)
    : CToolOptionsDlg(paneTemplate(), edit_flag, parent) {
    // The bitmaps have to be registered before initDialog puts them on the radio buttons.
    registerTargetBitmaps();
    // Each radio passes its own ID, which lets onTarget tell which of the two groups the user
    // acted on.
    for (int id : {ID_ORIGINAL, ID_ORIGINAL_BITMAP, ID_LENS, ID_LENS_BITMAP, ID_THIRD, ID_THIRD_BITMAP})
        onCommand(id, [this, id] { onTarget(id); });
    onCommand(ID_BRUSH, [this] { OnBrush(); });
}

// Defined here and not in the header because the unique_ptr members point to classes that the
// header only forward-declares.
CEraseBrushOptionsDlg::~CEraseBrushOptionsDlg() = default;

bool CEraseBrushOptionsDlg::initDialog() {
    // An existing opacity edit marks the pane as initialised, so a repeated call neither builds
    // the controls twice nor takes a new backup.
    if (opacity_edit_) return true;
    if (!CToolOptionsDlg::initDialog()) return false;
    // While this flag is set, onTarget and onNumbers return at once, so filling the controls
    // cannot write half-loaded values back.
    loading_ = true;
    backup_.reset();
    HideCollapseButton();
    const int bitmaps[3] = {BITMAP_ORIGINAL, BITMAP_LENS, BITMAP_THIRD};
    const int buttons[3] = {ID_ORIGINAL_BITMAP, ID_LENS_BITMAP, ID_THIRD_BITMAP};
    for (int i = 0; i < 3; ++i) showBitmapFace(controlAs<QAbstractButton>(buttons[i]), bitmaps[i]);
    // If the edited operation is of another type, op_ is null. The pane then shows target 0 with
    // the default opacity, and nothing is written to an operation later.
    op_ = dynamic_cast<ERASE_OP*>(GetEditedOp());
    float opacity = 1.0f;
    if (op_) {
        GEOM_INTERP* interp = nullptr;
        op_->viewEraseParams(&interp, &opacity);
        brush_ = dynamic_cast<BRUSH*>(interp);
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        // The duplicate is owned by backup_ and serves only as the reference for the comparison in
        // Apply. Cancel does not copy it back but restores the two flags remembered below.
        op_->duplicate(nullptr, &copy, &is_new);
        endCommandIfEngineFailed();
        backup_.reset(copy);
        opened_204_ = op_->viewEraseToOriginal();
        opened_205_ = op_->viewEraseToBackground();
    }
    float spacing = 0.0f;
    if (brush_) brush_->viewSpacing(spacing);
    m_nSpacing = percentOf(spacing);
    showChosenBrushThumbnail(this, brush_);
    m_nOpacity = percentOf(opacity);
    // The opening values are kept as whole percents, the same unit the user edits, so Apply can
    // compare them without rounding differences.
    opening_spacing_ = m_nSpacing;
    opening_opacity_ = m_nOpacity;
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return loading_ = false;
    opacity_slider_ = new CValueSlider(this);
    // The slider takes its upper limit before its lower one, the reverse of the edit's Attach.
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    spacing_slider_ = new CValueSlider(this);
    if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, m_nSpacing, 0, false, true))
        spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
    opacity_edit_->SetValueText(std::to_string(m_nOpacity).c_str());
    spacing_edit_->SetValueText(std::to_string(m_nSpacing).c_str());
    // The signals are connected after the first texts are set, so opening the pane does not count
    // as typing.
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_OPACITY); });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] { onNumbers(ID_SPACING); });
    // "&Lens" only while the selection holds lenses.
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    endCommandIfEngineFailed();
    const bool lenses = selection && selection->viewMode() == SELECTION_LENSES;
    for (int id : {ID_LENS, ID_LENS_BITMAP})
        if (QWidget* w = control(id)) w->setEnabled(lenses);
    // The background flag is tested first and wins if both are set. Mind the numbering: the
    // "O&riginal" radio is target 0 with both flags clear, while a set erase-to-original flag is
    // target 1, the "&Lens" radio.
    const int target = !op_ ? 0 : op_->viewEraseToBackground() ? 2 : op_->viewEraseToOriginal() ? 1 : 0;
    m_nBitmapTarget = m_nTextTarget = target;
    showGroups();
    loading_ = false;
    // This must follow the clearing of loading_, or it would return at once. The argument 0 means
    // no click: the loaded target is kept and written through writeTarget, so a pane that opens on
    // target 1 also starts the partial replay.
    onTarget(0);
    return true;
}


void CEraseBrushOptionsDlg::readGroups() {
    // Yields 0 or 1 for the checked button of a pair and -1 when neither is checked, which is also
    // how target 2 looks on screen. Missing controls count as unchecked.
    const auto checked = [this](int a, int b) {
        auto* first = controlAs<QAbstractButton>(a);
        auto* second = controlAs<QAbstractButton>(b);
        if (first && first->isChecked()) return 0;
        if (second && second->isChecked()) return 1;
        return -1;
    };
    m_nBitmapTarget = checked(ID_ORIGINAL_BITMAP, ID_LENS_BITMAP);
    m_nTextTarget = checked(ID_ORIGINAL, ID_LENS);
}

void CEraseBrushOptionsDlg::showGroups() {
    // Any target other than 0 or 1 clears the pair, so both 2 and -1 leave no radio checked.
    const auto show = [this](int a, int b, int target) {
        auto* first = controlAs<QAbstractButton>(a);
        auto* second = controlAs<QAbstractButton>(b);
        if (target == 0 && first) first->setChecked(true);
        else if (target == 1 && second) second->setChecked(true);
        else uncheckGroup(first ? first : second);
    };
    show(ID_ORIGINAL_BITMAP, ID_LENS_BITMAP, m_nBitmapTarget);
    show(ID_ORIGINAL, ID_LENS, m_nTextTarget);
}

// Brings the two radio groups into step after a click, writes the target and shows it again. For
// example, with both at 0, a click on the lens bitmap makes readGroups return bitmap 1 and text 0;
// the bitmap branch then sets the text target to 1, writeTarget(1) runs and showGroups checks both
// lens radios.
void CEraseBrushOptionsDlg::onTarget(int clicked) {
    if (loading_) return;
    const int bitmap_before = m_nBitmapTarget, text_before = m_nTextTarget;
    readGroups();
    const bool text_clicked = clicked == ID_ORIGINAL || clicked == ID_LENS || clicked == ID_THIRD;
    const bool bitmap_clicked = clicked == ID_ORIGINAL_BITMAP || clicked == ID_LENS_BITMAP || clicked == ID_THIRD_BITMAP;
    if (clicked == 0) {
        // readGroups has just turned a target of 2 into -1, so the values from before the read are
        // put back.
        m_nBitmapTarget = bitmap_before;
        m_nTextTarget = text_before;
    } else if (text_clicked || (!bitmap_clicked && m_nTextTarget != text_before)) {
        // The group acted on leads and the other follows. A reading of -1 becomes 2 here, so after
        // a click neither target stays at -1.
        m_nBitmapTarget = m_nTextTarget == 0 ? 0 : m_nTextTarget == 1 ? 1 : 2;
    } else if (m_nBitmapTarget != bitmap_before || bitmap_clicked) {
        m_nTextTarget = m_nBitmapTarget == 0 ? 0 : m_nBitmapTarget == 1 ? 1 : 2;
    }
    if (currentPicture()) writeTarget(m_nTextTarget);
    showGroups();
}

// Translates a target into the operation's two flags: 0 clears both, 1 sets only the original
// flag, and 2 sets only the background flag. Apply writes the same mapping on OK, so the two
// places must agree.
void CEraseBrushOptionsDlg::writeTarget(int target) {
    if (!op_) return;
    PICTURE* picture = currentPicture();
    if (target == 1) {
        op_->setEraseToOriginal(1);
        op_->setEraseToBackground(0);
        // The replay is begun only if the picture is not already held below the lens, so choosing
        // the same target again does not start a second one.
        if (picture && !picture->isHeldBelowLens()) {
            picture->beginPartialReplay();
            endCommandIfEngineFailed();
        }
    } else if (target == 0) {
        op_->setEraseToOriginal(0);
        op_->setEraseToBackground(0);
        if (picture) picture->endPartialReplay();
    } else {
        op_->setEraseToOriginal(0);
        op_->setEraseToBackground(1);
    }
    // Called after both flags are written, because the restore mode follows from them.
    op_->updateRestoreMode();
}

// Typing updates only the members and the slider. Unlike the target, opacity and spacing do not
// reach the operation before Apply.
void CEraseBrushOptionsDlg::onNumbers(int id) {
    if (loading_) return;
    if (id == ID_OPACITY && opacity_edit_ && opacity_edit_->hasWindow()) {
        opacity_edit_->ClampToRange(0, 100, &m_nOpacity, false, nullptr);
        if (opacity_slider_) opacity_slider_->SetPos(m_nOpacity);
    } else if (id == ID_SPACING && spacing_edit_ && spacing_edit_->hasWindow()) {
        spacing_edit_->ClampToRange(0, 100, &m_nSpacing, false, nullptr);
        if (spacing_slider_) spacing_slider_->SetPos(m_nSpacing);
    }
}

void CEraseBrushOptionsDlg::OnBrush() {
    CBrushChangeDlg dialog(brush_, this);
    dialog.runModal();
    if (m_bBrushChosen) showChosenBrushThumbnail(this, brush_);
}

void CEraseBrushOptionsDlg::ok() {
    // The checks work on local copies, and CheckRange returns true when it refuses a value. The
    // members therefore change only after both numbers have passed; a refusal leaves the pane
    // open.
    int opacity = m_nOpacity, spacing = m_nSpacing;
    if (opacity_edit_ && opacity_edit_->hasWindow() &&
        opacity_edit_->CheckRange(0, 100, &opacity, true, opacity_slider_))
        return;
    if (spacing_edit_ && spacing_edit_->hasWindow() &&
        spacing_edit_->CheckRange(0, 100, &spacing, true, spacing_slider_))
        return;
    m_nOpacity = opacity;
    m_nSpacing = spacing;
    Apply(true);
    platform::ui::Dialog::ok();
}

void CEraseBrushOptionsDlg::Apply(bool accept) {
    PICTURE* picture = currentPicture();
    if (accept && picture && op_) {
        if (m_nTextTarget == 0) {
            op_->setEraseToOriginal(0);
            op_->setEraseToBackground(0);
        } else if (m_nTextTarget == 1) {
            op_->setEraseToOriginal(1);
            op_->setEraseToBackground(0);
        } else {
            op_->setEraseToOriginal(0);
            op_->setEraseToBackground(1);
        }
        op_->updateRestoreMode();
        // The before-the-lens replay is ended before the operation is performed again below.
        picture->endPartialReplay();
        // The new tip goes in before viewEraseParams is called, so the brush fetched there, and
        // the spacing written to it, belong to the tip now in use.
        if (m_bBrushChosen) op_->setBrush(m_nChosenSlot, m_nChosenFamily, m_nChosenRow);
        endCommandIfEngineFailed();
        GEOM_INTERP* interp = nullptr;
        float opacity = 0.0f;
        op_->viewEraseParams(&interp, &opacity);
        // Percents go back to fractions, so 45 is stored as 0.45. The opacity read just above is
        // needed only to fill the call's second argument.
        op_->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
        if (auto* brush = dynamic_cast<BRUSH*>(interp)) brush->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
        // Without a backup this is false, so the operation is then performed again even if nothing
        // was edited.
        const bool same = backup_ && op_->isEquivalent(backup_.get()) && m_nOpacity == opening_opacity_ &&
                          m_nSpacing == opening_spacing_ && !m_bBrushChosen;
        if (!same) app::lenses::CLensEditor::instance().ReapplyOperation(op_, GetEditedGraphic());
    } else if (!accept && op_) {
        // The target as it opened, so that the recorded stroke replays to
        // what the picture shows.
        op_->setEraseToOriginal(opened_204_);
        op_->setEraseToBackground(opened_205_);
        op_->updateRestoreMode();
        if (picture) picture->endPartialReplay();
    }
    backup_.reset();
}

}  // namespace app::dialogs::toolpanes
