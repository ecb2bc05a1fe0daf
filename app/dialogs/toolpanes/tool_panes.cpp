/*
 * Ties the number of an operation kind to its option pane, once as data and once as code. The
 * table gives the class name and template id for a kind without building anything, while the
 * switch in toolPaneOfKind constructs the pane. The two do not consult each other, so a new kind
 * has to be entered in both: with a row alone, the lookup would succeed and the construction would
 * still return null.
 */
#include "app/dialogs/toolpanes/tool_panes.h"

#include "app/dialogs/toolpanes/bucket_fill_options_dlg.h"
#include "app/dialogs/toolpanes/clone_brush_options_dlg.h"
#include "app/dialogs/toolpanes/color_change_brush_options_dlg.h"
#include "app/dialogs/toolpanes/dodge_burn_options_dlg.h"
#include "app/dialogs/toolpanes/erase_brush_options_dlg.h"
#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"
#include "app/dialogs/toolpanes/neon_brush_options_dlg.h"
#include "app/dialogs/toolpanes/stroke_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/paint_brush_options_dlg.h"
#include "app/dialogs/toolpanes/reveal_brush_options_dlg.h"

namespace app::dialogs::toolpanes {

namespace {

// The rows are in no numeric order, so a search has to walk them. Kinds 2 and 3 share a class, as
// do 6 and 7, so a class name or template id does not identify one row, whereas each kind stands
// here once.
constexpr ToolPaneRow ROWS[] = {
    {1, "CEraseBrushOptionsDlg", CEraseBrushOptionsDlg::TEMPLATE_ID},
    {2, "CSharpenBlurOptionsDlg", CSharpenBlurOptionsDlg::TEMPLATE_ID},
    {3, "CSharpenBlurOptionsDlg", CSharpenBlurOptionsDlg::TEMPLATE_ID},
    {9, "CPosterizeBrushOptionsDlg", CPosterizeBrushOptionsDlg::TEMPLATE_ID},
    {12, "CThresholdBrushOptionsDlg", CThresholdBrushOptionsDlg::TEMPLATE_ID},
    {31, "CSmudgeOptionsDlg", CSmudgeOptionsDlg::TEMPLATE_ID},
    {52, "CWaterBrushOptionsDlg", CWaterBrushOptionsDlg::TEMPLATE_ID},
    {4, "CCloneBrushOptionsDlg", CCloneBrushOptionsDlg::TEMPLATE_ID},
    {8, "CRevealBrushOptionsDlg", CRevealBrushOptionsDlg::TEMPLATE_ID},
    {39, "CPaintBrushOptionsDlg", CPaintBrushOptionsDlg::TEMPLATE_ID},
    {88, "CLineToolOptionsDlg", CLineToolOptionsDlg::TEMPLATE_ID},
    {53, "CColorChangeBrushOptionsDlg", CColorChangeBrushOptionsDlg::TEMPLATE_ID},
    {6, "CDodgeBurnOptionsDlg", CDodgeBurnOptionsDlg::TEMPLATE_ID},
    {7, "CDodgeBurnOptionsDlg", CDodgeBurnOptionsDlg::TEMPLATE_ID},
    {54, "CNeonBrushOptionsDlg", CNeonBrushOptionsDlg::TEMPLATE_ID},
    {55, "CBucketFillOptionsDlg", CBucketFillOptionsDlg::TEMPLATE_ID},
};

}  // namespace

// The span views a constant array with static lifetime, so it and pointers to its rows stay valid
// as long as the program runs.
std::span<const ToolPaneRow> toolPaneRows() { return ROWS; }

const ToolPaneRow* toolPaneRowOfKind(int kind) {
    for (const ToolPaneRow& row : ROWS)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The caller owns the result through the unique_ptr, even when a parent is given. The kind itself
// is not handed to the constructor, so panes for 2 and 3, or for 6 and 7, are built alike.
std::unique_ptr<CToolOptionsDlg> toolPaneOfKind(int kind, int edit_flag, QWidget* parent) {
    switch (kind) {
        case 1: return std::make_unique<CEraseBrushOptionsDlg>(edit_flag, parent);
        case 2:
        case 3: return std::make_unique<CSharpenBlurOptionsDlg>(edit_flag, parent);
        case 9: return std::make_unique<CPosterizeBrushOptionsDlg>(edit_flag, parent);
        case 12: return std::make_unique<CThresholdBrushOptionsDlg>(edit_flag, parent);
        case 31: return std::make_unique<CSmudgeOptionsDlg>(edit_flag, parent);
        case 52: return std::make_unique<CWaterBrushOptionsDlg>(edit_flag, parent);
        case 4: return std::make_unique<CCloneBrushOptionsDlg>(edit_flag, parent);
        case 8: return std::make_unique<CRevealBrushOptionsDlg>(edit_flag, parent);
        case 39: return std::make_unique<CPaintBrushOptionsDlg>(edit_flag, parent);
        case 88: return std::make_unique<CLineToolOptionsDlg>(edit_flag, parent);
        case 53: return std::make_unique<CColorChangeBrushOptionsDlg>(edit_flag, parent);
        case 6:
        case 7: return std::make_unique<CDodgeBurnOptionsDlg>(edit_flag, parent);
        case 54: return std::make_unique<CNeonBrushOptionsDlg>(edit_flag, parent);
        case 55: return std::make_unique<CBucketFillOptionsDlg>(edit_flag, parent);
        default: return nullptr;
    }
}

}  // namespace app::dialogs::toolpanes
