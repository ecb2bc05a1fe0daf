// The window of the De-interlace dialog (template 6352, "De-interlace") in
// the running program: what a person sees when Effects > Video >
// De-interlace... is chosen.
//
// Controls: the group "Eliminate:" with the radio buttons 1009 "Odd
// &Fields" and 1010 "&Even Fields"; the group "Create new fields by:" with
// 1011 "&Duplication" and 1012 "&Interpolation"; the text "&Opacity:", the
// opacity edit with its slider and "%"; "&Apply", OK and Cancel.
//
// The window acts on its CEffectRecordDlg (effect_dlg.h) and the dialog's
// DE_INTERLACE_OP:
//  - it opens on the operation's flags (viewParams): "&Even Fields" checked
//    when eliminate_even is set, else "Odd &Fields"; "&Interpolation" when
//    interpolate is set, else "&Duplication";
//  - a click on a button checks it and sets both flags shown on the
//    operation (setParams); the dialog notes the change;
//  - OK is the dialog's OnOK, which performs the operation; Apply its
//    Preview; Cancel and the close box its OnCancel, which puts the
//    operation's parameters back.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_window_base.h"

namespace app::effect_dialogs {

class CDeInterlaceWindow : public CEffectWindowBase {
public:
    static constexpr int TEMPLATE_ID = 6352;
    static constexpr int ID_ODD = 1009;
    static constexpr int ID_EVEN = 1010;
    static constexpr int ID_DUPLICATION = 1011;
    static constexpr int ID_INTERPOLATION = 1012;

    explicit CDeInterlaceWindow(CEffectRecordDlg& dialog);

    // The flags the buttons show.
    bool shownEven() const;
    bool shownInterpolate() const;

protected:
    bool initDialog() override;

private:
    void onClicked(int id);

    CEffectRecordDlg& dialog_;
};

}  // namespace app::effect_dialogs
