// CMainFrame: the mask editing window (see main_frame.h).
#include <QMdiArea>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

#include "app/document/native_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/document_frames.h"
#include "app/lenses/lens_bar.h"
#include "app/lenses/lens_editor.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/mask_scene.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// The least size of the mask window.
constexpr int MASK_WINDOW_WIDTH = 110;
constexpr int MASK_WINDOW_HEIGHT = 130;

// What the program keeps while a mask window is open.
struct MaskWindowState {
    QPointer<CChildFrame> window;
    QPointer<CChildFrame> return_to;
    bool restore_full_screen = false;
    bool restore_maximized = false;
    bool creating = false;
};

MaskWindowState& maskState() {
    static MaskWindowState state;
    return state;
}

app::view::CVitrelView* imageViewOf(CChildFrame* child) { return child ? child->rulers().imageView() : nullptr; }

}  // namespace

CChildFrame* CMainFrame::maskWindow() const { return maskState().window.data(); }

bool CMainFrame::OpenMaskWindow() {
    MaskWindowState& state = maskState();
    CChildFrame* child = activeChildFrame();
    app::view::CVitrelView* view = imageViewOf(child);
    // 1. An active window with a view that is not a mask window itself.
    if (!child || !view || view->m_bMaskBar == 1 || state.window || !mdi_area_ || !session_) return false;
    PICTURE* picture = nullptr;
    session_->viewCurrentPicture(&picture);
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    LENS* lens = selection ? selection->viewFirstLens() : nullptr;
    if (!lens) return false;

    // 2. Out of full screen; the window restored.
    state.restore_full_screen = false;
    state.restore_maximized = false;
    if (full_screen_) {
        state.restore_full_screen = true;
        toggleFullScreen();
    }
    if (child->isMaximized()) {
        state.restore_maximized = true;
        child->showNormal();
    }

    // 3. The selection's top-left corner on the screen.
    BBOX box;
    selection->viewBBox(&box);
    const float factor = view->GetCanvas() ? zoomFactorOfLevel(view->GetCanvas()->viewZoomLevel()) : 1.0f;
    QPoint corner(static_cast<int>(static_cast<float>(box.left) * factor),
                  static_cast<int>(static_cast<float>(box.top) * factor));
    corner -= view->GetDeviceScrollPosition();
    std::int32_t width = 0, height = 0;
    picture->viewRefSize(&width, &height);
    const QSize port = view->viewport()->size();
    const int shown_width = static_cast<int>(static_cast<float>(width) * factor);
    const int shown_height = static_cast<int>(static_cast<float>(height) * factor);
    if (shown_width < port.width()) corner.rx() += (port.width() - shown_width) / 2;
    if (shown_height < port.height()) corner.ry() += (port.height() - shown_height) / 2;
    const QPoint on_screen = view->viewport()->mapToGlobal(corner);

    // 4. The scene.
    BRED* bred = nullptr;
    session_->viewCurrentBred(&bred);
    MASK_SCENE* scene = nullptr;
    platform::ui::runAbsorbingUserException(
        [&] { scene = app::lenses::CLensEditor::instance().CreateMaskScene(bred, lens); });
    const auto restore = [&] {
        if (state.restore_maximized) child->showMaximized();
        if (state.restore_full_screen && !full_screen_) toggleFullScreen();
        state.restore_full_screen = state.restore_maximized = false;
    };
    if (!scene) {
        restore();
        return false;
    }

    // 5. Its window, through the application's New.
    state.return_to = child;
    app::document::setPendingSourcePicture(scene);
    state.creating = true;
    if (source_edit_calls_.file_new) source_edit_calls_.file_new();
    state.creating = false;
    app::document::setPendingSourcePicture(nullptr);
    CChildFrame* window = activeChildFrame();
    app::view::CVitrelView* mask_view = imageViewOf(window);
    if (!window || window == child || !mask_view) {
        clearError();
        restore();
        state.return_to = nullptr;
        return false;
    }
    state.window = window;

    // 6. The bars; a window without them is closed again and the failure
    // shown. The message goes up with no failure pending on the engine's
    // status, which the window's closing (while the message is up, or after)
    // must not meet.
    auto* bar = new app::lenses::CLensBar;
    auto* caption = new app::lenses::CMaskCaptionBar;
    const bool made = window->barHost() && bar->Create(window->barHost()) &&
                      caption->Create(window->barHost(), window);
    if (!made) {
        delete bar;
        delete caption;
        CloseMaskWindow();
        session_->showMessage("CMainFrame::OpenMaskWindow( )\nThe mask window's bars could not be made");
        return false;
    }
    window->barHost()->addDockWidget(Qt::BottomDockWidgetArea, bar);
    window->barHost()->addDockWidget(Qt::TopDockWidgetArea, caption);
    bar->setScene(scene);
    bar->setCloser([this] { CloseMaskWindow(); });
    app::lenses::CLensBar::setOpenBar(bar);

    // 7. A mask window without a caption of its own, at its origin.
    mask_view->m_bMaskBar = 1;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setWindowTitle(platform::ui::loadString(app::lenses::STR_MASK_CAPTION));
    window->show();
    const QPoint scrolled = mask_view->GetDeviceScrollPosition();
    mask_view->OnScrollBy(QSize(-scrolled.x(), -scrolled.y()));

    // 8. Its view at the selection's corner, inside the MDI area, at least
    // 110 x 130.
    const QPoint view_offset = mask_view->viewport()->mapTo(window, QPoint(0, 0));
    QPoint at = mdi_area_->viewport()->mapFromGlobal(on_screen) - view_offset;
    at.setX(std::max(at.x(), 0));
    at.setY(std::max(at.y(), 0));
    window->resize(std::max(window->width(), MASK_WINDOW_WIDTH), std::max(window->height(), MASK_WINDOW_HEIGHT));
    window->move(at);
    window->update();
    mask_view->setFocus();

    // 9. The picture shown under the scene through its lens preview layer,
    // at the opacity the preference leaves (the percentage's complement
    // divided, so that 60 gives 102 of 255, not 101).
    scene->setLensPreviewLayerOpacity(static_cast<float>(100 - session_->mask_layer_percent) / 100.0f);
    clearError();
    if (BRED* mask_bred = mask_view->GetBred()) mask_bred->activateLensPreviewLayer();
    clearError();

    // 10. The other windows out of reach, the Keyframe Edit window and the
    // library sheet's animations page too.
    app::lenses::EnableDocumentFrames(documents_, false, window);
    if (QWidget* keyframes = paletteWindow(PaletteKind::KeyframeEdit)) keyframes->setEnabled(false);
    if (auto* pages = dynamic_cast<LibraryPages*>(paletteWindow(PaletteKind::LibrarySheet)))
        pages->setPageEnabled(LIBRARY_PAGE_ANIMATIONS, false);
    return true;
}

void CMainFrame::CloseMaskWindow() {
    MaskWindowState& state = maskState();
    app::lenses::CLensBar::setOpenBar(nullptr);
    if (CChildFrame* window = state.window.data()) {
        state.window = nullptr;
        // Closed outright, whatever the close handling would do otherwise.
        window->setEditingSource(true);
        window->requestClose();
    }
    app::lenses::EnableDocumentFrames(documents_, true, nullptr);
    if (QWidget* keyframes = paletteWindow(PaletteKind::KeyframeEdit)) keyframes->setEnabled(true);
    if (auto* pages = dynamic_cast<LibraryPages*>(paletteWindow(PaletteKind::LibrarySheet)))
        pages->setPageEnabled(LIBRARY_PAGE_ANIMATIONS, true);
    CChildFrame* back = state.return_to.data();
    state.return_to = nullptr;
    if (back && mdi_area_) {
        mdi_area_->setActiveSubWindow(back);
        back->setFocus();
        // Its picture and edit window the session's current ones again.
        if (app::view::CVitrelView* view = imageViewOf(back)) {
            view->MakeCurrent();
            view->setFocus();
        }
    }
    if (session_) session_->broadcastChange(CHANGE_PICTURE);
    clearError();
    if (state.restore_full_screen) {
        if (!full_screen_) toggleFullScreen();
    } else if (state.restore_maximized && back) {
        back->showMaximized();
    }
    state.restore_full_screen = state.restore_maximized = false;
}

}  // namespace app::frame
