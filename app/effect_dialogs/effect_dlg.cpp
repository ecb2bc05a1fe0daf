/*
 * Runs the dialogs that edit an effect operation, from the first field read to Apply, OK and
 * Cancel. Edits go straight into the live operation, while a duplicate taken at construction lets
 * Cancel put the old parameters back. An operation attached to a picture is reapplied through
 * MODIFY_OP after one soft commit; a detached one is performed directly, after the previous
 * application has been undone. The changed_ and applied_ flags carry the state between edits,
 * Apply and Cancel: the first says there is something to apply, the second that there is something
 * to take back. Engine failures that the dialog can survive are cleared on the spot, the others go
 * through endCommandIfEngineFailed().
 */
#include "app/effect_dialogs/effect_dlg.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/controls/color_controls.h"
#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/dialogs/angle_dial.h"
#include "app/dialogs/colors_dlg.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/palettes/tools_palette.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/effects/effect.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/effect_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

// Starts a pick only for a left press inside a non-null pipette rectangle. False tells the caller
// that the event was not used.
bool PipetteDrag::press(QWidget* dialog, QMouseEvent* event, const QRect& pipette) {
    if (event->button() != Qt::LeftButton || pipette.isNull() || !pipette.contains(event->position().toPoint()))
        return false;
    picking_ = true;
    dialog->setCursor(platform::ui::loadCursor(CURSOR_PICKING));
    // The grab keeps move and release events coming to the dialog while the pointer is over other
    // widgets; release() must end it.
    dialog->grabMouse();
    return true;
}

// Without a pick under way this only updates the cursor and returns false. During a pick it
// returns true even when no colour could be read, so the caller treats the event as used.
bool PipetteDrag::move(QWidget* dialog, QMouseEvent* event, const QRect& pipette,
                       const std::function<void(const QColor&)>& picked) {
    if (!picking_) {
        if (!pipette.isNull() && pipette.contains(event->position().toPoint()))
            dialog->setCursor(platform::ui::loadCursor(CURSOR_OVER_PIPETTE));
        else
            dialog->unsetCursor();
        return false;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Gives null where no widget of this application lies under the pointer, so such places yield
    // no colour and the pick goes on.
    QWidget* under = QApplication::widgetAt(global);
    if (!under) return true;
    // The widget is asked to draw a single logical pixel. On a display scaled by 2 the image is 2
    // by 2, and its top left pixel is the one read.
    const QImage pixel = under->grab(QRect(under->mapFromGlobal(global), QSize(1, 1))).toImage();
    if (pixel.isNull() || pixel.width() < 1) return true;
    const QColor colour = pixel.pixelColor(0, 0);
    platform::ui::runAbsorbingUserException([&picked, colour] { picked(colour); });
    return true;
}

// Ends only a pick that press() began, and only on the left button; another button released during
// the drag leaves the grab in place.
bool PipetteDrag::release(QWidget* dialog, QMouseEvent* event) {
    if (!picking_ || event->button() != Qt::LeftButton) return false;
    picking_ = false;
    dialog->releaseMouse();
    dialog->unsetCursor();
    return true;
}

namespace {

void deleteOp(BRED_OP* op) { delete op; }

// Returns the static by reference so that installEffectBrushSettings() can assign it. It stays
// null until then, and GetBrushSettings() tests for that.
EffectBrushSettings& brushSettingsReader() {
    static EffectBrushSettings reader = nullptr;
    return reader;
}

PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// The operation's opacity as the dialog's percent: trunc((opacity + 0.005)
// x 100), so that a stored 0.49999 shows 50.
int percentOf(BRED_OP* op) {
    // A null operation also fails the cast, so it reads as 100 percent.
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    if (!graphist) return 100;
    float opacity = 1.0f;
    graphist->viewOpacity(&opacity);
    return static_cast<int>(std::trunc((static_cast<double>(opacity) + 0.005) * 100.0));
}

// The program's main window (null: none, as in tests of a lone view).
QMainWindow* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(top)) return main;
    }
    return nullptr;
}

// The parameters of from copied into to, also while a failure is pending
// (it stays the one reported).
void copyBack(BRED_OP* from, BRED_OP* to) {
    ENGINE_ROUTINE;
    const bool pending = statusFailed();
    // A new level gives copyTo() a clear status to run in; only an error raised by the copy itself
    // is cleared below.
    if (pending) openLevel();
    if (from) from->copyTo(to);
    if (pending && statusFailed()) clearError();
}

bool disabledOrHolderDisabled(BRED_OP* op) {
    // No operation counts as enabled, so a missing second_op_ does not turn Apply off.
    if (!op) return false;
    if (op->isDisabled()) return true;
    INT_OBJECT* holder = op->viewParent();
    return holder && holder->isDisabled();
}

}  // namespace

void installEffectBrushSettings(EffectBrushSettings reader) { brushSettingsReader() = reader; }

// With a stroke_op, that operation becomes op_, the one performed, modified and restored, and op
// is kept as second_op_. Without one, op is op_ and second_op_ is left unset here.
CEffectDlg::CEffectDlg(BRED_OP* op, int template_id, QWidget* parent, int before_id, int after_id,
                       bool apply_allowed, BRED_OP* stroke_op, const char* caption)
    : platform::ui::Dialog(effectDialogTemplate(template_id), parent),
      snapshot_(nullptr, deleteOp),
      before_id_(before_id),
      after_id_(after_id),
      apply_allowed_(apply_allowed),
      caption_(caption),
      effect_color_(std::make_unique<RGB_COLOR>()),
      background_color_(std::make_unique<RGB_COLOR>()) {
    if (stroke_op) {
        op_ = stroke_op;
        second_op_ = op;
    } else {
        op_ = op;
    }
    picture_ = currentPicture();
    if (isEffectBrush()) {
        // The Brushes palette's opacity, 0 shown as 1; 100 without it.
        app::palettes::CBrushPaletteDlg* palette = app::palettes::CBrushPaletteDlg::instance();
        opacity_percent_ = palette && palette->hasWindow() ? palette->GetOpacity() : 100;
    } else {
        opacity_percent_ = percentOf(op_);
    }
    if (op_) {
        ENGINE_ROUTINE;
        OP_RASTER_MGR* mgr = nullptr;
        if (picture_) picture_->viewOpRasterMgr(&mgr);
        BRED_OP* copy = nullptr;
        Boolean is_new = FALSE;
        op_->duplicate(mgr, &copy, &is_new);
        if (statusFailed()) {
            // Without a snapshot Cancel cannot restore the parameters; the
            // dialog still edits the operation.
            openLevel();
            clearError();
            copy = nullptr;
        }
        // snapshot_ owns the duplicate from here on. It may be null, and the code that uses it
        // tests for that.
        snapshot_.reset(copy);
        if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(copy)) graphist->setOpRasterMgr(mgr);
    }
    // Under a main window the dialog starts unchanged, so OK without an edit applies nothing.
    // Under any other parent it starts changed, and OK applies the operation as it stands when
    // applying is allowed.
    changed_ = qobject_cast<QMainWindow*>(parent) == nullptr;
    applied_ = false;
    // Without a snapshot the checkpoint is taken now, before any parameter
    // changes; with one, at the first application (checkpoint()).
    if (inPictureFile() && picture_ && !snapshot_) checkpoint();
    // 1 means that edit notifications are handled; 0 means that SyncEditValue() swallows the next
    // one and sets the guard back to 1.
    edit_guard_ = 1;
    validation_failed_ = 0;
}

CEffectDlg::~CEffectDlg() = default;

// Decides between the two ways of applying: an attached operation is modified in place, a detached
// one is performed and undone.
bool CEffectDlg::inPictureFile() const { return op_ && op_->isAttached(); }

// Needs both a second operation and a detached op_. Opacity and brush settings then come from the
// Brushes palette.
bool CEffectDlg::isEffectBrush() const { return second_op_ != nullptr && !inPictureFile(); }

CColorSwatch* CEffectDlg::colorSwatch() const { return color_swatch_.data(); }

// Both undo paths call this before they perform their UNDO_OP.
void CEffectDlg::clearOperationList() {
    if (app::lenses::COpListDlg* list = app::lenses::CLensEditor::instance().opList()) list->ClearTree();
}

int CEffectDlg::DoModal() { return runModal(); }

EFFECT* CEffectDlg::effectOf(BRED_OP* op) {
    if (!op || !op->isEffectOp()) return nullptr;
    auto* effect_op = dynamic_cast<EFFECT_OP*>(op);
    return effect_op ? effect_op->viewEffect() : nullptr;
}

// Each control is optional and is set up only if the template has it. The one failure that returns
// false is an opacity edit that cannot be attached.
bool CEffectDlg::initDialog() {
    if (caption_) setWindowTitle(QString::fromUtf8(caption_));
    // The preview.
    if (before_id_ != 0 && after_id_ != 0) {
        // op_ is preferred; second_op_ is shown only when op_ carries no effect.
        BRED_OP* shown = effectOf(op_) ? op_ : (effectOf(second_op_) ? second_op_ : nullptr);
        if (shown) {
            // A failure in the preview is absorbed, so the dialog still opens without it.
            bool went = platform::ui::runAbsorbingUserException([this, shown] {
                preview_scale_ = preview_.Init(picture_, this, before_id_, after_id_);
                preview_.Render(effectOf(shown));
            });
            (void)went;
        }
    }
    // Apply.
    if (QWidget* apply = control(ID_APPLY)) {
        // Apply needs the caller's permission, a picture whose updates are not suspended, and no
        // disabled operation or holder on either side.
        bool enabled = apply_allowed_ && !(picture_ && picture_->isUpdatesSuspended());
        if (disabledOrHolderDisabled(second_op_) || disabledOrHolderDisabled(op_)) enabled = false;
        apply->setEnabled(enabled);
        onCommand(ID_APPLY, [this] { OnApply(); });
    }
    // The opacity edit and its slider.
    if (control(ID_OPACITY_SLIDER)) {
        opacity_edit_ = std::make_unique<CVLIntEdit>();
        if (!opacity_edit_->Attach(ID_OPACITY_EDIT, this, 0, 100, false, false)) return false;
        edit_guard_ = 0;
        opacity_edit_->SetValueText(QString::number(opacity_percent_).toUtf8().constData());
        edit_guard_ = 1;
        // Connected after the first text is set, so filling in the opening value does not mark the
        // dialog as changed.
        QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this,
                         [this] { platform::ui::runAbsorbingUserException([this] { OnChangeOpacity(); }); });
        opacity_slider_ = new CValueSlider(this);
        // When the slider cannot be made the edit works alone; the null pointer is passed on and
        // tested where the slider would be moved.
        if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 0, opacity_percent_, 0, false, true)) {
            opacity_slider_->SetBuddyEdit(ID_OPACITY_EDIT, 0);
        } else {
            delete opacity_slider_;
            opacity_slider_ = nullptr;
        }
    }
    // The brush button: shown for an effect brush only.
    brush_button_ = controlAs<QPushButton>(ID_BRUSH);
    if (brush_button_) {
        const QPixmap bitmap = platform::ui::loadBitmap(BITMAP_BRUSH);
        if (!bitmap.isNull()) brush_button_->setIcon(QIcon(bitmap));
        // Depends on second_op_ alone, so the button also shows for an attached operation, for
        // which isEffectBrush() is false.
        brush_button_->setVisible(second_op_ != nullptr);
        onCommand(ID_BRUSH, [this] { OnBrushOptions(); });
    }
    // The colour swatch of the dialogs that take a colour.
    if (control(ID_SWATCH)) {
        COLOR* back = nullptr;
        if (theSession) {
            ENGINE_ROUTINE;
            theSession->viewBackgroundColor(&back);
            if (statusFailed()) {
                openLevel();
                clearError();
                back = nullptr;
            }
        }
        // Kept as a copy because OnPickColor() needs the opening background colour to put it back
        // after a pick.
        if (back) background_color_->setColor(back);
        // A detached operation starts from the background colour; for an attached one
        // effect_color_ is left alone.
        if (!inPictureFile()) effect_color_->setColor(background_color_.get());
        auto* swatch = new CColorSwatch;
        if (swatch->Attach(this, ID_SWATCH, true, true)) {
            color_swatch_ = swatch;
            swatch->SetColor(effect_color_.get());
            // The filter turns a left click on the swatch into OnPickColor().
            swatch->installEventFilter(this);
        } else {
            delete swatch;
        }
    }
    applied_ = false;
    return true;
}

void CEffectDlg::NoteChange(bool refresh) {
    if (refresh) RefreshPreview();
    changed_ = true;
}

// Stores a value that is always within min and max, whatever the edit returns: with a range of 0
// to 255, a typed 400 is stored as 255. The slider follows the stored value.
void CEffectDlg::ReadIntEdit(CVLIntEdit& edit, int min, int max, int* value, CValueSlider* slider) {
    edit.SetRange(min, max);
    *value = std::clamp(edit.GetValue(), min, max);
    if (slider) slider->SetPos(*value);
}

void CEffectDlg::ReadAngleEdit(CVLIntEdit& edit, int* value, app::dialogs::CAngleDial* dial) {
    ReadIntEdit(edit, -180, 180, value, nullptr);
    if (dial && dial->widget()) dial->SetAngle(static_cast<float>(*value));
}

void CEffectDlg::ReadFloatEdit(CVLFloatEdit& edit, float min, float max, float* value, CValueSlider* slider) {
    edit.m_fMin = min;
    edit.m_fMax = max;
    const float typed = edit.GetValue(false);
    *value = typed < min ? min : (typed > max ? max : typed);
    // Catches NaN, which fails both comparisons above and would otherwise be stored; it becomes
    // min.
    if (!(*value >= min)) *value = min;
    // The slider takes whole numbers, so 2.7 puts it at 2 while *value keeps the fraction.
    if (slider) slider->SetPos(static_cast<int>(*value));
}

// Reads the edit into *value and, for kind 1, moves the slider to match. A call that finds the
// guard at 0 only resets it and leaves *value as it was.
void CEffectDlg::SyncEditValue(int id, int* value, int min, int max, int* guard, int kind, CValueSlider* slider) {
    if (*guard == 0) {
        *guard = 1;
        return;
    }
    auto* edit = dynamic_cast<CVLIntEdit*>(CVLEdit::FromWidget(control(id)));
    if (edit && edit->hasWindow() && (min != 0 || !edit->IsZeroText(nullptr))) edit->SetRange(min, max);
    *value = edit ? edit->GetValue() : *value;
    // If moving the slider rewrites the edit, the notification comes back here, finds 0 and stops,
    // which prevents a loop. The guard is set to 1 afterwards in case no notification came.
    if (kind == 1 && slider) {
        *guard = 0;
        slider->SetPos(*value);
        *guard = 1;
    }
}

void CEffectDlg::OnChangeOpacity() {
    SyncEditValue(ID_OPACITY_EDIT, &opacity_percent_, 0, 100, &edit_guard_, 1, opacity_slider_);
    // An effect brush shares its opacity with the Brushes palette, so the palette is kept in step
    // with the edit.
    if (isEffectBrush()) {
        app::palettes::CBrushPaletteDlg* palette = app::palettes::CBrushPaletteDlg::instance();
        if (palette && palette->hasWindow()) palette->SetOpacity(opacity_percent_);
    }
    // The opacity is for the picture only: the preview is not rendered.
    changed_ = true;
}

bool CEffectDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == color_swatch_.data() && event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        // A release outside the swatch is not a click, so dragging off it before letting go
        // cancels the pick.
        if (release->button() == Qt::LeftButton && color_swatch_->rect().contains(release->position().toPoint())) {
            platform::ui::runAbsorbingUserException([this] { OnPickColor(); });
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

void CEffectDlg::OnPickColor() {
    if (!color_swatch_) return;
    COLOR* chosen = color_swatch_->PickColor(effect_color_.get(), nullptr);
    // The pick made its colour the session's background colour: put the one
    // of the opening back, and show it again where it is shown.
    ColorLinks& links = colorLinks();
    if (theSession) {
        ENGINE_ROUTINE;
        theSession->setBackgroundColor(background_color_.get());
        endCommandIfEngineFailed();
    }
    if (links.toolsPalette && links.toolsPalette->isVisible()) {
        links.toolsPalette->SetColors(links.toolsPalette->foregroundColor(), colorRefOf(background_color_.get()));
        links.toolsPalette->InvalidateSquare(false);
    }
    if (links.colorsPalette && links.colorsPalette->isVisible())
        links.colorsPalette->SetBackgroundColor(background_color_.get());
    // A null result keeps the earlier effect colour. The colour is copied before UpdateParams()
    // and the render, which come after it.
    if (chosen) effect_color_->setColor(chosen);
    changed_ = true;
    UpdateParams();
    NoteChange(true);
}

void CEffectDlg::renderWith(BRED_OP* op) {
    if (EFFECT* effect = effectOf(op)) preview_.Render(effect);
}

// Renders whichever of the two operations carry an effect; renderWith() skips the others.
void CEffectDlg::RefreshPreview() {
    renderWith(op_);
    renderWith(second_op_);
}

void CEffectDlg::OnApply() {
    // After a successful application changed_ is false, so pressing Apply again without an edit
    // does nothing.
    if (!changed_) return;
    Apply(false);
}

// Commits the picture's state at most once per dialog, before the first modification.
// checkpointed_ is set only after the commit has passed its status check, so a failed attempt can
// be repeated.
void CEffectDlg::checkpoint() {
    if (checkpointed_ || !picture_) return;
    ENGINE_ROUTINE;
    if (!snapshot_) {
        picture_->softCommit();
        endCommandIfEngineFailed();
        checkpointed_ = true;
        return;
    }
    // The level that ends is written with the parameters of the opening
    // (the operation holds the dialog's since the first change): the
    // dialog's values kept aside, the snapshot's put in for the commit,
    // the dialog's back afterwards.
    OP_RASTER_MGR* mgr = nullptr;
    picture_->viewOpRasterMgr(&mgr);
    BRED_OP* copy = nullptr;
    Boolean is_new = FALSE;
    op_->duplicate(mgr, &copy, &is_new);
    // Owns the copy before the status is checked, so it is freed on every way out.
    std::unique_ptr<BRED_OP, void (*)(BRED_OP*)> dialogs(copy, deleteOp);
    // Checked before op_ is overwritten: without this copy the dialog's values could not be put
    // back.
    endCommandIfEngineFailed();
    if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(copy)) graphist->setOpRasterMgr(mgr);
    snapshot_->copyTo(op_);
    picture_->softCommit();
    // Runs before the status check, so op_ gets the dialog's values back even when the commit
    // failed.
    copyBack(dialogs.get(), op_);
    endCommandIfEngineFailed();
    checkpointed_ = true;
}

void CEffectDlg::applySteps(bool cancel) {
    const bool has_opacity = control(ID_OPACITY_SLIDER) != nullptr || opacity_slider_ != nullptr;
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op_);
    if (inPictureFile()) {
        checkpoint();
        // Skipped on cancel: OnCancel() has just restored the snapshot's opacity, and the dialog's
        // percent would overwrite it. Otherwise 50 is stored as 0.5.
        if (has_opacity && !cancel && graphist) graphist->setOpacity(static_cast<float>(opacity_percent_) * 0.01f);
        MODIFY_OP modify;
        modify.setTarget(picture_, dynamic_cast<GRAPHIC*>(op_->viewParent()), op_);
        endCommandIfEngineFailed();
        // Remembered before the operation runs, because rebuildAfterFailure() needs the area
        // covered at that moment.
        applying_box_ = modify.viewOldBox();
        theSession->performOnCurrentBred(&modify);
        endCommandIfEngineFailed();
        applied_ = true;
        changed_ = false;
        return;
    }
    // The previous application is undone first, so repeated use of Apply replaces the result and
    // does not stack a second effect on it.
    if (applied_) {
        clearOperationList();
        UNDO_OP undo;
        theSession->performOnCurrentBred(&undo);
        endCommandIfEngineFailed();
        // Cleared before the new application starts; if that one fails, Cancel will not undo a
        // step that is already gone.
        applied_ = false;
    }
    if (has_opacity && graphist) graphist->setOpacity(static_cast<float>(opacity_percent_) * 0.01f);
    theSession->performOnCurrentBred(op_);
    endCommandIfEngineFailed();
    changed_ = false;
    applied_ = true;
}

void CEffectDlg::Apply(bool cancel) {
    if (!op_ || !theSession) return;
    const char* name = op_->viewOpName();
    theSession->beginProgressDisplay(inPictureFile() && cancel ? 0 : 1, name ? name : "");
    try {
        applySteps(cancel);
    } catch (...) {
        theSession->endProgressDisplay();
        changed_ = true;
        throw;
    }
    theSession->endProgressDisplay();
}

// Returns false, with the dialog still open, when CheckRange() reports the opacity; the percent it
// hands back is kept. Otherwise the dialog is ended first and the operation applied afterwards, so
// a failed application does not bring it back.
bool CEffectDlg::OnOK() {
    validation_failed_ = 0;
    if (opacity_edit_ && opacity_edit_->hasWindow()) {
        int percent = opacity_percent_;
        if (opacity_edit_->CheckRange(0, 100, &percent, true, opacity_slider_)) {
            opacity_percent_ = percent;
            validation_failed_ = 1;
            return false;
        }
        opacity_percent_ = opacity_edit_->GetValue();
    }
    endDialog(IDOK);
    const bool went = platform::ui::runAbsorbingUserException([this] {
        if (changed_ && apply_allowed_) Apply(false);
    });
    // Only an attached operation can leave the picture half changed by a modification, so only
    // then are the layers rebuilt.
    if (!went && inPictureFile() && picture_) rebuildAfterFailure();
    return true;
}

// Precondition: op_ and picture_ are not null, which OnOK() has checked. Each step runs only while
// the status is clear, and errors are dropped because the user's command has already failed.
void CEffectDlg::rebuildAfterFailure() {
    ENGINE_ROUTINE;
    // The area of the operation when the application began and now, noted
    // and rendered from the layers (a stop before the application noted it
    // left the picture showing the earlier parameters), then every layer
    // rebuilt over what is still pending (a half-rendered change dropped).
    if (auto* graphic = dynamic_cast<GRAPHIC*>(op_->viewParent())) {
        graphic->updateBoxes(picture_);
        MODIFY_OP now;
        if (!statusFailed()) now.setTarget(picture_, graphic, op_);
        BBOX area = applying_box_;
        // Joins the old and the present area, so that a moved or shrunken result is also redrawn
        // where it used to be.
        area.expandToInclude(now.viewOldBox());
        BBOX changed, replay;
        if (!statusFailed() && !area.isEmpty()) picture_->noteGraphicChange(graphic, 0, area, &changed, &replay, 0);
        if (!statusFailed()) picture_->updateArea(&changed, &replay);
        if (statusFailed()) {
            openLevel();
            clearError();
        }
    }
    // Reached even if the area could not be updated, since the error above has been cleared.
    picture_->rebuildFromOpLayers();
    if (statusFailed()) {
        openLevel();
        clearError();
    }
}

void CEffectDlg::OnCancel() {
    // The parameters go back before anything is reapplied, because Apply(true) below modifies the
    // picture with whatever op_ then holds.
    if ((applied_ || changed_) && snapshot_ && op_) snapshot_->copyTo(op_);
    if (applied_) {
        if (inPictureFile()) {
            Apply(true);
        } else if (theSession) {
            clearOperationList();
            UNDO_OP undo;
            theSession->performOnCurrentBred(&undo);
            // Cleared before the status check, so a failed undo is not performed a second time by
            // another Cancel.
            applied_ = false;
            endCommandIfEngineFailed();
        }
    }
    endDialog(IDCANCEL);
    // Released last: a failure that leaves this method earlier keeps the snapshot for another
    // attempt.
    snapshot_.reset();
}

void CEffectDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        // OnOK() runs only after CheckFields() has accepted the fields; otherwise the dialog stays
        // open.
        if (CheckFields()) OnOK();
    });
}

void CEffectDlg::cancel() {
    platform::ui::runAbsorbingUserException([this] { OnCancel(); });
}

void CEffectDlg::OnBrushOptions() {
    app::palettes::CEffectBrushOptionsDlg options(inPictureFile(), this);
    // Leaving without OK, or with nothing changed, leaves the operation and changed_ untouched.
    if (options.DoModal() != app::palettes::CEffectBrushOptionsDlg::IDOK || !options.changed()) return;
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op_);
    if (!graphist) return;
    std::int16_t slot = 0, family = 0, row = 0;
    int spacing = 100;
    options.GetSettings(&slot, &family, &row, &spacing);
    ENGINE_ROUTINE;
    graphist->setDefaultBrush(slot, family, row);
    endCommandIfEngineFailed();
    graphist->setBrush(slot, family, row);
    endCommandIfEngineFailed();
    // The spacing goes to the brush itself as a fraction, and only for an attached operation: 25
    // becomes 0.25.
    if (inPictureFile()) {
        if (auto* brush = dynamic_cast<BRUSH*>(graphist->viewBrush()))
            brush->setSpacing(static_cast<float>(spacing) * 0.01f);
        endCommandIfEngineFailed();
    }
    // The preview is not rendered.
    changed_ = true;
}

// Tries the installed reader first, then the Brushes palette for an effect brush, then the
// operation's own default brush. Spacing from any of these is capped at 100, so 150 gives 100.
// With no operation to ask, the defaults set at the top remain.
void CEffectDlg::GetBrushSettings(int* tip, int* size, int* hardness, int* spacing) {
    *tip = *size = *hardness = 0;
    *spacing = 100;
    if (EffectBrushSettings reader = brushSettingsReader();
        reader && reader(op_, inPictureFile(), tip, size, hardness, spacing)) {
        *spacing = std::min(*spacing, 100);
        return;
    }
    if (isEffectBrush()) {
        // The Brushes palette's choice; the palette made (hidden, the main
        // window's) when missing.
        app::palettes::CBrushPaletteDlg* palette = app::palettes::CBrushPaletteDlg::instance();
        if (!palette) palette = app::palettes::CBrushPaletteDlg::create(mainWindow());
        if (palette && palette->hasWindow()) {
            *tip = palette->GetBrushIndex();
            *size = palette->GetShapeKind();
            *hardness = palette->GetActiveRow();
            *spacing = std::min(palette->GetSpacing(), 100);
            return;
        }
    }
    if (!op_) return;
    ENGINE_ROUTINE;
    std::int16_t a = 0, b = 0, c = 0;
    op_->viewDefaultBrush(&a, &b, &c);
    std::int32_t user_spacing = 100;
    if (!statusFailed()) op_->viewUserSpacing(&user_spacing);
    // The outputs are written only after both reads succeed, so a failure does not leave a mixture
    // of old and new values.
    if (statusFailed()) {
        openLevel();
        clearError();
        return;
    }
    *tip = a;
    *size = b;
    *hardness = c;
    *spacing = std::min<std::int32_t>(user_spacing, 100);
}

}  // namespace app::effect_dialogs
