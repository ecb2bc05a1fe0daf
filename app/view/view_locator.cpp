// The picture view's notices to the locator palette (when one exists): the
// view tells it when it is activated, resized, scrolled or zoomed, and keeps
// the locator's area size for itself when it loses the focus.
#include "app/palettes/locator_wnd.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "platform/ui/message_map.h"

namespace app::view {

namespace {

// A failure the locator left is shown once and cleared (the view's own
// work goes on).
void showLocatorFailure() {
    if (statusFailed()) platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
}

}  // namespace

void CVitrelView::TellLocator(bool force) {
    app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance();
    // Only the active view's geometry is the locator's to show.
    if (!locator || !Surroundings().IsActiveView(this)) return;
    platform::ui::runAbsorbingUserException([&] { locator->UpdateFromView(this, force); });
    showLocatorFailure();
}

void CVitrelView::tellLocatorActivated() {
    app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance();
    if (!locator) return;
    platform::ui::runAbsorbingUserException([&] { locator->OnViewActivated(true, this); });
    showLocatorFailure();
}

void CVitrelView::keepLocatorArea() {
    app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance();
    // Only the view the locator shows has its area there.
    if (!locator || !locator->thumbnailArea() || !Surroundings().IsActiveView(this)) return;
    m_rectLocator = locator->thumbnailArea()->rect();
}

}  // namespace app::view
