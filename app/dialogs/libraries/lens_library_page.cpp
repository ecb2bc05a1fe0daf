// The Lens Library page.
#include "app/dialogs/libraries/lens_library_page.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/dialogs/replace_text_panel.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/media/library_areas.h"
#include "engine/model/ops/layout_op.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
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

// Ids under which the bitmaps are loaded. installPageResources registers a drawn picture for an id
// that has no bitmap yet.
constexpr int BMP_STRIP_OVERLAY = 6416;
constexpr int BMP_STRIP_MASK = 6415;
constexpr int BMP_BIN = 6395;
// Captions for the Size button: LeavePreview sets STR_SIZE and EnterPreview sets STR_CANCEL,
// because the same button starts and ends a preview.
constexpr int STR_CANCEL = 5204;
constexpr int STR_SIZE = 5202;

constexpr const char* MISSING_TEXT =
    "Lens Library\nThis Lens Library does not exist in the current Lens Library folder. It will refresh.\nOK\t";
constexpr const char* EMPTY_TEXT = "Empty operation list\nThe lens library will not be created\nOK\t";
constexpr const char* NEWER_TEXT =
    "Newer Library can not be read. \nThis effect version is newer than your current Glimmora TW version. \nWe "
    "recommend you to obtain the latest version of Glimmora TW.";
constexpr const char* NO_TRASH_TEXT =
    "Lens Library\nThe library file could not be moved to the trash; it stays in its folder.\nOK\t";

// Strings 143 and 167 are file filters in "label|pattern|" form, and OnExtract uses the part
// before the first bar. The 61xx entries are the tooltips that tooltipOf selects.
const platform::ui::StringEntry PAGE_STRINGS[] = {
    {CLensLibraryPage::MSG_MISSING, MISSING_TEXT},
    {CLensLibraryPage::MSG_EMPTY_PICTURE, EMPTY_TEXT},
    {CLensLibraryPage::MSG_NEWER, NEWER_TEXT},
    {STR_CANCEL, "Cancel"},
    {STR_SIZE, "Size"},
    {143, "Lens Library (*.opl)|*.opl|"},
    {167, "Lens Library (*.kmd)|*.kmdl|"},
    {6121, "Size Preview"},
    {6123, "Select New Directory"},
    {6130, "Append Lens Library"},
    {6131, "Extract Lens Library"},
    {6132, "Directory List"},
    {6133, "Delete Lens Library"},
};

// Built on the first call and then shared, so the constructor can pass the reference on without
// owning a copy.
const DialogTemplate& lensPageTemplate() {
    static const DialogTemplate t{
        CLensLibraryPage::TEMPLATE_ID,
        "Lens Library",
        355,
        111,
        {
            {CLensLibraryPage::ID_FOLDER, ControlKind::Edit, "", {7, 4, 150, 12}, platform::ui::ReadOnly},
            {CLensLibraryPage::ID_DIRECTORIES, ControlKind::ComboBox, "", {162, 4, 110, 80}, 0},
            {CLensLibraryPage::ID_BROWSE, ControlKind::PushButton, "&Browse...", {278, 3, 50, 14}, 0},
            {CLensLibraryPage::ID_STRIP, ControlKind::Frame, "", {7, 20, 278, 73}, platform::ui::Sunken},
            {CLensLibraryPage::ID_BIN, ControlKind::Icon, "", {7, 95, 13, 13}, 0},
            {CLensLibraryPage::ID_SIZE, ControlKind::PushButton, "&Size", {292, 22, 56, 14}, 0},
            {CLensLibraryPage::ID_APPLY, ControlKind::PushButton, "&Apply", {292, 40, 56, 14}, platform::ui::Default},
            {CLensLibraryPage::ID_EXTRACT, ControlKind::PushButton, "&Extract", {292, 58, 56, 14}, 0},
        },
    };
    return t;
}

// Returns 0 for a control without a tooltip. The constructor's tooltip loop lists just the ids
// that have a case here, so a new id must be added in both places.
int tooltipOf(int id) {
    switch (id) {
        case CLensLibraryPage::ID_DIRECTORIES: return 6132;
        case CLensLibraryPage::ID_BROWSE: return 6123;
        case CLensLibraryPage::ID_BIN: return 6133;
        case CLensLibraryPage::ID_SIZE: return 6121;
        case CLensLibraryPage::ID_APPLY: return 6130;
        case CLensLibraryPage::ID_EXTRACT: return 6131;
        default: return 0;
    }
}

// Draws a lid line at y 3, a body below it and two ribs: the loop runs for x = 6 and x = 9 and
// stops at 12.
QPixmap drawBin() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawLine(3, 3, 12, 3);
    painter.drawRect(4, 4, 7, 10);
    for (int x = 6; x <= 9; x += 3) painter.drawLine(x, 6, x, 12);
    return pixmap;
}

// A frame round a strip cell, and its mask.
QPixmap drawCellFrame(bool mask) {
    QPixmap pixmap(8, 8);
    pixmap.fill(mask ? Qt::white : Qt::black);
    return pixmap;
}

// The static initialiser runs the body once per process, however many pages are created. A bitmap
// that already loads under its id is kept, and the drawn one is registered just for an id that
// gives a null pixmap.
void installPageResources() {
    static const bool installed = [] {
        platform::ui::addStrings(PAGE_STRINGS);
        if (platform::ui::loadBitmap(BMP_BIN).isNull()) platform::ui::registerBitmap(BMP_BIN, drawBin);
        if (platform::ui::loadBitmap(BMP_STRIP_OVERLAY).isNull())
            platform::ui::registerBitmap(BMP_STRIP_OVERLAY, [] { return drawCellFrame(false); });
        if (platform::ui::loadBitmap(BMP_STRIP_MASK).isNull())
            platform::ui::registerBitmap(BMP_STRIP_MASK, [] { return drawCellFrame(true); });
        return true;
    }();
    (void)installed;
}

// Does nothing when there is no session, no message service or no text, so callers need no checks
// of their own.
void showText(const char* text) {
    if (theSession && theSession->viewMessageService() && text) theSession->viewMessageService()->showMessage(text);
}

// Gives null when there is no session or the session sets no picture.
PICTURE* currentPicture() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

// Compares the part after the last dot without regard to case, so "warm.v2.OPL" is listed and
// "warm.opl.bak" is not.
bool listed(const QString& name) {
    const QString suffix = QFileInfo(name).suffix();
    return suffix.compare(QLatin1String("OPL"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("kmd"), Qt::CaseInsensitive) == 0;
}

// An empty folder stays empty; adding a slash to it would turn "no folder" into the root
// directory.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// The page whose preview is running, or null. EnterPreview sets it; LeavePreview and the
// destructor clear it, but just when it still points at their own page.
CLensLibraryPage* the_previewing = nullptr;

// The stored box of a library file, read for browsing (engine check).
BBOX storedBox(const std::string& path) {
    // Each engine call runs only while the status stack is clean, and a failure is handed to
    // endCommandIfEngineFailed before the box is returned.
    VL_PATH vl(path.c_str());
    OP_LIST_FILE file(&vl);
    BBOX box;
    file.openChecked(TRUE);
    if (!statusFailed()) file.viewBBox(&box);
    if (!statusFailed()) file.close(TRUE);
    endCommandIfEngineFailed();
    return box;
}

}  // namespace

CLensLibraryPage* CLensLibraryPage::previewing() { return the_previewing; }

// The service object is a function static, so it outlives the pages and the session can keep its
// address. A session that already has a service is left as it is, which lets each page call this
// again.
void EnsureLibraryAreas() {
    static LIBRARY_AREAS areas;
    if (theSession && !theSession->viewLibraryAreaService()) theSession->setLibraryAreaService(&areas);
}

// Installs strings and bitmaps first, since the tooltips below are loaded from them. The folder
// starts from the session's lens_lib_dir, and m_frame stays null when the parent is not the main
// frame.
CLensLibraryPage::CLensLibraryPage(QWidget* parent) : platform::ui::Dialog(lensPageTemplate(), parent) {
    installPageResources();
    EnsureLibraryAreas();
    if (theSession) m_folder = theSession->lens_lib_dir;
    m_frame = dynamic_cast<app::frame::CMainFrame*>(parent);
    // Wraps a member handler so that a UserException thrown inside it ends that command here and
    // does not travel out into the event loop.
    const auto guarded = [this](void (CLensLibraryPage::*handler)()) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_SIZE, guarded(&CLensLibraryPage::OnSize));
    onCommand(ID_APPLY, guarded(&CLensLibraryPage::OnApply));
    onCommand(ID_EXTRACT, guarded(&CLensLibraryPage::OnExtract));
    onCommand(ID_BROWSE, guarded(&CLensLibraryPage::OnBrowse));
    // Passing false lets LoadThumbnails ignore a notification that reports the directory already
    // shown.
    onNotify(platform::ui::Notification::SelectionChanged, ID_DIRECTORIES, [this] {
        platform::ui::runAbsorbingUserException([this] { LoadThumbnails(false); });
    });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this] { OnStripSelected(); });
        return std::intptr_t{0};
    });
    // The second message value carries a pointer to the drop notice. Notices with another code or
    // another target than the bin are ignored.
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice && notice->code == platform::ui::THUMB_DROP_CODE && notice->targetId == ID_BIN) {
            platform::ui::runAbsorbingUserException(
                [&] { OnBinDrop(notice->payload.controlId, notice->payload.first, notice->payload.handle != 0); });
        }
        return std::intptr_t{0};
    });
    for (int id : {ID_DIRECTORIES, ID_BROWSE, ID_BIN, ID_SIZE, ID_APPLY, ID_EXTRACT})
        if (QWidget* widget = control(id)) widget->setToolTip(platform::ui::loadString(tooltipOf(id)));
}

// A running preview has to end before the members go, because the tool manager was given the raw
// pointer held in m_pLayout.
CLensLibraryPage::~CLensLibraryPage() {
    if (m_pLayout) platform::ui::runAbsorbingUserException([this] { LeavePreview(); });
    if (the_previewing == this) the_previewing = nullptr;
}

app::frame::CMainFrame* CLensLibraryPage::mainFrame() const { return m_frame; }

// Returns false when the strip or the bin cannot be set up. The widget test keeps an already
// attached strip from being attached a second time.
bool CLensLibraryPage::initDialog() {
    if (!m_strip.widget() && !m_strip.Attach(ID_STRIP, this, 4, 1, false, false, true, true, 0, BMP_STRIP_OVERLAY,
                                             BMP_STRIP_MASK, true, false))
        return false;
    if (!m_bin.Create(ID_BIN, this, true)) return false;
    m_bin.SetBitmap(BMP_BIN);
    if (auto* label = controlAs<QLabel>(ID_BIN)) {
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(platform::ui::loadBitmap(BMP_BIN));
    }
    // Size stays off until OnStripSelected has read a usable box from the chosen library.
    if (QWidget* size = control(ID_SIZE)) size->setEnabled(false);
    // A library that cannot be read raises a UserException from the fill. Absorbing it here lets
    // the page still open with what was loaded.
    platform::ui::runAbsorbingUserException([this] {
        FillDirectoryList();
        LoadThumbnails(true);
    });
    if (QWidget* extract = control(ID_EXTRACT)) {
        PICTURE* picture = currentPicture();
        extract->setEnabled(picture && picture->viewOpLayerCount() != 0);
    }
    return true;
}

// Stores the folder in the session as well, so a page created later starts there. The directory
// list must be rebuilt before the thumbnails, since LoadThumbnails takes its directory from the
// combo box.
void CLensLibraryPage::SetFolder(const std::string& folder) {
    m_folder = folder;
    if (theSession) theSession->lens_lib_dir = folder;
    FillDirectoryList();
    LoadThumbnails(true);
}

void CLensLibraryPage::FillDirectoryList() {
    if (auto* edit = controlAs<QLineEdit>(ID_FOLDER)) edit->setText(QString::fromStdString(m_folder));
    auto* combo = controlAs<QComboBox>(ID_DIRECTORIES);
    if (!combo) return;
    combo->clear();
    // Entry 0 stands for the page's folder itself. DirectoryOfSelection adds a subfolder just for
    // indexes above 0.
    combo->addItem(QStringLiteral("[.]"));
    QStringList folders = QDir(QString::fromStdString(m_folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort(Qt::CaseInsensitive);
    for (const QString& name : folders) combo->addItem(QLatin1Char('[') + name + QLatin1Char(']'));
    combo->setCurrentIndex(0);
    // No combo entry has index -1 while "[.]" is selected, so the next LoadThumbnails(false) sees
    // a change and reloads. OnExtract depends on this.
    m_nCurrentDirectory = -1;
}

// Takes the brackets off the chosen entry: with folder "/libs" and item "[Warm]", mid(1, 4) gives
// "Warm" and the result is "/libs/Warm/". The result ends in a slash unless the folder is empty
// and "[.]" is selected.
std::string CLensLibraryPage::DirectoryOfSelection() const {
    std::string directory = withSlash(m_folder);
    auto* combo = controlAs<QComboBox>(ID_DIRECTORIES);
    if (combo && combo->currentIndex() > 0) {
        const QString item = combo->currentText();
        directory += item.mid(1, item.size() - 2).toStdString() + "/";
    }
    return directory;
}

// Rebuilds the strip for the selected directory. With force it reloads even when the selection is
// unchanged; with whole it reads the complete list before returning instead of leaving the rest to
// timer turns.
void CLensLibraryPage::LoadThumbnails(bool force, bool whole) {
    auto* combo = controlAs<QComboBox>(ID_DIRECTORIES);
    const int selection = combo ? combo->currentIndex() : -1;
    if (selection == m_nCurrentDirectory && !force) {
        // The directory is already shown, so a whole request just finishes the files still
        // pending, under the current generation.
        if (whole) FillSome(m_nGeneration, -1);
        return;
    }
    m_nCurrentDirectory = selection;
    // Timer turns queued by an earlier fill carry the old number and return at once in FillSome,
    // so they cannot add thumbnails of the previous directory.
    ++m_nGeneration;
    // Emptied before the check for an empty folder, so IsFilling reports false after that early
    // return.
    m_pending.clear();
    if (m_folder.empty()) return;
    m_strip.RemoveAll();
    m_pendingDirectory = DirectoryOfSelection();
    const QStringList files = QDir(QString::fromStdString(m_pendingDirectory)).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files)
        if (listed(name)) m_pending.push_back(name.toStdString());
    m_nNext = 0;
    // The first row at once; the rest in turns of the event loop.
    FillSome(m_nGeneration, whole ? -1 : m_strip.visibleCount());
}

// Reads pending libraries into the strip. A positive count is a limit on files, 0 means work until
// FILL_TURN_MS is used up, and a negative count means read to the end.
void CLensLibraryPage::FillSome(int generation, int count) {
    if (generation != m_nGeneration) return;
    const auto started = std::chrono::steady_clock::now();
    const auto budget = std::chrono::milliseconds(FILL_TURN_MS);
    int added = 0;
    while (m_nNext < m_pending.size()) {
        if (count > 0 && added >= count) break;
        // The time is checked between files, so one slow file can carry a turn past its budget.
        if (count == 0 && std::chrono::steady_clock::now() - started >= budget) break;
        const std::string& name = m_pending[m_nNext++];
        const std::string path = m_pendingDirectory + name;
        VL_PATH vl(path.c_str());
        OP_LIST_FILE file(&vl);
        file.openChecked(TRUE);
        PIX_STORE* thumbnail = nullptr;
        if (!statusFailed()) file.viewThumbNail(&thumbnail);
        if (!statusFailed() && thumbnail) m_strip.AddPicture(thumbnail, name.c_str(), 0, -1, true, 0);
        // The result is saved before the error is cleared, because the file is closed on both
        // paths and the close needs a clean status of its own to be judged by.
        const bool failed = statusFailed();
        if (failed) clearError();
        file.close(TRUE);
        if (statusFailed()) clearError();
        // One unreadable library ends the whole fill: the remaining names are dropped, no further
        // turn is queued, and the exception stops the command that asked for the fill. Thumbnails
        // added earlier stay in the strip.
        if (failed) {
            m_pending.clear();
            m_nNext = 0;
            showText(NEWER_TEXT);
            throw platform::ui::UserException();
        }
        ++added;
    }
    if (m_nNext >= m_pending.size()) return;
    // Queues the next turn with a zero delay, so waiting events get handled between turns. The
    // captured generation ties the turn to this fill, and the guarded pointer turns null if the
    // page is destroyed.
    QPointer<CLensLibraryPage> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self) platform::ui::runAbsorbingUserException([&] { self->FillSome(generation, 0); });
    });
}

bool CLensLibraryPage::IsFilling() const noexcept { return m_nNext < m_pending.size(); }

// Returns the full path of the first selected library, or an empty string when nothing is
// selected. If the file has vanished, it reloads the strip and returns the path of the entry
// selected in its place, so the caller carries on with that one.
std::string CLensLibraryPage::CheckedSelection() {
    // Completes a fill in progress so that the selection is read from a full strip.
    if (IsFilling()) LoadThumbnails(false, true);
    int first = -1, last = -1;
    if (!m_strip.GetSelectedRange(&first, &last)) return {};
    const std::string name = m_strip.GetItem(first)->name.toStdString();
    const std::string path = DirectoryOfSelection() + name;
    if (QFileInfo::exists(QString::fromStdString(path))) return path;
    showText(MISSING_TEXT);
    // Loaded whole, since the count and index taken next must refer to the finished list.
    LoadThumbnails(true, true);
    const int count = m_strip.GetCount();
    if (count == 0) {
        if (m_strip.widget()) m_strip.widget()->setEnabled(true);
        return {};
    }
    // Keeps the position where possible: if entry 5 of six was the missing one, five entries
    // remain and min(5, 4) selects the new last one.
    const int at = std::min(first, count - 1);
    m_strip.SelectAll(false);
    m_strip.GetItem(at)->selected = 1;
    return DirectoryOfSelection() + m_strip.GetItem(at)->name.toStdString();
}

// While a preview runs, the new library's box restarts the layout in the picture. Otherwise the
// box just decides whether Size can be used.
void CLensLibraryPage::OnStripSelected() {
    const std::string path = CheckedSelection();
    if (path.empty()) return;
    const BBOX box = storedBox(path);
    if (m_pLayout) {
        // The right and bottom edges are inclusive, so nearly one is added to cover the last
        // pixel: an edge at 0 becomes 0.9999999, and 99 becomes 100 after rounding to float. The
        // arguments run top, left, right, bottom.
        FLOAT_BBOX library(box.top, box.left, box.right + 0.9999999f, box.bottom + 0.9999999f);
        m_pLayout->beginLayout(currentPicture(), &library);
        endCommandIfEngineFailed();
        return;
    }
    // Equal edges count as a valid box, since both edges are inclusive; just a box with right
    // below left or bottom below top keeps Size off.
    if (QWidget* size = control(ID_SIZE)) size->setEnabled(box.right >= box.left && box.bottom >= box.top);
}

// Size is left out of the list because it serves as the Cancel button during a preview and must
// stay usable.
void CLensLibraryPage::EnablePageControls(bool on) {
    if (m_strip.widget()) m_strip.widget()->setEnabled(on);
    for (int id : {ID_DIRECTORIES, ID_BROWSE, ID_APPLY, ID_EXTRACT})
        if (QWidget* widget = control(id)) widget->setEnabled(on);
    // The loop has just enabled Extract unconditionally, so it is set again from whether the
    // picture has operation layers.
    if (on) {
        PICTURE* picture = currentPicture();
        if (QWidget* extract = control(ID_EXTRACT)) extract->setEnabled(picture && picture->viewOpLayerCount() != 0);
    }
}

// The same m_activeChild slot is passed when locking and unlocking, so it must not be changed in
// between. Without a main frame nothing is locked.
void CLensLibraryPage::LockFrame(bool lock) {
    app::frame::CMainFrame* frame = mainFrame();
    if (frame) frame->LockForLibraryPreview(lock, &m_activeChild);
}

// Checks the selection, picture and tool manager before changing any preview state, so these early
// returns have nothing to undo.
void CLensLibraryPage::EnterPreview() {
    if (QWidget* apply = control(ID_APPLY)) apply->setFocus();
    const std::string path = CheckedSelection();
    if (path.empty()) return;
    PICTURE* picture = currentPicture();
    TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
    if (!picture || !tools) return;
    EnablePageControls(false);
    LockFrame(true);
    // Created before the guarded block because LeavePreview returns at once without a layout, and
    // a failed entry relies on LeavePreview to unlock the frame and page.
    m_pLayout = std::make_unique<LAYOUT_OP>();
    the_previewing = this;
    const bool entered = platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        tools->pushTemporaryTool(m_pLayout.get());
        endCommandIfEngineFailed();
        // Set after the push has passed its status check, so LeavePreview pops the temporary tool
        // just when one was pushed.
        m_bPushed = true;
        const BBOX box = storedBox(path);
        FLOAT_BBOX library(box.top, box.left, box.right + 0.9999999f, box.bottom + 0.9999999f);
        m_pLayout->beginLayout(picture, &library);
        endCommandIfEngineFailed();
    });
    if (!entered) {
        // Mend: everything entering did is undone, the page usable again.
        LeavePreview();
        // The first exception was absorbed so that the cleanup could run; this new one ends the
        // command for the caller.
        throw platform::ui::UserException();
    }
    if (auto* size = controlAs<QPushButton>(ID_SIZE)) size->setText(platform::ui::loadString(STR_CANCEL));
}

// Shared by cancelling, applying, a failed entry and the destructor. A second call finds no layout
// and does nothing.
void CLensLibraryPage::LeavePreview() {
    if (!m_pLayout) return;
    platform::ui::runAbsorbingUserException([this] {
        ENGINE_ROUTINE;
        // A failed entry may leave an error on the status stack; it is cleared so that hiding the
        // layout and popping the tool begin with a clean status.
        if (statusFailed()) clearError();
        if (m_pLayout->isShown()) m_pLayout->showLayout(FALSE);
        if (statusFailed()) clearError();
        TOOL_MANAGER* tools = theSession ? theSession->viewToolManager() : nullptr;
        if (m_bPushed && tools) tools->popTemporaryTool();
        m_bPushed = false;
        endCommandIfEngineFailed();
    });
    // The layout is destroyed after the pop, since the tool manager held its raw pointer. From
    // here on the steps run even if the block above failed, so the frame and the controls are
    // released in any case.
    m_pLayout.reset();
    if (the_previewing == this) the_previewing = nullptr;
    LockFrame(false);
    if (app::frame::CMainFrame* frame = mainFrame()) frame->update();
    if (auto* size = controlAs<QPushButton>(ID_SIZE)) size->setText(platform::ui::loadString(STR_SIZE));
    EnablePageControls(true);
}

void CLensLibraryPage::OnSize() {
    if (m_pLayout) LeavePreview();
    else EnterPreview();
}

// Places the selected library into the current picture. The steps that can stop it, including the
// text panel, come before softCommit, so cancelling leaves the picture unchanged.
void CLensLibraryPage::OnApply() {
    const std::string path = CheckedSelection();
    if (path.empty()) return;
    PICTURE* picture = currentPicture();
    OP_LIST_PLACEMENT placement{};
    FLOAT_POINT offset;
    float sx = 1.0f, sy = 1.0f;
    if (m_pLayout) {
        // Scale and offset must be read before LeavePreview, which destroys the layout that holds
        // what the user set.
        m_pLayout->computeScaleOffset(&sx, &sy, &offset);
        endCommandIfEngineFailed();
        LeavePreview();
    } else if (picture) {
        // Without a preview, a temporary layout computes the placement from the picture and the
        // library file.
        LAYOUT_OP layout;
        FLOAT_BBOX library;
        layout.viewScaleOffset(picture, path.c_str(), 0, &sx, &sy, &offset, &library);
        endCommandIfEngineFailed();
    }
    VL_PATH vl(path.c_str());
    TEXTINFO_LIST* texts = nullptr;
    if (SEARCH_TEXT_OP* search = SEARCH_TEXT_OP::instance()) search->findAllStrings(&vl, &texts);
    // Takes ownership at once, so the list is freed on each later exit, including an exception.
    // The raw pointer stays in use for reading.
    std::unique_ptr<TEXTINFO_LIST> owned_texts(texts);
    endCommandIfEngineFailed();
    if (texts) {
        CReplaceTextPanel panel(this);
        panel.PrepareTextList(texts);
        // Cancelling here drops the import, but a preview that was running has already been closed
        // above.
        if (panel.DoModal() == platform::ui::ID_CANCEL) return;
    }
    if (!picture) return;
    SEARCH_SRC_OP sources_op;
    SOURCE_INFO_LIST* sources = nullptr;
    sources_op.getSrcInfoFromOpListFile(&vl, &sources);
    std::unique_ptr<SOURCE_INFO_LIST> owned_sources(sources);
    endCommandIfEngineFailed();
    if (sources) {
        sources_op.fitSrcBoxes(sources, TRUE);
        endCommandIfEngineFailed();
    }
    // The cast drops the fraction towards zero: 12.7 becomes 12 and -12.7 becomes -12.
    placement.x_offset = static_cast<std::int32_t>(offset.x);
    placement.y_offset = static_cast<std::int32_t>(offset.y);
    placement.x_scale = sx;
    placement.y_scale = sy;
    // Built after the panel has closed, from record pointers that belong to texts; owned_texts
    // keeps them valid until the import has returned. Null records are skipped.
    TEXT_RECORD_LIST records;
    if (texts)
        for (std::int32_t i = 0; i < texts->viewCount(); ++i)
            if (const std::uint8_t* record = texts->viewRecordAt(i)) records.addView(record);
    // One undo step, as every editing operation begins.
    picture->softCommit();
    endCommandIfEngineFailed();
    picture->importOpListFile(&vl, &placement, texts ? &records : nullptr, sources);
    endCommandIfEngineFailed();
}

// Writes the current picture's operations to a library file, then brings the strip into line:
// another directory is switched to, while in the shown directory just the one entry is replaced.
void CLensLibraryPage::OnExtract() {
    PICTURE* picture = currentPicture();
    if (!picture) return;
    const std::string directory = DirectoryOfSelection();
    bool compressed = true;
    std::string path;
    // When set, m_saveAsker takes the place of the file dialog and supplies both the path and the
    // compression choice. An empty path ends the command.
    if (m_saveAsker) {
        path = m_saveAsker(directory, &compressed);
    } else {
        const QString kmd = QString::fromUtf8(platform::ui::findString(167)).section(QLatin1Char('|'), 0, 0) +
                            QStringLiteral(" (*.kmd)");
        const QString opl = QString::fromUtf8(platform::ui::findString(143)).section(QLatin1Char('|'), 0, 0) +
                            QStringLiteral(" (*.opl)");
        QString chosen_filter = kmd;
        QFileDialog dialog(this, QString(), QString::fromStdString(directory), kmd + QStringLiteral(";;") + opl);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("kmd"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        path = dialog.selectedFiles().front().toStdString();
        chosen_filter = dialog.selectedNameFilter();
        // Compression follows the chosen filter, not the suffix of the typed name.
        compressed = chosen_filter == kmd;
    }
    if (path.empty()) return;
    VL_PATH vl(path.c_str());
    // The mode is carried by the path object, so it has to be set before the export uses it.
    if (compressed) vl.setCompressionMode(2);
    picture->exportOpListFile(&vl);
    endCommandIfEngineFailed();
    const QFileInfo saved(QString::fromStdString(path));
    // Cleaning both paths removes the trailing slash that DirectoryOfSelection adds, so
    // "/libs/Warm/" and "/libs/Warm" compare equal.
    const QString saved_dir = QDir::cleanPath(saved.absolutePath());
    const QString selection_dir = QDir::cleanPath(QString::fromStdString(directory));
    if (saved_dir.compare(selection_dir, Qt::CaseInsensitive) != 0) {
        // Decided: the rebuilt list shows that folder when it lies in the
        // page's folder, else "[.]".
        FillDirectoryList();
        const QString root = QDir::cleanPath(QString::fromStdString(m_folder));
        auto* combo = controlAs<QComboBox>(ID_DIRECTORIES);
        // Matches direct subfolders: for a file saved in "/libs/Warm", the parent "/libs" equals
        // the root and "[Warm]" is looked up. A deeper or unrelated folder leaves "[.]" selected.
        if (combo && QFileInfo(saved_dir).absolutePath() == root) {
            const int at = combo->findText(QLatin1Char('[') + QFileInfo(saved_dir).fileName() + QLatin1Char(']'));
            combo->setCurrentIndex(at >= 0 ? at : 0);
        }
        // Reloads without force because FillDirectoryList has reset m_nCurrentDirectory to -1.
        LoadThumbnails(false);
        return;
    }
    const std::string name = saved.fileName().toStdString();
    // Pending files are read first; otherwise a later turn could add the saved name again beside
    // the entry added below.
    if (IsFilling()) LoadThumbnails(false, true);
    // Overwriting an existing library would otherwise leave its old thumbnail next to the new one.
    m_strip.RemoveItemByName(name.c_str());
    OP_LIST_FILE file(&vl);
    file.openChecked(TRUE);
    PIX_STORE* thumbnail = nullptr;
    if (!statusFailed()) file.viewThumbNail(&thumbnail);
    endCommandIfEngineFailed();
    if (thumbnail) {
        m_strip.AddPicture(thumbnail, name.c_str(), 0, -1, true, 0);
        file.close(TRUE);
        endCommandIfEngineFailed();
        return;
    }
    // Reached when the file opened without an error but holds no thumbnail. It is closed before
    // the message is shown and the file is deleted.
    file.close(TRUE);
    endCommandIfEngineFailed();
    showText(EMPTY_TEXT);
    QFile::remove(QString::fromStdString(path));
}

void CLensLibraryPage::OnBrowse() {
    const QString chosen = QFileDialog::getExistingDirectory(this, platform::ui::loadString(5291),
                                                             QString::fromStdString(m_folder));
    // The dialog returns an empty string when it is cancelled.
    if (chosen.isEmpty()) return;
    const std::string folder = withSlash(chosen.toStdString());
    // Both sides get a trailing slash, so "/libs" and "/libs/" count as the same folder and cause
    // no reload.
    if (folder == withSlash(m_folder)) return;
    SetFolder(folder);
}

// Handles a thumbnail dropped on the bin, where first is its index in the strip. Drops from other
// controls or without an item are ignored.
void CLensLibraryPage::OnBinDrop(int source_id, int first, bool has_item) {
    if (source_id != ID_STRIP || !has_item) return;
    app::controls::CThumbnailBitmap* item = m_strip.GetItem(first);
    if (!item) return;
    const QString path = QString::fromStdString(DirectoryOfSelection()) + item->name;
    // The bin is the desktop's trash here; without one the file stays.
    if (!QFile::moveToTrash(path)) {
        showText(NO_TRASH_TEXT);
        return;
    }
    // The entry goes after the file has been moved, so a failed move leaves strip and folder in
    // agreement.
    m_strip.RemoveItem(first);
    const int count = m_strip.GetCount();
    if (count > 0) {
        m_strip.SelectAll(false);
        // Selects the entry that moved into the gap, or the new last one: dropping index 3 of four
        // leaves three, and min(3, 2) gives 2.
        m_strip.GetItem(std::min(first, count - 1))->selected = 1;
    }
    update();
}

// Returns true when the key was used. Keys are taken just while a preview runs: Escape cancels it,
// and Return applies the library even though the Apply button is disabled then.
bool CLensLibraryPage::ViewKey(int key_code) {
    if (!m_pLayout) return false;
    if (key_code == platform::ui::VK_ESCAPE) {
        platform::ui::runAbsorbingUserException([this] { LeavePreview(); });
        return true;
    }
    if (key_code == platform::ui::VK_RETURN) {
        platform::ui::runAbsorbingUserException([this] { OnApply(); });
        return true;
    }
    return false;
}

}  // namespace app::dialogs::libraries
