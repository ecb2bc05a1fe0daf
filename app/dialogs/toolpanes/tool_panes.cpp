#include "app/dialogs/toolpanes/tool_panes.h"

#include "app/dialogs/toolpanes/erase_brush_options_dlg.h"
#include "app/dialogs/toolpanes/level_brush_options_dlgs.h"
#include "app/dialogs/toolpanes/line_tool_options_dlg.h"
#include "app/dialogs/toolpanes/stroke_brush_options_dlgs.h"

namespace app::dialogs::toolpanes {

namespace {

constexpr ToolPaneRow ROWS[] = {
    {1, "CEraseBrushOptionsDlg", CEraseBrushOptionsDlg::TEMPLATE_ID},
    {2, "CSharpenBlurOptionsDlg", CSharpenBlurOptionsDlg::TEMPLATE_ID},
    {3, "CSharpenBlurOptionsDlg", CSharpenBlurOptionsDlg::TEMPLATE_ID},
    {9, "CPosterizeBrushOptionsDlg", CPosterizeBrushOptionsDlg::TEMPLATE_ID},
    {12, "CThresholdBrushOptionsDlg", CThresholdBrushOptionsDlg::TEMPLATE_ID},
    {31, "CSmudgeOptionsDlg", CSmudgeOptionsDlg::TEMPLATE_ID},
    {52, "CWaterBrushOptionsDlg", CWaterBrushOptionsDlg::TEMPLATE_ID},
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
        case 2:
        case 3: return std::make_unique<CSharpenBlurOptionsDlg>(edit_flag, parent);
        case 9: return std::make_unique<CPosterizeBrushOptionsDlg>(edit_flag, parent);
        case 12: return std::make_unique<CThresholdBrushOptionsDlg>(edit_flag, parent);
        case 31: return std::make_unique<CSmudgeOptionsDlg>(edit_flag, parent);
        case 52: return std::make_unique<CWaterBrushOptionsDlg>(edit_flag, parent);
        case 88: return std::make_unique<CLineToolOptionsDlg>(edit_flag, parent);
        default: return nullptr;
    }
}

}  // namespace app::dialogs::toolpanes
