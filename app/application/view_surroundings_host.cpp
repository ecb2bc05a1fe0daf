#include "app/application/view_surroundings_host.h"

#include <QComboBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include "app/application/picture_view_host.h"
#include "app/dialogs/libraries/animation_library_page.h"
#include "app/dialogs/libraries/lens_library_page.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"
#include "app/frame/palette_windows.h"
#include "app/lenses/lens_bar.h"
#include "app/lenses/lens_editor.h"
#include "app/palettes/densitometer_dlg.h"
#include "app/palettes/tools_palette.h"
#include "app/view/view_surroundings.h"
#include "app/view/vitrel_view.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/validating_edit.h"
#include "platform/ui/virtual_keys.h"

namespace app::application {

namespace {

class FrameViewSurroundings : public app::view::ViewSurroundings {
public:
    QPointer<app::frame::CMainFrame> frame;

    app::view::CVitrelView* activeView() const {
        app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
        auto* host = child ? dynamic_cast<PictureViewHost*>(child->view()) : nullptr;
        return host ? host->pictureView() : nullptr;
    }

    // Enter and Escape with the layout tool: the library page whose size
    // preview runs applies or leaves it.
    bool LibraryPageKey(int key_code) override {
        if (auto* page = app::dialogs::libraries::CLensLibraryPage::previewing()) return page->ViewKey(key_code);
        if (auto* page = app::dialogs::libraries::CImportSnapshotDlg::previewing()) return page->ViewKey(key_code);
        return false;
    }
    // Enter and Escape in the mask window press its bar's Update and Cancel.
    bool MaskBarKey(int key_code) override {
        app::lenses::CLensBar* bar = app::lenses::CLensBar::openBar();
        if (!bar) return false;
        QPushButton* button = bar->button(key_code == platform::ui::VK_RETURN ? app::lenses::ID_LENS_BAR_UPDATE
                                                                               : app::lenses::ID_LENS_BAR_CANCEL);
        if (!button) return false;
        // Pressed after the key's own handling: the press closes the window
        // whose view has the key.
        QPointer<QPushButton> pressed(button);
        QTimer::singleShot(0, button, [pressed] {
            if (pressed) pressed->click();
        });
        return true;
    }

    LENS_TRANSFORM_EFFECT_OP* SourceEditOp() override {
        return frame ? dynamic_cast<LENS_TRANSFORM_EFFECT_OP*>(frame->sourceEditOperation()) : nullptr;
    }
    PICTURE* SourceEditPicture() override { return frame ? frame->sourceEditPicture() : nullptr; }
    BRED* ActiveBred() override {
        app::view::CVitrelView* view = activeView();
        return view ? view->GetBred() : nullptr;
    }
    void ShowDensitometer(app::view::CVitrelView* view, QPoint scrolled, QPoint device) override {
        if (CDensitometerDlg* box = CDensitometerDlg::instance(); box && box->isVisible())
            box->Update(scrolled, device, view->GetCanvas(), view);
    }
    bool IsActiveView(const app::view::CVitrelView* view) override {
        if (!frame) return true;
        return view == activeView();
    }
    // Revert in animation-library mode discards a keyframe's edits (the
    // main window's message).
    bool RevertToOriginalEffect(int message) override {
        if (!frame || !frame->animationLibraryMode()) return false;
        platform::ui::sendMessage(frame.data(), message);
        return true;
    }
    // The tool shortcut keys go to the main frame, whose Tools palette picks
    // the tool of the key (the palette is built when it was not yet, without
    // being shown); posted, as the key reaches the frame after the view's own
    // handling.
    void PostKeyToMainFrame(int key_code, int repeat) override {
        (void)repeat;
        if (!frame || key_code <= 0 || key_code > 127) return;
        QPointer<app::frame::CMainFrame> target = frame;
        QTimer::singleShot(0, frame.data(), [target, key_code] {
            if (!target) return;
            auto* palette = dynamic_cast<CToolsPaletteDlg*>(
                target->ensurePalette(app::frame::PaletteKind::Tools));
            if (palette) palette->pickByKey(static_cast<char>(key_code));
        });
    }
    void SyncZoomCombo() override {
        auto* bar = frame ? dynamic_cast<app::frame::CMainToolBar*>(frame->mainToolBar()) : nullptr;
        if (bar) bar->SelectZoomOfActiveView();
    }
    int ValidateFocusedEdit() override {
        platform::ui::ValidatingEdit* edit = platform::ui::focusedValidatingEdit();
        return edit && edit->ValidateNow() ? 1 : 0;
    }
    void SetLensEditorUpdate(bool on) override { app::lenses::CLensEditor::instance().update = on; }
    void DeleteSelection(GRAPHIC* graphic) override {
        (void)graphic;
        app::lenses::CLensEditor::instance().DeleteMarkedItems();
    }
    void PrepareOpListMode(app::view::CVitrelView* view) override {
        if (view && view->GetDocument()) view->GetDocument()->PrepareOpListMode();
    }
    app::view::CVitrelView* ActiveView() override { return activeView(); }
    int ZoomListRow() override {
        auto* list = frame ? qobject_cast<QComboBox*>(platform::ui::findControl(frame.data(), 1011)) : nullptr;
        return list ? list->currentIndex() : -1;
    }
};

FrameViewSurroundings& frameViewSurroundings() {
    static FrameViewSurroundings surroundings;
    return surroundings;
}

}  // namespace

void installViewSurroundings(app::frame::CMainFrame* frame) {
    frameViewSurroundings().frame = frame;
    app::view::CVitrelView::SetSurroundings(&frameViewSurroundings());
}

}  // namespace app::application
