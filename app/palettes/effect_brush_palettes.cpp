// The Brushes palette.
#include "app/palettes/effect_brush_palettes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/bitmap_buttons.h"
#include "app/controls/disable_item_combo.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/popup_palette.h"
#include "app/controls/sliders.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/frame/child_frame.h"
#include "app/frame/main_frame.h"
#include "app/palettes/brush_sheet_pages.h"
#include "app/shell/message_services.h"
#include "app/view/vitrel_view.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/profile.h"
#include "platform/ui/documents.h"
#include "platform/ui/resources.h"

namespace app::palettes {

// Set by the first palette constructed and cleared by that same palette's destructor, so a second
// one built while it lives does not take its place. It is null before create() and after
// destroy().
CBrushPaletteDlg* theBrushPalette = nullptr;

namespace {

constexpr int STR_DEFAULT_ROW = 5003;
// First of five consecutive ids. Refresh loads STR_FIRST_HARDNESS + i for i from 0 to 4 and uses
// the row number as the hardness, so the strings must stay adjacent and in this order: row 2 loads
// 5482, "Medium".
constexpr int STR_FIRST_HARDNESS = 5480;
constexpr platform::ui::StringEntry PALETTE_STRINGS[] = {
    {STR_DEFAULT_ROW, "Default"}, {5480, "Very Hard"}, {5481, "Hard"}, {5482, "Medium"},
    {5483, "Soft"},               {5484, "Very Soft"},
};
// Side of a size face when the size button does not exist. With a button, sizeFaces derives the
// side from the button instead.
constexpr int SIZE_CELL = 40;

// Runs its body once per process, through the static's initializer. A string already present under
// an id is kept, so these texts only fill gaps.
void installPaletteStrings() {
    static const bool installed = [] {
        for (const platform::ui::StringEntry& entry : PALETTE_STRINGS)
            if (!platform::ui::findString(entry.id)) platform::ui::addStrings(&entry, 1);
        return true;
    }();
    (void)installed;
}

// The path pictures: a freehand scribble, a straight line, a curve, a
// polyline, black on the button face.
QPixmap drawPathBitmap(int type) {
    // Every picture starts at (5, 24) in a 32 by 32 face. Type 3 is drawn by the default case, so
    // an unexpected type also gives the polyline.
    QPixmap face(32, 32);
    face.fill(QColor(192, 192, 192));
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    QPainterPath path(QPointF(5, 24));
    switch (type) {
        case 0:
            path.cubicTo(9, 4, 14, 30, 18, 14);
            path.cubicTo(21, 4, 25, 26, 27, 8);
            break;
        case 1: path.lineTo(27, 8); break;
        case 2: path.quadTo(16, -6, 27, 24); break;
        default:
            path.lineTo(11, 8);
            path.lineTo(20, 20);
            path.lineTo(27, 6);
            break;
    }
    painter.drawPath(path);
    return face;
}

// The index into PATH_BITMAPS is the path type, and initDialog lists the pictures in the same
// order. A bitmap that already loads is left alone. The factory captures type by value because it
// can run after the loop has ended.
void registerPaletteBitmaps() {
    static const bool registered = [] {
        for (int type = 0; type < 4; ++type) {
            const int id = CBrushPaletteDlg::PATH_BITMAPS[type];
            if (platform::ui::loadBitmap(id).isNull())
                platform::ui::registerBitmap(id, [type] { return drawPathBitmap(type); });
        }
        return true;
    }();
    (void)registered;
}

CBrushBox* brushBox() { return theToolSettings().viewBrushBox(); }

// The face of a tip: its alphas, dark on white.
QPixmap tipFace(BRUSH* tip, int side) {
    // A null tip, a failed engine call or an empty store each give a plain white square, so the
    // caller still gets a usable face. The failure status is not ended here; sizeFaces does that
    // once after all its slots.
    QPixmap face(side, side);
    face.fill(Qt::white);
    if (!tip) return face;
    std::int32_t w = 0, h = 0;
    PIX_STORE* store = nullptr;
    tip->viewAlphaStore(w, h, store);
    if (statusFailed() || !store || w <= 0 || h <= 0) return face;
    app::controls::CThumbnailBitmap thumbnail(store, side, side, 0xFFFFFF, true, w > side || h > side);
    return QPixmap::fromImage(thumbnail.image());
}

app::frame::CMainFrame* programFrame() {
    app::application::CVitrelApp* program = app::application::theApp();
    return program ? program->mainFrame() : nullptr;
}

// Falls back to the first top-level QMainWindow when the program has no frame of its own. The
// result can still be null, and callers test for it.
QWidget* programMainWindow() {
    if (app::frame::CMainFrame* frame = programFrame()) return frame;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(top)) return main;
    return nullptr;
}

// The active child's view is either the picture view itself or a widget that holds one further
// down, so both are tried. Null when there is no program, frame, child or picture view.
app::view::CVitrelView* activePictureView() {
    app::frame::CMainFrame* frame = programFrame();
    app::frame::CChildFrame* child = frame ? frame->activeChildFrame() : nullptr;
    QWidget* view = child ? static_cast<QWidget*>(child->view()) : nullptr;
    if (!view) return nullptr;
    if (auto* picture_view = dynamic_cast<app::view::CVitrelView*>(view)) return picture_view;
    return view->findChild<app::view::CVitrelView*>();
}

// The keys handed to the view as tool keys.
int toolKeyOf(int qt_key) {
    switch (qt_key) {
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Escape: return 27;
        default: return 0;
    }
}

// Letters and digits become their ASCII codes, whatever the shift state: Key_C is 'A' + 2 = 67.
// Both Enter keys give 13, and 0 means the key is not passed on.
int virtualKeyOf(const QKeyEvent* key) {
    const int k = key->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return 13;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    return 0;
}

// What each tool mode enables: size, path, shape, row, Default, opacity,
// spacing, the Shape and Fade pages.
constexpr bool MODES[5][8] = {
    {true, true, true, true, true, true, true, true},
    {false, false, false, false, false, false, false, false},
    {true, true, true, true, true, false, true, true},
    {false, false, false, false, false, true, false, false},
    {false, true, false, false, true, true, true, false},
};

}  // namespace

const platform::ui::DialogTemplate& CBrushPaletteDlg::dialogTemplate() {
    using platform::ui::ControlKind;
    using namespace platform::ui;
    // Built on the first call and shared by every later one. The ID_SHEET entry is a hidden
    // placeholder: initDialog lays the tab widget over its rectangle, and OnToggleExpand takes the
    // full height from its bottom edge.
    static const DialogTemplate t{
        TEMPLATE_ID,
        "Brushes",
        220,
        271,
        {
            {ID_GROUP, ControlKind::GroupBox, "", {4, 2, 212, 82}, 0},
            {ID_SIZE_PICKER, ControlKind::PushButton, "", {10, 10, 30, 30}, BitmapButton},
            {ID_SHAPE, ControlKind::ComboBox, "", {46, 10, 78, 60}, 0},
            {ID_ROW, ControlKind::ComboBox, "", {46, 26, 78, 60}, 0},
            {ID_PATH_PICKER, ControlKind::PushButton, "", {130, 10, 30, 30}, BitmapButton},
            {ID_DEFAULT, ControlKind::PushButton, "&Default", {166, 10, 44, 14}, 0},
            {-1, ControlKind::Text, "&Opacity:", {10, 48, 34, 8}, 0},
            {ID_OPACITY, ControlKind::Edit, "", {46, 46, 24, 12}, 0},
            {-1, ControlKind::Text, "%", {72, 48, 8, 8}, 0},
            {ID_OPACITY_SLIDER, ControlKind::Text, "", {82, 46, 126, 12}, 0},
            {-1, ControlKind::Text, "&Spacing:", {10, 64, 34, 8}, 0},
            {ID_SPACING, ControlKind::Edit, "", {46, 62, 24, 12}, 0},
            {-1, ControlKind::Text, "%", {72, 64, 8, 8}, 0},
            {ID_SPACING_SLIDER, ControlKind::Text, "", {82, 62, 126, 12}, 0},
            {ID_COLLAPSE, ControlKind::PushButton, "", {200, 72, 10, 10}, BitmapButton},
            {ID_SHEET, ControlKind::Text, "", {8, 96, 206, 171}, Hidden | Disabled},
        },
    };
    return t;
}

// Only sets up what must exist before the window: strings and bitmaps, the three page objects and
// the command handlers. The pickers, edits, sliders and sheet come later, in initDialog, so
// methods callable before then test their pointers.
CBrushPaletteDlg::CBrushPaletteDlg(QWidget* parent) : platform::ui::Dialog(dialogTemplate(), parent) {
    installPaletteStrings();
    registerPaletteBitmaps();
    setWindowFlags(windowFlags() | Qt::Tool);
    if (!theBrushPalette) theBrushPalette = this;
    fade_ = std::make_unique<CFadePage>();
    channels_ = std::make_unique<CChannelsPage>();
    shape_ = std::make_unique<CShapePage>();
    shape_->setPalette(this);
    using platform::ui::Notification;
    onCommand(ID_SIZE_PICKER, [this] { OnSizePicked(); });
    onCommand(ID_PATH_PICKER, [this] { OnPathPicked(); });
    onNotify(Notification::SelectionChanged, ID_SHAPE, [this] { OnShapeKindChange(); });
    onNotify(Notification::SelectionChanged, ID_ROW, [this] { OnRowChange(); });
    onCommand(ID_DEFAULT, [this] { OnDefault(); });
    onCommand(ID_COLLAPSE, [this] { OnToggleExpand(); });
    onMessage(MSG_BRUSH_INDEX_CHANGED, [this](std::intptr_t slot, std::intptr_t images) {
        OnBrushIndexChanged(static_cast<int>(slot), static_cast<int>(images));
        return 0;
    });
    for (int id : {ID_SIZE_PICKER, ID_PATH_PICKER})
        if (QWidget* control = this->control(id)) control->setToolTip(toolTipOf(id));
}

// Takes the application-wide key filter off first, so no key event reaches a palette that is half
// destroyed. qApp is tested because the application object may already be gone.
CBrushPaletteDlg::~CBrushPaletteDlg() {
    if (qApp) qApp->removeEventFilter(this);
    // The pages go before the sheet that shows them.
    if (sheet_) {
        while (sheet_->count() > 0) sheet_->removeTab(0);
    }
    // removeTab does not delete a page, and the page also keeps the sheet's inner widget as its
    // parent. Clearing the parent leaves the unique_ptr members as the only owners.
    for (CBrushSheetPage* page : std::initializer_list<CBrushSheetPage*>{fade_.get(), channels_.get(), shape_.get()})
        if (page) page->setParent(nullptr);
    if (theBrushPalette == this) theBrushPalette = nullptr;
}

CBrushPaletteDlg* CBrushPaletteDlg::instance() { return theBrushPalette; }

// Shows the new palette and hides it again, so that initDialog has run and the controls exist
// while nothing stays on screen. Once a palette exists, owner is ignored and the existing one is
// returned.
CBrushPaletteDlg* CBrushPaletteDlg::create(QWidget* owner) {
    if (!theBrushPalette) {
        auto* palette = new CBrushPaletteDlg(owner);
        palette->ShowPalette(owner);
        palette->hide();
    }
    return theBrushPalette;
}

// Deleting null does nothing, so this may be called with no palette. The destructor resets the
// pointer, and create() can then build a new one.
void CBrushPaletteDlg::destroy() { delete theBrushPalette; }

QString CBrushPaletteDlg::toolTipOf(int id) const {
    switch (id) {
        case ID_SIZE_PICKER: return QStringLiteral("Select Brush Size");
        case ID_PATH_PICKER: return QStringLiteral("Select Path Type");
        case CShapePage::ID_EXTRACT: return QStringLiteral("Extract Brush Shape");
        case CShapePage::ID_APPLY: return QStringLiteral("Apply Brush Shape");
        default: return QString();
    }
}

// made_ is set only by initDialog, so testing it after showModeless tells whether the controls
// could be made. Reparenting comes before that and passes the window flags along, because Qt's
// one-argument setParent would drop Qt::Tool. Later calls just show the window and ignore parent.
bool CBrushPaletteDlg::ShowPalette(QWidget* parent) {
    if (!made_) {
        if (parent && parentWidget() != parent) setParent(parent, windowFlags());
        showModeless();
        if (!made_) return false;
        return true;
    }
    show();
    return true;
}

// The order matters: values are read from the tool settings before the controls that show them,
// the placement before the collapse button that starts from it, and made_ is set before Refresh.
// An edit that fails to attach returns false with made_ still false.
bool CBrushPaletteDlg::initDialog() {
    if (made_) return true;
    CToolSettings& settings = theToolSettings();
    opacity_ = settings.GetOpacity();
    spacing_ = settings.GetSpacing();
    size_picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
    size_picker_->Attach(ID_SIZE_PICKER, this, sizeFaces(), settings.GetBrushIndex(), false, 6);
    path_picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
    std::vector<app::controls::PaletteEntry> paths;
    for (int id : PATH_BITMAPS) paths.push_back({id, QPixmap()});
    path_picker_->Attach(ID_PATH_PICKER, this, paths, 0, true, 6);
    opacity_edit_ = std::make_unique<CVLIntEdit>();
    spacing_edit_ = std::make_unique<CVLIntEdit>();
    if (!opacity_edit_->Attach(ID_OPACITY, this, 1, 100, false, false) ||
        !spacing_edit_->Attach(ID_SPACING, this, 0, 100, false, false))
        return false;
    // Checked at Enter, not as the focus moves.
    opacity_edit_->m_bNoValidate = 1;
    spacing_edit_->m_bNoValidate = 1;
    opacity_edit_->SetValueText(std::to_string(opacity_).c_str());
    spacing_edit_->SetValueText(std::to_string(spacing_).c_str());
    opacity_slider_ = new CValueSlider(this);
    if (opacity_slider_->Create(ID_OPACITY_SLIDER, this, 100, 1, opacity_, 0, false, true))
        opacity_slider_->SetBuddyEdit(ID_OPACITY, 0);
    spacing_slider_ = new CValueSlider(this);
    if (spacing_slider_->Create(ID_SPACING_SLIDER, this, 100, 0, spacing_, 0, false, true))
        spacing_slider_->SetBuddyEdit(ID_SPACING, 0);
    // Connected after the first texts are set, so filling the edits does not write back to the
    // settings. Later writes by the program are held off by refreshing_, which leaves user edits
    // to reach the handler.
    QObject::connect(opacity_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (!refreshing_) platform::ui::runAbsorbingUserException([this] { OnOpacityChange(); });
    });
    QObject::connect(spacing_edit_.get(), &QLineEdit::textChanged, this, [this] {
        if (!refreshing_) platform::ui::runAbsorbingUserException([this] { OnSpacingChange(); });
    });
    // Must come before the collapse button is attached, since expand_ is its starting state. x_
    // and y_ are used by the move near the end.
    LoadPlacement();
    collapse_ = std::make_unique<app::controls::CBitmapToggleButton>();
    if (collapse_->Attach(ID_COLLAPSE, this)) collapse_->SetBitmaps(BITMAP_EXPAND_OFF, BITMAP_EXPAND_ON, expand_);
    shape_combo_ = std::make_unique<CDisableItemCombo>();
    shape_combo_->SubclassDlgItem(ID_SHAPE, this);
    // The item index is the shape kind stored in the settings: 0 Round, 1 Elliptical, 2 Custom.
    // Reordering the items would change what stored kinds mean, and Refresh relies on kinds above
    // 1 using the custom rows.
    if (QComboBox* combo = shape_combo_->combo()) {
        combo->addItems({QStringLiteral("Round"), QStringLiteral("Elliptical"), QStringLiteral("Custom"),
                         QString(QChar(CDisableItemCombo::MARKER)) + QStringLiteral("Unknown")});
    }
    // Refresh returns at once while this is false, so it has to be set first.
    made_ = true;
    Refresh();
    // The sheet: Fade (made now), Channels, Shape.
    sheet_ = new QTabWidget(this);
    sheet_->setFocusPolicy(Qt::TabFocus);
    for (CBrushSheetPage* page : std::initializer_list<CBrushSheetPage*>{fade_.get(), channels_.get(), shape_.get()}) {
        // Makes the page a plain child widget rather than a window of its own, so that the tab
        // widget can hold it.
        page->setWindowFlags(Qt::Widget);
        sheet_->addTab(page, QString::fromStdString(page == fade_.get()       ? std::string("Fade")
                                                    : page == channels_.get() ? std::string("Channels")
                                                                              : std::string("Shape")));
    }
    if (QWidget* place = control(ID_SHEET)) {
        const QRect r = place->geometry();
        // Grows the placeholder by 7 pixels to the left and top only; its right and bottom edges
        // stay put. A rectangle at (12, 150) of 300 by 250 becomes (5, 143) of 307 by 257, still
        // ending at x 312 and y 400.
        sheet_->setGeometry(r.left() - 7, r.top() - 7, r.width() + 7, r.height() + 7);
    }
    sheet_->show();
    sheet_index_ = 0;
    // The first page is already current, so no later turn would make its window. The other pages
    // get theirs in onSheetTurned, the first time they are turned to.
    fade_->makeWindow();
    QObject::connect(sheet_, &QTabWidget::currentChanged, this, [this](int index) { onSheetTurned(index); });
    // A stored 1 stands for the compact form. The window starts at full height, so only this case
    // needs the resize.
    if (expand_ == 1) OnToggleExpand();
    move(x_, y_);
    update();
    // Installed on the application, so the filter sees the keys of every widget; eventFilter
    // narrows them down to the palette's own.
    qApp->installEventFilter(this);
    UpdateToolMode();
    return true;
}

// The signal arrives after the sheet has turned, so the page being left is found through
// sheet_index_, the last page accepted. When that page refuses, sheet_index_ stays as it was.
// turning_ keeps the turn back from asking the same page again.
void CBrushPaletteDlg::onSheetTurned(int index) {
    if (turning_) return;
    auto* left = sheet_ ? dynamic_cast<CBrushSheetPage*>(sheet_->widget(sheet_index_)) : nullptr;
    if (left && left->hasWindow() && !left->OnKillActive()) {
        // The page refuses to be left: the sheet turns back once the turn
        // under way has ended (a turn inside it does not hold).
        const int back = sheet_index_;
        QMetaObject::invokeMethod(
            this,
            [this, back] {
                turning_ = true;
                if (sheet_) sheet_->setCurrentIndex(back);
                turning_ = false;
            },
            Qt::QueuedConnection);
        return;
    }
    sheet_index_ = index;
    if (auto* page = dynamic_cast<CBrushSheetPage*>(sheet_->widget(index)); page && !page->hasWindow())
        page->makeWindow();
}

void CBrushPaletteDlg::LoadPlacement() {
    app::application::CVitrelApp* program = app::application::theApp();
    if (!program) return;
    QWidget* main = programMainWindow();
    const QRect frame = main ? main->frameGeometry() : QRect();
    // Qt's right() is left + width - 1, hence the + 1: a window at 0 that is 1280 wide has right()
    // 1279 and its edge at 1280.
    const int default_x = frame.right() + 1 - DEFAULT_LEFT_OF_RIGHT;
    const int default_y = frame.top() + DEFAULT_BELOW_TOP;
    platform::Profile* profile = program->profile();
    expand_ = profile ? profile->readInt(SECTION, "Expand", 0) : 0;
    x_ = profile ? profile->readInt(SECTION, "PositionX", default_x) : default_x;
    y_ = profile ? profile->readInt(SECTION, "PositionY", default_y) : default_y;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableVirtualGeometry() : QRect();
    // Tested against the area of all screens together, so a place on a second monitor is kept.
    // Only positions past the right or bottom edge fall back, each coordinate on its own: on a
    // desktop 1920 wide, a stored 2500 gives default_x.
    if (x_ > desktop.right() + 1) x_ = default_x;
    if (y_ > desktop.bottom() + 1) y_ = default_y;
}

void CBrushPaletteDlg::SavePlacement() {
    // The button holds the current state, as a click does not update expand_. The position is that
    // of the window frame, which is also what move() takes, so saving and loading do not make the
    // palette drift.
    expand_ = collapse_ ? collapse_->GetCheck() : 0;
    x_ = frameGeometry().left();
    y_ = frameGeometry().top();
    app::application::CVitrelApp* program = app::application::theApp();
    platform::Profile* profile = program ? program->profile() : nullptr;
    if (!profile) return;
    profile->writeInt(SECTION, "Expand", expand_);
    profile->writeInt(SECTION, "PositionX", x_);
    profile->writeInt(SECTION, "PositionY", y_);
}

std::vector<app::controls::PaletteEntry> CBrushPaletteDlg::sizeFaces() const {
    CToolSettings& settings = theToolSettings();
    CBrushBox* box = brushBox();
    std::vector<app::controls::PaletteEntry> faces;
    const QWidget* button = control(ID_SIZE_PICKER);
    // The smaller side of the button less a 6 pixel allowance: a 45 by 49 button gives 39. The
    // floor of 8 applied below keeps a tiny button from asking for an empty or negative face.
    const int side = button ? std::min(button->width(), button->height()) - 6 : SIZE_CELL;
    for (int slot = 0; slot < CBrushBox::SIZES; ++slot) {
        const CBrushBox::CELL* cell = box ? box->viewCell(slot, settings.GetShapeKind(), settings.GetActiveRow()) : nullptr;
        // A slot without a box, cell or tip still adds a white face, so the position in the list
        // always equals the slot number that GetCurSel hands to the settings.
        faces.push_back({slot, tipFace(cell ? cell->tip : nullptr, std::max(side, 8))});
    }
    endCommandIfEngineFailed();
    return faces;
}

void CBrushPaletteDlg::setSizeFaces() {
    if (size_picker_) size_picker_->SetList(sizeFaces(), theToolSettings().GetBrushIndex(), false);
}

// Copies the tool settings into the controls, never the other way. refreshing_ is up while combos,
// edits and sliders are written, because their change handlers would store half-built values and
// call Refresh again. It is a plain flag, not a counter, so a nested user would clear it early.
void CBrushPaletteDlg::Refresh() {
    if (!made_) return;
    CToolSettings& settings = theToolSettings();
    refreshing_ = true;
    if (QComboBox* combo = shape_combo_ ? shape_combo_->combo() : nullptr) combo->setCurrentIndex(settings.GetShapeKind());
    if (auto* rows = controlAs<QComboBox>(ID_ROW)) {
        // Clearing moves the current index to -1, and the first item added moves it to 0. Without
        // the flag OnRowChange would save those as the user's row. The combo serves two settings:
        // the custom row for kinds above 1, the hardness for kinds 0 and 1.
        rows->clear();
        if (settings.GetShapeKind() > 1) {
            for (int i = 1; i <= 5; ++i)
                rows->addItem(platform::ui::loadString(STR_DEFAULT_ROW) + QStringLiteral(" #%1").arg(i));
            rows->setCurrentIndex(settings.GetCustomRow());
        } else {
            for (int i = 0; i < 5; ++i) rows->addItem(platform::ui::loadString(STR_FIRST_HARDNESS + i));
            rows->setCurrentIndex(settings.GetHardness());
        }
    }
    refreshing_ = false;
    setSizeFaces();
    if (shape_) shape_->RefreshSlotImages();
    refreshing_ = true;
    opacity_ = settings.GetOpacity();
    spacing_ = settings.GetSpacing();
    if (opacity_slider_) opacity_slider_->SetPos(opacity_);
    if (opacity_edit_) opacity_edit_->SetValueText(std::to_string(opacity_).c_str());
    if (spacing_slider_) spacing_slider_->SetPos(spacing_);
    if (spacing_edit_) spacing_edit_->SetValueText(std::to_string(spacing_).c_str());
    refreshing_ = false;
}

// A slot out of range leaves the selection alone, but OnSizePicked still runs and stores the
// current one again.
void CBrushPaletteDlg::SelectBrushIndex(int slot) {
    if (!size_picker_) return;
    if (slot >= 0 && slot < size_picker_->count()) size_picker_->SetCurSel(slot);
    OnSizePicked();
}

int CBrushPaletteDlg::GetBrushIndex() const { return size_picker_ ? size_picker_->GetCurSel() : 0; }

void CBrushPaletteDlg::SetShapeKind(int kind) {
    if (QComboBox* combo = shape_combo_ ? shape_combo_->combo() : nullptr) combo->setCurrentIndex(kind);
    // Qt reports no change when the combo already stands at kind, so the handler is called
    // directly to make sure the settings follow. SetActiveRow does the same for the row.
    OnShapeKindChange();
}

int CBrushPaletteDlg::GetShapeKind() const {
    QComboBox* combo = shape_combo_ ? shape_combo_->combo() : nullptr;
    return combo ? combo->currentIndex() : 0;
}

void CBrushPaletteDlg::SetActiveRow(int row) {
    if (auto* rows = controlAs<QComboBox>(ID_ROW)) rows->setCurrentIndex(row);
    OnRowChange();
}

int CBrushPaletteDlg::GetActiveRow() const {
    auto* rows = controlAs<QComboBox>(ID_ROW);
    return rows ? rows->currentIndex() : 0;
}

void CBrushPaletteDlg::SetOpacity(int percent) {
    opacity_ = std::clamp(percent, 0, 100);
    // Keeps the edit's textChanged from running OnOpacityChange; the settings are written once,
    // below. SetSpacing works the same way.
    refreshing_ = true;
    if (opacity_slider_) opacity_slider_->SetPos(opacity_);
    if (opacity_edit_ && opacity_edit_->hasWindow()) opacity_edit_->SetValueText(std::to_string(opacity_).c_str());
    refreshing_ = false;
    theToolSettings().SetOpacity(opacity_);
}

// The lower bound here is 1, while SetOpacity accepts 0, so an opacity set to 0 is reported as 1.
int CBrushPaletteDlg::GetOpacity() const { return std::clamp(opacity_, 1, 100); }

void CBrushPaletteDlg::SetSpacing(int percent) {
    spacing_ = std::clamp(percent, 0, 100);
    refreshing_ = true;
    if (spacing_slider_) spacing_slider_->SetPos(spacing_);
    if (spacing_edit_ && spacing_edit_->hasWindow()) spacing_edit_->SetValueText(std::to_string(spacing_).c_str());
    refreshing_ = false;
    theToolSettings().SetSpacing(spacing_);
}

int CBrushPaletteDlg::GetSpacing() const { return std::min(spacing_, 100); }

void CBrushPaletteDlg::enable(int id, bool on) {
    if (QWidget* w = control(id)) w->setEnabled(on);
}

void CBrushPaletteDlg::SetToolMode(int mode) {
    // A mode outside the table is ignored and the controls keep their state. Each slider follows
    // its edit's column, and the last column drives both pages. Mode 3, for example, leaves only
    // the opacity edit and slider enabled.
    if (mode < 0 || mode > 4) return;
    const bool* on = MODES[mode];
    enable(ID_SIZE_PICKER, on[0]);
    enable(ID_PATH_PICKER, on[1]);
    if (shape_combo_) shape_combo_->EnableWindow(on[2]);
    enable(ID_ROW, on[3]);
    enable(ID_DEFAULT, on[4]);
    enable(ID_OPACITY, on[5]);
    if (opacity_slider_) opacity_slider_->EnableSlider(on[5]);
    enable(ID_SPACING, on[6]);
    if (spacing_slider_) spacing_slider_->EnableSlider(on[6]);
    if (shape_ && shape_->hasWindow()) shape_->EnableControls(on[7]);
    if (fade_ && fade_->hasWindow()) fade_->EnableForTool(on[7]);
}

// With no session or no current tool the controls stay as they are. A tool starts at mode 0 when
// brush driven and 1 otherwise, and the listed kinds override that: kind 9 gives mode 2,
// everything but opacity, whatever isBrushDriven said.
void CBrushPaletteDlg::UpdateToolMode() {
    BRED_OP* tool = theSession ? theSession->viewCurrentTool() : nullptr;
    if (!tool) return;
    tool->refreshRegionLayer();
    endCommandIfEngineFailed();
    const int kind = tool->viewKind();
    const bool brush_driven = tool->isBrushDriven() != FALSE;
    int mode = brush_driven ? 0 : 1;
    switch (kind) {
        case 57: mode = 0; break;
        case 2:
        case 3:
        case 6:
        case 7:
        case 9:
        case 12:
        case 53: mode = 2; break;
        case 13:
        case 55:
        case 88: mode = 3; break;
        case 54: mode = 4; break;
        default: break;
    }
    SetToolMode(mode);
}

void CBrushPaletteDlg::OnSizePicked() {
    if (!size_picker_) return;
    theToolSettings().SetBrushIndex(size_picker_->GetCurSel());
    if (shape_) shape_->CheckSlot(size_picker_->GetCurSel());
}

void CBrushPaletteDlg::OnPathPicked() {
    if (!path_picker_) return;
    theToolSettings().SetPathType(path_picker_->GetCurSel());
    endCommandIfEngineFailed();
}

void CBrushPaletteDlg::OnShapeKindChange() {
    if (refreshing_) return;
    // The settings are written before Refresh, which reads the kind back to choose the row texts
    // and the size faces.
    theToolSettings().SetShapeKind(GetShapeKind());
    Refresh();
    if (shape_) shape_->ShowApplyButton();
}

void CBrushPaletteDlg::OnRowChange() {
    if (refreshing_) return;
    CToolSettings& settings = theToolSettings();
    if (settings.GetShapeKind() > 1) settings.SetCustomRow(GetActiveRow());
    else settings.SetHardness(GetActiveRow());
    Refresh();
}

void CBrushPaletteDlg::OnOpacityChange() {
    if (!opacity_edit_ || !opacity_edit_->hasWindow()) return;
    int value = 1;
    opacity_edit_->ClampToRange(1, 100, &value, false, opacity_slider_);
    // value keeps its starting 1 if the call leaves it alone, and the clamp after it holds 1 to
    // 100 whatever comes back.
    opacity_ = std::clamp(value, 1, 100);
    theToolSettings().SetOpacity(opacity_);
}

void CBrushPaletteDlg::OnSpacingChange() {
    if (!spacing_edit_ || !spacing_edit_->hasWindow()) return;
    int value = 0;
    spacing_edit_->ClampToRange(0, 100, &value, false, spacing_slider_);
    spacing_ = std::min(value, 100);
    theToolSettings().SetSpacing(spacing_);
}

void CBrushPaletteDlg::OnDefault() {
    CToolSettings& settings = theToolSettings();
    settings.ResetToToolDefaults();
    // Refresh does not touch the path picker, so a path type changed by the reset has to be shown
    // here.
    if (path_picker_) path_picker_->SetCurSel(settings.GetPathType());
    Refresh();
}

void CBrushPaletteDlg::OnBrushIndexChanged(int slot, int imagesChanged) {
    theToolSettings().SetBrushIndex(slot);
    // setSizeFaces also selects the index from the settings, so new images need no separate
    // selection. Without new images only the selection moves, which saves redrawing all the tips.
    if (imagesChanged) setSizeFaces();
    else if (size_picker_) size_picker_->SetCurSel(theToolSettings().GetBrushIndex());
}

// The button's state after the click decides. Checked ends the window 6 pixels below the group
// box, unchecked 4 pixels below the sheet's placeholder. A group box whose bottom() is 163 gives a
// height of 163 + 1 + 6 = 170.
void CBrushPaletteDlg::OnToggleExpand() {
    const QWidget* bottom = control(collapse_ && collapse_->GetCheck() ? ID_GROUP : ID_SHEET);
    if (!bottom) return;
    const int margin = collapse_ && collapse_->GetCheck() ? 6 : 4;
    resize(width(), bottom->geometry().bottom() + 1 + margin);
}

void CBrushPaletteDlg::ok() {
    // Works on copies, so neither field changes unless both checks pass; a check that returns true
    // leaves the palette open. Unlike cancel(), this hides the palette without saving its
    // placement.
    int opacity = opacity_, spacing = spacing_;
    if (opacity_edit_ && opacity_edit_->hasWindow() && opacity_edit_->CheckRange(1, 100, &opacity, true, opacity_slider_))
        return;
    if (spacing_edit_ && spacing_edit_->hasWindow() && spacing_edit_->CheckRange(0, 100, &spacing, true, spacing_slider_))
        return;
    opacity_ = opacity;
    spacing_ = spacing;
    hide();
}

void CBrushPaletteDlg::cancel() {
    SavePlacement();
    hide();
}

void CBrushPaletteDlg::closeEvent(QCloseEvent* event) {
    // The event is refused so that Qt does not close the window itself; cancel() saves the
    // placement and hides it, ready for ShowPalette.
    event->ignore();
    platform::ui::runAbsorbingUserException([this] { cancel(); });
}

void CBrushPaletteDlg::keyPressEvent(QKeyEvent* event) {
    // Esc is never the palette's cancel.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    platform::ui::Dialog::keyPressEvent(event);
}

bool CBrushPaletteDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    auto* widget = key ? qobject_cast<QWidget*>(watched) : nullptr;
    if (!widget || !(widget == this || isAncestorOf(widget))) return platform::ui::Dialog::eventFilter(watched, event);
    // A key is taken where it is first delivered (the focused control when
    // the focus is in the palette), not again as it goes up to the parents.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)) && widget != focus)
        return platform::ui::Dialog::eventFilter(watched, event);
    const auto* key_event = static_cast<QKeyEvent*>(event);
    const int code = toolKeyOf(key_event->key());
    app::view::CVitrelView* view = activePictureView();
    // Tool keys go to the picture view and, when there is one, are swallowed here, both press and
    // release. HandleToolKey runs on the press alone, while Escape is also posted to the view for
    // both. postEvent takes ownership, so the event must come from new.
    if (code) {
        bool handled = false;
        if (view) {
            if (event->type() == QEvent::KeyPress) view->HandleToolKey(code);
            if (code == 27)
                QCoreApplication::postEvent(view, new QKeyEvent(event->type(), Qt::Key_Escape, Qt::NoModifier));
            handled = true;
        }
        // Ctrl moves the focus to the main window even when no picture view is open.
        if (code == 17) {
            if (QWidget* main = programMainWindow()) main->setFocus();
        }
        if (handled) return true;
        // Esc reaches the focused control as a plain key, never the cancel.
        return platform::ui::Dialog::eventFilter(watched, event);
    }
    // Letters, digits and Enter are passed to the view on the press but not swallowed, so the
    // focused edit still receives what is typed.
    if (event->type() == QEvent::KeyPress && view) {
        if (const int vk = virtualKeyOf(key_event)) view->HandleToolKey(vk);
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

}  // namespace app::palettes
