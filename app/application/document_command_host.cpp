#include "app/application/document_command_host.h"

#include <QPointer>

#include "app/application/picture_view_host.h"
#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/crop.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/view/vitrel_view.h"

namespace app::application {

namespace {

app::view::CVitrelView* firstView(app::document::CVitrelDoc* document) {
    if (!document || document->views().empty()) return nullptr;
    auto* host = dynamic_cast<PictureViewHost*>(document->views().front());
    return host ? host->pictureView() : nullptr;
}

class FrameDocumentSurroundings : public app::document::DocumentCommandSurroundings {
public:
    QPointer<app::frame::CMainFrame> frame;

    bool SourceEditing() override { return frame && frame->sourceEditOperation() != nullptr; }
    bool ActiveChildHidden() override {
        app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
        return child && !child->isVisible();
    }
    bool CompleteLensInProgress(bool ask) override {
        return frame ? frame->CompleteLensInProgress(ask) : DocumentCommandSurroundings::CompleteLensInProgress(ask);
    }
    // The document's first picture view zooms (none: the plain step).
    void ZoomStep(app::document::CVitrelDoc* document, int direction) override {
        if (app::view::CVitrelView* view = firstView(document)) view->ZoomStep(direction > 0);
        else DocumentCommandSurroundings::ZoomStep(document, direction);
    }
    void ActualSize(app::document::CVitrelDoc* document) override {
        if (app::view::CVitrelView* view = firstView(document)) view->SetZoomFactor(1);
        else DocumentCommandSurroundings::ActualSize(document);
    }
    void ClearOpListTree() override {
        if (frame && frame->opListDlg()) frame->opListDlg()->ClearTree();
    }
};

FrameDocumentSurroundings& frameSurroundings() {
    static FrameDocumentSurroundings surroundings;
    return surroundings;
}

}  // namespace

void installDocumentCommandHost(app::frame::CMainFrame* frame) {
    frameSurroundings().frame = frame;
    app::document::setDocumentCommandSurroundings(&frameSurroundings());
    app::frame::CCrop::SetMainFrame(frame);
}

}  // namespace app::application
