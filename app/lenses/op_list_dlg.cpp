// COpListDlg: the palette window, its rows and its tree operations.
#include "app/lenses/op_list_dlg.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/lenses/lens_bar.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_resources.h"
#include "app/shell/message_services.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// Runs the palette window that shows a picture's layers, lenses, graphics and operations as a
// tree, with property rows, a curtain bar and a selection preview beneath or above it. Tree rows
// stand for engine objects, and nearly each tree method turns an object into its item through
// itemOf and gives up when there is none. Button presses and menu commands leave as messages to
// the frame, while selection changes and label edits go to the installed handlers. The controls
// are set up once by OnInitDialog, and the tree methods do nothing before created_ is set. Layout
// rests on laid_height_ and row_top_, which must move together with the controls.
constexpr int MESSAGE_CONTROL_COMMAND = app::controls::MESSAGE_CONTROL_COMMAND;
// Pixels, not dialog units: it is the least window height while the lever is open, and it is
// lifted when the palette collapses.
constexpr int MIN_EXPANDED_HEIGHT = 300;

// One colour scheme, looked up by its ruler texture in ApplyColorScheme.
struct Scheme {
    int texture;
    // Index into the pixmaps of drawCurtainBars, read back through the tree's schemeBar when the
    // header paints.
    int bar;
    QColor frozen;
};
// Bar 0 is not used here, because it belongs to the fallback in ApplyColorScheme for a texture
// outside this table.
constexpr Scheme SCHEMES[] = {
    {6151, 1, QColor(225, 199, 158)}, {6152, 2, QColor(166, 179, 195)}, {6153, 2, QColor(250, 217, 189)},
    {6154, 2, QColor(202, 187, 140)}, {6155, 2, QColor(198, 241, 194)}, {6156, 2, QColor(247, 132, 136)},
    {6157, 3, QColor(139, 190, 172)},
};

// The tests run from cheap to specific: null, validity and lens kind come before the cast, and a
// lens without a region, or one that is no GRAPHIC, counts as not text.
bool isTextLens(INT_OBJECT* object) {
    if (!object || !object->isValid() || !object->isLens()) return false;
    auto* graphic = dynamic_cast<GRAPHIC*>(object);
    REGION* region = graphic ? graphic->viewRegion() : nullptr;
    return region && region->isText();
}

// Converts template coordinates in dialog units to pixels, so the tree, header and preview made in
// code line up with the controls the template creates.
QRect pixelRect(const platform::ui::DialogRect& units) {
    const platform::ui::DialogRect r = platform::ui::toPixels(units);
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

// The curtain header bar (1017).
class COpListHeader : public QWidget {
public:
    // The palette is both Qt parent and palette_, so the pointer stays good for the header's life.
    // Note that palette_ is the dialog, while palette() in the paint code is Qt's colour palette.
    explicit COpListHeader(COpListDlg* palette) : QWidget(palette), palette_(palette) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        COpTreeCtrl* tree = palette_->tree();
        // Once a curtain item is set the header shows only the button face, and mousePressEvent
        // refuses a new drag from here under the same condition.
        if (tree->curtainItem()) {
            p.fillRect(rect(), palette().color(QPalette::Button));
            return;
        }
        // Built on the first paint, since pixmaps need a running GUI application, and then shared
        // by later paints whatever the scheme.
        static const std::vector<QPixmap> bars = drawCurtainBars();
        p.fillRect(rect(), palette().color(QPalette::Button));
        // The bar is stretched to the header less one pixel on each side, which leaves room for
        // the black frame drawn below.
        p.drawPixmap(QRect(1, 1, width() - 2, height() - 2), bars[static_cast<std::size_t>(tree->schemeBar())]);
        p.setPen(Qt::black);
        // drawRect with a one pixel pen covers one pixel more than the rectangle's size, so the
        // right and bottom edges are pulled in to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && !palette_->tree()->curtainItem()) palette_->tree()->beginCurtainDrag();
    }
    // Qt keeps sending moves to the widget that took the press, even with the pointer outside it.
    // The position goes through global coordinates into the tree viewport's, because the tree
    // tracks the drag. Moves are passed on without checking that a drag began, which leaves that
    // to the tree.
    void mouseMoveEvent(QMouseEvent* event) override {
        COpTreeCtrl* tree = palette_->tree();
        tree->curtainDragMove(tree->viewport()->mapFromGlobal(event->globalPosition().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        COpTreeCtrl* tree = palette_->tree();
        tree->curtainDragEnd(tree->viewport()->mapFromGlobal(event->globalPosition().toPoint()));
    }

private:
    COpListDlg* palette_;
};

// The selection outline preview (1016): the button face, and the box of
// the current picture's selection scaled into the area less 3 pixels.
class COpListPreview : public QFrame {
public:
    COpListPreview(QWidget* parent, SESSION* session) : QFrame(parent), session_(session) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QFrame::paintEvent opens its own, as Qt
            // allows only one active painter on a widget. The frame is thus drawn last, over the
            // fill.
            QPainter p(this);
            p.fillRect(rect(), palette().color(QPalette::Button));
            PICTURE* picture = nullptr;
            if (session_) session_->viewCurrentPicture(&picture);
            SELECTION* selection = picture ? picture->viewSelection() : nullptr;
            if (selection && selection->viewMode() != SELECTION_NONE) {
                const FLOAT_BBOX& box = selection->viewBox();
                std::int32_t width = 0, height = 0;
                picture->viewSize(&width, &height);
                const float w = static_cast<float>(width);
                const float h = static_cast<float>(height);
                const QRect area = rect().adjusted(3, 3, -3, -3);
                // Guards the divisions below against an empty picture and skips a preview too
                // small to hold anything.
                if (w > 0 && h > 0 && area.width() > 0 && area.height() > 0) {
                    // The smaller ratio keeps the proportions and fits both sides. A 400 x 200
                    // picture in a 100 x 100 area gives min(0.25, 0.5) = 0.25, so a box from 40 to
                    // 80 across is drawn from 10 to 20, counted from the area's left edge; the
                    // result is not centred.
                    const float scale = std::min(area.width() / w, area.height() / h);
                    p.setPen(Qt::black);
                    p.drawRect(QRectF(area.left() + box.left * scale, area.top() + box.top * scale,
                                      (box.right - box.left) * scale, (box.bottom - box.top) * scale));
                }
            }
        }
        QFrame::paintEvent(event);
    }

private:
    SESSION* session_;
};

COpListDlg::COpListDlg(QObject* frame, SESSION* session, QWidget* parent, platform::Profile* profile)
    : platform::ui::Dialog(opListTemplate(), parent),
      frame_(frame),
      session_(session),
      profile_(profile),
      lever_(std::make_unique<app::controls::CBitmapToggleButton>()),
      show_hide_(std::make_unique<app::controls::CPopupMenuButton>()),
      layer_button_(std::make_unique<app::controls::CPopupMenuButton>()) {
    // Must precede the loadString call below and the bitmap loads in OnInitDialog, which draw on
    // registered resources.
    registerOpListResources();
    setWindowFlags(Qt::Tool);
    setWindowTitle(QStringLiteral("Operation List"));
    tree_ = new COpTreeCtrl(session, this);
    tree_->setGeometry(pixelRect({2, 28, 127, 131}));
    platform::ui::setControlId(tree_, ID_OP_TREE);
    tree_->setFrame(frame);
    tree_->setPalette(this);
    header_ = new COpListHeader(this);
    header_->setGeometry(pixelRect({2, 22, 127, 6}));
    platform::ui::setControlId(header_, ID_CURTAIN_HEADER);
    header_->setToolTip(platform::ui::loadString(6045));
    preview_ = new COpListPreview(this, session);
    preview_->setGeometry(pixelRect({58, 160, 71, 66}));
    platform::ui::setControlId(preview_, ID_PREVIEW);
    client_height_ = platform::ui::unitsToPixelsY(opListTemplate().height);
    // laid_height_ is the client height the controls are currently placed for; layoutForHeight
    // moves them by the difference from it.
    laid_height_ = client_height_;
    height_ = client_height_;
    // 6150 is not in SCHEMES, so this selects bar 0 and the grey frozen colour. It touches the
    // tree and the header, so both must exist by now.
    ApplyColorScheme(6150);

    onCommand(ID_DELETE, [this] { post(1002); });
    onCommand(ID_FLATTEN, [this] { post(1005); });
    // The toggle has already changed when the command arrives, so its check state is the wanted
    // lever state.
    onCommand(ID_LEVER, [this] { setLever(lever_->GetCheck()); });
    for (int row = 0; row < 3; ++row)
        onCommand(ROW_BUTTON_IDS[row], [this, row] { post(rowAction(row)); });
    // The menus' commands go to the frame: Show/Hide, and the layer menu's
    // New Layer, Delete Layer and layer items (57700 to 58000).
    std::vector<int> forwarded = {CMD_HIDE_SELECTION, CMD_SHOW_SELECTION, CMD_SHOW_ALL, CMD_HIDE_ALL,
                                  CMD_NEW_LAYER,      CMD_DELETE_LAYER};
    // The bound is inclusive, which makes 301 layer commands on top of the six listed above.
    for (int command = CMD_FIRST_LAYER_ITEM; command <= CMD_FIRST_LAYER_ITEM + 300; ++command)
        forwarded.push_back(command);
    for (int command : forwarded) {
        onCommand(command, [this, command] {
            // The frame is tested when the command runs, not when it is bound, because the
            // destructor sets it to null. The wrapper keeps a user exception raised by the frame's
            // handling from passing out through the menu.
            if (frame_)
                platform::ui::runAbsorbingUserException(
                    [&] { platform::ui::sendMessage(frame_, MESSAGE_CONTROL_COMMAND, command, 0); });
        });
    }
    // Lets eventFilter see the tree's keys before the tree does.
    tree_->installEventFilter(this);
    // Bound to the selection model the tree has now; Qt gives a view a new one when its model is
    // replaced, and this connection would then have to be made again.
    QObject::connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { onSelectionChanged(); });
    QObject::connect(tree_->treeModel(), &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Qt emits itemChanged for icon and other data changes too, so only a change made during a
        // label edit is reported as a rename.
        if (!tree_->isEditingLabel() || !label_handler_) return;
        INT_OBJECT* object = COpTreeCtrl::objectOf(item);
        if (object) label_handler_(object, item->text().toStdString());
    });
}

COpListDlg::~COpListDlg() {
    // The handlers and the frame are dropped first, so that nothing set off while the palette is
    // torn down is passed on to its owner.
    selection_handler_ = nullptr;
    label_handler_ = nullptr;
    frame_ = nullptr;
    tree_->setFrame(nullptr);
    CLensEditor& editor = CLensEditor::instance();
    // Another palette may have registered itself with the editor in the meantime, and its hooks
    // must then stay.
    if (editor.opList() == this) {
        // The frame's reaches go with the frame that set them.
        editor.setOpList(nullptr);
        editor.show_box = nullptr;
        editor.main_window_visible = nullptr;
        editor.layer_menu = nullptr;
    }
}

PICTURE* COpListDlg::currentPicture() const {
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    return picture;
}

// Common way out for the Delete and Flatten buttons, the row buttons and the tree's delete keys.
// The code tells the frame which action is meant; without a frame the press is dropped.
void COpListDlg::post(int code) {
    if (!frame_) return;
    platform::ui::postMessage(frame_, MSG_OP_LIST_BUTTON, code, 0);
}

QPushButton* COpListDlg::button(int id) const { return controlAs<QPushButton>(id); }

// ----- The window

void COpListDlg::Show() {
    if (!created_) OnInitDialog();
    // Runs on each show, not just the first, so the enabled state matches whether the session has
    // a picture at that moment.
    EnableButtons(currentPicture() != nullptr);
}

bool COpListDlg::initDialog() {
    if (!created_) OnInitDialog();
    return true;
}

// Finishes the window once. Show and initDialog may both get here first, and created_ decides. The
// order matters: the profile supplies the lever state and position, the row positions are measured
// before anything moves, and resizing comes last.
void COpListDlg::OnInitDialog() {
    // Set before the work, since setLever copies it into size_handler_on_ and the tree methods
    // called from here on test it.
    created_ = true;
    LoadProfile();
    const struct {
        int id;
        int bitmap;
        int tip;
    } buttons[] = {{ID_DELETE, OP_LIST_BITMAP_DELETE, 6040},
                   {ID_FLATTEN, OP_LIST_BITMAP_FLATTEN, 6044},
                   {ID_SHOW_HIDE, OP_LIST_BITMAP_SHOW_HIDE, 6162},
                   {ID_LAYER_MENU, OP_LIST_BITMAP_LAYERS, 0}};
    for (const auto& b : buttons) {
        if (QPushButton* push = button(b.id)) {
            push->setIcon(platform::ui::loadBitmap(b.bitmap));
            // A tip of 0 means no tooltip, as for the layer menu button.
            if (b.tip) push->setToolTip(platform::ui::loadString(b.tip));
            // Keeps the keyboard focus in the tree when a button is clicked, so Delete and Escape
            // still reach eventFilter.
            push->setFocusPolicy(Qt::NoFocus);
        }
    }
    for (int row = 0; row < 3; ++row) {
        if (QWidget* w = control(ROW_BUTTON_IDS[row])) w->hide();
        if (auto* label = controlAs<QLabel>(ROW_LABEL_IDS[row])) label->clear();
        if (QWidget* w = control(ROW_FRAME_IDS[row])) {
            w->hide();
            // Taken from the template position while the frames are untouched; UpdateRows later
            // shifts them, so their own y can no longer serve as the base.
            row_top_[row] = w->y();
        }
    }
    // Assumes the three rows are evenly spaced, since UpdateRows places each from the first row's
    // top and this one distance.
    row_pitch_ = row_top_[1] - row_top_[0];
    show_hide_->Attach(ID_SHOW_HIDE, this);
    show_hide_->SetMenu(OP_LIST_MENU);
    show_hide_->SetOwnerWnd(this);
    layer_button_->Attach(ID_LAYER_MENU, this);
    layer_button_->SetMenu(LAYER_MENU);
    layer_button_->SetOwnerWnd(this);
    // The button greys "New Layer" as it drops down; the palette offers it.
    layer_button_->SetMenuTracker([this](QMenu* menu, QPoint at) -> QAction* {
        // The menu is rebuilt at each drop-down, so its layer items match the current picture. A
        // user exception is absorbed and the menu still opens.
        platform::ui::runAbsorbingUserException([] { CLensEditor::instance().BuildLayerMenu(); });
        // Has to follow the rebuild, which would otherwise replace or reset the item. The button
        // itself stays usable without a picture, so New Layer takes its state from
        // buttons_enabled_.
        if (QAction* item = layer_button_->action(CMD_NEW_LAYER)) item->setEnabled(buttons_enabled_);
        // An installed chooser picks the action in place of running the menu on screen.
        return layer_chooser_ ? layer_chooser_(menu, at) : menu->exec(at);
    });
    lever_->Attach(ID_LEVER, this);
    lever_->SetBitmaps(OP_LIST_BITMAP_LEVER_OPEN, OP_LIST_BITMAP_LEVER_SHUT, lever_state_);
    if (QWidget* lever = control(ID_LEVER)) lever->setToolTip(platform::ui::loadString(6163));
    DrawCurtainHeader();
    const int stored_height = height_;
    setFixedWidth(platform::ui::unitsToPixelsX(opListTemplate().width));
    setMinimumHeight(MIN_EXPANDED_HEIGHT);
    resize(width(), client_height_);
    if (lever_state_ == 1) setLever(1);
    move(position_x_, position_y_);
    // An open palette gets its stored height back, but not less than the minimum: a stored 250
    // becomes 300.
    if (lever_state_ == 0) resize(width(), std::max(stored_height, MIN_EXPANDED_HEIGHT));
    size_handler_on_ = true;
    layoutForHeight(height());
}

// Fills the lever state, position and height with defaults taken from the main window, then
// overrides them from the profile, then rejects values larger than the screen. Without a profile
// the defaults stand.
void COpListDlg::LoadProfile() {
    QRect main;
    const QScreen* screen = nullptr;
    if (main_window_) {
        main = main_window_->frameGeometry();
        screen = main_window_->screen();
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int client_width = platform::ui::unitsToPixelsX(opListTemplate().width);
    // Puts the palette inside the main window's right edge. With the window at x 100, 1000 wide,
    // and a client width of 200, the result is 100 + 1000 - 200 - 17 = 883.
    const int default_x = main.isValid() ? main.x() + main.width() - client_width - 17 : 0;
    const int default_y = main.isValid() ? main.y() + 74 : 0;
    lever_state_ = 0;
    position_x_ = default_x;
    position_y_ = default_y;
    height_ = client_height_;
    if (profile_) {
        // Despite the key's name, a stored 1 means the collapsed palette, as in setLever. Other
        // values are read as 0, open.
        lever_state_ = profile_->readInt(OP_LIST_SECTION, "Expand", 0) == 1 ? 1 : 0;
        position_x_ = profile_->readInt(OP_LIST_SECTION, "PositionX", default_x);
        position_y_ = profile_->readInt(OP_LIST_SECTION, "PositionY", default_y);
        height_ = profile_->readInt(OP_LIST_SECTION, "Height", client_height_);
    }
    // With no screen at all the huge size makes the checks below pass. Each value is judged on its
    // own, so a bad x does not discard a good y.
    const QSize maximised = screen ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    if (position_x_ > maximised.width()) position_x_ = default_x;
    if (position_y_ > maximised.height()) position_y_ = default_y;
    if (height_ > maximised.height()) height_ = client_height_;
}

void COpListDlg::SaveProfile() {
    if (!profile_) return;
    profile_->writeInt(OP_LIST_SECTION, "Expand", lever_state_);
    // Before creation the window has no position or height of its own, so only the lever state is
    // written and the stored geometry is kept.
    if (!created_) return;
    position_x_ = pos().x();
    position_y_ = pos().y();
    // While collapsed, height() is just the button strip. The height the open layout needs is
    // stored instead, so the next opening is not tiny.
    height_ = lever_state_ == 1 ? expandedHeight() : height();
    profile_->writeInt(OP_LIST_SECTION, "PositionX", position_x_);
    profile_->writeInt(OP_LIST_SECTION, "PositionY", position_y_);
    profile_->writeInt(OP_LIST_SECTION, "Height", height_);
}

// Starts from the fallback and lets a matching entry override it: 6152 gives bar 2 and RGB(166,
// 179, 195), while an unknown texture keeps bar 0 and grey 193.
void COpListDlg::ApplyColorScheme(int ruler_texture) {
    int bar = 0;
    QColor frozen(193, 193, 193);
    for (const Scheme& scheme : SCHEMES) {
        if (scheme.texture == ruler_texture) {
            bar = scheme.bar;
            frozen = scheme.frozen;
        }
    }
    tree_->setScheme(bar, frozen);
    DrawCurtainHeader();
}

int COpListDlg::collapsedHeight() const {
    const QWidget* first = control(ID_INVERT_SELECTION);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; 6 pixels of margin
    // follow. A button at y 4 and 20 high has bottom 23 and gives 30. The 37 stands in when the
    // control is missing.
    return first ? first->geometry().bottom() + 1 + 6 : 37;
}

// Follows the preview, the lowest control, so it reflects the present layout rather than the
// template's.
int COpListDlg::expandedHeight() const { return preview_->geometry().bottom() + 1 + 8; }

// State 1 collapses the palette to its button strip and any other value opens it. Size handling is
// off while the height changes, because a switch between the two forms must not be taken for a
// user resize that moves the controls.
void COpListDlg::setLever(int state) {
    lever_state_ = state == 1 ? 1 : 0;
    // This also runs as the button's own command, when the check already agrees; only calls from
    // elsewhere need to set it.
    if (lever_->GetCheck() != lever_state_) lever_->SetCheck(lever_state_);
    if (lever_state_ == 1) {
        size_handler_on_ = false;
        // The minimum must go first, as the strip is lower than 300 pixels. setFixedHeight then
        // pins both limits, which is why opening has to restore the minimum and the maximum.
        setMinimumHeight(0);
        setFixedHeight(collapsedHeight());
        size_handler_on_ = created_;
        // The tree is left empty while collapsed; showEvent likewise skips filling it in that
        // state.
        ClearTree();
    } else {
        // The controls stay where they are: the height is taken from them.
        const int height = std::max(expandedHeight(), MIN_EXPANDED_HEIGHT);
        size_handler_on_ = false;
        setMinimumHeight(MIN_EXPANDED_HEIGHT);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), height);
        // Records the new height as already laid out, so the next resize moves the controls only
        // by the user's change.
        laid_height_ = this->height();
        size_handler_on_ = created_;
    }
}

void COpListDlg::showEvent(QShowEvent* event) {
    // Comes before the fill below, because the tree methods ignore calls until the palette is
    // created.
    Show();
    platform::ui::Dialog::showEvent(event);
    // Only the palette registered with the editor asks for a fill, and only while open.
    if (CLensEditor::instance().opList() == this && lever_state_ == 0)
        platform::ui::runAbsorbingUserException([] { CLensEditor::instance().FillOperationTree(false); });
}

void COpListDlg::resizeEvent(QResizeEvent* event) {
    platform::ui::Dialog::resizeEvent(event);
    if (!size_handler_on_ || lever_state_ == 1) return;
    layoutForHeight(event->size().height());
}

// Gives the whole height change to the tree and moves the rows and the preview by the same amount.
// From 400 to 450 the tree grows by 50 and the rest goes down 50. Hidden row controls move too,
// and row_top_ keeps step so that UpdateRows still places rows correctly.
void COpListDlg::layoutForHeight(int client_height) {
    const int delta = client_height - laid_height_;
    if (delta == 0) return;
    laid_height_ = client_height;
    tree_->resize(tree_->width(), std::max(tree_->height() + delta, 0));
    for (int row = 0; row < 3; ++row) {
        row_top_[row] += delta;
        for (int id : {ROW_LABEL_IDS[row], ROW_BUTTON_IDS[row], ROW_FRAME_IDS[row]})
            if (QWidget* w = control(id)) w->move(w->x(), w->y() + delta);
    }
    preview_->move(preview_->x(), preview_->y() + delta);
}

// Closing only hides the palette, so its tree and settings survive until the next Show; geometry
// is saved at this point.
void COpListDlg::cancel() {
    SaveProfile();
    hide();
}

bool COpListDlg::eventFilter(QObject* watched, QEvent* event) {
    // During a label edit the keys belong to the editor: Backspace must erase a character there,
    // not delete the object, and Escape must not close the palette.
    if (watched == tree_ && event->type() == QEvent::KeyPress && !tree_->isEditingLabel()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && tree_->currentIndex().isValid()) {
            // The same code as the Delete button, so the frame handles both alike. Returning true
            // keeps the key from the tree.
            post(1002);
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

void COpListDlg::ClearTree() {
    {
        // Clearing with signals blocked means the selection handler is not told. It is done before
        // the items go, so their deletion finds no selection left to report.
        const QSignalBlocker quiet(tree_->selectionModel());
        tree_->selectionModel()->clear();
    }
    // The objects of the items forget their handles with the items.
    tree_->deleteAll();
    // Asks the next UpdateTree to drop the curtain, whose item belonged to the old contents.
    rebuild_ = true;
    DrawCurtainHeader();
}

void COpListDlg::UpdateTree() {
    if (!created_) return;
    if (rebuild_) {
        tree_->setCurtainItem(nullptr);
        DrawCurtainHeader();
        rebuild_ = false;
    }
    tree_->viewport()->update();
    preview_->update();
}

// True only enables the controls and keeps the tree; false empties the tree, drops the curtain and
// disables everything EnableButtons governs.
void COpListDlg::Refresh(bool flag) {
    if (!created_) return;
    if (!flag) {
        ClearTree();
        UpdateTree();
    }
    EnableButtons(flag);
}

void COpListDlg::EnableButtons(bool enable) {
    if (!created_) return;
    buttons_enabled_ = enable;
    // Without a picture the curtain header and the property rows vanish rather than turn grey.
    if (!enable) {
        header_->hide();
        UpdateRows(nullptr);
    } else if (!tree_->curtainItem()) {
        header_->show();
    }
    // The lever and the layer menu button are left out on purpose of this loop's effect: they keep
    // working whatever the value passed.
    for (int id : {ID_INVERT_SELECTION, ID_MAGNET, ID_DELETE, ID_SHOW_HIDE, ID_FLATTEN})
        if (QWidget* w = control(id)) w->setEnabled(enable);
    tree_->setEnabled(enable);
    update();
}

void COpListDlg::DrawCurtainHeader() { header_->update(); }

void COpListDlg::ResetImageList() { tree_->setImageList(drawOpIcons()); }

QMenu* COpListDlg::layerMenu() const { return created_ ? layer_button_->menu() : nullptr; }

// The index is 1 for Show/Hide and 2 for the layer menu; other values give null.
app::controls::CPopupMenuButton* COpListDlg::GetButtonMenu(int index) {
    if (index == 2) return layer_button_.get();
    return index == 1 ? show_hide_.get() : nullptr;
}

// ----- Property rows

void COpListDlg::UpdateRows(INT_OBJECT* object) {
    if (!created_) return;
    for (int row = 0; row < 3; ++row) {
        row_shown_[row] = false;
        row_text_[row].clear();
    }
    rows_lens_ = false;
    rows_text_lens_ = false;
    if (object && object->isValid() && !object->isOpLayer()) {
        if (object->isLens()) {
            rows_lens_ = true;
            PICTURE* picture = currentPicture();
            SELECTION* selection = picture ? picture->viewSelection() : nullptr;
            // Setup is offered only while the picture's selection is made of lenses, so a lens
            // picked in the tree alone may show no such row.
            if (selection && selection->viewMode() == SELECTION_LENSES) {
                row_shown_[0] = true;
                row_text_[0] = platform::ui::loadString(STR_SETUP).toStdString();
            }
            // The lens's mask is opened for editing from the row after its
            // text's (the second row of a lens without text).
            registerLensBarResources();
            const std::string mask = platform::ui::loadString(STR_MASK_CAPTION).toStdString();
            row_shown_[1] = true;
            if (isTextLens(object)) {
                rows_text_lens_ = true;
                row_text_[1] = platform::ui::loadString(STR_TEXT).toStdString();
                row_shown_[2] = true;
                row_text_[2] = mask;
            } else {
                row_text_[1] = mask;
            }
        } else {
            row_shown_[2] = true;
            row_text_[2] = platform::ui::loadString(STR_TEXTURE).toStdString();
        }
    }
    const int bitmaps[3] = {OP_LIST_BITMAP_SETUP, OP_LIST_BITMAP_TEXT, OP_LIST_BITMAP_TEXTURE};
    int shown_above = 0;
    for (int row = 0; row < 3; ++row) {
        // Counts only shown rows above. With a first top of 300 and a pitch of 20, a text lens
        // without Setup has Text at 300 and the mask at 320; a plain graphic has its single row,
        // row 2, at 300.
        const int top = row_top_[0] + shown_above * row_pitch_;
        QWidget* frame = control(ROW_FRAME_IDS[row]);
        auto* push = controlAs<QPushButton>(ROW_BUTTON_IDS[row]);
        auto* label = controlAs<QLabel>(ROW_LABEL_IDS[row]);
        const QRect frame_rect = frame ? frame->geometry() : QRect();
        // The frame's offset is applied to the button and label as well, which keeps their
        // positions relative to each other.
        const int shift = top - frame_rect.y();
        for (QWidget* w : {frame, static_cast<QWidget*>(push), static_cast<QWidget*>(label)}) {
            if (!w) continue;
            if (row_shown_[row]) w->move(w->x(), w->y() + shift);
            w->setVisible(row_shown_[row]);
        }
        if (label) label->setText(QString::fromStdString(row_text_[row]));
        if (push) push->setIcon(platform::ui::loadBitmap(bitmaps[row]));
        if (row_shown_[row]) ++shown_above;
    }
}

// Worked out at the click from the current tree item. A text lens gives 2000, 2004 and 2001 for
// its rows, another lens 2000 and 2001, and a graphic 2003 for its one row.
int COpListDlg::rowAction(int row) const {
    INT_OBJECT* selected = GetSelectedObject();
    const bool lens = selected && selected->isLens();
    switch (row) {
        case 0: return lens ? 2000 : 2002;
        // Row 1 holds either the text or the mask entry, and the caption tells them apart. This
        // ties the code to the loaded STR_TEXT string: a changed caption must be changed here too.
        case 1: return lens && row_text_[1] == "Text" ? 2004 : 2001;
        default: return isTextLens(selected) ? 2001 : 2003;
    }
}

std::string COpListDlg::rowLabel(int row) const { return row >= 0 && row < 3 ? row_text_[row] : std::string(); }

bool COpListDlg::rowShown(int row) const { return row >= 0 && row < 3 && row_shown_[row]; }

// Rows are updated before the handler runs, so the handler finds them matching the new object.
void COpListDlg::onSelectionChanged() {
    if (quiet_selection_) return;
    INT_OBJECT* object = GetSelectedObject();
    UpdateRows(object);
    if (selection_handler_) selection_handler_(object);
}

// ----- Tree operations

int COpListDlg::InsertObject(INT_OBJECT* object, INT_OBJECT* reference, const std::string& label, bool before,
                             bool as_child, bool reveal) {
    // Places an object relative to another one and returns 1, or 0 when no place can be found.
    // There are three cases: an operation among a lens's children, a layer at the top level, and a
    // lens or graphic inside a layer.
    if (!created_ || !object || !object->isValid()) return 0;
    // Dropped before the place is looked up, so after a failed insertion the object holds no item.
    object->op_list_item = nullptr;
    QStandardItem* root = tree_->treeModel()->invisibleRootItem();
    QStandardItem* parent = nullptr;
    int row = -1;
    int image = ICON_GRAPHIC, selected = ICON_GRAPHIC_SEL;
    if (as_child) {
        QStandardItem* ref = tree_->itemOf(reference);
        if (!ref || reference->isOpLayer()) return 0;
        // A lens as reference takes the object as its child; an operation as reference takes it as
        // a sibling, directly before or after.
        if (reference->isLens()) {
            parent = ref;
        } else {
            parent = ref->parent();
            if (!parent) return 0;
            row = before ? ref->row() : ref->row() + 1;
        }
        image = ICON_OP;
        selected = ICON_OP_SEL;
    } else if (object->isOpLayer()) {
        parent = root;
        if (reference) {
            // A reference deep inside a layer is replaced by that layer, so new layers land
            // between layers and never within one.
            QStandardItem* layer = tree_->itemOf(GetLayerObject(reference));
            if (!layer) return 0;
            row = before ? layer->row() : layer->row() + 1;
        }
        image = ICON_LAYER;
        selected = ICON_LAYER_SEL;
    } else {
        if (object->isLens()) {
            image = ICON_LENS_EMPTY;
            selected = ICON_LENS_EMPTY_SEL;
        }
        if (!reference) {
            // With no reference the object goes into the first layer; an empty tree has nowhere to
            // put it.
            parent = root->child(0);
            if (!parent) return 0;
        } else {
            INT_OBJECT* ref = reference;
            // A reference that is an operation is swapped for the lens or graphic holding it, as
            // this object belongs one level higher.
            if (INT_OBJECT* up = GetParentObject(ref); up && !up->isOpLayer()) ref = up;
            // Before is rewritten as after the previous sibling. For a reference at row 2 the
            // sibling at row 1 gives row 1 + 1 = 2, which pushes the reference to 3. For a first
            // child the layer takes over and the row is 0.
            if (before) {
                INT_OBJECT* previous = GetPrevSiblingObject(ref);
                ref = previous ? previous : GetLayerObject(ref);
            }
            QStandardItem* at = tree_->itemOf(ref);
            if (!at) return 0;
            if (ref->isOpLayer()) {
                parent = at;
                row = 0;
            } else {
                parent = at->parent() ? at->parent() : root;
                row = at->row() + 1;
            }
        }
    }
    QStandardItem* item = tree_->insertItem(object, parent == root ? nullptr : parent, row,
                                            QString::fromStdString(label), image, selected);
    if (reveal) tree_->reveal(item);
    tree_->viewport()->update();
    return 1;
}

int COpListDlg::AddObject(INT_OBJECT* object, const std::string& label, INT_OBJECT* parent, bool reveal) {
    if (!created_ || !object || !object->isValid()) return 0;
    return AddObject(object, QString::fromStdString(label), parent, reveal);
}

// Adds an object by kind: layers at the top, lenses and graphics under the given parent or the
// first layer, and anything whose parent is not a layer as an operation. The parent must already
// be in the tree, otherwise nothing is added and 0 is returned.
int COpListDlg::AddObject(INT_OBJECT* object, const QString& text, INT_OBJECT* parent, bool reveal) {
    if (!created_ || !object || !object->isValid()) return 0;
    QStandardItem* item = nullptr;
    if (object->isOpLayer()) {
        item = tree_->insertItem(object, nullptr, -1, text, ICON_LAYER, ICON_LAYER_SEL);
    } else if (object->isLens()) {
        QStandardItem* holder = parent ? tree_->itemOf(parent) : tree_->topItem(0);
        if (!holder) return 0;
        const bool bin = object->isNotExportable();
        item = tree_->insertItem(object, holder, -1, text, bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS_EMPTY,
                                 bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS_EMPTY_SEL);
        if (object->isListMarked()) tree_->markSelected(item);
    } else if (parent && !parent->isOpLayer()) {
        QStandardItem* holder = tree_->itemOf(parent);
        if (!holder) return 0;
        item = tree_->insertItem(object, holder, -1, text, ICON_OP, ICON_OP_SEL);
        // The lens was added with the empty icon, so its first operation switches it to the filled
        // one. The icon test spares later operations the change.
        if (parent->isLens() && COpTreeCtrl::imageOf(holder) != ICON_LENS) {
            const bool bin = parent->isNotExportable();
            COpTreeCtrl::setImages(holder, bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS,
                                   bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS_SEL);
        }
    } else {
        QStandardItem* holder = parent ? tree_->itemOf(parent) : tree_->topItem(0);
        if (!holder) return 0;
        const bool bin = object->isNotExportable();
        item = tree_->insertItem(object, holder, -1, text, bin ? ICON_GRAPHIC_NOT_EXPORTABLE : ICON_GRAPHIC,
                                 bin ? ICON_GRAPHIC_NOT_EXPORTABLE : ICON_GRAPHIC_SEL);
    }
    if (reveal) tree_->reveal(item);
    return 1;
}

// Takes the object's item out of the tree and repairs what depended on it: the curtain, the
// object's handle and the holder's icon. Returns 0 if the object is not listed.
int COpListDlg::RemoveObject(INT_OBJECT* object) {
    if (!created_) return 0;
    QStandardItem* item = tree_->itemOf(object);
    if (!item) return 0;
    const int curtain = tree_->curtainIndex();
    // An item hidden in a collapsed branch has no visible row and gets -1, which leaves the
    // curtain alone.
    const int row = tree_->lastVisibleRowOf(item) >= 0 ? tree_->rowIndexOf(item->index()) : -1;
    if (curtain >= 0 && row >= 0 && row <= curtain) {
        // The curtain moves to the row above the removed item (none: it goes).
        const QModelIndex above = tree_->indexAtRow(row - 1);
        tree_->setCurtainItem(above.isValid() ? tree_->treeModel()->itemFromIndex(above) : nullptr);
    }
    DrawCurtainHeader();
    QStandardItem* holder = item->parent();
    // Both holder and parent are fetched now, since the item cannot be asked once it is deleted.
    INT_OBJECT* parent = COpTreeCtrl::objectOf(holder);
    {
        // The selection the view moves onto a neighbour when the item goes
        // is not the user's: it reaches no handler.
        const bool was = quiet_selection_;
        // The former value is restored afterwards instead of false, so a caller that already
        // silenced the selection keeps it so.
        quiet_selection_ = true;
        tree_->deleteItem(item);
        quiet_selection_ = was;
    }
    // Ends the object's link to the item just deleted.
    object->op_list_item = nullptr;
    if (tree_->itemCount() > 0 && holder && parent && parent->isLens()) {
        // The lens icon depends on whether operations remain, so this has to be counted after the
        // deletion.
        const bool ops = holder->rowCount() > 0;
        COpTreeCtrl::setImages(holder, ops ? ICON_LENS : ICON_LENS_EMPTY, ops ? ICON_LENS_SEL : ICON_LENS_EMPTY_SEL);
    }
    return 1;
}

// Picks the normal or dimmed icon pair for the object's kind and tells the tree to dim the row. It
// returns 0 when the object has no item.
int COpListDlg::SetObjectEnabledLook(INT_OBJECT* object, bool enabled) {
    if (!created_) return 0;
    QStandardItem* item = tree_->itemOf(object);
    if (!item) return 0;
    int image = 0, selected = 0;
    if (object->isOpLayer()) {
        image = enabled ? ICON_LAYER : ICON_LAYER_DIM;
        selected = enabled ? ICON_LAYER_SEL : ICON_LAYER_DIM;
    } else if (object->isLens()) {
        const bool ops = item->rowCount() > 0;
        if (enabled) {
            image = ops ? ICON_LENS : ICON_LENS_EMPTY;
            selected = ops ? ICON_LENS_SEL : ICON_LENS_EMPTY_SEL;
        } else {
            image = selected = ops ? ICON_LENS_DIM : ICON_LENS_EMPTY_DIM;
        }
        // Not exportable outranks both looks for a lens, so its icon does not show the disabled
        // state; setDimmed below still does.
        if (object->isNotExportable()) image = selected = ICON_LENS_NOT_EXPORTABLE;
    } else {
        // Operations and graphics are told apart by the holder's kind, not by the object itself.
        const bool op = item->parent() && COpTreeCtrl::kindOf(COpTreeCtrl::objectOf(item->parent())) == 1;
        if (enabled && op) {
            image = ICON_OP;
            selected = ICON_OP_SEL;
        } else if (enabled) {
            image = ICON_GRAPHIC;
            selected = ICON_GRAPHIC_SEL;
        } else {
            image = selected = ICON_OTHER_DIM;
        }
        // An enabled operation keeps its own icon even when not exportable, but a disabled one
        // takes the not exportable graphic icon.
        if (!(enabled && op) && object->isNotExportable()) image = selected = ICON_GRAPHIC_NOT_EXPORTABLE;
    }
    COpTreeCtrl::setImages(item, image, selected);
    tree_->setDimmed(item, !enabled);
    return 1;
}

void COpListDlg::UpdateExportLook(INT_OBJECT* object) {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    if (!item) return;
    const bool bin = object->isNotExportable();
    if (object->isLens())
        COpTreeCtrl::setImages(item, bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS, bin ? ICON_LENS_NOT_EXPORTABLE : ICON_LENS_SEL);
    else if (object->isRtop())
        COpTreeCtrl::setImages(item, bin ? ICON_GRAPHIC_NOT_EXPORTABLE : ICON_GRAPHIC,
                               bin ? ICON_GRAPHIC_NOT_EXPORTABLE : ICON_GRAPHIC_SEL);
}

// Answers with the current item, which is a single one even when several rows are selected;
// GetNextSelectedObject walks the whole selection.
INT_OBJECT* COpListDlg::GetSelectedObject() const {
    if (!created_) return nullptr;
    return COpTreeCtrl::objectOf(tree_->treeModel()->itemFromIndex(tree_->currentIndex()));
}

namespace {

// The item after (or before) at in the tree's depth-first order.
QModelIndex stepInOrder(const QAbstractItemModel* model, const QModelIndex& at, bool forward) {
    // Goes to the first child if there is one, else to the next sibling of the item or of its
    // nearest ancestor that has one. After the last operation of a lens comes the item below that
    // lens. An invalid index marks the end.
    if (forward) {
        if (model->rowCount(at) > 0) return model->index(0, 0, at);
        for (QModelIndex up = at; up.isValid(); up = up.parent()) {
            const QModelIndex next = up.sibling(up.row() + 1, 0);
            if (next.isValid()) return next;
        }
        return {};
    }
    // The first child is preceded by its parent; for the first top-level item that parent is
    // invalid, which ends a backward walk.
    if (at.row() == 0) return at.parent();
    // Otherwise the predecessor is the last, deepest descendant of the previous sibling, reached
    // by taking the last child repeatedly.
    QModelIndex down = at.sibling(at.row() - 1, 0);
    while (model->rowCount(down) > 0) down = model->index(model->rowCount(down) - 1, 0, down);
    return down;
}

}  // namespace

// Null starts from the top and may return the very first item; given an object, the search begins
// beyond it, so passing each result back visits the selection without repeats. It walks the model,
// so selected items in collapsed branches count too.
INT_OBJECT* COpListDlg::GetNextSelectedObject(INT_OBJECT* object, bool forward) const {
    if (!created_) return nullptr;
    const QStandardItemModel* model = tree_->treeModel();
    const QItemSelectionModel* selection = tree_->selectionModel();
    QModelIndex at;
    if (!object) {
        for (at = model->index(0, 0); at.isValid(); at = stepInOrder(model, at, true))
            if (selection->isSelected(at)) return COpTreeCtrl::objectOf(model->itemFromIndex(at));
        return nullptr;
    }
    QStandardItem* item = tree_->itemOf(object);
    if (!item) return nullptr;
    for (at = stepInOrder(model, item->index(), forward); at.isValid(); at = stepInOrder(model, at, forward))
        if (selection->isSelected(at)) return COpTreeCtrl::objectOf(model->itemFromIndex(at));
    return nullptr;
}

// Null for a layer, as Qt reports no parent for a top-level item, and also for an object that is
// not listed.
INT_OBJECT* COpListDlg::GetParentObject(INT_OBJECT* object) const {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    return item ? COpTreeCtrl::objectOf(item->parent()) : nullptr;
}

// Climbs to the top-level item, so a layer yields itself.
INT_OBJECT* COpListDlg::GetLayerObject(INT_OBJECT* object) const {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    if (!item) return nullptr;
    while (item->parent()) item = item->parent();
    return COpTreeCtrl::objectOf(item);
}

INT_OBJECT* COpListDlg::GetPrevSiblingObject(INT_OBJECT* object) const {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    if (!item || item->row() == 0) return nullptr;
    // Top-level items have a null parent() in Qt, so the invisible root must stand in to reach a
    // layer's siblings.
    QStandardItem* holder = item->parent() ? item->parent() : tree_->treeModel()->invisibleRootItem();
    return COpTreeCtrl::objectOf(holder->child(item->row() - 1));
}

int COpListDlg::IsObjectExpanded(INT_OBJECT* object) const {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    return item && tree_->isExpanded(item->index()) ? 1 : 0;
}

std::string COpListDlg::GetObjectLabel(INT_OBJECT* object) const {
    QStandardItem* item = created_ ? tree_->itemOf(object) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

// Looking one level below the layers is enough, because deeper nesting cannot exist without it. A
// single item cannot have a child listed, which allows the early exit.
int COpListDlg::HasNestedItems() const {
    if (!created_ || tree_->itemCount() <= 1) return 0;
    const QStandardItem* root = tree_->treeModel()->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row)
        if (root->child(row) && root->child(row)->rowCount() > 0) return 1;
    return 0;
}

void COpListDlg::SetCurrentLayerObject(INT_OBJECT* layer) {
    if (!created_) return;
    tree_->setCurrentLayerItem(tree_->itemOf(layer));
}

}  // namespace app::lenses
