// What the picture views' mouse tools and keys ask of the windows around
// them, answered by the program's main frame: its source-edit context and
// active view, the Tools palette (the tool shortcut keys), the zoom list of
// the main toolbar, the focused numeric edit, the lens editor and the
// document's operation-list mode. Installed once the frame is made; the
// frame is followed by a guarded pointer, so its end leaves the plain
// answers.
#pragma once

namespace app::frame {
class CMainFrame;
}

namespace app::application {

// Installs the main frame's answers for every picture view.
void installViewSurroundings(app::frame::CMainFrame* frame);

}  // namespace app::application
