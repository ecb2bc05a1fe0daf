// CMainFrame: the palettes, the Window menu and the document lists behind its
// "&Documents" submenu.
#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/dialogs/windows_dlg.h"
#include "app/document/picture_doc.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"

#include <QPointer>

#include "app/dialogs/libraries/texture_page.h"
#include "app/lenses/op_mask_dlg.h"
#include "app/lenses/pattern_page.h"
#include "engine/model/session/session.h"
#include "app/application/vitrel_app.h"
#include "app/lenses/pattern_page.h"
#include "app/palettes/densitometer_dlg.h"
#include "app/palettes/tools_palette.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "platform/ui/documents.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

// Connects the frame's palette windows, library sheet, tool messages and document submenu to menu
// commands. addPaletteCommands registers the handlers: update handlers set an item's state from
// the windows as they are now, while command handlers make, show or hide those windows. Palettes
// are held in weak pointers indexed by kind and made on first need, so code that merely looks one
// up has to accept null. Opened, activated, renamed and closed documents feed document_lists_,
// from which the submenu is refreshed just before the Window popup opens. A picked item's id is
// then turned back into a document, so item positions, ids and list entries must stay in step.
constexpr int CMD_TOOLS = 33019;
constexpr int CMD_OPERATION_LIST = 33020;
constexpr int CMD_COLORS = 33021;
constexpr int CMD_BRUSHES = 33022;
constexpr int CMD_DENSITOMETER = 33023;
constexpr int CMD_LOCATOR = 33025;
constexpr int CMD_TEXTURES = 33026;
constexpr int CMD_SHOW_PALETTES = 33028;
constexpr int CMD_OPTIONS = 33034;
constexpr int CMD_KEYFRAMES = 33791;
constexpr int CMD_PATTERN = 33801;
constexpr int CMD_OPERATION_MASK = 33802;
constexpr int CMD_NEW_MASK_LIBRARY = 33800;
constexpr int CMD_LENS_LIBRARY = 33803;
constexpr int CMD_ANIMATION_LIBRARY = 33804;

constexpr int WM_USER_BASE = 1024;
// Works out to 1024 + 100 = 1124; the senders must use the same number, since the message table is
// keyed by it.
constexpr int MSG_SELECT_TOOL = WM_USER_BASE + 100;
// Messages of effect dialogs, library pages and the snapshot import dialog
// that reach the frame and change nothing here.
constexpr int QUIET_MESSAGES[] = {114, 116, 120, 149, 150, 151, 152, 153, 154, 155, 156, 164, 165};

constexpr int STR_WINDOWS = 5083;
// This text and the "&Documents" one are also search keys: OnDocumentsMenu finds the popups by
// comparing their full text, ampersand included. Changing either here without changing the menu
// would make picks from the submenu do nothing.
constexpr int STR_WINDOW_POPUP = 5305;
constexpr int STR_DOCUMENTS_POPUP = 5321;
constexpr int STR_SHOW_PALETTES = 5323;
constexpr int STR_HIDE_PALETTES = 5324;
constexpr platform::ui::StringEntry PALETTE_STRINGS[] = {
    {STR_WINDOWS, "&Windows..."},         {STR_WINDOW_POPUP, "&Window"},
    {STR_DOCUMENTS_POPUP, "&Documents"},  {STR_SHOW_PALETTES, "Show Palettes"},
    {STR_HIDE_PALETTES, "Hide &Palettes"},
};

// Where menu 359 keeps the "&Documents" submenu.
constexpr int WINDOW_POPUP_POSITION = 5;
// Both positions count from 0, so these are the sixth popup of the bar and the seventeenth action
// of that popup. Separators are actions too in a QMenu and count towards the position, so adding
// or removing one above the submenu shifts it.
constexpr int DOCUMENTS_ITEM_POSITION = 16;

// Bit values 2 and 128 within the stored palettes value; recordPaletteState leaves the other bits
// as they were.
constexpr std::int32_t PALETTES_OPERATION_LIST = 1 << 1;
constexpr std::int32_t PALETTES_KEYFRAMES = 1 << 7;

int indexOf(PaletteKind kind) { return static_cast<int>(kind); }

// A palette that was never made, or has been destroyed, counts as hidden, so callers may pass the
// result of paletteWindow unchecked.
bool isShown(const QWidget* window) { return window && window->isVisible(); }

// Windows that do not implement PaletteStateSaver are skipped, and so is null, because
// dynamic_cast gives null for both.
void saveStateOf(QWidget* window) {
    if (auto* saver = dynamic_cast<PaletteStateSaver*>(window)) saver->saveState();
}

// The popup of menu whose text is text; null when none.
QMenu* popupNamed(const QList<QAction*>& actions, const QString& text) {
    for (QAction* action : actions) {
        if (action->menu() && action->text() == text) return action->menu();
    }
    return nullptr;
}

// Builds the text from a position counted from 0: position 0 with the name "Cat" gives "&1 Cat".
// The single space after the number matters, because OnDocumentsMenu cuts the name out again at
// the first space.
std::string itemLabel(std::size_t position, const std::string& name) {
    // Appended piece by piece: gcc 12 warns falsely on "&" + std::string.
    std::string label(1, '&');
    label += std::to_string(position + 1);
    label += ' ';
    label += name;
    return label;
}

}  // namespace

// ----- Palette windows

void CMainFrame::setPaletteFactory(PaletteKind kind, PaletteFactory factory) {
    palette_factories_[indexOf(kind)] = std::move(factory);
}

QWidget* CMainFrame::paletteWindow(PaletteKind kind) const { return palettes_[indexOf(kind)].data(); }

// Replaces the pointer only: a window registered earlier for this kind is neither hidden nor
// deleted.
void CMainFrame::setPaletteWindow(PaletteKind kind, QWidget* window) { palettes_[indexOf(kind)] = window; }

// Returns the existing window or makes one with the registered factory, falling back to a
// CInertPalette when there is none. The entry is a QPointer, so it turns null when its window is
// destroyed and the next call makes a new one.
QWidget* CMainFrame::ensurePalette(PaletteKind kind) {
    QPointer<QWidget>& window = palettes_[indexOf(kind)];
    // The Locator is never made here; its result is null until setPaletteWindow has registered a
    // window, so callers still have to test for null.
    if (window || kind == PaletteKind::Locator) return window.data();
    const PaletteFactory& factory = palette_factories_[indexOf(kind)];
    window = factory ? factory(this) : new CInertPalette(kind, this);
    return window.data();
}

// Gives the holder set from outside if there is one, otherwise the frame's own, so the result is
// never null.
OptionPaneHolder* CMainFrame::optionPaneHolder() {
    return pane_holder_ ? pane_holder_ : static_cast<OptionPaneHolder*>(&own_pane_holder_);
}

void CMainFrame::setOperationListHooks(std::function<void(bool)> shown, std::function<void(bool)> refresh,
                                       std::function<void()> clear) {
    op_list_shown_ = std::move(shown);
    op_list_refresh_ = std::move(refresh);
    op_list_clear_ = std::move(clear);
}

void CMainFrame::enablePalettes(bool enable) {
    for (const QPointer<QWidget>& window : palettes_) {
        // Hidden palettes keep whatever enabled state they had; only those on screen are switched.
        if (isShown(window)) window->setEnabled(enable);
    }
}

// Shows a hidden window, hides a shown one (after letting it save its state).
void CMainFrame::togglePalette(PaletteKind kind) {
    QWidget* window = paletteWindow(kind);
    if (!window) {
        ensurePalette(kind);
        // The window is looked up again because ensurePalette may leave the entry null, as it does
        // for an unregistered Locator.
        if (QWidget* made = paletteWindow(kind)) made->show();
        return;
    }
    if (window->isVisible()) {
        // The state is saved while the window is still visible, before hide changes what the saver
        // could read from it.
        saveStateOf(window);
        window->hide();
    } else {
        window->show();
    }
}

// Works like togglePalette but also tells the op_list_shown_ hook about the change: after the
// window has been hidden, and before an existing window is shown again.
void CMainFrame::toggleOperationList() {
    QWidget* window = paletteWindow(PaletteKind::OperationList);
    if (!window) {
        ensurePalette(PaletteKind::OperationList);
        if (QWidget* made = paletteWindow(PaletteKind::OperationList)) made->show();
        return;
    }
    if (window->isVisible()) {
        saveStateOf(window);
        window->hide();
        if (op_list_shown_) op_list_shown_(false);
    } else {
        if (op_list_shown_) op_list_shown_(true);
        window->show();
    }
}

namespace {
constexpr int PATTERN_FILL_COMMAND = 32947;  // Effects > Fill > Pattern Fill...
}  // namespace

// The Pattern page lives in the library sheet as its page 4, made on first
// use; its Fill runs Effects > Fill > Pattern Fill... on the active picture,
// a pattern placed as a lens marks and selects the selection tool.
app::lenses::CPatternPage* CMainFrame::patternPage() const {
    return static_cast<app::lenses::CPatternPage*>(pattern_page_.data());
}

void CMainFrame::showPatternPage() {
    // Without a session the page cannot be made: the sheet only turns.
    if (!theSession) return showLibraryPage(LIBRARY_PAGE_PATTERNS);
    QWidget* sheet = ensurePalette(PaletteKind::LibrarySheet);
    if (!sheet) return;
    if (!pattern_page_) {
        // The page is a child of the sheet, and pattern_page_ only observes it. When the sheet is
        // destroyed the pointer turns null, and the next call builds a new page and sets its
        // callbacks again.
        auto* page = new app::lenses::CPatternPage(sheet);
        pattern_page_ = page;
        // Plain widget flags embed the page inside the sheet instead of giving it a window of its
        // own. Changing the flags also hides a widget in Qt, which is why showModeless has to come
        // later.
        page->setWindowFlags(Qt::Widget);
        page->move(0, 0);
        // Grows the sheet where the page is larger and never shrinks it: a sheet of 300 x 400 with
        // a page of 350 x 380 becomes 350 x 400.
        sheet->resize(sheet->size().expandedTo(page->size()));
        page->SetFillCommand([this] { router().route(PATTERN_FILL_COMMAND); });
        page->SetActiveViewQuery([this] { return activeChildFrame() != nullptr; });
        page->SetToolSelector([this](int code) {
            // The Tools palette, if it exists, is told first so that its marked tool agrees with
            // the selection. The selection itself then goes to the tool_selector_ hook, or to the
            // session's tool manager only when no hook is set.
            if (auto* tools = dynamic_cast<CToolsPaletteDlg*>(paletteWindow(PaletteKind::Tools)))
                tools->SelectTool(code);
            if (tool_selector_) {
                tool_selector_(code);
            } else if (TOOL_MANAGER* manager = session_ ? session_->viewToolManager() : nullptr) {
                manager->selectTool(code);
            }
        });
    }
    // The sheet turns to the page unless the page is the one shown.
    app::lenses::CPatternPage* page = patternPage();
    const bool shown = sheet->isVisible() && page->isVisible();
    if (!shown) {
        if (auto* pages = dynamic_cast<LibraryPages*>(sheet)) pages->setActivePage(LIBRARY_PAGE_PATTERNS);
    }
    page->showModeless();
    if (!sheet->isVisible()) sheet->show();
    sheet->raise();
}

// Does nothing while the page is unmade or hidden. User exceptions are absorbed because
// DocumentClosed runs this from the event loop, where no command is around to catch them.
void CMainFrame::updatePatternPage() {
    if (app::lenses::CPatternPage* page = patternPage(); page && page->isVisible())
        platform::ui::runAbsorbingUserException([page] { page->UpdateButtons(); });
}

void CMainFrame::showLibraryPage(int page) {
    QWidget* sheet = ensurePalette(PaletteKind::LibrarySheet);
    if (!sheet) return;
    if (!sheet->isVisible()) sheet->show();
    // A sheet that does not implement LibraryPages is still shown, but no page is turned.
    if (auto* pages = dynamic_cast<LibraryPages*>(sheet)) pages->setActivePage(page);
    // Another page turned to: the Pattern page makes room for it.
    if (page != LIBRARY_PAGE_PATTERNS && pattern_page_) pattern_page_->hide();
}

// Hides the operation list and the keyframe window if either is shown, remembering which;
// otherwise brings back the remembered ones. With only the list shown, the first call stores true
// and false and hides the list, and the second shows the list alone.
void CMainFrame::ShowHidePalettes() {
    QWidget* list = paletteWindow(PaletteKind::OperationList);
    QWidget* keyframes = paletteWindow(PaletteKind::KeyframeEdit);
    if (isShown(list) || isShown(keyframes)) {
        // Both flags are taken before anything is hidden, since the toggles below change what
        // isShown reports. They are not cleared on the way back, so the memory lasts until the
        // next hiding.
        memory_op_list_ = isShown(list);
        memory_keyframes_ = isShown(keyframes);
        if (memory_op_list_) toggleOperationList();
        if (memory_keyframes_) togglePalette(PaletteKind::KeyframeEdit);
        return;
    }
    if (memory_op_list_) toggleOperationList();
    if (memory_keyframes_) togglePalette(PaletteKind::KeyframeEdit);
}

// Sets the operation list, keyframe window and active child frame to suit animation_library_mode_.
// In that mode the keyframe window is made if needed and the child frame is hidden with closing
// disabled; outside it the reverse holds. With show false only the two palettes are hidden, and
// the child frame is left alone.
void CMainFrame::ShowPalettesForMode(bool show) {
    QWidget* keyframes = paletteWindow(PaletteKind::KeyframeEdit);
    if (show) {
        if (op_list_shown_) op_list_shown_(true);
        // Only an existing list is shown here; unlike the keyframe window below, it is not made on
        // demand.
        if (QWidget* list = paletteWindow(PaletteKind::OperationList)) list->show();
        if (animation_library_mode_) {
            if (QWidget* made = ensurePalette(PaletteKind::KeyframeEdit)) made->show();
        } else if (keyframes) {
            keyframes->hide();
        }
        if (CChildFrame* child = activeChildFrame()) {
            child->setVisible(!animation_library_mode_);
            child->enableClose(!animation_library_mode_);
        }
        if (op_list_refresh_) op_list_refresh_(!animation_library_mode_);
        return;
    }
    if (QWidget* list = paletteWindow(PaletteKind::OperationList)) {
        saveStateOf(list);
        list->hide();
    }
    if (op_list_shown_) op_list_shown_(false);
    if (keyframes) keyframes->hide();
}

// Writes the visibility of the two palettes into the stored value and lets them save their own
// state. With a stored 129, the list shown and the keyframe window hidden, 129 becomes 131 and
// then 3: bit 2 is set, bit 128 cleared and bit 1 kept.
void CMainFrame::recordPaletteState() {
    QWidget* list = paletteWindow(PaletteKind::OperationList);
    QWidget* keyframes = paletteWindow(PaletteKind::KeyframeEdit);
    std::int32_t value = palettes_value_ ? *palettes_value_ : 0;
    if (isShown(list)) value |= PALETTES_OPERATION_LIST;
    else value &= ~PALETTES_OPERATION_LIST;
    value &= ~PALETTES_KEYFRAMES;
    // The list saves its state even while hidden, whereas the keyframe window does so only when
    // shown. Both happen even if there is no stored value to update.
    if (list) saveStateOf(list);
    if (isShown(keyframes)) {
        value |= PALETTES_KEYFRAMES;
        saveStateOf(keyframes);
    }
    if (palettes_value_) *palettes_value_ = value;
}

// ----- Tool selection from the Tools palette

std::intptr_t CMainFrame::selectToolMessage(std::intptr_t code, std::intptr_t open_pane) {
    OptionPaneHolder* holder = optionPaneHolder();
    // The holder's flag is first brought in line with the real window, which may have been closed
    // without the holder being told.
    holder->setPaneShown(isShown(holder->paneWindow()));
    auto tool_code = static_cast<std::int32_t>(code);
    if (open_pane != 0) {
        holder->setPaneShown(true);
        tool_code += TOOL_CODE_EXTRA;
    }
    if (tool_selector_) {
        tool_selector_(tool_code);
    } else if (TOOL_MANAGER* tools = session_ ? session_->viewToolManager() : nullptr) {
        tools->selectTool(tool_code);
    }
    if (statusFailed()) {
        try {
            // Ends the failed command; the user exception it may throw is stopped here so that it
            // does not pass out of the message handler. The zoom display is not refreshed after a
            // failure.
            endCommandIfEngineFailed();
        } catch (const platform::ui::UserException&) {
        }
        return 1;
    }
    if (open_pane != 0 && zoom_display_refresh_) zoom_display_refresh_();
    return 1;
}

// ----- Commands

void CMainFrame::addPaletteCommands() {
    platform::ui::addStrings(PALETTE_STRINGS);
    using platform::ui::CommandState;
    const auto checkShown = [this](PaletteKind kind) {
        // The kind is captured rather than the window, so the handler looks the window up at each
        // update and follows a palette that is made or destroyed later.
        return [this, kind](CommandState& state) {
            state.enable(true);
            state.setCheck(isShown(paletteWindow(kind)));
        };
    };
    addCommand(CMD_TOOLS, [this] { togglePalette(PaletteKind::Tools); });
    addUpdate(CMD_TOOLS, checkShown(PaletteKind::Tools));
    addCommand(CMD_OPERATION_LIST, [this] { toggleOperationList(); });
    addUpdate(CMD_OPERATION_LIST, checkShown(PaletteKind::OperationList));
    addCommand(CMD_COLORS, [this] { togglePalette(PaletteKind::Colors); });
    addUpdate(CMD_COLORS, checkShown(PaletteKind::Colors));
    addCommand(CMD_BRUSHES, [this] { togglePalette(PaletteKind::Brushes); });
    addUpdate(CMD_BRUSHES, checkShown(PaletteKind::Brushes));
    addCommand(CMD_OPTIONS, [this] {
        OptionPaneHolder* holder = optionPaneHolder();
        if (holder->isPaneShown()) {
            holder->destroyPane();
            holder->setPaneShown(false);
        } else {
            holder->setPaneShown(true);
        }
    });
    addUpdate(CMD_OPTIONS, [this](CommandState& state) {
        OptionPaneHolder* holder = optionPaneHolder();
        // Syncing the flag here keeps the command above correct as well, since that decides
        // between opening and destroying the pane by the flag alone.
        holder->setPaneShown(isShown(holder->paneWindow()));
        state.enable(true);
        state.setCheck(holder->isPaneShown());
    });
    addCommand(CMD_KEYFRAMES, [this] { togglePalette(PaletteKind::KeyframeEdit); });
    addUpdate(CMD_KEYFRAMES, [this](CommandState& state) {
        state.enable(animation_library_mode_);
        // Outside animation library mode the item is disabled and its tick is left as it was.
        if (animation_library_mode_) state.setCheck(isShown(paletteWindow(PaletteKind::KeyframeEdit)));
    });
    addCommand(CMD_ANIMATION_LIBRARY, [this] { showLibraryPage(LIBRARY_PAGE_ANIMATIONS); });
    addCommand(CMD_LENS_LIBRARY, [this] { showLibraryPage(LIBRARY_PAGE_LENSES); });
    addCommand(CMD_PATTERN, [this] { showPatternPage(); });
    addCommand(CMD_TEXTURES, [this] {
        showLibraryPage(LIBRARY_PAGE_TEXTURES);
        if (session_) session_->broadcastChange(change_code("FRCc"));
        if (statusFailed()) endCommandIfEngineFailed();
    });
    addCommand(CMD_OPERATION_MASK, [this] { app::lenses::COpMaskDlg::open(this); });
    addCommand(CMD_NEW_MASK_LIBRARY, [] { app::lenses::COpMaskDlg::NewMaskLibrary(); });
    for (const int id : {CMD_ANIMATION_LIBRARY, CMD_LENS_LIBRARY, CMD_PATTERN, CMD_TEXTURES, CMD_OPERATION_MASK,
                         CMD_NEW_MASK_LIBRARY}) {
        addUpdate(id, [](CommandState& state) { state.enable(true); });
    }
    addCommand(CMD_SHOW_PALETTES, [this] { ShowHidePalettes(); });
    addUpdate(CMD_SHOW_PALETTES, [this](CommandState& state) {
        if (isShown(paletteWindow(PaletteKind::OperationList)) || isShown(paletteWindow(PaletteKind::KeyframeEdit))) {
            state.setText(platform::ui::loadString(STR_HIDE_PALETTES).toStdString());
            state.enable(true);
        } else {
            state.setText(platform::ui::loadString(STR_SHOW_PALETTES).toStdString());
            // With both palettes hidden, the item is available only if ShowHidePalettes has
            // something remembered to bring back.
            state.enable(!paletteMemoryEmpty());
        }
    });
    addCommand(CMD_DENSITOMETER, [this] {
        app::application::CVitrelApp* app = app::application::theApp();
        CDensitometerDlg::toggle(this, app ? app->profile() : nullptr);
    });
    addUpdate(CMD_DENSITOMETER, [](CommandState& state) {
        state.enable(true);
        state.setCheck(isShown(CDensitometerDlg::instance()));
    });
    addCommand(CMD_LOCATOR, [this] {
        QWidget* locator = paletteWindow(PaletteKind::Locator);
        if (!locator) return;
        if (locator->isVisible()) {
            saveStateOf(locator);
            locator->hide();
        } else {
            locator->show();
        }
    });
    addCommandRange(FIRST_DOCUMENT_ID, LAST_DOCUMENT_ID, [this](int id) { OnDocumentsMenu(id); });
    for (int id = FIRST_DOCUMENT_ID; id <= LAST_DOCUMENT_ID; ++id) {
        addUpdate(id, [this, id](CommandState& state) {
            state.enable(true);
            const CWindowListEntry* entry = document_lists_.menuEntryNumbered(id);
            // An id in the range with no list entry stays enabled, and its tick is not touched.
            if (!entry) return;
            CChildFrame* child = activeChildFrame();
            platform::ui::Document* active = child ? child->document() : nullptr;
            state.setCheck(active && (entry->document == active || entry->name == documentName(active)));
        });
    }

    auto* messages = platform::ui::MessageTable::of(this);
    // The frame's existing table is reused if there is one, so handlers registered elsewhere on it
    // stay in place.
    if (!messages) messages = new platform::ui::MessageTable(this);
    messages->add(MSG_SELECT_TOOL,
                  [this](std::intptr_t code, std::intptr_t open_pane) { return selectToolMessage(code, open_pane); });
    for (const int offset : QUIET_MESSAGES) {
        messages->add(WM_USER_BASE + offset, [](std::intptr_t, std::intptr_t) -> std::intptr_t { return 0; });
    }
    // The Texture page's messages and its New Texture Library command,
    // through its pointer.
    using app::dialogs::libraries::CTexturePage;
    for (const int number : {app::dialogs::libraries::MSG_PREPARE_TEXTURE, app::dialogs::libraries::MSG_SELECT_TEXTURE,
                             app::dialogs::libraries::MSG_REMOVE_TEXTURE,
                             app::dialogs::libraries::MSG_DESTROY_TEXTURE_PAGE}) {
        messages->add(number, [number](std::intptr_t first, std::intptr_t second) -> std::intptr_t {
            // The answer stays 0 if the page's handler ends in a user exception, since the
            // assignment is then never reached.
            std::intptr_t answer = 0;
            platform::ui::runAbsorbingUserException([&] { answer = CTexturePage::FrameMessage(number, first, second); });
            return answer;
        });
    }
    addCommand(app::dialogs::libraries::CMD_NEW_TEXTURE_LIBRARY, [] {
        CTexturePage::FrameMessage(app::dialogs::libraries::CMD_NEW_TEXTURE_LIBRARY, 0, 0);
    });
    // The Operation Mask dialog's messages, through its pointer.
    for (int number = app::lenses::COpMaskDlg::MSG_FIRST; number <= app::lenses::COpMaskDlg::MSG_FIRST + 7; ++number) {
        messages->add(number, [number](std::intptr_t first, std::intptr_t second) -> std::intptr_t {
            // As with the texture messages, an absorbed exception leaves 0 as the answer. The loop
            // covers eight consecutive numbers, MSG_FIRST + 7 included.
            std::intptr_t answer = 0;
            platform::ui::runAbsorbingUserException(
                [&] { answer = app::lenses::COpMaskDlg::FrameMessage(number, first, second); });
            return answer;
        });
    }
}

// ----- The document lists and the "&Documents" submenu

std::string CMainFrame::documentName(platform::ui::Document* document) {
    if (!document) return std::string();
    // Picture documents are listed by their picture name, others by their title. Entries are also
    // matched by this name, so the lists and the comparisons must both get it from here.
    if (auto* picture_doc = dynamic_cast<app::document::CVitrelDoc*>(document)) return picture_doc->GetPictureName();
    return document->title();
}

// Finds the submenu by position, not by text, and returns null if the bar or the popup is too
// short or the item there has no menu.
QMenu* CMainFrame::documentsSubmenu() const {
    QMenuBar* bar = menuBar();
    if (!bar) return nullptr;
    const QList<QAction*> popups = bar->actions();
    if (popups.size() <= WINDOW_POPUP_POSITION) return nullptr;
    QMenu* window = popups[WINDOW_POPUP_POSITION]->menu();
    if (!window) return nullptr;
    const QList<QAction*> items = window->actions();
    if (items.size() <= DOCUMENTS_ITEM_POSITION) return nullptr;
    return items[DOCUMENTS_ITEM_POSITION]->menu();
}

void CMainFrame::watchDocumentsMenu() {
    QMenu* submenu = documentsSubmenu();
    if (!submenu) return;
    // This chain needs no checks of its own: documentsSubmenu returned a menu only after testing
    // the bar, the position and the popup.
    QMenu* window = menuBar()->actions()[WINDOW_POPUP_POSITION]->menu();
    // Must run after the menu bar is built, and once per menu, as a second call would connect a
    // second update. The submenu is the context object, so Qt drops the connection when the
    // submenu is destroyed.
    QObject::connect(window, &QMenu::aboutToShow, submenu, [this, submenu] { UpdateDocumentsMenu(submenu); });
}

void CMainFrame::AddDocumentWindow(platform::ui::Document* document, bool add_to_open_list) {
    if (!document) return;
    document_lists_.add(document, documentName(document), add_to_open_list);
}

void CMainFrame::relabelDocumentItems(QMenu* submenu, std::size_t count) {
    const QList<QAction*> items = submenu->actions();
    std::size_t position = 0;
    for (const auto& entry : document_lists_.menuList()) {
        // Stops at whichever is shorter, the given count or the items present, because the submenu
        // may not have been refreshed since the list last grew.
        if (position >= count || position >= static_cast<std::size_t>(items.size())) break;
        items[static_cast<qsizetype>(position)]->setText(QString::fromStdString(itemLabel(position, entry->name)));
        ++position;
    }
}

void CMainFrame::DocumentActivated(platform::ui::Document* document) {
    if (!document) return;
    QMenu* submenu = documentsSubmenu();
    // The lists are updated even without a submenu; the last argument only tells them whether
    // there is one. A returned count of 0 means no item is relabelled.
    const std::size_t count = document_lists_.activate(document, documentName(document), submenu != nullptr);
    if (count > 0 && submenu) relabelDocumentItems(submenu, count);
}

void CMainFrame::DocumentRenamed(platform::ui::Document* document, const std::string& name) {
    document_lists_.rename(document, name);
}

void CMainFrame::DocumentClosed(const std::string& name) {
    // Full screen is left first, while the document's entry is still in the lists.
    if (full_screen_) leaveFullScreen(nullptr);
    document_lists_.close(name);
    // The closing view goes once this call is over.
    QMetaObject::invokeMethod(this, [this] { updatePatternPage(); }, Qt::QueuedConnection);
}

// Brings the submenu to one item per menu list entry plus a last "&Windows..." item. Existing
// actions are reused and only relabelled, so an action keeps the id of its position.
void CMainFrame::UpdateDocumentsMenu(QMenu* submenu) {
    if (!submenu) return;
    // Documents are gathered from the document manager only while the open list is empty;
    // otherwise fill gets no new ones.
    if (document_lists_.openList().empty() && documents_) {
        std::vector<std::pair<platform::ui::Document*, std::string>> documents;
        for (const auto& document : documents_->documents()) {
            documents.emplace_back(document.get(), documentName(document.get()));
        }
        document_lists_.fill(documents);
    } else {
        document_lists_.fill({});
    }
    const auto entries = static_cast<qsizetype>(document_lists_.menuList().size());
    QList<QAction*> items = submenu->actions();
    while (items.size() > entries + 1) {
        // Deleting a QAction also removes it from its menu. The local list is a copy, so takeLast
        // keeps it matching the submenu.
        delete items.takeLast();
    }
    while (items.size() < entries + 1) {
        auto* action = submenu->addAction(QString());
        // The id comes from the size before the append: with two items present, the new third one
        // gets FIRST_DOCUMENT_ID + 2. OnDocumentsMenu relies on ids following positions this way.
        router_.bindAction(action, FIRST_DOCUMENT_ID + static_cast<int>(items.size()));
        items.append(action);
    }
    CChildFrame* child = activeChildFrame();
    platform::ui::Document* active = child ? child->document() : nullptr;
    const std::string active_name = documentName(active);
    qsizetype position = 0;
    for (const auto& entry : document_lists_.menuList()) {
        QAction* action = items[position];
        action->setText(QString::fromStdString(itemLabel(static_cast<std::size_t>(position), entry->name)));
        action->setCheckable(true);
        // An entry is ticked if it holds the active document or carries its name, so two entries
        // with the same name are ticked together. Without an active document nothing is ticked.
        action->setChecked(active && (entry->document == active || entry->name == active_name));
        ++position;
    }
    items[entries]->setText(platform::ui::loadString(STR_WINDOWS));
    // This action may have been a document item with a tick before the list shrank, so the
    // checkable state is reset.
    items[entries]->setCheckable(false);
}

void CMainFrame::OnDocumentsMenu(int id) {
    QMenuBar* bar = menuBar();
    QMenu* window = bar ? popupNamed(bar->actions(), platform::ui::loadString(STR_WINDOW_POPUP)) : nullptr;
    QMenu* submenu = window ? popupNamed(window->actions(), platform::ui::loadString(STR_DOCUMENTS_POPUP)) : nullptr;
    if (!submenu) return;

    // Only documents still open are reached through their entries.
    const auto isOpen = [this](platform::ui::Document* document) {
        // Compares addresses only and never reads through the given pointer, so it can be asked
        // about a document that has already been destroyed.
        for (CChildFrame* child : childFrames()) {
            if (child->document() == document) return true;
        }
        return false;
    };
    const auto activate = [this](platform::ui::Document* document) {
        for (CChildFrame* child : childFrames()) {
            // A child frame without a view is passed over, and the search goes on to another frame
            // of the same document.
            if (child->document() == document && child->view()) {
                mdi_area_->setActiveSubWindow(child);
                activateSubWindow();
                return;
            }
        }
    };

    // True for the last item, "&Windows...". With three documents there are four items, so its id
    // is FIRST_DOCUMENT_ID + 3, the same value UpdateDocumentsMenu gives it.
    if (id == FIRST_DOCUMENT_ID - 1 + static_cast<int>(submenu->actions().size())) {
        std::string chosen;
        // A windows_dialog_ hook, if set, stands in for the modal dialog; either way the result is
        // whether a name was chosen. Cancelling ends the command with the active window unchanged.
        const bool chose = windows_dialog_ ? windows_dialog_(submenu, &chosen) : [&] {
            CWindowsDlg dialog(submenu, 0, this);
            if (dialog.DoModal() != platform::ui::ID_OK) return false;
            chosen = dialog.selectedName();
            return true;
        }();
        if (!chose) return;
        if (const CWindowListEntry* entry = document_lists_.entryNamed(chosen)) activate(entry->document);
        return;
    }
    const CWindowListEntry* entry = document_lists_.menuEntryNumbered(id);
    if (!entry) {
        // With no entry under this id, the document is sought by the name in the item's text. An
        // id outside the items present is ignored.
        const qsizetype position = id - FIRST_DOCUMENT_ID;
        const QList<QAction*> items = submenu->actions();
        if (position < 0 || position >= items.size()) return;
        const std::string text = items[position]->text().toStdString();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos) return;
        // Cutting at the first space only keeps spaces inside the name: "&2 My Cat" gives "My
        // Cat".
        const std::string name = text.substr(space + 1);
        entry = document_lists_.openEntryWithPictureName(name, [&](platform::ui::Document* document) {
            // The name is read only from documents that a child frame still shows, because
            // documentName reads through the pointer.
            return isOpen(document) ? documentName(document) : std::string();
        });
    }
    if (entry) activate(entry->document);
}

}  // namespace app::frame
