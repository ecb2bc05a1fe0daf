// COptionPaneHolder: the one process-wide object between the engine's tool
// selection, the main frame's Options command and the colour controls on one
// side and the current tool's option pane on the other.
//
// 1. It is the session's tool UI for option panes: a pane request
//    (requestOptionPane, which the tool manager makes on every selection)
//    goes to OnToolSelected, which answers TRUE and does nothing else. The
//    brush settings keep the headless forms.
// 2. `shown` says whether the option pane counts as shown (0 at start); the
//    main frame reads and writes it. `pane` is the attached pane window
//    (null at start), deleted with the holder.
// 3. ColorsChanged carries the session's foreground and background colours
//    to the colour-spread operation's two spread colours: only when both
//    exist are the session's colours read (foreground to the first,
//    background to the second). A failure while reading is shown by the
//    error display rule and ends the command (user exception). A held tool
//    option pane then gets the new foreground colour (SetFillColor).
// 4. PictureChanged hands a change of the current picture or its
//    selection to the held pane (OnPictureChanged). The Options command
//    closes a shown pane through its SavePlacement (the application's
//    link). No command makes a tool-mode pane: the creation step is empty.
// 5. The brush sheet is the Brushes palette (app/palettes/
//    effect_brush_palettes.h): it exists while the palette has a window,
//    its state is the palette's tool mode (SetToolMode) and its refresh the
//    palette's Refresh. A failure there is shown and goes no further.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/model/session/brush_services.h"

class COLOR;
class QWidget;

namespace app::dialogs::toolpanes {
class CToolOptionsDlg;
}
class SESSION;

class COptionPaneHolder : public HeadlessToolUi {
public:
    // The colour-spread operation's two spread colours (null when the
    // operation or either colour does not exist).
    using SpreadColorsGetter = std::function<void(COLOR** first, COLOR** second)>;

    explicit COptionPaneHolder(SESSION* session = nullptr);
    ~COptionPaneHolder() override;
    COptionPaneHolder(const COptionPaneHolder&) = delete;
    COptionPaneHolder& operator=(const COptionPaneHolder&) = delete;

    void setSession(SESSION* session) { session_ = session; }
    // Where the colour-spread operation's colours come from (until the
    // operation is built: none).
    void setSpreadColorsGetter(SpreadColorsGetter getter) { spread_colors_ = std::move(getter); }

    // Protocol 3; answers non-zero.
    int ColorsChanged();
    // Protocol 1: TRUE, nothing else.
    Boolean OnToolSelected(const std::uint8_t* paneName, void* object);
    // TRUE, nothing else (the Options command asks before it shows the pane).
    Boolean OnOptionsShown() { return TRUE; }

    Boolean requestOptionPane(const std::uint8_t* name, BRED_OP* op) override;
    // Protocol 4.
    void PictureChanged();
    // Protocol 5: the Brushes palette is the brush sheet.
    Boolean hasBrushSheet() override;
    void setBrushSheetState(std::int16_t state) override;
    void refreshBrushSheet() override;
    // The pane as a tool option pane (null: none, or another window).
    app::dialogs::toolpanes::CToolOptionsDlg* toolPane() const;

    std::uint8_t shown = 0;
    QWidget* pane = nullptr;

private:
    SESSION* session_;
    SpreadColorsGetter spread_colors_;
};

// The process-wide holder (made on first use).
COptionPaneHolder* theOptionPaneHolder();
