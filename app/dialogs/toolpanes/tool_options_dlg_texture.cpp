// CToolOptionsDlg's texture choice (protocol 7 of the header).
#include <QAbstractButton>
#include <QWidget>

#include <cstring>

#include "app/controls/pix_store_static.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/libraries/files/library_file.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/foundation/objects/pers_list.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::dialogs::toolpanes {

namespace {

// Keeps one texture choice in step between the pane's controls, the operation and the session's
// texture library. InitTexture settles the starting texture; the check box, the Texture dialog and
// a choice by name then change m_pCurrentTexture and go through SetTextureEnabled, which installs
// a duplicate and never the current texture itself. m_pCurrentTexture and m_pTextureLibrary are
// borrowed, while the working texture is owned by the pane. m_bTextureEditMode selects the raster
// manager and the source of the opening texture, so it has to be set before InitTexture, which
// also builds the dialog with it.
TEXTURE* asTexture(ATTENUATOR* attenuator) { return dynamic_cast<TEXTURE*>(attenuator); }

TEXTURE* sessionTexture() {
    // Null stands for three cases alike: no session, no current texture, or a current attenuator
    // that is not a TEXTURE.
    ATTENUATOR* current = nullptr;
    if (theSession) theSession->viewCurrentTexture(&current);
    return asTexture(current);
}

// The first texture of an open library's list (null: none).
TEXTURE* firstTextureOf(TEXTURE_LIBRARY* library) {
    PERS_LINKED_LIST* list = nullptr;
    library->viewElements(&list);
    // A failed status is left standing here; InitTexture checks it right after the call.
    if (statusFailed() || !list) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // Members of other types are skipped, so the result need not be the list's first member.
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* texture = dynamic_cast<TEXTURE*>(member)) return texture;
    return nullptr;
}

}  // namespace

app::dialogs::libraries::CTextureDlg* CToolOptionsDlg::textureDialog() {
    // The edit mode is handed over at construction only; a later change of the flag reaches just
    // the next dialog built.
    if (!m_pTextureDlg)
        m_pTextureDlg = std::make_unique<app::dialogs::libraries::CTextureDlg>(nullptr, m_bTextureEditMode, false, this);
    return m_pTextureDlg.get();
}

void CToolOptionsDlg::SwitchTextureOff(BRED_OP* op) {
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    // Operations of other types have no texture flag and are left untouched.
    if (!graphist) return;
    graphist->setTextureFlag(FALSE);
    // A kept texture stays on the operation with only its flag cleared.
    if (graphist->viewAttenuator() && !graphist->viewTextureKept()) graphist->setAttenuator(nullptr);
}

void CToolOptionsDlg::ShowTextureThumbnail(TEXTURE* texture) {
    PIX_STORE* store = texture ? texture->viewPixStore() : nullptr;
    // A null texture and a texture without pixels are treated alike. If no thumbnail was ever
    // attached there is nothing to clear.
    if (!store) {
        if (m_pTextureThumb && m_pTextureThumb->widget()) m_pTextureThumb->Clear(app::controls::CPixStoreStatic::NO_COLOUR);
        return;
    }
    if (!m_pTextureThumb) m_pTextureThumb = std::make_unique<app::controls::CPixStoreStatic>();
    // The control is attached once, by the first texture shown; later ones only swap the store. A
    // failed attach ends the method without a thumbnail.
    if (m_pTextureThumb->widget()) {
        m_pTextureThumb->SetPixStore(store, false, false);
    } else if (!m_pTextureThumb->Attach(this, ID_TEXTURE_THUMB, store, false, false)) {
        return;
    }
    m_pTextureThumb->CenterImage();
    m_pTextureThumb->Refresh();
    if (m_pTextureThumb->widget()) m_pTextureThumb->widget()->show();
}

void CToolOptionsDlg::SetTextureEnabled(bool on, BRED_OP* op) {
    if (!op) return;
    if (!on) {
        SwitchTextureOff(op);
        return;
    }
    ENGINE_ROUTINE;
    // 1.
    if (!m_pCurrentTexture) m_pCurrentTexture = sessionTexture();
    // Neither the pane nor the session has a texture. m_pCurrentTexture stays null, which is how
    // SetTextureState knows to uncheck the box.
    if (!m_pCurrentTexture) {
        op->setAttenuator(nullptr);
        endCommandIfEngineFailed();
        return;
    }
    // 2. and 3.: a copy for the picture's raster manager in edit mode, the
    // session's otherwise; a library's texture without a library name takes
    // the library's.
    OP_RASTER_MGR* mgr = nullptr;
    // Without a picture or a session the manager stays null, and the duplicate is asked for all
    // the same.
    if (m_bTextureEditMode) {
        if (PICTURE* picture = currentPicture()) picture->viewOpRasterMgr(&mgr);
    } else if (theSession) {
        theSession->viewScratchRasterMgr(&mgr);
    }
    endCommandIfEngineFailed();
    ATTENUATOR* copy = nullptr;
    Boolean created = FALSE;
    m_pCurrentTexture->duplicate(mgr, &copy, &created);
    endCommandIfEngineFailed();
    if (!copy) return;
    TEXTURE* as_texture = asTexture(copy);
    // The source is tested but the copy is named, so the library's own texture is not altered.
    if (as_texture && (!m_pCurrentTexture->viewSecondName() || !*m_pCurrentTexture->viewSecondName()) &&
        m_pTextureLibrary)
        as_texture->setSecondName(app::dialogs::libraries::libraryNameForField(m_pTextureLibrary).c_str());
    op->setAttenuator(copy);
    if (statusFailed()) {
        // The failure is reported inside the absorber so that control still reaches the cleanup
        // below.
        platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
        // setAttenuator may have failed before or after taking the copy. Only a copy the operation
        // does not hold is deleted here; deleting one it holds would leave it with a dangling
        // pointer.
        if (op->attenuatorPtr() != copy) delete copy;
        return;
    }
}

void CToolOptionsDlg::InitTexture(bool* enabled, BRED_OP* op) {
    ENGINE_ROUTINE;
    // 1.
    textureDialog()->SetOperation(op);
    m_pCurrentTexture = nullptr;
    // 2. The session's library opened when closed, its first texture made
    // current. Without a library the texture stays off.
    TEXTURE_LIBRARY* library = theSession ? theSession->viewCurrentTextureLib() : nullptr;
    // No library forces the flag off, but in edit mode the operation's own flag overwrites this
    // further down.
    if (!library) {
        *enabled = false;
    } else if (!library->isOpen()) {
        library->open(FALSE);
        endCommandIfEngineFailed();
        // Only a library that was closed gets its first texture made current; one already open
        // keeps the session's choice. An empty library gives null, and the session then has no
        // current texture.
        TEXTURE* first = firstTextureOf(library);
        endCommandIfEngineFailed();
        theSession->setCurrentTexture(first);
        endCommandIfEngineFailed();
    }
    if (library) m_pTextureLibrary = library;
    // 3.
    auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op);
    if (m_bTextureEditMode) {
        *enabled = graphist && graphist->viewTextureFlag() == TRUE;
        // This is the operation's own texture, not a copy. The working texture made below
        // preserves its state at opening.
        m_pCurrentTexture = op ? asTexture(op->attenuatorPtr()) : nullptr;
        if (m_pCurrentTexture) {
            m_strTextureName = m_pCurrentTexture->viewName() ? m_pCurrentTexture->viewName() : "";
            delete m_pWorkingTexture;
            // Cleared at once, because the checks below can leave the method before a new copy is
            // stored.
            m_pWorkingTexture = nullptr;
            OP_RASTER_MGR* mgr = nullptr;
            if (PICTURE* picture = currentPicture()) picture->viewOpRasterMgr(&mgr);
            ATTENUATOR* copy = nullptr;
            Boolean created = FALSE;
            m_pCurrentTexture->duplicate(mgr, &copy, &created);
            endCommandIfEngineFailed();
            m_pWorkingTexture = asTexture(copy);
            // A duplicate that is not a TEXTURE is lost to the cast, so it is deleted through the
            // original pointer.
            if (!m_pWorkingTexture) delete copy;
        }
    } else {
        delete m_pWorkingTexture;
        m_pWorkingTexture = nullptr;
        // Tool mode starts from the session's texture and needs no working copy, as there is no
        // recorded operation to put back.
        m_pCurrentTexture = library ? sessionTexture() : nullptr;
    }
    // 4.
    if (m_pCurrentTexture) {
        m_strTextureName = m_pCurrentTexture->viewName() ? m_pCurrentTexture->viewName() : "";
        ShowTextureThumbnail(m_pCurrentTexture);
    }
    // 5.
    if (!m_bTextureEditMode) SetTextureEnabled(*enabled, op);
    // 6.
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(*enabled);
    if (auto* check = qobject_cast<QAbstractButton*>(control(ID_TEXTURE_CHECK)))
        check->setChecked(*enabled && m_pCurrentTexture);
}

void CToolOptionsDlg::SetTextureState(bool enabled, BRED_OP* op) {
    if (!enabled) {
        // Forgetting the texture makes the next switching on start from the session's current one,
        // which SetTextureEnabled fetches when this is null.
        m_pCurrentTexture = nullptr;
        m_strTextureName.clear();
    }
    SetTextureEnabled(enabled, op);
    if (QWidget* button = control(ID_TEXTURE_BUTTON)) button->setEnabled(enabled);
    if (enabled && m_pCurrentTexture) ShowTextureThumbnail(m_pCurrentTexture);
    // On with no texture anywhere: nothing was installed, the box unchecked.
    if (enabled && !m_pCurrentTexture)
        if (auto* check = qobject_cast<QAbstractButton*>(control(ID_TEXTURE_CHECK))) check->setChecked(false);
}

void CToolOptionsDlg::SelectTextureByName(const char* name, TEXTURE_LIBRARY* library, bool enabled, BRED_OP* op) {
    ENGINE_ROUTINE;
    // 1. and 2.
    TEXTURE* found = nullptr;
    if (library) {
        if (!library->isOpen()) library->open(FALSE);
        endCommandIfEngineFailed();
        // A null or empty name skips the search and counts as not found.
        if (name && *name) library->findTexture(name, &found);
        endCommandIfEngineFailed();
    }
    // 3.
    m_pCurrentTexture = found;
    if (library) m_pTextureLibrary = library;
    SetTextureEnabled(enabled, op);
    // 4.
    if (found) {
        ShowTextureThumbnail(found);
        m_strTextureName = found->viewName() ? found->viewName() : "";
    } else if (!enabled) {
        if (m_pTextureThumb && m_pTextureThumb->widget()) m_pTextureThumb->Clear(-1);
    } else if (!m_pCurrentTexture || !name || !*name) {
        m_pCurrentTexture = sessionTexture();
        ShowTextureThumbnail(m_pCurrentTexture);
    }
}

void CToolOptionsDlg::OnTextureButton(bool enabled, BRED_OP* op) {
    // A fresh dialog each time (each opening settles its library anew); the
    // previous one's library closed unless it is the session's or the pane's.
    if (m_pTextureDlg) {
        // Fetched before the reset, since the dialog is the only place that knows which library it
        // had open.
        TEXTURE_LIBRARY* previous = m_pTextureDlg->library();
        TEXTURE_LIBRARY* current = theSession ? theSession->viewCurrentTextureLib() : nullptr;
        m_pTextureDlg.reset();
        // A library is closed only when neither the session nor the pane still uses it; closing a
        // shared one would pull it from under them. A failure here is absorbed and the new dialog
        // still opens.
        if (previous && previous != current && previous != m_pTextureLibrary && previous->isOpen())
            platform::ui::runAbsorbingUserException([previous] {
                ENGINE_ROUTINE;
                previous->close(FALSE);
                endCommandIfEngineFailed();
            });
    }
    app::dialogs::libraries::CTextureDlg* dialog = textureDialog();
    dialog->SetOperation(op);
    // 1.
    if (m_bTextureEditMode && !dialog->PrepareForOperation()) return;
    // 2.
    if (dialog->DoModal() == platform::ui::ID_OK) {
        // 3.
        ENGINE_ROUTINE;
        bool changed = false;
        if (dialog->library() == m_pTextureLibrary) {
            changed = dialog->texture() != m_pCurrentTexture;
        } else {
            TEXTURE_LIBRARY* old = m_pTextureLibrary;
            TEXTURE_LIBRARY* current = theSession ? theSession->viewCurrentTextureLib() : nullptr;
            // The pane moves to another library, so the old one is closed unless the session still
            // has it as current.
            if (old && old != current && old != dialog->library() && old->isOpen()) {
                old->close(FALSE);
                // A failed close is reported but does not stop the new choice from being taken.
                if (statusFailed()) platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
            }
            m_pTextureLibrary = dialog->library();
            changed = true;
        }
        m_pCurrentTexture = dialog->texture();
        m_strTextureName = m_pCurrentTexture && m_pCurrentTexture->viewName() ? m_pCurrentTexture->viewName() : "";
        ShowTextureThumbnail(m_pCurrentTexture);
        // With enabled false this switches the operation's texture off; the choice is then only
        // remembered in the pane.
        SetTextureEnabled(enabled, op);
        // The Texture page's selection follows outside edit mode only; no
        // command builds a tool-mode pane with textures.
        (void)changed;
        return;
    }
    // 4. Cancel: the texture shown before.
    TEXTURE* shown = nullptr;
    // The working copy is preferred when the names agree, as it needs no library. If the pane
    // opened with "Canvas" and still shows it, the copy serves; after a change to "Linen" the name
    // is looked up in the library.
    if (m_bTextureEditMode && m_pWorkingTexture && m_pWorkingTexture->viewName() &&
        m_strTextureName == m_pWorkingTexture->viewName()) {
        shown = m_pWorkingTexture;
    } else if (!m_strTextureName.empty() && m_pTextureLibrary) {
        platform::ui::runAbsorbingUserException([&] {
            ENGINE_ROUTINE;
            // The library may have been closed in the meantime, so it is opened again for the
            // search. If that fails, the absorber ends the search and the thumbnail is cleared.
            if (!m_pTextureLibrary->isOpen()) m_pTextureLibrary->open(FALSE);
            endCommandIfEngineFailed();
            m_pTextureLibrary->findTexture(m_strTextureName.c_str(), &shown);
            endCommandIfEngineFailed();
        });
    }
    // Cancelling redraws the thumbnail only; this path changes neither the operation nor
    // m_pCurrentTexture.
    if (shown) {
        ShowTextureThumbnail(shown);
    } else if (m_pTextureThumb && m_pTextureThumb->widget()) {
        m_pTextureThumb->Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    }
}

void CToolOptionsDlg::ReleaseTextures() {
    // The thumbnail goes first because after a cancelled Texture dialog it may be showing the
    // working texture deleted next.
    if (m_pTextureThumb && m_pTextureThumb->widget()) m_pTextureThumb->Clear(app::controls::CPixStoreStatic::NO_COLOUR);
    // 1.
    delete m_pWorkingTexture;
    // The base destructor deletes this pointer too, so it must be null by then.
    m_pWorkingTexture = nullptr;
    // 2.
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        TEXTURE_LIBRARY* library = m_pTextureDlg ? m_pTextureDlg->library() : nullptr;
        TEXTURE_LIBRARY* current = theSession ? theSession->viewCurrentTextureLib() : nullptr;
        // Errors are absorbed around this close because the method is called from destructors,
        // where an escaping exception would end the program.
        if (library && library != current && library->isOpen()) library->close(FALSE);
        endCommandIfEngineFailed();
    });
    // 3. The Texture page's texture made current again: outside edit mode
    // only, which no command reaches.
    m_pCurrentTexture = nullptr;
}

}  // namespace app::dialogs::toolpanes
