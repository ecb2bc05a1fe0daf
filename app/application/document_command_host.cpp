/*
 * Answers what the picture documents' commands ask of the windows around them: zoom, rulers, bars,
 * the source edit and a lens in progress. One shared object, registered by
 * installDocumentCommandHost, holds the main frame and replies to each request. Requests that act
 * on a document's window look up its first picture view, or the child frame around that view, anew
 * each time; the others go to the main frame. When the target is missing, a request does nothing,
 * answers false or falls back to the base class.
 */
#include "app/application/document_command_host.h"

#include <QPointer>

#include "app/application/picture_view_host.h"
#include "app/application/vitrel_app.h"
#include "app/document/document_commands.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/crop.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/view/vitrel_view.h"
#include "platform/ui/control_ids.h"

namespace app::application {

namespace {

// Only the front view is looked at: the result is null when the document is null, has no views, or
// has a front view that is no PictureViewHost, even if a later view is one.
app::view::CVitrelView* firstView(app::document::CVitrelDoc* document) {
    if (!document || document->views().empty()) return nullptr;
    auto* host = dynamic_cast<PictureViewHost*>(document->views().front());
    return host ? host->pictureView() : nullptr;
}

// The child frame around the document's first picture view.
app::frame::CChildFrame* firstChildFrame(app::document::CVitrelDoc* document) {
    app::view::CVitrelView* view = firstView(document);
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* child = dynamic_cast<app::frame::CChildFrame*>(w)) return child;
    return nullptr;
}

class FrameDocumentSurroundings : public app::document::DocumentCommandSurroundings {
public:
    QPointer<app::frame::CMainFrame> frame;

    bool SourceEditing() override { return frame && frame->sourceEditOperation() != nullptr; }
    bool ActiveChildHidden() override {
        app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
        // Having no active child answers false, so it is not taken for a hidden one.
        return child && !child->isVisible();
    }
    bool CompleteLensInProgress(bool ask) override {
        return frame ? frame->CompleteLensInProgress(ask) : DocumentCommandSurroundings::CompleteLensInProgress(ask);
    }
    // The document's first picture view zooms (none: the plain step).
    void ZoomStep(app::document::CVitrelDoc* document, int direction) override {
        // Only the sign is passed on: a direction of 2 zooms like 1, and 0 counts like -1.
        if (app::view::CVitrelView* view = firstView(document)) view->ZoomStep(direction > 0);
        else DocumentCommandSurroundings::ZoomStep(document, direction);
    }
    void ActualSize(app::document::CVitrelDoc* document) override {
        if (app::view::CVitrelView* view = firstView(document)) view->SetZoomFactor(1);
        else DocumentCommandSurroundings::ActualSize(document);
    }
    void ClearOpListTree() override {
        if (frame) frame->clearOperationList();
    }
    void RefreshSourceEdit(app::document::CVitrelDoc* document) override {
        if (app::view::CVitrelView* view = firstView(document)) view->SyncSourceEdit();
    }

    // ----- The ruler pair of the first view's child frame
    bool RulersShown(app::document::CVitrelDoc* document) override {
        app::frame::CChildFrame* child = firstChildFrame(document);
        app::frame::CRulerBar* bar = child ? child->rulers().horizontalBar() : nullptr;
        // isHidden tells whether the bar itself was switched off, so a bar in a window that is not
        // on screen still counts as shown.
        return bar && !bar->isHidden();
    }
    void RulerRecomputeScale(app::document::CVitrelDoc* document) override {
        if (app::frame::CChildFrame* child = firstChildFrame(document)) {
            child->rulers().RecomputeScale();
            child->rulers().Invalidate();
        }
    }
    void RulerTakeKind(app::document::CVitrelDoc* document) override {
        app::frame::CChildFrame* child = firstChildFrame(document);
        if (child && theApp()) child->rulers().SetStyle(theApp()->settings().ruler_id);
    }
    void RulerTakeUnit(app::document::CVitrelDoc* document) override {
        app::frame::CChildFrame* child = firstChildFrame(document);
        if (child && theApp()) child->rulers().SetUnits(theApp()->settings().unit);
    }
    void ToggleBar(app::document::CVitrelDoc* document, int bar) override {
        app::frame::CChildFrame* child = firstChildFrame(document);
        QWidget* found = child ? platform::ui::findControl(child->barHost(), bar) : nullptr;
        // The toggle relies on isHidden for the same reason: in an undisplayed frame isVisible is
        // false even for a bar that is on, and the toggle would then switch it on again instead of
        // off.
        if (found) found->setVisible(found->isHidden());
    }
};

FrameDocumentSurroundings& frameSurroundings() {
    // Lives until the program ends, so the pointer registered below stays valid; installing again
    // only swaps the frame.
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
