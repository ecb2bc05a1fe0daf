// The Animation Library page.
#include "app/dialogs/libraries/animation_library_page.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/dialogs/libraries/lens_library_page.h"
#include "app/dialogs/replace_text_panel.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/layout_op.h"
#include "engine/model/picture/anim_library_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/text/search_src_op.h"
#include "engine/text/search_text_op.h"
#include "engine/text/text_info_list.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/virtual_keys.h"

namespace app::dialogs::libraries {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr int BMP_IMPORT = 6391;
constexpr int BMP_STRIP_OVERLAY = 6416;
constexpr int BMP_STRIP_MASK = 6415;
constexpr int BMP_BIN = 6395;
constexpr int STR_CANCEL = 5204;
constexpr int STR_SIZE = 5202;
constexpr int STR_CAPTION = 1157;
constexpr int STR_IMPORT_TITLE = 6120;

// The system's missing-file text, word for word (kept in two pieces).
constexpr const char* MISSING_FILE_TEXT = "The system cannot find the file spe" "cified.";
// FillSome shows this text for an engine failure met while a library is opened or its frames are
// read. The same text is also registered as string 4239.
constexpr const char* NEWER_TEXT =
    "Newer Library can not be read. \nThis effect version is newer than your current Glimmora TW version. \nWe "
    "recommend you to obtain the latest version of Glimmora TW.";
constexpr const char* NO_TRASH_TEXT =
    "Animation Library\nThe library file could not be moved to the trash; it stays in its folder.\nOK\t";

// Captions and tooltips of the page. They must be registered before the constructor loads the
// tooltips and the window title by number.
const platform::ui::StringEntry PAGE_STRINGS[] = {
    {STR_CANCEL, "Cancel"},
    {STR_SIZE, "Size"},
    {STR_CAPTION, "Animation Library"},
    {STR_IMPORT_TITLE, "Import Animation"},
    {4239, NEWER_TEXT},
    {6104, "Select All Frames"},
    {6121, "Size Preview"},
    {6122, "Refresh File Llist"},
    {6123, "Select New Directory"},
    {6124, "Animation Files List"},
    {6125, "Delete Animation File"},
};

// The template is built on the first call and then shared, so the reference stays valid for later
// pages. The bin starts hidden; OnSelectAll shows it and LoadSnapshots hides it again.
const DialogTemplate& animationPageTemplate() {
    static const DialogTemplate t{
        CImportSnapshotDlg::TEMPLATE_ID,
        "Animation Library",
        353,
        111,
        {
            {CImportSnapshotDlg::ID_LOOK_IN, ControlKind::PushButton, "&Look in:", {7, 3, 40, 14}, 0},
            {CImportSnapshotDlg::ID_FILES, ControlKind::ComboBox, "", {50, 4, 170, 80}, 0},
            {CImportSnapshotDlg::ID_BROWSE, ControlKind::PushButton, "&Browse...", {225, 3, 50, 14}, 0},
            {CImportSnapshotDlg::ID_SELECT_ALL, ControlKind::PushButton, "Select &All", {280, 3, 56, 14}, 0},
            {CImportSnapshotDlg::ID_STRIP, ControlKind::Frame, "", {7, 20, 278, 73}, platform::ui::Sunken},
            {CImportSnapshotDlg::ID_BIN, ControlKind::Icon, "", {7, 95, 13, 13}, platform::ui::Hidden},
            {CImportSnapshotDlg::ID_SIZE, ControlKind::PushButton, "&Size", {290, 22, 56, 14}, 0},
            {CImportSnapshotDlg::ID_IMPORT, ControlKind::PushButton, "&Import", {290, 40, 56, 14},
             platform::ui::BitmapButton},
        },
    };
    return t;
}

// Maps a control to the number of its tooltip string, 0 for a control without one. The constructor
// asks just for the seven ids listed here, so a new tooltip needs both a case here and an entry in
// that loop.
int tooltipOf(int id) {
    switch (id) {
        case CImportSnapshotDlg::ID_SELECT_ALL: return 6104;
        case CImportSnapshotDlg::ID_LOOK_IN: return 6122;
        case CImportSnapshotDlg::ID_FILES: return 6124;
        case CImportSnapshotDlg::ID_BROWSE: return 6123;
        case CImportSnapshotDlg::ID_BIN: return 6125;
        case CImportSnapshotDlg::ID_SIZE: return 6121;
        case CImportSnapshotDlg::ID_IMPORT: return STR_IMPORT_TITLE;
        default: return 0;
    }
}

// Paints the 16 by 16 fallback picture of the Import button: a dark frame with white dots along
// its upper edge at x = 3, 6, 9 and 12.
QPixmap drawFilm() {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(64, 64, 64));
    painter.drawRect(2, 3, 11, 9);
    painter.setPen(Qt::white);
    for (int x = 3; x < 13; x += 3) painter.drawPoint(x, 4);
    return pixmap;
}

// The static initializer makes the registration run once per process, however many pages are
// built. A bitmap already present under BMP_IMPORT wins over the drawn one.
void installPageResources() {
    static const bool installed = [] {
        platform::ui::addStrings(PAGE_STRINGS);
        if (platform::ui::loadBitmap(BMP_IMPORT).isNull()) platform::ui::registerBitmap(BMP_IMPORT, drawFilm);
        return true;
    }();
    (void)installed;
}

// Does nothing without a session, without a message service or for a null text, so callers need no
// checks of their own.
void showText(const char* text) {
    if (theSession && theSession->viewMessageService() && text) theSession->viewMessageService()->showMessage(text);
}

// Null when there is no session or no current picture; callers must test the result.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Compares the part after the last dot without regard to case, so "walk.v2.vtl" is listed, while
// "vtl" with no dot is not.
bool listed(const QString& name) {
    const QString suffix = QFileInfo(name).suffix();
    for (const char* kind : {"PAL", "VTL", "kmb"})
        if (suffix.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The page whose size preview is running, or null. It does not own the page: EnterPreview sets it,
// and LeavePreview and the destructor clear it so that it cannot outlive the page.
CImportSnapshotDlg* the_previewing = nullptr;

}  // namespace

CImportSnapshotDlg* CImportSnapshotDlg::previewing() { return the_previewing; }

// The strings must be installed first, as the tooltips and the title below are loaded from them.
// If the parent is not the main frame, m_frame stays null, and LockFrame and the command posted
// after an import then do nothing.
CImportSnapshotDlg::CImportSnapshotDlg(QWidget* parent) : platform::ui::Dialog(animationPageTemplate(), parent) {
    installPageResources();
    EnsureLibraryAreas();
    if (theSession) m_folder = theSession->animation_lib_dir;
    m_frame = dynamic_cast<app::frame::CMainFrame*>(parent);
    // Wraps a handler so that a UserException thrown to end a command stops at the page and does
    // not travel into the event loop. A new command should be registered through this wrapper too.
    const auto guarded = [this](void (CImportSnapshotDlg::*handler)()) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_SIZE, guarded(&CImportSnapshotDlg::OnSize));
    onCommand(ID_IMPORT, guarded(&CImportSnapshotDlg::OnImport));
    onCommand(ID_BROWSE, guarded(&CImportSnapshotDlg::OnBrowse));
    onCommand(ID_SELECT_ALL, guarded(&CImportSnapshotDlg::OnSelectAll));
    onCommand(ID_LOOK_IN, guarded(&CImportSnapshotDlg::FillFileList));
    onNotify(platform::ui::Notification::SelectionChanged, ID_FILES, guarded(&CImportSnapshotDlg::LoadSnapshots));
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { OnStripSelected(); });
        return std::intptr_t{0};
    });
    // The second message value is the address of a drop notice. A drop counts when it is a
    // thumbnail drop aimed at the bin; a nonzero handle tells OnBinDrop that an item was really
    // carried.
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice && notice->code == platform::ui::THUMB_DROP_CODE && notice->targetId == ID_BIN)
            platform::ui::runAbsorbingUserException(
                [&] { OnBinDrop(notice->payload.controlId, notice->payload.handle != 0); });
        return std::intptr_t{0};
    });
    for (int id : {ID_SELECT_ALL, ID_LOOK_IN, ID_FILES, ID_BROWSE, ID_BIN, ID_SIZE, ID_IMPORT})
        if (QWidget* widget = control(id)) widget->setToolTip(platform::ui::loadString(tooltipOf(id)));
    setWindowTitle(platform::ui::loadString(STR_CAPTION));
}

// A running preview is left first, while the controls and the strip still exist, so that the
// temporary tool is popped before the operation behind it is destroyed and the frame does not stay
// locked.
CImportSnapshotDlg::~CImportSnapshotDlg() {
    if (m_pLayout) platform::ui::runAbsorbingUserException([this] { LeavePreview(false); });
    ReleaseFill();
    if (the_previewing == this) the_previewing = nullptr;
}

// Returns false when the strip or the bin cannot be set up. The file list is filled last because
// loading a library writes into the strip, and a failure there is absorbed so that the page still
// opens.
bool CImportSnapshotDlg::initDialog() {
    if (auto* button = controlAs<QPushButton>(ID_IMPORT)) {
        const QPixmap picture = platform::ui::loadBitmap(BMP_IMPORT);
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
        button->setText(QStringLiteral("&Import"));
    }
    // The widget test keeps a second initialization from attaching the strip again.
    if (!m_strip.widget() && !m_strip.Attach(ID_STRIP, this, 4, 1, false, false, true, true, 0, BMP_STRIP_OVERLAY,
                                             BMP_STRIP_MASK, true, false))
        return false;
    if (!m_bin.Create(ID_BIN, this, true)) return false;
    m_bin.SetBitmap(BMP_BIN);
    if (auto* label = controlAs<QLabel>(ID_BIN)) {
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(platform::ui::loadBitmap(BMP_BIN));
        label->hide();
    }
    // Both start disabled: LoadSnapshots decides about Size once a library is open, and
    // FollowSelection about Import once frames are selected.
    for (int id : {ID_IMPORT, ID_SIZE})
        if (QWidget* widget = control(id)) widget->setEnabled(false);
    platform::ui::runAbsorbingUserException([this] { FillFileList(); });
    return true;
}

// The flag is kept apart from the widget state because LoadSnapshots reads it when it decides
// whether Size may be enabled.
void CImportSnapshotDlg::SetPageEnabled(bool enabled) {
    setEnabled(enabled);
    m_bEnabled = enabled;
}

// The folder is also stored in the session, from which the constructor takes it, so the next page
// starts in the same place.
void CImportSnapshotDlg::SetFolder(const std::string& folder) {
    m_folder = folder;
    if (theSession) theSession->animation_lib_dir = folder;
    FillFileList();
}

// Rebuilds the combo from the folder, sorted without regard to case, and loads the first file.
// With no folder set, the present list is left alone.
void CImportSnapshotDlg::FillFileList() {
    if (m_folder.empty()) return;
    auto* combo = controlAs<QComboBox>(ID_FILES);
    if (!combo) return;
    combo->clear();
    QStringList files = QDir(QString::fromStdString(m_folder)).entryList(QDir::Files);
    files.sort(Qt::CaseInsensitive);
    for (const QString& name : files)
        if (listed(name)) combo->addItem(name);
    combo->setCurrentIndex(0);
    // No combo index equals -2 (an empty combo gives -1), so LoadSnapshots cannot take its "same
    // file" exit and reads the file again even if the index is unchanged.
    m_nCurrent = -2;
    LoadSnapshots();
}

// Returns the full path of the current library, or an empty string. This is more than a getter: if
// the file has vanished it reports that, drops the entry, moves to a neighbour and loads it.
// Callers must therefore treat an empty result as "stop", since the strip and the open file may
// have changed under them.
std::string CImportSnapshotDlg::CurrentPath() {
    auto* combo = controlAs<QComboBox>(ID_FILES);
    if (!combo || m_nCurrent < 0 || m_folder.empty()) return {};
    const QString item = combo->itemText(m_nCurrent);
    if (item.isEmpty()) return {};
    std::string path = m_folder;
    if (path.back() != '/') path.push_back('/');
    path += item.toStdString();
    if (QFileInfo::exists(QString::fromStdString(path))) return path;
    showText(MISSING_FILE_TEXT);
    m_bEnabled = true;
    m_strip.RemoveAll();
    combo->removeItem(combo->currentIndex() >= 0 ? combo->currentIndex() : m_nCurrent);
    // Keeps the index inside the shortened list: with three entries and index 2, removal leaves
    // two and the index becomes 1. An emptied list gives -1.
    if (combo->count() == 0) m_nCurrent = -1;
    else if (m_nCurrent >= combo->count()) m_nCurrent = combo->count() - 1;
    combo->setCurrentIndex(m_nCurrent);
    // Removing entry 0 of several leaves index 0 current, which would look already loaded;
    // clearing the flag forces the load. If the neighbour is missing too, LoadSnapshots comes back
    // here, and the recursion ends because each round removes one entry.
    m_bLoaded = false;
    LoadSnapshots();
    return {};
}

// Opens the selected library, collects its snapshots and starts filling the strip. The file stays
// open across event loop turns until FillSome has added the last frame or ReleaseFill is called.
void CImportSnapshotDlg::LoadSnapshots() {
    auto* combo = controlAs<QComboBox>(ID_FILES);
    const int selection = combo ? combo->currentIndex() : -1;
    if (selection == m_nCurrent && m_bLoaded) return;
    m_bLoaded = true;
    m_nCurrent = selection;
    ReleaseFill();
    // Turns still queued for the former file carry the old number, and FillSome drops them, so
    // frames of two libraries cannot mix in the strip.
    ++m_nGeneration;
    m_strip.RemoveAll();
    if (QWidget* bin = control(ID_BIN)) bin->hide();
    const std::string path = CurrentPath();
    if (path.empty()) return;
    ++m_nLoads;
    // The file object is given a pointer to this path, so the path is kept as a member and
    // ReleaseFill destroys it after the file.
    m_pPath = std::make_unique<VL_PATH>(path.c_str());
    m_pFile = std::make_unique<ANIM_LIBRARY_FILE>(m_pPath.get());
    m_pFile->acquire(TRUE);
    if (!statusFailed()) {
        SNAPSHOT_LIST* list = nullptr;
        m_pFile->viewSnapshots(&list);
        if (list && !statusFailed()) {
            // The list's cursor is saved around the walk and put back afterwards. The collected
            // pointers belong to the open file and must not be used once it is released.
            list->pushCursor();
            PERS_OBJECT* member = nullptr;
            Boolean found = FALSE;
            for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
                if (auto* snapshot = dynamic_cast<SNAPSHOT*>(member)) m_snapshots.push_back(snapshot);
            list->popCursor();
        }
    }
    if (QWidget* import = control(ID_IMPORT)) import->setEnabled(false);
    // The last snapshot is not a frame, so a library needs at least two snapshots to have anything
    // to size.
    if (QWidget* size = control(ID_SIZE)) size->setEnabled(m_bEnabled && m_snapshots.size() > 1);
    m_nNext = 0;
    // The first row at once; the rest in turns of the event loop.
    FillSome(m_nGeneration, m_strip.visibleCount());
}

// Adds frames to the strip from m_nNext on. A positive count is the most to add in this call, 0
// means as many as fit in FILL_TURN_MS, and a negative count means the whole rest. With 5
// snapshots and a count of 3, frames 0 to 2 are added now and frame 3 in a later turn; then the
// file is closed.
void CImportSnapshotDlg::FillSome(int generation, int count) {
    if (generation != m_nGeneration || !m_pFile) return;
    const auto started = std::chrono::steady_clock::now();
    const auto budget = std::chrono::milliseconds(FILL_TURN_MS);
    int added = 0;
    // Every snapshot but the last (the working version) is a frame.
    while (!statusFailed() && m_nNext + 1 < m_snapshots.size()) {
        if (count > 0 && added >= count) break;
        if (count == 0 && std::chrono::steady_clock::now() - started >= budget) break;
        SNAPSHOT* snapshot = m_snapshots[m_nNext++];
        auto* store = dynamic_cast<PIX_STORE*>(snapshot->viewThumbnail());
        const std::string name(snapshot->viewName());
        // A snapshot without a usable thumbnail gets no place in the strip, so strip positions
        // need not match snapshot positions. This is why the import passes frame names and not
        // indexes.
        if (store) m_strip.AddPicture(store, name.c_str(), -1, -1, true, 0);
        ++added;
    }
    // The failure is remembered and cleared before ReleaseFill, so that the file is released with
    // a clean engine status. This also catches a failure left by LoadSnapshots while opening the
    // file, when there are no snapshots to loop over.
    const bool failed = statusFailed();
    if (failed) clearError();
    if (failed || m_nNext + 1 >= m_snapshots.size()) {
        ReleaseFill();
        if (failed) {
            m_strip.RemoveAll();
            showText(NEWER_TEXT);
            // Ends the command that asked for the frames, so that OnImport or OnSelectAll does not
            // go on with an empty strip.
            throw platform::ui::UserException();
        }
        return;
    }
    // A zero timer lets input and painting run between turns. If FinishFill completes the strip
    // first, the queued turn finds no open file and returns.
    QPointer<CImportSnapshotDlg> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self) platform::ui::runAbsorbingUserException([&] { self->FillSome(generation, 0); });
    });
}

// Closes the library being read; calling it with nothing open is harmless. The borrowed snapshot
// pointers go first, then the file, then its path. A failure on release is cleared so that it is
// not taken for a failure of the next command.
void CImportSnapshotDlg::ReleaseFill() {
    m_snapshots.clear();
    m_nNext = 0;
    if (m_pFile) {
        m_pFile->release(TRUE);
        if (statusFailed()) clearError();
    }
    m_pFile.reset();
    m_pPath.reset();
}

// Adds the remaining frames at once. Commands that work on the selection or on the whole strip
// call it first, because the strip may still be filling.
void CImportSnapshotDlg::FinishFill() {
    if (m_pFile) FillSome(m_nGeneration, -1);
}

// Import needs a selection, a current picture and no running preview. During a preview the Enter
// key imports instead, through ViewKey.
void CImportSnapshotDlg::FollowSelection() {
    // Decided: "&Import" follows the selection.
    int first = -1, last = -1;
    const bool selected = m_strip.GetSelectedRange(&first, &last);
    if (QWidget* import = control(ID_IMPORT)) import->setEnabled(selected && currentPicture() && !m_pLayout);
}

void CImportSnapshotDlg::OnStripSelected() { FollowSelection(); }

// Selects the whole strip, shows the bin and lets the engine decide, from the names of the first
// and last frames, whether Size is of use for this library.
void CImportSnapshotDlg::OnSelectAll() {
    FinishFill();
    if (m_strip.GetCount() == 0) return;
    m_strip.SelectAll(true);
    if (QWidget* bin = control(ID_BIN)) bin->show();
    PICTURE* picture = currentPicture();
    if (!picture) {
        for (int id : {ID_IMPORT, ID_SIZE})
            if (QWidget* widget = control(id)) widget->setEnabled(false);
        return;
    }
    const std::string path = CurrentPath();
    if (path.empty()) return;
    VL_PATH vl(path.c_str());
    const std::string first = m_strip.GetItem(0)->name.toStdString();
    const std::string last = m_strip.GetItem(m_strip.GetCount() - 1)->name.toStdString();
    const Boolean lenses = picture->areThereAnyLenses(&vl, first.c_str(), last.c_str());
    endCommandIfEngineFailed();
    if (QWidget* size = control(ID_SIZE)) size->setEnabled(lenses != FALSE);
    FollowSelection();
}

// Size is left out on purpose: during a preview it is the Cancel button and must stay usable.
// Switching on enables Import for a moment, and FollowSelection then sets it to its proper state.
void CImportSnapshotDlg::EnablePageControls(bool on) {
    if (m_strip.widget()) m_strip.widget()->setEnabled(on);
    for (int id : {ID_LOOK_IN, ID_FILES, ID_BROWSE, ID_SELECT_ALL, ID_IMPORT})
        if (QWidget* widget = control(id)) widget->setEnabled(on);
    if (on) FollowSelection();
}

// The same m_activeChild is handed over for locking and unlocking, so the two calls must be
// paired.
void CImportSnapshotDlg::LockFrame(bool lock) {
    app::frame::CMainFrame* frame = m_frame;
    if (frame) frame->LockForLibraryPreview(lock, &m_activeChild);
}

// Starts the size preview: the page and the frame are locked, a layout operation becomes the
// temporary tool, and the library's stored size is laid over the picture. The strip is completed
// first, so a read failure ends the command before anything is locked.
void CImportSnapshotDlg::EnterPreview() {
    FinishFill();
    PICTURE* picture = currentPicture();
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    if (!picture || !tools) return;
    EnablePageControls(false);
    LockFrame(true);
    // Created before the guarded part because LeavePreview does nothing without it, and
    // LeavePreview is what undoes a failed start.
    m_pLayout = std::make_unique<LAYOUT_OP>();
    the_previewing = this;
    const bool entered = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        tools->pushTemporaryTool(m_pLayout.get());
        endCommandIfEngineFailed();
        // Set after the push has succeeded, so that LeavePreview never pops a tool this page did
        // not push.
        m_bPushed = true;
        const std::string path = CurrentPath();
        if (path.empty()) throw platform::ui::UserException();
        VL_PATH vl(path.c_str());
        ANIM_LIBRARY_FILE file(&vl);
        file.acquire(TRUE);
        std::int32_t w = 0, h = 0;
        if (!statusFailed()) file.viewStoredSize(&w, &h);
        if (!statusFailed()) file.release(TRUE);
        endCommandIfEngineFailed();
        // The library's box starts at the origin: a stored size of 320 by 240 gives 0, 0, 320,
        // 240.
        FLOAT_BBOX library(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
        m_pLayout->beginLayout(picture, &library);
        endCommandIfEngineFailed();
    });
    if (!entered) {
        // Mend: everything entering did is undone, the menus and the page
        // usable again.
        LeavePreview(true);
        throw platform::ui::UserException();
    }
    if (auto* size = controlAs<QPushButton>(ID_SIZE)) size->setText(platform::ui::loadString(STR_CANCEL));
}

// Undoes EnterPreview and does nothing when no preview runs. Engine failures are confined to the
// guarded part, so the operation is destroyed, the frame unlocked and the page enabled even if
// hiding the layout or popping the tool fails.
void CImportSnapshotDlg::LeavePreview(bool failed) {
    (void)failed;
    if (!m_pLayout) return;
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        if (statusFailed()) clearError();
        if (m_pLayout->isShown()) m_pLayout->showLayout(FALSE);
        if (statusFailed()) clearError();
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        if (m_bPushed && tools) tools->popTemporaryTool();
        m_bPushed = false;
        endCommandIfEngineFailed();
    });
    // Must come before EnablePageControls, since FollowSelection keeps Import disabled as long as
    // this pointer is set.
    m_pLayout.reset();
    if (the_previewing == this) the_previewing = nullptr;
    LockFrame(false);
    if (auto* size = controlAs<QPushButton>(ID_SIZE)) size->setText(platform::ui::loadString(STR_SIZE));
    EnablePageControls(true);
}

// One button serves both ways; the layout operation's existence is the state that tells them
// apart.
void CImportSnapshotDlg::OnSize() {
    if (m_pLayout) LeavePreview(false);
    else EnterPreview();
}

// Imports the selected frames into the current picture. Scale and offset are settled first, then
// texts may be replaced by the user, then sources are gathered, and last the engine imports.
// Cancelling the text panel or an exception skips the follow-up command.
void CImportSnapshotDlg::OnImport() {
    FinishFill();
    int first_index = -1, last_index = -1;
    if (!m_strip.GetSelectedRange(&first_index, &last_index)) return;
    PICTURE* picture = currentPicture();
    endCommandIfEngineFailed();
    float sx = 1.0f, sy = 1.0f;
    FLOAT_POINT offset;
    if (m_pLayout) {
        // The user's placement has to be read before LeavePreview, which destroys the layout
        // operation.
        m_pLayout->computeScaleOffset(&sx, &sy, &offset);
        endCommandIfEngineFailed();
        LeavePreview(false);
    } else {
        const std::string path = CurrentPath();
        if (path.empty()) return;
        if (picture) {
            LAYOUT_OP layout;
            FLOAT_BBOX library;
            // Without a preview the placement is computed from the picture and the library file.
            layout.viewScaleOffset(picture, path.c_str(), 1, &sx, &sy, &offset, &library);
            endCommandIfEngineFailed();
        }
    }
    if (!picture) return;
    // The names are copied before CurrentPath is called, because that call empties the strip when
    // the file has vanished.
    const std::string first = m_strip.GetItem(first_index)->name.toStdString();
    const std::string last = m_strip.GetItem(last_index)->name.toStdString();
    const std::string path = CurrentPath();
    QPointer<app::frame::CMainFrame> frame(m_frame);
    // Routes the follow-up command in a later event loop turn, after this handler has returned.
    // The guarded pointer covers a frame closed in between.
    const auto postAfter = [frame] {
        if (!frame) return;
        QTimer::singleShot(0, frame.data(), [frame] {
            if (frame) platform::ui::runAbsorbingUserException([&] { frame->router().route(CMD_AFTER_IMPORT); });
        });
    };
    if (path.empty()) return postAfter();
    VL_PATH vl(path.c_str());
    TEXTINFO_LIST* texts = nullptr;
    SOURCE_INFO_LIST* sources = nullptr;
    bool display = false, range = false, fast = false;
    std::int32_t old_level = 0;
    BRED* bred = nullptr;
    // Undoes what the flags say was begun, in reverse order, and frees both lists. Flags and
    // pointers are reset, so a second call does nothing; that happens when the check after the
    // successful import throws and the catch block cleans up again.
    const auto cleanUp = [&] {
        ENGINE_ROUTINE;
        const bool pending = statusFailed();
        Status_Code code = pending ? statusCode() : 0;
        (void)code;
        if (fast) {
            picture->leaveFastMode();
            if (bred) bred->setZoom(old_level);
            fast = false;
        }
        if (range) theSession->progressEnd();
        if (display) theSession->endProgressDisplay();
        range = display = false;
        delete texts;
        delete sources;
        texts = nullptr;
        sources = nullptr;
    };
    try {
        theSession->beginProgressDisplay(0, platform::ui::findString(STR_IMPORT_TITLE));
        display = true;
        theSession->progressBegin();
        range = true;
        theSession->progressReport(0.05f);
        endCommandIfEngineFailed();
        if (SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance())
            search->findAllStringsFromAnimationFile(&vl, first.c_str(), last.c_str(), &texts);
        endCommandIfEngineFailed();
        bool replaced = false;
        // The panel appears only if the search delivered a list. Cancel ends the import before the
        // picture is touched, and no follow-up command is posted.
        if (texts) {
            CReplaceTextPanel panel(this);
            panel.PrepareTextList(texts);
            if (panel.DoModal() == platform::ui::ID_CANCEL) {
                cleanUp();
                return;
            }
            replaced = panel.HasReplaced();
        }
        theSession->progressReport(0.1f);
        // Speed: a large picture is imported zoomed out in fast mode.
        BBOX box;
        picture->viewBBox(&box);
        // The longer side in pixels. The box's edges are inclusive, so 0 to 1023 counts as 1024;
        // an empty box gives 0 and skips the fast mode.
        const std::int32_t side = box.right >= box.left && box.bottom >= box.top
                                      ? std::max(box.right - box.left + 1, box.bottom - box.top + 1)
                                      : 0;
        theSession->viewCurrentBred(&bred);
        if (side / 128 >= 1 && bred && bred->viewCanvas()) {
            const float factor = bred->viewCanvas()->viewZoomFactor();
            // Turns the zoom factor into the signed level setZoom takes: 3.0 gives 2, 1.0 gives 0
            // and 0.25 gives 1 - 4 = -3.
            const std::int32_t level =
                factor > 1.0f ? static_cast<std::int32_t>(factor - 1.0f) : static_cast<std::int32_t>(1.0f - 1.0f / factor);
            // A side of 1024 asks for level -8. If the view is already there, zoom and mode are
            // left alone and there is nothing to restore.
            if (level != -(side / 128)) {
                old_level = level;
                bred->setZoom(-(side / 128));
                picture->enterFastMode();
                // The flag is set before the engine check, so a failure reported there still makes
                // cleanUp leave the mode and restore the old zoom.
                fast = true;
                endCommandIfEngineFailed();
            }
        }
        theSession->progressReport(0.7f);
        SEARCH_SRC_OP sources_op;
        sources_op.getSrcInfoFromAnimationFile(&vl, first.c_str(), last.c_str(), &sources, FALSE);
        endCommandIfEngineFailed();
        if (sources) {
            sources_op.fitSrcBoxes(sources, TRUE);
            endCommandIfEngineFailed();
        }
        OP_LIST_PLACEMENT placement{};
        // The casts truncate toward zero: 12.7 becomes 12 and -12.7 becomes -12. The scale factors
        // are passed on unrounded.
        placement.x_offset = static_cast<std::int32_t>(offset.x);
        placement.y_offset = static_cast<std::int32_t>(offset.y);
        placement.x_scale = sx;
        placement.y_scale = sy;
        // Records are passed to the import only if the panel replaced something; otherwise a null
        // pointer goes in. The text list they come from lives until cleanUp, so it outlasts the
        // import.
        TEXT_RECORD_LIST records;
        if (texts && replaced)
            for (std::int32_t i = 0; i < texts->viewCount(); ++i)
                if (const std::uint8_t* record = texts->viewRecordAt(i)) records.addView(record);
        picture->importAnimationFile(&vl, &placement, first.c_str(), last.c_str(), texts && replaced ? &records : nullptr,
                                     sources, TRUE);
        endCommandIfEngineFailed();
        theSession->progressReport(1.0f);
        cleanUp();
        endCommandIfEngineFailed();
    } catch (...) {
        // The engine's failure is cleared before cleaning up, and an exception from the cleanup
        // itself is absorbed, so that the original one is what gets rethrown to the guard around
        // the command.
        platform::ui::runAbsorbingUserException([&] {
            if (statusFailed()) clearError();
            cleanUp();
        });
        throw;
    }
    postAfter();
}

void CImportSnapshotDlg::OnBrowse() {
    const QString chosen = QFileDialog::getExistingDirectory(this, platform::ui::loadString(5291),
                                                             QString::fromStdString(m_folder));
    // An empty answer means the user cancelled, and the folder stays as it was. It also makes the
    // look at the last character below valid.
    if (chosen.isEmpty()) return;
    std::string folder = chosen.toStdString();
    if (folder.back() != '/') folder.push_back('/');
    SetFolder(folder);
}

// Dropping thumbnails from the strip on the bin moves the whole library file to the trash, not
// just the dragged frames. Drops from other controls, or without an item, are ignored.
void CImportSnapshotDlg::OnBinDrop(int source_id, bool has_item) {
    if (source_id != ID_STRIP || !has_item) return;
    // The library may still be open for filling, so it is closed before its file is moved.
    ReleaseFill();
    const std::string path = CurrentPath();
    if (path.empty()) return;
    if (!QFile::moveToTrash(QString::fromStdString(path))) {
        showText(NO_TRASH_TEXT);
        return;
    }
    FillFileList();
}

// Handles keys during a size preview: Escape leaves it, and Enter imports with the placement
// shown. False tells the caller the key was not used, as for other keys or when no preview runs.
bool CImportSnapshotDlg::ViewKey(int key_code) {
    if (!m_pLayout) return false;
    if (key_code == platform::ui::VK_ESCAPE) {
        platform::ui::runAbsorbingUserException([this] { LeavePreview(false); });
        return true;
    }
    if (key_code == platform::ui::VK_RETURN) {
        platform::ui::runAbsorbingUserException([this] { OnImport(); });
        return true;
    }
    return false;
}

}  // namespace app::dialogs::libraries
