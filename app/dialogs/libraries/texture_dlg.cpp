/*
 * Lets the user choose a texture from the libraries in the session's texture folder, either for
 * one operation (operation mode) or as the session's current texture (tool mode).
 * PrepareForOperation picks a starting library and texture, initDialog settles the selection and
 * fills the controls, and the combo and strip handlers then move m_pLibrary and m_pTexture.
 * ApplyTexture gives the operation a duplicate, so the library's own texture stays where it is.
 * The session's current library is shared state: it is compared before libraries are closed, and
 * ok replaces it. Textures are reached through open libraries, so pointers to them are dropped
 * when their library closes. Engine failures end a step by an exception that
 * runAbsorbingUserException stops.
 */
#include "app/dialogs/libraries/texture_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QString>

#include <cstring>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_page.h"
#include "app/lenses/lens_editor.h"
#include "app/library_dialogs/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

namespace {

using app::lenses::CLensEditor;
using app::library_dialogs::forEachTextureLibrary;
using app::library_dialogs::textureLibraryName;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for the base class. "Enabled" and "Apply" are part of the template in every mode; initDialog
// hides them when the dialog has no Apply.
const DialogTemplate& textureDialogTemplate() {
    static const DialogTemplate t{
        CTextureDlg::TEMPLATE_ID,
        "Texture",
        392,
        109,
        {
            {CTextureDlg::ID_ENABLED, ControlKind::CheckBox, "&Enabled", {7, 7, 50, 10}, 0},
            {-1, ControlKind::Text, "Texture &Library:", {62, 8, 58, 8}, 0},
            {CTextureDlg::ID_LIBRARY, ControlKind::ComboBox, "", {122, 6, 130, 80}, 0},
            {CTextureDlg::ID_LABEL, ControlKind::Text, "Original Texture:", {331, 24, 58, 8}, 0},
            {CTextureDlg::ID_PREVIEW, ControlKind::Frame, "No Texture", {331, 34, 60, 60}, 0},
            {CTextureDlg::ID_STRIP, ControlKind::Frame, "", {5, 24, 321, 70}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {258, 5, 42, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {303, 5, 42, 14}, 0},
            {CTextureDlg::ID_APPLY, ControlKind::PushButton, "&Apply", {348, 5, 42, 14}, 0},
        },
    };
    return t;
}

namespace {

// Null without a session. A failed engine call leaves through endCommandIfEngineFailed, so callers
// run this inside runAbsorbingUserException, as the constructor does.
TEXTURE_LIB_DIRECTORY* sessionFolder() {
    TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
    endCommandIfEngineFailed();
    return dir;
}

TEXTURE_LIBRARY* currentLibrary() { return theSession ? theSession->viewCurrentTextureLib() : nullptr; }

// Accepts null and leaves an open library alone, so it can stand before any read without tracking
// the state.
void openIfClosed(TEXTURE_LIBRARY* library) {
    if (library && !library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
}

// Makes no test for the session's current library. Callers that must keep that one open compare
// first, and those that close it clear the current texture as well.
void closeIfOpen(TEXTURE_LIBRARY* library) {
    if (library && library->isOpen()) library->close(FALSE);
    endCommandIfEngineFailed();
}

// Needs a session, since theSession is used here without a test. It goes with closing or reopening
// the current library, so that the session does not keep a texture from before the change.
void clearCurrentTexture() {
    theSession->setCurrentTexture(nullptr);
    endCommandIfEngineFailed();
}

// Answers null for a null library, a null name or a name that is not found. Callers open the
// library beforehand.
TEXTURE* findIn(TEXTURE_LIBRARY* library, const char* name) {
    if (!library || !name) return nullptr;
    TEXTURE* found = nullptr;
    library->findTexture(name, &found);
    endCommandIfEngineFailed();
    return found;
}

// Gives "" instead of null, so the result can go straight into strcmp or a std::string. Otherwise
// the pointer is the texture's own and must not outlive it.
const char* nameOf(const TEXTURE* texture) { return texture && texture->viewName() ? texture->viewName() : ""; }

// The operation's texture (null when it has none or a mask).
TEXTURE* textureOf(BRED_OP* op) { return op ? dynamic_cast<TEXTURE*>(op->attenuatorPtr()) : nullptr; }

// FindFirstNonEmptyLibrary: of the non-empty libraries the one whose name
// sorts first; every library looked at closed again.
TEXTURE_LIBRARY* firstNonEmptyLibrary() {
    TEXTURE_LIBRARY* kept = nullptr;
    std::string kept_name;
    forEachTextureLibrary(sessionFolder(), [&](TEXTURE_LIBRARY* library) {
        if (libraryHasTextures(library)) {
            const std::string name = textureLibraryName(library);
            // strcmp compares bytes, so upper case sorts first: "Wood" (W is 87) beats "bark" (b
            // is 98), although FillLibraryCombo, ignoring case, lists "bark" above it. With equal
            // names the one met first stays.
            if (!kept || std::strcmp(name.c_str(), kept_name.c_str()) < 0) {
                kept = library;
                kept_name = name;
            }
        }
        // Closes the kept library too, and even the session's current one. PrepareForOperation
        // therefore clears the current texture before the search and opens the chosen library
        // afterwards.
        closeIfOpen(library);
        return true;
    });
    return kept;
}

// FindFirstTexture: the first non-empty library in folder order and its
// first texture; those passed over closed unless current.
bool firstTexture(TEXTURE_LIBRARY** library_out, TEXTURE** texture_out) {
    *library_out = nullptr;
    *texture_out = nullptr;
    forEachTextureLibrary(sessionFolder(), [&](TEXTURE_LIBRARY* library) {
        if (libraryHasTextures(library)) {
            *library_out = library;
            *texture_out = textureOfLibraryAt(library, 0);
            // False stops the walk with this library still open, because the texture handed out
            // with it belongs to it.
            return false;
        }
        if (library != currentLibrary()) closeIfOpen(library);
        return true;
    });
    return *texture_out != nullptr;
}

}  // namespace

// When two names differ only in case, the first in folder order wins. The library is returned
// without being opened here; callers do that before reading its textures.
TEXTURE_LIBRARY* findTextureLibraryIgnoringCase(const std::string& name) {
    TEXTURE_LIBRARY* found = nullptr;
    const QString wanted = QString::fromStdString(name);
    forEachTextureLibrary(sessionFolder(), [&](TEXTURE_LIBRARY* library) {
        if (QString::fromStdString(textureLibraryName(library)).compare(wanted, Qt::CaseInsensitive) != 0) return true;
        found = library;
        return false;
    });
    return found;
}

// Has a side effect: the test opens the library and leaves it open, which is why the folder walks
// close libraries after asking.
bool libraryHasTextures(TEXTURE_LIBRARY* library) { return textureOfLibraryAt(library, 0) != nullptr; }

// Counts only the TEXTURE members of the list, in list order. FillThumbnails counts the same way,
// so a strip index can be passed here directly. A negative index or one past the end gives null,
// and the library is left open.
TEXTURE* textureOfLibraryAt(TEXTURE_LIBRARY* library, int index) {
    if (!library || index < 0) return nullptr;
    openIfClosed(library);
    PERS_LINKED_LIST* list = nullptr;
    library->viewElements(&list);
    endCommandIfEngineFailed();
    if (!list) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    int i = 0;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        auto* texture = dynamic_cast<TEXTURE*>(member);
        if (!texture) continue;
        // With members (other object, A, B) and index 1, the first is skipped uncounted, A
        // compares 0 with 1 and raises i, and B compares 1 with 1 and is returned.
        if (i++ == index) return texture;
    }
    return nullptr;
}

// The field needs one byte for the terminator, so names of up to SECOND_NAME_FIELD - 1 bytes fit.
// A longer one becomes empty instead of being cut, since a shortened name would no longer match
// its library in findTextureLibraryIgnoringCase. The length is in bytes, not characters.
std::string libraryNameForField(TEXTURE_LIBRARY* library) {
    std::string name = textureLibraryName(library);
    if (name.size() > TEXTURE::SECOND_NAME_FIELD - 1) name.clear();
    return name;
}

// Duplicates the texture with the picture's raster manager, or with a null manager when there is
// no picture. The copy is the caller's to place; ApplyTexture hands it to the operation. *copied
// is null when the result is not a TEXTURE.
ATTENUATOR* copyTextureForPicture(ATTENUATOR* texture, PICTURE* picture, TEXTURE_LIBRARY* library, TEXTURE** copied) {
    ENGINE_ROUTINE;
    OP_RASTER_MGR* mgr = nullptr;
    if (picture) picture->viewOpRasterMgr(&mgr);
    endCommandIfEngineFailed();
    ATTENUATOR* copy = nullptr;
    Boolean created = FALSE;
    if (texture) texture->duplicate(mgr, &copy, &created);
    endCommandIfEngineFailed();
    auto* as_texture = dynamic_cast<TEXTURE*>(copy);
    auto* source = dynamic_cast<TEXTURE*>(texture);
    // The library name is filled in only when the source has none. It is what PrepareForOperation
    // later uses to find the library of an operation's texture.
    if (as_texture && source && (!source->viewSecondName() || !*source->viewSecondName()))
        as_texture->setSecondName(libraryNameForField(library).c_str());
    if (copied) *copied = as_texture;
    return copy;
}

// Called when ApplyTexture broke off between opening and closing the progress display. The pending
// error is cleared before the engine is called again, and the separate guard keeps a second
// failure from escaping.
void endProgressAfterFailedApply() {
    platform::ui::runAbsorbingUserException([] {
        ENGINE_ROUTINE;
        if (statusFailed()) clearError();
        theSession->endProgressDisplay();
    });
}

// The operation is borrowed: the destructor deletes only the saved copy. Each handler is wrapped
// on its own, so an engine failure ends that handler and the dialog stays usable instead of the
// exception passing into the event dispatch.
CTextureDlg::CTextureDlg(BRED_OP* operation, bool operation_mode, bool with_apply, QWidget* parent)
    : platform::ui::Dialog(textureDialogTemplate(), parent),
      m_pOperation(operation),
      m_bOperationMode(operation_mode ? 1 : 0),
      m_bWithApply(with_apply ? 1 : 0) {
    installLibraryDialogResources();
    platform::ui::runAbsorbingUserException([this] { m_pDirectory = sessionFolder(); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY,
             [this] { platform::ui::runAbsorbingUserException([this] { OnSelchangeLibrary(); }); });
    onCommand(ID_ENABLED, [this] { platform::ui::runAbsorbingUserException([this] { OnEnabled(); }); });
    onCommand(ID_APPLY, [this] { platform::ui::runAbsorbingUserException([this] { OnApply(); }); });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { OnThumbnailSelected(); });
        return std::intptr_t{0};
    });
}

CTextureDlg::~CTextureDlg() {
    // A failure here is shown and the clean-up goes on.
    for (TEXTURE_LIBRARY* library : {m_pLibrary, m_pOriginalLibrary}) {
        // Guarded per library, so a failure closing the first does not keep the second from being
        // closed. The session's current library stays open for the rest of the program.
        platform::ui::runAbsorbingUserException([&] {
            ENGINE_ROUTINE;
            if (library && library != currentLibrary() && library->isOpen()) library->close(FALSE);
            endCommandIfEngineFailed();
        });
        // One library can fill both roles, and then a second pass would have nothing left to
        // close.
        if (m_pOriginalLibrary == m_pLibrary) break;
    }
    // Still set when the dialog ended without cancel, which deletes the copy itself and resets the
    // pointer.
    delete m_pSavedTexture;
}

void CTextureDlg::closeUnlessCurrent(TEXTURE_LIBRARY* library) {
    if (library && library != currentLibrary() && library->isOpen()) {
        library->close(FALSE);
        endCommandIfEngineFailed();
        // The chosen texture lives in the library just closed, so the pointer must not be used
        // again.
        if (m_pTexture && library == m_pLibrary) m_pTexture = nullptr;
    }
}

// Call it before the dialog is initialised in operation mode, because InitSelection starts from
// the library and texture found here. The library is sought in this order: the one named by the
// operation's texture, the session's current one, the one with the default name, then the first
// non-empty one by name. False means no library has textures or the engine failed.
bool CTextureDlg::PrepareForOperation() {
    bool result = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // 1.
        m_pTexture = nullptr;
        m_pLibrary = nullptr;
        TEXTURE_LIBRARY* cur = currentLibrary();
        TEXTURE* tex = textureOf(m_pOperation);
        // 2.
        if (tex) {
            m_pLibrary = findTextureLibraryIgnoringCase(tex->viewSecondName() ? tex->viewSecondName() : "");
            if (m_pLibrary) {
                openIfClosed(m_pLibrary);
                if (libraryHasTextures(m_pLibrary)) {
                    // Closing the session's library also makes its current texture stale, so both
                    // go together. When the texture's library is already the current one, nothing
                    // is closed.
                    if (cur && cur != m_pLibrary && cur->isOpen()) {
                        closeIfOpen(cur);
                        clearCurrentTexture();
                    }
                } else {
                    // An empty library offers nothing to choose, so it is given up and the search
                    // goes on with the session's library.
                    closeIfOpen(m_pLibrary);
                    m_pLibrary = nullptr;
                }
            }
        }
        // 3.
        if (!m_pLibrary && cur) {
            if (!cur->isOpen()) {
                // The texture recorded while this library was closed is not relied on. Without a
                // texture on the operation, step 7 then takes the library's first one.
                clearCurrentTexture();
                openIfClosed(cur);
            }
            if (libraryHasTextures(cur)) m_pLibrary = cur;
        }
        // 4.
        if (!m_pLibrary) {
            // Cleared first because firstNonEmptyLibrary closes each library it visits, possibly
            // the session's current one.
            clearCurrentTexture();
            TEXTURE_LIBRARY* named = findTextureLibraryIgnoringCase(platform::ui::findString(STR_DEFAULT_TEXTURE));
            if (named) {
                openIfClosed(named);
                m_pLibrary = libraryHasTextures(named) ? named : firstNonEmptyLibrary();
            } else {
                m_pLibrary = firstNonEmptyLibrary();
            }
            if (!m_pLibrary) {
                const char* text = platform::ui::findString(MSG_NO_LIBRARIES);
                theSession->viewMessageService()->showMessage(text ? text : "");
                // Leaves only the lambda; result is still false, which tells the caller there is
                // nothing to choose from.
                return;
            }
        }
        // 5.
        openIfClosed(m_pLibrary);
        // Covers the libraries found in step 4 while the session's old one is still open. After
        // step 2 or 3 the test fails, as cur is then closed or is m_pLibrary itself.
        if (cur && cur != m_pLibrary && cur->isOpen()) {
            closeIfOpen(cur);
            clearCurrentTexture();
        }
        theSession->setCurrentTextureLib(m_pLibrary);
        // 6.
        if (tex) {
            // Looked up by name because the operation holds a duplicate, not the library's object.
            // If the library no longer has that name, step 7 falls back to its first texture.
            m_pTexture = findIn(m_pLibrary, tex->viewName());
        } else {
            ATTENUATOR* current = nullptr;
            theSession->viewCurrentTexture(&current);
            auto* current_texture = dynamic_cast<TEXTURE*>(current);
            // The pointers must match, not just the names: a texture of the same name from another
            // library is not taken over.
            if (current_texture && findIn(m_pLibrary, current_texture->viewName()) == current_texture)
                m_pTexture = current_texture;
        }
        // 7.
        if (!m_pTexture) m_pTexture = textureOfLibraryAt(m_pLibrary, 0);
        result = true;
    });
    return result;
}

// Settles m_pLibrary, m_pTexture and m_strTextureName for three cases: an operation with a
// texture, an operation without one, and tool mode. False makes initDialog fail.
bool CTextureDlg::InitSelection() {
    TEXTURE* tex = textureOf(m_pOperation);
    if (m_bOperationMode && tex) {
        m_strOriginalName = nameOf(tex);
        m_pOriginalLibrary = findTextureLibraryIgnoringCase(tex->viewSecondName() ? tex->viewSecondName() : "");
        if (!m_pLibrary) m_pLibrary = m_pOriginalLibrary ? m_pOriginalLibrary : currentLibrary();
        openIfClosed(m_pLibrary);
        if (m_pTexture) {
            m_strTextureName = nameOf(m_pTexture);
        } else {
            // Without a library texture the operation's own one stands in. ApplyTexture duplicates
            // before it replaces the attenuator, so this pointer is still good when it is copied.
            m_pTexture = tex;
            m_strTextureName = m_strOriginalName;
        }
        if (m_bWithApply) {
            PICTURE* picture = nullptr;
            theSession->viewCurrentPicture(&picture);
            OP_RASTER_MGR* mgr = nullptr;
            if (picture) picture->viewOpRasterMgr(&mgr);
            endCommandIfEngineFailed();
            // The copy is what cancel puts back, so it is taken before the first Apply can change
            // the operation. An earlier copy is deleted first in case the dialog is initialised
            // again.
            delete m_pSavedTexture;
            m_pSavedTexture = nullptr;
            Boolean created = FALSE;
            tex->duplicate(mgr, &m_pSavedTexture, &created);
            endCommandIfEngineFailed();
            m_bEnabled = m_pTexture ? 1 : 0;
        }
        return true;
    }
    if (m_bOperationMode) {
        // The operation has no texture yet, so the choice made by PrepareForOperation is offered
        // and no copy is kept for cancel.
        m_strTextureName = nameOf(m_pTexture);
        return true;
    }
    // Tool mode.
    m_pLibrary = currentLibrary();
    if (m_pLibrary) {
        ATTENUATOR* current = nullptr;
        theSession->viewCurrentTexture(&current);
        m_pTexture = dynamic_cast<TEXTURE*>(current);
        if (!m_pTexture) m_pTexture = textureOfLibraryAt(m_pLibrary, 0);
        // Tried in turn: the session's texture, the first one of its library, the first one in the
        // folder, then a default texture. firstTexture replaces both members even when it fails,
        // and the default then fills them again.
        if (!m_pTexture && !firstTexture(&m_pLibrary, &m_pTexture)) {
            DefaultTexture made;
            if (!GetDefaultTexture(DefaultTextureForm::TextureDialog, &made)) return false;
            m_pLibrary = made.library;
            m_pTexture = made.texture;
        }
    } else {
        DefaultTexture made;
        if (!GetDefaultTexture(DefaultTextureForm::TextureDialog, &made)) return false;
        m_pLibrary = made.library;
        m_pTexture = made.texture;
        // The session had no library, so it gets the default one at once. In the branch above, the
        // session is left unchanged until ok.
        theSession->setCurrentTextureLib(m_pLibrary);
        theSession->setCurrentTexture(m_pTexture);
        endCommandIfEngineFailed();
    }
    if (!m_pTexture) return false;
    m_strTextureName = nameOf(m_pTexture);
    return true;
}

// Answers true only when the last step is reached; a missing selection, a strip that does not
// attach or an engine failure all give false. The strip must be attached before it is filled.
bool CTextureDlg::initDialog() {
    bool result = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        m_bDirty = 0;
        m_bApplied = 0;
        if (!InitSelection()) return;
        // 1. The data to the controls.
        if (auto* box = controlAs<QAbstractButton>(ID_ENABLED)) box->setChecked(m_bEnabled != 0);
        // 2.
        if (!m_strip.Attach(ID_STRIP, this, 6, 0, false, false, true, false, 0, 0, 0, true)) return;
        // 3.
        if (QWidget* label = control(ID_LABEL))
            if (auto* text = dynamic_cast<QLabel*>(label))
                text->setText(platform::ui::loadString(m_bOperationMode ? STR_ORIGINAL : STR_CURRENT));
        // 4.
        TEXTURE* shown = m_bOperationMode ? textureOf(m_pOperation) : m_pTexture;
        // In operation mode this shows the texture the operation has now, not the pick, so the
        // user can compare the two. Without a picture nothing is attached to the frame.
        if (shown && shown->viewPixStore()) m_preview.Attach(this, ID_PREVIEW, shown->viewPixStore(), true, false);
        // 5.
        if (m_bWithApply) {
            // Must be set before step 6, because FillThumbnails reads the check box through this
            // pointer to decide whether to select a thumbnail.
            m_pEnabledButton = control(ID_ENABLED);
            enableChoice(m_bEnabled != 0);
            enableOkApply(m_bEnabled != 0);
        } else {
            if (QWidget* box = control(ID_ENABLED)) box->hide();
            if (QWidget* apply = control(ID_APPLY)) apply->hide();
        }
        // 6.
        FillLibraryCombo();
        FillThumbnails(m_strTextureName.c_str());
        // 7.
        TEXTURE* tex = textureOf(m_pOperation);
        // The operation's texture was not found in the library and another was offered instead. It
        // is left unselected, with OK and Apply off, so it cannot replace the original until the
        // user picks a thumbnail.
        if (m_bOperationMode && tex && m_pTexture && std::strcmp(nameOf(m_pTexture), nameOf(tex)) != 0) {
            enableOkApply(false);
            m_strip.DeselectItem(m_strip.FindItem(nameOf(m_pTexture)));
        }
        result = true;
    });
    return result;
}

// Falls back to the placeholder control when the strip has no widget of its own.
void CTextureDlg::enableChoice(bool on) {
    if (m_strip.widget()) m_strip.widget()->setEnabled(on);
    else if (QWidget* host = control(ID_STRIP)) host->setEnabled(on);
    if (QWidget* combo = control(ID_LIBRARY)) combo->setEnabled(on);
}

void CTextureDlg::enableOkApply(bool on) {
    if (QWidget* ok_button = control(platform::ui::ID_OK)) ok_button->setEnabled(on);
    if (m_bWithApply)
        if (QWidget* apply = control(ID_APPLY)) apply->setEnabled(on);
}

void CTextureDlg::FillLibraryCombo() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    // Clearing and filling the combo would otherwise report selection changes and run
    // OnSelchangeLibrary in the middle of the fill.
    const QSignalBlocker quiet(combo);
    combo->clear();
    std::string remembered;
    forEachTextureLibrary(sessionFolder(), [&](TEXTURE_LIBRARY* library) {
        openIfClosed(library);
        if (libraryHasTextures(library)) {
            const QString name = QString::fromStdString(textureLibraryName(library));
            // Sorted as the list box sorts: ignoring case.
            int at = 0;
            while (at < combo->count() && combo->itemText(at).compare(name, Qt::CaseInsensitive) <= 0) ++at;
            // With "Bark" and "stone" listed, "Paper" passes "Bark", stops at "stone" and goes in
            // at 1. Equal names go after those already there.
            combo->insertItem(at, name);
            if (library == m_pLibrary) remembered = name.toStdString();
        }
        // The walk opened every library to look for textures. Only the session's and the one being
        // shown stay open, since their textures may be in use.
        if (library != currentLibrary() && library != m_pLibrary) closeIfOpen(library);
        return true;
    });
    m_strLibrary = remembered;
    // The first item that begins with the name, ignoring case.
    const QString wanted = QString::fromStdString(m_strLibrary);
    // A full name sorts before longer names that begin with it, so "Wood" is met before "Wood 2".
    // When m_pLibrary was not listed the name is empty, every item begins with it, and the first
    // is chosen.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            break;
        }
    }
}

// The strip shows six cells. Index 7 makes cell 2 the first, so cells 2 to 7 show and the wanted
// one is last; an index below 6 is visible from the start.
void CTextureDlg::scrollToShow(int index) {
    if (index >= 6) m_strip.SetFirstVisible(index - 5);
    else if (m_strip.GetCount() >= 6) m_strip.ScrollToStart();
}

// Rebuilds the strip from m_pLibrary and selects the texture called name. A null, empty or unknown
// name selects the first. Without a library the strip stays empty.
void CTextureDlg::FillThumbnails(const char* name) {
    // 1.
    m_strip.RemoveAll();
    if (!m_pLibrary) return;
    openIfClosed(m_pLibrary);
    // 2.
    PERS_LINKED_LIST* list = nullptr;
    m_pLibrary->viewElements(&list);
    endCommandIfEngineFailed();
    int index = 0;
    bool added_all = true;
    if (list) {
        PERS_OBJECT* member = nullptr;
        Boolean found = FALSE;
        int i = 0;
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
            auto* texture = dynamic_cast<TEXTURE*>(member);
            if (!texture) continue;
            if (!m_strip.AddPicture(texture->viewPixStore(), nameOf(texture), 0, -1, true, 0)) {
                added_all = false;
                break;
            }
            // i counts textures only, so index is both the strip position and the index
            // textureOfLibraryAt expects.
            if (name && *name && std::strcmp(nameOf(texture), name) == 0) index = i;
            ++i;
        }
    }
    endCommandIfEngineFailed();
    // After a failed add the strip is incomplete and index may not be in it, so nothing is
    // selected.
    if (!added_all) return;
    // 3.
    const bool checked = m_pEnabledButton && dynamic_cast<QAbstractButton*>(m_pEnabledButton)->isChecked();
    if (m_strip.GetCount() > 0) {
        // An operation without a texture and with the box unticked shows no selection, since
        // nothing is applied to it yet. Tool mode always selects.
        if (!m_bOperationMode || textureOf(m_pOperation) || checked) m_strip.SelectItem(index);
        else m_strip.DeselectItem(index);
    }
    // 4.
    scrollToShow(index);
}

TEXTURE* CTextureDlg::textureAt(int index) const { return textureOfLibraryAt(m_pLibrary, index); }

// Null unless exactly one thumbnail is selected.
TEXTURE* CTextureDlg::selectedTexture() const {
    int first = -1, last = -1;
    if (!m_strip.GetSelectedRange(&first, &last) || first != last) return nullptr;
    return textureAt(first);
}

void CTextureDlg::OnThumbnailSelected() {
    int first = -1, last = -1;
    if (m_strip.GetSelectedRange(&first, &last) && first == last) {
        if (TEXTURE* picked = textureAt(first)) {
            m_pTexture = picked;
            m_strTextureName = nameOf(picked);
        }
    }
    // Set on any report from the strip; ok and OnApply do nothing to the operation while this is
    // 0.
    m_bDirty = 1;
    enableOkApply(true);
}

void CTextureDlg::OnEnabled() {
    // 1.
    auto* box = controlAs<QAbstractButton>(ID_ENABLED);
    const bool checked = box && box->isChecked();
    m_bEnabled = checked ? 1 : 0;
    enableChoice(checked);
    // 2.
    int i = m_pTexture ? m_strip.FindItem(nameOf(m_pTexture)) : 0;
    // FindItem gives a negative index when the texture is not in the strip; the first thumbnail is
    // used then.
    if (i < 0) i = 0;
    // 3.
    if (!checked) {
        // OK and Apply are not switched off here, because applying with the box unticked is how
        // the texture is removed from the operation.
        m_strip.DeselectItem(i);
    } else {
        enableOkApply(true);
        if (m_strip.GetCount() > 0) m_strip.SelectItem(i);
        // Scrolls only when the item is outside the six visible cells. With cell 3 first, items 3
        // to 8 leave the strip where it is.
        if (i < m_strip.firstVisible() || i >= m_strip.firstVisible() + 6) scrollToShow(i);
    }
    // 4. The Texture page's pick button goes up.
    if (theTexturePage) theTexturePage->ResetPickButton();
    // 5.
    m_bDirty = 1;
}

void CTextureDlg::OnSelchangeLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    // 1.
    const std::string name = combo->currentText().toStdString();
    TEXTURE_LIBRARY* cur = currentLibrary();
    // 2.
    if (m_pLibrary && m_pLibrary != cur && m_pLibrary->isOpen()) {
        // The previous library is closed unless it is the session's, and its texture pointer goes
        // with it.
        closeIfOpen(m_pLibrary);
        m_pTexture = nullptr;
    }
    // 3.
    m_pLibrary = findTextureLibraryIgnoringCase(name);
    m_strLibrary = name;
    openIfClosed(m_pLibrary);
    // 4.
    QWidget* ok_button = control(platform::ui::ID_OK);
    // Read before the refill, because a selection reported by the strip runs OnThumbnailSelected,
    // which enables OK. Step 5 then restores the disabled state and removes the selection.
    const bool ok_was_enabled = ok_button && ok_button->isEnabled();
    FillThumbnails(nullptr);
    // 5.
    if (!ok_was_enabled) {
        enableOkApply(false);
        if (m_pTexture) m_strip.DeselectItem(m_strip.FindItem(nameOf(m_pTexture)));
        else m_strip.DeselectItem(0);
    }
}

// Does nothing without a change since the last Apply, so pressing the button twice does not
// replace the texture twice.
void CTextureDlg::OnApply() {
    if (!m_bDirty) return;
    if (auto* box = controlAs<QAbstractButton>(ID_ENABLED)) m_bEnabled = box->isChecked() ? 1 : 0;
    if (m_bEnabled && !m_pTexture) m_pTexture = selectedTexture();
    ApplyTexture(m_pTexture, ID_APPLY);
    m_bDirty = 0;
    // Set after the call, because ApplyTexture reads it to commit only before the first change. It
    // also tells cancel that there is something to undo.
    m_bApplied = 1;
}

// Replaces the operation's texture with a duplicate, or removes it. reason is ID_APPLY or 1 (from
// ok), where the check box decides, or 2 (from cancel), where the box is ignored and a null
// texture means removal.
void CTextureDlg::ApplyTexture(ATTENUATOR* texture, int reason) {
    bool progress_open = false;
    const bool done = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // 1.
        const bool checked = m_pEnabledButton && dynamic_cast<QAbstractButton*>(m_pEnabledButton)->isChecked();
        PICTURE* picture = nullptr;
        theSession->viewCurrentPicture(&picture);
        endCommandIfEngineFailed();
        // 2. Committed once before the first change the dialog makes.
        if (!m_bApplied && picture) {
            // m_bApplied is still 0 only before the first Apply, so later ones and the restore by
            // cancel do not commit again.
            picture->softCommit();
            endCommandIfEngineFailed();
        }
        if (fail_next_apply_) {
            // Reset before the error is raised, so one request fails one call. The progress
            // display is not open yet and needs no closing.
            fail_next_apply_ = false;
            reportError(1, "The texture could not be applied", "CTextureDlg::ApplyTexture( ATTENUATOR *, int )");
            endCommandIfEngineFailed();
        }
        // 3.
        theSession->beginProgressDisplay(0, platform::ui::findString(STR_PERFORMING));
        // Set only once the display has been opened, so that a failure from here on has it closed
        // after the guard.
        progress_open = true;
        endCommandIfEngineFailed();
        CLensEditor* editor = &CLensEditor::instance();
        // 4.
        if (reason == 2 ? texture != nullptr : checked) {
            if (!texture) texture = selectedTexture();
            ATTENUATOR* saved = nullptr;
            // The chosen texture is the session's current one only while it is copied and fitted;
            // the previous one is put back below.
            theSession->viewCurrentTexture(&saved);
            if (texture) theSession->setCurrentTexture(texture);
            endCommandIfEngineFailed();
            TEXTURE* copied = nullptr;
            ATTENUATOR* copy = copyTextureForPicture(texture, picture, m_pLibrary, &copied);
            // The name in the combo replaces the one copyTextureForPicture may have set. A restore
            // by cancel skips this, as the combo may by then show another library.
            if (reason != 2 && copied) {
                if (auto* combo = controlAs<QComboBox>(ID_LIBRARY)) m_strLibrary = combo->currentText().toStdString();
                std::string field = m_strLibrary;
                if (field.size() > TEXTURE::SECOND_NAME_FIELD - 1) field.clear();
                copied->setSecondName(field.c_str());
            }
            if (m_pOperation) m_pOperation->setAttenuator(copy);
            endCommandIfEngineFailed();
            // Runs after the attenuator is replaced, so the fit works with the new texture. The
            // removal branch does the same.
            if (m_pOperation) editor->FitObjectInContainer(m_pOperation);
            endCommandIfEngineFailed();
            theSession->setCurrentTexture(saved);
            endCommandIfEngineFailed();
        } else {
            // 5.
            if (m_pOperation) m_pOperation->setAttenuator(nullptr);
            endCommandIfEngineFailed();
            if (m_pOperation) editor->FitObjectInContainer(m_pOperation);
            endCommandIfEngineFailed();
        }
        // 6.
        progress_open = false;
        theSession->endProgressDisplay();
    });
    if (!done && progress_open) endProgressAfterFailedApply();
}

void CTextureDlg::ok() {
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        // 1. The data from the controls.
        if (auto* box = controlAs<QAbstractButton>(ID_ENABLED)) m_bEnabled = box->isChecked() ? 1 : 0;
        if (auto* combo = controlAs<QComboBox>(ID_LIBRARY)) m_strLibrary = combo->currentText().toStdString();
        // 2.
        if (m_bWithApply) {
            if (m_bDirty) {
                if (m_bEnabled && !m_pTexture) m_pTexture = selectedTexture();
                // The box may be unticked here, in which case this call removes the texture.
                ApplyTexture(m_pTexture, 1);
            }
        } else if (m_pTexture) {
            // Without Apply there is no duplicate: the library name is written on the chosen
            // texture itself, which becomes the session's current one below. Names too long for
            // the field become empty.
            std::string field = m_strLibrary;
            if (field.size() > TEXTURE::SECOND_NAME_FIELD - 1) field.clear();
            m_pTexture->setSecondName(field.c_str());
        }
        // 3.
        TEXTURE_LIBRARY* cur = currentLibrary();
        // The old library is closed before the session is pointed at the new one; afterwards
        // currentLibrary would no longer find it.
        if (cur && cur != m_pLibrary && cur->isOpen()) closeIfOpen(cur);
        // 4.
        theSession->setCurrentTextureLib(m_pLibrary);
        if (m_pTexture) theSession->setCurrentTexture(m_pTexture);
        endCommandIfEngineFailed();
    });
    // Outside the guard, so the dialog closes even when a step above failed.
    endDialog(platform::ui::ID_OK);
}

void CTextureDlg::cancel() {
    endDialog(platform::ui::ID_CANCEL);
    if (m_bWithApply && m_bApplied) {
        // Puts back a duplicate of the texture the operation had on opening, or removes the
        // texture when it had none.
        ApplyTexture(m_pSavedTexture, 2);
        platform::ui::runAbsorbingUserException([] {
            if (statusFailed()) clearError();
        });
    }
    // Can be deleted because the operation received its own duplicate. The null keeps the
    // destructor from deleting it again.
    delete m_pSavedTexture;
    m_pSavedTexture = nullptr;
}

}  // namespace app::dialogs::libraries
