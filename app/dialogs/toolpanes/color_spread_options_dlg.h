// CColorSpreadOptionsDlg: the Color Spread tool's option pane (template 188
// "Color Spread Tool Options"), tool mode only, on the session's colour
// spread operation; every choice is written into it at once.
//
//  1. Opening: the operation's type checks its button (701 "Linear" 1045,
//     703 1046, 704 1047; another type checks none) and names it in 1042;
//     the swatches 1099 and 1100 show the operation's start and end colours.
//  2. A type button sets the type and shows its label ("Linear",
//     "Elliptical", "Rectangular"); the tooltips read "Linear", "Circler"
//     and "Rectanguler".
//  3. A click on a swatch runs the two-colour Colors dialog on its colour
//     and the other one: the result becomes the operation's colour of that
//     swatch and the dialog's second colour the other one, shown on the
//     other swatch too. The swatches are not linked to the session.
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class CColorSwatch;
class COLOR_SPREAD_OP;

namespace app::dialogs::toolpanes {

class CColorSpreadOptionsDlg : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 188;
    static constexpr int ID_TYPE[3] = {1045, 1046, 1047};
    static constexpr int ID_LABEL = 1042;
    static constexpr int ID_START = 1099;
    static constexpr int ID_END = 1100;

    static const platform::ui::DialogTemplate& paneTemplate();

    explicit CColorSpreadOptionsDlg(QWidget* parent);
    ~CColorSpreadOptionsDlg() override;

    void OnType(int index);
    void OnPickStart();
    void OnPickEnd();
    CColorSwatch* startSwatch() const noexcept { return start_.get(); }
    CColorSwatch* endSwatch() const noexcept { return end_.get(); }

protected:
    bool initDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static COLOR_SPREAD_OP* spreadOp();
    std::unique_ptr<CColorSwatch> start_, end_;
};

}  // namespace app::dialogs::toolpanes
