// The window of the generic effect dialog.
#include "app/effect_dialogs/generic_effect_window.h"

#include "platform/ui/command_routing.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

}  // namespace

// The brush button spans x 7 to 52 and Apply starts at 36 on the same line, so the two overlap and
// the brush button has to stay hidden in this layout.
const DialogTemplate& genericEffectTemplate() {
    // One shared instance, built on first use; each window of this kind is laid out from it.
    static const DialogTemplate t{
        CEffectRecordDlg::GENERIC_TEMPLATE,
        "Dialog",
        186,
        62,
        {
            {-1, ControlKind::Text, "&Opacity:", {7, 10, 32, 8}, 0},
            {CGenericEffectWindow::ID_OPACITY_EDIT, ControlKind::Edit, "", {42, 8, 24, 12}, 0},
            {CGenericEffectWindow::ID_OPACITY_SLIDER, ControlKind::Slider, "", {70, 8, 88, 12}, 0},
            {-1, ControlKind::Text, "%", {161, 10, 10, 8}, 0},
            {CGenericEffectWindow::ID_BRUSH, ControlKind::PushButton, "Brush...", {7, 40, 45, 14},
             platform::ui::Hidden},
            {CGenericEffectWindow::ID_APPLY, ControlKind::PushButton, "&Apply", {36, 40, 45, 14}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {86, 40, 45, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {135, 40, 45, 14}, 0},
        },
    };
    return t;
}

CGenericEffectWindow::CGenericEffectWindow(CEffectRecordDlg& dialog) : CEffectWindowBase(genericEffectTemplate(), dialog) {}

// Opacity is the only value here, so the base's two calls fill the window completely. The base
// also handles edits, slider and buttons, which leaves nothing to connect.
bool CGenericEffectWindow::initDialog() {
    showCaption();
    showOpacity();
    return true;
}

}  // namespace app::effect_dialogs
