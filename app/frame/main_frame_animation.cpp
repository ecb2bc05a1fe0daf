// The animation export of the main frame: the keyframes of the current
// picture rendered into frames and the files made of them.
//
//  1. Frames arrive one by one (AddAnimationFrame, the session's frame
//     receiver): with a frame list set each is copied into a scratch store
//     of the list (the frame sink told first); with only a sink the sink
//     takes it; otherwise it becomes a preview image of the keyframe
//     dialog's preview size.
//  2. 1155 (width, height of the preview area) renders the preview, the
//     canvas zoomed out by the picture's whole ratio to that area; 1156
//     (address of two ints that receive the picture's size) runs the save
//     loop: the save dialog again and again, each OK exported, until
//     Cancel, which drops the frames; 1157 drops them.
//  3. 1158 animated file (GIF or AVI), 1159 the rendered sequence frame by
//     frame, 1160 the sequence of the frame list, 1161 the keyframe
//     intervals; each takes an AnimExportParams record as lParam.
//  4. Sequence names: base (the path without its last four characters),
//     the frame number, ext (those four characters). For ".jpg" exactly the
//     number is plain decimal (never cut: frame 10000 is base10000.jpg),
//     otherwise five digits ("%05d").
//  5. Every export shows progress; an animated file that fails or is
//     stopped leaves no file of its own (the writers write under a
//     temporary name); frames of a sequence already written stay.
//
// GUI thread only.
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/anim_applet.h"
#include "app/animation/anim_file_dialog.h"
#include "app/animation/anim_preview_dlg.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/formats/avi/frame_list_avi.h"
#include "engine/formats/flash/flash_movie.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

using app::animation::AnimExportParams;
using app::animation::CAnimFileDialog;

constexpr int MSG_PREVIEW_ANIMATION = 1155;
constexpr int MSG_SAVE_ANIMATION = 1156;
constexpr int MSG_CLEAR_ANIMATION_FRAMES = 1157;
constexpr int MSG_EXPORT_ANIMATION_FILE = 1158;
constexpr int MSG_EXPORT_RENDERED_SEQUENCE = 1159;
constexpr int MSG_EXPORT_FRAME_SEQUENCE = 1160;
constexpr int MSG_EXPORT_KEYFRAMES = 1161;

constexpr int STR_RENDER_ANIMATION = 6101;
constexpr int STR_PREVIEW_ANIMATION = 6102;
constexpr int STR_SAVE_DOCUMENT = 10012;

// addAnimationHandlers() registers this table; AnimProgress looks its titles up by id, so an id
// used as a progress title has to be listed here.
constexpr platform::ui::StringEntry ANIMATION_FRAME_STRINGS[] = {
    {STR_RENDER_ANIMATION, "Render Animation"},
    {STR_PREVIEW_ANIMATION, "Preview Animation"},
    {STR_SAVE_DOCUMENT, "Save Document"},
};

void check() { endCommandIfEngineFailed(); }

// Adapts a handler without a result to the message table. The answer is 0 even when a user
// exception ended the handler early, so a handler that has something to give back must write it
// through its lParam, as OnSaveAnimation() does with the size.
platform::ui::MessageTable::Handler absorbing(std::function<void(std::intptr_t, std::intptr_t)> handler) {
    return [handler = std::move(handler)](std::intptr_t first, std::intptr_t second) {
        platform::ui::runAbsorbingUserException([&] { handler(first, second); });
        return std::intptr_t{0};
    };
}

// A progress display closed however its caller ends.
class AnimProgress {
public:
    // A null session turns the whole object into a no-op, so callers need not test for one. The
    // title is converted before the display opens because the session takes a char pointer.
    AnimProgress(SESSION* session, int title) : session_(session) {
        if (!session_) return;
        const QByteArray text = platform::ui::loadString(title).toUtf8();
        session_->beginProgressDisplay(1, text.constData());
        session_->progressBegin();
    }
    // Closes in the reverse order of the constructor: first the progress run, then the display
    // around it.
    ~AnimProgress() {
        if (!session_) return;
        session_->progressEnd();
        session_->endProgressDisplay();
    }
    // Reports a fraction, so count(3, 12) gives 0.25. A total of 0 or less reports nothing, which
    // also keeps the division defined.
    void count(int done, int of) {
        if (session_ && of > 0) session_->progressReport(static_cast<float>(done) / static_cast<float>(of));
    }

private:
    SESSION* session_;
};

// Takes every store off the list and deletes it, then the list.
void deleteFrameList(PIX_STORE_LIST*& list) {
    // The pointer is taken by reference and set to null at the end, so a second call on the same
    // member does nothing. ClearAnimationFrames() relies on this, as it may run several times for
    // one failure.
    if (!list) return;
    ENGINE_ROUTINE;
    const bool failed = statusFailed();
    // With a failure already pending, the clean-up runs on a status level of its own. The
    // clearError() at the end belongs to this openLevel(), and the caller still finds the earlier
    // failure.
    if (failed) openLevel();
    SCRATCH_MANAGER* manager = nullptr;
    if (theSession) theSession->viewScratchManager(&manager);
    // The stores are collected before anything is removed, since emptying the list during the
    // viewFirst/viewNext walk would disturb the walk.
    std::vector<PIX_STORE*> stores;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* store = dynamic_cast<PIX_STORE*>(member)) stores.push_back(store);
    list->removeAll();
    for (PIX_STORE* store : stores) {
        // The order matters: the data goes first, then the scratch manager forgets the store, and
        // the object is deleted last, because both earlier calls still need it.
        store->removeData();
        if (manager) manager->removeSimpleStore(store);
        delete store;
    }
    delete list;
    list = nullptr;
    // In both cases an error raised by the clean-up itself is dropped; it must not look like a
    // failure of the export or rendering that asked for it.
    if (failed) clearError();
    else if (statusFailed()) clearError();
}

// The canvas zoom level of the preview's rendering: -r while it lives when r
// is above 0 and differs from the level now; that level is set again at its
// end, a failure pending then kept. The level is the canvas's own, not one
// worked back from its zoom factor (z = 1 / f, z - 1 truncated): in floats
// 1 / (1 / 3) is 2.9999998, which would bring a canvas at level 2 back at 1.
class PreviewZoom {
public:
    // bred_ is set last, and it alone decides whether the destructor restores anything. With no
    // canvas, r below 1, or the level already at -r, it stays null. With r = 4 and the canvas at
    // level 0, the level becomes -4 and the destructor sets 0 again.
    PreviewZoom(BRED* bred, std::int32_t r) {
        Q418_CANVAS* canvas = bred ? bred->viewWindowCanvas() : nullptr;
        if (!canvas || r < 1) return;
        const std::int32_t level = canvas->viewZoomLevel();
        if (-r == level) return;
        bred->setZoom(-r);
        // A zoom that failed is not recorded, so nothing is restored; the failure stays pending
        // for the check() that follows the construction.
        if (statusFailed()) return;
        bred_ = bred;
        level_ = level;
    }
    ~PreviewZoom() {
        if (bred_) restore(bred_, level_);
    }
    // A copy would set the old level a second time, possibly after the canvas had been zoomed
    // again.
    PreviewZoom(const PreviewZoom&) = delete;
    PreviewZoom& operator=(const PreviewZoom&) = delete;

private:
    static void restore(BRED* bred, std::int32_t level) {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        // The rendering may have ended with a failure. The level opened here lets setZoom() start
        // without it, and clearError() then uncovers it again.
        if (failed) openLevel();
        bred->setZoom(level);
        if (failed) clearError();
    }
    BRED* bred_ = nullptr;
    std::int32_t level_ = 0;
};

// Gives the extension without its dot and in its own case: "clip.GIF" gives "GIF". A dot before
// the last slash belongs to a directory, so "/a.b/clip" gives an empty string. Sequence names do
// not use this; they cut off four characters, dot included.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

bool sameNoCase(const std::string& a, const char* b) { return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The export request of one file.
app::document::ExportRequest requestOf(const AnimExportParams& params, const std::string& path, PIX_STORE* frame) {
    // A null frame means that the request covers the whole animation, not one picture. The dialog
    // pointer is passed on as it is, and has_options is true exactly when there is one.
    app::document::ExportRequest request;
    request.path = path;
    request.frame_store = frame;
    request.prepared_dialog = params.options.dialog;
    request.has_options = params.options.dialog != nullptr;
    return request;
}

}  // namespace

std::string sequenceFileName(const std::string& base, const std::string& ext, int number) {
    // Sixteen characters hold a 32-bit int with its sign and terminator.
    char digits[16];
    // The comparison is exact, case included: number 7 gives "clip7.jpg" with ".jpg" but
    // "clip00007.JPG" with ".JPG". Five digits are a minimum width, so 123456 keeps its six.
    if (ext == ".jpg") std::snprintf(digits, sizeof digits, "%d", number);
    else std::snprintf(digits, sizeof digits, "%05d", number);
    return base + digits + ext;
}

void CMainFrame::addAnimationHandlers() {
    platform::ui::addStrings(ANIMATION_FRAME_STRINGS);
    // The window's existing table is extended if it has one; a new table is made just for a window
    // without.
    platform::ui::MessageTable* table = platform::ui::MessageTable::of(this);
    if (!table) table = new platform::ui::MessageTable(this);
    table->add(MSG_PREVIEW_ANIMATION, absorbing([this](std::intptr_t w, std::intptr_t h) {
                   OnPreviewAnimation(static_cast<int>(w), static_cast<int>(h));
               }));
    table->add(MSG_SAVE_ANIMATION, absorbing([this](std::intptr_t, std::intptr_t size) {
                   OnSaveAnimation(reinterpret_cast<int*>(size));
               }));
    // Added without absorbing(), as nothing in it calls check() and deleteFrameList() clears the
    // errors of its own clean-up.
    table->add(MSG_CLEAR_ANIMATION_FRAMES, [this](std::intptr_t, std::intptr_t) {
        ClearAnimationFrames();
        previewing_ = false;
        return std::intptr_t{0};
    });
    using Export = void (CMainFrame::*)(AnimExportParams*);
    const std::pair<int, Export> exports[] = {{MSG_EXPORT_ANIMATION_FILE, &CMainFrame::OnExportAnimationFile},
                                              {MSG_EXPORT_RENDERED_SEQUENCE, &CMainFrame::OnExportRenderedSequence},
                                              {MSG_EXPORT_FRAME_SEQUENCE, &CMainFrame::OnExportFrameSequence},
                                              {MSG_EXPORT_KEYFRAMES, &CMainFrame::OnExportKeyframes}};
    // The handler is captured by an explicit copy because a structured binding cannot be captured
    // by name in C++17, and because the lambda outlives the local array.
    for (const auto& [message, handler] : exports)
        table->add(message, absorbing([this, handler = handler](std::intptr_t, std::intptr_t params) {
                       // A message without a parameter record is ignored; the handlers themselves
                       // dereference params untested.
                       if (params) (this->*handler)(reinterpret_cast<AnimExportParams*>(params));
                   }));
    // This is how rendered frames reach the window: renderAnimation() delivers to the session,
    // which calls this receiver. The lambda holds a bare this, so it must not be called once the
    // window is gone.
    if (session_) session_->setFrameReceiver([this](PIX_STORE* frame) { AddAnimationFrame(frame); });
}

void CMainFrame::AddAnimationFrame(PIX_STORE* frame) {
    ENGINE_ROUTINE;
    // 1.
    if (!frame) return;
    // 2.
    if (m_pRenderedFrames) {
        // Both lists are filled through m_pRenderedFrames; GetAnimationFrames() swaps the pointer
        // to collect composed frames. The sink sees the frame before it is copied, so it gets the
        // frame even if the copy then fails.
        if (m_pfnFrameSink) m_pfnFrameSink(frame);
        SCRATCH_MANAGER* manager = nullptr;
        if (session_) session_->viewScratchManager(&manager);
        if (statusFailed() || !manager) return;
        PIX_STORE* copy = nullptr;
        manager->viewSimpleStore(&copy);
        // Each step runs only if the one before it succeeded. Once added, the copy belongs to the
        // list and is deleted by deleteFrameList().
        if (!statusFailed() && copy) copy->copyWholeFrom(frame, 0);
        if (!statusFailed() && copy) m_pRenderedFrames->addAtEnd(copy);
        if (statusFailed()) {
            if (copy) {
                // The unfinished copy is taken apart on a fresh level, which keeps the failure
                // that caused it pending for the caller.
                openLevel();
                copy->removeData();
                manager->removeSimpleStore(copy);
                clearError();
                delete copy;
            }
            // One lost frame makes the whole list useless, since exports address frames by their
            // index. Dropping it also sets m_pRenderedFrames to null.
            ClearAnimationFrames();
        }
        return;
    }
    // 3.
    if (m_pfnFrameSink) {
        m_pfnFrameSink(frame);
        return;
    }
    // 4.
    const QSize size = keyframeDlg()->GetPreviewSize();
    BBOX box;
    frame->viewBBox(&box);
    // Reduction is asked for as soon as one side reaches the preview size. For a preview of 160 by
    // 120, a frame of 200 by 100 is reduced and one of 100 by 80 is not; an empty box is not
    // reduced either.
    const bool reduce = !box.isEmpty() && (box.viewWidth() >= size.width() || box.viewHeight() >= size.height());
    app::controls::CThumbnailBitmap bitmap(frame, size.width(), size.height(), 0xFFFFFF, false, reduce);
    m_previewFrames.push_back(bitmap.image());
}

// Renders into whatever AddAnimationFrame() finds set at the time, so the caller has to prepare
// the list, the sink or an empty preview first. True can also mean that nothing was rendered,
// because there is no picture or it is not at its latest checkpoint; callers must cope with an
// empty list.
bool CMainFrame::RenderAnimation(bool preview, bool composed) {
    (void)composed;  // both lists take the frames the engine hands out
    PICTURE* picture = keyframePicture();
    // 1.
    if (!picture || !picture->isAtLatestCkpt()) return true;
    AnimProgress progress(session_, preview ? STR_PREVIEW_ANIMATION : STR_RENDER_ANIMATION);
    // 2.-9. The engine's whole run: every pair, then the last keyframe,
    // delivered through the session; the picture back on its newest
    // snapshot after.
    const Status_Code code = picture->renderAnimation(preview ? TRUE : picture->isFastMode());
    // 10.
    if (code != 0) {
        // This deletes the lists as well as the preview images, so after false a list pointer
        // fetched earlier is no longer valid.
        ClearAnimationFrames();
        return false;
    }
    return true;
}

// Renders on first use and keeps the result until ClearAnimationFrames(). The window owns both
// lists, and callers must not delete them. Null means that the rendering failed; an empty list
// means that no frame arrived.
PIX_STORE_LIST* CMainFrame::GetAnimationFrames(bool composed) {
    if (composed) {
        if (m_pComposedFrames) return m_pComposedFrames;
        // Frames are added to m_pRenderedFrames alone, so the plain list is set aside and a new
        // one takes its place for the run. On success the new list becomes the composed one and
        // the plain list returns, leaving both cached.
        PIX_STORE_LIST* aside = m_pRenderedFrames;
        m_pRenderedFrames = new PIX_STORE_LIST(PIX_STORE_LIST::transient());
        const bool ok = RenderAnimation(false, true);
        m_pComposedFrames = ok ? m_pRenderedFrames : nullptr;
        // After a failure RenderAnimation() has normally deleted the new list and nulled the
        // member, and this call then does nothing. The list set aside is out of its reach and is
        // deleted separately below.
        if (!ok) deleteFrameList(m_pRenderedFrames);
        m_pRenderedFrames = ok ? aside : nullptr;
        if (!ok) deleteFrameList(aside);
        return m_pComposedFrames;
    }
    if (m_pRenderedFrames) return m_pRenderedFrames;
    m_pRenderedFrames = new PIX_STORE_LIST(PIX_STORE_LIST::transient());
    // No deletion is needed here, as RenderAnimation() cleared m_pRenderedFrames before it
    // returned false.
    if (!RenderAnimation(false, false)) return nullptr;
    return m_pRenderedFrames;
}

// May be called with a failure pending, which deleteFrameList() preserves. It leaves previewing_
// alone; callers set that flag themselves.
void CMainFrame::ClearAnimationFrames() {
    m_previewFrames.clear();
    deleteFrameList(m_pRenderedFrames);
    deleteFrameList(m_pComposedFrames);
}

int CMainFrame::GetAnimationFrameCount() const {
    if (!keyframe_bred_ || !keyframe_dlg_) return 0;
    int first = 0, last = 0;
    (void)keyframe_dlg_->GetSelectedRange(&first, &last);
    // Each interval counts its in-between frames plus the keyframe that opens it, and the initial
    // 1 stands for the closing keyframe. Three keyframes with 5 and 9 frames between them give 1 +
    // 6 + 10 = 17.
    int count = 1;
    for (int i = first; i < last; ++i)
        if (app::controls::CThumbnailBitmap* item = keyframe_dlg_->GetKeyframe(i)) count += item->value1 + 1;
    return count;
}

void CMainFrame::OnPreviewAnimation(int width, int height) {
    PICTURE* picture = keyframePicture();
    // 1.
    if (!picture || width < 1 || height < 1) return;
    // 2.
    picture->revertToCurrent(FALSE);
    check();
    // 3. The canvas zoomed out by the whole ratio of the picture to the
    // preview area for the rendering (the preview's fast mode then renders
    // the frames at that scale), its level given back however it ends.
    std::int32_t W = 0, H = 0;
    picture->viewSize(&W, &H);
    // Multiplying crosswise in 64 bits compares W / width with H / height without rounding or
    // overflow, and the larger ratio wins. A picture of 1200 by 600 for an area of 300 by 200
    // compares 240000 with 180000 and gives 1200 / 300 = 4. A picture smaller than the area gives
    // 0, and PreviewZoom then leaves the canvas alone.
    const std::int64_t r = static_cast<std::int64_t>(W) * height > static_cast<std::int64_t>(H) * width
                               ? W / width
                               : H / height;
    // This must be a named local: it has to live through the rendering and restore the level on
    // each way out below.
    PreviewZoom zoom(keyframe_bred_, static_cast<std::int32_t>(r));
    check();
    // 4.
    if (m_pfnFrameSink) {
        (void)RenderAnimation(true, false);
        return;
    }
    // Needed for more than tidiness: while m_pRenderedFrames is set, AddAnimationFrame() would put
    // the frames there and no preview image would be made.
    ClearAnimationFrames();
    app::dialogs::CKeyframeEditDlg* dlg = keyframeDlg();
    if (dlg->preview()) dlg->preview()->SetExternalView(false);
    // The flag stays false during the rendering and is set after success, so a failed run does not
    // count as a preview.
    previewing_ = false;
    if (!RenderAnimation(true, false)) return;
    previewing_ = true;
    dlg->SetupPreview(&m_previewFrames);
}

void CMainFrame::OnSaveAnimation(int* size) {
    PICTURE* picture = keyframePicture();
    // 1.
    if (!picture) return;
    picture->revertToCurrent(FALSE);
    check();
    std::int32_t w = 0, h = 0;
    picture->viewSize(&w, &h);
    // The size is written before the dialog loop starts, so the sender's two ints are filled even
    // if the user cancels at once. A null address is accepted.
    if (size) {
        size[0] = w;
        size[1] = h;
    }
    app::dialogs::CKeyframeEditDlg* dlg = keyframeDlg();
    if (dlg->preview()) dlg->preview()->SetExternalViewSize(w, h);
    // 2.
    ClearAnimationFrames();
    if (dlg->preview()) dlg->preview()->SetExternalView(true);
    previewing_ = true;
    // 3.
    RunSaveAnimationDialog();
}

void CMainFrame::RunSaveAnimationDialog() {
    // 1.
    CSaveAsGifDlg gif_options(1, nullptr, 256);
    // Null in the first round, when there are no earlier GIF settings. Later it points to
    // gif_options, which is declared outside the loop because each dialog dies with its round.
    const CSaveAsGifDlg* options = nullptr;
    // 2.
    app::animation::AnimDialogValues values;
    values.total = GetAnimationFrameCount();
    values.from = 1;
    values.to = values.total;
    values.rate = 30;
    values.pause = 0;
    values.play_count = -1;
    bool first_time = true;
    PICTURE* picture = keyframePicture();
    PICTURE* current = picture;
    // The fallback picture serves just the overlay question below; the exports ask
    // keyframePicture() again.
    if (!current && session_) session_->viewCurrentPicture(&current);
    const bool overlay = current && current->hasOverlay();
    // 3.
    for (;;) {
        // Each round builds a new dialog, and the values, GIF settings, extension and filter carry
        // the user's choices over. The frame lists also survive between rounds, so a second export
        // need not render again.
        CAnimFileDialog dialog(this, CAnimFileDialog::lastExtension(), CAnimFileDialog::lastFilterIndex());
        app::dialogs::CKeyframeEditDlg* kdlg = keyframeDlg();
        dialog.SetParameters(values, kdlg->preview(), &m_previewFrames, first_time, overlay, options);
        // A runner, if set, stands in for the modal exec() and decides whether the round counts as
        // OK.
        const bool accepted = anim_dialog_runner_ ? anim_dialog_runner_(dialog) : dialog.exec() == QDialog::Accepted;
        if (!accepted) break;
        values = dialog.GetParameters();
        first_time = false;
        gif_options.CopySettings(*dialog.gifOptions());
        options = &gif_options;
        AnimExportParams params = dialog.GetExportParams();
        const std::string ext = extensionOf(params.path);
        CAnimFileDialog::lastExtension() = QString::fromStdString(ext);
        CAnimFileDialog::lastFilterIndex() = dialog.filterIndex();
        // The order decides: swf wins even if a sequence type is chosen, GIF and AVI become one
        // animated file just when it is not, and a sequence needs one of the six extensions below.
        // Anything else writes nothing, and the dialog comes back.
        if (sameNoCase(ext, "swf")) {
            ExportFlashMovie(&params, false);
        } else if (!dialog.IsSequenceType() && (sameNoCase(ext, "GIF") || sameNoCase(ext, "AVI"))) {
            OnExportAnimationFile(&params);
        } else if (dialog.IsSequenceType()) {
            for (const char* kind : {"GIF", "TIF", "PNG", "BMP", "JPG", "TGA"})
                if (sameNoCase(ext, kind)) {
                    OnExportFrameSequence(&params);
                    break;
                }
        }
        if (statusFailed()) check();
    }
    // 4.
    ClearAnimationFrames();
}

namespace {

// The document of the picture's window (null: a short-lived one).
app::document::CVitrelDoc* documentOf(CMainFrame* frame, BRED* bred) {
    // Matches on the BRED the view shows. Null is a normal answer, for which saveThrough() makes a
    // document of its own.
    for (CChildFrame* child : frame->childFrames()) {
        auto* view = child->rulers().imageView();
        if (view && view->GetBred() == bred) return view->GetDocument();
    }
    return nullptr;
}

// Names and counts are given for a keyframe export and are null otherwise, when the request says
// what to save. There is no result: callers look at the engine status or for the file.
void saveThrough(app::document::CVitrelDoc* doc, PICTURE* picture, const std::vector<std::string>* names,
                 const std::vector<int>* counts, int count, app::document::ExportRequest* request) {
    if (doc) {
        doc->SaveAnimation(picture, names, counts, count, request);
    } else {
        app::document::CVitrelDoc scratch(picture, nullptr, nullptr, 0);
        scratch.SaveAnimation(picture, names, counts, count, request);
    }
}

}  // namespace

void CMainFrame::OnExportAnimationFile(AnimExportParams* params) {
    // 1.
    PIX_STORE_LIST* frames = GetAnimationFrames(params->targa_no_background != 0);
    check();
    // 2.
    if (!frames || frames->viewCount() == 0) return;
    params->frame_list = frames;
    params->single_frame = nullptr;
    app::document::ExportRequest request = requestOf(*params, params->path, nullptr);
    GIF_ANIMATION_REQUEST gif;
    gif.frames_per_second = params->frame_rate;
    gif.loop_pause = params->loop_pause;
    gif.first_frame = params->first_frame;
    gif.last_frame = params->last_frame;
    gif.play_count = params->play_count;
    gif.frame_stores = frames;
    AVI_FRAME_LIST_REQUEST avi;
    avi.frames_per_second = params->frame_rate;
    // The pause is in seconds here and the AVI request wants milliseconds, so 2 becomes 2000; the
    // GIF request takes the value unchanged.
    avi.pause_ms = params->loop_pause * 1000;
    avi.first_frame = params->first_frame;
    avi.last_frame = params->last_frame;
    avi.whole_range = params->entire;
    if (params->options.avi) avi.compressor = *params->options.avi;
    avi.frame_stores = frames;
    avi.target = params->path;
    // Both requests are set whichever format the path names. They are pointers to locals, so they
    // must be set back to null before this function returns, and that is done ahead of check().
    GIF_RASTER_FILE::setAnimationRequest(&gif);
    setAviFrameListRequest(&avi);
    saveThrough(documentOf(this, keyframe_bred_), keyframePicture(), nullptr, nullptr, 1, &request);
    GIF_RASTER_FILE::setAnimationRequest(nullptr);
    setAviFrameListRequest(nullptr);
    check();
}

void CMainFrame::OnExportFrameSequence(AnimExportParams* params) {
    // 1.
    PIX_STORE_LIST* frames = GetAnimationFrames(params->targa_no_background != 0);
    check();
    const int end = frames ? frames->viewCount() : 0;
    // 2.
    if (params->path.size() <= 4 || params->first_frame >= end) return;
    params->frame_list = nullptr;
    const std::string base = params->path.substr(0, params->path.size() - 4);
    const std::string ext = params->path.substr(params->path.size() - 4);
    std::vector<std::string> written;
    {
        AnimProgress progress(session_, STR_SAVE_DOCUMENT);
        app::document::CVitrelDoc* doc = documentOf(this, keyframe_bred_);
        // 3.
        for (int v = params->first_frame; v <= params->last_frame && v <= end - 1; ++v) {
            progress.count(v - params->first_frame, end);
            PERS_OBJECT* member = nullptr;
            frames->viewAt(v, &member);
            check();
            auto* frame = dynamic_cast<PIX_STORE*>(member);
            if (!frame) continue;
            const std::string name = sequenceFileName(base, ext, v);
            params->single_frame = frame;
            app::document::ExportRequest request = requestOf(*params, name, frame);
            saveThrough(doc, keyframePicture(), nullptr, nullptr, 1, &request);
            if (statusFailed()) check();
            // saveThrough() returns nothing, so the file on disk decides whether the name is
            // passed on for the applet page.
            if (std::filesystem::exists(name)) written.push_back(name);
        }
    }
    // The record belongs to the caller, so the pointer to the last frame is taken out again before
    // the page is written.
    params->single_frame = nullptr;
    // 4.
    app::animation::writeAppletPage(*params, base, ext, end, written, keyframePicture());
}

void CMainFrame::OnExportRenderedSequence(AnimExportParams* params) {
    PICTURE* picture = keyframePicture();
    if (!picture || !keyframe_dlg_ || params->path.size() <= 4) return;
    int first = 0, last = 0;
    (void)keyframe_dlg_->GetSelectedRange(&first, &last);
    if (first >= last) return;
    params->frame_list = nullptr;
    params->single_frame = nullptr;
    const Boolean fast = picture->isFastMode();
    const std::string base = params->path.substr(0, params->path.size() - 4);
    const std::string ext = params->path.substr(params->path.size() - 4);
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i)
        if (app::controls::CThumbnailBitmap* item = keyframe_dlg_->GetKeyframe(i)) names.push_back(item->name.toStdString());
    // A missing keyframe would shift the names against their intervals. Stopping here also allows
    // the loop below to index names by i - first and to use GetKeyframe(i) untested.
    if (static_cast<int>(names.size()) != last - first + 1) return;
    std::vector<std::string> written;
    int v = 0;
    {
        AnimProgress progress(session_, STR_SAVE_DOCUMENT);
        app::document::CVitrelDoc* doc = documentOf(this, keyframe_bred_);
        SRC_PICTURE::rewindAllSlots();
        for (int i = first; i < last; ++i) {
            const int n = keyframe_dlg_->GetKeyframe(i)->value1;
            if (n < 0) continue;
            // An interval spans n + 1 numbers and is passed over as a whole while it ends before
            // the range. With n = 4, v = 0 and first_frame = 6, 5 is below 6 and v moves on to 5.
            if (v + n + 1 < params->first_frame) {
                v += n + 1;
                continue;
            }
            if (params->last_frame < v) break;
            const std::string& from = names[static_cast<std::size_t>(i - first)];
            const std::string& to = names[static_cast<std::size_t>(i - first + 1)];
            // One step per call: a call with done set on entry skips its
            // step, or, after the last step, hands out the next keyframe.
            for (;;) {
                // done works both ways: on entry it tells the engine to skip the step, and
                // afterwards it tells this loop that the interval is finished.
                char done = (v < params->first_frame || v >= params->last_frame) ? 1 : 0;
                PIX_STORE* frame = nullptr;
                picture->generateIntermediaImages(from.c_str(), to.c_str(), n, from.c_str(), FALSE,
                                                  params->targa_no_background ? FALSE : TRUE, &frame, &done);
                if (statusFailed()) break;
                progress.count(v - params->first_frame, params->last_frame - params->first_frame);
                if (frame && v >= params->first_frame && v <= params->last_frame) {
                    const std::string name = sequenceFileName(base, ext, v);
                    app::document::ExportRequest request = requestOf(*params, name, frame);
                    saveThrough(doc, picture, nullptr, nullptr, 1, &request);
                    if (std::filesystem::exists(name)) written.push_back(name);
                }
                // A step that was skipped still uses up its number, so names stay tied to the
                // position in the animation. The call that just closes an interval, with done set
                // and no frame, does not count.
                if (frame || !done) ++v;
                if (done) break;
            }
            if (statusFailed()) break;
        }
    }
    // Reached after a failure too, as both loops break instead of returning; check() must stay
    // behind it so that the picture is moved back first.
    picture->shiftToLatestSnapshot(fast);
    check();
    app::animation::writeAppletPage(*params, base, ext, v, written, picture);
}

void CMainFrame::OnExportKeyframes(AnimExportParams* params) {
    PICTURE* picture = keyframePicture();
    if (!picture || !keyframe_dlg_) return;
    // 1.
    const Boolean fast = picture->isFastMode();
    int first = 0, last = 0;
    (void)keyframe_dlg_->GetSelectedRange(&first, &last);
    if (first >= last) return;
    // 2.
    std::vector<std::string> names;
    std::vector<int> counts;
    for (int i = first; i <= last; ++i) {
        app::controls::CThumbnailBitmap* item = keyframe_dlg_->GetKeyframe(i);
        if (!item) return;
        names.push_back(item->name.toStdString());
        // There is one count per interval, so one fewer than names: four keyframes give four
        // names, three counts and last - first = 3.
        if (i < last) counts.push_back(item->value1);
    }
    // 3.
    params->frame_list = nullptr;
    params->single_frame = nullptr;
    app::document::ExportRequest request = requestOf(*params, params->path, nullptr);
    saveThrough(documentOf(this, keyframe_bred_), picture, &names, &counts, last - first, &request);
    // 4.
    picture->shiftToLatestSnapshot(fast);
    check();
}

void CMainFrame::ExportFlashMovie(AnimExportParams* params, bool preview) {
    ENGINE_ROUTINE;
    PICTURE* picture = keyframePicture();
    // 1.
    if (!picture || !picture->isAtLatestCkpt() || !keyframe_dlg_) return;
    // 2.
    const Boolean fast = picture->isFastMode();
    const int items = keyframe_dlg_->GetKeyframeCount();
    // Flash takes the whole keyframe list, not the selected range. Without keyframes this is -1,
    // and the loop below does not run.
    const int intervals = items - 1;
    AnimProgress progress(session_, preview ? STR_PREVIEW_ANIMATION : STR_RENDER_ANIMATION);
    // 3.
    std::int32_t width = 0, height = 0;
    picture->viewSize(&width, &height);
    auto movie = std::make_unique<SWF_FLASH_MOVIE>(params->path.c_str(), width, height, params->frame_rate);
    picture->setScriptBackground(movie.get());
    // 4.
    for (int i = 0; i < intervals && !statusFailed(); ++i) {
        progress.count(i + 1, intervals);
        app::controls::CThumbnailBitmap* from = keyframe_dlg_->GetKeyframe(i);
        app::controls::CThumbnailBitmap* to = keyframe_dlg_->GetKeyframe(i + 1);
        if (!from || !to) break;
        // The byte arrays must be named locals, since the pointers passed to the engine point into
        // them.
        const QByteArray a = from->name.toUtf8(), b = to->name.toUtf8();
        picture->generateIntermediaScripts(movie.get(), a.constData(), b.constData(), from->value1, 0,
                                           i == intervals - 1 ? TRUE : FALSE);
    }
    // 5. A movie of the background alone (one keyframe) shows it in one
    // frame: without a ShowFrame a player would show nothing.
    if (!statusFailed() && intervals < 1) movie->showFrame();
    if (!statusFailed()) movie->save();
    // The movie is destroyed before the status is read, so a failure raised while it closes is
    // counted too.
    movie.reset();
    // 6., 7.
    const bool failed = statusFailed();
    if (failed) {
        // The failure is kept beneath a new level while the frames are dropped and the picture is
        // rolled back and shifted. clearError() then removes that level, and check() sees the
        // original failure.
        openLevel();
        ClearAnimationFrames();
    }
    // Done after success as well as failure, so the script run leaves the picture on its latest
    // snapshot with the fast mode it had before.
    picture->rollback();
    picture->shiftToLatestSnapshot(fast);
    if (failed) clearError();
    check();
}

void CMainFrame::WriteAppletPage(AnimExportParams* params, const std::string& base, const std::string& ext,
                                 int image_count) {
    // Passes an empty list of written files; the page gets just the name parts and the image
    // count.
    app::animation::writeAppletPage(*params, base, ext, image_count, {}, keyframePicture());
}

}  // namespace app::frame
