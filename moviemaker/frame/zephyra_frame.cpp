/*
 * Runs the movie maker's window: its frame, the strip of pages inside it and the template that
 * joins them to a project. When a project is ready, the template makes the frame if there is none,
 * hands it the project and shows it; when the project closes, the frame lets go of it and is
 * deleted. Create must succeed before SetDocument can reach the pages. Page changes from the frame
 * go to CViewManager, which gives the current page the full width and tells the pages about the
 * change. Menu commands act on whichever project is set at that moment.
 */
#include "moviemaker/frame/zephyra_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>

#include <filesystem>

#include "moviemaker/dialogs/render_dlg.h"
#include "moviemaker/dialogs/splash_dlg.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/entry/zephyra_module.h"
#include "moviemaker/pages/effect_view.h"
#include "moviemaker/pages/gallery_view.h"
#include "moviemaker/pages/render_view.h"
#include "moviemaker/preferences/preference_sheet.h"
#include "moviemaker/records/host_services.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/documents.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace {

constexpr int IDS_MOVIE_DEFAULT_NAME = 600;
constexpr int IDS_MOVIE_DEFAULT_EXT = 601;
constexpr int IDS_MOVIE_FILTER = 602;
constexpr int IDS_APP_NAME = 624;

// The style: caption, system menu, sizing border, minimise box, no
// maximise box.
Qt::WindowFlags captionFlags() {
    // CustomizeWindowHint turns off Qt's default title bar buttons, so those listed are the ones
    // asked for; leaving out the maximise hint is what drops that button.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

}  // namespace

// ----- The template's frame

namespace {
// Copied into a frame when the template makes it, so a host set later reaches the next frame and
// not the one already open.
ZephyraFrameHost the_host;
// Guarded: it becomes null by itself if the window is destroyed by some other road than the
// template's closing step.
QPointer<CZephyraFrame> the_template_frame;
// The framework's one document keeps the mark from the first Open Project
// on; each project of ours is a new object, which takes it over.
int the_opened_via_menu = 0;
}  // namespace

void SetZephyraFrameHost(ZephyraFrameHost host) { the_host = std::move(host); }

void SetZephyraOpenedViaMenu(int flag) {
    // Kept for projects made later as well as handed to the open one; the template reads it for
    // each new project.
    the_opened_via_menu = flag;
    if (the_template_frame)
        if (CZephyraDoc* document = the_template_frame->GetDocument()) document->SetOpenedViaMenu(flag);
}

// Three callbacks do the work: one makes a project with the menu mark, one shows it in the frame,
// and one takes the frame away.
platform::ui::SingleDocumentTemplate* MakeZephyraDocTemplate() {
    auto* made = new platform::ui::SingleDocumentTemplate(
        "Zephyra", {"zqy"}, [] {
            auto document = std::make_unique<CZephyraDoc>();
            document->SetOpenedViaMenu(the_opened_via_menu);
            return std::unique_ptr<platform::ui::Document>(std::move(document));
        });
    made->setReady([](platform::ui::Document& document) {
        auto* project = dynamic_cast<CZephyraDoc*>(&document);
        if (!project) return;
        // A frame that is still there is used again for the new project; otherwise one is made and
        // kept only if Create succeeds.
        if (!the_template_frame) {
            auto* frame = new CZephyraFrame(the_host);
            if (!frame->Create()) {
                // The frame had already registered itself in Create; its destructor withdraws it
                // from the client frame and the page site.
                delete frame;
                return;
            }
            the_template_frame = frame;
        }
        the_template_frame->SetDocument(project);
        the_template_frame->show();
        the_template_frame->raise();
        the_template_frame->activateWindow();
    });
    made->setClosed([](platform::ui::Document&) {
        // The frame goes with its document.
        if (!the_template_frame) return;
        CZephyraFrame* frame = the_template_frame.data();
        // Forgotten before the rest, so a project opened before the deletion runs gets a new
        // frame.
        the_template_frame = nullptr;
        // The router and the pages must drop the project before it goes away.
        frame->SetDocument(nullptr);
        frame->hide();
        // Deletion waits for the event loop, so a handler of this frame that is still running,
        // such as its close event, can return first.
        frame->deleteLater();
    });
    return made;
}

CZephyraFrame* ZephyraTemplateFrame() { return the_template_frame.data(); }

// ----- CViewManager

CViewManager::CViewManager(QWidget* parent) : QWidget(parent) {
    platform::ui::setControlId(this, ZEPHYRA_FIRST_PAGE_ID);
}

void CViewManager::AddPage(CZephyraView* page) {
    page->setParent(this);
    // The id uses the count before it is raised, so pages are numbered on from
    // ZEPHYRA_FIRST_PAGE_ID in the order they are added.
    platform::ui::setControlId(page, ZEPHYRA_FIRST_PAGE_ID + pageCount_);
    page->setGeometry(0, 0, 350, 0);
    // Shown whether it is the current page or not; RecalcLayout puts the others out of sight by
    // giving them no width.
    page->show();
    pages_.emplace_back(page);
    ++pageCount_;
}

// Null for an index out of range, so callers can pass a page number without checking it first.
CZephyraView* CViewManager::GetPage(int index) const {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<std::size_t>(index)].data();
}

void CViewManager::MoveForward(int n) {
    // Recorded before the change, since RecalcLayout tells this page that it is being left. Going
    // one forward from page 0 gives previous 0 and current 1.
    previousPage_ = currentPage_;
    currentPage_ += n;
    if (currentPage_ >= ZEPHYRA_PAGE_COUNT) {
        currentPage_ = ZEPHYRA_PAGE_COUNT - 1;
        return;
    }
    RecalcLayout();
}

void CViewManager::MoveBack(int n) {
    previousPage_ = currentPage_;
    currentPage_ -= n;
    if (currentPage_ < 0) {
        currentPage_ = 0;
        return;
    }
    RecalcLayout();
}

void CViewManager::MoveTo(int n) {
    previousPage_ = currentPage_;
    if (n < 0 || n >= ZEPHYRA_PAGE_COUNT) {
        currentPage_ = n < 0 ? 0 : ZEPHYRA_PAGE_COUNT - 1;
        return;
    }
    currentPage_ = n;
    RecalcLayout();
}

// Tells the page being left, sizes the pages, then tells the page shown, so the latter is
// activated at its final size. Resizing comes through here too, so pages must bear both calls when
// no page change took place.
void CViewManager::RecalcLayout() {
    ++layouts_;
    CZephyraView* shown = GetPage(currentPage_);
    CZephyraView* left = previousPage_ >= 0 ? GetPage(previousPage_) : nullptr;
    if (left) left->OnActivatePage(false, shown, left);
    const QRect client = rect();
    int x = 0;
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        CZephyraView* page = pages_[static_cast<std::size_t>(i)].data();
        if (!page) continue;
        // Pages stand side by side, and only the current one has a width. At a width of 800 with
        // page 1 current, pages 0 and 1 both start at 0, and page 2 starts at 800 with no width.
        const QRect wanted = i == currentPage_ ? QRect(x, 0, client.width(), client.height()) : QRect(x, 0, 0, client.height());
        // Setting the geometry only when it differs spares the pages needless work.
        if (page->geometry() != wanted) page->setGeometry(wanted);
        x += wanted.width();
    }
    if (shown) shown->OnActivatePage(true, shown, left);
}

void CViewManager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A minimised or empty window is not laid out, so the pages keep their last usable size.
    if (event->size().width() > 0 && event->size().height() > 0 && !isMinimized()) RecalcLayout();
}

// ----- CZephyraFrame

CZephyraFrame::CZephyraFrame(ZephyraFrameHost host) : host_(std::move(host)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (g_pBackDoor && g_pBackDoor->table && g_pBackDoor->table->SetLanguage)
        g_pBackDoor->table->SetLanguage(g_pBackDoor, 9, 1);
    router_.setMainFrame(this);
    router_.setApplication(host_.application);
}

CZephyraFrame::~CZephyraFrame() {
    // Withdraws only its own registration; another frame may have taken the place in the meantime.
    if (GetZephyraPageSite() == this) SetZephyraPageSite(nullptr);
    if (g_pClientFrame == this) SetClientFrame(nullptr);
}

bool CZephyraFrame::Create() {
    // 1, 2: the movie maker's frame from here on.
    SetClientFrame(this);
    SetZephyraPageSite(this);
    // 3: no maximise box.
    setWindowFlags(captionFlags());
    // 4: the name, the menu.
    ZephyraResources scope;
    // The title, menu, keys and cursor are looked up while the scope above is open, so the
    // library's numbers are not answered from the program's tables.
    setWindowTitle(platform::ui::loadString(IDS_APP_NAME));
    if (const platform::ui::MenuResource* menu = platform::ui::findMenu(IDR_ZEPHYRA_FRAME_MENU))
        platform::ui::buildMenuBar(menuBar(), *menu, router_);
    if (const platform::ui::AcceleratorTable* keys = platform::ui::findAccelerators(IDR_ZEPHYRA_FRAME_MENU))
        platform::ui::installAccelerators(this, *keys, router_);
    addFrameCommands();
    // The client.
    manager_ = new CViewManager(this);
    setCentralWidget(manager_);
    for (int index = 0; index < ZEPHYRA_PAGE_COUNT; ++index) {
        CZephyraView* page = nullptr;
        // A host that supplies make_page provides all the pages; the built-in ones are not mixed
        // in when it returns null for one.
        if (host_.make_page) page = host_.make_page(index);
        else if (index == 0) page = new CGalleryView;
        else if (index == 1) page = new CEffectView;
        else page = new CRenderView;
        if (page) manager_->AddPage(page);
    }
    // A missing page would shift the numbers of those after it, and pages are addressed by number,
    // so the frame is given up. manager_ is set to null because the other methods test it before
    // use.
    if (manager_->pageCount() != ZEPHYRA_PAGE_COUNT) {
        delete manager_;
        manager_ = nullptr;
        return false;
    }
    // 5, 6.
    SetFramePlacement();
    waitCursor_ = platform::ui::loadCursor(IDC_ZEPHYRA_WAIT);
    // An arrow is taken to mean that the library's cursor was not found, and the system's wait
    // cursor stands in.
    if (waitCursor_.shape() == Qt::ArrowCursor) waitCursor_ = QCursor(Qt::WaitCursor);
    // 8: the work folder, where the interrupted project lives.
    workFolder_ = std::filesystem::path(CSplashDlg::InterruptedProjectPath()).parent_path().string() + "/";
    std::error_code ignored;
    std::filesystem::create_directories(workFolder_, ignored);
    moviemaker::ReadPreference(host_.profile, preferences_);
    return true;
}

void CZephyraFrame::SetFramePlacement() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a size of 1024 by 768 is assumed.
    SetFramePlacement(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
}

void CZephyraFrame::SetFramePlacement(const QRect& screen) {
    const int w = screen.width();
    const int h = screen.height();
    // Read before the flags change, because setWindowFlags hides a window that is showing; it is
    // shown again at the end.
    const bool visible = isVisible();
    QPoint at;
    // A window with a button keeps its caption: the caption goes with them.
    if (h < 620) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        at = QPoint(-3, -3);
    } else {
        setWindowFlags(captionFlags());
        // Centres an 800 by 620 area: on a screen of 1024 by 768 the corner is at (112, 74). A
        // height of exactly 620 still comes here and gives 0 for y.
        at = QPoint((w - 800) / 2, (h - 620) / 2);
    }
    const int menu_height = menuBar()->isVisible() || !visible ? menuBar()->sizeHint().height() : 0;
    setGeometry(at.x(), at.y(), ZEPHYRA_CLIENT_WIDTH, ZEPHYRA_CLIENT_HEIGHT + menu_height);
    if (visible) show();
}

// Null detaches: the router and the pages forget the project. With a project, each page gets it
// and then its initial update, and the frame goes to the first page last, once the pages are ready
// to be activated.
void CZephyraFrame::SetDocument(CZephyraDoc* document) {
    document_ = document;
    if (document) {
        document->SetFrame(this);
        router_.setActiveDocument(document);
    } else {
        router_.setActiveDocument(nullptr);
    }
    // manager_ is null before Create has built the pages and after it has failed.
    if (!manager_) return;
    for (int i = 0; i < manager_->pageCount(); ++i) {
        if (CZephyraView* page = manager_->GetPage(i)) {
            page->setDocument(document);
            if (document) page->OnInitialUpdate();
        }
    }
    if (document) manager_->MoveTo(0);
}

void CZephyraFrame::RollForward(int n) {
    if (manager_) manager_->MoveForward(n);
}

void CZephyraFrame::RollBack(int n) {
    if (!manager_) return;
    manager_->MoveBack(n);
}

void CZephyraFrame::SetToPage(int n) {
    if (manager_) manager_->MoveTo(n);
}

void CZephyraFrame::GotoThirdPage() {
    // Declared outside the block so that it outlives the dialog. The block ends the dialog and its
    // resource scope before the render starts.
    std::string path;
    {
        ZephyraResources scope;
        CRenderDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        path = dialog.GetPathName().toStdString();
    }
    // The page is brought up first, then told to render. The cast gives null when the host
    // supplied a page of another type, and then nothing is rendered.
    SetToPage(2);
    if (auto* page = dynamic_cast<CRenderView*>(GetView(2))) page->StartRender(path);
}

double CZephyraFrame::GetStillDuration() const { return preferences_.stillRenderTime; }

bool CZephyraFrame::IsShowUsherOn() { return preferences_.showUsher == 1; }

void CZephyraFrame::SetWaitThreadCursor() {
    waitCursorSet_ = true;
    setCursor(waitCursor_);
}

// False comes only from the current page refusing, and then nothing has been changed. After that
// there is no way back: the engine's images are let go, the effects page cleans up and the
// preferences are written. The host's close_program comes last, as it may close the project and
// with it this frame.
bool CZephyraFrame::OnClose() {
    // 1.
    if (manager_) {
        if (CZephyraView* page = manager_->GetPage(manager_->currentPage()); page && !page->CanClose()) return false;
    }
    // 2.
    if (g_pBackDoor && g_pBackDoor->table && g_pBackDoor->table->SetSrcImage) {
        // A null image replaces whatever the engine held as source 1 and source 2, before the
        // effects page cleans up in step 3.
        g_pBackDoor->table->SetSrcImage(g_pBackDoor, 1, nullptr, 0.0, 0.0, 0.0, 0, 0);
        g_pBackDoor->table->SetSrcImage(g_pBackDoor, 2, nullptr, 0.0, 0.0, 0.0, 0, 0);
    }
    // 3.
    if (CZephyraView* effects = GetView(1)) effects->CleanUp();
    // 4.
    if (host_.profile) {
        moviemaker::WritePreference(*host_.profile, preferences_);
        int error = 0;
        // The error is not looked at, so preferences that could not be written do not hold up the
        // close.
        host_.profile->flush(&error);
    }
    // 5.
    if (host_.close_program) host_.close_program();
    return true;
}

void CZephyraFrame::closeEvent(QCloseEvent* event) {
    // The program's main window closes the documents, and this frame with
    // them; the frame never closes on its own.
    event->ignore();
    // The answer does not matter here: the event stays ignored whether the page refused or not.
    OnClose();
}

void CZephyraFrame::saveAs() {
    if (!document_) return;
    QFileDialog dialog(this, QStringLiteral("Save Project As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "holiday" becomes "holiday.zqy".
    dialog.setDefaultSuffix(QStringLiteral("zqy"));
    dialog.setNameFilters({QStringLiteral("Zephyra Projects (*.zqy)")});
    if (!document_->pathName().empty()) dialog.selectFile(QString::fromStdString(document_->pathName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string path = dialog.selectedFiles().front().toStdString();
    // The project takes the new name only after the save succeeded, so a failed attempt leaves a
    // later Save going to the old file.
    if (document_->onSaveDocument(path)) document_->setPathName(path);
}

// The handlers look at document_ and manager_ when they run, not when they are added, so they can
// be set up before there is a project or a page.
void CZephyraFrame::addFrameCommands() {
    // Open Project can be chosen on the first page alone. Just its enabling is decided here; no
    // command handler for it is added.
    addUpdate(ID_ZEPHYRA_OPEN, [this](platform::ui::CommandState& state) {
        state.enable(manager_ && manager_->currentPage() == 0);
    });
    addCommand(ID_ZEPHYRA_SAVE, [this] {
        if (!document_) return;
        // A project without a name has no file to write to, so Save turns into Save As.
        if (document_->pathName().empty()) saveAs();
        else document_->onSaveDocument(document_->pathName());
    });
    addCommand(ID_ZEPHYRA_SAVE_AS, [this] { saveAs(); });
    addCommand(ID_ZEPHYRA_ADD_MUSIC, [this] { OnFileAddMusic(); });
    addCommand(ID_ZEPHYRA_SEND_MOVIE, [this] { OnFileSendMovie(); });
    addCommand(ID_ZEPHYRA_QUICK_TOUR, [this] { OnHelpQuickTour(); });
    addUpdate(ID_ZEPHYRA_QUICK_TOUR,
              [this](platform::ui::CommandState& state) { state.enable(!QuickTourAddress().empty()); });
    addCommand(ID_ZEPHYRA_PREFERENCE, [this] {
        // Built anew for each call, so the sheet works on the project open at that moment.
        moviemaker::PreferenceTargets targets;
        targets.profile = host_.profile;
        targets.document = document_;
        moviemaker::OnFilePreference(preferences_, targets);
    });
}

// The menu and the accelerators share one id, by which Create finds both, so this must run before
// a frame is created. attachZephyra calls it inside its scope, which puts everything in the
// library's module.
void RegisterZephyraFrameResources() {
    using platform::ui::MenuItem;
    platform::ui::MenuResource menu;
    menu.id = IDR_ZEPHYRA_FRAME_MENU;
    menu.popups.push_back(MenuItem::popup(
        "&File", {MenuItem::command(ID_ZEPHYRA_OPEN, "&Open Project...\tCtrl+O"),
                  MenuItem::command(ID_ZEPHYRA_SAVE, "&Save\tCtrl+S"),
                  MenuItem::command(ID_ZEPHYRA_SAVE_AS, "Save Project &As..."), MenuItem::separator(),
                  MenuItem::command(ID_ZEPHYRA_ADD_MUSIC, "Add My &Music..."), MenuItem::separator(),
                  MenuItem::command(ID_ZEPHYRA_SEND_MOVIE, "Send Movie..."), MenuItem::separator(),
                  MenuItem::command(ID_ZEPHYRA_PREFERENCE, "&Preference..."), MenuItem::separator(),
                  MenuItem::command(ID_ZEPHYRA_EXIT, "E&xit\tAlt+F4")}));
    menu.popups.push_back(MenuItem::popup("&Help", {MenuItem::command(ID_ZEPHYRA_HELP, "Zephyra &Help..."),
                                                   MenuItem::command(ID_ZEPHYRA_QUICK_TOUR, "&Quick Tour..."),
                                                   MenuItem::separator(),
                                                   MenuItem::command(ID_ZEPHYRA_ABOUT, "&About Zephyra...")}));
    platform::ui::registerMenu(std::move(menu));
    // The key names in the menu texts are labels; these entries make Ctrl+O and Ctrl+S work.
    // Alt+F4 has no entry here.
    platform::ui::registerAccelerators({IDR_ZEPHYRA_FRAME_MENU,
                                        {{QKeyCombination(Qt::ControlModifier, Qt::Key_O), ID_ZEPHYRA_OPEN},
                                         {QKeyCombination(Qt::ControlModifier, Qt::Key_S), ID_ZEPHYRA_SAVE}}});
    // Texts numbered by a command id have two parts split by a line break, a full sentence and a
    // short name. The file filter pairs a label with its pattern, parted by bars, and ends in two
    // bars.
    static constexpr platform::ui::StringEntry STRINGS[] = {
        {IDS_MOVIE_DEFAULT_NAME, "MyMovie"},
        {IDS_MOVIE_DEFAULT_EXT, "asf"},
        {IDS_MOVIE_FILTER,
         "ASF files (*.asf): Compressed for emailing|*.asf|AVI files (*.avi): High quality for PC viewing|*.avi||"},
        {IDS_APP_NAME, "ZEPHYRA!"},
        {ID_ZEPHYRA_OPEN, "Open an existing project\nOpen Project"},
        {ID_ZEPHYRA_SAVE, "Save the current project\nSave"},
        {ID_ZEPHYRA_SAVE_AS, "Save the current project with a new name\nSave Project As"},
        {ID_ZEPHYRA_ADD_MUSIC, "Add music files to the application.\nAdd My Music"},
        {ID_ZEPHYRA_EXIT, "Prompts you to save project, quits the application\nExit"},
        {ID_ZEPHYRA_HELP, "List help topics\nZephyra Help"},
        {ID_ZEPHYRA_ABOUT, "Display program information, version number and copyright\nAbout Zephyra"},
    };
    platform::ui::addStrings(STRINGS);
}
