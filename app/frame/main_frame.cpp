// CMainFrame: creation, routing, command states, child frames and closing.
#include "app/frame/main_frame.h"
#include "app/frame/main_toolbar.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include "app/frame/child_frame.h"
#include "app/dialogs/libraries/texture_page.h"
#include "app/document/picture_doc.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "platform/ui/message_map.h"
#include "engine/model/picture/picture.h"
#include "app/shell/message_services.h"
#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/session.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// The menu items that carry bitmaps (the same one checked and unchecked,
// except Undo's pair: the checked one is not shown by the toolkit).
struct ItemBitmap {
    int command;
    int bitmap;
};
constexpr ItemBitmap ITEM_BITMAPS[] = {
    {34778, 6441}, {57635, 6442}, {57634, 6443}, {57637, 6444}, {33776, 6445}, {32925, 6450}, {57643, 6456},
};

constexpr int ALWAYS_ENABLED[] = {1014, 1015, 1016, 34778, 34784, 34785, 33855, 33856};
constexpr int NEED_PICTURE[] = {CMD_SAVE, CMD_SAVE_AS, CMD_PAGE_SETUP, CMD_PRINT, CMD_PRINT_PREVIEW, CMD_FULL_SCREEN};

constexpr const char* APPS = "Apps";

}  // namespace

CMainFrame::CMainFrame(SESSION* session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    router_.setMainFrame(this);
    addCommands();
    addLensCommands();
    addKeyframeHandlers();
    addAnimationHandlers();
}

CMainFrame::~CMainFrame() {
    ClearAnimationFrames();
    // A Texture page still held goes before the session's objects.
    if (auto* page = app::dialogs::libraries::theTexturePage; page && page->parent() == this) delete page;
    if (session_) session_->setFrameReceiver(nullptr);
    destroyKeyframes();
    removePlugInHost();
    // Child frames go first: their views reach documents and the session.
    destroying_ = true;
    deleteChildFrames();
    router_.setActiveView(nullptr);
    router_.setActiveDocument(nullptr);
    router_.setActiveChildFrame(nullptr);
    if (created_ && session_) {
        SRC_PICTURE::saveSlotsToProfile();
        if (statusFailed()) {
            try {
                endCommandIfEngineFailed();
            } catch (const platform::ui::UserException&) {
            }
        }
    }
}

bool CMainFrame::create(int menu_id) {
    registerFrameResources();
    installPlugInHost();
    if (!loadMenu(menu_id)) return false;

    mdi_area_ = new QMdiArea(this);
    mdi_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_area_);
    QObject::connect(mdi_area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { activateSubWindow(); });

    auto* main_bar = new CMainToolBar(this);
    addToolBar(main_bar);
    tool_bar_ = main_bar;
    tool_bar_->setObjectName(QStringLiteral("mainToolBar"));
    platform::ui::setControlId(tool_bar_, ID_TOOLBAR);
    tool_bar_->setAllowedAreas(Qt::AllToolBarAreas);
    if (!main_bar->CreateBar(this, true)) return false;
    setZoomDisplayRefresh([main_bar] { main_bar->SelectZoomOfActiveView(); });

    status_bar_ = new QStatusBar(this);
    platform::ui::setControlId(status_bar_, ID_STATUS_BAR);
    const struct {
        int id;
        const char* text;
    } panes[] = {{ID_PANE_CAPS, "CAP"}, {ID_PANE_NUM, "NUM"}, {ID_PANE_SCROLL, "SCRL"}};
    for (const auto& pane : panes) {
        auto* label = new QLabel(QString::fromLatin1(pane.text), status_bar_);
        platform::ui::setControlId(label, pane.id);
        status_bar_->addPermanentWidget(label);
    }
    setStatusBar(status_bar_);

    if (session_) {
        SRC_PICTURE::loadSlotsFromProfile();
        if (statusFailed()) {
            try {
                endCommandIfEngineFailed();
            } catch (const platform::ui::UserException&) {
            }
            return false;
        }
    }
    created_ = true;
    return true;
}

bool CMainFrame::loadMenu(int id) {
    const platform::ui::MenuResource* menu = platform::ui::findMenu(id);
    if (!menu) return false;
    auto* bar = new QMenuBar(this);
    platform::ui::buildMenuBar(bar, *menu, router_);
    for (const ItemBitmap& entry : ITEM_BITMAPS) {
        QAction* action = platform::ui::findMenuAction(bar, entry.command);
        const QPixmap pixmap = platform::ui::loadBitmap(entry.bitmap);
        if (action && !pixmap.isNull()) action->setIcon(QIcon(pixmap));
    }
    setMenuBar(bar);  // the menu before goes
    bar->show();
    menu_id_ = id;
    // The shortcuts and the title go with the menu.
    for (QShortcut* shortcut : shortcuts_) delete shortcut;
    shortcuts_.clear();
    if (const platform::ui::AcceleratorTable* table = platform::ui::findAccelerators(id)) {
        shortcuts_ = platform::ui::installAccelerators(this, *table, router_);
    }
    setWindowTitle(platform::ui::loadString(id == MENU_EDITOR ? STR_EDITOR_TITLE : STR_FRAME_TITLE));
    watchDocumentsMenu();
    watchPlugInMenu();
    UpdatePlugInMenu();
    return true;
}

void CMainFrame::addCommands() {
    addCommand(CMD_TOOLBAR, [this] {
        if (tool_bar_) tool_bar_->setVisible(!tool_bar_->isVisibleTo(this));
    });
    addUpdate(CMD_TOOLBAR, [this](platform::ui::CommandState& state) {
        state.enable(tool_bar_ != nullptr);
        state.setCheck(tool_bar_ && tool_bar_->isVisibleTo(this));
    });
    addCommand(CMD_STATUS_BAR, [this] {
        if (status_bar_) status_bar_->setVisible(!status_bar_->isVisibleTo(this));
    });
    addUpdate(CMD_STATUS_BAR, [this](platform::ui::CommandState& state) {
        state.enable(status_bar_ != nullptr);
        state.setCheck(status_bar_ && status_bar_->isVisibleTo(this));
    });
    addCommand(CMD_FULL_SCREEN, [this] { toggleFullScreen(); });
    addCommand(CMD_EXIT_TO_GALLERY, [this] { close(); });
    for (const int id : NEED_PICTURE) {
        addUpdate(id, [this](platform::ui::CommandState& state) { state.enable(hasCurrentPicture()); });
    }
    for (const int id : ALWAYS_ENABLED) {
        addUpdate(id, [](platform::ui::CommandState& state) { state.enable(true); });
    }
    addPaletteCommands();
}

bool CMainFrame::hasCurrentPicture() const {
    if (!session_) return false;
    PICTURE* picture = nullptr;
    session_->viewCurrentPicture(&picture);
    return picture != nullptr;
}

CChildFrame* CMainFrame::openChildFrame(platform::ui::Document& document) {
    if (!mdi_area_) return nullptr;
    leaveFullScreen(nullptr);
    platform::ui::View* view = view_factory_ ? view_factory_(document) : nullptr;
    if (view && view->document() != &document) view->setDocument(&document);
    auto* child = new CChildFrame(this, &document, view);
    // Closed in animation-library mode: a keyframe edit is kept (1145).
    child->setCloseRequested([this](CChildFrame*) { platform::ui::sendMessage(this, 1145); });
    // Ctrl+W is File Close of the editor's table (with its save question),
    // not the window system menu's own Close.
    if (QMenu* system = child->systemMenu()) {
        for (QAction* action : system->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_W))) > 0)
                action->setShortcuts(keys);
        }
    }
    mdi_area_->addSubWindow(child);
    child->show();
    mdi_area_->setActiveSubWindow(child);
    activateSubWindow();
    return child;
}

CChildFrame* CMainFrame::activeChildFrame() const {
    if (!mdi_area_) return nullptr;
    QMdiSubWindow* window = mdi_area_->activeSubWindow();
    if (!window) window = mdi_area_->currentSubWindow();
    return dynamic_cast<CChildFrame*>(window);
}

std::vector<CChildFrame*> CMainFrame::childFrames() const {
    std::vector<CChildFrame*> frames;
    if (!mdi_area_) return frames;
    for (QMdiSubWindow* window : mdi_area_->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* child = dynamic_cast<CChildFrame*>(window)) frames.push_back(child);
    }
    return frames;
}

void CMainFrame::activateSubWindow() {
    CChildFrame* child = activeChildFrame();
    router_.setActiveChildFrame(child);
    router_.setActiveView(child ? child->view() : nullptr);
    router_.setActiveDocument(child ? child->document() : nullptr);
    if (child && child->document()) DocumentActivated(child->document());
    updatePatternPage();
    if (zoom_display_refresh_) zoom_display_refresh_();
    // A shown Operation List lists the picture now current.
    listActivePicture(true);
    optionPaneHolder()->pictureChanged();
}

void CMainFrame::listActivePicture(bool always) {
    if (!op_list_ || !op_list_->isVisible()) return;
    CChildFrame* child = activeChildFrame();
    auto* picture_doc = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
    PICTURE* picture = picture_doc ? picture_doc->viewPicture() : nullptr;
    // Every edit of a picture takes its undo checkpoint first, and every
    // undo or redo that replaces the tree unloads the objects the items
    // point to: the list is read again when either count moved. A gesture
    // of an edit window (a drag, a construction) changes the tree after
    // its checkpoint up to its end: a listing taken meanwhile is read again
    // on the next pass.
    const std::int32_t edits = picture ? picture->soft_commits : 0;
    const std::uint64_t unloads = picture ? picture->viewUnloadCount() : 0;
    // A tree emptied meanwhile (the lever) is filled again.
    const bool emptied = picture && op_list_->tree()->itemCount() == 0;
    if (!always && !emptied && listing_settled_ && picture == listed_picture_ && edits == listed_edits_ &&
        unloads == listed_unloads_)
        return;
    BRED* editing = nullptr;
    if (session_) session_->viewCurrentBred(&editing);
    listed_picture_ = picture;
    listed_edits_ = edits;
    listed_unloads_ = unloads;
    listing_settled_ = !(picture && editing && editing->viewPicture() == picture && editing->op_in_progress);
    // A collapsed palette lists nothing; the lens editor fills the tree from
    // the session's current picture.
    if (op_list_->leverState() == 1) return;
    PICTURE* current = nullptr;
    if (session_) session_->viewCurrentPicture(&current);
    platform::ui::runAbsorbingUserException([&] {
        if (picture && picture == current)
            app::lenses::CLensEditor::instance().FillOperationTree(false);
        else
            op_list_->ClearTree();
    });
}

void CMainFrame::writePlacement() {
    if (!profile_) return;
    // The placement as the window system kept it: its record length, flags,
    // show state (1 normal, 2 minimized, 3 maximized), the minimized and
    // maximized positions (none: -1) and the normal rectangle.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int show = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    const struct {
        const char* key;
        int value;
    } values[] = {
        {"WPLength", 44},
        {"WPFlags", 0},
        {"WPShowCmd", show},
        {"WPptMinPositionX", -1},
        {"WPptMinPositionY", -1},
        {"WPptMaxPositionX", -1},
        {"WPptMaxPositionY", -1},
        {"WPrcNormalPositionT", normal.top()},
        {"WPrcNormalPositionB", normal.top() + normal.height()},
        {"WPrcNormalPositionL", normal.left()},
        {"WPrcNormalPositionR", normal.left() + normal.width()},
    };
    for (const auto& entry : values) profile_->writeInt(APPS, entry.key, entry.value);
}

void CMainFrame::closeWithoutQuestions() {
    ask_before_closing_ = false;
    close();
    ask_before_closing_ = true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Every modified document asks whether to save its changes first; a
    // Cancel (or a save that failed) keeps the program, its windows and
    // their documents as they were.
    if (ask_before_closing_ && documents_ && !documents_->saveAllModified()) {
        event->ignore();
        return;
    }
    writePlacement();
    recordPaletteState();
    // The program's own clipboard content needs the program: it goes with it.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QMimeData* data = clipboard->mimeData();
        if (data && data->hasFormat(QString::fromLatin1(CLIPBOARD_OWN_MIME_TYPE))) clipboard->clear();
    }
    if (close_hook_) close_hook_();
    // The windows and their documents close with the frame: the windows
    // first, since their views reach their documents when they go.
    deleteChildFrames();
    if (documents_) documents_->closeAll(true);
    QMainWindow::closeEvent(event);
}

void CMainFrame::deleteChildFrames() {
    if (!mdi_area_) return;
    // Also those closed whose deferred deletion has not come yet: they are
    // no longer listed, but they reach the frame and their documents when
    // they go.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* window : mdi_area_->findChildren<QMdiSubWindow*>()) windows.append(window);
    for (const QPointer<QMdiSubWindow>& window : windows) delete window.data();
}

}  // namespace app::frame
