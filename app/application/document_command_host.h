// What the picture documents' commands and the Crop step ask of the main
// frame, answered by the program's main frame (installed once it is made;
// the frame is followed by a guarded pointer, so its end leaves the plain
// answers).
#pragma once

namespace app::frame {
class CMainFrame;
}

namespace app::application {

// Installs the main frame's answers for the document commands and Crop.
void installDocumentCommandHost(app::frame::CMainFrame* frame);

}  // namespace app::application
