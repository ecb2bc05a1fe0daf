// CPatternFillWindow: the program's window of the Pattern Fill dialog
// (CPatternFillDlg, template 6232, "Pattern Fill") in its least form until
// the full dialog: the pattern libraries holding a pattern in the
// "&Pattern Library:" combo (1246; the first that opens with patterns
// selected), the selected library's patterns in the thumbnail strip (1247,
// the first one selected; a click selects another), the tile method
// (2207..2210: one tile, two above each other, two side by side, two by
// two; the operation's own at opening), OK and Cancel.
// OK: a copy of the chosen pattern (a scratch store of the session's, let
// go at its end) becomes the session's source pattern, the operation takes
// the tile method, and the dialog's OK applies the fill to the selected
// lenses. Without a pattern OK does nothing but the dialog's OK (the fill
// then takes the session's source pattern, if any). Cancel: the dialog's.
// The library is closed when the window goes.
//
// GUI thread only.
#pragma once

#include "app/controls/thumbnail_strip.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/effect_dialogs/effect_window_base.h"
#include "app/lenses/pattern_lib_browser.h"

namespace app::effect_dialogs {

class CPatternFillWindow : public CEffectWindowBase {
public:
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_FIRST_TILE = 2207;

    explicit CPatternFillWindow(CEffectRecordDlg& dialog);
    ~CPatternFillWindow() override;

    void ok() override;
    int selectedPattern() const noexcept { return selected_; }
    int tileMethod() const noexcept { return tile_method_; }
    lenses::CPatternLibBrowser& browser() noexcept { return browser_; }
    controls::CThumbnailStrip& strip() noexcept { return strip_; }

protected:
    bool initDialog() override;

private:
    void selectLibrary();

    CEffectRecordDlg& fill_dialog_;
    controls::CThumbnailStrip strip_;
    lenses::CPatternLibBrowser browser_;
    int selected_ = -1;
    int tile_method_ = 0;
};

}  // namespace app::effect_dialogs
