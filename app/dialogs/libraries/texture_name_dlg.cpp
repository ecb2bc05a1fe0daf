/*
 * Lets the user pick or create a texture library, type a name and store the given picture there as
 * a texture. The combo's choice is turned into m_strLibrary and m_pLibrary by OnSelchangeLibrary,
 * and ok() adds to whatever m_pLibrary then points at. A new library is made by CreateLibrary
 * while the name prompt is still open, so OnNewLibrary afterwards only updates the lists. Engine
 * work runs inside an exception guard, and a success flag set as the last step tells whether it
 * got through.
 */
#include "app/dialogs/libraries/texture_name_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/libraries/texture_page.h"
#include "app/library_dialogs/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

namespace {

using app::library_dialogs::forEachTextureLibrary;
using app::library_dialogs::textureLibraryName;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr platform::ui::StringEntry TEXTURE_NAME_STRINGS[] = {
    {CNameDlg::MSG_NAME_EMPTY, "Name\nThis is a required field and connot be left empty.\nOK\t"},
    {CTextureNameDlg::MSG_TEXTURE_EXISTS,
     "Texture\nThis Texture name already exists.\nPlease select a different name for the new texture.\nOK\t"},
};
// Passed straight to showText, since it has no number in the string table.
constexpr const char* MSG_UNSAFE_NAME = "Library\nThis name cannot be the name of a library file.\nOK\t";

// The template is built on the first call and kept for the program's life, so the returned
// reference stays valid for the base class.
const DialogTemplate& textureNameTemplate() {
    static const DialogTemplate t{
        CTextureNameDlg::TEMPLATE_ID,
        "Name",
        285,
        66,
        {
            {2346, ControlKind::Text, "&Library Name:", {5, 8, 55, 8}, 0},
            {CTextureNameDlg::ID_LIBRARY, ControlKind::ComboBox, "", {62, 6, 130, 80}, 0},
            {CTextureNameDlg::ID_NEW_LIBRARY, ControlKind::PushButton, "+", {195, 5, 15, 14}, 0},
            {2186, ControlKind::Text, "&Texture Name:", {5, 26, 55, 8}, 0},
            {CTextureNameDlg::ID_TEXTURE_NAME, ControlKind::Edit, "", {62, 24, 148, 12}, 0},
            {CTextureNameDlg::ID_PREVIEW, ControlKind::Frame, "", {224, 5, 55, 55}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "&Add", {62, 44, 50, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {118, 44, 50, 14}, 0},
        },
    };
    return t;
}

void showText(const char* text) {
    if (theSession && text) theSession->viewMessageService()->showMessage(text);
}

void showString(int id) { showText(platform::ui::findString(id)); }

// Expects a list already in order. Equal names are stepped over, so a duplicate lands after the
// existing one: adding "Beta" to "Alpha", "beta" gives position 2.
void insertSorted(QComboBox* combo, const QString& name) {
    int at = 0;
    while (at < combo->count() && combo->itemText(at).compare(name, Qt::CaseInsensitive) <= 0) ++at;
    combo->insertItem(at, name);
}

}  // namespace

// The base class gets the template first, so the combo can be looked up here. The pointer stays
// null if the control is missing, which the methods using it test for.
CTextureNameDlg::CTextureNameDlg(PIX_STORE* store, QWidget* parent)
    : platform::ui::Dialog(textureNameTemplate(), parent), store_(store) {
    installLibraryDialogResources();
    platform::ui::addStrings(TEXTURE_NAME_STRINGS);
    m_pLibraryCombo = controlAs<QComboBox>(ID_LIBRARY);
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY,
             [this] { platform::ui::runAbsorbingUserException([this] { OnSelchangeLibrary(); }); });
    onCommand(ID_NEW_LIBRARY, [this] { platform::ui::runAbsorbingUserException([this] { OnNewLibrary(); }); });
}

// The result becomes true on the last line of the guarded block, so a missing combo or an engine
// failure reports false.
bool CTextureNameDlg::initDialog() {
    bool result = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        if (!m_pLibraryCombo) return;
        // Inserting the first item into an empty combo makes it current and emits a signal. With
        // signals blocked the half-filled list sets nothing off, which is why OnSelchangeLibrary
        // is called directly below.
        const QSignalBlocker quiet(m_pLibraryCombo);
        m_pLibraryCombo->clear();
        TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
        endCommandIfEngineFailed();
        // Returning true carries the walk on to the next library; FindLibrary returns false to
        // stop it.
        forEachTextureLibrary(dir, [&](TEXTURE_LIBRARY* library) {
            insertSorted(m_pLibraryCombo, QString::fromStdString(textureLibraryName(library)));
            return true;
        });
        if (m_pLibraryCombo->count() > 0) {
            m_pLibraryCombo->setCurrentIndex(0);
            OnSelchangeLibrary();
        }
        if (store_) m_preview.Attach(this, ID_PREVIEW, store_, true, false);
        result = true;
    });
    return result;
}

// Matches the exact name, so "wood" does not find "Wood". The output is cleared first and is
// therefore null when nothing matches. It can end the command on an engine failure, so callers run
// it under a guard.
bool CTextureNameDlg::FindLibrary(const std::string& name, TEXTURE_LIBRARY** library) {
    *library = nullptr;
    TEXTURE_LIB_DIRECTORY* dir = theSession ? theSession->viewCurrentTextureLibDir() : nullptr;
    endCommandIfEngineFailed();
    forEachTextureLibrary(dir, [&](TEXTURE_LIBRARY* each) {
        if (textureLibraryName(each) != name) return true;
        *library = each;
        return false;
    });
    return *library != nullptr;
}

// Keeps the name and the pointer in step. When no library has the shown name, m_pLibrary becomes
// null and ok() then adds nothing.
void CTextureNameDlg::OnSelchangeLibrary() {
    m_strLibrary = m_pLibraryCombo ? m_pLibraryCombo->currentText().toStdString() : std::string();
    FindLibrary(m_strLibrary, &m_pLibrary);
}

int CTextureNameDlg::CreateLibrary(const std::string& name) {
    // Starts as refused, so that an engine failure leaving the block early also counts as a
    // refusal.
    int refused = 1;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // A name that could place the file outside the folder.
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            showText(MSG_UNSAFE_NAME);
            return;
        }
        TEXTURE_LIBRARY* existing = nullptr;
        if (FindLibrary(name, &existing)) {
            showString(MSG_LIBRARY_EXISTS);
            return;
        }
        TEXTURE_LIBRARY* made = nullptr;
        theSession->viewCurrentTextureLibDir()->createTextureLib(name.c_str(), &made);
        endCommandIfEngineFailed();
        // The new library becomes the target at once; its name reaches the combo and m_strLibrary
        // later, through OnNewLibrary.
        m_pLibrary = made;
        refused = 0;
    });
    return refused;
}

// Falls back to the first entry when the name is not listed. The stored name is read back from the
// combo, so it is what is shown, not necessarily what was asked for.
void CTextureNameDlg::SelectLibraryName(const std::string& name) {
    if (!m_pLibraryCombo) return;
    int index = 0;
    for (int i = 0; i < m_pLibraryCombo->count(); ++i) {
        if (m_pLibraryCombo->itemText(i).toStdString() == name) {
            index = i;
            break;
        }
    }
    m_pLibraryCombo->setCurrentIndex(index);
    m_strLibrary = m_pLibraryCombo->currentText().toStdString();
}

void CTextureNameDlg::OnNewLibrary() {
    CNameDlg name_dlg(5, this, nullptr);
    if (name_dlg.DoModal() != platform::ui::ID_OK) return;
    m_strNewLibrary = name_dlg.name();
    // The name has to be in the list before it is selected, or SelectLibraryName would fall back
    // to entry 0.
    if (m_pLibraryCombo) insertSorted(m_pLibraryCombo, QString::fromStdString(m_strNewLibrary));
    SelectLibraryName(m_strNewLibrary);
    // The Texture page lists the new library too.
    if (theTexturePage) theTexturePage->AddLibraryName(m_strNewLibrary.c_str());
}

void CTextureNameDlg::ok() {
    // Lets the dialog end outside the guard, and only after the add and the commit have both
    // passed their checks.
    bool added = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        auto* edit = controlAs<QLineEdit>(ID_TEXTURE_NAME);
        const std::string name = edit ? edit->text().toStdString() : std::string();
        if (name.empty()) {
            showString(CNameDlg::MSG_NAME_EMPTY);
            return;
        }
        // The length is counted in UTF-8 bytes, so an accented letter takes two or more of the
        // allowed number.
        if (name.size() > static_cast<std::size_t>(CNameDlg::MAX_NAME_LENGTH)) {
            showString(CNameDlg::MSG_NAME_TOO_LONG);
            return;
        }
        if (!m_pLibrary || !store_) return;
        // The library must be open before it can be searched or added to.
        if (!m_pLibrary->isOpen()) m_pLibrary->open(FALSE);
        endCommandIfEngineFailed();
        TEXTURE* existing = nullptr;
        m_pLibrary->findTexture(name.c_str(), &existing);
        endCommandIfEngineFailed();
        if (existing) {
            showString(MSG_TEXTURE_EXISTS);
            return;
        }
        // The store's own bounding box is passed on, so the whole picture becomes the texture.
        BBOX box;
        store_->viewBBox(&box);
        TEXTURE* texture = nullptr;
        m_pLibrary->addTexture(store_, box, name.c_str(), &texture);
        endCommandIfEngineFailed();
        m_pLibrary->commit();
        endCommandIfEngineFailed();
        added = true;
    });
    if (added) endDialog(platform::ui::ID_OK);
}

}  // namespace app::dialogs::libraries
