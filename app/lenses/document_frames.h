// EnableDocumentFrames: enables or disables the frame window of every view
// of every document of every template but one (except; null: none), around
// the mask editing window: (false, the mask window's frame) when it opens,
// (true, none) when it closes. A view's frame is its nearest child frame
// (the MDI window that holds it); a view without one is passed over.
//
// GUI thread only.
#pragma once

class QWidget;

namespace platform::ui {
class DocumentManager;
}

namespace app::lenses {

void EnableDocumentFrames(platform::ui::DocumentManager* documents, bool enable, QWidget* except);

}  // namespace app::lenses
