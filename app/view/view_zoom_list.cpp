// The dialog bar's zoom list (control 1011): its selection change reaches the
// active picture view as a command, and the row selected zooms the view.
#include "app/view/view_display_commands.h"
#include "app/view/vitrel_view.h"
#include "platform/ui/command_routing.h"

namespace app::view {

void CVitrelView::AddZoomListCommand(platform::ui::CommandTarget& target) {
    target.addCommand(CTRL_ZOOM_LIST, [this] { OnZoomListChange(Surroundings().ZoomListRow()); });
}

}  // namespace app::view
