#include "app/dialogs/toolpanes/tool_panes.h"

#include "app/dialogs/toolpanes/clone_brush_options_dlg.h"
#include "app/dialogs/toolpanes/erase_brush_options_dlg.h"
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"
#include "app/dialogs/toolpanes/paint_brush_options_dlg.h"
#include "app/dialogs/toolpanes/reveal_brush_options_dlg.h"

namespace app::dialogs::toolpanes {

namespace {

constexpr ToolPaneRow ROWS[] = {
    {1, "CEraseBrushOptionsDlg", CEraseBrushOptionsDlg::TEMPLATE_ID},
    {4, "CCloneBrushOptionsDlg", CCloneBrushOptionsDlg::TEMPLATE_ID},
    {8, "CRevealBrushOptionsDlg", CRevealBrushOptionsDlg::TEMPLATE_ID},
    {39, "CPaintBrushOptionsDlg", CPaintBrushOptionsDlg::TEMPLATE_ID},
    {88, "CLineToolOptionsDlg", CLineToolOptionsDlg::TEMPLATE_ID},
};

}  // namespace

std::span<const ToolPaneRow> toolPaneRows() { return ROWS; }

const ToolPaneRow* toolPaneRowOfKind(int kind) {
    for (const ToolPaneRow& row : ROWS)
        if (row.kind == kind) return &row;
    return nullptr;
}

std::unique_ptr<CToolOptionsDlg> toolPaneOfKind(int kind, int edit_flag, QWidget* parent) {
    switch (kind) {
        case 1: return std::make_unique<CEraseBrushOptionsDlg>(edit_flag, parent);
        case 4: return std::make_unique<CCloneBrushOptionsDlg>(edit_flag, parent);
        case 8: return std::make_unique<CRevealBrushOptionsDlg>(edit_flag, parent);
        case 39: return std::make_unique<CPaintBrushOptionsDlg>(edit_flag, parent);
        case 88: return std::make_unique<CLineToolOptionsDlg>(edit_flag, parent);
        default: return nullptr;
    }
}

}  // namespace app::dialogs::toolpanes
