// CEffectDlg: the modal dialog behind the parameter dialogs of the effects.
// It holds the operation being edited, shows the effect on a reduced copy of
// the picture (CEffectPreviewPair, statics "Before:" and "After:"), carries
// the opacity percent (edit 1070 with its slider at placeholder 1068), the
// brush button 2192 of an effect brush, the colour swatch 6393 of the
// dialogs that take a colour, and is the one road by which an effect
// reaches the picture from a dialog: Apply, OK and Cancel.
//
// Arguments: the effect operation, the template id, the parent, the before
// and after static ids (0: no preview), whether applying is allowed, the
// stroke operation that carries the effect along a brush (or null) and the
// caption (null: the template's). With a stroke operation, it is the
// operation applied and the effect operation the second one.
//
// A subclass adds the effect's controls, reads the operation's parameters in
// its constructor, writes every change into the operation at once and calls
// NoteChange. Controls a template lacks are skipped everywhere.
//
// State: changed starts at 1 when the parent is not the main window (opened
// from a view, OK always applies), else 0 (opened from the lens editor, OK
// applies only after a change); applied starts at 0.
//  - Apply (when changed): a session operation: the earlier application is
//    undone first (the Operation List palette's tree emptied before the
//    undo, which may delete what its items show), the opacity set (percent
//    x 0.01), the operation performed
//    on the current edit window; an operation of a picture file (a lens's):
//    the opacity set and the picture re-rendered over the operation's old
//    and new area (MODIFY_OP). Then applied = 1, changed = 0. Under a
//    progress display (kind 1, the operation's name) that may be cancelled.
//  - OK: the opacity range-checked (range message, nearer bound, the dialog
//    stays); the dialog ends; applied once more when changed and allowed.
//    A failure there is absorbed: a lens operation's picture is rebuilt from
//    its op layers, over the area the operation covered when that
//    application began and the area it covers now (noted as changed first:
//    an application stopped before it noted its area would leave nothing
//    to rebuild); the dialog is closed either way.
//  - Cancel: after a change or an application the operation takes back the
//    parameters of the snapshot made at construction; a session operation's
//    application is undone (the Operation List's tree emptied first); a lens
//    operation is re-rendered with them (without setting the opacity). A
//    failure there keeps the dialog open.
//  - The undo checkpoint of a lens operation's picture (its soft commit,
//    so that the re-renders start from a committed state) is taken at the
//    first application, not at opening: a checkpoint takes an undo level
//    (the program keeps one by default), so a dialog that ends without
//    applying (Cancel, OK without a change) leaves the step before it to
//    Undo. The level that ends is written with the parameters of the
//    opening: the snapshot's are put into the operation for the commit and
//    the dialog's back afterwards. Without a snapshot the checkpoint is
//    taken at opening. A failure of the commit ends the application.
//  - Effect brush (a stroke operation that belongs to no picture file): the
//    opacity opens at the Brushes palette's (0 shown as 1) when its window
//    exists, else at 100, and every opacity typed goes to that palette. The
//    brush button runs the Effect Brush Options dialog; on OK with a change
//    the operation takes the brush (a picture file's operation its spacing
//    too) and changed is set, without a render. Opacity changes never
//    re-render the preview.
//  - Swatch 6393 (when the template has it): the background colour is the
//    session's at opening, and so is the effect colour unless the operation
//    belongs to a picture file; a click picks the effect colour in the
//    Colors dialog (starting at it), puts the session's background colour
//    back as it was at opening (the Tools and Colors palettes show it
//    again), sets changed, runs UpdateParams and re-renders.
// Engine failures follow the program's error display rule; while one leaves
// Apply, the progress display ends and changed is set.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/effect_dialogs/effect_preview_pair.h"
#include "engine/foundation/core/bbox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

class BRED_OP;
class QColor;
class QMouseEvent;
class QRect;
class CColorSwatch;
class CValueSlider;
class CVLFloatEdit;
class CVLIntEdit;
class EFFECT;
class PICTURE;
class QPushButton;
class RGB_COLOR;

namespace app::dialogs {
class CAngleDial;
}

namespace app::effect_dialogs {

// The pipette of a dialog (End Points, Selective Color): pressed over its
// button the dialog takes the mouse with the picking cursor; while held,
// every move reads the pixel under the pointer from the program's window
// there (an unreadable pixel changes nothing) and hands its colour on;
// released, the mouse is let go. The dialog passes its mouse events on and
// the button's rectangle (null: no pipette shown).
class PipetteDrag {
public:
    static constexpr int CURSOR_PICKING = 220;
    static constexpr int CURSOR_OVER_PIPETTE = 221;

    bool picking() const { return picking_; }
    // True when the press started picking.
    bool press(QWidget* dialog, QMouseEvent* event, const QRect& pipette);
    // True when picking (the colour handed on); otherwise the cursor shows
    // whether the pointer is over the pipette, and false.
    bool move(QWidget* dialog, QMouseEvent* event, const QRect& pipette,
              const std::function<void(const QColor&)>& picked);
    // True when the release ended picking.
    bool release(QWidget* dialog, QMouseEvent* event);

private:
    bool picking_ = false;
};

// The templates of the effect dialogs by id (an empty template of that id
// when none is known).
const platform::ui::DialogTemplate& effectDialogTemplate(int id);

class CEffectDlg : public platform::ui::Dialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int GENERIC_TEMPLATE = 6361;
    static constexpr int ID_APPLY = 1000;
    static constexpr int ID_OPACITY_SLIDER = 1068;
    static constexpr int ID_OPACITY_EDIT = 1070;
    static constexpr int ID_BRUSH = 2192;
    static constexpr int ID_SWATCH = 6393;
    static constexpr int ID_BEFORE = 1116;
    static constexpr int ID_AFTER = 1115;
    static constexpr int BITMAP_BRUSH = 160;
    static constexpr int MSG_OUT_OF_RANGE = 4023;

    CEffectDlg(BRED_OP* op, int template_id, QWidget* parent, int before_id, int after_id, bool apply_allowed,
               BRED_OP* stroke_op, const char* caption);
    ~CEffectDlg() override;

    // Runs the dialog modally; IDOK or IDCANCEL.
    int DoModal();

    // ----- For subclasses
    void NoteChange(bool refresh);
    void ReadIntEdit(CVLIntEdit& edit, int min, int max, int* value, CValueSlider* slider);
    void ReadAngleEdit(CVLIntEdit& edit, int* value, app::dialogs::CAngleDial* dial);
    void ReadFloatEdit(CVLFloatEdit& edit, float min, float max, float* value, CValueSlider* slider);
    // The guarded reader of an edit with a slider (kind 1: a value slider):
    // a guard at 0 is set to 1 and nothing else happens (the notification
    // came from the dialog's own writing).
    void SyncEditValue(int id, int* value, int min, int max, int* guard, int kind, CValueSlider* slider);
    // Applies the operation (see the top); cancel: the re-rendering of Cancel.
    void Apply(bool cancel);
    // The Apply button's action (a dialog that hands values over at Apply
    // does so first, then calls this).
    virtual void OnApply();
    // The brush of the operation for the effect brush options: three table
    // indices and the spacing percent. See effectBrushSettings.
    void GetBrushSettings(int* tip, int* size, int* hardness, int* spacing);
    // Renders the preview with the operation's effect.
    virtual void RefreshPreview();
    // Renders the after preview with the effect given (a subclass's copy).
    void RenderPreview(EFFECT* effect) { preview_.Render(effect); }
    // Writes the dialog's values into the operation; nothing here.
    virtual void UpdateParams() {}
    // The click on swatch 6393 (see the top).
    void OnPickColor();
    // The colour picked on the swatch, and the session's background colour
    // when the dialog opened (black without a session).
    RGB_COLOR* effectColor() const { return effect_color_.get(); }
    RGB_COLOR* backgroundColor() const { return background_color_.get(); }
    CColorSwatch* colorSwatch() const;

    // ----- What the dialog holds
    virtual const char* GetClassName() const { return "CEffectDlg"; }
    PICTURE* picture() const { return picture_; }
    BRED_OP* operation() const { return op_; }
    BRED_OP* secondOperation() const { return second_op_; }
    BRED_OP* snapshot() const { return snapshot_.get(); }
    bool isChanged() const { return changed_; }
    bool isApplied() const { return applied_; }
    bool isApplyAllowed() const { return apply_allowed_; }
    int opacityPercent() const { return opacity_percent_; }
    float previewScale() const { return preview_scale_; }
    bool validationFailed() const { return validation_failed_ != 0; }
    const CEffectPreviewPair& previewPair() const { return preview_; }
    CValueSlider* opacitySlider() const { return opacity_slider_; }
    // True when the operation belongs to a picture file (a lens's).
    bool inPictureFile() const;

    // OK and Cancel as the dialog's buttons run them.
    void ok() override;
    void cancel() override;

protected:
    bool initDialog() override;
    // The base's OK steps; false when the dialog stays open.
    bool OnOK();
    void OnCancel();
    // Subclasses' range checks before OnOK; true lets OK go on.
    virtual bool CheckFields() { return true; }
    void setChanged(bool changed) { changed_ = changed; }

    int validation_failed_ = 0;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnChangeOpacity();
    void OnBrushOptions();
    // The Operation List palette's tree emptied, when the palette is made.
    static void clearOperationList();
    // True for an effect brush: a second operation, and the operation in no
    // picture file.
    bool isEffectBrush() const;
    void renderWith(BRED_OP* op);
    static EFFECT* effectOf(BRED_OP* op);
    void applySteps(bool cancel);
    // OK's failed application of a lens operation: its area noted as changed
    // and the picture rebuilt from its op layers.
    void rebuildAfterFailure();
    // The undo checkpoint of a lens operation's picture (see the top); once.
    void checkpoint();

    PICTURE* picture_ = nullptr;
    BRED_OP* op_ = nullptr;
    std::unique_ptr<BRED_OP, void (*)(BRED_OP*)> snapshot_;
    BRED_OP* second_op_ = nullptr;
    CEffectPreviewPair preview_;
    CValueSlider* opacity_slider_ = nullptr;
    int before_id_ = 0;
    int after_id_ = 0;
    bool apply_allowed_ = false;
    bool applied_ = false;
    bool changed_ = false;
    std::unique_ptr<CVLIntEdit> opacity_edit_;
    int edit_guard_ = 1;
    float preview_scale_ = 1.0f;
    QPointer<QPushButton> brush_button_;
    const char* caption_ = nullptr;
    QPointer<CColorSwatch> color_swatch_;
    std::unique_ptr<RGB_COLOR> effect_color_;
    std::unique_ptr<RGB_COLOR> background_color_;
    int opacity_percent_ = 100;
    BBOX applying_box_;  // the area of the lens operation when its application began
    bool checkpointed_ = false;  // the picture soft-committed for this dialog
};

// Where the brush box reads an operation's brush: for an operation of a
// picture file its brush looked up in the box's tables, for an effect brush
// the Brushes palette's current choice. The brush box installs it; while
// none is installed, or it answers false, the dialog reports the operation's
// default brush and user spacing.
using EffectBrushSettings = bool (*)(BRED_OP* op, bool in_picture_file, int* tip, int* size, int* hardness,
                                     int* spacing);
void installEffectBrushSettings(EffectBrushSettings reader);

}  // namespace app::effect_dialogs
