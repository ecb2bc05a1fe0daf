/*
 * Lets the user pick a library pattern and a tile method in a small window that works for an
 * effect dialog. The handlers only record the choices in selected_ and tile_method_; neither the
 * session nor the operation is written before OK. ok then copies the pattern into the session,
 * sets the tile method on the dialog's operation, and has the dialog apply and finish the fill.
 */
#include "app/effect_dialogs/pattern_fill_window.h"

#include <QComboBox>
#include <QRadioButton>

#include <string>

#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/pattern_fill.h"
#include "engine/model/session/session.h"
#include "engine/paint/paint_ops.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The template is built on the first call and shared by later windows, so the reference handed to
// the base class stays valid.
const DialogTemplate& patternFillTemplate() {
    static const DialogTemplate t{
        CPatternFillDlg::TEMPLATE_ID,
        "Pattern Fill",
        252,
        132,
        {
            {-1, ControlKind::Text, "&Pattern Library:", {7, 8, 60, 8}, 0},
            {CPatternFillWindow::ID_LIBRARY, ControlKind::ComboBox, "", {70, 6, 120, 60}, 0},
            {CPatternFillWindow::ID_STRIP, ControlKind::Frame, "", {7, 24, 183, 64}, 0},
            {-1, ControlKind::GroupBox, "Tile Method:", {7, 92, 183, 30}, 0},
            {CPatternFillWindow::ID_FIRST_TILE, ControlKind::RadioButton, "1", {14, 104, 36, 10}, 0},
            {CPatternFillWindow::ID_FIRST_TILE + 1, ControlKind::RadioButton, "2 v", {56, 104, 36, 10}, 0},
            {CPatternFillWindow::ID_FIRST_TILE + 2, ControlKind::RadioButton, "2 h", {98, 104, 36, 10}, 0},
            {CPatternFillWindow::ID_FIRST_TILE + 3, ControlKind::RadioButton, "2 x 2", {140, 104, 40, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {198, 6, 48, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {198, 24, 48, 14}, 0},
        },
    };
    return t;
}

}  // namespace

// If the dialog's operation is not a PATTERN_OP, tile_method_ keeps its initial value.
CPatternFillWindow::CPatternFillWindow(CEffectRecordDlg& dialog)
    : CEffectWindowBase(patternFillTemplate(), dialog), fill_dialog_(dialog) {
    showCaption();
    browser_.SetStrip(&strip_);
    // The mask keeps the method in 0 to 3, the range of the four radios; a stored 5 becomes 1.
    if (auto* op = dynamic_cast<PATTERN_OP*>(dialog.GetOp())) tile_method_ = op->viewTileMethod() & 3;
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY,
             [this] { platform::ui::runAbsorbingUserException([this] { selectLibrary(); }); });
    onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        selected_ = static_cast<int>(first);
        return std::intptr_t{0};
    });
    // Each handler captures its own i by value, so it still knows its method after the loop has
    // ended.
    for (int i = 0; i < 4; ++i) onCommand(ID_FIRST_TILE + i, [this, i] { tile_method_ = i; });
}

CPatternFillWindow::~CPatternFillWindow() {
    // Closing the library may throw, and an exception must not leave a destructor.
    platform::ui::runAbsorbingUserException([this] { browser_.CloseLibrary(); });
}

// Only a strip that cannot be attached makes this fail; without libraries the window still opens
// and the tile method can be set.
bool CPatternFillWindow::initDialog() {
    if (!strip_.Attach(ID_STRIP, this, 4, 0, false, false, true, false, 0)) return false;
    if (auto* radio = controlAs<QRadioButton>(ID_FIRST_TILE + tile_method_)) radio->setChecked(true);
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    bool filled = false;
    platform::ui::runAbsorbingUserException([&] { filled = combo && browser_.FillLibraryCombo(combo, false); });
    if (!filled) return true;
    // The first library that opens with patterns, its first pattern.
    for (int i = 0; i < combo->count(); ++i) {
        // Starts at 0 for each library, so one whose opening throws is passed over like an empty
        // one.
        int count = 0;
        const std::string name = combo->itemText(i).toStdString();
        platform::ui::runAbsorbingUserException([&] { count = browser_.SelectLibrary(name.c_str(), 0); });
        if (count > 0) {
            combo->setCurrentIndex(i);
            selected_ = 0;
            break;
        }
    }
    return true;
}

void CPatternFillWindow::selectLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    const std::string name = combo->currentText().toStdString();
    // An empty library gives -1, which makes ok leave the session's source pattern alone.
    selected_ = browser_.SelectLibrary(name.c_str(), 0) > 0 ? 0 : -1;
}

// The order matters: the session's pattern and the operation's tile method must be in place before
// the dialog applies the fill. The result of the dialog's OnOK is what endIfOk receives.
void CPatternFillWindow::ok() {
    endIfOk([this] {
        if (selected_ >= 0 && theSession) {
            PIX_STORE* pattern = nullptr;
            browser_.FetchPattern(selected_, &pattern, nullptr, 0, 0);
            if (pattern) {
                // The library's store goes when the window closes the
                // library: the session keeps a copy of its scratch folder.
                PIX_STORE* copy = nullptr;
                theSession->newScratchStore(&copy);
                endCommandIfEngineFailed();
                if (copy) {
                    pattern->open(TRUE);
                    copy->copyWholeFrom(pattern, 0);
                    pattern->close(TRUE);
                    // Checked before the hand-over, so that a copy that failed does not become the
                    // session's source pattern.
                    endCommandIfEngineFailed();
                    theSession->setSrcPixStore(copy);
                }
            }
        }
        // An operation of another type is left without a tile method, but the dialog's steps below
        // still run.
        if (auto* fill = dynamic_cast<PATTERN_FILL*>(fill_dialog_.GetOp())) fill->setTileMethod(tile_method_);
        fill_dialog_.NoteChange();
        // The dialog is made without a preview (Pattern Fill shows none), so
        // its OK alone would not apply: the fill is applied first, as Apply
        // does, and OK then keeps it.
        fill_dialog_.Preview();
        return fill_dialog_.OnOK();
    });
}

}  // namespace app::effect_dialogs
