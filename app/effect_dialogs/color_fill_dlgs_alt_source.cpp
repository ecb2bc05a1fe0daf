// CAltSourceFillDlg: the colour fill dialog's source choice (see the header).
#include <QAbstractButton>

#include "app/effect_dialogs/color_fill_dlgs.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/paint/paint_source_op.h"

namespace app::effect_dialogs {

CAltSourceFillDlg::CAltSourceFillDlg(BRED_OP* op, QWidget* parent, bool apply_allowed)
    : CColorFillDlg(op, parent, apply_allowed, TEMPLATE_ID, true) {
    // Read at construction, so that a later DoDataExchange(false) finds the op's choice in source_
    // and checks that radio; an op of another type leaves source_ at 0.
    if (auto* source = dynamic_cast<PAINT_SOURCE_OP*>(op)) source_ = source->viewSourceChoice();
    for (int i = 0; i < SOURCE_COUNT; ++i) onCommand(ID_FIRST_SOURCE + i, [this] { OnSource(); });
}

void CAltSourceFillDlg::DoDataExchange(bool save) {
    CColorFillDlg::DoDataExchange(save);
    if (save) {
        // Start from none: when no radio is checked or found, source_ stays -1 and OnSource
        // returns before it stores anything.
        source_ = -1;
        for (int i = 0; i < SOURCE_COUNT; ++i) {
            auto* radio = controlAs<QAbstractButton>(ID_FIRST_SOURCE + i);
            if (radio && radio->isChecked()) source_ = i;
        }
        return;
    }
    // With source_ at -1 no index matches, so the radios stay as they are.
    for (int i = 0; i < SOURCE_COUNT; ++i)
        if (auto* radio = controlAs<QAbstractButton>(ID_FIRST_SOURCE + i)) {
            // An exclusive group unchecks the others when one is checked.
            if (i == source_) radio->setChecked(true);
        }
}

void CAltSourceFillDlg::OnSource() {
    // Goes through the override, so the colour fill members are refreshed along with source_
    // before the choice is stored.
    DoDataExchange(true);
    auto* op = dynamic_cast<PAINT_SOURCE_OP*>(paintOp());
    if (!op || source_ < 0) return;
    op->setSourceChoice(source_);
}

}  // namespace app::effect_dialogs
