/*
 * Lets the user pick a texture from one library at a time, and in the apply variant puts it on an
 * operation while the dialog is open. The constructor settles a library and texture, initDialog
 * fills combo and strip, and SelectLibrary, also run on a combo change, refills the strip through
 * FillThumbnails, which resets the choice to the first texture. Strip clicks reach m_pTexture
 * through GetSelectedTexture. CTextureApplyDlg adds a dirty flag and a saved copy of the original;
 * Apply, OK and Cancel all go through ApplyTexture. Handlers run inside runAbsorbingUserException,
 * so an engine failure skips the rest of the handler's work.
 */
#include "app/dialogs/libraries/texture_list_dlgs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

#include <cstring>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_page.h"
#include "app/dialogs/libraries/texture_dlg.h"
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

using app::library_dialogs::forEachTextureLibrary;
using app::library_dialogs::textureLibraryName;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Built on the first call and kept from then on, so the returned reference outlives each dialog.
const DialogTemplate& selectTextureTemplate() {
    static const DialogTemplate t{
        CSelectTextureDlg::TEMPLATE_ID,
        "Texture",
        328,
        109,
        {
            {-1, ControlKind::Text, "Texture &Library:", {5, 8, 58, 8}, 0},
            {CTextureListDlg::ID_LIBRARY, ControlKind::ComboBox, "", {65, 6, 130, 80}, 0},
            {CTextureListDlg::ID_STRIP, ControlKind::Frame, "", {3, 24, 321, 70}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {232, 5, 42, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {280, 5, 42, 14}, 0},
        },
    };
    return t;
}

// The status check also runs when nothing had to be opened, so a failure still pending from an
// earlier call ends the command here too.
void openIfClosed(TEXTURE_LIBRARY* library) {
    if (library && !library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
}

void closeIfOpen(TEXTURE_LIBRARY* library) {
    if (library && library->isOpen()) library->close(FALSE);
    endCommandIfEngineFailed();
}

// A null texture or a null name gives "", so callers can hand the result to strcmp or a
// std::string unchecked.
const char* nameOf(const TEXTURE* texture) { return texture && texture->viewName() ? texture->viewName() : ""; }

TEXTURE_LIB_DIRECTORY* sessionFolder() {
    TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
    endCommandIfEngineFailed();
    return dir;
}

}  // namespace

// Settles the library and texture before any control exists; the strip and combo are filled later
// by initDialog. The owner may still replace m_pLibrary and set m_strWantedName between the two.
CTextureListDlg::CTextureListDlg(const DialogTemplate& dialog_template, QWidget* parent)
    : platform::ui::Dialog(dialog_template, parent) {
    installLibraryDialogResources();
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        // 1.
        m_pDirectory = sessionFolder();
        m_pLibrary = theSession->viewCurrentTextureLib();
        ATTENUATOR* current = nullptr;
        theSession->viewCurrentTexture(&current);
        // The session's current attenuator need not be a TEXTURE; another kind becomes null here
        // and the library's first texture is taken below.
        m_pTexture = dynamic_cast<TEXTURE*>(current);
        if (m_pLibrary) {
            // 2.
            openIfClosed(m_pLibrary);
            m_pInitialLibrary = m_pLibrary;
            // Membership is decided by name, through findTexture, not by comparing pointers.
            if (!m_pTexture || !HasTexture(nameOf(m_pTexture), m_pLibrary)) m_pTexture = TextureAt(m_pLibrary, 0);
        } else {
            // 3.
            DefaultTexture made;
            GetDefaultTexture(DefaultTextureForm::ListDialog, &made);
            m_pLibrary = made.library;
            m_pTexture = made.texture;
            m_strTextureName = made.name;
            theSession->setCurrentTextureLib(m_pLibrary);
            theSession->setCurrentTexture(m_pTexture);
            endCommandIfEngineFailed();
            m_pInitialLibrary = m_pLibrary;
        }
    });
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY,
             [this] { platform::ui::runAbsorbingUserException([this] { OnSelchangeLibrary(); }); });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { OnThumbnailSelected(); });
        return std::intptr_t{0};
    });
}

CTextureListDlg::~CTextureListDlg() = default;

// Returns false when the strip cannot be attached or an engine failure cuts the steps short.
// CTextureApplyDlg then refuses to open, while CSelectTextureDlg ignores the result.
bool CTextureListDlg::initDialog() {
    bool result = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // 1.
        m_strTextureName = nameOf(m_pTexture);
        // 2.
        if (!m_strip.Attach(ID_STRIP, this, 6, 0, false, false, true, false, 0, 0, 0, true)) return;
        // 3.
        auto* combo = controlAs<QComboBox>(ID_LIBRARY);
        // The guess counts in folder order but the combo is sorted, so it can point at the wrong
        // row. With folder order Wood, Bark and Wood shown, the guess is 0, yet row 0 is Bark; the
        // search by name in step 4 then moves to row 1.
        const int guess = FillLibraryCombo();
        if (combo && guess < combo->count()) combo->setCurrentIndex(guess);
        // 4.
        const std::string shown = textureLibraryName(m_pLibrary);
        if (combo) {
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemText(i).toStdString() == shown) {
                    combo->setCurrentIndex(i);
                    break;
                }
            }
        }
        // 5.
        SelectLibrary(shown);
        // 6.
        for (int i = 0; TEXTURE* texture = TextureAt(m_pLibrary, i); ++i) {
            if (std::strcmp(nameOf(texture), m_strWantedName.c_str()) == 0) {
                m_pTexture = texture;
                m_strTextureName = nameOf(texture);
                MarkSelected(i);
                break;
            }
        }
        result = true;
    });
    return result;
}

// Returns the position of m_pLibrary among the non-empty libraries in folder order, or 0 when it
// was not met or was replaced. May change m_pLibrary as a side effect, so callers read it again
// afterwards.
int CTextureListDlg::FillLibraryCombo() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return 0;
    // Clearing and inserting change the combo's current row; unblocked, those signals could start
    // a library switch while the list is half built.
    const QSignalBlocker quiet(combo);
    // 1.
    combo->clear();
    if (!m_pDirectory) m_pDirectory = sessionFolder();
    if (!m_pLibrary) m_pLibrary = theSession->viewCurrentTextureLib();
    // Taken again here because the library may have been replaced since construction, as
    // CTextureApplyDlg does; SelectLibrary spares this one from closing.
    m_pInitialLibrary = m_pLibrary;
    openIfClosed(m_pLibrary);
    // 2.
    const bool empty = !libraryHasTextures(m_pLibrary);
    int result = 0;
    // 3.
    int n = 0;
    forEachTextureLibrary(m_pDirectory, [&](TEXTURE_LIBRARY* library) {
        openIfClosed(library);
        if (libraryHasTextures(library)) {
            const QString name = QString::fromStdString(textureLibraryName(library));
            // Insertion keeps the list sorted, equal names going after those already there. With
            // Bark and Wood listed, Cork passes Bark, stops at Wood and goes in at row 1.
            int at = 0;
            while (at < combo->count() && combo->itemText(at).compare(name, Qt::CaseInsensitive) <= 0) ++at;
            combo->insertItem(at, name);
            // n is still 0 only at the first non-empty library, which replaces the empty one;
            // result stays 0 to match. m_pInitialLibrary keeps pointing at the empty library, so
            // the replacement is closed like any other when the user switches away.
            if (empty && n == 0) m_pLibrary = library;
            else if (!empty && library == m_pLibrary) result = n;
            ++n;
        }
        // Comes after the replacement above, so that a library just adopted as m_pLibrary stays
        // open.
        if (library != m_pInitialLibrary && library != m_pLibrary) closeIfOpen(library);
        return true;
    });
    return result;
}

// Finds the library by exact file name and shows it. Choosing the library already shown still
// refills the strip and resets the choice to its first texture.
void CTextureListDlg::SelectLibrary(const std::string& name) {
    // 1.
    if (!m_pDirectory) m_pDirectory = sessionFolder();
    // 2.
    TEXTURE_LIBRARY* found = nullptr;
    forEachTextureLibrary(m_pDirectory, [&](TEXTURE_LIBRARY* library) {
        if (textureLibraryName(library) != name) return true;
        found = library;
        return false;
    });
    // 3. A library gone from the folder changes nothing.
    if (!found) return;
    if (found != m_pLibrary) {
        // From here until FillThumbnails runs, m_pTexture may still point into the library being
        // closed, so nothing in between may use it.
        if (m_pLibrary != m_pInitialLibrary) closeIfOpen(m_pLibrary);
        m_pLibrary = found;
    }
    openIfClosed(m_pLibrary);
    FillThumbnails();
}

// Strip positions equal library indexes because textures are added in list order;
// GetSelectedTexture relies on that. Returns false when a thumbnail cannot be added, leaving a
// partly filled strip with nothing marked by this call; an empty library counts as success with no
// texture chosen.
bool CTextureListDlg::FillThumbnails() {
    // 1.
    openIfClosed(m_pLibrary);
    m_strip.RemoveAll();
    // 2.
    if (!libraryHasTextures(m_pLibrary)) {
        m_pTexture = nullptr;
        m_strTextureName.clear();
        return true;
    }
    // 3.
    m_pTexture = TextureAt(m_pLibrary, 0);
    m_strTextureName = nameOf(m_pTexture);
    for (int i = 0; TEXTURE* texture = TextureAt(m_pLibrary, i); ++i)
        if (!m_strip.AddPicture(texture->viewPixStore(), nameOf(texture), 0, -1, true, 0)) return false;
    // 4.
    MarkSelected(0);
    return true;
}

// Marks exactly one thumbnail by writing the items' flags directly, so no handler runs and the
// apply dialog does not turn dirty. A negative index means the last item: -1 with 6 items marks 5.
// An index past the end leaves none marked.
void CTextureListDlg::MarkSelected(int index) {
    const int count = m_strip.GetCount();
    if (count == 0) return;
    if (index < 0) index = count - 1;
    for (int i = 0; i < count; ++i)
        if (app::controls::CThumbnailBitmap* item = m_strip.GetItem(i)) item->selected = i == index ? 1 : 0;
    // Repainted at once (no selection message).
    m_strip.DeselectItem(-1);
}

// A range counts only when both ends agree: 3 to 3 gives index 3, 2 to 4 gives false. index may be
// null and is left untouched on false.
bool CTextureListDlg::HasSingleSelection(int* index) const {
    int first = -1, last = -1;
    if (!m_strip.GetSelectedRange(&first, &last) || first != last) return false;
    if (index) *index = first;
    return true;
}

// Copies the strip's selection into m_pTexture and m_strTextureName. Without a single selection it
// returns null but keeps the earlier choice, so m_pTexture can be set while the result is null.
TEXTURE* CTextureListDlg::GetSelectedTexture() {
    int index = -1;
    if (!HasSingleSelection(&index) || !libraryHasTextures(m_pLibrary)) return nullptr;
    if (TEXTURE* texture = TextureAt(m_pLibrary, index)) {
        m_pTexture = texture;
        m_strTextureName = nameOf(texture);
    }
    return m_pTexture;
}

void CTextureListDlg::OnThumbnailSelected() { GetSelectedTexture(); }

void CTextureListDlg::OnSelchangeLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    // The sorted rows hold no library pointer, so the row's text is the key back to the library.
    SelectLibrary(combo->currentText().toStdString());
}

bool CTextureListDlg::HasTexture(const char* name, TEXTURE_LIBRARY* library) {
    if (!library) library = m_pLibrary;
    if (!library || !name) return false;
    TEXTURE* found = nullptr;
    library->findTexture(name, &found);
    endCommandIfEngineFailed();
    return found != nullptr;
}

TEXTURE* CTextureListDlg::TextureAt(TEXTURE_LIBRARY* library, int index) { return textureOfLibraryAt(library, index); }

// ----- CSelectTextureDlg

CSelectTextureDlg::CSelectTextureDlg(int owner_flag, QWidget* parent)
    : CTextureListDlg(selectTextureTemplate(), parent), owner_flag_(owner_flag) {
    (void)owner_flag_;
    (void)unused_a_;
    (void)unused_b_;
}

bool CSelectTextureDlg::initDialog() {
    // A strip that cannot be attached leaves the dialog without thumbnails.
    CTextureListDlg::initDialog();
    return true;
}

// ----- CTextureApplyDlg

CTextureApplyDlg::CTextureApplyDlg(BRED_OP* operation, PICTURE* picture, QWidget* parent)
    : CTextureListDlg(textureDialogTemplate(), parent), m_pOperation(operation), m_pPicture(picture) {
    onCommand(ID_APPLY, [this] { platform::ui::runAbsorbingUserException([this] { OnApply(); }); });
    onCommand(ID_ENABLED, [this] { platform::ui::runAbsorbingUserException([this] { OnEnabled(); }); });
    // Combo and strip get handlers here that do the base class's work and also set m_bDirty.
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY,
             [this] { platform::ui::runAbsorbingUserException([this] { OnApplySelchangeLibrary(); }); });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { OnApplyThumbnailSelected(); });
        return std::intptr_t{0};
    });
}

// After OK the saved copy still exists and is freed here; after Cancel the pointer is already
// null.
CTextureApplyDlg::~CTextureApplyDlg() { DeleteSavedTexture(); }

bool CTextureApplyDlg::initDialog() {
    // Opened as the Texture dialog with Apply: the operation's paper named
    // and saved, Enabled as it has one.
    auto* tex = m_pOperation ? dynamic_cast<TEXTURE*>(m_pOperation->attenuatorPtr()) : nullptr;
    // Clears a failure status present at this point; left standing, it would end the command at
    // the next check below.
    if (statusFailed()) clearError();
    bool ok = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        m_bDirty = 0;
        m_bApplied = 0;
        DeleteSavedTexture();
        if (tex) {
            // The library and wanted name must be set before the base initDialog, which reads both
            // to pick the combo row and thumbnail.
            m_strWantedName = nameOf(tex);
            if (TEXTURE_LIBRARY* own = findTextureLibraryIgnoringCase(tex->viewSecondName() ? tex->viewSecondName() : ""))
                if (libraryHasTextures(own)) m_pLibrary = own;
            OP_RASTER_MGR* mgr = nullptr;
            if (m_pPicture) m_pPicture->viewOpRasterMgr(&mgr);
            Boolean created = FALSE;
            // Duplicated up front because Apply replaces the operation's attenuator, and Cancel
            // needs the original's content afterwards.
            tex->duplicate(mgr, &m_pSavedTexture, &created);
            endCommandIfEngineFailed();
        }
    });
    if (!ok || !CTextureListDlg::initDialog()) return false;
    m_pEnabledButton = control(ID_ENABLED);
    if (auto* box = dynamic_cast<QAbstractButton*>(m_pEnabledButton)) box->setChecked(tex != nullptr);
    if (QWidget* label = control(2186)) label->hide();
    // Attached once, to the operation's texture at opening; later choices in the strip do not
    // change it.
    if (tex && tex->viewPixStore()) m_preview.Attach(this, 2286, tex->viewPixStore(), true, false);
    enableChoice(tex != nullptr);
    return true;
}

// OK stays enabled in both states; the strip, combo and Apply follow the flag.
void CTextureApplyDlg::enableChoice(bool on) {
    if (m_strip.widget()) m_strip.widget()->setEnabled(on);
    for (int id : {ID_LIBRARY, ID_APPLY, platform::ui::ID_OK})
        if (QWidget* w = control(id)) w->setEnabled(on || id == platform::ui::ID_OK);
}

void CTextureApplyDlg::OnEnabled() {
    auto* box = dynamic_cast<QAbstractButton*>(m_pEnabledButton);
    const bool checked = box && box->isChecked();
    if (m_strip.widget()) m_strip.widget()->setEnabled(checked);
    if (QWidget* combo = control(ID_LIBRARY)) combo->setEnabled(checked);
    // Unchecking leaves Apply and OK as they are, since removing the texture is itself a change
    // that can be applied.
    if (checked) {
        if (QWidget* apply = control(ID_APPLY)) apply->setEnabled(true);
        if (QWidget* ok_button = control(platform::ui::ID_OK)) ok_button->setEnabled(true);
    }
    // The Texture page's pick button goes up.
    if (theTexturePage) theTexturePage->ResetPickButton();
    m_bDirty = 1;
}

void CTextureApplyDlg::OnApplyThumbnailSelected() {
    GetSelectedTexture();
    m_bDirty = 1;
}

void CTextureApplyDlg::OnApplySelchangeLibrary() {
    OnSelchangeLibrary();
    openIfClosed(m_pLibrary);
    // The refill has marked the new library's first thumbnail without a message, so the selection
    // is read back here.
    GetSelectedTexture();
    m_bDirty = 1;
}

void CTextureApplyDlg::OnApply() {
    if (!m_bDirty) return;
    if (!m_pTexture) m_pTexture = GetSelectedTexture();
    ApplyTexture(m_pTexture, ID_APPLY);
    // Set after the call because ApplyTexture reads m_bApplied to decide on the soft commit.
    // ApplyTexture absorbs failures, so m_bApplied is set after a failed attempt too and Cancel
    // still restores.
    m_bDirty = 0;
    m_bApplied = 1;
}

// reason is ID_APPLY from Apply, 1 from OK and 2 from Cancel; 2 alone changes the course. It
// ignores the Enabled box and lets texture decide: the saved copy is put back, or null removes the
// attenuator.
void CTextureApplyDlg::ApplyTexture(ATTENUATOR* texture, int reason) {
    bool progress_open = false;
    const bool done = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // 1.
        auto* box = dynamic_cast<QAbstractButton*>(m_pEnabledButton);
        bool apply = box && box->isChecked();
        if (reason == 2) apply = texture != nullptr;
        // 2.
        if (!m_bApplied && m_pPicture) {
            m_pPicture->softCommit();
            endCommandIfEngineFailed();
        }
        app::lenses::CLensEditor& editor = app::lenses::CLensEditor::instance();
        if (apply) {
            // 3.
            if (!texture) texture = GetSelectedTexture();
            ATTENUATOR* saved = nullptr;
            theSession->viewCurrentTexture(&saved);
            // The chosen texture is the session's current one while the copy is made and the
            // operation re-rendered; the previous one is put back at the end.
            if (texture) theSession->setCurrentTexture(texture);
            endCommandIfEngineFailed();
            // The operation gets a copy, so the library keeps its texture and cancel can delete
            // m_pSavedTexture after restoring from it.
            ATTENUATOR* copy = copyTextureForPicture(texture, m_pPicture, m_pLibrary);
            if (m_pOperation) m_pOperation->setAttenuator(copy);
            endCommandIfEngineFailed();
            theSession->beginProgressDisplay(0, platform::ui::findString(CTextureDlg::STR_PERFORMING));
            // Raised before the status check, so a failure reported there or during the re-render
            // still ends the display below. It is lowered before endProgressDisplay so the display
            // is not ended twice.
            progress_open = true;
            endCommandIfEngineFailed();
            if (m_pOperation) editor.FitObjectInContainer(m_pOperation);
            endCommandIfEngineFailed();
            progress_open = false;
            theSession->endProgressDisplay();
            theSession->setCurrentTexture(saved);
            endCommandIfEngineFailed();
        } else {
            // 4.
            if (m_pOperation) m_pOperation->setAttenuator(nullptr);
            endCommandIfEngineFailed();
            if (m_pOperation) editor.FitObjectInContainer(m_pOperation);
            endCommandIfEngineFailed();
        }
    });
    if (!done && progress_open) endProgressAfterFailedApply();
}

void CTextureApplyDlg::DeleteSavedTexture() {
    delete m_pSavedTexture;
    m_pSavedTexture = nullptr;
}

void CTextureApplyDlg::ok() {
    // After an Apply with no further change the flag is 0, so OK just closes and does not render
    // again.
    if (m_bDirty) {
        if (!m_pTexture) m_pTexture = GetSelectedTexture();
        ApplyTexture(m_pTexture, 1);
    }
    endDialog(platform::ui::ID_OK);
}

void CTextureApplyDlg::cancel() {
    endDialog(platform::ui::ID_CANCEL);
    // Restoring must come before DeleteSavedTexture, as it copies from the saved texture. Changes
    // made but not applied need no undoing.
    if (m_bApplied) ApplyTexture(m_pSavedTexture, 2);
    DeleteSavedTexture();
}

}  // namespace app::dialogs::libraries
