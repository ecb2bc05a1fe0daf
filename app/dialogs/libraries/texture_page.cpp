// The Texture page and its state.
#include "app/dialogs/libraries/texture_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/controls/option_pane_holder.h"
#include "app/dialogs/libraries/default_texture.h"
#include "app/dialogs/name_dlg.h"
#include "app/dialogs/toolpanes/tool_options_dlg.h"
#include "app/lenses/op_mask_dlg.h"
#include "app/library_dialogs/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

// Null while there is no page. The state reaches the controls through this pointer and skips them
// when it is null, so it can work without a page on screen.
CTexturePage* theTexturePage = nullptr;

namespace {

using app::library_dialogs::forEachTextureLibrary;
using app::library_dialogs::textureLibraryName;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr int BMP_PICK_OFF = 6308;
constexpr int BMP_PICK_ON = 6209;
constexpr int BMP_DEFINE = 6246;
constexpr int BMP_NEW_LIBRARY = 6357;
constexpr int BMP_BIN = 6395;
constexpr int BMP_BIN_TEMPLATE = 6251;
// Compared with the selection's mode in PrepareNewTexture; any other mode is refused there.
constexpr int LENS_SELECTION = 2;
// One of the three tool kinds for which NotifyOptionPane passes the texture on.
constexpr int KIND_PAINT_STROKE = 39;

constexpr const char* NOT_A_LENS_TEXT =
    "Create Texture\nThis operation doesn't support current selection.\nA new texture cannot be based on a multiple "
    "selection or a group. You can temporarily create a large lens to cover the desired area.\nOK\t";
constexpr const char* NAME_EMPTY_TEXT = "Name\nThis is a required field and connot be left empty.\nOK\t";
constexpr const char* TEXTURE_EXISTS_TEXT =
    "Texture\nThis Texture name already exists.\nPlease select a different name for the new texture.\nOK\t";
constexpr const char* LIBRARY_EXISTS_TEXT =
    "Library\nThis File name already exists.\nPlease select a different name for the File.\nOK\t";
// RemoveTexture replaces both %1 marks with the default texture's name before showing this.
constexpr const char* DEFAULT_KEPT_TEXT =
    "Texture\nAttempt to delete %1 Texture.\nThe %1 Texture cannot be deleted.\nOK\t";
// Shown directly by CreateLibrary, so it needs no entry in the table below.
constexpr const char* UNSAFE_NAME_TEXT = "Library\nThis name cannot be the name of a library file.\nOK\t";

const platform::ui::StringEntry PAGE_STRINGS[] = {
    {CTexturePageState::STR_NO_LIBRARY, "No Texture Library"},
    {CTexturePage::STR_CAPTION, "Texture Library"},
    {CTexturePageState::MSG_NOT_A_LENS, NOT_A_LENS_TEXT},
    {CTexturePageState::MSG_NAME_EMPTY, NAME_EMPTY_TEXT},
    {CTexturePageState::MSG_TEXTURE_EXISTS, TEXTURE_EXISTS_TEXT},
    {CTexturePageState::MSG_LIBRARY_EXISTS, LIBRARY_EXISTS_TEXT},
    {CTexturePageState::MSG_DEFAULT_KEPT, DEFAULT_KEPT_TEXT},
    {6140, "Use Texture"},
    {6141, "Create Texture"},
    {6142, "Texture Library List"},
    {6143, "New Texture Library"},
    {6144, "Remove Texture"},
};

// The bitmap buttons have no caption; initDialog gives them their pictures once the controls
// exist.
const DialogTemplate& texturePageTemplate() {
    using platform::ui::BitmapButton;
    static const DialogTemplate t{
        CTexturePage::TEMPLATE_ID,
        "Texture",
        355,
        111,
        {
            {CTexturePage::ID_PICK, ControlKind::PushButton, "", {16, 1, 13, 16}, BitmapButton},
            {-1, ControlKind::Text, "Texture &Library:", {119, 5, 54, 8}, 0},
            {CTexturePage::ID_LIBRARY, ControlKind::ComboBox, "Custom", {174, 3, 138, 96}, 0},
            {CTexturePage::ID_NEW_LIBRARY, ControlKind::PushButton, "", {320, 2, 15, 14}, BitmapButton},
            {CTexturePage::ID_STRIP, ControlKind::Frame, "", {16, 19, 321, 70}, platform::ui::Sunken},
            {CTexturePage::ID_BIN, ControlKind::Icon, "", {16, 93, 13, 13}, 0},
            {CTexturePage::ID_DEFINE, ControlKind::PushButton, "&Define", {286, 93, 50, 14}, 0},
        },
    };
    return t;
}

// Maps a control to its entry in PAGE_STRINGS, 0 meaning no tooltip. A control added here also
// needs a string there and a place in the constructor's loop.
int tooltipOf(int id) {
    switch (id) {
        case CTexturePage::ID_PICK: return 6140;
        case CTexturePage::ID_DEFINE: return 6141;
        case CTexturePage::ID_LIBRARY: return 6142;
        case CTexturePage::ID_NEW_LIBRARY: return 6143;
        case CTexturePage::ID_BIN: return 6144;
        default: return 0;
    }
}

// The page's pictures, drawn by the program: a paper sheet (pick off, and
// pressed: on), a sheet with a plus (Define), a book (new library), a bin.
QPixmap drawSheet(bool on) {
    QPixmap pixmap(16, 16);
    pixmap.fill(on ? QColor(255, 255, 160) : QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(160, 160, 160));
    painter.drawRect(3, 2, 9, 11);
    // Gives three slightly slanted text lines, starting at y = 4, 7 and 10.
    for (int y = 4; y < 12; y += 3) painter.drawLine(5, y, 10, y + 1);
    return pixmap;
}

QPixmap drawDefine() {
    // Starts from the unpressed sheet and puts a green plus over its lower right corner, centred
    // on (12, 12).
    QPixmap pixmap = drawSheet(false);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 128, 0));
    painter.drawLine(12, 9, 12, 15);
    painter.drawLine(9, 12, 15, 12);
    return pixmap;
}

QPixmap drawBook() {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(128, 64, 32));
    painter.drawRect(3, 2, 9, 12);
    painter.setPen(Qt::white);
    painter.drawLine(5, 4, 10, 4);
    return pixmap;
}

QPixmap drawBin() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawLine(3, 3, 12, 3);
    painter.drawRect(4, 4, 7, 10);
    // Draws two bars, at x = 6 and x = 9.
    for (int x = 6; x <= 9; x += 3) painter.drawLine(x, 6, x, 12);
    return pixmap;
}

void installPageResources() {
    // The static initialiser runs once, so both the state and the page can call this in their
    // constructors without registering anything twice.
    static const bool installed = [] {
        installLibraryDialogResources();
        platform::ui::addStrings(PAGE_STRINGS);
        platform::ui::registerBitmap(BMP_PICK_OFF, [] { return drawSheet(false); });
        platform::ui::registerBitmap(BMP_PICK_ON, [] { return drawSheet(true); });
        platform::ui::registerBitmap(BMP_DEFINE, drawDefine);
        platform::ui::registerBitmap(BMP_NEW_LIBRARY, drawBook);
        platform::ui::registerBitmap(BMP_BIN, drawBin);
        // Registered only when no bitmap loads under this number, so a picture that is already
        // there is kept.
        if (platform::ui::loadBitmap(BMP_BIN_TEMPLATE).isNull()) platform::ui::registerBitmap(BMP_BIN_TEMPLATE, drawBin);
        return true;
    }();
    (void)installed;
}

void showText(const char* text) {
    if (theSession && theSession->viewMessageService() && text) theSession->viewMessageService()->showMessage(text);
}

// Used for library names. Texture names are compared exactly elsewhere in this code.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Never returns null, so callers can pass the result to strcmp or build a string from it.
const char* nameOf(TEXTURE* texture) {
    const char* name = texture ? texture->viewName() : nullptr;
    return name ? name : "";
}

// The status check runs even when nothing had to be opened, so a failure still standing from
// earlier ends the command here as well.
void openIfClosed(TEXTURE_LIBRARY* library) {
    if (library && !library->isOpen()) library->open(FALSE);
    endCommandIfEngineFailed();
}

// Closing frees the library's textures, so TEXTURE pointers taken from it must not be used
// afterwards.
void closeIfOpen(TEXTURE_LIBRARY* library) {
    if (library && library->isOpen()) library->close(FALSE);
    endCommandIfEngineFailed();
}

// The textures of an open library, in order.
std::vector<TEXTURE*> texturesOf(TEXTURE_LIBRARY* library) {
    std::vector<TEXTURE*> textures;
    if (!library) return textures;
    PERS_LINKED_LIST* list = nullptr;
    library->viewElements(&list);
    endCommandIfEngineFailed();
    if (!list) return textures;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // Members that are not textures are skipped, so positions in the result count textures only.
    // OpenLibrary fills the strip from this same list, which lets a thumbnail's index serve as an
    // index here.
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        if (auto* texture = dynamic_cast<TEXTURE*>(member)) textures.push_back(texture);
    endCommandIfEngineFailed();
    return textures;
}

// Gives null both for a null library and for a name that is not found.
TEXTURE* findTexture(TEXTURE_LIBRARY* library, const char* name) {
    TEXTURE* found = nullptr;
    if (library) library->findTexture(name, &found);
    endCommandIfEngineFailed();
    return found;
}

// The session holds its current texture as an ATTENUATOR; the cast gives null when that is some
// other kind or is not set.
TEXTURE* sessionTexture() {
    ATTENUATOR* current = nullptr;
    if (theSession) theSession->viewCurrentTexture(&current);
    return dynamic_cast<TEXTURE*>(current);
}

PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Null without a page or without the control, so callers test it before use.
QComboBox* libraryCombo() {
    return theTexturePage ? theTexturePage->controlAs<QComboBox>(CTexturePage::ID_LIBRARY) : nullptr;
}

void enableControl(int id, bool on) {
    if (!theTexturePage) return;
    if (QWidget* widget = theTexturePage->control(id)) widget->setEnabled(on);
}

// Expects the combo to be in order already. An equal name goes after the one present, as the
// comparison also steps over 0.
void insertSorted(QComboBox* combo, const QString& name) {
    int at = 0;
    while (at < combo->count() && combo->itemText(at).compare(name, Qt::CaseInsensitive) <= 0) ++at;
    combo->insertItem(at, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// The state

CTexturePageState::CTexturePageState() {
    // Done before the session check, so the strings and bitmaps are there even when the state
    // stays empty.
    installPageResources();
    if (!theSession) return;
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        m_pLibrary = theSession->viewCurrentTextureLib();
        m_pTexture = sessionTexture();
        // Three starting points: without a library the default one is fetched, an open library
        // keeps the session's texture, and a closed one is opened and its first texture made
        // current.
        if (!m_pLibrary) {
            EnsureDefaultTexture();
        } else if (m_pLibrary->isOpen()) {
            if (m_pTexture) m_strTextureName = nameOf(m_pTexture);
            else theSession->setCurrentTexture(nullptr);
        } else {
            m_pLibrary->open(FALSE);
            endCommandIfEngineFailed();
            const std::vector<TEXTURE*> textures = texturesOf(m_pLibrary);
            if (!textures.empty()) {
                m_pTexture = textures.front();
                m_strTextureName = nameOf(m_pTexture);
                theSession->setCurrentTexture(m_pTexture);
                endCommandIfEngineFailed();
            }
        }
        NotifyOptionPane();
    });
}

CTexturePageState::~CTexturePageState() {
    // The session's current library stays open: closing it would free the
    // textures, the session's current one among them.
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        // Closes the library only if the session has moved on to another one or no longer exists.
        if (!theSession || m_pLibrary != theSession->viewCurrentTextureLib()) closeIfOpen(m_pLibrary);
    });
    // Has a guard of its own, so a failure while closing the library does not keep the scratch
    // store from being released.
    platform::ui::runAbsorbingUserException([this] { ReleaseScratchStore(&m_pNewTextureStore); });
}

// Reads the session's directory, library and texture once. The flag is set last, so a missing
// session or an engine failure leaves it false and the next call tries again. The library and
// texture held before are overwritten, but m_strTextureName is not.
void CTexturePageState::readFolder() {
    if (m_bDirLoaded || !theSession) return;
    m_pDirectory = theSession->viewCurrentTextureLibDir();
    endCommandIfEngineFailed();
    m_pLibrary = theSession->viewCurrentTextureLib();
    m_pTexture = sessionTexture();
    m_bDirLoaded = true;
}

// Keeps the pointer, the name and the session's current texture in step; null clears all three.
// Needs a session, as that is not tested here.
void CTexturePageState::setCurrent(TEXTURE* texture) {
    m_pTexture = texture;
    m_strTextureName = texture ? nameOf(texture) : "";
    theSession->setCurrentTexture(texture);
    endCommandIfEngineFailed();
}

void CTexturePageState::enablePick(bool on) { enableControl(CTexturePage::ID_PICK, on); }

// The first part runs only while the folder has not been read; the rest runs on every call and
// shows the current library again.
void CTexturePageState::Init() {
    if (!theSession) return;
    int position = -1;
    if (!m_bDirLoaded) {
        readFolder();
        // readFolder left the remembered name alone, so it can be searched for in the library. If
        // it is gone the first texture is taken, and an empty library sets the current texture to
        // null.
        if (m_pLibrary && !m_strTextureName.empty()) {
            openIfClosed(m_pLibrary);
            const std::vector<TEXTURE*> textures = texturesOf(m_pLibrary);
            TEXTURE* found = nullptr;
            for (std::size_t i = 0; i < textures.size() && !found; ++i) {
                if (m_strTextureName == nameOf(textures[i])) {
                    found = textures[i];
                    position = static_cast<int>(i);
                }
            }
            if (!found && !textures.empty()) {
                found = textures.front();
                position = 0;
            }
            setCurrent(found);
        }
        // Comes before the combo is filled, so that a default library brought in here is listed
        // too.
        if (!m_pLibrary) EnsureDefaultTexture();
        FillLibraryCombo(nullptr);
    }
    // Decision: without a library the list shows "No Texture Library" and
    // the page has nothing to pick or define into.
    if (!m_pLibrary) {
        if (theTexturePage) theTexturePage->RemoveAllThumbnails();
        enablePick(false);
        enableControl(CTexturePage::ID_DEFINE, false);
        m_bPickMode = false;
        return;
    }
    const std::string file_name = textureLibraryName(m_pLibrary);
    std::string shown = file_name;
    if (QComboBox* combo = libraryCombo(); combo && combo->count() > 0) {
        int item = 0;
        for (int i = 0; i < combo->count(); ++i) {
            // Takes the first item that begins with the library's name. As the list is sorted
            // ignoring case, "Wood" stands before "Woodgrain" and is met first. With no match item
            // 0 is used.
            if (combo->itemText(i).startsWith(QString::fromStdString(file_name), Qt::CaseInsensitive)) {
                item = i;
                break;
            }
        }
        combo->setCurrentIndex(item);
    }
    // Called after the combo is set, so the position found above is the one that ends up selected.
    // A position of -1, meaning none was looked up or found, becomes 0.
    OpenLibrary(shown.c_str(), static_cast<short>(position < 0 ? 0 : position), true);
}

// Takes the library, texture and name from GetDefaultTexture into the state. Without a session or
// a directory everything stays as it was.
void CTexturePageState::EnsureDefaultTexture() {
    if (!theSession) return;
    if (!m_pDirectory) m_pDirectory = theSession->viewCurrentTextureLibDir();
    endCommandIfEngineFailed();
    if (!m_pDirectory) return;
    DefaultTexture got;
    GetDefaultTexture(DefaultTextureForm::TexturePage, &got);
    if (!got.texture) {
        // The failure was shown; the library worked on is let go.
        platform::ui::runAbsorbingUserException([&] {
            ENGINE_ROUTINE;
            // The failure has to be cleared first, because closeIfOpen checks the status and would
            // end the command on the old error.
            if (statusFailed()) clearError();
            closeIfOpen(got.library);
        });
        // A null library is what makes Init empty the strip and disable Pick and Define.
        m_pLibrary = nullptr;
        return;
    }
    m_pTexture = got.texture;
    m_strTextureName = got.name;
    m_pLibrary = got.library;
}

// Rebuilds the list from the folder. The extra name joins only if no library has it ignoring case:
// with "Custom" listed, "custom" is not added. The names are gathered even when there is no combo
// to put them in.
void CTexturePageState::FillLibraryCombo(const char* extraName) {
    QComboBox* combo = libraryCombo();
    if (combo) combo->clear();
    readFolder();
    std::vector<std::string> names;
    forEachTextureLibrary(m_pDirectory, [&](TEXTURE_LIBRARY* library) {
        names.push_back(textureLibraryName(library));
        return true;
    });
    if (extraName && *extraName &&
        std::none_of(names.begin(), names.end(), [&](const std::string& n) { return sameIgnoringCase(n, extraName); }))
        names.push_back(extraName);
    if (!combo) return;
    for (const std::string& name : names) insertSorted(combo, QString::fromStdString(name));
    // This placeholder is no real library. OpenLibrary ignores a name the folder does not hold,
    // and NewLibrary removes the entry again.
    if (combo->count() == 0) combo->addItem(platform::ui::loadString(STR_NO_LIBRARY));
}

// Makes the named library the current one for the state, the session and the strip, then selects
// the texture at the index. The name is looked up before anything is changed, so an unknown name
// leaves the current library as it is.
void CTexturePageState::OpenLibrary(const char* name, short index, bool notify) {
    readFolder();
    if (!m_pDirectory || !name) return;
    TEXTURE_LIBRARY* taken = nullptr;
    forEachTextureLibrary(m_pDirectory, [&](TEXTURE_LIBRARY* library) {
        if (!sameIgnoringCase(textureLibraryName(library), name)) return true;
        taken = library;
        return false;
    });
    if (!taken) return;
    TEXTURE_LIBRARY* previous = m_pLibrary ? m_pLibrary : theSession->viewCurrentTextureLib();
    // Reopening the library already in use must not close it, as that would free its textures.
    if (previous != taken) closeIfOpen(previous);
    if (theTexturePage) theTexturePage->RemoveAllThumbnails();
    m_pLibrary = taken;
    theSession->setCurrentTextureLib(taken);
    openIfClosed(taken);
    const std::vector<TEXTURE*> textures = texturesOf(taken);
    if (!textures.empty()) {
        if (theTexturePage) {
            for (TEXTURE* texture : textures)
                if (!theTexturePage->strip().AddPicture(texture->viewPixStore(), nameOf(texture), 0, -1, true, 0))
                    return;
        }
        // Keeps the index inside the list: with 3 textures, 5 becomes 2 and -1 becomes 0. The list
        // is not empty here, so size minus 1 cannot wrap.
        const std::size_t at = index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index), textures.size() - 1);
        setCurrent(textures[at]);
        if (notify) NotifyOptionPane();
        if (theTexturePage) theTexturePage->HighlightThumbnail(static_cast<int>(at));
        // Picking needs a picture to apply the texture to, so a selected texture alone does not
        // enable the button.
        enablePick(currentPicture() != nullptr);
    } else {
        // An empty library leaves nothing to pick, so pick mode ends and the button is released.
        // The option pane is told here whatever notify says.
        enablePick(false);
        m_bPickMode = false;
        if (theTexturePage) theTexturePage->pickButton().SetCheck(0);
        setCurrent(nullptr);
        NotifyOptionPane();
    }
}

// A negative index means the strip's own selection, of which the first item is used. An index
// outside the library's textures returns null and leaves the current texture unchanged.
TEXTURE* CTexturePageState::SelectTextureAt(int index) {
    if (index < 0 && theTexturePage) {
        int first = -1, last = -1;
        if (theTexturePage->strip().GetSelectedRange(&first, &last)) index = first;
    }
    TEXTURE* texture = nullptr;
    const std::vector<TEXTURE*> textures = texturesOf(m_pLibrary);
    if (index >= 0 && index < static_cast<int>(textures.size())) texture = textures[static_cast<std::size_t>(index)];
    if (texture) {
        setCurrent(texture);
        NotifyOptionPane();
    }
    if (theTexturePage) theTexturePage->HighlightThumbnail(index);
    return texture;
}

// Renders the area of the selected lens into m_pNewTextureStore, grey if a scratch store can be
// had. False comes back only when the selection is not a lens selection. True does not promise a
// store, so CreateTexture tests for one.
bool CTexturePageState::PrepareNewTexture() {
    if (!theSession) return true;
    BRED* bred = nullptr;
    theSession->viewCurrentBred(&bred);
    PICTURE* picture = bred ? bred->viewPicture() : nullptr;
    if (!picture) return true;
    SELECTION* selection = picture->viewSelection();
    if (!selection || selection->viewMode() != LENS_SELECTION) {
        showText(NOT_A_LENS_TEXT);
        return false;
    }
    const std::vector<LENS*> lenses = selection->viewLenses();
    endCommandIfEngineFailed();
    if (lenses.empty() || !lenses.front()) return true;
    // The store from an earlier call is released before its pointer is replaced.
    ReleaseScratchStore(&m_pNewTextureStore);
    BBOX box;
    lenses.front()->viewRegionBBox(&box);
    // The box includes both edges, so left 10 and right 19 give a width of 10. A reversed box
    // gives 0.
    const std::int32_t width = box.right >= box.left ? box.right - box.left + 1 : 0;
    const std::int32_t height = box.bottom >= box.top ? box.bottom - box.top + 1 : 0;
    PIX_STORE* preview = nullptr;
    picture->genPreviewPixStore(&preview, width, height, 1.0f, nullptr, nullptr, FALSE);
    endCommandIfEngineFailed();
    // Recorded at once, so that if a later step fails the preview is still known to the state and
    // gets released with it.
    m_pNewTextureStore = preview;
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    endCommandIfEngineFailed();
    PIX_STORE* grey = nullptr;
    if (scratch && preview) {
        scratch->viewTmpStore(&grey, FALSE);
        endCommandIfEngineFailed();
        // The copy leaves both stores closed.
        grey->copyWholeFrom(preview, GRAY8);
        endCommandIfEngineFailed();
    }
    if (grey) {
        // The preview is given back only after the grey copy has succeeded. Without a scratch
        // manager the preview itself stays as the new texture's store.
        picture->releasePreviewPixStore(preview);
        endCommandIfEngineFailed();
        m_pNewTextureStore = grey;
    }
    return true;
}

// Asks for a name and adds the prepared store under it. The output store is set only if the
// texture was really added, and it remains the state's property: the caller may show it but must
// not release it.
void CTexturePageState::CreateTexture(PIX_STORE** store, std::string* name) {
    *store = nullptr;
    // Decision: nothing to make a texture from, no name asked.
    if (!m_pNewTextureStore) return;
    CNameDlg dialog(1, nullptr, theTexturePage);
    if (dialog.DoModal() != platform::ui::ID_OK) return;
    *name = dialog.name();
    // AddTexture returns nothing, so the outcome is read from the state: setCurrent stores the new
    // name there after the add, the commit and the lookup.
    AddTexture(m_pNewTextureStore, name->c_str());
    // Decision: a texture that was not added gets no thumbnail.
    if (!m_pTexture || m_strTextureName != *name) return;
    *store = m_pNewTextureStore;
    NotifyOptionPane();
}

// True means the name is refused and the message has been shown; false means it can be used.
bool CTexturePageState::CheckTextureName(const char* name) {
    if (!name || !*name) {
        showText(NAME_EMPTY_TEXT);
        return true;
    }
    bool exists = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        exists = findTexture(m_pLibrary, name) != nullptr;
    });
    if (exists) {
        showText(TEXTURE_EXISTS_TEXT);
        return true;
    }
    return false;
}

// Adds the whole store to the library, commits, then makes the new texture current. Opening the
// library happens outside the guard, so a failure there goes on to the caller.
void CTexturePageState::AddTexture(PIX_STORE* store, const char* name) {
    TEXTURE_LIBRARY* library = m_pLibrary ? m_pLibrary : theSession->viewCurrentTextureLib();
    if (!library || !store) return;
    openIfClosed(library);
    // Tells the clean-up whether the open succeeded, so a store that never opened is not closed.
    bool store_open = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        store->open(TRUE);
        endCommandIfEngineFailed();
        store_open = true;
        BBOX box;
        store->viewBBox(&box);
        library->addTexture(store, box, name);
        endCommandIfEngineFailed();
        library->commit();
        endCommandIfEngineFailed();
        // The texture is looked up again by name, since this call to addTexture asks for no
        // pointer back.
        if (TEXTURE* added = findTexture(library, name)) {
            setCurrent(added);
            enablePick(true);
        }
    });
    // Runs after success and failure alike. An error left by the first block is cleared, so that
    // the check after the close judges the close alone.
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        if (statusFailed()) clearError();
        if (store_open) store->close(TRUE);
        endCommandIfEngineFailed();
    });
}

void CTexturePageState::NewLibrary() {
    CNameDlg dialog(0, nullptr, theTexturePage);
    if (dialog.DoModal() != platform::ui::ID_OK) return;
    const QString name = QString::fromStdString(dialog.name());
    QComboBox* combo = libraryCombo();
    if (!combo) return;
    // The exact, case-sensitive search keeps a name that is already listed from being entered
    // twice.
    if (combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // "No Texture Library" goes once a library exists.
        const int none = combo->findText(platform::ui::loadString(STR_NO_LIBRARY), Qt::MatchExactly);
        if (none >= 0) combo->removeItem(none);
        insertSorted(combo, name);
    }
    // Searched for again, since sorting decides where the name went.
    const int item = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(item);
    // OpenLibrary finds only libraries the folder already holds, so the new one must exist by the
    // time this runs.
    OpenLibrary(combo->itemText(item).toStdString().c_str(), 0, true);
    enableControl(CTexturePage::ID_DEFINE, currentPicture() != nullptr);
}

// True means the name is refused and the message has been shown. Existing names are compared
// ignoring case, so "wood" is refused when "Wood" is there. An accepted name is made into a
// library, opened and set as current, with no texture selected.
bool CTexturePageState::CreateLibrary(const char* name) {
    if (!name || !*name) {
        showText(NAME_EMPTY_TEXT);
        return true;
    }
    const std::string wanted = name;
    // A name that could place the file outside the folder.
    if (wanted.find('/') != std::string::npos || wanted == "." || wanted == "..") {
        showText(UNSAFE_NAME_TEXT);
        return true;
    }
    bool refused = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        // Makes sure m_pDirectory is set before it is walked.
        readFolder();
        forEachTextureLibrary(m_pDirectory, [&](TEXTURE_LIBRARY* library) {
            if (!sameIgnoringCase(textureLibraryName(library), wanted)) return true;
            refused = true;
            return false;
        });
    });
    if (refused) {
        showText(LIBRARY_EXISTS_TEXT);
        return true;
    }
    TEXTURE_LIBRARY* made = nullptr;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        m_pDirectory = theSession->viewCurrentTextureLibDir();
        endCommandIfEngineFailed();
        if (!m_pDirectory) return;
        m_pDirectory->createTextureLib(wanted.c_str(), &made);
        endCommandIfEngineFailed();
        openIfClosed(made);
        m_pLibrary = made;
        m_pTexture = nullptr;
        m_strTextureName.clear();
        theSession->setCurrentTextureLib(made);
        theSession->setCurrentTexture(nullptr);
        endCommandIfEngineFailed();
        NotifyOptionPane();
    });
    // Cleans up after a creation that stopped half way. If opening the new library fails, for
    // instance, made is set while m_pLibrary still points elsewhere, and the new library is closed
    // again.
    if (statusFailed() || (made && m_pLibrary != made)) {
        platform::ui::runAbsorbingUserException([&] {
            ENGINE_ROUTINE;
            if (statusFailed()) clearError();
            closeIfOpen(made);
        });
    }
    return false;
}

// Removes the texture behind a thumbnail from the library, then the thumbnail itself. The name
// links the two. False means that nothing was removed from the strip.
bool CTexturePageState::RemoveTexture(int index) {
    if (!theTexturePage) return false;
    app::controls::CThumbnailBitmap* item = theTexturePage->GetThumbnail(index);
    if (!item) return false;
    const std::string name = item->name.toStdString();
    TEXTURE_LIBRARY* library = m_pLibrary ? m_pLibrary : theSession->viewCurrentTextureLib();
    if (!library) return false;
    openIfClosed(library);
    // Only the pair is protected: a texture of the default name in another library can be removed.
    // The library's name is compared ignoring case, the texture's exactly.
    if (sameIgnoringCase(textureLibraryName(library), platform::ui::findString(STR_DEFAULT_LIBRARY)) &&
        name == platform::ui::findString(STR_DEFAULT_TEXTURE)) {
        std::string text = DEFAULT_KEPT_TEXT;
        // The search starts from the beginning each time, so the inserted name must not contain %1
        // itself or the loop would not end.
        for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1"))
            text.replace(at, 2, platform::ui::findString(STR_DEFAULT_TEXTURE));
        showText(text.c_str());
        return false;
    }
    TEXTURE* texture = findTexture(library, name.c_str());
    const std::vector<TEXTURE*> textures = texturesOf(library);
    TEXTURE* next = nullptr;
    if (textures.size() >= 2 && texture) {
        const auto at = static_cast<std::size_t>(std::find(textures.begin(), textures.end(), texture) - textures.begin());
        // The neighbour before takes over, or the second one when the first is removed: in A, B, C
        // removing B selects A, and removing A selects B. A sole texture leaves none.
        if (at < textures.size()) next = at == 0 ? textures[1] : textures[at - 1];
    }
    // Done before the removal, so the session no longer refers to the texture when it leaves the
    // library.
    setCurrent(next);
    if (!next) {
        m_bPickMode = false;
        theTexturePage->pickButton().SetCheck(0);
    }
    enablePick(next != nullptr);
    if (texture) {
        library->removeTexture(texture);
        endCommandIfEngineFailed();
        library->commit();
        endCommandIfEngineFailed();
    }
    NotifyOptionPane();
    return theTexturePage->RemoveThumbnail(name.c_str());
}

// Brings state and session to a library and texture chosen elsewhere. With a window the combo and
// strip follow too; without one only the pointers and the name change.
void CTexturePageState::SyncTexture(TEXTURE_LIBRARY* library, TEXTURE* texture) {
    if (!theSession) return;
    TEXTURE_LIBRARY* current_library = theSession->viewCurrentTextureLib();
    TEXTURE* current = sessionTexture();
    const bool libraries_differ = current_library != library;
    // Worked out before the library is closed below, since closing it can free the current
    // texture. Within one library, two textures of the same name count as unchanged.
    const bool changed = libraries_differ || !current || !texture || std::strcmp(nameOf(current), nameOf(texture)) != 0;
    if (theTexturePage && theTexturePage->HasWindow()) {
        if (libraries_differ) {
            closeIfOpen(current_library);
            const std::string library_name = textureLibraryName(library);
            if (QComboBox* combo = libraryCombo()) {
                for (int i = 0; i < combo->count(); ++i)
                    if (sameIgnoringCase(combo->itemText(i).toStdString(), library_name)) combo->setCurrentIndex(i);
            }
            // Opens at the first texture for the moment, and for a library with textures leaves
            // the option pane untold. The wanted texture is set right after.
            OpenLibrary(library_name.c_str(), 0, false);
        }
        // The strip is searched by name, as the thumbnail's position is not known here.
        const int found = theTexturePage->strip().FindItem(nameOf(texture));
        theTexturePage->HighlightThumbnail(found);
        m_pTexture = texture;
        m_strTextureName = nameOf(texture);
        theSession->setCurrentTexture(texture);
        endCommandIfEngineFailed();
        return;
    }
    if (libraries_differ) {
        closeIfOpen(current_library);
        theSession->setCurrentTextureLib(library);
        m_pLibrary = library;
    }
    if (changed) setCurrent(texture);
}

// A forced refresh sets Pick and Define both ways. The other two codes can only switch Define off,
// and a picture change is ignored until the folder has been read.
void CTexturePageState::OnChange(CHANGE_CODE code) {
    const bool picture = currentPicture() != nullptr;
    const auto pickRule = [&] {
        // Without a texture pick mode cannot go on, so the flag and the button are reset together.
        if (!m_pTexture) {
            m_bPickMode = false;
            if (theTexturePage) theTexturePage->pickButton().SetCheck(0);
        }
        enablePick(picture && m_pTexture);
    };
    const auto defineRule = [&] {
        if (!theTexturePage || !theTexturePage->HasWindow()) return;
        PICTURE* current = currentPicture();
        // Define is also disabled while the picture is in fast mode.
        if (!current || current->isFastMode()) enableControl(CTexturePage::ID_DEFINE, false);
    };
    if (code == CHANGE_FORCE_REFRESH) {
        pickRule();
        enableControl(CTexturePage::ID_DEFINE, picture && m_pLibrary);
    } else if (code == CHANGE_PICTURE) {
        if (!m_bDirLoaded) return;
        pickRule();
        defineRule();
    } else if (code == CHANGE_SUSPENDED) {
        defineRule();
    }
}

// Switching on releases the pick buttons of COpMaskDlg if that dialog exists; switching off leaves
// them alone.
void CTexturePageState::SetPickMode(bool on) {
    m_bPickMode = on;
    if (on && app::lenses::COpMaskDlg::instance()) app::lenses::COpMaskDlg::ResetPickButtons();
}

// Tells the open tool pane which texture and library are current, for tool kinds 4, 8 and 39 only.
// A null name stands for no texture.
void CTexturePageState::NotifyOptionPane() {
    auto* pane = theOptionPaneHolder()->toolPane();
    if (!pane || !pane->IsOpen()) return;
    const int kind = app::dialogs::toolpanes::CToolOptionsDlg::GetCurrentToolKind();
    if (kind != 4 && kind != 8 && kind != KIND_PAINT_STROKE) return;
    pane->OnTextureChosen(m_pTexture ? m_strTextureName.c_str() : nullptr, m_pLibrary);
}

// ---------------------------------------------------------------------------
// The page

CTexturePage::CTexturePage(QWidget* parent) : platform::ui::Dialog(texturePageTemplate(), parent) {
    // The strings must be registered before the tooltips are loaded further down.
    installPageResources();
    m_pState = std::make_unique<CTexturePageState>();
    // Wraps a member function so that a user exception it raises ends inside the handler and does
    // not reach the message code.
    const auto guarded = [this](void (CTexturePage::*handler)()) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_PICK, guarded(&CTexturePage::OnPickTexture));
    onCommand(ID_NEW_LIBRARY, guarded(&CTexturePage::OnNewLibrary));
    onCommand(ID_DEFINE, guarded(&CTexturePage::OnDefine));
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY, guarded(&CTexturePage::OnSelchangeLibrary));
    // A click in the strip is reported to the frame, not handled here. FrameMessage answers that
    // number with SelectTextureAt(-1), which reads the selection from the strip itself.
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t last) {
        toFrame(MSG_SELECT_TEXTURE, first, last);
        update();
        return std::intptr_t{0};
    });
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        // The second argument carries the address of the notice. Only a thumbnail drop whose
        // target is the bin is acted on.
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice && notice->code == platform::ui::THUMB_DROP_CODE && notice->targetId == ID_BIN) {
            platform::ui::runAbsorbingUserException([&] {
                OnBinDrop(notice->payload.controlId, notice->payload.first, notice->payload.second,
                          notice->payload.handle != 0);
            });
        }
        return std::intptr_t{0};
    });
    for (int id : {ID_PICK, ID_DEFINE, ID_LIBRARY, ID_NEW_LIBRARY, ID_BIN})
        if (QWidget* widget = control(id)) widget->setToolTip(platform::ui::loadString(tooltipOf(id)));
    if (theSession) {
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::TEXTURE_PAGE, this);
        theSession->setTexturePickService(this);
    }
}

CTexturePage::~CTexturePage() {
    if (theSession) {
        // Each registration is withdrawn only if it is still this page's, so a page that has
        // registered since keeps its own.
        if (theSession->viewChangeListener(CHANGE_LISTENER_ROLE::TEXTURE_PAGE) == this)
            theSession->setChangeListener(CHANGE_LISTENER_ROLE::TEXTURE_PAGE, nullptr);
        if (theSession->viewTexturePickService() == this) theSession->setTexturePickService(nullptr);
    }
    // After MSG_DESTROY_TEXTURE_PAGE the global is already null. This branch is then skipped, and
    // the state is destroyed below without touching any controls.
    if (theTexturePage == this) {
        // The state's clean-up still reaches the page's controls.
        m_pState.reset();
        theTexturePage = nullptr;
    }
    m_pState.reset();
}

// The parent stands in when no frame is set. With neither, nothing is sent and 0 comes back.
std::intptr_t CTexturePage::toFrame(int message, std::intptr_t first, std::intptr_t second) {
    QObject* frame = m_frame ? m_frame.data() : parent();
    return frame ? platform::ui::sendMessage(frame, message, first, second) : 0;
}

// Attaches the controls, then lets the state fill them. Pick button and strip are attached only if
// they are not already; a failed attach returns false before the state is started.
bool CTexturePage::initDialog() {
    // 2.
    if (!m_pickButton.button()) {
        if (!m_pickButton.Attach(ID_PICK, this)) return false;
    }
    // The button starts pressed if the state is already in pick mode.
    m_pickButton.SetBitmaps(BMP_PICK_OFF, BMP_PICK_ON, IsPickMode() ? 1 : 0);
    // 3.
    const auto setImage = [this](int id, int bitmap) {
        if (auto* button = controlAs<QPushButton>(id)) {
            const QPixmap picture = platform::ui::loadBitmap(bitmap);
            button->setIcon(QIcon(picture));
            button->setIconSize(picture.size());
        }
    };
    setImage(ID_DEFINE, BMP_DEFINE);
    setImage(ID_NEW_LIBRARY, BMP_NEW_LIBRARY);
    // 4., 5.
    if (!m_strip.widget() && !m_strip.Attach(ID_STRIP, this, 6, 0, true, false, true, false, 0, 0, 0, true, false))
        return false;
    if (!m_bin.Create(ID_BIN, this, true)) return false;
    m_bin.SetBitmap(BMP_BIN);
    if (auto* label = controlAs<QLabel>(ID_BIN)) {
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(platform::ui::loadBitmap(BMP_BIN));
    }
    // Set once button, strip and bin are in place, because SyncTexture and ResetPickButton leave
    // the controls alone until then.
    m_bHasWindow = true;
    // 6.
    if (!currentPicture()) {
        enableControl(ID_PICK, false);
        enableControl(ID_DEFINE, false);
    }
    // 7., 8.
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        m_pState->Init();
        // Comes after Init, so Pick and Define are decided from the library and texture Init
        // settled on.
        m_pState->OnChange(CHANGE_FORCE_REFRESH);
    });
    return true;
}

void CTexturePage::showEvent(QShowEvent* event) {
    platform::ui::Dialog::showEvent(event);
    // The sheet's title: the page's own window here.
    setWindowTitle(platform::ui::loadString(STR_CAPTION));
}

// Does not close the page itself: the frame is asked, and the page goes when
// MSG_DESTROY_TEXTURE_PAGE is handled.
void CTexturePage::cancel() { toFrame(MSG_DESTROY_TEXTURE_PAGE); }

// Carries out the requests the page sends through toFrame, on whichever page is current. Returns 1
// for a number it knows, 0 for any other or when there is no page.
std::intptr_t CTexturePage::FrameMessage(int number, std::intptr_t first, std::intptr_t second) {
    (void)second;
    CTexturePage* page = theTexturePage;
    if (!page) return 0;
    CTexturePageState* state = page->state();
    switch (number) {
        case MSG_PREPARE_TEXTURE: state->PrepareNewTexture(); break;
        case MSG_SELECT_TEXTURE: state->SelectTextureAt(-1); break;
        case MSG_REMOVE_TEXTURE: state->RemoveTexture(static_cast<int>(first)); break;
        case CMD_NEW_TEXTURE_LIBRARY: state->NewLibrary(); break;
        case MSG_DESTROY_TEXTURE_PAGE:
            // The page may be in its own handler: it goes once that returned.
            theTexturePage = nullptr;
            page->hide();
            page->deleteLater();
            break;
        default: return 0;
    }
    return 1;
}

// The session's change listener enters here; the guard keeps a user exception from passing back
// into the session.
void CTexturePage::noteChange(CHANGE_CODE code) {
    platform::ui::runAbsorbingUserException([this, code] { OnChange(code); });
}

// Releases the button and ends pick mode together. False means the page has no window yet and
// nothing was changed.
bool CTexturePage::ResetPickButton() {
    if (!m_bHasWindow || !m_pickButton.button()) return false;
    m_pickButton.SetCheck(0);
    m_pState->SetPickMode(false);
    return true;
}

void CTexturePage::SelectTexture(TEXTURE_LIBRARY* library, TEXTURE* texture) {
    m_pState->SyncTexture(library, texture);
    if (m_bHasWindow && isEnabled()) update();
}

// Only lists the name, which is read as UTF-8; the library being shown stays open.
bool CTexturePage::AddLibraryName(const char* name) {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo || !name) return false;
    insertSorted(combo, QString::fromUtf8(name));
    return true;
}

bool CTexturePage::AddThumbnail(PIX_STORE* store, const char* name) {
    if (!m_strip.AddPicture(store, name, 0, -1, true, 0)) return false;
    // -1 marks the last thumbnail, which is the one just added.
    HighlightThumbnail(-1);
    update();
    return true;
}

// A negative index means the last item: with 4 thumbnails, -1 becomes 3. An index past the end
// leaves none marked.
void CTexturePage::HighlightThumbnail(int index) {
    const int count = m_strip.GetCount();
    if (count == 0) return;
    if (index < 0) index = count - 1;
    // The flags alone: SelectItem would tell the page of a click.
    for (int i = 0; i < count; ++i) m_strip.GetItem(i)->selected = i == index ? 1 : 0;
    if (m_strip.widget()) m_strip.widget()->update();
}

// Null for an index outside the strip, which is how RemoveTexture detects a bad one.
app::controls::CThumbnailBitmap* CTexturePage::GetThumbnail(int index) const {
    return index >= 0 && index < m_strip.GetCount() ? m_strip.GetItem(index) : nullptr;
}

bool CTexturePage::RemoveThumbnail(const char* name) {
    const int at = m_strip.FindItem(name);
    return at >= 0 && m_strip.RemoveItem(at);
}

// By the time this runs the button holds its new state, so pick mode simply follows it.
void CTexturePage::OnPickTexture() { m_pState->SetPickMode(m_pickButton.GetCheck() != 0); }

void CTexturePage::OnSelchangeLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    // A cleared combo has index -1 and names no library to open.
    if (!combo || combo->currentIndex() < 0) return;
    m_pState->OpenLibrary(combo->currentText().toStdString().c_str(), 0, true);
    HighlightThumbnail(0);
    update();
}

void CTexturePage::OnNewLibrary() { m_pState->NewLibrary(); }

// Renders the lens area, asks for the name and adds the texture, stopping at once if the selection
// was refused. A cancelled prompt leaves store null, so no thumbnail is added.
void CTexturePage::OnDefine() {
    if (!m_pState->PrepareNewTexture()) return;
    PIX_STORE* store = nullptr;
    std::string name;
    m_pState->CreateTexture(&store, &name);
    if (store) AddThumbnail(store, name.c_str());
    // Sent last, because its handler runs PrepareNewTexture again, which can release the store the
    // thumbnail was just made from.
    toFrame(MSG_PREPARE_TEXTURE);
}

void CTexturePage::OnBinDrop(int source_id, int first, int last, bool has_item) {
    if (!has_item) return;
    // Only the page's own thumbnails stand for textures of the library; a drop from another
    // control is handed to the frame.
    if (source_id != ID_STRIP) {
        toFrame(MSG_FOREIGN_DROP, 0, 0);
        return;
    }
    toFrame(MSG_REMOVE_TEXTURE, first, last);
    // Marks the item that moved into the freed place, or the new last one: dropping index 2 of 3
    // leaves 2 items, and min(2, 1) marks index 1.
    if (m_strip.GetCount() > 0) HighlightThumbnail(std::min(first, m_strip.GetCount() - 1));
    update();
}

}  // namespace app::dialogs::libraries
