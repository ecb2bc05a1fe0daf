// The option-pane holder.
#include "app/controls/option_pane_holder.h"

#include <QWidget>

#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/shell/message_services.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"

// Relays session changes to the held option pane and brush requests to the Brushes palette. The
// pane is checked by type on each call, so with a null pane or another kind of widget the pane
// steps do nothing. Colours are read only once a session is set.
COptionPaneHolder::COptionPaneHolder(SESSION* session) : session_(session) {}

COptionPaneHolder::~COptionPaneHolder() {
    if (pane) {
        // The holder owns the pane through a raw pointer, so code that destroys the pane earlier
        // must also null this member, or it is deleted twice.
        delete pane;
        pane = nullptr;
    }
}

app::dialogs::toolpanes::CToolOptionsDlg* COptionPaneHolder::toolPane() const {
    return dynamic_cast<app::dialogs::toolpanes::CToolOptionsDlg*>(pane);
}

void COptionPaneHolder::PictureChanged() {
    if (auto* held = toolPane()) held->OnPictureChanged();
}

int COptionPaneHolder::ColorsChanged() {
    if (auto* held = toolPane(); held && session_) {
        COLOR* fore = nullptr;
        session_->viewForegroundColor(&fore);
        endCommandIfEngineFailed();
        held->SetFillColor(fore);
    }
    if (!spread_colors_ || !session_) return 1;
    COLOR* first = nullptr;
    COLOR* second = nullptr;
    spread_colors_(&first, &second);
    // With just one spread colour present, neither is changed.
    if (!first || !second) return 1;
    COLOR* fore = nullptr;
    session_->viewForegroundColor(&fore);
    endCommandIfEngineFailed();
    // The first colour is written before the background is read, so a failure in that second read
    // leaves the foreground already carried over.
    if (fore) first->setColor(fore);
    COLOR* back = nullptr;
    session_->viewBackgroundColor(&back);
    endCommandIfEngineFailed();
    if (back) second->setColor(back);
    return 1;
}

Boolean COptionPaneHolder::OnToolSelected(const std::uint8_t* paneName, void* object) {
    (void)paneName;
    (void)object;
    return TRUE;
}

Boolean COptionPaneHolder::requestOptionPane(const std::uint8_t* name, BRED_OP* op) {
    // The base's answer is dropped; the caller gets that of OnToolSelected.
    HeadlessToolUi::requestOptionPane(name, op);
    return OnToolSelected(name, op);
}

Boolean COptionPaneHolder::hasBrushSheet() {
    return app::palettes::theBrushPalette && app::palettes::theBrushPalette->hasWindow() ? TRUE : FALSE;
}

void COptionPaneHolder::setBrushSheetState(std::int16_t state) {
    // The palette pointer is dereferenced below, so this test must come first.
    if (!hasBrushSheet()) return;
    platform::ui::runAbsorbingUserException([state] { app::palettes::theBrushPalette->SetToolMode(state); });
}

void COptionPaneHolder::refreshBrushSheet() {
    if (!hasBrushSheet()) return;
    platform::ui::runAbsorbingUserException([] { app::palettes::theBrushPalette->Refresh(); });
}

COptionPaneHolder* theOptionPaneHolder() {
    // Starts without a session, so ColorsChanged just answers 1 until setSession is called.
    static COptionPaneHolder holder;
    return &holder;
}
