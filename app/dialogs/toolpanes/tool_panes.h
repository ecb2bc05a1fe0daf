// The option panes built so far, by the operation kind they edit: each row
// its kind, class and template; toolPaneOfKind builds one (null for a kind
// without a pane here).
#pragma once

#include <memory>
#include <span>

class QWidget;

namespace app::dialogs::toolpanes {

class CToolOptionsDlg;

struct ToolPaneRow {
    int kind;
    const char* pane;
    int template_id;
};

std::span<const ToolPaneRow> toolPaneRows();
const ToolPaneRow* toolPaneRowOfKind(int kind);
std::unique_ptr<CToolOptionsDlg> toolPaneOfKind(int kind, int edit_flag, QWidget* parent);

}  // namespace app::dialogs::toolpanes
