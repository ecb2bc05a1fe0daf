// The effect, fill and plug-in commands of the picture view, and the
// registration of every command of view_effect_commands.h.
#include "app/view/view_effect_commands.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>

#include "app/document/picture_doc.h"
#include "app/effect_dialogs/color_fill_dlgs.h"
#include "app/effect_dialogs/effect_dialog_table.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/highlighted_texture_dlg.h"
#include "app/effect_dialogs/pattern_fill_dlg.h"
#include "app/effect_dialogs/spread_erase_dlgs.h"
#include "app/effect_dialogs/wave_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/dialogs/libraries/image_clip_dlg.h"
#include "app/library_dialogs/image_clip_dlgs.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/paint/border_fill_op.h"
#include "engine/paint/paint_ops.h"
#include "platform/ui/command_routing.h"

namespace app::view {

using namespace app::effect_dialogs;
using app::library_dialogs::CFetchImageDlg;
using app::dialogs::libraries::CRasterizeClipDlg;

namespace {

// ----- The host

// The action with the command id in the menus of the main window (null:
// none).
QAction* findMenuAction(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (platform::ui::CommandRouter::commandIdOf(action) == id) return action;
        if (QMenu* sub = action->menu()) {
            if (QAction* found = findMenuAction(sub, id)) return found;
        }
    }
    return nullptr;
}

QAction* findMainMenuAction(int id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(top);
        if (!main || !main->menuWidget()) continue;
        auto* bar = qobject_cast<QMenuBar*>(main->menuWidget());
        if (!bar) continue;
        for (QAction* action : bar->actions()) {
            if (platform::ui::CommandRouter::commandIdOf(action) == id) return action;
            if (QMenu* sub = action->menu()) {
                if (QAction* found = findMenuAction(sub, id)) return found;
            }
        }
    }
    return nullptr;
}

// The program's main frame (null: none, as in tests of a lone view).
app::frame::CMainFrame* mainFrame() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* frame = dynamic_cast<app::frame::CMainFrame*>(top)) return frame;
    }
    return nullptr;
}

EffectCommandHost plainHost;
EffectCommandHost* installedHost = nullptr;

// ----- The dialogs of the tables

using DialogMaker = std::function<std::unique_ptr<CEffectRecordDlg>(BRED_OP* op, CVitrelView& view)>;

// A fill dialog built on CEffectDlg: the view as parent, Apply allowed.
using FillDialogMaker = std::function<std::unique_ptr<CEffectDlg>(BRED_OP* op, CVitrelView& view)>;

struct TableEntry {
    EffectCommandRow row;
    DialogMaker make;  // null for the Wave and Fetch Image rows and the effect dialogs proper
    const EffectDialogRow* dialog = nullptr;  // an effect dialog proper (make is then null)
};

// A colour fill dialog on the session's colour: (operation, view, Apply
// allowed, its template, the session's foreground colour).
template <class DLG>
FillDialogMaker sessionColorFill() {
    return [](BRED_OP* op, CVitrelView& view) -> std::unique_ptr<CEffectDlg> {
        return std::make_unique<DLG>(op, &view, true, DLG::TEMPLATE_ID, true);
    };
}

// (operation, view, Apply allowed)
template <class DLG>
FillDialogMaker sessionEffect() {
    return [](BRED_OP* op, CVitrelView& view) -> std::unique_ptr<CEffectDlg> {
        return std::make_unique<DLG>(op, &view, true);
    };
}

// The fill commands whose dialogs are built on CEffectDlg (null: none).
FillDialogMaker fillDialogOf(int id) {
    switch (id) {
        case 32945: return sessionColorFill<CColorFillDlg>();
        case 32946: return sessionColorFill<CBorderFillDlg>();
        case 33848: return sessionColorFill<C3DBevelDlg>();
        case 33857: return sessionColorFill<C3DColumnDlg>();
        case 32950:
            return [](BRED_OP* op, CVitrelView& view) -> std::unique_ptr<CEffectDlg> {
                return std::make_unique<CHighlightedTextureDlg>(op, &view, true);
            };
        case 32948: return sessionEffect<CEraseDlg>();
        case 32949: return sessionEffect<CColorSpreadDlg>();
        // The view's pattern fill keeps no copy of its own.
        case 32947:
            return [](BRED_OP* op, CVitrelView& view) -> std::unique_ptr<CEffectDlg> {
                return std::make_unique<CPatternFillDlg>(op, &view, false, true);
            };
        case 33845:
            return [](BRED_OP* op, CVitrelView& view) -> std::unique_ptr<CEffectDlg> {
                return std::make_unique<CAltSourceFillDlg>(op, &view);
            };
        default: return nullptr;
    }
}

using K = EffectDialogKind;

// A row whose dialog is a row of the effect dialog table: its class,
// template and caption are the table's. Opened with the view as parent,
// Apply allowed and no stroke operation.
TableEntry dialogRow(int id, const char* getter, std::int32_t class_id, K kind = K::Own) {
    const EffectDialogRow* dialog = effectDialogOfClass(class_id);
    return {{id, getter, class_id, dialog->dialog, dialog->template_id, dialog->caption_id, dialog->caption, kind},
            nullptr,
            dialog};
}

const std::vector<TableEntry>& effectTable() {
    static const std::vector<TableEntry> table = {
        dialogRow(32952, "AddNoiseOp", 99),
        dialogRow(32953, "AverageOp", 107),
        dialogRow(32954, "CrystalizeOp", 177),
        dialogRow(32955, "EmbossOp", 114),
        dialogRow(32956, "PhotograinOp", 168),
        dialogRow(32957, "PointillizeOp", 178),
        dialogRow(32958, "MagnifyOp", 6),
        dialogRow(32959, "MaximumOp", 103),
        dialogRow(32960, "MedianOp", 108),
        dialogRow(32961, "MinimumOp", 104),
        dialogRow(32962, "MosaicOp", 98),
        dialogRow(32963, "MotionBlurOp", 96),
        dialogRow(32964, "ReduceOp", 88),
        dialogRow(32966, "BrightenOp", 84),
        dialogRow(32967, "DarkenOp", 85),
        dialogRow(32968, "ContrastOp", 119),
        dialogRow(32969, "ColorBrushOp", 213),
        dialogRow(32970, "EqualizeOp", 126, K::Generic),
        dialogRow(32971, "PosterizeOp", 83),
        dialogRow(32972, "NegativeOp", 110, K::Generic),
        dialogRow(32973, "EndPointsOp", 245),
        dialogRow(32974, "ContrastMapOp", 124),
        dialogRow(32975, "SccOp", 243),
        dialogRow(32976, "ToneCastOp", 246),
        dialogRow(32977, "BlurOp", 81),
        dialogRow(32978, "DespeckleOp", 112),
        dialogRow(32979, "DiffuseOp", 174),
        dialogRow(32980, "GaussianBlurOp", 116),
        dialogRow(32981, "SharpenOp", 82),
        dialogRow(32982, "EdgeOp", 120, K::Generic),
        dialogRow(32983, "EnhanceEdgeOp", 141, K::Generic),
        dialogRow(32984, "TraceContoursOp", 144),
        dialogRow(32985, "UsmOp", 247),
        dialogRow(32986, "RippleOp", 138),
        dialogRow(32987, "CylinderOp", 134, K::Generic),
        dialogRow(32988, "SphereOp", 136, K::Generic),
        dialogRow(32989, "TwirlOp", 161),
        dialogRow(32990, "ShiftEffectOp", 259),
        dialogRow(32991, "ShearEffectOp", 257),
        dialogRow(32992, "RotateEffectOp", 263),
        dialogRow(32993, "ScaleEffectOp", 261),
        dialogRow(32994, "PerspectiveEffectOp", 267),
        dialogRow(32995, "FlipEffectOp", 265),
        {{32996, nullptr, 0, "CFetchImageDlg", 6468, 0, "Fetch Image", K::FetchImage}, nullptr},
        {{33846, "WaveOp", 323, "CWaveDlg", 6478, 0, "Wave", K::Wave}, nullptr},
        dialogRow(33847, "WaveCOp", 325),
        dialogRow(32997, "ConvertToGrayOp", 140, K::Generic),
        dialogRow(32998, "ConvertToBwOp", 86, K::Threshold),
        dialogRow(32999, "DeInterlaceOp", 207),
        dialogRow(33000, "VideoColorOp", 209, K::Generic),
    };
    return table;
}

const std::vector<TableEntry>& fillTable() {
    static const std::vector<TableEntry> table = {
        {{32945, "PaintOp", 20, "CColorFillDlg", 6213, 0, "Color Fill", K::Fill}, nullptr},
        {{32946, "BorderFillOp", 249, "CBorderFillDlg", 6220, 0, "Border Fill", K::Fill, true}, nullptr},
        {{33848, "BevelFillOp", 326, "C3DBevelDlg", 6488, 0, "3D Bevel", K::Fill, true}, nullptr},
        {{33857, "ColumnFillOp", 327, "C3DColumnDlg", 6514, 0, "3D Column", K::Fill, true}, nullptr},
        {{32947, "PatternOp", 132, "CPatternFillDlg", 6232, 0, "Pattern Fill", K::Fill}, nullptr},
        {{33845, "PaintSourceOp", 321, "CAltSourceFillDlg", 30737, 0, "Alternative Source Fill", K::Fill},
         nullptr},
        {{32948, "EraseOp", 19, "CEraseDlg", 6222, 0, "Erase", K::Fill}, nullptr},
        {{32949, "ColorSpreadOp", 7, "CColorSpreadDlg", 6227, 0, "Color Spread", K::Fill}, nullptr},
        {{32950, "TexturePaperOp", 232, "CHighlightedTextureDlg", 6231, 0, "Highlighted Texture", K::Fill}, nullptr},
        {{32951, nullptr, 0, "CRasterizeClipDlg", 6185, 0, "Reveal Image Clip", K::Fill}, nullptr},
    };
    return table;
}

std::vector<EffectCommandRow> rowsOf(const std::vector<TableEntry>& table) {
    std::vector<EffectCommandRow> rows;
    rows.reserve(table.size());
    for (const TableEntry& entry : table) rows.push_back(entry.row);
    return rows;
}

const TableEntry* findEntry(const std::vector<TableEntry>& table, int id) {
    for (const TableEntry& entry : table) {
        if (entry.row.id == id) return &entry;
    }
    return nullptr;
}

// An effect dialog of the table run on the session's operation: the view
// as parent, Apply allowed, no stroke operation.
void openEffectDialog(const EffectDialogRow& dialog_row, BRED_OP* op, CVitrelView& view) {
    std::unique_ptr<CEffectDlg> dialog = dialog_row.make(op, &view, true, nullptr);
    dialog->DoModal();
}

// The session's operation of a getter (null: none).
BRED_OP* sessionOp(const char* getter) {
    if (!getter) return nullptr;
    return dynamic_cast<BRED_OP*>(viewCachedObject(getter));
}

}  // namespace

std::string EffectCommandHost::MenuString(int id) {
    QAction* action = findMainMenuAction(id);
    return action ? action->text().toStdString() : std::string();
}

void EffectCommandHost::EnableMenuItem(int id) {
    if (QAction* action = findMainMenuAction(id)) action->setEnabled(true);
}

bool EffectCommandHost::CompleteLensInProgress(bool ask) {
    app::frame::CMainFrame* frame = mainFrame();
    return frame ? frame->CompleteLensInProgress(ask) : true;
}

void EffectCommandHost::WakeIdle() {
    if (app::frame::CMainFrame* frame = mainFrame()) frame->router().updateIdleActions();
}

void EffectCommandHost::UpdateOpListTree() {
    app::frame::CMainFrame* frame = mainFrame();
    if (app::lenses::COpListDlg* list = frame ? frame->opListDlg() : nullptr) list->UpdateTree();
}

void SetEffectCommandHost(EffectCommandHost* host) noexcept { installedHost = host; }

EffectCommandHost& EffectCommands() { return installedHost ? *installedHost : plainHost; }

const std::vector<EffectCommandRow>& effectCommandRows() {
    static const std::vector<EffectCommandRow> rows = rowsOf(effectTable());
    return rows;
}

const std::vector<EffectCommandRow>& fillCommandRows() {
    static const std::vector<EffectCommandRow> rows = rowsOf(fillTable());
    return rows;
}

void OnEffectCommand(CVitrelView& view, int id) {
    const TableEntry* entry = findEntry(effectTable(), id);
    if (!entry) return;
    const EffectCommandRow& row = entry->row;
    if (row.kind == K::FetchImage) {
        // Not while a source image is edited in its own window.
        if (CVitrelView::Surroundings().SourceEditOp()) return;
        CFetchImageDlg dialog(nullptr, 0, nullptr);
        dialog.DoModal();
        return;
    }
    BRED_OP* op = sessionOp(row.getter);
    if (!op) return;
    switch (row.kind) {
        case K::Wave: {
            int lens_selected = 0;
            app::document::CVitrelDoc* document = view.GetDocument();
            if (document && document->m_pPicture) {
                SELECTION* selection = document->m_pPicture->viewSelection();
                const std::int16_t mode = selection ? selection->viewMode() : 0;
                lens_selected = (mode == 2 || mode == 3 || mode == 4) ? 1 : 0;
            }
            // Seamless Edges on with a lens, a group or several objects
            // selected, off otherwise.
            CWaveDlg dialog(op, &view, true, nullptr, lens_selected);
            dialog.DoModal();
            break;
        }
        case K::Threshold: {
            // The histogram of the current picture prepared (the three calls
            // are not tested one by one); a failure they leave is shown
            // instead of the dialog. The operation's data are taken from the
            // current brush when the brush palette has one; without a brush
            // (none is made before brushes are built) the histogram is
            // counted alone, so that the command reaches its window.
            auto* threshold = dynamic_cast<CONVERT_TO_BW_OP*>(op);
            GEOM_INTERP* brush = nullptr;
            if (theSession) theSession->viewCurrentBrush(&brush);
            if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op); graphist && brush) {
                graphist->acquireData();
                // Counted only over a picture the data were taken from.
                if (threshold && !statusFailed()) threshold->updateHistogram(TRUE);
                graphist->releaseData();
            } else if (threshold) {
                threshold->updateHistogram(TRUE);
            }
            endCommandIfEngineFailed();
            openEffectDialog(*entry->dialog, op, view);
            break;
        }
        default: {
            // The generic rows and the effect dialogs proper.
            if (entry->dialog) {
                openEffectDialog(*entry->dialog, op, view);
                break;
            }
            std::unique_ptr<CEffectRecordDlg> dialog = entry->make(op, view);
            dialog->DoModal();
            break;
        }
    }
}

void OnFillCommand(CVitrelView& view, int id) {
    const TableEntry* entry = findEntry(fillTable(), id);
    if (!entry) return;
    const FillDialogMaker fill = fillDialogOf(id);
    if (!entry->make && !fill) {
        // Reveal: the rasterize dialog in its reveal mode.
        CRasterizeClipDlg dialog(nullptr, 1, false, nullptr);
        dialog.DoModal();
        return;
    }
    BRED_OP* op = sessionOp(entry->row.getter);
    if (!op) return;
    if (fill) {
        std::unique_ptr<CEffectDlg> dialog = fill(op, view);
        dialog->DoModal();
    } else {
        std::unique_ptr<CEffectRecordDlg> dialog = entry->make(op, view);
        dialog->DoModal();
    }
    // The band shapes the border fills cached for the preview go.
    if (entry->row.fill_release) {
        if (auto* border = dynamic_cast<BORDER_FILL_OP*>(sessionOp(entry->row.getter))) border->_releaseShapes();
    }
}

void OnPlugInCommand(CVitrelView& view, int id) {
    (void)view;
    std::unique_ptr<PlugInEffectRun> run = EffectCommands().MakePlugInRun();
    if (!run) return;
    std::string name = EffectCommands().MenuString(id);
    if (name.size() > PLUG_IN_COMMAND_NAME_MAX) name.resize(PLUG_IN_COMMAND_NAME_MAX);
    // Each step runs only while no failure is pending; a run that began is
    // ended whatever failed after it (the failure stays the one shown).
    bool cancelled = false;
    run->setName(name.c_str());
    bool began = false;
    if (!statusFailed()) {
        run->beginPlugIn();
        began = !statusFailed();
    }
    if (!statusFailed()) run->acquireParams(&cancelled);
    if (!statusFailed() && !cancelled && theSession) theSession->performOnCurrentBred(run->viewOp());
    if (began) {
        ENGINE_ROUTINE;
        if (statusFailed()) openLevel();
        run->endPlugIn();
    }
    if (statusFailed() && theSession) theSession->recoverFromError();
}

void AddEffectCommands(CVitrelView& view, platform::ui::CommandTarget& target) {
    CVitrelView* v = &view;
    for (const TableEntry& entry : effectTable()) {
        const int id = entry.row.id;
        target.addCommand(id, [v, id] { OnEffectCommand(*v, id); });
    }
    for (const TableEntry& entry : fillTable()) {
        const int id = entry.row.id;
        target.addCommand(id, [v, id] { OnFillCommand(*v, id); });
    }
    target.addCommandRange(FIRST_PLUG_IN_COMMAND, LAST_PLUG_IN_COMMAND, [v](int id) { OnPlugInCommand(*v, id); });
    const std::pair<int, void (*)(CVitrelView&)> lens_commands[] = {
        {CMD_RASTERIZE_CLIP, OnRasterizeClip},       {CMD_DUPLICATE_SHAPE, OnDuplicateShape},
        {CMD_INVERSE, OnInverse},                    {CMD_BRING_TO_TOP, OnBringToTop},
        {CMD_JUMP_FORWARD, OnJumpForward},           {CMD_SEND_BACKWARD, OnSendBackward},
        {CMD_SEND_TO_BOTTOM, OnSendToBottom},        {CMD_GROUP, OnGroup},
        {CMD_UNGROUP, OnUngroup},                    {CMD_REMEMBER_POSITION, OnRememberPosition},
        {CMD_RETURN_TO_POSITION, OnReturnToPosition}, {CMD_SHOW_LENS_SELECTION, OnShowLensSelection},
        {CMD_REGISTER_STENCIL, OnRegisterStencil},
    };
    for (const auto& [id, handler] : lens_commands) {
        auto* h = handler;
        target.addCommand(id, [v, h] { h(*v); });
    }
}

}  // namespace app::view
