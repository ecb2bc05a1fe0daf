/*
 * Lets the user pick a texture by filling a combo with library names and a strip with the chosen
 * library's pictures. initDialog() walks the session's folder, settles on a library and shows it;
 * a change in the combo walks the folder again, closes the library shown before and shows the new
 * one. A click in the strip sends an index that textureAt() turns back into a texture. library_ is
 * the state they share: it must name the library on show, since clicks are looked up in it.
 */
#include "app/library_dialogs/texture_choice_dlg.h"

#include <QComboBox>
#include <QString>

#include <cstring>

#include "app/library_dialogs/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"

namespace app::library_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;


const DialogTemplate& textureChoiceTemplate() {
    static const DialogTemplate t{
        CTextureChoiceDlg::TEMPLATE_ID,
        "Texture",
        252,
        100,
        {
            {-1, ControlKind::Text, "Texture &Library:", {7, 8, 60, 8}, 0},
            {CTextureChoiceDlg::ID_LIBRARY, ControlKind::ComboBox, "", {70, 6, 120, 60}, 0},
            {CTextureChoiceDlg::ID_STRIP, ControlKind::Frame, "", {7, 24, 183, 64}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {198, 6, 48, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {198, 24, 48, 14}, 0},
        },
    };
    return t;
}

// Every texture library of the session's folder, in scan order.
template <class FN>
void forEachLibrary(FN fn) {
    TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
    endCommandIfEngineFailed();
    forEachTextureLibrary(dir, fn);
}

}  // namespace

CTextureChoiceDlg::CTextureChoiceDlg(bool in_picture_file, QWidget* parent)
    : platform::ui::Dialog(textureChoiceTemplate(), parent), in_picture_file_(in_picture_file) {
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY, [this] { OnLibrary(); });
    onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        // An index without a texture gives null, and the earlier choice is then kept.
        if (TEXTURE* picked = textureAt(static_cast<int>(first))) texture_ = picked;
        return std::intptr_t{0};
    });
}

CTextureChoiceDlg::~CTextureChoiceDlg() = default;

bool CTextureChoiceDlg::initDialog() {
    if (!strip_.Attach(ID_STRIP, this, 4, 0, false, false, true, false, 0)) return false;
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return true;
    combo->clear();
    // An engine failure during the walk or in ShowLibrary() is absorbed here, so the dialog still
    // opens with what was listed.
    platform::ui::runAbsorbingUserException([&] {
        forEachLibrary([&](TEXTURE_LIBRARY* library) {
            combo->addItem(QString::fromStdString(textureLibraryName(library)));
            // When the caller set no library, the first one met becomes the current one, and the
            // next line selects it in the combo.
            if (!library_) library_ = library;
            if (library == library_) combo->setCurrentIndex(combo->count() - 1);
            return true;
        });
        if (library_) ShowLibrary(library_);
    });
    return true;
}

void CTextureChoiceDlg::ShowLibrary(TEXTURE_LIBRARY* library) {
    // The strip is emptied before the null check, so a null library leaves it blank while library_
    // stays as it was.
    strip_.RemoveAll();
    if (!library) return;
    if (!library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
    // This is stored after the open has been checked, so a library that failed to open does not
    // become the current one.
    library_ = library;
    PERS_LINKED_LIST* list = nullptr;
    library->viewElements(&list);
    endCommandIfEngineFailed();
    if (!list) return;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    int index = 0;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found), ++index) {
        auto* texture = dynamic_cast<TEXTURE*>(member);
        if (!texture) continue;
        strip_.AddPicture(texture->viewPixStore(), texture->viewName(), 0, -1, true, 0);
        if (!name_.empty() && std::strcmp(texture->viewName(), name_.c_str()) == 0) strip_.SelectItem(index);
    }
    endCommandIfEngineFailed();
}

TEXTURE* CTextureChoiceDlg::textureAt(int i) const {
    // The list is walked from its start on each call. A negative index, no library, an index past
    // the end or a member that is not a texture gives null.
    if (!library_ || i < 0) return nullptr;
    PERS_LINKED_LIST* list = nullptr;
    library_->viewElements(&list);
    if (!list) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    int index = 0;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found), ++index)
        if (index == i) return dynamic_cast<TEXTURE*>(member);
    return nullptr;
}

void CTextureChoiceDlg::OnLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    // The combo holds names and no library pointers, so the library is found again by comparing
    // names along the folder.
    const std::string wanted = combo->currentText().toStdString();
    forEachLibrary([&](TEXTURE_LIBRARY* library) {
        if (textureLibraryName(library) != wanted) return true;
        // Choosing the library already on show does not close it; another one is closed before its
        // successor is opened.
        if (library_ && library_ != library && library_->isOpen()) library_->close(FALSE);
        ShowLibrary(library);
        return false;
    });
}

}  // namespace app::library_dialogs
