// The close road of the picture document: whether a frame may close, the
// question whether to save changes, its save, and the modified state it
// rests on.
#include "app/document/picture_doc.h"

#include <QApplication>

#include <filesystem>

#include "app/document/document_services.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/command_routing.h"

namespace app::document {

namespace {

// The error display rule without its user exception: the close road runs
// inside window events, which no exception may leave.
void showEngineFailure() {
    try {
        endCommandIfEngineFailed();
    } catch (const platform::ui::UserException&) {
    }
}

}  // namespace

std::string CVitrelDoc::saveChangesText(const std::string& name) {
    // The name is one text of the message string: its own cuts would split it.
    std::string shown = name;
    for (char& c : shown) {
        if (c == '\n' || c == '\t') c = ' ';
    }
    return "Save Changes\nSave changes to " + shown + "?\nSave\tDiscard\tCancel\t";
}

void CVitrelDoc::MarkSaved() {
    setModified(false);
    saved_picture_ = m_pPicture;
    saved_edits_ = m_pPicture ? m_pPicture->soft_commits : -1;
}

bool CVitrelDoc::HasUnsavedChanges() const {
    if (isModified()) return true;
    if (!m_pPicture) return false;
    // Every edit of the picture takes its undo checkpoint first: a count
    // that moved means an edit since the document matched its file. A
    // picture that replaced the one saved is a change as well.
    if (m_pPicture != saved_picture_) return saved_picture_ != nullptr;
    return m_pPicture->soft_commits != saved_edits_;
}

Boolean CVitrelDoc::SaveForClose() {
    if (!m_pPicture) return TRUE;
    // A picture never saved, or one read from a file of another kind, is
    // written where the user chooses: its own file is no picture file.
    if (m_pPicture->isDiscardOnClose() || m_nFileKind != 1) {
        OnFileSaveAs();
    } else {
        OnFileSave();
    }
    const bool failed = statusFailed();
    showEngineFailure();
    return !failed && !HasUnsavedChanges() ? TRUE : FALSE;
}

std::string CVitrelDoc::nameForQuestion() const {
    std::string name = GetPictureName();
    if (name.empty() || name == "?") {
        name = std::filesystem::path(opened_path_).filename().string();
        if (name.empty()) name = title();
    }
    return name;
}

Boolean CVitrelDoc::SaveChanges() {
    if (!HasUnsavedChanges()) return TRUE;
    CMessageDlg box(0, nullptr, QApplication::activeWindow());
    // An id below 4000: the question's icon.
    box.SetMessageText(0, saveChangesText(nameForQuestion()));
    const int answer = box.DoModal();
    if (box.endedByEscape() || answer == static_cast<int>(SaveChangesAnswer::Cancel)) return FALSE;
    if (answer == static_cast<int>(SaveChangesAnswer::Discard)) return TRUE;
    return SaveForClose();
}

Boolean CVitrelDoc::SaveModified() {
    if (!SaveChanges()) return FALSE;
    if (theSession && m_pPicture) {
        LONG_POINT source{}, target{};
        PICTURE* source_picture = nullptr;
        PICTURE* target_picture = nullptr;
        std::int16_t mode = 0;
        theSession->viewRevealSrcTgt(&source, &target, &source_picture, &mode, &target_picture);
        if (source_picture == m_pPicture) {
            if (!theSession->viewMessageService()->askMessage(documentString(STR_REVEAL_LOST))) return FALSE;
            // The reveal source goes with the picture.
            theSession->setRevealSrcTgt(source, target, nullptr, mode, target_picture);
        }
    }
    if (MainFrameCalls* frame = mainFrameCalls()) frame->documentClosed(GetPictureName());
    return TRUE;
}

Boolean CVitrelDoc::CanCloseFrame(bool last_frame) {
    if (m_pPicture && !atLatestCheckpoint()) return FALSE;
    if (MainFrameCalls* frame = mainFrameCalls()) {
        if (!frame->hasMenu()) return FALSE;
    }
    if (!last_frame) return TRUE;
    return SaveModified();
}

}  // namespace app::document
