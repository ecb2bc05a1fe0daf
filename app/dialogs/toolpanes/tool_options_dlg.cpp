// The tool option panes' base.
#include "app/dialogs/toolpanes/tool_options_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScreen>

#include "app/application/vitrel_app.h"
#include "app/controls/bitmap_buttons.h"
#include "app/controls/pix_store_static.h"
#include "app/dialogs/libraries/texture_dlg.h"
#include "app/dialogs/toolpanes/tool_pane_bitmaps.h"
#include "app/frame/child_frame.h"
#include "platform/ui/documents.h"
#include "app/frame/main_frame.h"
#include "app/view/vitrel_view.h"
#include "engine/libraries/textures/texture.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// Gives the tool option panes their shared life: the two extra buttons, opening, placing,
// collapsing, key forwarding and closing. The constructor fixes the mode, and initDialog then
// builds the toggle, installs a filter on the whole application and places the pane; the
// destructor takes the filter off again. placePane also runs from CreatePane, because a pane shown
// a second time is past its one initialisation. The place and collapse state live in m_placement,
// which CreatePane fills and SavePlacement refreshes when a tool-mode pane is cancelled.
QWidget* programMainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(top)) return main;
    return nullptr;
}

// The key codes handed to the view (Enter, Shift, Ctrl, Alt, Escape).
int toolKeyOf(int qt_key) {
    // 0 means the key is none of the view's, and eventFilter then passes it on unchanged. Return
    // and the keypad's Enter share one code.
    switch (qt_key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Escape: return 27;
        default: return 0;
    }
}

app::frame::CMainFrame* programFrame() {
    app::application::CVitrelApp* program = app::application::theApp();
    return program ? program->mainFrame() : nullptr;
}

// The active picture window's view (null: none).
app::view::CVitrelView* activePictureView() {
    app::frame::CMainFrame* frame = programFrame();
    app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
    QWidget* view = child ? static_cast<QWidget*>(child->view()) : nullptr;
    if (!view) return nullptr;
    // The child window's view may be the picture view itself or a widget that holds it; in the
    // second case the descendants are searched, and null comes back when none matches.
    if (auto* picture_view = dynamic_cast<app::view::CVitrelView*>(view)) return picture_view;
    return view->findChild<app::view::CVitrelView*>();
}

}  // namespace

platform::ui::DialogTemplate CToolOptionsDlg::paneButtons(platform::ui::DialogTemplate t) {
    using platform::ui::ControlKind;
    // The template is a by-value copy, so the caller's own stays as it was. Positions count from
    // the bottom right: a template 200 by 300 gets the collapse button at (176, 286) and the spare
    // one at (188, 286).
    t.controls.push_back({ID_COLLAPSE, ControlKind::PushButton, "", {t.width - 24, t.height - 14, 10, 10},
                          platform::ui::BitmapButton | platform::ui::NoTabStop});
    t.controls.push_back({ID_SPARE, ControlKind::PushButton, "", {t.width - 12, t.height - 14, 10, 10},
                          platform::ui::BitmapButton | platform::ui::Hidden | platform::ui::Disabled |
                              platform::ui::NoTabStop});
    return t;
}

CToolOptionsDlg::CToolOptionsDlg(const platform::ui::DialogTemplate& pane_template, int edit_flag, QWidget* parent)
    : platform::ui::Dialog(pane_template, parent), m_nEditFlag(edit_flag) {
    onCommand(ID_COLLAPSE, [this] { OnToggleCollapse(); });
    onCommand(ID_SPARE, [] {});
}

CToolOptionsDlg::~CToolOptionsDlg() {
    // The application object can already be gone when a pane dies late, hence the test.
    if (qApp) qApp->removeEventFilter(this);
    // A pane that did not release its textures still lets go of its copy.
    delete m_pWorkingTexture;
}

bool CToolOptionsDlg::initDialog() {
    // Subclasses call this first from their own opening; a repeated call must not rebuild the
    // toggle or clear the brush flags again.
    if (base_initialised_) return true;
    base_initialised_ = true;
    collapse_ = std::make_unique<app::controls::CBitmapToggleButton>();
    if (collapse_->Attach(ID_COLLAPSE, this)) collapse_->SetBitmaps(BITMAP_EXPAND_OFF, BITMAP_EXPAND_ON, 1);
    showBitmapFace(controlAs<QAbstractButton>(ID_SPARE), BITMAP_SPARE);
    // The keys of every control of the pane, those attached later too.
    qApp->installEventFilter(this);
    m_bBrushChosen = false;
    m_bBrushChanged = false;
    m_bOpen = true;
    placePane();
    return true;
}

void CToolOptionsDlg::placePane() {
    QWidget* main = programMainWindow();
    if (m_nEditFlag) {
        if (main) move(main->geometry().center() - QPoint(width() / 2, height() / 2));
        return;
    }
    // Only the top left corner is tested. A place saved on a screen that is no longer there fails
    // the test, and the pane goes 4 pixels to the right of the main window's frame.
    const QPoint stored(m_placement.x, m_placement.y);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->availableVirtualGeometry().contains(stored)) move(stored);
    else if (main) move(main->frameGeometry().topRight() + QPoint(4, 0));
}

void CToolOptionsDlg::CreatePane(QWidget* parent, const PanePlacement* placement) {
    if (placement) m_placement = *placement;
    // The window flags are passed along because setParent without them would reset them and turn
    // the pane into an embedded child. Changing the parent also hides the widget, so the showing
    // has to follow.
    if (parent && parentWidget() != parent) setParent(parent, windowFlags());
    showModeless();
    placePane();
}

void CToolOptionsDlg::Collapse(bool keepToggle) {
    // The resize obeys the height limits in force and setFixedHeight then pins the result, so a
    // second call changes nothing. A pane 400 high ends at 185.
    resize(width(), height() - COLLAPSE_PIXELS);
    setFixedHeight(height());
    if (!keepToggle) HideCollapseButton();
}

void CToolOptionsDlg::HideCollapseButton() {
    // The button is placed beyond the pane's own rectangle, where it is clipped away; it still
    // exists and keeps its state. Collapse calls this after resizing, so the new height counts.
    if (QWidget* button = control(ID_COLLAPSE)) button->setGeometry(width() + 5, height() + 5, 10, 10);
}

void CToolOptionsDlg::OnToggleCollapse() {
    if (!collapse_) return;
    // The check state is read as the one after the click: on takes 400 to 185, off takes 185 back
    // to 400.
    const int h = height() + (collapse_->GetCheck() ? -COLLAPSE_PIXELS : COLLAPSE_PIXELS);
    // The previous setFixedHeight pinned both limits; without lifting them the resize would be
    // held at the old height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width(), h);
    setFixedHeight(h);
}

void CToolOptionsDlg::SetBrushChoice(bool chosen, std::uint8_t slot, std::uint8_t family, std::uint8_t row) {
    m_bBrushChosen = chosen;
    m_nChosenSlot = slot;
    m_nChosenFamily = family;
    m_nChosenRow = row;
}

void CToolOptionsDlg::SetBrushThumbnail(int width, int height, PIX_STORE* store) {
    m_nBrushPreviewWidth = width;
    m_nBrushPreviewHeight = height;
    // Only the pointer is kept, and this class never deletes the store.
    m_pBrushPreview = store;
}

void CToolOptionsDlg::SavePlacement() {
    m_placement.expand = collapse_ ? collapse_->GetCheck() : 0;
    // The frame's corner is stored because move() positions a window by its frame; the client
    // area's corner would shift the pane by the title bar at each reopening.
    const QRect frame = frameGeometry();
    m_placement.x = frame.left();
    m_placement.y = frame.top();
    app::application::CVitrelApp* program = app::application::theApp();
    platform::Profile* profile = program ? program->profile() : nullptr;
    if (!profile) return;
    profile->writeInt(SECTION, "Expand", m_placement.expand);
    profile->writeInt(SECTION, "PositionX", m_placement.x);
    profile->writeInt(SECTION, "PositionY", m_placement.y);
}

void CToolOptionsDlg::ShiftControl(int id, short columns, bool out) {
    QWidget* moved = control(id);
    QWidget* tab = control(ID_TAB);
    if (!moved) return;
    const int step = COLUMN_PIXELS * (columns == 0 ? 1 : columns);
    // With the tab at x = 7 the edge is 239. A control at 20 moved out by one column lands on 252,
    // is then no longer inside, and a second move out does nothing; moving in brings it back to
    // 20.
    const int edge = (tab ? tab->x() : 0) + COLUMN_PIXELS;
    const bool inside = moved->x() < edge;
    if (out && inside) moved->move(moved->x() + step, moved->y());
    else if (!out && !inside) moved->move(moved->x() - step, moved->y());
}

int CToolOptionsDlg::GetCurrentToolKind() {
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    return tool ? tool->viewKind() : -1;
}

void CToolOptionsDlg::cancel() {
    if (m_nEditFlag) {
        // The subclass puts its operation back before the dialog ends.
        Apply(false);
        platform::ui::Dialog::cancel();
        return;
    }
    m_bOpen = false;
    SavePlacement();
    endDialog(platform::ui::ID_CANCEL);
    hide();
}

bool CToolOptionsDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application, so they are narrowed to the pane and
    // its descendants. isAncestorOf stops at window borders, which leaves the keys of a dialog
    // opened over the pane alone.
    const bool ours = widget && (widget == this || isAncestorOf(widget));
    if (ours && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int code = toolKeyOf(key->key());
        if (code) {
            if (app::view::CVitrelView* view = activePictureView()) {
                // Only the press reaches the view. The release is consumed as well, so the focused
                // control does not get half a keystroke.
                if (event->type() == QEvent::KeyPress) view->HandleToolKey(code);
                if (code == 17 && programFrame()) programFrame()->setFocus();
                return true;
            }
            // Without a view the key stays a plain key of the focused
            // control: never the pane's OK or Cancel.
            if ((code == 13 || code == 27) && widget == this) return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

}  // namespace app::dialogs::toolpanes
