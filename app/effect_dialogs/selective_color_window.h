// The window of the Selective Color dialog (template 6262, "Selective
// Color") in the running program: a plain stand-in of ours that sets one
// correction, until the dialog with its four plates and live preview
// arrives.
//
// Controls: "&Colors:" with the list 1100 (Reds, Greens, Blues, Cyans,
// Magentas, Yellows, Whites, Neutrals, Blacks: the colour classes 0 to 8),
// "&Tolerance:" 1101 (0..100 percent), "&Plate:" with the list 1102 (Cyan,
// Magenta, Yellow, Black), "A&mount:" 1103 (-100..100 percent), the check
// box "&Relative" 1104; the opacity edit 1070 with its slider 1068; "&Apply"
// (1000), OK and Cancel.
//
// The window acts on its CEffectRecordDlg (effect_record_dlg.h) and the dialog's SCC_OP:
//  - it opens on the operation's first correction (class, tolerance, plate,
//    mode, amount) when the operation has one, else on Reds, 100, Cyan,
//    relative, 0;
//  - every change writes the one correction (count 1; a custom class shown
//    from the operation is kept as it is) into the operation (held to the
//    ranges) and the dialog notes it;
//  - OK checks the tolerance and the amount in that order: the first
//    outside its range shows the numeric range message (naming both bounds
//    and the nearer one, which replaces the value) and the window stays
//    open; otherwise the dialog's OnOK ends it with IDOK;
//  - Apply is the dialog's Preview; Cancel and the close box its OnCancel,
//    which puts the operation's parameters back.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

class SCC_OP;

namespace app::effect_dialogs {

class CSelectiveColorWindow : public CEffectWindowBase {
public:
    static constexpr int ID_CLASS = 1100;
    static constexpr int ID_TOLERANCE = 1101;
    static constexpr int ID_PLATE = 1102;
    static constexpr int ID_AMOUNT = 1103;
    static constexpr int ID_RELATIVE = 1104;

    explicit CSelectiveColorWindow(CEffectRecordDlg& dialog);

    void ok() override;

protected:
    bool initDialog() override;

private:
    SCC_OP* op() const;
    int typed(int id, int fallback) const;
    // The correction shown into the operation; the dialog notes it.
    void store();

    CEffectRecordDlg& dialog_;
    int custom_class_ = -1;  // the operation's custom class kept (9), or -1
};

const platform::ui::DialogTemplate& selectiveColorTemplate();

}  // namespace app::effect_dialogs
