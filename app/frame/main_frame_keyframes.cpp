// The keyframes of the current picture (CMainFrame): the strip of the
// Effect Keyframe Edit dialog listed from the picture's snapshots, and the
// private messages with which the dialog and the child frames change them.
//
//  1141 delete the selected keyframes (none selected: nothing)
//  1142 the picture's present state a new keyframe (refused with 4054 while
//       its updates are suspended); named after the open version's number
//       minus one
//  1143 edit the one selected keyframe: the file moves to its checkpoint,
//       the frame is titled "Keyframe <name>" and shown
//  1145 (lParam stay) keep the edit: the keyframe's thumbnail redrawn; with
//       stay 0 back to the newest state, the frame hidden and its title back
//  1147 save the picture with its keyframes as an animation library (".kmb"
//       compressed, ".pal" plain)
//  1149, 1150 (index, value) a keyframe's in-between count or sound index
//       stored with its checkpoint
//  1151 discard a keyframe's edits and go back to the newest state
//  1152 the current edit window changed: the strip listed again
//  1140 and 1144 are taken and ignored; 1155-1161 belong to the animation
//       export (main_frame_animation.cpp).
//
// Every engine call is followed by the error display rule; a handler whose
// call failed ends there (its progress display closed).
#include <QCoreApplication>
#include <QFileDialog>

#include <cstdio>
#include <memory>
#include <string>

#include "app/dialogs/keyframe_edit_dlg.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/lenses/op_list_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

constexpr int MSG_IGNORED_1140 = 1140;
constexpr int MSG_DELETE_KEYFRAMES = 1141;
constexpr int MSG_ADD_KEYFRAME = 1142;
constexpr int MSG_EDIT_KEYFRAME = 1143;
constexpr int MSG_IGNORED_1144 = 1144;
constexpr int MSG_END_KEYFRAME_EDIT = 1145;
constexpr int MSG_SAVE_ANIMATION_LIBRARY = 1147;
constexpr int MSG_SET_INBETWEEN = 1149;
constexpr int MSG_SET_SOUND = 1150;
constexpr int MSG_CANCEL_KEYFRAME_EDIT = 1151;
constexpr int MSG_KEYFRAME_WINDOW_CHANGED = 1152;

constexpr int STR_SUSPENDED = 4054;
constexpr int STR_KEYFRAME = 1161;
constexpr int STR_GOING_BACK = 10028;
constexpr int STR_REVIEWING = 10029;
constexpr int STR_CREATING_FRAMES = 10030;
constexpr int STR_KMB_DEFAULT_EXTENSION = 5120;
constexpr int STR_KMB_FILTER = 168;
constexpr int STR_PAL_FILTER = 163;

constexpr platform::ui::StringEntry KEYFRAME_FRAME_STRINGS[] = {
    {STR_SUSPENDED,
     "Suspended mode\nPicuture is in suspended mode.\nThe operation can not perform in suspended mode.\nOK\t"},
    {STR_KEYFRAME, "Keyframe"},
    {STR_GOING_BACK, "Going Back..."},
    {STR_REVIEWING, "Reviewing Snapshot..."},
    {STR_CREATING_FRAMES, "Creating frames..."},
    {STR_KMB_DEFAULT_EXTENSION, "kmb"},
    {STR_KMB_FILTER, "Compressed Animation Library (*.kmb)"},
    {STR_PAL_FILTER, "Animation Library File (*.pal)|"},
};

void check() { endCommandIfEngineFailed(); }

// The handler of a message: a failure shown ends it and answers 0.
platform::ui::MessageTable::Handler absorbing(std::function<void(std::intptr_t, std::intptr_t)> handler) {
    return [handler = std::move(handler)](std::intptr_t first, std::intptr_t second) {
        platform::ui::runAbsorbingUserException([&] { handler(first, second); });
        return std::intptr_t{0};
    };
}

// A progress display that is closed however its handler ends.
class ProgressScope {
public:
    ProgressScope(SESSION* session, int title) : session_(session) {
        if (!session_) return;
        const QByteArray text = platform::ui::loadString(title).toUtf8();
        session_->beginProgressDisplay(0, text.constData());
    }
    void begin() {
        if (!session_) return;
        session_->progressBegin();
        session_->progressReport(1.0f);
        begun_ = true;
    }
    ~ProgressScope() {
        if (!session_) return;
        if (begun_) session_->progressEnd();
        session_->endProgressDisplay();
    }

private:
    SESSION* session_;
    bool begun_ = false;
};

// The members of the picture's snapshot list, in order.
std::vector<SNAPSHOT*> snapshotsOf(PICTURE* picture) {
    std::vector<SNAPSHOT*> out;
    PICTURE_ROOT* root = picture ? picture->viewPictureRoot() : nullptr;
    SNAPSHOT_LIST* list = root ? root->viewSnapshotList() : nullptr;
    if (!list) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* record = dynamic_cast<SNAPSHOT*>(member)) out.push_back(record);
    return out;
}

std::string nameOf(const SNAPSHOT* record) { return std::string(record->viewName()); }

}  // namespace

app::dialogs::CKeyframeEditDlg* CMainFrame::keyframeDlg() {
    if (!keyframe_dlg_) {
        platform::ui::addStrings(KEYFRAME_FRAME_STRINGS);
        auto* dlg = new app::dialogs::CKeyframeEditDlg(this);
        dlg->setMainFrame(this);
        dlg->setProfile(profile_);
        app::dialogs::CKeyframeEditDlg::Host host;
        host.active_view = [this]() -> app::view::CVitrelView* {
            CChildFrame* child = activeChildFrame();
            return child ? child->rulers().imageView() : nullptr;
        };
        host.hide_active_child = [this] {
            if (CChildFrame* child = activeChildFrame()) child->hide();
        };
        host.previewing = [this] { return previewing_; };
        host.focus_main_frame = [this] { activateWindow(); };
        dlg->setHost(std::move(host));
        dlg->Create();
        keyframe_dlg_ = dlg;
    }
    return keyframe_dlg_.data();
}

void CMainFrame::addKeyframeHandlers() {
    platform::ui::MessageTable* table = platform::ui::MessageTable::of(this);
    if (!table) table = new platform::ui::MessageTable(this);
    table->add(MSG_DELETE_KEYFRAMES, absorbing([this](std::intptr_t, std::intptr_t) { OnDeleteKeyframes(); }));
    table->add(MSG_ADD_KEYFRAME, absorbing([this](std::intptr_t, std::intptr_t) { OnAddKeyframe(); }));
    table->add(MSG_EDIT_KEYFRAME, absorbing([this](std::intptr_t, std::intptr_t) { OnEditKeyframe(); }));
    table->add(MSG_END_KEYFRAME_EDIT,
               absorbing([this](std::intptr_t, std::intptr_t stay) { OnEndKeyframeEdit(stay != 0); }));
    table->add(MSG_SAVE_ANIMATION_LIBRARY,
               absorbing([this](std::intptr_t, std::intptr_t) { OnSaveAnimationLibrary(); }));
    table->add(MSG_SET_INBETWEEN, absorbing([this](std::intptr_t index, std::intptr_t count) {
                   OnSetCheckpointNumber(static_cast<int>(index), static_cast<std::int32_t>(count), false);
               }));
    table->add(MSG_SET_SOUND, absorbing([this](std::intptr_t index, std::intptr_t sound) {
                   OnSetCheckpointNumber(static_cast<int>(index), static_cast<std::int32_t>(sound), true);
               }));
    table->add(MSG_CANCEL_KEYFRAME_EDIT, absorbing([this](std::intptr_t, std::intptr_t) { OnCancelKeyframeEdit(); }));
    table->add(MSG_KEYFRAME_WINDOW_CHANGED, absorbing([this](std::intptr_t, std::intptr_t) { RefreshKeyframes(false); }));
    for (int ignored : {MSG_IGNORED_1140, MSG_IGNORED_1144})
        table->add(ignored, [](std::intptr_t, std::intptr_t) { return std::intptr_t{0}; });
    // The toolbar's preview (33827) plays the keyframes.
    setAnimationPreview([this] { keyframeDlg()->PlayPreview(); });
    setPaletteFactory(PaletteKind::KeyframeEdit, [this](QWidget*) -> QWidget* { return keyframeDlg(); });
    setPaletteFactory(PaletteKind::LibrarySheet, [this](QWidget*) -> QWidget* {
        auto* sheet = new app::dialogs::CArtsSheet(this);
        sheet->setProfile(profile_);
        sheet->setActiveView([this]() -> app::view::CVitrelView* {
            CChildFrame* child = activeChildFrame();
            return child ? child->rulers().imageView() : nullptr;
        });
        return sheet;
    });
}

void CMainFrame::destroyKeyframes() {
    if (keyframe_dlg_) {
        keyframe_dlg_->SavePosition();
        delete keyframe_dlg_.data();
    }
}

PICTURE* CMainFrame::keyframePicture() const { return keyframe_bred_ ? keyframe_bred_->viewPicture() : nullptr; }

CChildFrame* CMainFrame::frameOfBred(BRED* bred) const {
    for (CChildFrame* child : childFrames()) {
        auto* view = child->rulers().imageView();
        if (view && view->GetBred() == bred) return child;
    }
    return nullptr;
}

void CMainFrame::RefreshKeyframes(bool force) {
    BRED* current = nullptr;
    if (session_) session_->viewCurrentBred(&current);
    // 1.
    if (!force && keyframe_bred_ == current && keyframe_listed_) return;
    // 2.
    keyframe_bred_ = current;
    keyframe_listed_ = true;
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    // 3.
    app::dialogs::CKeyframeEditDlg* dlg = keyframeDlg();
    dlg->ClearKeyframes();
    if (!picture) return;
    // 4.
    const bool latest = picture->isAtLatestCkpt() != FALSE;
    check();
    dlg->EnableInbetweenFields(latest);
    // 5. The snapshot list of the newest version; while a keyframe is
    // edited the file's own list is the edited version's, so the newest
    // one is read through a second view of the store.
    std::unique_ptr<PERS_OBJECT_FILE> newest;
    std::vector<SNAPSHOT*> records;
    if (latest) {
        records = snapshotsOf(picture);
    } else {
        newest = std::make_unique<PERS_OBJECT_FILE>(static_cast<PERS_OBJECT_FILE*>(picture));
        newest->viewCkptVersion(SM_OPEN_VERSION);
        check();
        PERS_OBJECT* list_object = nullptr;
        newest->viewSnapshotList(&list_object);
        check();
        if (auto* list = dynamic_cast<SNAPSHOT_LIST*>(list_object)) {
            PERS_OBJECT* member = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
                if (auto* record = dynamic_cast<SNAPSHOT*>(member)) records.push_back(record);
        }
    }
    // 6. Every member with a successor; the newest state is not a keyframe.
    if (records.size() > 1) {
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            std::int32_t count = -1;
            const std::string name = nameOf(records[i]);
            picture->viewCkptValue(name.c_str(), &count);
            check();
            std::int32_t sound = 0;
            picture->viewSoundIndex(name.c_str(), &sound);
            check();
            dlg->AddKeyframe(dynamic_cast<PIX_STORE*>(records[i]->viewThumbnail()), name.c_str(), count, sound);
        }
        dlg->UpdateTotals(false);
    }
    // 7.
    dlg->ScrollToStart();
}

void CMainFrame::OnAddKeyframe() {
    PICTURE* picture = keyframePicture();
    if (!picture) return;
    // 2.
    if (picture->isUpdatesSuspended()) {
        const char* text = platform::ui::findString(STR_SUSPENDED);
        if (session_) session_->viewMessageService()->showMessage(text ? text : "");
        return;
    }
    // 3.
    // (The open version is the store's newest.)
    char name[16] = {};
    picture->makeSnapshotName(name);
    check();
    // 4., 5.
    ProgressScope progress(session_, STR_CREATING_FRAMES);
    progress.begin();
    picture->revertToCurrent(FALSE);
    check();
    picture->snapshot(name);
    check();
    // 6. The new keyframe is the member before the newest state.
    if (keyframe_dlg_) {
        const std::vector<SNAPSHOT*> records = snapshotsOf(picture);
        if (records.size() >= 2) {
            SNAPSHOT* record = records[records.size() - 2];
            std::int32_t count = -1;
            picture->viewCkptValue(nameOf(record).c_str(), &count);
            check();
            keyframe_dlg_->AddKeyframe(dynamic_cast<PIX_STORE*>(record->viewThumbnail()), nameOf(record).c_str(),
                                       count, 0);
            keyframe_dlg_->UpdateTotals(false);
        }
    }
}

void CMainFrame::OnDeleteKeyframes() {
    PICTURE* picture = keyframePicture();
    if (!picture || !keyframe_dlg_) return;
    int first = 0, last = 0;
    // Without a selection nothing is deleted (the range would name the
    // first keyframe).
    if (!keyframe_dlg_->GetSelectedRange(&first, &last)) return;
    if (last < first) std::swap(first, last);
    picture->revertToCurrent(FALSE);
    check();
    const std::vector<SNAPSHOT*> records = snapshotsOf(picture);
    if (static_cast<std::size_t>(last) + 1 >= records.size()) return;
    const std::string start = nameOf(records[static_cast<std::size_t>(first)]);
    const std::string stop = nameOf(records[static_cast<std::size_t>(last) + 1]);
    picture->deleteSnapshots(start.c_str(), stop.c_str());
    check();
    for (int i = first; i <= last; ++i) keyframe_dlg_->RemoveKeyframe(first);
    keyframe_dlg_->UpdateTotals(false);
}

void CMainFrame::OnEditKeyframe() {
    PICTURE* picture = keyframePicture();
    if (!picture || !keyframe_dlg_) return;
    // 1.
    int first = 0, last = 0;
    if (!keyframe_dlg_->GetSelectedRange(&first, &last) || first != last) return;
    const std::vector<SNAPSHOT*> records = snapshotsOf(picture);
    if (static_cast<std::size_t>(first) >= records.size()) return;
    const std::string name = nameOf(records[static_cast<std::size_t>(first)]);
    // 2., 3.
    ProgressScope progress(session_, STR_REVIEWING);
    SNAPSHOT* current = nullptr;
    picture->viewCurrentSnapshot(&current);
    check();
    if (!current || nameOf(current) == name) return;
    // 4.
    progress.begin();
    picture->revertToCurrent(FALSE);
    check();
    CChildFrame* child = frameOfBred(keyframe_bred_);
    if (child) {
        if (!keyframe_title_kept_) {
            keyframe_title_ = child->windowTitle();
            keyframe_title_kept_ = true;
        }
        child->setWindowTitle(platform::ui::loadString(STR_KEYFRAME) + QLatin1Char(' ') + QString::fromStdString(name));
    }
    picture->shiftToSnapshot(name.c_str(), picture->isFastMode());
    check();
    if (session_) session_->refreshPicture(picture);
    check();
    picture->beginUndoLevel();
    check();
    if (CChildFrame* active = activeChildFrame()) active->show();
    if (op_list_refresh_) op_list_refresh_(true);
}

void CMainFrame::restoreKeyframeTitle() {
    CChildFrame* child = frameOfBred(keyframe_bred_);
    if (!child) return;
    const QString title = child->windowTitle();
    const int colon = title.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) child->setWindowTitle(title.left(colon));
    else if (keyframe_title_kept_) child->setWindowTitle(keyframe_title_);
    keyframe_title_kept_ = false;
}

void CMainFrame::OnEndKeyframeEdit(bool stay) {
    PICTURE* picture = keyframePicture();
    if (!picture) return;
    // 1.
    const bool latest = picture->isAtLatestCkpt() != FALSE;
    check();
    if (latest) return;
    // 2.
    ProgressScope progress(session_, STR_GOING_BACK);
    progress.begin();
    // 3. The edited keyframe's thumbnail drawn again from what it shows.
    SNAPSHOT* current = nullptr;
    picture->viewCurrentSnapshot(&current);
    check();
    if (current) {
        const std::string name = nameOf(current);
        picture->commit();
        check();
        auto* thumbnail = dynamic_cast<PIX_STORE*>(current->viewThumbnail());
        // What the window shows of the keyframe (the snapshot store).
        PIX_STORE* shown = nullptr;
        picture->viewSupplyPixStore(&shown);
        check();
        if (thumbnail && shown) {
            thumbnail->resampleFrom(shown);
            check();
        }
        if (keyframe_dlg_) keyframe_dlg_->ReplaceKeyframe(thumbnail, name.c_str());
        picture->commit();
        check();
    }
    // 4.
    if (!stay) {
        picture->shiftToLatestSnapshot(picture->isFastMode());
        check();
        if (session_) session_->refreshPicture(picture);
        check();
        restoreKeyframeTitle();
        if (CChildFrame* active = activeChildFrame()) active->hide();
        if (op_list_refresh_) op_list_refresh_(false);
    }
}

void CMainFrame::OnCancelKeyframeEdit() {
    PICTURE* picture = keyframePicture();
    if (!picture) return;
    const bool latest = picture->isAtLatestCkpt() != FALSE;
    check();
    if (latest) return;
    picture->rollback();
    check();
    // The rollback may leave the file at its newest checkpoint with the
    // keyframe's pixels still shown: the display follows it.
    if (picture->isAtLatestCkpt()) picture->reloadAfterShift(picture->isFastMode());
    else picture->shiftToLatestSnapshot(picture->isFastMode());
    check();
    if (session_) session_->refreshPicture(picture);
    check();
    restoreKeyframeTitle();
    if (CChildFrame* active = activeChildFrame()) active->hide();
    if (op_list_refresh_) op_list_refresh_(false);
}

void CMainFrame::OnSetCheckpointNumber(int index, std::int32_t value, bool sound) {
    PICTURE* picture = keyframePicture();
    if (!picture || !keyframe_dlg_) return;
    app::controls::CThumbnailBitmap* item = keyframe_dlg_->GetKeyframe(index);
    if (!item) return;
    const QByteArray name = item->name.toUtf8();
    if (sound) {
        picture->setSoundIndex(name.constData(), value);
        item->value2 = value;
    } else {
        picture->setCkptValue(name.constData(), value);
    }
    check();
}

bool CMainFrame::askAnimationLibraryPath(std::string* path, bool* compressed) {
    if (library_dialog_) return library_dialog_(path, compressed);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix(platform::ui::loadString(STR_KMB_DEFAULT_EXTENSION));
    if (session_ && !session_->animation_lib_dir.empty())
        dialog.setDirectory(QString::fromStdString(session_->animation_lib_dir));
    const QString kmb = platform::ui::loadString(STR_KMB_FILTER);
    const QString pal = platform::ui::loadString(STR_PAL_FILTER);
    dialog.setNameFilters({kmb, pal});
    dialog.selectNameFilter(kmb);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, kmb](const QString& filter) {
        dialog.setDefaultSuffix(filter == kmb ? QStringLiteral("kmb") : QStringLiteral("pal"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    *compressed = dialog.selectedNameFilter() == kmb;
    return true;
}

void CMainFrame::OnSaveAnimationLibrary() {
    PICTURE* picture = keyframePicture();
    if (!picture) return;
    // 1.
    std::string chosen;
    bool compressed = true;
    if (!askAnimationLibraryPath(&chosen, &compressed)) return;
    // 2.
    platform::ui::sendMessage(this, MSG_END_KEYFRAME_EDIT);
    VL_PATH path(chosen.c_str());
    if (compressed) path.setCompressionMode(2);
    // 3. The store file as one part, compressed when asked; written beside
    // the target and moved over it when whole.
    picture->revertToCurrent(FALSE);
    check();
    picture->writeToPath(&path, FALSE, TRUE);
    check();
    // 4.
    if (automation_event_) automation_event_(1, 1, chosen);
    // 5.
    if (CChildFrame* active = activeChildFrame()) active->hide();
}

void CMainFrame::EnableDocumentWindows(bool enable) {
    for (CChildFrame* child : childFrames()) child->setEnabled(enable);
}

void CMainFrame::ShowKeyframe(int frame) {
    if (CChildFrame* child = activeChildFrame()) {
        child->show();
        if (auto* view = child->rulers().imageView()) view->show();
    }
    opListDlg()->Refresh(true);
    // The frame is selected once the keyframe editor keeps a selection.
    (void)frame;
}

}  // namespace app::frame
