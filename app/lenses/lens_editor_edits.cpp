// CLensEditor: re-editing recorded operations. A recorded operation opens
// the editor of its kind code, built on the operation itself; what changes
// is re-applied in its graphic.
#include "app/lenses/lens_editor.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/effect_dialogs/color_fill_dlgs.h"
#include "app/effect_dialogs/effect_dialog_table.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/effect_dialogs/histogram_dlg.h"
#include "app/effect_dialogs/pattern_fill_dlg.h"
#include "app/effect_dialogs/spread_erase_dlgs.h"
#include "app/effect_dialogs/threshold_dlg.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/lenses/lens_editor_lists.h"
#include "app/lenses/lens_props_dlg.h"
#include "app/lenses/op_list_dlg.h"
#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/library_dialogs/image_clip_dlgs.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "app/dialogs/toolpanes/tool_panes.h"
#include "app/shell/message_services.h"
#include "engine/model/ops/raster_op.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/refresh_op.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

using app::effect_dialogs::CEffectDlg;

constexpr int KIND_STROKE_EFFECT = 56;
constexpr int KIND_SMUDGE = 31;
constexpr int KIND_WATER = 52;
constexpr int KIND_PLUG_IN = 48;
constexpr int KIND_THRESHOLD = 12;
constexpr int KIND_FETCH_IMAGE = 99;
constexpr int KIND_FILL_BACKGROUND = 105;
constexpr const char* TEXT_FILL_BACKGROUND = "Fill Background";
constexpr int STR_PLUG_IN_SKIPPED = 4074;
constexpr const char* LOC_REMOVE_OBJECT = "CLensEditor::RemoveObject( INT_OBJECT* )";

constexpr platform::ui::StringEntry EDIT_STRINGS[] = {
    {STR_PLUG_IN_SKIPPED,
     "Plug-In\n%1 Skipped.\nThe Plug-In with which this operation has been made can no longer be found. This "
     "operation is disabled and will temporarily be skipped.\nSkip\t"},
};

const char* editString(int id) {
    static const bool registered = [] {
        platform::ui::addStrings(EDIT_STRINGS);
        return true;
    }();
    (void)registered;
    return platform::ui::findString(id);
}

// The program's main window (null: none, as in tests of a lone palette).
QWidget* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<QMainWindow*>(top)) return main;
    }
    return nullptr;
}

bool inRange(int kind, int first, int last) { return kind >= first && kind <= last; }

// The kinds EditOperation opens nothing for.
bool editsNothing(int kind) {
    switch (kind) {
        case 28: case 40: case 41: case 43: case 49: case 81: case 90: case 91: case 98:
            return true;
        default:
            return inRange(kind, 57, 79) || inRange(kind, 100, 104);
    }
}

// The kinds EditEffect has no dialog for.
bool hasNoEffectDialog(int kind) {
    if (!inRange(kind, 1, 109)) return true;
    switch (kind) {
        case 4: case 8: case 17: case 28: case 31: case 40: case 41: case 43: case 48: case 49: case 52:
        case 81: case 88: case 90: case 91: case 98:
            return true;
        default:
            return inRange(kind, 54, 79) || inRange(kind, 100, 104);
    }
}

bool paintsOverArea(BRED_OP* op) {
    auto* painter = dynamic_cast<GRAPHIST_GI_OP*>(op);
    const GEOM_INTERP* interp = painter ? painter->viewBrush() : nullptr;
    return interp && interp->interpKind == GEOM_INTERP_KIND_FILL;
}

// The graphic of the current layer whose operation list holds op (null:
// none).
GRAPHIC* graphicHolding(BRED_OP* op) {
    PICTURE* picture = currentPicture();
    if (!picture || !op) return nullptr;
    GRAPHIC_LIST* graphics = nullptr;
    picture->viewGraphicList(&graphics);
    for (GRAPHIC* graphic : membersOf<GRAPHIC>(graphics)) {
        if (statusFailed()) return nullptr;
        for (BRED_OP* member : membersOf<BRED_OP>(graphic->viewOpList()))
            if (member == op) return graphic;
    }
    return nullptr;
}

BRED_OP* firstOperationOf(GRAPHIC* graphic) { return dynamic_cast<BRED_OP*>(firstOf(graphic->viewOpList())); }

// A failure on the stack made silent (its message and location kept).
void makeSilent() {
    const std::string message = statusMessage();
    const std::string location = statusLocation();
    clearError();
    reportError(STATUS_SILENT, message.c_str(), location.c_str());
}

// work done beside a pending failure, which stays the one reported.
template <class WORK>
void besidePending(WORK work) {
    const Status_Code code = statusCode();
    const std::string message = statusMessage();
    const std::string location = statusLocation();
    clearError();
    work();
    clearError();
    if (code != 0) reportError(code, message.c_str(), location.c_str());
}

}  // namespace

void CLensEditor::traceBuild(const std::string& line, std::vector<INT_OBJECT*> objects) {
    if (!trace_kept_ || !tracing_) return;
    calls_.push_back("build " + line);
    call_objects_.push_back(std::move(objects));
}

void CLensEditor::EditObject(INT_OBJECT* object) {
    if (!trace("EditObject " + labelOf(object), {object})) return;
    if (!object) return;
    if (object->isLens()) {
        auto* lens = dynamic_cast<LENS*>(object);
        if (!lens) return;
        traceBuild("CLensPropsDlg (graphic main)", {lens});
        if (!build_dialogs) return;
        CLensPropsDlg dialog(lens, mainWindow());
        dialog.DoModal();
        return;
    }
    if (object->isOp()) {
        EditOperation(static_cast<BRED_OP*>(object), nullptr);
        return;
    }
    auto* graphic = dynamic_cast<GRAPHIC*>(object);
    if (!graphic) return;
    BRED_OP* first = firstOperationOf(graphic);
    if (statusFailed() || !first) return;
    EditOperation(first, graphic);
}

void CLensEditor::EditOperation(BRED_OP* operation, GRAPHIC* graphic) {
    if (!operation) return;
    if (!graphic) graphic = graphicHolding(operation);
    if (statusFailed()) return;
    current_stroke_op_ = nullptr;
    BRED_OP* working = operation;
    int kind = operation->viewKind();
    bool stroke = false;
    if (kind == KIND_STROKE_EFFECT) {
        BRED_OP* carried = operation->viewEffectOp();
        if (!carried) return;
        working = carried;
        kind = carried->viewKind();
        stroke = true;
        if (kind == KIND_SMUDGE || kind == KIND_WATER) working = operation;
        else current_stroke_op_ = operation;
    }
    if (!inRange(kind, 1, 109) || editsNothing(kind)) return;
    switch (kind) {
        case 1: case 2: case 3: case 6: case 7: case 9: case 10: case 12: case 53:
            if (stroke || paintsOverArea(working)) EditEffect(kind, working);
            else EditBrushOperation(kind, working, graphic);
            return;
        case 39:
            if (paintsOverArea(working)) EditEffect(kind, working);
            else EditBrushOperation(kind, working, graphic);
            return;
        case 4: case 8: case 31: case 52: case 54: case 55: case 88:
            EditBrushOperation(kind, working, graphic);
            return;
        case KIND_PLUG_IN:
            EditPlugIn(working, graphic);
            return;
        case KIND_STROKE_EFFECT: {
            // A stroke carrying a stroke: its innermost Smudge or Water
            // edited on the carried stroke.
            BRED_OP* inner = working;
            for (int depth = 0; inner && inner->viewKind() == KIND_STROKE_EFFECT && depth < 64; ++depth)
                inner = inner->viewEffectOp();
            const int inner_kind = inner ? inner->viewKind() : 0;
            if (inner_kind == KIND_SMUDGE || inner_kind == KIND_WATER) EditBrushOperation(inner_kind, working, graphic);
            return;
        }
        default:
            EditEffect(kind, working);
            return;
    }
}

void CLensEditor::EditEffect(int kind, BRED_OP* operation) {
    using namespace app::effect_dialogs;
    if (!operation || hasNoEffectDialog(kind)) return;
    QWidget* main = build_dialogs ? mainWindow() : nullptr;
    BRED_OP* stroke = current_stroke_op_;
    const std::string stroke_arg = stroke ? "stroke" : "none";
    std::unique_ptr<CEffectDlg> dialog;
    const auto built = [&](const char* name, int template_id, const std::string& args) {
        traceBuild(std::string(name) + " " + std::to_string(template_id) + " (" + args + ")", {operation, stroke});
        return build_dialogs;
    };
    switch (kind) {
        case 1:
            if (built("CEraseDlg", CEraseDlg::TEMPLATE_ID, "op main 1"))
                dialog = std::make_unique<CEraseDlg>(operation, main, true);
            break;
        case 13:
            if (built("CColorSpreadDlg", CColorSpreadDlg::TEMPLATE_ID, "op main 1"))
                dialog = std::make_unique<CColorSpreadDlg>(operation, main, true);
            break;
        case 82:
            if (built("CHighlightedTextureDlg", CHighlightedTextureDlg::TEMPLATE_ID, "op main 1"))
                dialog = std::make_unique<CHighlightedTextureDlg>(operation, main, true);
            break;
        case 38:
            if (built("CPatternFillDlg", CPatternFillDlg::TEMPLATE_ID, "op main 1 1"))
                dialog = std::make_unique<CPatternFillDlg>(operation, main, true, true);
            break;
        case 39:
            if (built("CColorFillDlg", CColorFillDlg::TEMPLATE_ID, "op main 1 6213 0"))
                dialog = std::make_unique<CColorFillDlg>(operation, main, true, CColorFillDlg::TEMPLATE_ID, false);
            break;
        case 89:
            if (built("CBorderFillDlg", CBorderFillDlg::TEMPLATE_ID, "op main 1 6220 0"))
                dialog = std::make_unique<CBorderFillDlg>(operation, main, true, CBorderFillDlg::TEMPLATE_ID, false);
            break;
        case 108:
            if (built("C3DBevelDlg", C3DBevelDlg::TEMPLATE_ID, "op main 1 6488 0"))
                dialog = std::make_unique<C3DBevelDlg>(operation, main, true, C3DBevelDlg::TEMPLATE_ID, false);
            break;
        case 109:
            if (built("C3DColumnDlg", C3DColumnDlg::TEMPLATE_ID, "op main 1 6514 0"))
                dialog = std::make_unique<C3DColumnDlg>(operation, main, true, C3DColumnDlg::TEMPLATE_ID, false);
            break;
        case 106:
            // The operation's own Seamless Edges kept (override 2).
            if (built("CWaveDlg", CWaveDlg::TEMPLATE_ID, "op main 1 " + stroke_arg + " 2"))
                dialog = std::make_unique<CWaveDlg>(operation, main, true, stroke, 2);
            break;
        case 84:
            if (built("CHistogramDlg", CHistogramDlg::TEMPLATE_ID, "op main 1 " + stroke_arg))
                dialog = std::make_unique<CHistogramDlg>(operation, main, true, stroke);
            break;
        case KIND_FILL_BACKGROUND:
            // The generic dialog captioned with string 5532.
            if (built("CEffectDlg", CEffectDlg::GENERIC_TEMPLATE,
                      "op 6361 main 0 0 1 " + stroke_arg + " " + TEXT_FILL_BACKGROUND))
                dialog = std::make_unique<CEffectDlg>(operation, CEffectDlg::GENERIC_TEMPLATE, main, 0, 0, true, stroke,
                                                      TEXT_FILL_BACKGROUND);
            break;
        case 5:
        case 80: {
            const int mode = kind == 5 ? 0 : 1;
            if (!built("CRasterizeClipDlg", app::dialogs::libraries::CRasterizeClipDlg::TEMPLATE_ID,
                       "op " + std::to_string(mode) + " 1 main"))
                return;
            auto* raster = dynamic_cast<RASTER_OP*>(operation);
            if (!raster) return;
            app::dialogs::libraries::CRasterizeClipDlg clip(raster, mode, true, main);
            clip.DoModal();
            return;
        }
        case KIND_FETCH_IMAGE: {
            using app::library_dialogs::CFetchImageDlg;
            app::library_dialogs::PutAsideFetchImage& aside = app::library_dialogs::putAsideFetchImage();
            CFetchImageDlg* fetch = nullptr;
            if (aside.dialog) {
                if (!built("CFetchImageDlg", CFetchImageDlg::TEMPLATE_ID,
                           "resumed " + std::to_string(aside.closed_with)))
                    return;
                fetch = aside.dialog;
                fetch->Resume(aside.closed_with);
                aside = {};
            } else {
                if (!built("CFetchImageDlg", CFetchImageDlg::TEMPLATE_ID, "op 1 main")) return;
                fetch = new CFetchImageDlg(operation, 1, main);
            }
            fetch->SetStaysAlive(false);
            std::unique_ptr<CFetchImageDlg> owned(fetch);
            owned->DoModal();
            if (owned->StaysAlive()) {
                aside.operation = owned->GetEditedOp();
                aside.closed_with = 0;
                aside.dialog = owned.release();
            }
            return;
        }
        default: {
            const EffectDialogRow* row = effectDialogOfKind(kind);
            if (!row) return;
            if (kind == KIND_THRESHOLD) {
                if (auto* threshold = dynamic_cast<CONVERT_TO_BW_OP*>(operation)) {
                    threshold->updateHistogram(FALSE);
                    if (statusFailed()) return;
                }
            }
            const bool generic = row->template_id == CEffectDlg::GENERIC_TEMPLATE;
            const std::string args = generic ? "op 6361 main 0 0 1 " + stroke_arg + " " + row->caption
                                             : "op main 1 " + stroke_arg;
            if (built(row->dialog, row->template_id, args)) dialog = row->make(operation, main, true, stroke);
            break;
        }
    }
    if (dialog) dialog->DoModal();
}

void CLensEditor::EditBrushOperation(int kind, BRED_OP* operation, GRAPHIC* graphic) {
    if (!operation) return;
    if (const app::dialogs::toolpanes::ToolPaneRow* row = app::dialogs::toolpanes::toolPaneRowOfKind(kind)) {
        traceBuild(std::string(row->pane) + " " + std::to_string(row->template_id) + " (1 none) op " +
                       (graphic ? "graphic" : "none"),
                   {operation, graphic});
        if (!build_dialogs) return;
        PICTURE* picture = currentPicture();
        if (picture) {
            picture->softCommit();
            endCommandIfEngineFailed();
        }
        std::unique_ptr<app::dialogs::toolpanes::CToolOptionsDlg> pane =
            app::dialogs::toolpanes::toolPaneOfKind(kind, 1, nullptr);
        pane->SetEditedOperation(operation, graphic);
        try {
            if (pane_runner)
                pane_runner(*pane);
            else
                pane->runModal();
        } catch (const platform::ui::UserException&) {
            if (picture) besidePending([picture] { picture->rebuildFromOpLayers(); });
            throw;
        }
        return;
    }
}

void CLensEditor::ReapplyOperation(BRED_OP* operation, GRAPHIC* graphic) {
    if (!operation || !theSession) return;
    ++reapplies;
    if (!operation->isRecordable()) {
        theSession->performOnCurrentBred(operation);
        return;
    }
    MODIFY_OP modify;
    modify.setTarget(currentPicture(), graphic, operation);
    if (statusFailed()) return;
    theSession->beginProgressDisplay(1, OperationKindName(operation).c_str());
    if (statusFailed()) return;
    theSession->performOnCurrentBred(&modify);
    if (statusFailed()) {
        besidePending([] {
            theSession->endProgressDisplay();
            theSession->updateCursors();
        });
        return;
    }
    theSession->endProgressDisplay();
}

void CLensEditor::ReapplyObject(INT_OBJECT* object) {
    if (!trace("ReapplyObject " + labelOf(object), {object})) return;
    if (!object) return;
    BRED_OP* operation = nullptr;
    GRAPHIC* graphic = nullptr;
    if (object->isOp()) {
        operation = static_cast<BRED_OP*>(object);
        graphic = graphicHolding(operation);
    } else if (!object->isLens()) {
        graphic = dynamic_cast<GRAPHIC*>(object);
        if (graphic) operation = firstOperationOf(graphic);
    }
    if (statusFailed() || !operation || !graphic) return;
    ReapplyOperation(operation, graphic);
}

void CLensEditor::FitObjectInContainer(INT_OBJECT* object) {
    if (!object || !object->isOp() || !theSession) return;
    auto* operation = static_cast<BRED_OP*>(object);
    GRAPHIC* graphic = graphicHolding(operation);
    if (statusFailed() || !graphic) return;
    MODIFY_OP modify;
    modify.setTarget(currentPicture(), graphic, operation);
    if (statusFailed()) return;
    theSession->performOnCurrentBred(&modify);
}

void CLensEditor::RemoveObject(INT_OBJECT* operation) {
    if (!trace("RemoveObject " + labelOf(operation), {operation})) return;
    if (!operation || !operation->isOp() || !theSession) return;
    auto* op = static_cast<BRED_OP*>(operation);
    auto* graphic = dynamic_cast<GRAPHIC*>(op->viewParent());
    if (!graphic) return;
    DELETE_OPS_OP remove;
    std::unique_ptr<BRED_OP_LIST> list(BRED_OP_LIST::create(LOC_REMOVE_OBJECT));
    if (!list || statusFailed()) return;
    for (BRED_OP* member : membersOf<BRED_OP>(graphic->viewOpList())) {
        if (member != op) continue;
        list->addAtEnd(member);
        if (statusFailed()) return;
    }
    if (statusFailed()) return;
    // The palette forgets the item before its operation goes.
    if (op_list_) op_list_->RemoveObject(op);
    remove.setTarget(graphic, list.get());
    theSession->performOnCurrentBred(&remove);
}

void CLensEditor::EditPlugIn(BRED_OP* operation, GRAPHIC* graphic) {
    auto* plug_in = dynamic_cast<PLUG_IN_EFFECT_OP*>(operation);
    if (!plug_in) return;
    traceBuild("plug-in " + plug_in->viewPlugInName(), {operation, graphic});
    if (!build_dialogs) return;
    PICTURE* picture = currentPicture();
    if (picture) {
        picture->softCommit();
        if (statusFailed()) return;
    }
    std::int16_t result = 0;
    plug_in->beginPlugIn();
    if (statusFailed()) return;
    // A filter whose file has gone is answered as missing before its dialog
    // is asked for (the look-up leaves no failure then).
    if (!plug_in->isPlugInAvailable()) result = PLUG_IN_RESULT_MISSING;
    else plug_in->acquireParams(&result);
    const auto skipped = [plug_in] {
        const std::string text = fillMessageText(editString(STR_PLUG_IN_SKIPPED), {plug_in->viewPlugInName()});
        if (theSession) theSession->viewMessageService()->showMessage(text);
    };
    if (statusFailed()) {
        // Left for the caller (Cancel in the filter's dialog is the silent
        // stop); the run that was opened is ended all the same.
        if (statusCode() == PLUG_IN_LOOKUP_FAILED && result == PLUG_IN_RESULT_MISSING) {
            makeSilent();
            besidePending(skipped);
        }
        besidePending([plug_in] { plug_in->endPlugIn(); });
        return;
    }
    if (result == PLUG_IN_RESULT_MISSING) {
        skipped();
        SetObjectSkipped(plug_in, plug_in->isDisabled() ? 1 : 0);
    } else if (result == 0) {
        ReapplyOperation(plug_in, graphic);
    }
    besidePending([plug_in] { plug_in->endPlugIn(); });
}

}  // namespace app::lenses
