// The Colors dialog: palette and colour picker.
#include "app/dialogs/colors_dlg.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/controls/numeric_edits.h"
#include "app/shell/message_services.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/palette.h"
#include "platform/profile.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::Notification;

constexpr const char* SECTION = "ColorPalette";
// The position in these three arrays is the mode number used throughout: 0 gray, 1 HSB, 2 RGB, 3
// web.
constexpr int MODE_COMMANDS[4] = {CColorsDlg::CMD_GRAY, CColorsDlg::CMD_HSB, CColorsDlg::CMD_RGB, CColorsDlg::CMD_WEB};
constexpr const char* MODE_NAMES[4] = {"GRAY", "HSB", "RGB", "WEB"};
constexpr int MODE_BITMAPS[4] = {6108, 6166, 6105, 6106};
constexpr int LOCKED_BITMAP = 6161, UNLOCKED_BITMAP = 6162, SWAP_BITMAP = 6163, PICKER_IMAGE = 147;
constexpr int SQUARE = CColorChip::SIZE;

// These texts serve as tooltips; the constructor must add them before its first findString call.
constexpr platform::ui::StringEntry COLORS_STRINGS[] = {
    {6164, "Switch Fore/Background Color"}, {6165, "Color Mode"},       {6166, "Lock Color"},
    {6167, "Mix Color"},                    {6168, "Clear Mix Color Palette"}, {6169, "Foreground Color"},
    {6170, "Background Color"},             {6171, "Color Palette"},    {6172, "Color Picker"},
};

const DialogTemplate& colorsTemplate() {
    // The hidden frames only mark places for controls the constructor creates. The ids of the
    // three channels must be consecutive, because the code reaches them as ID_EDIT1 + i, ID_LOCK1
    // + i and so on.
    static const DialogTemplate t{
        CColorsDlg::TEMPLATE_ID,
        "Colors",
        195,
        234,
        {
            {CColorsDlg::ID_FIELD_AREA, ControlKind::Frame, "", {4, 4, 176, 160}, platform::ui::Hidden},
            {CColorsDlg::ID_FORE_SQUARE, ControlKind::Frame, "", {4, 166, 31, 28}, platform::ui::Hidden},
            {CColorsDlg::ID_BACK_SQUARE, ControlKind::Frame, "", {16, 176, 31, 28}, platform::ui::Hidden},
            {CColorsDlg::ID_MARKER, ControlKind::Frame, "", {0, 0, 10, 10}, platform::ui::Hidden},
            {CColorsDlg::ID_LABEL1, ControlKind::Text, "&R", {54, 168, 8, 8}, 0},
            {CColorsDlg::ID_EDIT1, ControlKind::Edit, "", {62, 166, 22, 12}, 0},
            {CColorsDlg::ID_LOCK1, ControlKind::PushButton, "", {86, 167, 10, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_RAMP1, ControlKind::Text, "", {104, 167, 84, 6}, 0},
            {CColorsDlg::ID_LABEL1 + 1, ControlKind::Text, "&G", {54, 182, 8, 8}, 0},
            {CColorsDlg::ID_EDIT1 + 1, ControlKind::Edit, "", {62, 180, 22, 12}, 0},
            {CColorsDlg::ID_LOCK1 + 1, ControlKind::PushButton, "", {86, 181, 10, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_RAMP1 + 1, ControlKind::Text, "", {104, 181, 84, 6}, 0},
            {CColorsDlg::ID_LABEL1 + 2, ControlKind::Text, "&B", {54, 196, 8, 8}, 0},
            {CColorsDlg::ID_EDIT1 + 2, ControlKind::Edit, "", {62, 194, 22, 12}, 0},
            {CColorsDlg::ID_LOCK1 + 2, ControlKind::PushButton, "", {86, 195, 10, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_RAMP1 + 2, ControlKind::Text, "", {104, 195, 84, 6}, 0},
            {CColorsDlg::ID_SWAP, ControlKind::PushButton, "", {4, 196, 12, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_MODE_BUTTON, ControlKind::PushButton, "", {36, 166, 11, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_EXPAND, ControlKind::PushButton, "", {181, 22, 12, 10}, platform::ui::BitmapButton},
            {CColorsDlg::ID_PICKER, ControlKind::Icon, "", {181, 4, 12, 12}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {96, 216, 44, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {146, 216, 44, 14}, 0},
        },
    };
    return t;
}

// The program's colour mode.
int& programColorMode() {
    // Shared by all Colors dialogs in the process and starting as RGB; a mode switched in one is
    // what the next one opens with.
    static int mode = 2;
    return mode;
}

// Takes a plain function pointer, so the drawing lambdas cannot capture anything and receive the
// size as arguments.
QPixmap drawnBitmap(int w, int h, void (*draw)(QPainter&, int, int)) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    draw(p, w, h);
    return pixmap;
}

void registerColorsBitmaps() {
    static bool done = false;
    // The registrations last for the whole process, so a second dialog skips them.
    if (done) return;
    done = true;
    platform::ui::registerBitmap(LOCKED_BITMAP, [] {
        return drawnBitmap(11, 11, [](QPainter& p, int, int) {
            p.fillRect(2, 5, 7, 6, Qt::black);
            p.setPen(Qt::black);
            // Qt counts angles in sixteenths of a degree; 180 * 16 draws the upper half circle of
            // the shackle.
            p.drawArc(3, 1, 5, 8, 0, 180 * 16);
        });
    });
    platform::ui::registerBitmap(UNLOCKED_BITMAP, [] {
        return drawnBitmap(11, 11, [](QPainter& p, int, int) {
            p.fillRect(2, 5, 7, 6, Qt::gray);
            p.setPen(Qt::gray);
            p.drawArc(5, 0, 5, 8, 0, 180 * 16);
        });
    });
    platform::ui::registerBitmap(SWAP_BITMAP, [] {
        return drawnBitmap(12, 10, [](QPainter& p, int w, int h) {
            p.setPen(Qt::black);
            p.drawLine(1, 2, w - 3, 2);
            p.drawLine(w - 3, 2, w - 3, h - 2);
            p.drawLine(w - 5, h - 4, w - 3, h - 2);
            p.drawLine(w - 1, h - 4, w - 3, h - 2);
        });
    });
    platform::ui::registerBitmap(PICKER_IMAGE, [] {
        return drawnBitmap(16, 16, [](QPainter& p, int, int) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(2, 14, 11, 5);
            p.fillRect(10, 1, 5, 5, Qt::black);
        });
    });
    for (int mode = 0; mode < 4; ++mode) {
        const char* name = MODE_NAMES[mode];
        // Only the pointer is captured, which is enough because the names are string literals and
        // live as long as the program. Three letters are drawn, so "GRAY" appears as "GRA".
        platform::ui::registerBitmap(MODE_BITMAPS[mode], [name] {
            QPixmap pixmap(17, 17);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            QFont font = platform::ui::dialogFont();
            font.setPixelSize(7);
            p.setFont(font);
            p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromLatin1(name).left(3));
            return pixmap;
        });
    }
}

void setButtonBitmap(QWidget* widget, int bitmap) {
    // A null widget or one that is not a push button is passed over.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const QPixmap pixmap = platform::ui::loadBitmap(bitmap);
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
    }
}


// Drops the fraction and does not round: 0.5 at a scale of 255 is 127.5 and gives 127.
int truncated(float value, float scale) { return static_cast<int>(value * scale); }

}  // namespace

int CColorsDlg::colorMode() { return programColorMode(); }
// Values outside the four modes are pulled to the nearest one, so 7 becomes 3 and the result can
// index the mode arrays.
void CColorsDlg::setColorMode(int mode) { programColorMode() = std::clamp(mode, 0, 3); }

int CColorsDlg::nearestWebIndex(int red, int green, int blue) {
    // Clamped before the cast, since 256 would otherwise wrap to 0 in eight bits.
    return INDEX_COLOR_TABLE::nearestWebIndex(static_cast<std::uint8_t>(std::clamp(red, 0, 255)),
                                              static_cast<std::uint8_t>(std::clamp(green, 0, 255)),
                                              static_cast<std::uint8_t>(std::clamp(blue, 0, 255)));
}

CColorsDlg::CColorsDlg(QWidget* parent)
    : platform::ui::Dialog(colorsTemplate(), parent),
      fore_(std::make_unique<RGB_COLOR>()),
      back_(std::make_unique<RGB_COLOR>()),
      web_(std::make_unique<INDEX_COLOR_TABLE>(FALSE)) {
    // The palette must exist before switchMode runs at the end of the constructor, because web
    // mode looks colours up in it.
    web_->makeWebPalette();
    registerColorControlBitmaps();
    registerColorsBitmaps();
    platform::ui::addStrings(COLORS_STRINGS, std::size(COLORS_STRINGS));
    back_->setRGB(1.0f, 1.0f, 1.0f);
    // Taken before anything calls switchMode, which writes the program's mode; cancel later
    // restores this value.
    mode_ = mode_at_opening_ = programColorMode();

    // The field: 256 x 256 pixels inside a two-pixel edge, centred in 1114.
    const QRect area = control(ID_FIELD_AREA)->geometry();
    const int side = CColorField::SIZE + 4;
    field_ = new CColorField(this);
    field_->Create(this, QRect(area.center().x() - side / 2 + 1, area.center().y() - side / 2 + 1, side, side));
    field_->setToolTip(QString::fromUtf8(platform::ui::findString(6171)));
    // The marker works on the field and takes its geometry, so the field is created and placed
    // first.
    marker_ = new CColorMarker(this, field_);
    marker_->Create(this, field_->geometry(), 0, 0);
    // Mouse presses and drags on the field, the squares and the picker icon all arrive in
    // eventFilter, which tells them apart by the watched object.
    field_->installEventFilter(this);
    field_->setCursor(Qt::CrossCursor);

    // The squares and the buttons around them.
    QWidget* swap = control(ID_SWAP);
    const QPoint fore_at = control(ID_FORE_SQUARE)->geometry().topLeft();
    back_chip_ = new CColorChip;
    // The background square is offset by the size of the swap button, which leaves a corner below
    // the foreground square where that button fits. The squares overlap, hence the raise of the
    // front one.
    back_chip_->Create(this, QRect(fore_at + QPoint(swap->width(), swap->height()), QSize(SQUARE, SQUARE)), 0, 0);
    fore_chip_ = new CColorChip;
    fore_chip_->Create(this, QRect(fore_at, QSize(SQUARE, SQUARE)), 1, 0);
    fore_chip_->raise();
    fore_chip_->setToolTip(QString::fromUtf8(platform::ui::findString(6169)));
    back_chip_->setToolTip(QString::fromUtf8(platform::ui::findString(6170)));
    fore_chip_->installEventFilter(this);
    back_chip_->installEventFilter(this);
    swap->move(fore_at.x(), fore_at.y() + SQUARE);
    setButtonBitmap(swap, SWAP_BITMAP);
    swap->setToolTip(QString::fromUtf8(platform::ui::findString(6164)));
    QWidget* mode_button = control(ID_MODE_BUTTON);
    mode_button->setGeometry(fore_at.x() + SQUARE + 4, fore_at.y(), 17, 17);
    mode_button->setToolTip(QString::fromUtf8(platform::ui::findString(6165)));
    mode_menu_ = new QMenu(this);
    mode_menu_->setObjectName(QStringLiteral("COLORMODE"));
    for (int mode = 0; mode < 4; ++mode) {
        QAction* action = mode_menu_->addAction(QString::fromLatin1(MODE_NAMES[mode]));
        action->setCheckable(true);
        action->setData(MODE_COMMANDS[mode]);
        const int id = MODE_COMMANDS[mode];
        // The menu only sends the command id; the handler registered below does the switching, so
        // the command works the same from elsewhere.
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
        onCommand(id, [this, mode] { switchMode(mode); });
    }
    connect(qobject_cast<QPushButton*>(mode_button), &QPushButton::clicked, this, [this, mode_button] {
        mode_menu_->popup(mode_button->mapToGlobal(QPoint(0, mode_button->height())));
    });

    // Locks, edits and ramps.
    for (int i = 0; i < 3; ++i) {
        // Just one channel is locked at a time, and the first one starts with the closed padlock.
        setButtonBitmap(control(ID_LOCK1 + i), i == 0 ? LOCKED_BITMAP : UNLOCKED_BITMAP);
        control(ID_LOCK1 + i)->setToolTip(QString::fromUtf8(platform::ui::findString(6166)));
        onCommand(ID_LOCK1 + i, [this, i] { onLock(i); });
        edits_[i] = new CVLIntEdit;
        // The range 0 to 255 is provisional; switchMode sets the one that belongs to the mode.
        edits_[i]->Attach(static_cast<unsigned>(ID_EDIT1 + i), this, 0, 255, false, false);
        onNotify(Notification::TextChanged, ID_EDIT1 + i, [this, i] { onEditChanged(i); });
        ramps_[i] = new CColorRampSlider;
        ramps_[i]->Create(i + 1, static_cast<unsigned>(ID_RAMP1 + i), this, this, 255, 0, 0, 0);
        ramps_[i]->SetRange(0, 255);
        // Pairs each ramp with the edit field of the same channel.
        ramps_[i]->SetBuddyEdit(static_cast<unsigned>(ID_EDIT1 + i));
    }
    onCommand(ID_SWAP, [this] { onSwap(); });
    if (auto* expand = qobject_cast<QPushButton*>(control(ID_EXPAND))) {
        expand->setCheckable(true);
        expand->setText(QStringLiteral("\u25B4"));
        // Stays hidden in the picker; CreatePalette shows it.
        expand->hide();
        connect(expand, &QPushButton::toggled, this, [this](bool on) { onExpand(on); });
    }
    if (auto* picker = qobject_cast<QLabel*>(control(ID_PICKER))) {
        picker->setPixmap(platform::ui::loadBitmap(PICKER_IMAGE));
        picker->setToolTip(QString::fromUtf8(platform::ui::findString(6172)));
        picker->installEventFilter(this);
    }
    // Has to come last, as it touches the edits, ramps, labels, field, marker, squares and menu
    // made above.
    switchMode(mode_);
}

// Defined here because the owning pointers need the complete colour and table types to delete
// their objects.
CColorsDlg::~CColorsDlg() = default;

// Turns the dialog into a floating tool window, once only; a second call would take another 40
// pixels off the height. It ends hidden, and the caller shows it when wanted.
void CColorsDlg::CreatePalette(QWidget* parent) {
    if (palette_use_) return;
    palette_use_ = true;
    setParent(parent, Qt::Tool);
    resize(width(), height() - 40);
    // The squares are created again in their places with the last argument 1 in place of 0. The
    // foreground one is raised again to stay on top.
    fore_chip_->Create(this, fore_chip_->geometry(), 1, 1);
    back_chip_->Create(this, back_chip_->geometry(), 0, 1);
    fore_chip_->raise();
    if (QWidget* expand = control(ID_EXPAND)) expand->show();
    hide();
    update();
}

bool CColorsDlg::initDialog() {
    if (palette_use_) placePalette();
    return true;
}

void CColorsDlg::placePalette() {
    // Both initDialog and showEvent come here. Only the first call places the window, so showing
    // it again leaves it where the user moved it.
    if (placed_) return;
    placed_ = true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // On a screen 1920 wide a palette of 300 starts at 1920 - 300 - 637 = 983. On one 800 wide the
    // result is -137, so 100 is used.
    int default_x = available.width() - width() - 637;
    if (default_x < 0) default_x = 100;
    int expand = 1, x = default_x, y = 70;
    if (profile_) {
        expand = profile_->readInt(SECTION, "Expand", 1);
        x = profile_->readInt(SECTION, "PositionX", default_x);
        y = profile_->readInt(SECTION, "PositionY", 70);
    }
    // A saved position can lie beyond the right or bottom edge after a change of screen; that
    // coordinate then returns to its default.
    if (x > available.width()) x = default_x;
    if (y > available.height()) y = 70;
    if (auto* toggle = qobject_cast<QPushButton*>(control(ID_EXPAND))) {
        // Without the blocker, setting the button would already run onExpand through its toggled
        // signal; the call below does it explicitly.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(expand != 0);
    }
    if (expand != 0) onExpand(true);
    move(x, y);
}

void CColorsDlg::onExpand(bool on) {
    // A repeated call with the same state must not change the height again.
    if (on == expanded_) return;
    expanded_ = on;
    // The window keeps every control above OK and Cancel: the pixels are
    // taken only from what lies below them.
    if (on) {
        // The lower of the background square and the third edit, plus a margin of 6, is the least
        // height. If only 12 pixels lie below that, 12 are taken.
        const int least = std::max(back_chip_->geometry().bottom(), edits_[2]->geometry().bottom()) + 6;
        expand_taken_ = std::min(EXPAND_HEIGHT, std::max(0, height() - least));
        resize(width(), height() - expand_taken_);
    } else {
        // Gives back exactly what was taken and not the full EXPAND_HEIGHT, so that opening and
        // closing returns to the same size.
        resize(width(), height() + expand_taken_);
    }
}

// Runs on every show: places a palette the first time, takes over the program's mode and, for a
// palette, the session's colours, and then rebuilds the controls through switchMode.
void CColorsDlg::showEvent(QShowEvent* event) {
    platform::ui::Dialog::showEvent(event);
    if (palette_use_) placePalette();
    mode_ = programColorMode();
    // The palette shows the session's colours; the picker keeps its presets.
    if (palette_use_) {
        if (SESSION* session = colorLinks().session) {
            COLOR* c = nullptr;
            session->viewBackgroundColor(&c);
            endCommandIfEngineFailed();
            if (c) back_->setColor(c);
            // Cleared so that a foreground query that sets nothing cannot pass the background
            // colour on as the foreground.
            c = nullptr;
            session->viewForegroundColor(&c);
            endCommandIfEngineFailed();
            if (c) fore_->setColor(c);
        }
        fore_chip_->SetColor(fore_.get());
        back_chip_->SetColor(back_.get());
    }
    // Makes the refresh inside switchMode leave the squares alone this once; the palette has just
    // set them above.
    skip_square_ = true;
    switchMode(mode_);
    // Recorded again at each show, because cancel must return to the mode of this opening and not
    // of the construction.
    mode_at_opening_ = mode_;
}

void CColorsDlg::updateMenu() {
    const QList<QAction*> actions = mode_menu_->actions();
    for (int i = 0; i < actions.size() && i < 4; ++i) {
        const bool current = i == mode_;
        // The current mode is checked and disabled, as choosing it would do nothing. With
        // web_only_ set the other three are disabled as well, so the menu cannot leave web mode.
        actions[i]->setChecked(current || (web_only_ && i != 3));
        actions[i]->setEnabled(!current && !(web_only_ && i != 3));
    }
}

// Every change of mode passes through here. It stores the mode for the program, sets ranges and
// visibility, and then derives the values again from the current colour, which itself is not
// changed.
void CColorsDlg::switchMode(int mode) {
    mode_ = std::clamp(mode, 0, 3);
    programColorMode() = mode_;
    updateMenu();
    // Hue runs from 0 to 359 and the other two HSB values are percentages; all other modes use 0
    // to 255.
    maxima_[0] = mode_ == 1 ? 359 : 255;
    maxima_[1] = maxima_[2] = mode_ == 1 ? 100 : 255;
    static const char* const LABELS[4][3] = {{"L", "", ""}, {"H", "S", "B"}, {"R", "G", "B"}, {"", "", ""}};
    for (int i = 0; i < 3; ++i) {
        // Gray needs the first channel only and web none at all, since its colours are chosen in
        // the field.
        const bool shown = mode_ == 1 || mode_ == 2 || (mode_ == 0 && i == 0);
        edits_[i]->SetRange(0, maxima_[i]);
        ramps_[i]->SetRange(0, maxima_[i]);
        edits_[i]->setVisible(shown);
        ramps_[i]->setVisible(shown);
        if (auto* label = controlAs<QLabel>(ID_LABEL1 + i)) {
            label->setText(QString::fromLatin1(LABELS[mode_][i]));
            label->setVisible(shown);
        }
        control(ID_LOCK1 + i)->setVisible(mode_ == 1 || mode_ == 2);
    }
    setButtonBitmap(control(ID_MODE_BUTTON), MODE_BITMAPS[mode_]);
    // The order matters: the values are computed for the new mode first, then the sliders and
    // edits take them over.
    valuesFromColor();
    moveSliders();
    refresh();
}

// Converts the current colour into the three whole numbers the controls show; applyValues is the
// way back.
void CColorsDlg::valuesFromColor() {
    COLOR* current = currentColor();
    switch (mode_) {
        case 0: {
            float g = 0;
            current->getGray(&g);
            values_[0] = truncated(g, 255.0f);
            values_[1] = values_[2] = 0;
            break;
        }
        case 1: {
            int hue = 0;
            float s = 0, v = 0;
            current->getHSV(&hue, &s, &v);
            values_[0] = hue;
            values_[1] = truncated(s, 100.0f);
            values_[2] = truncated(v, 100.0f);
            break;
        }
        case 2: {
            float r = 0, g = 0, b = 0;
            current->getRGB(&r, &g, &b);
            values_[0] = truncated(r, 255.0f);
            values_[1] = truncated(g, 255.0f);
            values_[2] = truncated(b, 255.0f);
            break;
        }
        default: {
            const ColorRef c = colorRefOf(current);
            // The web table is shown as a grid 16 cells wide, with the column in the first value
            // and the row in the second: index 37 gives 5 and 2.
            const int index = nearestWebIndex(colorRefRed(c), colorRefGreen(c), colorRefBlue(c));
            values_[0] = index % 16;
            values_[1] = index / 16;
            values_[2] = 0;
            break;
        }
    }
}

// Writes the three values into the foreground or background colour being edited. It neither
// redraws anything nor tells the session.
void CColorsDlg::applyValues() {
    COLOR* current = currentColor();
    switch (mode_) {
        case 0: {
            const float g = static_cast<float>(values_[0]) / 255.0f;
            current->setRGB(g, g, g);
            break;
        }
        case 1:
            current->setHSV(values_[0], static_cast<float>(values_[1]) * 0.01f, static_cast<float>(values_[2]) * 0.01f);
            break;
        case 2:
            current->setRGB(static_cast<float>(values_[0]) / 255.0f, static_cast<float>(values_[1]) / 255.0f,
                            static_cast<float>(values_[2]) / 255.0f);
            break;
        default: {
            // Reverses the split in valuesFromColor: row 2 and column 5 give 2 * 16 + 5 = 37.
            const int index = values_[1] * 16 + values_[0];
            // The grid has room for 256 cells; a cell beyond the table's colours leaves the colour
            // as it was.
            if (index < 0 || index >= WEB_COLORS) break;
            const std::uint8_t* e = web_->entries[index];
            // Bytes 1 to 3 of an entry are red, green and blue, scaled here to the range 0 to 1.
            current->setRGB(static_cast<float>(e[1]) / 255.0f, static_cast<float>(e[2]) / 255.0f,
                            static_cast<float>(e[3]) / 255.0f);
            break;
        }
    }
}

void CColorsDlg::writeEdits() {
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::number(values_[i]);
        // Writing only a different text ends the loop between the edits and onEditChanged: "007"
        // is rewritten as "7", which raises one more change, and then nothing differs any more.
        if (edits_[i]->text() != text) edits_[i]->setText(text);
    }
}

void CColorsDlg::moveSliders() {
    if (mode_ == 3) return;
    for (int i = 0; i < 3; ++i) ramps_[i]->SetValue(values_[i]);
}

// Brings the display in line with values_ and the current colour. Callers set all three values and
// the colour first, as a changed edit text can lead back into onEditChanged.
void CColorsDlg::refresh() {
    writeEdits();
    refreshReadouts();
    if (skip_square_) {
        // The flag holds for one refresh only.
        skip_square_ = false;
        return;
    }
    CColorChip* square = foreground_current_ ? fore_chip_ : back_chip_;
    COLOR* edited = currentColor();
    // The palette redraws its square only when the colour has changed; the picker always does.
    if (square->colorRef() != colorRefOf(edited) || !palette_use_) {
        square->SetColor(edited);
        square->repaint();
    }
}

void CColorsDlg::refreshReadouts() {
    // The field is rendered anew before the marker follows, and all three ramps are redrawn, since
    // each may depend on the other channels.
    field_->renderField();
    field_->update();
    marker_->follow();
    for (CColorRampSlider* ramp : ramps_) ramp->update();
}

// Takes a typed value through to the colour and the display.
void CColorsDlg::onEditChanged(int i) {
    if (mode_ == 3 && i != 1) return;
    // Unreadable or empty text counts as 0, and a number above the maximum is cut: 300 becomes 255
    // in RGB mode and 100 for saturation.
    const int value = std::clamp(std::atoi(edits_[i]->text().toUtf8().constData()), 0, maxima_[i]);
    values_[i] = value;
    if (mode_ != 3) ramps_[i]->SetValue(value);
    applyValues();
    refresh();
}

void CColorsDlg::OnRampChanged(int channel) {
    (void)channel;
    if (mode_ == 3) return;
    // All three sliders are read whichever one moved, so the channel number is not needed. In gray
    // mode the two hidden ones are reset to 0.
    for (int i = 0; i < 3; ++i) values_[i] = ramps_[i]->GetValue();
    if (mode_ == 0) values_[1] = values_[2] = 0;
    applyValues();
    refresh();
}

// Gives the ramps the current colour in the units of the mode: in HSB the hue in degrees with
// saturation and brightness as fractions, otherwise red, green and blue as fractions.
void CColorsDlg::RampColor(float* first, float* second, float* third) const {
    COLOR* current = currentColor();
    if (mode_ == 1) {
        int hue = 0;
        current->getHSV(&hue, second, third);
        *first = static_cast<float>(hue);
    } else {
        current->getRGB(first, second, third);
    }
}

void CColorsDlg::onLock(int channel) {
    if (channel == locked_) return;
    // The old channel's button is opened while locked_ still names it. The refresh afterwards is
    // needed because the locked channel decides what the field's axes mean.
    setButtonBitmap(control(ID_LOCK1 + locked_), UNLOCKED_BITMAP);
    setButtonBitmap(control(ID_LOCK1 + channel), LOCKED_BITMAP);
    locked_ = channel;
    refresh();
}

void CColorsDlg::onSwap() {
    // The objects change owners and their contents stay, so both squares must be given their new
    // colour. The square being edited remains the same one, and switchMode loads its new values.
    std::swap(fore_, back_);
    fore_chip_->SetColor(fore_.get());
    back_chip_->SetColor(back_.get());
    fore_chip_->update();
    back_chip_->update();
    switchMode(mode_);
}

// Chooses which of the two colours the controls edit; neither colour is changed.
void CColorsDlg::editSquare(bool foreground) {
    if (foreground == foreground_current_) return;
    foreground_current_ = foreground;
    valuesFromColor();
    moveSliders();
    refresh();
}

// Handles the mouse for the watched controls. drag_ is 1 during a drag in the field, 3 while the
// picker is held and 0 otherwise; returning true keeps the event from the control itself.
bool CColorsDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (!mouse) return platform::ui::Dialog::eventFilter(watched, event);
    auto* m = static_cast<QMouseEvent*>(event);
    if (watched == field_) {
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            // A press refused on account of the three edits is swallowed before any drag begins,
            // so the colour stays as it is.
            if (CVLEdit::ClickRefused(field_, {ID_EDIT1, ID_EDIT1 + 1, ID_EDIT1 + 2})) return true;
            drag_ = 1;
            pickInField(m->position().toPoint());
            return true;
        }
        if (drag_ == 1 && type == QEvent::MouseMove) {
            pickInField(m->position().toPoint());
            return true;
        }
        if (drag_ == 1 && type == QEvent::MouseButtonRelease) {
            drag_ = 0;
            return true;
        }
    } else if (watched == fore_chip_ || watched == back_chip_) {
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            editSquare(watched == fore_chip_);
            return true;
        }
    } else if (watched == control(ID_PICKER)) {
        auto* picker = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            drag_ = 3;
            picker->setCursor(Qt::CrossCursor);
            // The grab brings moves and the release here even when the pointer has left the small
            // icon. The release below must end it, or the mouse would stay captured.
            picker->grabMouse();
            return true;
        }
        if (drag_ == 3) {
            // The press itself picks nothing; each move does, and so does the release, whose
            // position is the final choice.
            pickScreen(m->globalPosition().toPoint());
            if (type == QEvent::MouseButtonRelease) {
                drag_ = 0;
                picker->releaseMouse();
                picker->unsetCursor();
            }
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

void CColorsDlg::pickInField(const QPoint& at) {
    const QRect area = field_->pixelArea();
    // Clamping lets a drag continue outside the field: the value then stays at the nearest edge.
    const int x = std::clamp(at.x() - area.left(), 0, 255);
    const int y = std::clamp(at.y() - area.top(), 0, 255);
    switch (mode_) {
        case 0:
            values_[0] = x;
            break;
        case 1: {
            // Scales a position to the channel's range in whole numbers: x = 128 gives hue 128 *
            // 359 / 255 = 180 and saturation 128 * 100 / 255 = 50.
            const int hue = x * 359 / 255, sx = x * 100 / 255, by = y * 100 / 255, sy = y * 100 / 255;
            // The locked channel keeps its value and the field sets the other two, the
            // lower-numbered one across and the other one down.
            if (locked_ == 0) {
                values_[1] = sx;
                values_[2] = by;
            } else if (locked_ == 1) {
                values_[0] = hue;
                values_[2] = by;
            } else {
                values_[0] = hue;
                values_[1] = sy;
            }
            break;
        }
        case 2:
            if (locked_ == 0) {
                values_[1] = x;
                values_[2] = y;
            } else if (locked_ == 1) {
                values_[0] = x;
                values_[2] = y;
            } else {
                values_[0] = x;
                values_[1] = y;
            }
            break;
        default:
            // Each cell is 16 pixels wide and high: x = 40 falls in column 2, and 255 in column
            // 15.
            values_[0] = static_cast<int>(static_cast<float>(x) / 16.0f);
            values_[1] = static_cast<int>(static_cast<float>(y) / 16.0f);
            break;
    }
    moveSliders();
    applyValues();
    refresh();
}

void CColorsDlg::pickScreen(const QPoint& global) {
    // The program's window under the pointer, one pixel of it.
    QWidget* under = QApplication::widgetAt(global);
    // Qt finds only widgets of this program, so over any other window the colour stays as it was.
    if (!under) return;
    const QPoint local = under->mapFromGlobal(global);
    // Has the widget draw the single pixel under the pointer, in its own coordinates, rather than
    // reading the screen.
    const QImage pixel = under->grab(QRect(local, QSize(1, 1))).toImage();
    if (pixel.isNull()) return;
    const QColor c = pixel.pixelColor(0, 0);
    RGB_COLOR colour;
    colour.setRGB(static_cast<float>(c.red()) / 255.0f, static_cast<float>(c.green()) / 255.0f,
                  static_cast<float>(c.blue()) / 255.0f);
    SetCurrentColor(&colour);
}

// The dialog keeps ownership. As onSwap exchanges the two objects, a pointer kept from before a
// swap refers to the background afterwards.
COLOR* CColorsDlg::foregroundColor() const { return fore_.get(); }
COLOR* CColorsDlg::backgroundColor() const { return back_.get(); }
COLOR* CColorsDlg::currentColor() const { return foreground_current_ ? fore_.get() : back_.get(); }

ColorRef CColorsDlg::tableEntry(int index) const {
    // An index outside the table gives its first or last colour.
    const std::uint8_t* e = web_->entries[std::clamp(index, 0, WEB_COLORS - 1)];
    return makeColorRef(e[1], e[2], e[3]);
}

// Always sets the foreground and makes it the edited colour, even if the background was being
// edited. The session is told first, then the dialog's own copy; a null colour is ignored.
void CColorsDlg::SetCurrentColor(COLOR* color) {
    if (!color) return;
    foreground_current_ = true;
    if (SESSION* session = colorLinks().session) {
        session->setForegroundColor(color);
        endCommandIfEngineFailed();
    }
    fore_->setColor(color);
    valuesFromColor();
    moveSliders();
    writeEdits();
    // Writes the whole numbers back into the colour, so that it agrees with the edits; in web mode
    // this moves it to the nearest table colour.
    applyValues();
    refresh();
}

void CColorsDlg::SetBackgroundColor(COLOR* color) {
    if (!color) return;
    if (SESSION* session = colorLinks().session) {
        session->setBackgroundColor(color);
        endCommandIfEngineFailed();
    }
    back_->setColor(color);
    back_chip_->SetColor(back_.get());
    back_chip_->update();
    // The controls show the background's values only while it is the edited colour; otherwise they
    // keep those of the foreground.
    if (!foreground_current_) {
        valuesFromColor();
        moveSliders();
    }
    refresh();
}

// Presets both colours without telling the session. A null argument leaves that colour unchanged.
void CColorsDlg::SetColors(COLOR* foreground, COLOR* background, bool foregroundCurrent) {
    if (foreground) fore_->setColor(foreground);
    if (background) back_->setColor(background);
    foreground_current_ = foregroundCurrent;
    fore_chip_->SetColor(fore_.get());
    back_chip_->SetColor(back_.get());
    valuesFromColor();
    moveSliders();
    refresh();
}

// Only stores the colour; the square and the controls are not updated here, nor in SetBackground
// below.
void CColorsDlg::SetForeground(COLOR* color) {
    if (color) fore_->setColor(color);
}

void CColorsDlg::SetBackground(COLOR* color) {
    if (color) back_->setColor(color);
}

void CColorsDlg::SetWebColor(int index) {
    index = std::clamp(index, 0, WEB_COLORS - 1);
    const std::uint8_t* e = web_->entries[index];
    fore_->setRGB(static_cast<float>(e[1]) / 255.0f, static_cast<float>(e[2]) / 255.0f, static_cast<float>(e[3]) / 255.0f);
    // Column and row of the cell, so 20 gives 4 and 1. Nothing is redrawn here.
    values_[0] = index % 16;
    values_[1] = index / 16;
}

void CColorsDlg::SetWebOnly(bool webOnly) {
    web_only_ = webOnly;
    // Turning the restriction off goes to RGB and not to the mode used before it.
    programColorMode() = webOnly ? 3 : 2;
    switchMode(programColorMode());
}

void CColorsDlg::setColorModel(int model) { switchMode(model); }

// Locks a channel as a click on its padlock would; numbers outside 0 to 2 are pulled into range.
void CColorsDlg::setChannelPair(int pair) { onLock(std::clamp(pair, 0, 2)); }

void CColorsDlg::setRamp(int channel, int value) {
    // Changes the number alone; the colour, edits and sliders do not follow until another call
    // applies it. Other channel numbers are ignored.
    if (channel >= 0 && channel < 3) values_[channel] = value;
}

void CColorsDlg::ok() {
    for (int i = 0; i < 3; ++i) {
        // Edits hidden by the mode are not checked, as the user could not correct them. isHidden
        // looks at the edit's own state, whether or not the dialog is on screen.
        if (edits_[i]->isHidden()) continue;
        int value = 0;
        // A true result means the value was refused: the focus goes to that edit and the dialog
        // stays open.
        if (edits_[i]->CheckRange(0, maxima_[i], &value, true, nullptr)) {
            edits_[i]->setFocus();
            return;
        }
    }
    platform::ui::Dialog::ok();
}

void CColorsDlg::cancel() {
    // switchMode has written each mode tried to the program's setting, so the one from the opening
    // is put back.
    programColorMode() = mode_at_opening_;
    platform::ui::Dialog::cancel();
}
