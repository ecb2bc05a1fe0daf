// The Tools palette.
#include "app/palettes/tools_palette.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cctype>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/option_pane_holder.h"
#include "app/controls/popup_palette.h"
#include "app/dialogs/colors_dlg.h"
#include "app/shell/message_services.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "engine/model/session/tool_manager.h"
#include "engine/pixels/color/color.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using Info = CToolsPaletteDlg::ToolInfo;

// Each row holds a tool's code, tooltip string id, tooltip text, shortcut key and default slot.
// Codes and keys must stay unique, because the lookups stop at the first match. Code 132 has no
// row, so toolInfo returns null for the empty cell. Neon Brush has slot -1, which matches no slot:
// it starts off the palette and is reached by its key or the second group's popup.
const std::vector<Info> TOOL_TABLE = {
    {131, 6019, "Water Brush", 'W', 19},      {135, 6009, "Brush Trace Lens", 'T', 9},
    {136, 6027, "Bucket Fill", 'F', 27},      {137, 6016, "Clone Image Clip Brush", 'C', 16},
    {138, 6026, "Color Change Brush", '$', 26}, {140, 6029, "Color Spread", '^', 29},
    {141, 6005, "Curve Lens", '=', 5},        {142, 6022, "Dodge/Burn Brush", 'D', 22},
    {143, 6002, "Edit Knot", '.', 2},         {144, 6017, "Effect Brush", '[', 17},
    {145, 6004, "Ellipse Lens", 'E', 4},      {146, 6025, "Erase Brush", '@', 25},
    {147, 6013, "Eyedropper", ',', 13},       {152, 6018, "Reveal Image Clip Brush", 'G', 18},
    {153, 6007, "Lasso Lens", 'L', 7},        {154, 6024, "Line", '/', 24},
    {155, 6010, "Magic Wand Lens", 'M', 10},  {156, 6000, "Magnify", 'Z', 0},
    {157, 6034, "Neon Brush", 'N', -1},       {158, 6011, "Opacity Spread", '-', 11},
    {159, 6008, "Page Grabber", 'H', 8},      {160, 6015, "Paint Brush", 'B', 15},
    {161, 6033, "Lens Perspective", 'X', 34}, {162, 6006, "Polygon Lens", 'P', 6},
    {163, 6023, "Posterize Brush", '#', 23},  {166, 6003, "Regular Polygon Lens", 'R', 3},
    {169, 6030, "Lens Rotate", 'U', 30},      {170, 6032, "Lens Scale", 'Y', 33},
    {171, 6001, "Select/Move", 'I', 1},       {172, 6021, "Sharpen/Blur Brush", 'V', 21},
    {173, 6031, "Lens Shear", 'K', 31},       {174, 6028, "Smudge Brush", 'S', 28},
    {178, 6012, "Text Lens", 'A', 12},        {179, 6020, "Threshold Brush", 'Q', 20},
    {181, 6014, "Bezier Lens", 'J', 14},
};

// The entries of the popups, in cell order. A popup reports a choice as an index into its list and
// is marked by the same index, so a reordered list changes both. 132 pads the second list to 20
// entries, which fill five rows of four.
const std::vector<int> GROUP_LISTS[3] = {
    {156, 171, 143, 166, 145, 141, 162, 153, 159, 135, 155, 158, 178, 147, 181},
    {160, 137, 144, 157, 152, 131, 179, 132, 172, 142, 163, 132, 154, 146, 138, 132, 136, 174, 140, 132},
    {169, 173, 170, 161},
};
// Columns of the popups, not of the palette, which lays its slots out three to a row in every
// group.
constexpr int GROUP_COLUMNS[3] = {3, 4, 2};
// The first slot of each group. These must agree with the limits 15 and 30 in groupOfSlot.
constexpr int GROUP_FIRST_SLOT[3] = {0, 15, 30};
// The first three boxes frame the tool groups and the fourth the colours. collapse repeats the
// first three ids as literals, so a change here must be made there too.
constexpr int GROUP_BOX_IDS[4] = {1018, 1019, 1020, 1021};

// Images of the state buttons.
constexpr int BMP_SUSPEND = 6387, BMP_SUSPEND_ON = 6386, BMP_RESUME = 6388, BMP_RESUME_ON = 6389;
constexpr int BMP_REAL_IN_REAL = 165, BMP_FAST_IN_REAL = 346, BMP_REAL_IN_FAST = 164, BMP_FAST_IN_FAST = 347;
constexpr int BMP_EXPAND_OFF = 151, BMP_EXPAND_ON = 150, BMP_SWAP = 6163;

// Asked by onModeClicked only when no mode_changer_ is set.
constexpr const char* MODE_QUESTION = "Your Are About to Make A Change In The Operation Mode.\nThis May Take Some Time";
constexpr const char* LENS_OUTSIDE_TEXT = "The Lens Outside Mode.\nBucket Fill can only be performed inside a lens.";

// Layout in pixels: three columns 30 pixels apart, rows 22 apart.
constexpr int SLOT_W = 28, SLOT_H = 22, COLUMN_PITCH = 30, ROW_PITCH = 22;
// A box is 14 + rows * 22 - 4 pixels high, so the first ends at 120 and the second starts at 124.
// The third spans 248 to 302, just above the colour box at 306.
constexpr int GROUP_TOP[3] = {0, 124, 248};
constexpr int GROUP_ROWS[3] = {5, 5, 2};

// The fill comes first because a new QPixmap has undefined contents. Empty text leaves a plain
// coloured image, which is how the empty cell is drawn.
QPixmap drawnImage(int w, int h, const QColor& fill, const QString& text) {
    QPixmap pixmap(w, h);
    pixmap.fill(fill);
    if (!text.isEmpty()) {
        QPainter p(&pixmap);
        p.setPen(Qt::black);
        p.setFont(platform::ui::dialogFont());
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    }
    return pixmap;
}

// A group's popup: the popup palette in ids mode (tool codes as bitmap
// resources, 132 an empty cell).
class PopupPaletteToolGroup : public ToolGroupPopup {
public:
    void open(const ToolGroupPopupRequest& request) override {
        std::vector<app::controls::PaletteEntry> entries;
        entries.reserve(request.entries.size());
        // The pixmap stays null because the id alone names the image.
        for (int id : request.entries) entries.push_back(app::controls::PaletteEntry{id, QPixmap()});
        palette_.Show(QString::fromStdString(request.title), request.mayTearOff, request.markedIndex, request.group,
                      request.columns, request.cell.width(), request.cell.height(), request.topLeft.x(),
                      request.topLeft.y(), entries, request.owner, true);
    }
    bool isPinned() const override { return palette_.IsPinned(); }
    void markEntry(int index) override {
        // A negative index means that the group doesn't hold the current tool, so the old mark has
        // to go.
        if (index < 0) {
            palette_.ClearMark();
        } else {
            palette_.MarkIndex(index);
        }
    }

private:
    app::controls::CPopupPalette palette_;
};

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Runs its body once per process, though each palette constructed calls it. Without the guard a
// second palette would append all the strings again. It has to run before the first loadBitmap or
// loadString of these ids.
void registerToolsPaletteResources() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const Info& tool : TOOL_TABLE) {
        const int code = tool.code;
        const char key = tool.key;
        // The lambda captures the key by value, so it doesn't depend on the loop variable. Tool
        // 131, for example, is drawn as a grey tile with a W.
        platform::ui::registerBitmap(code, [key] {
            return drawnImage(SLOT_W - 4, SLOT_H - 4, QColor(236, 236, 236), QString(QChar::fromLatin1(key)));
        });
    }
    platform::ui::registerBitmap(CToolsPaletteDlg::EMPTY_TOOL,
                                 [] { return drawnImage(SLOT_W - 4, SLOT_H - 4, QColor(200, 200, 200), {}); });
    const struct {
        int id;
        const char* text;
    } states[] = {{BMP_SUSPEND, "S"}, {BMP_SUSPEND_ON, "S*"}, {BMP_RESUME, "R"}, {BMP_RESUME_ON, "R*"},
                  {BMP_REAL_IN_REAL, "1*"}, {BMP_FAST_IN_REAL, "2"}, {BMP_REAL_IN_FAST, "1"},
                  {BMP_FAST_IN_FAST, "2*"}, {BMP_EXPAND_OFF, "<"}, {BMP_EXPAND_ON, ">"}, {BMP_SWAP, "<>"}};
    for (const auto& s : states) {
        const QString text = QString::fromLatin1(s.text);
        platform::ui::registerBitmap(s.id, [text] { return drawnImage(20, 14, QColor(236, 236, 236), text); });
    }
    // Static, so that the pointer handed to addStrings stays valid after this function returns.
    static std::vector<platform::ui::StringEntry> strings;
    for (const Info& tool : TOOL_TABLE) strings.push_back({tool.tooltipId, tool.tooltip});
    strings.push_back({6036, "Suspend Update"});
    strings.push_back({6037, "Resume Update"});
    strings.push_back({6038, "Real Mode"});
    strings.push_back({6039, "Fast Mode"});
    platform::ui::addStrings(strings.data(), static_cast<int>(strings.size()));
}

// ----- the tables -----

const std::vector<Info>& CToolsPaletteDlg::toolTable() { return TOOL_TABLE; }

// The pointer refers to the static table and must not be freed. Null means an unknown code or the
// empty cell, so callers have to test it.
const Info* CToolsPaletteDlg::toolInfo(int code) {
    for (const Info& tool : TOOL_TABLE) {
        if (tool.code == code) return &tool;
    }
    return nullptr;
}

int CToolsPaletteDlg::toolOfKey(char key) {
    // Upper-casing lets 'w' find 'W' and leaves signs such as '$' alone. The cast to unsigned char
    // is needed because toupper is undefined for negative char values.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (const Info& tool : TOOL_TABLE) {
        if (tool.key == upper) return tool.code;
    }
    // 0 is free to mean "no tool" because no row uses it as a code.
    return 0;
}

// Slot 19 gives 131, the Water Brush. Slot 32 is named by no row and so starts as the empty cell.
int CToolsPaletteDlg::defaultSlotTool(int slot) {
    for (const Info& tool : TOOL_TABLE) {
        if (tool.defaultSlot == slot) return tool.code;
    }
    return EMPTY_TOOL;
}

// Slots 0 to 14 are group 1, 15 to 29 group 2 and the rest group 3. There is no range check: a
// negative slot counts as group 1.
int CToolsPaletteDlg::groupOfSlot(int slot) { return slot < 15 ? 1 : slot < 30 ? 2 : 3; }

// The group is 1-based and clamped, so 0 gives the first list and 9 the last. Callers that must
// reject a bad group test it themselves.
const std::vector<int>& CToolsPaletteDlg::groupList(int group) { return GROUP_LISTS[std::clamp(group, 1, 3) - 1]; }

int CToolsPaletteDlg::groupColumns(int group) { return GROUP_COLUMNS[std::clamp(group, 1, 3) - 1]; }

// ----- CToolSlotButton -----

CToolSlotButton::CToolSlotButton(CToolsPaletteDlg* palette, int id, QWidget* parent)
    : QPushButton(parent), palette_(palette) {
    platform::ui::setControlId(this, id);
    setCheckable(true);
    setAutoDefault(false);
    // Without focus on the buttons, key presses keep going to the palette, whose keyPressEvent
    // picks tools by key.
    setFocusPolicy(Qt::NoFocus);
}

void CToolSlotButton::mousePressEvent(QMouseEvent* event) {
    const bool left = event->button() == Qt::LeftButton;
    // A right press, Ctrl with a left press, or a plain left press on an empty slot opens the
    // group's popup. The base class isn't called then, so the button doesn't go down and no click
    // follows that would reach onSlotClicked.
    const bool opens = event->button() == Qt::RightButton ||
                       (left && ((event->modifiers() & Qt::ControlModifier) || emptySlot));
    if (opens) {
        platform::ui::sendMessage(palette_, CToolsPaletteDlg::MSG_OPEN_GROUP, platform::ui::controlId(this));
        return;
    }
    QPushButton::mousePressEvent(event);
}

// ----- CToolsPaletteDlg -----

namespace {
const platform::ui::DialogTemplate& toolsTemplate() {
    static const platform::ui::DialogTemplate t{CToolsPaletteDlg::TEMPLATE_ID, "Tools", 62, 276, {}};
    return t;
}
}  // namespace

// Builds the controls, connects their commands and fills the slots with default codes. The colour
// chips, the profile and the slot images wait for OnInitDialog, so the object isn't ready for use
// until CreatePalette or initDialog has run.
CToolsPaletteDlg::CToolsPaletteDlg(SESSION* session, QWidget* parent)
    : platform::ui::Dialog(toolsTemplate(), parent),
      session_(session),
      expand_toggle_(std::make_unique<app::controls::CBitmapToggleButton>()) {
    setWindowFlags(Qt::Tool);
    // Must come before the controls are made, since the swap button loads its image and the
    // tooltips load their strings below.
    registerToolsPaletteResources();
    registerColorControlBitmaps();
    // The default factory ignores the group and the spare flag and makes a new popup on each call.
    // onOpenGroup keeps the result, so a popup is made on first use and then reused.
    popup_factory_ = [](int, bool) { return std::make_unique<PopupPaletteToolGroup>(); };

    const int width = platform::ui::unitsToPixelsX(62);
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(this);
        box->setGeometry(1, GROUP_TOP[g], width - 2, 14 + GROUP_ROWS[g] * ROW_PITCH - 4);
        platform::ui::setControlId(box, GROUP_BOX_IDS[g]);
    }
    auto* colour_box = new QGroupBox(this);
    colour_box->setGeometry(1, 306, width - 2, 46);
    platform::ui::setControlId(colour_box, GROUP_BOX_IDS[3]);
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const int g = groupOfSlot(i) - 1;
        const int k = i - GROUP_FIRST_SLOT[g];
        auto* button = new CToolSlotButton(this, ID_FIRST_SLOT + i, this);
        // Slot 19 is in group 2 with k = 4, so column 1 and row 1: x = 2 + 30 = 32 and y = 124 +
        // 10 + 22 = 156.
        button->setGeometry(2 + (k % 3) * COLUMN_PITCH, GROUP_TOP[g] + 10 + (k / 3) * ROW_PITCH, SLOT_W, SLOT_H);
        slot_buttons_[static_cast<std::size_t>(i)] = button;
        onCommand(ID_FIRST_SLOT + i, [this, i] { onSlotClicked(i); });
    }
    auto make_static = [this](int id, const QRect& r) {
        auto* frame = new QLabel(this);
        frame->setGeometry(r);
        frame->setEnabled(false);
        // Mouse events pass through the frames to the palette, whose mouseReleaseEvent decides
        // which colour square was hit.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        platform::ui::setControlId(frame, id);
    };
    make_static(ID_BACK_STATIC, QRect(24, 324, 28, 22));
    make_static(ID_FORE_STATIC, QRect(8, 314, 28, 22));
    auto make_button = [this](int id, const QRect& r, bool checkable) {
        auto* button = new QPushButton(this);
        button->setGeometry(r);
        button->setCheckable(checkable);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        platform::ui::setControlId(button, id);
        return button;
    };
    make_button(ID_SWAP, QRect(60, 318, 26, 20), false)->setIcon(platform::ui::loadBitmap(BMP_SWAP));
    expand_button_ = make_button(ID_EXPAND, QRect(4, 354, 85, 14), false);
    // A QButtonGroup is exclusive by default, so checking one button of the pair unchecks the
    // other. The mode pair below relies on the same rule.
    auto* suspend_group = new QButtonGroup(this);
    suspend_group->addButton(make_button(ID_SUSPEND, QRect(4, 370, 42, 22), true));
    suspend_group->addButton(make_button(ID_RESUME, QRect(47, 370, 42, 22), true));
    auto* mode_group = new QButtonGroup(this);
    mode_group->addButton(make_button(ID_REAL_MODE, QRect(4, 394, 42, 22), true));
    mode_group->addButton(make_button(ID_FAST_MODE, QRect(47, 394, 42, 22), true));

    // Slot tooltips are missing here because they depend on the tool held; SetSlot sets them.
    for (int id : {ID_SUSPEND, ID_RESUME, ID_REAL_MODE, ID_FAST_MODE, ID_SWAP, ID_FORE_STATIC, ID_BACK_STATIC}) {
        if (QWidget* w = control(id)) w->setToolTip(tooltipOf(id));
    }
    // The hit areas are the frames less 2 pixels on each side. They overlap where x is 26 to 33
    // and y is 326 to 333; mouseReleaseEvent gives that part to the foreground.
    fore_rect_ = QRect(8, 314, 28, 22).adjusted(2, 2, -2, -2);
    back_rect_ = QRect(24, 324, 28, 22).adjusted(2, 2, -2, -2);

    onCommand(ID_EXPAND, [this] { onExpand(); });
    onCommand(ID_SWAP, [this] { onSwap(); });
    onCommand(ID_SUSPEND, [this] { onSuspendClicked(true); });
    onCommand(ID_RESUME, [this] { onSuspendClicked(false); });
    onCommand(ID_REAL_MODE, [this] { onModeClicked(true); });
    onCommand(ID_FAST_MODE, [this] { onModeClicked(false); });
    onMessage(MSG_OPEN_GROUP, [this](std::intptr_t id, std::intptr_t) {
        onOpenGroup(static_cast<int>(id));
        return std::intptr_t{0};
    });
    onMessage(MSG_GROUP_CHOICE, [this](std::intptr_t group, std::intptr_t index) {
        onGroupChoice(static_cast<int>(group), static_cast<int>(index));
        return std::intptr_t{0};
    });
    onMessage(MSG_PINNED_CHOICE, [this](std::intptr_t group, std::intptr_t index) {
        onPinnedChoice(static_cast<int>(group), static_cast<int>(index));
        return std::intptr_t{0};
    });
    for (int i = 0; i < SLOT_COUNT; ++i) slots_[static_cast<std::size_t>(i)] = defaultSlotTool(i);
    if (session_) session_->setChangeListener(CHANGE_LISTENER_ROLE::TOOLS_PALETTE, this);
}

CToolsPaletteDlg::~CToolsPaletteDlg() {
    // Another palette may have registered since, so the listener is cleared only if it is still
    // this one. The same test protects the colour link below.
    if (session_ && session_->viewChangeListener(CHANGE_LISTENER_ROLE::TOOLS_PALETTE) == this) {
        session_->setChangeListener(CHANGE_LISTENER_ROLE::TOOLS_PALETTE, nullptr);
    }
    if (colorLinks().toolsPalette == this) colorLinks().toolsPalette = nullptr;
}

// The first palette created claims the shared colour link and a later one leaves it alone. Setup
// happens once, but the picture state is read again on every call.
void CToolsPaletteDlg::CreatePalette() {
    if (!colorLinks().toolsPalette) colorLinks().toolsPalette = this;
    if (!created_) OnInitDialog();
    platform::ui::runAbsorbingUserException([this] { UpdateFromPicture(); });
}

bool CToolsPaletteDlg::initDialog() {
    // Setup can be reached from here or from CreatePalette; created_ makes whichever comes first
    // do the work.
    if (!created_) OnInitDialog();
    return true;
}

// The order matters. The chips must exist before SetColors can show anything on them, LoadProfile
// must run before the slots, width, tool and position that it supplies are applied, and collapse
// comes before SelectTool so that only a visible slot is checked.
void CToolsPaletteDlg::OnInitDialog() {
    created_ = true;
    // The squares: background first, then the foreground over it.
    back_square_ = new CColorChip;
    back_square_->Create(this, back_rect_, 0, 0);
    fore_square_ = new CColorChip;
    fore_square_->Create(this, fore_rect_, 1, 0);
    // The chips lie over the hit areas, so they must let the mouse through or the palette would
    // never see a click on a colour.
    for (CColorChip* chip : {back_square_, fore_square_}) chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetColors(fore_color_, back_color_);
    LoadProfile();
    expand_toggle_->Attach(expand_button_);
    expand_toggle_->SetBitmaps(BMP_EXPAND_OFF, BMP_EXPAND_ON, expand_state_);
    for (int i = 0; i < SLOT_COUNT; ++i) SetSlot(i, profile_slots_[static_cast<std::size_t>(i)]);
    // Only the value 1 collapses the palette at startup.
    if (expand_state_ == 1) collapse(true);
    SelectTool(current_tool_setting_);
    current_tool_ = current_tool_setting_;
    if (session_ && session_->viewToolManager()) {
        platform::ui::runAbsorbingUserException([this] {
            // The stored tool goes straight to the tool manager, without the Bucket Fill test and
            // the owner message of RequestTool. An exception is absorbed here so that the rest of
            // the setup still runs.
            session_->viewToolManager()->selectTool(current_tool_);
            endCommandIfEngineFailed();
        });
    }
    move(position_x_, position_y_);
    // Only the height is set; width() keeps what collapse may have left.
    resize(width(), platform::ui::unitsToPixelsY(276) - 23);
    if (auto* suspend = controlAs<QPushButton>(ID_SUSPEND)) suspend->setIcon(platform::ui::loadBitmap(BMP_SUSPEND_ON));
    if (auto* resume = controlAs<QPushButton>(ID_RESUME)) {
        resume->setIcon(platform::ui::loadBitmap(BMP_RESUME_ON));
        resume->setChecked(true);
    }
    // Startup forces updates on and real mode: a current picture that is suspended gets resumed,
    // and leaveFastMode is called on it. The icons set just above are replaced here.
    platform::ui::runAbsorbingUserException([this] {
        SetSuspendState(false);
        SetOperationMode(true);
    });
    // Set outside the guarded block, so the index is 0 even if a call above threw or there was no
    // picture.
    mode_index_ = 0;
    update();
}

// Everything gets its default first, so the members are complete even without a profile, and each
// missing entry falls back on its own.
void CToolsPaletteDlg::LoadProfile() {
    const QWidget* owner = parentWidget();
    const QPoint client = owner ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    // The default place hangs on the owner's client origin: an owner at (100, 50) puts the palette
    // at (99, 63).
    const int default_x = client.x() - 1;
    const int default_y = client.y() + 13;
    expand_state_ = 0;
    current_tool_setting_ = DEFAULT_TOOL;
    position_x_ = default_x;
    position_y_ = default_y;
    for (int i = 0; i < SLOT_COUNT; ++i) profile_slots_[static_cast<std::size_t>(i)] = defaultSlotTool(i);
    if (profile_) {
        expand_state_ = profile_->readInt(PROFILE_SECTION, "Expand", 0);
        current_tool_setting_ = profile_->readInt(PROFILE_SECTION, "CurrentTool", DEFAULT_TOOL);
        position_x_ = profile_->readInt(PROFILE_SECTION, "PositionX", default_x);
        position_y_ = profile_->readInt(PROFILE_SECTION, "PositionY", default_y);
        for (int i = 0; i < SLOT_COUNT; ++i) {
            profile_slots_[static_cast<std::size_t>(i)] =
                profile_->readInt(PROFILE_SECTION, "ToolLoc" + std::to_string(i), defaultSlotTool(i));
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize maximised = screen ? screen->availableGeometry().size() : QSize(1 << 20, 1 << 20);
    // Each axis is tested alone against the size of the primary screen's available area. With 1920
    // pixels of width a stored X of 2500 returns to the default while Y is kept. Negative values
    // are kept as stored.
    if (position_x_ > maximised.width()) position_x_ = default_x;
    if (position_y_ > maximised.height()) position_y_ = default_y;
}

void CToolsPaletteDlg::SaveProfile() {
    if (!profile_) return;
    // The toggle is asked because expand_state_ holds only the loaded value and doesn't follow
    // later clicks.
    profile_->writeInt(PROFILE_SECTION, "Expand", expand_toggle_->GetCheck() ? 1 : 0);
    profile_->writeInt(PROFILE_SECTION, "CurrentTool", current_tool_);
    profile_->writeInt(PROFILE_SECTION, "PositionX", pos().x());
    profile_->writeInt(PROFILE_SECTION, "PositionY", pos().y());
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // The code is written as held, even one outside the table. The key names must match those
        // in LoadProfile: ToolLoc0, ToolLoc1 and so on.
        profile_->writeInt(PROFILE_SECTION, "ToolLoc" + std::to_string(i), slots_[static_cast<std::size_t>(i)]);
    }
}

// Changes a slot's tool, image, tooltip and empty flag together, so later changes should go
// through here. It doesn't touch the checks; callers follow with SelectTool or updateChecks. An
// index out of range is ignored.
void CToolsPaletteDlg::SetSlot(int index, int code) {
    if (index < 0 || index >= SLOT_COUNT) return;
    slots_[static_cast<std::size_t>(index)] = code;
    CToolSlotButton* button = slot_buttons_[static_cast<std::size_t>(index)];
    // A code outside the table shows the empty image and acts as 132.
    const bool known = toolInfo(code) != nullptr;
    button->setIcon(platform::ui::loadBitmap(known ? (code & 0xFFFF) : EMPTY_TOOL));
    button->setIconSize(QSize(SLOT_W - 4, SLOT_H - 4));
    // This flag makes a plain left press open the popup instead of clicking the slot.
    button->emptySlot = code == EMPTY_TOOL || !known;
    // tooltipOf reads slots_, so the new code must already be stored.
    button->setToolTip(tooltipOf(ID_FIRST_SLOT + index));
    button->repaint();
}

QString CToolsPaletteDlg::tooltipOf(int id) const {
    if (id >= ID_FIRST_SLOT && id < ID_FIRST_SLOT + SLOT_COUNT) {
        const Info* tool = toolInfo(slots_[static_cast<std::size_t>(id - ID_FIRST_SLOT)]);
        // An empty string for an empty or unknown slot removes the tooltip of the tool that was
        // there before.
        return tool ? platform::ui::loadString(tool->tooltipId) : QString();
    }
    switch (id) {
        case ID_SUSPEND: return platform::ui::loadString(6036);
        case ID_RESUME: return platform::ui::loadString(6037);
        case ID_REAL_MODE: return platform::ui::loadString(6038);
        case ID_FAST_MODE: return platform::ui::loadString(6039);
        case ID_SWAP: return QStringLiteral("Switch Fore/Background Color");
        case ID_FORE_STATIC: return QStringLiteral("Foreground Color");
        case ID_BACK_STATIC: return QStringLiteral("Background Color");
        default: return {};
    }
}

bool CToolsPaletteDlg::slotVisible(int slot) const {
    if (!collapsed_) return true;
    const int g = groupOfSlot(slot) - 1;
    // Collapsing hides the third column of each group. Slot 32 is 2 within group 3, and 2 % 3 = 2,
    // so it is hidden; slot 30 stays.
    return (slot - GROUP_FIRST_SLOT[g]) % 3 != 2;
}

// Checks at most one button: the first visible slot that holds the current tool. A profile may put
// a tool in two slots, and then only the lower one is checked. As the buttons are checkable, a
// click toggles them by itself, and this puts the right state back.
void CToolsPaletteDlg::updateChecks() {
    bool found = false;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        CToolSlotButton* button = slot_buttons_[static_cast<std::size_t>(i)];
        const bool on = !found && slots_[static_cast<std::size_t>(i)] == current_tool_ && slotVisible(i) &&
                        current_tool_ != EMPTY_TOOL;
        if (on) found = true;
        button->setChecked(on);
        button->setDown(false);
    }
}

// Changes only what the palette shows and remembers; neither the session nor the owner is told.
// The result says whether a visible slot holds the tool, so it is false for one in a hidden
// column.
bool CToolsPaletteDlg::SelectTool(int code) {
    current_tool_ = code;
    updateChecks();
    markPopups(code);
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (slots_[static_cast<std::size_t>(i)] == code && slotVisible(i)) return true;
    }
    return false;
}

void CToolsPaletteDlg::markPopups(int code) {
    for (int g = 1; g <= 3; ++g) {
        // Only the main popup is looked at. The spare gets its mark when it is opened.
        ToolGroupPopup* popup = popups_[g - 1][0].get();
        if (!popup) continue;
        const std::vector<int>& list = groupList(g);
        const auto it = std::find(list.begin(), list.end(), code);
        if (it != list.end()) {
            // An unpinned popup needs no mark now, since onOpenGroup computes it on opening. A
            // mark in a group without the tool is cleared in either case.
            if (popup->isPinned()) popup->markEntry(static_cast<int>(it - list.begin()));
        } else {
            popup->markEntry(-1);
        }
    }
}

// Asks the owner for the tool by a posted message and changes no selection itself; on true the
// caller updates the palette. True is also returned without an owner, when nothing is posted.
bool CToolsPaletteDlg::RequestTool(int code, int doubleClick) {
    if (code == BUCKET_FILL && session_) {
        Boolean outside = FALSE;
        session_->viewRegionLayerFlag(&outside);
        endCommandIfEngineFailed();
        if (outside) {
            session_->viewMessageService()->showSystemBox("", LENS_OUTSIDE_TEXT, 0);
            // The click that led here may have toggled a button, so the check is put back on the
            // tool still in force.
            SelectTool(current_tool_);
            update();
            return false;
        }
    }
    if (QWidget* owner = parentWidget()) platform::ui::postMessage(owner, MSG_SELECT_TOOL, code, doubleClick);
    return true;
}

void CToolsPaletteDlg::onSlotClicked(int slot) {
    // A command that arrives while the left button is held is ignored, so a slot acts on release.
    if (QApplication::mouseButtons() & Qt::LeftButton) return;
    const int code = slots_[static_cast<std::size_t>(slot)];
    const std::int64_t now = nowMs();
    if (code == current_tool_) {
        // A second click on the current tool within the system interval counts as a double click.
        // With an interval of 400 ms, clicks at 0 and 300 ms send the request with 1, while clicks
        // at 0 and 900 ms only restart the timing. A negative time means no earlier click.
        if (last_click_time_ >= 0 && now - last_click_time_ <= QApplication::doubleClickInterval()) {
            updateChecks();
            RequestTool(code, 1);
            return;
        }
    } else if (!RequestTool(code, 0)) {
        // A refused request leaves the current tool and the click time as they were.
        return;
    }
    last_click_time_ = now;
    current_tool_ = code;
    updateChecks();
    markPopups(code);
    // A click on a slot of the transform group also drops the session's transform centre. The
    // double click path returns before this point.
    if (groupOfSlot(slot) == 3 && session_) {
        session_->setTransformCenter(nullptr);
        endCommandIfEngineFailed();
    }
}

// Null means a group outside 1 to 3 or a popup that hasn't been made yet.
ToolGroupPopup* CToolsPaletteDlg::groupPopup(int group, bool spare) const {
    if (group < 1 || group > 3) return nullptr;
    return popups_[group - 1][spare ? 1 : 0].get();
}

void CToolsPaletteDlg::onOpenGroup(int id) {
    if (id < ID_FIRST_SLOT || id >= ID_FIRST_SLOT + SLOT_COUNT) return;
    // Remembered for onGroupChoice, which puts the chosen tool into this slot.
    open_slot_ = id - ID_FIRST_SLOT;
    const int group = groupOfSlot(open_slot_);
    auto& main_popup = popups_[group - 1][0];
    if (!main_popup && popup_factory_) main_popup = popup_factory_(group, false);
    // When the main popup is pinned it stays where it is and the spare opens instead. The spare
    // may not be torn off, so a group has at most one pinned popup.
    bool spare = main_popup && main_popup->isPinned();
    auto& chosen = popups_[group - 1][spare ? 1 : 0];
    if (!chosen && popup_factory_) chosen = popup_factory_(group, spare);
    if (!chosen) return;
    const std::vector<int>& list = groupList(group);
    const auto it = std::find(list.begin(), list.end(), current_tool_);
    CToolSlotButton* button = slot_buttons_[static_cast<std::size_t>(open_slot_)];
    ToolGroupPopupRequest request;
    request.title = "Tools";
    request.mayTearOff = !spare;
    // The position of the current tool in the list: with tool 137 and group 2 it is 1. -1 means
    // that the tool belongs to another group.
    request.markedIndex = it != list.end() ? static_cast<int>(it - list.begin()) : -1;
    request.group = group;
    request.columns = groupColumns(group);
    request.cell = button->size();
    // The popup's corner goes to the top right of the button, in screen coordinates.
    request.topLeft = button->mapToGlobal(QPoint(button->width(), 0));
    request.entries = list;
    request.owner = this;
    chosen->open(request);
}

// Puts the chosen tool into the slot that opened the popup and then requests it. If slot 15 holds
// 160, slot 16 holds 137 and index 1 is chosen from slot 15, slot 16 becomes empty and slot 15
// gets 137. Tool 160 then has no slot until it is chosen again.
void CToolsPaletteDlg::onGroupChoice(int group, int index) {
    if (group < 1 || group > 3) return;
    const std::vector<int>& list = groupList(group);
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    const int tool = list[static_cast<std::size_t>(index)];
    const int first = GROUP_FIRST_SLOT[group - 1];
    const int count = group == 3 ? 6 : 15;
    for (int i = first; i < first + count; ++i) {
        // The tool's other slots in the group are emptied so that it isn't shown twice. The empty
        // code is exempt, as many slots may hold it.
        if (i != open_slot_ && slots_[static_cast<std::size_t>(i)] == tool && tool != EMPTY_TOOL) SetSlot(i, EMPTY_TOOL);
    }
    SetSlot(open_slot_, tool);
    platform::ui::runAbsorbingUserException([this, tool] {
        // The slot has changed by now and stays changed if the request is refused; only the
        // selection keeps the old tool.
        if (RequestTool(tool, 0)) SelectTool(tool);
    });
}

// A choice in a pinned popup selects the tool and leaves the slots alone. If no visible slot holds
// the tool, no button is checked and only the mark in the popup shows it.
void CToolsPaletteDlg::onPinnedChoice(int group, int index) {
    if (group < 1 || group > 3) return;
    const std::vector<int>& list = groupList(group);
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    const int tool = list[static_cast<std::size_t>(index)];
    platform::ui::runAbsorbingUserException([this, tool] {
        if (RequestTool(tool, 0)) SelectTool(tool);
    });
}

void CToolsPaletteDlg::onExpand() {
    // A checked toggle means collapsed, not expanded.
    const bool on = expand_toggle_->GetCheck() != 0;
    collapse(on);
    if (!on) SelectTool(current_tool_);
}

void CToolsPaletteDlg::collapse(bool on) {
    // Widths change by a relative step, so a repeated call with the same state must do nothing or
    // the palette would shrink or grow twice.
    if (collapsed_ == on) return;
    // Set before the loop below, because slotVisible and updateChecks read it.
    collapsed_ = on;
    const int d = on ? -COLLAPSE_PIXELS : COLLAPSE_PIXELS;
    setFixedWidth(width() + d);
    for (int id : {1018, 1019, 1020}) {
        if (QWidget* box = control(id)) box->resize(box->width() + d, box->height());
    }
    for (int i = 0; i < SLOT_COUNT; ++i) {
        // When collapsing, only the third column is touched and hidden; when expanding, all slots
        // are shown.
        if (!slotVisible(i) || !on) slot_buttons_[static_cast<std::size_t>(i)]->setVisible(slotVisible(i));
    }
    updateChecks();
}

void CToolsPaletteDlg::SetColors(ColorRef fore, ColorRef back) {
    fore_color_ = fore;
    back_color_ = back;
    auto show = [](CColorChip* chip, ColorRef c) {
        // Before OnInitDialog there are no chips. The colours are still stored, and OnInitDialog
        // shows them later.
        if (!chip) return;
        RGB_COLOR colour;
        // Bytes become fractions from 0 to 1: 51 gives 51 / 255 = 0.2.
        colour.setRGB(colorRefRed(c) / 255.0f, colorRefGreen(c) / 255.0f, colorRefBlue(c) / 255.0f);
        chip->SetColor(&colour);
    };
    show(fore_square_, fore);
    show(back_square_, back);
}

void CToolsPaletteDlg::setSwatchColors(ColorRef fore, ColorRef back) {
    SetColors(fore, back);
    for (CColorChip* chip : {fore_square_, back_square_}) {
        if (chip) chip->update();
    }
    update();
}

void CToolsPaletteDlg::SetForegroundFromColor(const COLOR* color) {
    // Only one colour is replaced; the other is passed back as it stands because SetColors takes
    // both.
    SetColors(colorRefOf(const_cast<COLOR*>(color)), back_color_);
}

void CToolsPaletteDlg::SetBackgroundFromColor(const COLOR* color) {
    SetColors(fore_color_, colorRefOf(const_cast<COLOR*>(color)));
}

void CToolsPaletteDlg::InvalidateSquare(bool foreground) {
    if (foreground) {
        // The foreground case repaints the whole palette, the background case just its chip.
        update();
    } else if (back_square_) {
        back_square_->update();
    }
}

// Runs the colour dialog for one square, starting from the eight-bit colours of both. On OK the
// session gets both results, then the squares, then the option pane holder. Cancel changes no
// colour.
void CToolsPaletteDlg::pickSquareColor(bool foreground) {
    CColorsDlg* palette = colorLinks().colorsPalette;
    const bool hide = palette && palette->isVisible();
    if (hide) palette->hide();
    CColorsDlg dialog;
    RGB_COLOR fore, back;
    fore.setRGB(colorRefRed(fore_color_) / 255.0f, colorRefGreen(fore_color_) / 255.0f, colorRefBlue(fore_color_) / 255.0f);
    back.setRGB(colorRefRed(back_color_) / 255.0f, colorRefGreen(back_color_) / 255.0f, colorRefBlue(back_color_) / 255.0f);
    dialog.SetColors(&fore, &back, foreground);
    const int answer = dialog.DoModal();
    // Comes before the answer is tested, so the colours palette returns after Cancel too. It is
    // shown only if it was visible before.
    if (hide) palette->show();
    if (answer != platform::ui::ID_OK) return;
    if (session_) {
        session_->setForegroundColor(dialog.foregroundResult());
        endCommandIfEngineFailed();
        session_->setBackgroundColor(dialog.backgroundResult());
        endCommandIfEngineFailed();
    }
    SetColors(colorRefOf(dialog.foregroundResult()), colorRefOf(dialog.backgroundResult()));
    update();
    if (COptionPaneHolder* holder = colorLinks().holder) holder->ColorsChanged();
}

void CToolsPaletteDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        if (fore_rect_.contains(at) || back_rect_.contains(at)) {
            // The foreground is tested first because it is drawn over the background, so a release
            // in the overlap, such as (30, 330), picks the foreground.
            const bool foreground = fore_rect_.contains(at);
            platform::ui::runAbsorbingUserException([this, foreground] { pickSquareColor(foreground); });
            return;
        }
    }
    platform::ui::Dialog::mouseReleaseEvent(event);
}

void CToolsPaletteDlg::onSwap() {
    std::swap(fore_color_, back_color_);
    SetColors(fore_color_, back_color_);
    RGB_COLOR fore, back;
    // These values, taken from the squares after the swap, are what gets used if there is no
    // session or it yields no colours.
    fore.setRGB(colorRefRed(fore_color_) / 255.0f, colorRefGreen(fore_color_) / 255.0f, colorRefBlue(fore_color_) / 255.0f);
    back.setRGB(colorRefRed(back_color_) / 255.0f, colorRefGreen(back_color_) / 255.0f, colorRefBlue(back_color_) / 255.0f);
    if (session_) {
        // The session's colours trade places (its own values, not the
        // squares' eight-bit copies).
        COLOR* old_fore = nullptr;
        COLOR* old_back = nullptr;
        session_->viewForegroundColor(&old_fore);
        endCommandIfEngineFailed();
        session_->viewBackgroundColor(&old_back);
        endCommandIfEngineFailed();
        if (old_fore && old_back) {
            // The session's own values replace the eight-bit ones, so repeated swaps lose no
            // precision: 0.5 has no exact byte, as 127 / 255 is about 0.498. Both are filled
            // before either setter runs, so setting the foreground can't disturb the value meant
            // for the background.
            back.setColor(old_fore);
            fore.setColor(old_back);
        }
        session_->setForegroundColor(&fore);
        endCommandIfEngineFailed();
        session_->setBackgroundColor(&back);
        endCommandIfEngineFailed();
    }
    if (CColorsDlg* palette = colorLinks().colorsPalette) {
        palette->SetCurrentColor(&fore);
        palette->SetBackgroundColor(&back);
    }
    if (COptionPaneHolder* holder = colorLinks().holder) holder->ColorsChanged();
}

PICTURE* CToolsPaletteDlg::currentPicture() {
    // Stays null when there is no session or the session has no picture, so callers test the
    // result.
    PICTURE* picture = nullptr;
    if (session_) session_->viewCurrentPicture(&picture);
    return picture;
}

// Sets the buttons first, even without a picture, and then the picture if there is one.
void CToolsPaletteDlg::SetSuspendState(bool suspended) {
    if (auto* suspend = controlAs<QPushButton>(ID_SUSPEND)) {
        suspend->setIcon(platform::ui::loadBitmap(suspended ? BMP_SUSPEND_ON : BMP_SUSPEND));
        suspend->setChecked(suspended);
    }
    if (auto* resume = controlAs<QPushButton>(ID_RESUME)) {
        resume->setIcon(platform::ui::loadBitmap(suspended ? BMP_RESUME_ON : BMP_RESUME));
        resume->setChecked(!suspended);
    }
    picture_ = currentPicture();
    if (!picture_) return;
    // The picture is changed only if its flag differs. UpdateFromPicture passes the picture's own
    // state, which therefore refreshes the buttons without suspending or resuming a second time.
    if ((picture_->isUpdatesSuspended() != 0) != suspended) {
        if (suspended) {
            picture_->setUpdatesSuspended(TRUE);
            picture_->suspendUpdate();
        } else {
            picture_->setUpdatesSuspended(FALSE);
            picture_->resumeUpdate(FALSE);
        }
        endCommandIfEngineFailed();
    }
}

void CToolsPaletteDlg::onSuspendClicked(bool suspend) {
    auto* button = controlAs<QPushButton>(suspend ? ID_SUSPEND : ID_RESUME);
    if (button && button->isChecked()) SetSuspendState(suspend);
}

// Switches the mode without asking. The icons follow the request, but mode_index_, and with it the
// checked button, changes only when there is a picture.
void CToolsPaletteDlg::SetOperationMode(bool real) {
    real_mode_ = real ? 1 : 0;
    if (auto* r = controlAs<QPushButton>(ID_REAL_MODE)) {
        r->setIcon(platform::ui::loadBitmap(real ? BMP_REAL_IN_REAL : BMP_REAL_IN_FAST));
    }
    if (auto* f = controlAs<QPushButton>(ID_FAST_MODE)) {
        f->setIcon(platform::ui::loadBitmap(real ? BMP_FAST_IN_REAL : BMP_FAST_IN_FAST));
    }
    picture_ = currentPicture();
    if (picture_) {
        if (real) {
            picture_->leaveFastMode();
            mode_index_ = 0;
        } else {
            picture_->enterFastMode();
            mode_index_ = 1;
        }
        endCommandIfEngineFailed();
    }
    // The radio pair shows modeIndex.
    if (auto* r = controlAs<QPushButton>(mode_index_ == 0 ? ID_REAL_MODE : ID_FAST_MODE)) r->setChecked(true);
}

// A click on the present mode only keeps its button checked. Otherwise mode_changer_ does the
// change if one is set; failing that, the user is asked and SetOperationMode runs.
void CToolsPaletteDlg::onModeClicked(bool real) {
    if (real == (real_mode_ != 0)) {
        if (auto* r = controlAs<QPushButton>(real ? ID_REAL_MODE : ID_FAST_MODE)) r->setChecked(true);
        return;
    }
    if (mode_changer_) {
        // The buttons show what the change left, asked, refused or made.
        const auto show_mode = [this] {
            picture_ = currentPicture();
            // The state is read from the picture rather than taken from the request, because the
            // changer may have refused. No picture counts as real mode.
            const bool fast = picture_ && picture_->isFastMode() != FALSE;
            real_mode_ = fast ? 0 : 1;
            mode_index_ = fast ? 1 : 0;
            if (auto* r = controlAs<QPushButton>(ID_REAL_MODE))
                r->setIcon(platform::ui::loadBitmap(fast ? BMP_REAL_IN_FAST : BMP_REAL_IN_REAL));
            if (auto* f = controlAs<QPushButton>(ID_FAST_MODE))
                f->setIcon(platform::ui::loadBitmap(fast ? BMP_FAST_IN_FAST : BMP_FAST_IN_REAL));
            if (auto* shown = controlAs<QPushButton>(fast ? ID_FAST_MODE : ID_REAL_MODE)) shown->setChecked(true);
        };
        try {
            mode_changer_(real ? 3 : 2);
        } catch (...) {
            // The click has already moved the check, so the buttons are brought back in line with
            // the picture before the exception goes on.
            show_mode();
            throw;
        }
        show_mode();
        return;
    }
    // Without a session nobody can be asked, and that counts as Cancel.
    const bool ok = session_ && session_->viewMessageService()->showSystemBox("", MODE_QUESTION, MESSAGE_STYLE_OK_CANCEL);
    if (!ok) {
        if (auto* present = controlAs<QPushButton>(real_mode_ ? ID_REAL_MODE : ID_FAST_MODE)) present->setChecked(true);
        return;
    }
    SetOperationMode(real);
}

// Enables the suspend and mode buttons only while the session has both a picture and a bred, and
// takes over the suspend state when the picture changes.
void CToolsPaletteDlg::UpdateFromPicture() {
    PICTURE* picture = nullptr;
    BRED* bred = nullptr;
    if (session_) {
        session_->viewCurrentPicture(&picture);
        session_->viewCurrentBred(&bred);
    }
    const bool both = picture && bred;
    if (both && picture != picture_) {
        picture_ = picture;
        SetSuspendState(picture->isUpdatesSuspended() != 0);
    }
    for (int id : {ID_SUSPEND, ID_RESUME, ID_REAL_MODE, ID_FAST_MODE}) {
        if (QWidget* w = control(id)) w->setEnabled(both);
    }
    // Forgetting the picture makes the same one count as new when it comes back, so its state is
    // read again.
    if (!both) picture_ = nullptr;
}

// A hidden palette, or one not yet set up, reports that it isn't listening.
Boolean CToolsPaletteDlg::isListening() { return created_ && isVisible() ? TRUE : FALSE; }

void CToolsPaletteDlg::noteChange(CHANGE_CODE) {
    // The kind of change is ignored; the state is read afresh for any of them.
    platform::ui::runAbsorbingUserException([this] { UpdateFromPicture(); });
}

// Selects in the tool manager directly, so a key press posts no message to the owner and skips the
// Bucket Fill test of RequestTool. True means that the key names a tool, even if the selection
// then failed.
bool CToolsPaletteDlg::pickByKey(char key) {
    const int code = toolOfKey(key);
    if (code == 0) return false;
    SelectTool(code);
    if (session_ && session_->viewToolManager()) {
        platform::ui::runAbsorbingUserException([this, code] {
            session_->viewToolManager()->selectTool(code);
            endCommandIfEngineFailed();
        });
    }
    return true;
}

namespace {
// The virtual-key code of a key as the character it equals (0: none that
// names a tool).
char virtualKeyChar(int key) {
    // Qt numbers the letters and the digits in unbroken runs, so an offset is enough. No tool has
    // a digit as its key, so digits pick nothing.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<char>('0' + (key - Qt::Key_0));
    // On Windows the End key has virtual-key code 0x23, which is '#' in ASCII, so End picks the
    // Posterize Brush. In the same way Home (0x24, '$') picks the Color Change Brush and Delete
    // (0x2E, '.') Edit Knot.
    switch (key) {
        case Qt::Key_End: return '#';
        case Qt::Key_Home: return '$';
        case Qt::Key_Delete: return '.';
        case Qt::Key_Insert: return '-';
        case Qt::Key_Print: return ',';
        case Qt::Key_Help: return '/';
        default: return 0;
    }
}

// Keys that tool_key_hook_ may consume on press and on release. They never pick a tool.
bool isViewKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Escape:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            return false;
    }
}
}  // namespace

void CToolsPaletteDlg::keyPressEvent(QKeyEvent* event) {
    if (isViewKey(event->key())) {
        if (tool_key_hook_ && tool_key_hook_(event)) {
            // Once the hook has taken Control, the owner window is activated so that the keys
            // after it go there.
            if (event->key() == Qt::Key_Control && parentWidget()) parentWidget()->activateWindow();
            return;
        }
        // Without a picture view the palette keeps Escape and Enter (it is a
        // palette, not a dialog that ends); the others go on.
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            return;
        }
        platform::ui::Dialog::keyPressEvent(event);
        return;
    }
    // Other keys are shown to the hook too, but its answer is ignored and they can still pick a
    // tool.
    if (tool_key_hook_) tool_key_hook_(event);
    bool picked = false;
    // A key is tried by its code and then by its text. Delete has no printable text and works only
    // by code, while the '.' key works only by text; both pick Edit Knot. A letter such as W
    // matches both ways and selects the same tool twice.
    if (const char vk = virtualKeyChar(event->key())) picked = pickByKey(vk);
    const QString text = event->text();
    if (text.size() == 1 && text[0].unicode() < 128 && text[0].isPrint()) {
        // pickByKey stands on the left so that it runs even when picked is already true; the other
        // order would skip it.
        picked = pickByKey(static_cast<char>(text[0].unicode())) || picked;
    }
    if (!picked) platform::ui::Dialog::keyPressEvent(event);
}

void CToolsPaletteDlg::keyReleaseEvent(QKeyEvent* event) {
    // Releases go to the hook for view keys only. If the hook is missing or declines, the dialog
    // handles them.
    if (isViewKey(event->key()) && tool_key_hook_ && tool_key_hook_(event)) return;
    platform::ui::Dialog::keyReleaseEvent(event);
}
