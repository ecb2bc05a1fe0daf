/*
 * Looks up an operation kind in a fixed table to build its options dialog, and passes each modal
 * run to one process-wide callback.
 */
#include "app/palettes/tool_option_dlgs.h"

#include <utility>

namespace app::palettes {

namespace {

CToolOptionsDlg::ModalUser& modalUser() {
    // Built on first use, so SetModalUser works even during static initialisation.
    static CToolOptionsDlg::ModalUser user;
    return user;
}

struct OptionsRow {
    int kind;
    const char* dialog;
    int template_id;
};

// Kinds 2 and 3 share one dialog; an unlisted kind yields null.
constexpr OptionsRow OPTIONS_ROWS[] = {
    {2, "CSharpenBlurOptionsDlg", 177},
    {3, "CSharpenBlurOptionsDlg", 177},
    {9, "CPosterizeBrushOptionsDlg", 185},
    {12, "CThresholdBrushOptionsDlg", 20488}, {31, "CSmudgeOptionsDlg", 174},
    {52, "CWaterBrushOptionsDlg", 176},
};

}  // namespace

// An empty function uninstalls the user.
void CToolOptionsDlg::SetModalUser(ModalUser user) { modalUser() = std::move(user); }

int CToolOptionsDlg::DoModal() { return modalUser() ? modalUser()(*this) : IDCANCEL; }

std::unique_ptr<CToolOptionsDlg> toolOptionsDialogOfKind(int kind, int flag, QWidget* parent) {
    for (const OptionsRow& row : OPTIONS_ROWS)
        if (row.kind == kind) return std::make_unique<CToolOptionsDlg>(row.dialog, row.template_id, flag, parent);
    return nullptr;
}

}  // namespace app::palettes
