#include "app/application/document_command_host.h"

#include <QPointer>

#include "app/document/document_commands.h"
#include "app/frame/child_frame.h"
#include "app/frame/crop.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"

namespace app::application {

namespace {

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
