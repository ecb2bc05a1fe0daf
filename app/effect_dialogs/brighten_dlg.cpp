// The Brighten and Darken dialogs (the rules are in the header).
#include "app/effect_dialogs/brighten_dlg.h"

#include <cstdint>
#include <cstdlib>

#include "app/shell/message_services.h"
#include "engine/effects/tonal/brighten_ops.h"

namespace app::effect_dialogs {

namespace {

// Keeps one amount for the Brighten and Darken dialogs and passes it to the operation. The
// starting amount is read from the operation before the dialog is built; later amounts go through
// SetAmount(), which calls the derived class's WriteAmount(). An operation of another class gives
// 0 and is not written.
int brightnessOf(BRED_OP* op) {
    std::int16_t amount = 0;
    if (auto* brighten = dynamic_cast<BRIGHTEN_OP*>(op)) brighten->viewBrightness(nullptr, &amount);
    return amount;
}

int darknessOf(BRED_OP* op) {
    std::int16_t amount = 0;
    if (auto* darken = dynamic_cast<DARKEN_OP*>(op)) darken->viewDarkness(nullptr, &amount);
    // The sign is dropped because the dialog shows a magnitude: -30 opens as 30.
    return std::abs(amount);
}

}  // namespace

// The amount comes in as an argument because the derived part, with its operation pointer, does
// not exist yet while this constructor runs.
CAmountEffectDlg::CAmountEffectDlg(BRED_OP* op, int template_id, QWidget* parent, int preview, BRED_OP* edited,
                                   const char* caption, int amount)
    : CEffectDlg(op, template_id, parent, 0, 0, preview, edited, caption), m_nAmount(amount) {}

void CAmountEffectDlg::SetAmount(int amount) {
    m_nAmount = amount;
    WriteAmount(amount);
    // Noted before the engine check, so a failure that ends the command finds the change already
    // recorded.
    NoteChange();
    endCommandIfEngineFailed();
}

CBrightenDlg::CBrightenDlg(BRED_OP* op, QWidget* parent, int preview, BRED_OP* edited)
    : CAmountEffectDlg(op, TEMPLATE_ID, parent, preview, edited, "Brighten", brightnessOf(op)),
      m_pBrightenOp(dynamic_cast<BRIGHTEN_OP*>(op)) {}

void CBrightenDlg::WriteAmount(int amount) {
    // The cast relies on the caller's 1..100; SetAmount() checks no range itself.
    if (m_pBrightenOp) m_pBrightenOp->setBrightness(static_cast<std::int16_t>(amount));
}

CDarkenDlg::CDarkenDlg(BRED_OP* op, QWidget* parent, int preview, BRED_OP* edited)
    : CAmountEffectDlg(op, TEMPLATE_ID, parent, preview, edited, "Darken", darknessOf(op)),
      m_pDarkenOp(dynamic_cast<DARKEN_OP*>(op)) {}

void CDarkenDlg::WriteAmount(int amount) {
    if (m_pDarkenOp) m_pDarkenOp->setDarkness(static_cast<std::int16_t>(amount));
}

}  // namespace app::effect_dialogs
