// CVitrelApp: the Tools palette, the Colors palette, the Brushes palette and
// the option-pane holder joined to the main frame, the session and the
// colour controls.
//
// The palette objects are made with the main frame and belong to it (they
// are its children, deleted with it); their windows are shown by the
// frame's palette commands. The Tools palette's tool requests reach the
// frame as its tool selection message, and through it the session's tool
// manager; the palette writes its profile section when the frame hides it.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/application/pane_holder_link.h"
#include "app/application/vitrel_app.h"
#include "app/controls/brush_preview_strip.h"
#include "app/controls/color_controls.h"
#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/palettes/tools_palette.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/model/session/session.h"
#include "platform/profile.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "platform/ui/virtual_keys.h"

namespace app::application {

namespace {

// The Tools palette as the frame keeps it: hiding it through the frame's
// command writes its profile section first.
class CToolsPaletteWindow : public CToolsPaletteDlg, public app::frame::PaletteStateSaver {
public:
    using CToolsPaletteDlg::CToolsPaletteDlg;
    void saveState() override { SaveProfile(); }
};

}  // namespace

// ----- CPaneHolderLink

bool CPaneHolderLink::isPaneShown() const { return holder_->shown != 0; }

void CPaneHolderLink::setPaneShown(bool shown) { holder_->shown = shown ? 1 : 0; }

QWidget* CPaneHolderLink::paneWindow() const { return holder_->pane; }

void CPaneHolderLink::destroyPane() {
    QWidget* pane = holder_->pane;
    holder_->pane = nullptr;
    if (auto* saver = dynamic_cast<app::frame::PaletteStateSaver*>(pane)) saver->saveState();
    if (auto* tool_pane = dynamic_cast<app::dialogs::toolpanes::CToolOptionsDlg*>(pane)) tool_pane->SavePlacement();
    delete pane;
}

void CPaneHolderLink::pictureChanged() { holder_->PictureChanged(); }

// ----- The application's palettes

CToolsPaletteDlg* CVitrelApp::toolsPalette() const { return tools_palette_.data(); }

CColorsDlg* CVitrelApp::colorsPalette() const { return colors_palette_.data(); }

void CVitrelApp::connectPalettes(app::frame::CMainFrame* frame) {
    platform::ui::installToolkitKeyState();
    // The brush box's row strips are shown as the palette's controls.
    installBrushPreviewStripMaker();

    auto* tools = new CToolsPaletteWindow(session_, frame);
    tools->hide();
    tools->setProfile(profile_.get());
    tools->setToolKeyHook([this](QKeyEvent* event) {
        QWidget* view = activeImageView();
        if (!view) return false;
        QCoreApplication::sendEvent(view, event);
        return true;
    });
    // Real and Fast Mode are the lens editor's operation-mode change, which
    // refuses fast mode while the picture is shown in more than one window.
    tools->setModeChanger([](int mode) {
        app::lenses::CLensEditor::instance().SetOperationMode(mode);
        endCommandIfEngineFailed();
    });
    tools_palette_ = tools;
    frame->setPaletteFactory(app::frame::PaletteKind::Tools, [tools](QWidget*) -> QWidget* {
        tools->CreatePalette();
        return tools;
    });

    auto* colors = new CColorsDlg;
    colors->setProfile(profile_.get());
    colors->CreatePalette(frame);
    colors_palette_ = colors;
    frame->setPaletteFactory(app::frame::PaletteKind::Colors, [colors](QWidget*) -> QWidget* { return colors; });

    // The Brushes palette: the one the effect dialogs may have made
    // already, else a new one; the frame's Brushes command shows it.
    frame->setPaletteFactory(app::frame::PaletteKind::Brushes, [](QWidget* parent) -> QWidget* {
        app::palettes::CBrushPaletteDlg* palette = app::palettes::theBrushPalette;
        if (!palette) palette = new app::palettes::CBrushPaletteDlg(parent);
        platform::ui::runAbsorbingUserException([palette, parent] { palette->ShowPalette(parent); });
        return palette;
    });

    COptionPaneHolder* holder = theOptionPaneHolder();
    holder->setSession(session_);
    if (session_) session_->setBrushPaletteService(holder);
    pane_link_ = std::make_unique<CPaneHolderLink>(holder);
    frame->setOptionPaneHolder(pane_link_.get());

    ColorLinks& links = colorLinks();
    links.session = session_;
    links.toolsPalette = tools;
    links.colorsPalette = colors;
    links.holder = holder;
    if (session_) session_->setPaletteColorService(colorLinksPaletteService());
}

void CVitrelApp::disconnectPalettes() {
    ColorLinks& links = colorLinks();
    links = ColorLinks{};
    if (session_ && session_->viewPaletteColorService() == colorLinksPaletteService())
        session_->setPaletteColorService(nullptr);
    COptionPaneHolder* holder = theOptionPaneHolder();
    if (session_ && session_->viewBrushPaletteService() == holder) session_->setBrushPaletteService(nullptr);
    holder->setSession(nullptr);
    if (main_frame_) main_frame_->setOptionPaneHolder(nullptr);
    pane_link_.reset();
    // The palettes go with the frame; their windows write nothing more.
    if (tools_palette_) tools_palette_->setProfile(nullptr);
}

void CVitrelApp::avoidToolsPalette() {
    if (!main_frame_) return;
    app::frame::CChildFrame* child = main_frame_->activeChildFrame();
    const QWidget* palette = main_frame_->paletteWindow(app::frame::PaletteKind::Tools);
    if (!child || child->isMaximized() || !palette || !palette->isVisible()) return;
    QMdiArea* area = main_frame_->mdiArea();
    if (!area) return;
    const int palette_right = palette->frameGeometry().right() + 1;
    const int client_left = area->viewport()->mapToGlobal(QPoint(0, 0)).x();
    const int overlap = palette_right - client_left;
    if (overlap <= 0 || overlap >= TOOLS_PALETTE_REACH) return;
    child->move(overlap - 2, 0);
}

void CVitrelApp::OnFileClose() {
    if (!main_frame_) return;
    app::frame::CChildFrame* active = main_frame_->activeChildFrame();
    platform::ui::Document* document = active ? active->document() : nullptr;
    if (!document || !document->saveModified()) return;
    // A window's destruction closes the document with its last window.
    for (app::frame::CChildFrame* child : main_frame_->childFrames()) {
        if (child->document() == document) delete child;
    }
}

}  // namespace app::application
