// The picture view's notices to the locator palette (when one exists): the
// view tells it when it is activated, resized, scrolled or zoomed, and keeps
// the locator's area size for itself when it loses the focus.
#include "app/palettes/locator_wnd.h"
#include "app/view/vitrel_view.h"

namespace app::view {

void CVitrelView::TellLocator(bool force) {
    app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance();
    // Only the active view's geometry is the locator's to show.
    if (!locator || !Surroundings().IsActiveView(this)) return;
    locator->UpdateFromView(this, force);
}

void CVitrelView::tellLocatorActivated() {
    if (app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance())
        locator->OnViewActivated(true, this);
}

void CVitrelView::keepLocatorArea() {
    app::palettes::CLocatorWnd* locator = app::palettes::CLocatorWnd::Instance();
    // Only the view the locator shows has its area there.
    if (!locator || !locator->thumbnailArea() || !Surroundings().IsActiveView(this)) return;
    m_rectLocator = locator->thumbnailArea()->rect();
}

}  // namespace app::view
