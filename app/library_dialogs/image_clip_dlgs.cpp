/*
 * Runs a dialog by handing it to one installed function, or answers Cancel without one, and keeps
 * the single slot for a dialog put aside.
 */
#include "app/library_dialogs/image_clip_dlgs.h"

#include <utility>

namespace app::library_dialogs {

namespace {

CImageClipDlg::ModalUser& modalUser() {
    static CImageClipDlg::ModalUser user;
    return user;
}

}  // namespace

void CImageClipDlg::SetModalUser(ModalUser user) { modalUser() = std::move(user); }

int CImageClipDlg::DoModal() { return modalUser() ? modalUser()(*this) : IDCANCEL; }

PutAsideFetchImage& putAsideFetchImage() {
    static PutAsideFetchImage kept;
    return kept;
}

}  // namespace app::library_dialogs
