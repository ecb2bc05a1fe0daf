// EnableDocumentFrames (see document_frames.h).
#include "app/lenses/document_frames.h"

#include <QMdiSubWindow>
#include <QWidget>

#include "platform/ui/documents.h"

namespace app::lenses {

// Climbs from every view of every open document to its nearest QMdiSubWindow and enables or
// disables that window, unless it is the excepted one. A null manager or document is skipped, and
// repeating a shared frame is harmless.
void EnableDocumentFrames(platform::ui::DocumentManager* documents, bool enable, QWidget* except) {
    if (!documents) return;
    for (const auto& document : documents->documents()) {
        if (!document) continue;
        for (platform::ui::View* view : document->views()) {
            QWidget* frame = view;
            while (frame && !qobject_cast<QMdiSubWindow*>(frame)) frame = frame->parentWidget();
            if (frame && frame != except) frame->setEnabled(enable);
        }
    }
}

}  // namespace app::lenses
