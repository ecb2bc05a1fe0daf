// The effect dialogs built on CEffectDlg (effect_dlg.h), one row each: the
// operation's kind code and class id, the dialog class, its template, the
// caption and the maker. The picture view's effect commands open their
// dialogs through it (with the view as parent, Apply allowed and no stroke
// operation); the lens editor's Edit Effect finds a recorded operation's
// dialog by the operation's kind code and builds it with the main window as
// parent and its current stroke operation.
//
// Rows of two sorts:
//  - the effects without parameters of their own: CEffectDlg itself on the
//    generic template 6361 (no preview statics), captioned with the row's
//    caption (string caption_id of the string table);
//  - the effects with their own dialog class (simple_effect_dlgs.h,
//    unsharp_mask_dlg.h, threshold_dlg.h): the dialog's template, with the
//    template's caption (caption_id 0; the maker passes no caption).
// A maker takes (effect operation, parent, apply allowed, stroke operation
// or null) and answers the dialog, not yet run. Threshold's caller brings
// the operation's histogram up to date first; the table does not.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BRED_OP;
class QWidget;

namespace app::effect_dialogs {

class CEffectDlg;

using EffectDialogMaker =
    std::function<std::unique_ptr<CEffectDlg>(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)>;

struct EffectDialogRow {
    std::int16_t kind;       // the operation's kind code
    std::int32_t class_id;   // the operation's class
    const char* dialog;      // the dialog class
    int template_id;
    int caption_id;          // generic rows: the caption's string id (else 0)
    const char* caption;     // the dialog's window title
    EffectDialogMaker make;
};

// Every row, the generic ones first.
const std::vector<EffectDialogRow>& effectDialogRows();
// The row of an operation kind code, or of an operation class (null: none).
const EffectDialogRow* effectDialogOfKind(int kind);
const EffectDialogRow* effectDialogOfClass(std::int32_t class_id);

}  // namespace app::effect_dialogs
