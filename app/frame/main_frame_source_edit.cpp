// CMainFrame: the window in which a global source image is edited.
//
// OpenSourceImageWindow (record, source picture, mode), from the source
// image dialog once the source's lenses are attached:
//  1. the active child frame and its view are needed (else nothing opens);
//  2. full screen is left (remembered, with the frame counted as maximized)
//     and a maximized child restored (remembered);
//  3. the zoom factor of the view is read;
//  4. the outline of the source's first selected lens goes onto the source
//     picture's rubber-band layer (kind 1), so the new window shows it;
//  5. the child frame becomes the window to return to; the Operation List
//     and Keyframes hide and every child frame is disabled;
//  6. File New, with the source picture pending, makes the editing window
//     (a native document over that picture), and the editing flag is set;
//  7. the new window gets the source-edit bar (bottom) and the main window
//     the "Edit Source Image" bar (361) whose caption bar (2080) targets
//     the new window and closes it as Cancel does; the window's
//     title becomes "Edit Source Image" and its system menu goes;
//  8. the window is sized for the picture at the zoom factor, halved until
//     it fits the MDI area; the view takes that zoom and the focus, the
//     menus are restricted to Edit, Lens and Help and 'PICc' is broadcast;
//     the outline's transform becomes the identity. Escape in the editing
//     window (its Cancel) then ends the editing as the bar's Cancel does.
// Engine failures follow the error display rule and abandon the opening.
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>

#include "app/controls/caption_bar.h"
#include "app/document/native_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/source_edit_bar.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

constexpr int STR_EDIT_SOURCE_IMAGE = 5197;
constexpr int CAPTION_FONT_SIZE = 13;
constexpr int KEPT_MENUS[] = {5301, 5304, 5306};
// The smallest factor tried for a picture that fits nowhere.
constexpr float SMALLEST_FACTOR = 1.0f / 1024.0f;

constexpr platform::ui::StringEntry SOURCE_EDIT_STRINGS[] = {
    {STR_EDIT_SOURCE_IMAGE, "Edit Source Image"}, {5301, "&Edit"}, {5304, "&Lens"}, {5306, "&Help"},
};

// The engine's failure shown and cleared; true when there was one.
bool sourceEditFailed() {
    if (!statusFailed()) return false;
    try {
        endCommandIfEngineFailed();
    } catch (const platform::ui::UserException&) {
    }
    return true;
}

}  // namespace

SourceEditState& sourceEditState() {
    static SourceEditState state;
    return state;
}

void CMainFrame::SetSourceEditContext(PICTURE* picture, BRED_OP* operation, int mode) {
    source_edit_picture_ = picture;
    source_edit_operation_ = operation;
    source_edit_mode_ = mode;
}

std::int32_t CMainFrame::zoomLevelOfFactor(float factor) {
    if (factor >= 1.0f) return static_cast<std::int32_t>(std::lround(factor)) - 1;
    return 1 - static_cast<std::int32_t>(std::lround(1.0f / factor));
}

float CMainFrame::zoomFactorOfLevel(std::int32_t level) {
    return level >= 0 ? static_cast<float>(level + 1) : 1.0f / static_cast<float>(1 - level);
}

void CMainFrame::EnableMenusForSourceEdit(bool enable) {
    platform::ui::addStrings(SOURCE_EDIT_STRINGS);
    QMenuBar* bar = menuBar();
    if (!bar) return;
    for (QAction* action : bar->actions()) {
        bool kept = false;
        for (const int id : KEPT_MENUS) kept = kept || action->text() == platform::ui::loadString(id);
        if (!kept) action->setEnabled(enable);
    }
}

void CMainFrame::EnableDocumentFrames(bool enable) {
    for (CChildFrame* child : childFrames()) child->setEnabled(enable);
}

void CMainFrame::EnableCloseCommand(CChildFrame* child, bool enable) {
    if (!child) return;
    child->enableClose(!enable);
    child->setCloseRefused(!enable);
}

void CMainFrame::LockForLibraryPreview(bool lock, QPointer<CChildFrame>* kept) {
    static constexpr int STATUS_CONTROLS[] = {1015, 1011, 1016, 1014};
    static constexpr int TOP_MENUS = 6;
    if (QStatusBar* bar = frameStatusBar())
        for (int id : STATUS_CONTROLS)
            if (QWidget* widget = platform::ui::findControl(bar, id)) widget->setEnabled(!lock);
    if (QMenuBar* bar = menuBar()) {
        const QList<QAction*> menus = bar->actions();
        for (int i = 0; i < TOP_MENUS && i < menus.size(); ++i) menus[i]->setEnabled(!lock);
    }
    enablePalettes(!lock);
    EnableDocumentFrames(!lock);
    if (lock) {
        *kept = activeChildFrame();
        if (*kept) {
            EnableCloseCommand(*kept, false);
            (*kept)->setEnabled(true);
        }
    } else if (*kept) {
        EnableCloseCommand(*kept, true);
    }
}

bool CMainFrame::OpenSourceImageWindow(SRC_PICTURE* record, PICTURE* source, int mode) {
    (void)record;
    (void)mode;
    platform::ui::addStrings(SOURCE_EDIT_STRINGS);
    CChildFrame* child = activeChildFrame();
    if (!child || !child->view() || !source || !mdi_area_) return false;
    SourceEditState& state = sourceEditState();

    // 2. Out of full screen, the child restored.
    state.was_full_screen = false;
    if (full_screen_) {
        state.was_full_screen = true;
        frame_was_maximized_ = true;
        leaveFullScreen(nullptr);
    }
    state.was_maximized = false;
    if (child->isMaximized()) {
        state.was_maximized = true;
        child->showNormal();
    }

    // 3. The view's zoom factor.
    app::view::CVitrelView* view = child->rulers().imageView();
    float factor = 1.0f;
    if (view && view->GetCanvas()) factor = zoomFactorOfLevel(view->GetCanvas()->viewZoomLevel());

    // 4. The outline of the lens being edited.
    GEOM_COMP* outline = nullptr;
    if (SELECTION* selection = source->viewSelection()) {
        if (LENS* lens = selection->viewFirstLens()) outline = lens->viewShape();
    }
    if (outline) {
        source->viewRbandRendLayer()->addShape(outline, 1, FALSE);
        if (sourceEditFailed()) return false;
    }

    // 5. Where to return to; the other windows out of reach.
    state.return_to = child;
    if (source_edit_calls_.show_hide_palettes) source_edit_calls_.show_hide_palettes(false);
    EnableDocumentFrames(false);

    // 6. The editing window.
    app::document::setPendingSourcePicture(source);
    if (source_edit_calls_.file_new) source_edit_calls_.file_new();
    app::document::setPendingSourcePicture(nullptr);
    state.editing = true;
    CChildFrame* editing = activeChildFrame();
    auto abandon = [&] {
        // Nothing opened: what was taken away comes back.
        state.editing = false;
        if (outline) source->viewRbandRendLayer()->removeAllShapes(1);
        clearError();
        EnableDocumentFrames(true);
        if (source_edit_calls_.show_hide_palettes) source_edit_calls_.show_hide_palettes(true);
        if (editing && editing != child) {
            editing->setEditingSource(true);
            editing->requestClose();
        }
        if (QWidget* bar = platform::ui::findControl(this, ID_EDIT_SOURCE_BAR)) bar->hide();
        if (state.was_maximized) child->showMaximized();
        state.return_to = nullptr;
        mdi_area_->setActiveSubWindow(child);
        return false;
    };
    if (!editing || editing == child || sourceEditFailed()) return abandon();
    editing->setEnabled(true);
    editing->setEditingSource(true);

    // 7. The bars.
    auto* bar = new CSourceEditBar;
    if (!bar->Create(editing)) {
        delete bar;
        return abandon();
    }
    // Made once, shown for each editing (looked up by its id, which names it).
    auto* caption_bar = dynamic_cast<QToolBar*>(platform::ui::findControl(this, ID_EDIT_SOURCE_BAR));
    if (!caption_bar) {
        caption_bar = new QToolBar(this);
        platform::ui::setControlId(caption_bar, ID_EDIT_SOURCE_BAR);
        caption_bar->setMovable(false);
        auto* made = new app::controls::CCaptionBar(caption_bar);
        platform::ui::setControlId(made, ID_EDIT_SOURCE_CAPTION);
        caption_bar->addWidget(made);
        addToolBar(Qt::TopToolBarArea, caption_bar);
    }
    // The caption: the editing window's, in the active caption's colours;
    // its close button ends the editing as Cancel does.
    auto* caption =
        dynamic_cast<app::controls::CCaptionBar*>(platform::ui::findControl(caption_bar, ID_EDIT_SOURCE_CAPTION));
    if (caption) {
        caption->SetTarget(editing);
        caption->SetCloseMode(1);
        caption->SetBackColor(palette().color(QPalette::Active, QPalette::Highlight));
        caption->SetTextColor(palette().color(QPalette::Active, QPalette::HighlightedText));
        caption->SetCaption(platform::ui::loadString(STR_EDIT_SOURCE_IMAGE));
        caption->SetHeight(CAPTION_FONT_SIZE);
        caption->setFixedHeight(CAPTION_FONT_SIZE);
    }
    caption_bar->show();

    // 8. Caption and title.
    editing->setWindowTitle(platform::ui::loadString(STR_EDIT_SOURCE_IMAGE));
    editing->setWindowFlag(Qt::WindowSystemMenuHint, false);
    editing->setWindowFlag(Qt::WindowTitleHint, true);
    editing->show();
    app::view::CVitrelView* editing_view = editing->rulers().imageView();
    if (editing_view) {
        const QPoint scrolled = editing_view->GetDeviceScrollPosition();
        editing_view->OnScrollBy(QSize(-scrolled.x(), -scrolled.y()));
    }

    // 9. The size for the picture at the factor, halved until it fits.
    // The picture's size (that of its work store when it has none of its
    // own).
    std::int32_t width = 0, height = 0;
    source->viewRefSize(&width, &height);
    if (width <= 0 || height <= 0) {
        std::uint32_t w = 0, h = 0, tile_width = 0, tile_height = 0;
        source->viewSizeAndTileSize(&w, &h, &tile_width, &tile_height);
        width = static_cast<std::int32_t>(w);
        height = static_cast<std::int32_t>(h);
    }
    if (sourceEditFailed()) return abandon();
    QWidget* client = editing->rulers().viewClient();
    const QSize client_size = client ? client->size() : QSize(0, 0);
    const int extra_width = editing->width() - client_size.width();
    const int extra_height = editing->height() - client_size.height();
    const QSize room = mdi_area_->viewport()->size();
    for (;;) {
        const int frame_width = extra_width + static_cast<int>(std::lround(factor * static_cast<float>(width)));
        const int frame_height = extra_height + static_cast<int>(std::lround(factor * static_cast<float>(height)));
        if ((frame_width < room.width() && frame_height < room.height()) || factor <= SMALLEST_FACTOR) {
            const int least = bar->naturalSize().width() + (editing->width() - bar->width());
            editing->resize(std::max(frame_width, least), frame_height);
            break;
        }
        factor /= 2;
    }
    if (editing_view && editing_view->GetBred()) {
        editing_view->GetBred()->setZoom(zoomLevelOfFactor(factor));
        if (sourceEditFailed()) return abandon();
        editing_view->viewport()->update();
        editing_view->setFocus();
    }
    if (caption) {
        // Across the editing window, the close button at its right end.
        caption->setFixedWidth(editing->width());
        caption->Layout();
    }
    EnableMenusForSourceEdit(false);
    if (session_) {
        session_->broadcastChange(CHANGE_PICTURE);
        if (sourceEditFailed()) return abandon();
    }
    if (outline) outline->resetTransformMatrix();
    // Escape in the editing window cancels as the bar's Cancel does.
    QPointer<CSourceEditBar> cancel_bar(bar);
    editing->setSourceEditEnded([cancel_bar](CChildFrame*) {
        if (cancel_bar && sourceEditState().editing) cancel_bar->Finish(ID_SOURCE_CANCEL);
    });
    return true;
}

}  // namespace app::frame
