// The Densitometer info box.
#include "app/palettes/densitometer_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/controls/bitmap_buttons.h"
#include "app/frame/main_frame.h"
#include "app/application/vitrel_app.h"
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/color/color.h"
#include "platform/profile.h"
#include "platform/ui/control_ids.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr const char* SECTION = "InfoBox";
// Index i here pairs with values[i] in LoadSettings and SaveSettings, and with the field order
// used to fill settings_. Reordering or inserting a key means changing all three places together,
// or a value is stored under another one's name.
constexpr const char* KEYS[8] = {"Expand", "PositionX", "PositionY", "Unit", "RGB", "HSB", "CMYK", "Gray"};
constexpr int BITMAP_OFF = 6037, BITMAP_ON = 6045;

// The readouts of the sections: In column, Out column.
constexpr int RGB_IN[3] = {1176, 1177, 1178}, RGB_OUT[3] = {1179, 1180, 1181};
constexpr int HSB_IN[3] = {1182, 1183, 1184}, HSB_OUT[3] = {1185, 1186, 1187};
// Interleaved by ink, unlike the separate In and Out arrays above: ink i has its In readout at 2 *
// i and its Out readout at 2 * i + 1. Magenta (i = 1) therefore uses entries 2 and 3, ids 1190 and
// 1191.
constexpr int CMYK_READOUTS[8] = {1188, 1189, 1190, 1191, 1192, 1193, 1194, 1195};
constexpr int GRAY_IN = 1196, GRAY_OUT = 1197;

// Lays out one row at fixed columns: label at x 10, In at 62, Out at 86, unit at 110. An out or
// unit_id of 0 leaves that control out of the row, as the total ink row does with both.
void addSectionRow(DialogTemplate& t, int y, const char* label, int label_id, int in, int out, int unit_id,
                   const char* unit) {
    t.controls.push_back({label_id, ControlKind::Text, label, {10, y, 50, 8}, 0});
    t.controls.push_back({in, ControlKind::Text, "", {62, y, 22, 8}, platform::ui::NoWrap});
    if (out != 0) t.controls.push_back({out, ControlKind::Text, "", {86, y, 22, 8}, platform::ui::NoWrap});
    if (unit_id != 0) t.controls.push_back({unit_id, ControlKind::Text, unit, {110, y, 8, 8}, 0});
}

const DialogTemplate& densitometerTemplate() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid for every box made from it.
    static const DialogTemplate t = [] {
        DialogTemplate d{CDensitometerDlg::TEMPLATE_ID, "Densitometer", 124, 330, {}};
        d.controls = {
            {CDensitometerDlg::ID_EXPAND, ControlKind::PushButton, "", {4, 4, 12, 10}, platform::ui::BitmapButton},
            {CDensitometerDlg::ID_IN_PATCH, ControlKind::Frame, "", {62, 4, 22, 12}, 0},
            {CDensitometerDlg::ID_OUT_PATCH, ControlKind::Frame, "", {86, 4, 22, 12}, 0},
            {-1, ControlKind::Text, "In", {62, 18, 22, 8}, platform::ui::AlignCenter},
            {-1, ControlKind::Text, "Out", {86, 18, 22, 8}, platform::ui::AlignCenter},
            {-1, ControlKind::Icon, "X", {4, 30, 8, 8}, 0},
            {CDensitometerDlg::ID_X, ControlKind::Text, "0", {14, 30, 40, 8}, platform::ui::NoWrap},
            {-1, ControlKind::Icon, "Y", {4, 40, 8, 8}, 0},
            {CDensitometerDlg::ID_Y, ControlKind::Text, "0", {14, 40, 40, 8}, platform::ui::NoWrap},
            {CDensitometerDlg::ID_UNIT, ControlKind::ComboBox, "", {62, 32, 56, 60}, 0},
            {CDensitometerDlg::ID_RGB, ControlKind::CheckBox, "&RGB", {4, 54, 56, 10}, 0},
            {CDensitometerDlg::ID_HSB, ControlKind::CheckBox, "&HSB", {62, 54, 56, 10}, 0},
            {CDensitometerDlg::ID_CMYK, ControlKind::CheckBox, "&CMYK", {4, 66, 56, 10}, 0},
            {CDensitometerDlg::ID_GRAY, ControlKind::CheckBox, "&Gray Scale", {62, 66, 56, 10}, 0},
            {1167, ControlKind::GroupBox, "RGB", {2, 80, 120, 44}, 0},
            {1169, ControlKind::GroupBox, "HSB", {2, 126, 120, 44}, 0},
            {1171, ControlKind::GroupBox, "CMYK", {2, 172, 120, 76}, 0},
            {1206, ControlKind::Frame, "", {6, 226, 112, 1}, 0},
            {1173, ControlKind::GroupBox, "Gray", {2, 250, 120, 22}, 0},
        };
        addSectionRow(d, 90, "Red :", 312, RGB_IN[0], RGB_OUT[0], 0, "");
        addSectionRow(d, 100, "Green :", 313, RGB_IN[1], RGB_OUT[1], 0, "");
        addSectionRow(d, 110, "Blue :", 314, RGB_IN[2], RGB_OUT[2], 0, "");
        addSectionRow(d, 136, "Hue :", 1005, HSB_IN[0], HSB_OUT[0], 1213, "\u00b0");
        addSectionRow(d, 146, "Saturation :", 1006, HSB_IN[1], HSB_OUT[1], 1214, "%");
        addSectionRow(d, 156, "Brightness :", 1007, HSB_IN[2], HSB_OUT[2], 1215, "%");
        addSectionRow(d, 182, "Cyan :", 318, CMYK_READOUTS[0], CMYK_READOUTS[1], 1216, "%");
        addSectionRow(d, 192, "Magenta :", 319, CMYK_READOUTS[2], CMYK_READOUTS[3], 1217, "%");
        addSectionRow(d, 202, "Yellow :", 320, CMYK_READOUTS[4], CMYK_READOUTS[5], 1218, "%");
        addSectionRow(d, 212, "Black :", 321, CMYK_READOUTS[6], CMYK_READOUTS[7], 1219, "%");
        addSectionRow(d, 232, "Total Ink Density :", 1211, CDensitometerDlg::ID_TOTAL_INK, 0, 0, "");
        addSectionRow(d, 260, "Lightness :", 1212, GRAY_IN, GRAY_OUT, 1220, "%");
        return d;
    }();
    return t;
}

// The one box that toggle() made last. The QPointer turns null by itself when the box is
// destroyed, so instance() cannot hand out a dangling pointer.
QPointer<CDensitometerDlg>& theBox() {
    static QPointer<CDensitometerDlg> box;
    return box;
}

std::string formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
// The leading space is part of the readout text, so 128 gives " 128". The buffer has ample room
// for the space, a sign and the ten digits of a 32-bit int.
std::string whole(int value) {
    char text[24];
    std::snprintf(text, sizeof text, " %d", value);
    return text;
}

}  // namespace

// Takes the place of a template control: the patch adopts its parent, rectangle and id, so a later
// lookup by id finds the patch. With a null parent or an unknown id it returns false and changes
// nothing.
bool CColorPatch::Attach(QWidget* parent, int id) {
    QWidget* item = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!item) return false;
    // The parent comes first because the geometry copied next is relative to it. Reparenting also
    // hides a Qt widget, hence the show() at the end.
    setParent(item->parentWidget());
    setGeometry(item->geometry());
    item->hide();
    // The replaced control gives up its id before the patch takes it, so that two children never
    // answer to the same id.
    platform::ui::setControlId(item, 0);
    platform::ui::setControlId(this, id);
    colour_ = makeColorRef(128, 128, 128);
    show();
    return true;
}

void CColorPatch::SetColor(ColorRef colour) {
    colour_ = colour;
    update();
}

void CColorPatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colorRefRed(colour_), colorRefGreen(colour_), colorRefBlue(colour_)));
    // The sunken edge: dark above and left, light below and right.
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    // The light lines come last and so own the two corners they share with the dark ones, top
    // right and bottom left.
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

CDensitometerDlg::CDensitometerDlg(QWidget* parent) : platform::ui::Dialog(densitometerTemplate(), parent) {
    setWindowFlag(Qt::Tool, true);
    setModal(false);
    // Each section names its check box, the controls that move and hide with it, and how many ids
    // there are. The count bounds the loops in moveSection and showSection, so it must change with
    // the list.
    rgb_ = {ID_RGB, {1167, 312, 313, 314, 1176, 1177, 1178, 1179, 1180, 1181}, 10};
    hsb_ = {ID_HSB, {1169, 1005, 1006, 1007, 1182, 1183, 1184, 1185, 1186, 1187, 1213, 1214, 1215}, 13};
    cmyk_ = {ID_CMYK,
             {1171, 1206, 318, 319, 320, 321, 1211, 1188, 1189, 1190, 1191, 1192, 1193, 1194, 1195, 1216, 1217, 1218,
              1219, 1232},
             20};
    gray_ = {ID_GRAY, {1173, 1212, 1196, 1197, 1220}, 5};
    if (auto* list = controlAs<QComboBox>(ID_UNIT)) {
        // The position in this list is the unit number kept in unit_: it selects the placeholder,
        // the number format and the unit passed to convertUnits. Filling the list before
        // initDialog connects its signal keeps the automatic selection of the first item from
        // reaching the handler.
        for (const char* item : {"Pixels", "Inches", "cm", "mm", "Points", "Pica"}) list->addItem(item);
    }
}

CDensitometerDlg::~CDensitometerDlg() = default;

CDensitometerDlg* CDensitometerDlg::instance() { return theBox().data(); }

// Works as a switch: a visible box is closed through cancel(), which also saves its settings;
// otherwise a new one is made and shown.
void CDensitometerDlg::toggle(QWidget* main_window, platform::Profile* profile) {
    if (CDensitometerDlg* box = instance(); box && box->isVisible()) {
        box->cancel();
        return;
    }
    auto* box = new CDensitometerDlg(main_window);
    // This attribute is what makes cancel() schedule the deletion, since no other owner frees a
    // box made here.
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->setProfile(profile);
    theBox() = box;
    // A box that failed to show never reaches cancel(), so it is deleted directly; theBox() then
    // becomes null by itself.
    if (!box->Show(main_window)) delete box;
}

bool CDensitometerDlg::Show(QWidget* parent, const Settings* settings) {
    // Must be set before the box is shown, because LoadSettings and initDialog both place the box
    // relative to the main window.
    main_ = parent;
    if (settings) settings_ = *settings;
    showModeless();
    return isVisible();
}

void CDensitometerDlg::LoadSettings() {
    QRect main_box = main_ ? main_->frameGeometry() : QRect(0, 0, 1024, 768);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the true edge.
    // With the fallback rectangle of 1024 by 768 the default corner is 1023 + 1 - 448 = 576 across
    // and 298 down.
    const int default_x = main_box.right() + 1 - 448, default_y = main_box.top() + 298;
    std::int32_t values[8] = {1, default_x, default_y, 0, 0, 0, 0, 0};
    if (profile_) {
        // Each key is read with its own default, so the first run starts with the toggle on, the
        // default corner and the four sections unchecked.
        for (int i = 0; i < 8; ++i) values[i] = profile_->readInt(SECTION, KEYS[i], values[i]);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // Each axis is tested on its own: a corner beyond the screen's width or height returns to the
    // default for that axis only. Negative values pass here and are dealt with in initDialog.
    if (values[1] > available.width()) values[1] = default_x;
    if (values[2] > available.height()) values[2] = default_y;
    settings_ = {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
}

// Reads the live controls and window position, so it has to run while the window still stands.
// Without a profile the values are only kept in settings_.
void CDensitometerDlg::SaveSettings() {
    settings_.unit = unit_;
    if (expand_) settings_.expand = expand_->GetCheck();
    settings_.rgb = checked(ID_RGB);
    settings_.hsb = checked(ID_HSB);
    settings_.cmyk = checked(ID_CMYK);
    settings_.gray = checked(ID_GRAY);
    // The corner includes the window frame, which is also what move() expects in initDialog.
    // Saving the client corner instead would shift the box by the frame's thickness at each
    // opening.
    const QPoint corner = frameGeometry().topLeft();
    settings_.position_x = corner.x();
    settings_.position_y = corner.y();
    if (!profile_) return;
    const std::int32_t values[8] = {settings_.expand, settings_.position_x, settings_.position_y, settings_.unit,
                                    settings_.rgb,    settings_.hsb,        settings_.cmyk,       settings_.gray};
    for (int i = 0; i < 8; ++i) profile_->writeInt(SECTION, KEYS[i], values[i]);
}

// The order matters: the settings are loaded before the controls that show them, and the compact
// layout comes last because it is worked out from the check boxes and the current height.
bool CDensitometerDlg::initDialog() {
    in_patch_ = new CColorPatch;
    if (!in_patch_->Attach(this, ID_IN_PATCH)) return false;
    out_patch_ = new CColorPatch;
    if (!out_patch_->Attach(this, ID_OUT_PATCH)) return false;
    LoadSettings();
    expand_ = std::make_unique<app::controls::CBitmapToggleButton>();
    if (!expand_->Attach(ID_EXPAND, this)) return false;
    expand_->SetBitmaps(BITMAP_OFF, BITMAP_ON, settings_.expand);
    for (auto [id, flag] : {std::pair{ID_RGB, settings_.rgb}, std::pair{ID_HSB, settings_.hsb},
                            std::pair{ID_CMYK, settings_.cmyk}, std::pair{ID_GRAY, settings_.gray}}) {
        if (auto* box = controlAs<QCheckBox>(id)) box->setChecked(flag != 0);
        onCommand(id, [this] { onSectionCheck(); });
    }
    // The program's unit, not the stored one.
    app::application::CVitrelApp* app = app::application::theApp();
    // The clamp keeps unit_ a valid index into the six placeholders; without an application object
    // the unit is pixels.
    unit_ = std::clamp(app ? static_cast<int>(app->settings().unit) : 0, 0, 5);
    // Held inside the main window.
    QRect main_box = main_ ? main_->frameGeometry() : QRect();
    int x = settings_.position_x, y = settings_.position_y;
    if (main_) {
        // The corner may lie at most 10 pixels short of the main window's right and bottom edges,
        // so part of the box overlaps it. For a window from 0 to 1024 across, a stored x of 1500
        // becomes 1014, and a negative x becomes the window's left edge.
        x = std::min(x, main_box.right() + 1 - 10);
        y = std::min(y, main_box.bottom() + 1 - 10);
        if (x < 0) x = main_box.left();
        if (y < 0) y = main_box.top();
    }
    move(x, y);
    // Must precede onExpand(), which changes the height by a difference from the current one.
    resize(width(), height() - OPEN_SHORTER);
    if (auto* list = controlAs<QComboBox>(ID_UNIT)) {
        // Selected before the signal is connected, so the handler does not run here; the
        // placeholders are written explicitly below. Later an index of -1, which Qt sends for no
        // selection, is clamped to pixels.
        list->setCurrentIndex(unit_);
        QObject::connect(list, &QComboBox::currentIndexChanged, this, [this](int index) {
            unit_ = std::clamp(index, 0, 5);
            showPlaceholders();
        });
    }
    onCommand(ID_EXPAND, [this] { onExpand(); });
    showPlaceholders();
    showSectionTexts();
    // Despite the name, a nonzero expand stands for the compact form: onExpand() takes a checked
    // button as compact. The box has just been laid out open, so only the compact case needs work.
    if (settings_.expand) onExpand();
    return true;
}

// Saves first, while the controls can still be read, then ends the dialog.
void CDensitometerDlg::cancel() {
    SaveSettings();
    endDialog(platform::ui::ID_CANCEL);
    // deleteLater() acts only once control returns to the event loop. Clearing the pointer now
    // makes instance() return null at once, so a toggle() in between makes a new box. A box that
    // is not the registered one leaves the pointer alone.
    if (theBox() == this) theBox() = nullptr;
    if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}

bool CDensitometerDlg::checked(int id) const {
    auto* box = controlAs<QCheckBox>(id);
    return box && box->isChecked();
}

std::string CDensitometerDlg::readout(int id) const {
    auto* label = controlAs<QLabel>(id);
    return label ? label->text().toStdString() : std::string();
}

void CDensitometerDlg::setReadout(int id, const std::string& text) {
    if (auto* label = controlAs<QLabel>(id)) label->setText(QString::fromStdString(text));
}

// Changing the list's index may already run the handler connected in initDialog. The lines after
// it cover the cases where it does not, such as an unchanged index. A unit of 9 is held to 5.
void CDensitometerDlg::SetUnit(int unit) {
    if (auto* list = controlAs<QComboBox>(ID_UNIT)) list->setCurrentIndex(std::clamp(unit, 0, 5));
    unit_ = std::clamp(unit, 0, 5);
    showPlaceholders();
}

// Wipes the last position until the next Update(), so that a number in the old unit never stands
// beside the new unit's name. The decimals match the formats used there.
void CDensitometerDlg::showPlaceholders() {
    static constexpr const char* PLACEHOLDERS[6] = {"0", "0.000", "0.00", "0.0", "0", "0.00"};
    setReadout(ID_X, PLACEHOLDERS[unit_]);
    setReadout(ID_Y, PLACEHOLDERS[unit_]);
}

// Checked sections show "0" and unchecked ones go blank. Update() skips unchecked sections, so
// this is what empties them. Only readout ids are listed, because a section's own id list also
// holds captions and unit signs, which must keep their text.
void CDensitometerDlg::showSectionTexts() {
    const auto fill = [this](const Section& section, std::initializer_list<int> readouts) {
        const bool on = checked(section.flag_id);
        for (int id : readouts) setReadout(id, on ? "0" : "");
    };
    fill(rgb_, {1176, 1177, 1178, 1179, 1180, 1181});
    fill(hsb_, {1182, 1183, 1184, 1185, 1186, 1187});
    fill(cmyk_, {1188, 1189, 1190, 1191, 1192, 1193, 1194, 1195, 1232});
    fill(gray_, {1196, 1197});
}

void CDensitometerDlg::onSectionCheck() {
    settings_.rgb = checked(ID_RGB);
    settings_.hsb = checked(ID_HSB);
    settings_.cmyk = checked(ID_CMYK);
    settings_.gray = checked(ID_GRAY);
    showSectionTexts();
}

// Shifts the controls relative to where they are, so each shift must be undone by exactly its
// opposite; onExpand() keeps the distance in section.moved for that. Ids without a control are
// passed over.
void CDensitometerDlg::moveSection(Section& section, int dy) {
    for (int i = 0; i < section.count; ++i) {
        if (QWidget* w = control(section.ids[static_cast<std::size_t>(i)])) w->move(w->x(), w->y() + dy);
    }
}

void CDensitometerDlg::showSection(const Section& section, bool shown) {
    for (int i = 0; i < section.count; ++i) {
        if (QWidget* w = control(section.ids[static_cast<std::size_t>(i)])) w->setVisible(shown);
    }
}

void CDensitometerDlg::onExpand() {
    const bool compact = expand_ && expand_->GetCheck() != 0;
    // A repeated call in the same state must do nothing, since the relative moves and the height
    // change would otherwise be applied twice.
    if (compact == compact_) return;
    const QPoint corner = pos();
    if (compact) {
        for (int id : {ID_RGB, ID_HSB, ID_CMYK, ID_GRAY})
            if (QWidget* w = control(id)) w->hide();
        const bool rgb = checked(ID_RGB), hsb = checked(ID_HSB), gray = checked(ID_GRAY);
        // Starts from the shortened height and adds room for each checked section: 47 for RGB or
        // HSB, 15 for gray, and a gap of 7 for each section already above it. With all three
        // checked that is 47 + 54 + 29 = 130 more than the bare compact height.
        int grow = -COMPACT_SHORTER;
        rgb_.moved = rgb ? -20 : 0;
        if (rgb) grow += 47;
        hsb_.moved = hsb ? -(37 + (rgb ? 0 : 55)) : 0;
        if (hsb) grow += 47 + (rgb ? 7 : 0);
        // A section rises by its own base distance plus 55 for each unchecked section above it,
        // closing the hole that one leaves. With RGB off and HSB on, HSB rises 37 + 55 = 92 and
        // gray 55 + 55 = 110.
        gray_.moved = gray ? -(55 + (rgb ? 0 : 55) + (hsb ? 0 : 55)) : 0;
        if (gray) grow += 15 + (rgb ? 7 : 0) + (hsb ? 7 : 0);
        for (auto [section, on] : {std::pair{&rgb_, rgb}, std::pair{&hsb_, hsb}, std::pair{&gray_, gray}}) {
            if (on) moveSection(*section, section->moved);
            else showSection(*section, false);
        }
        height_grown_ = grow;
    } else {
        for (int id : {ID_RGB, ID_HSB, ID_CMYK, ID_GRAY})
            if (QWidget* w = control(id)) w->show();
        // Undoes the recorded shifts instead of working them out again from the check boxes.
        // Sections that were hidden have a shift of 0 and are only shown again.
        for (Section* section : {&rgb_, &hsb_, &gray_}) {
            moveSection(*section, -section->moved);
            section->moved = 0;
            showSection(*section, true);
        }
        showSection(cmyk_, true);
        // The open height is reached by taking back exactly what the compact form added, which
        // also holds when that change was negative.
        height_grown_ = -height_grown_;
    }
    resize(width(), height() + height_grown_);
    if (!compact) height_grown_ = 0;
    compact_ = compact;
    // Puts the top left corner back where it was before the resize.
    move(corner);
    update();
}

// Uses two forms of the pointer: scrolled gives the position readouts, device the pixel to sample.
// A hidden box or a null view leaves everything as it was.
void CDensitometerDlg::Update(QPoint scrolled, QPoint device, Q418_CANVAS* canvas, app::view::CVitrelView* view) {
    if (!isVisible() || !view) return;
    // Turns view pixels into picture pixels: with a factor of 2, a scrolled x of 50 reads as 100.
    // Without a canvas the two are taken as equal.
    const float per_view_pixel = canvas ? canvas->viewZoomFactor() : 1.0f;
    const float x = static_cast<float>(scrolled.x()) * per_view_pixel;
    const float y = static_cast<float>(scrolled.y()) * per_view_pixel;
    // Without a document the last known resolution stays in use.
    if (app::document::CVitrelDoc* document = view->GetDocument()) resolution_ = document->GetResolution();
    const float dpi = std::trunc(resolution_);
    const auto position = [this, dpi](float value) -> std::string {
        switch (unit_) {
            case 0:
            case 4: return whole(static_cast<int>(value));
            default: break;
        }
        // The list index is passed on as the target unit, so the order of the unit list has to
        // agree with the unit numbers of VL_UTILITIES.
        const float converted = VL_UTILITIES::convertUnits(VL_UTILITIES::UNIT_PIXELS,
                                                          static_cast<std::int16_t>(unit_), dpi, value);
        const char* format = unit_ == 1 ? " %.3f" : unit_ == 3 ? " %.1f" : " %.2f";
        return formatted(format, static_cast<double>(converted));
    };
    setReadout(ID_X, position(x));
    setReadout(ID_Y, position(y));

    // The colour the view shows at the pointer.
    QImage pixel;
    view->ConvertDisplayPixels(QRect(device, QSize(1, 1)), &pixel);
    // With no pixel to read, the position is already up to date while the patches and colour
    // readouts keep their last values.
    if (pixel.isNull() || pixel.width() < 1) return;
    const QRgb shown = pixel.pixel(0, 0);
    picked_ = makeColorRef(qRed(shown), qGreen(shown), qBlue(shown));
    in_patch_->SetColor(picked_);
    out_patch_->SetColor(makeColorRef(128, 128, 128));
    RGB_COLOR colour;
    // RGB_COLOR is given components from 0 to 1, hence the division of the 8-bit values by 255.
    colour.setRGB(static_cast<float>(qRed(shown)) / 255.0f, static_cast<float>(qGreen(shown)) / 255.0f,
                  static_cast<float>(qBlue(shown)) / 255.0f);
    if (checked(ID_GRAY)) {
        float grey = 0.0f;
        colour.getGray(&grey);
        const std::string text = whole(static_cast<int>(grey * 255.0f));
        setReadout(GRAY_OUT, text);
        setReadout(GRAY_IN, text);
    }
    if (checked(ID_HSB)) {
        int hue = 0;
        float saturation = 0.0f, brightness = 0.0f;
        colour.getHSV(&hue, &saturation, &brightness);
        // Saturation and brightness are cut, not rounded, to whole percents: 0.789 reads 78.
        const std::string texts[3] = {whole(hue), whole(static_cast<int>(saturation * 100.0f)),
                                      whole(static_cast<int>(brightness * 100.0f))};
        for (int i = 0; i < 3; ++i) {
            setReadout(HSB_IN[i], texts[i]);
            setReadout(HSB_OUT[i], texts[i]);
        }
    }
    if (checked(ID_RGB)) {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        colour.getRGB(&rgb[0], &rgb[1], &rgb[2]);
        for (int i = 0; i < 3; ++i) {
            const std::string text = whole(static_cast<int>(rgb[i] * 255.0f));
            setReadout(RGB_IN[i], text);
            setReadout(RGB_OUT[i], text);
        }
    }
    if (checked(ID_CMYK)) {
        float inks[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        colour.getCMYK(&inks[0], &inks[1], &inks[2], &inks[3]);
        int total = 0;
        for (int i = 0; i < 4; ++i) {
            const int percent = static_cast<int>(inks[i] * 100.0f);
            // Adds the cut percents, so the total always equals the sum of the four figures shown.
            // Inks of 0.509 and 0.259 give 50 + 25 = 75, though their exact sum would read 76.
            total += percent;
            setReadout(CMYK_READOUTS[2 * i], whole(percent));
            setReadout(CMYK_READOUTS[2 * i + 1], whole(percent));
        }
        setReadout(ID_TOTAL_INK, whole(total));
    }
    clearError();
}
