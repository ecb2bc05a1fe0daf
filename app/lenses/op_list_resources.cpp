// The lens editor's and the Operation List's strings, template, menu and
// drawn images.
#include "app/lenses/op_list_resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// The names of kind codes 0..109 (0, 48 and 56 have none of their own; 6, 7
// and 39 name their fill-interpreter form here).
const char* const KIND_TEXTS[110] = {
    nullptr, "Erase", "Blur", "Sharpen", "Clone Image Clip", "Rasterize Image Clip", "Brighten", "Darken",
    "Ras. Image Clip", "Posterize", "Magnify", "Reduce", "Threshold", "Color Spread", "Motion Blur", "Mosaic",
    "Add Noise", "Color Correct", "Maximum", "Minimum", "Median", "Average", "Negative", "Contrast",
    "Despeckle", "Emboss", "Gaussian Blur", "Find Edges", "Polygon Warp", "Histogram", "Equalize", "Smudge",
    "Gray Convert", "Cylinder", "Sphere", "Ripple", "Enhance Edges", "Trace Contours", "Pattern Fill", "Color Fill",
    "Airbrush", "Shadow", "Twirl", "Revolve Curve", "Photo Grain", "Diffuse", "Crystallize", "Pointillize",
    nullptr, "Rotate Picture", "De-interlace", "Video Color", "Water", "Color Change", "Neon Brush", "Bucket Fill",
    nullptr, "Area", "Define Clone", "Define Reveal", "Define Text", "Flip", "Free Str", "Grow",
    "Knot", "Move", "Opacity Spread", "Pick Color", "Poly Curve", "Polygon", "Polystr", "Rotate",
    "Scale", "Select", "Shear", "Soft Edge", "Zoom in", "Zoom out", "Perspective", "Scale",
    "Ras. Image Clip", "Grab hand", "Highli. Texture", "Selective Color Change", "Histogram", "End Points",
    "Tone Cast", "Unsharp Mask", "Line", "Border Fill", "Mask Move", "Scale", "Shear Effect", "Shift Effect",
    "Rotate Effect", "Scale Effect", "Flip Effect", "Perspective Effect", "Bezier curve", "Fetch Image",
    "Modfing text shape....", "Layout", "Color Fill", "Dodge", "Burn", "Fill Alternative Source", "Wave",
    "CWave", "3D Bevel...", "3D Column...",
};

// Lies outside the values entryOf computes for the other named kinds, which end at 5404 + 109 =
// 5513, so the shared entry cannot collide with one of them.
constexpr int SCALE_ENTRY = 5520;

// The entry of a code with a name of its own (see the header).
int entryOf(int kind) {
    // Three kinds have the same text "Scale" and share one entry, so the mapping cannot be turned
    // back into a single kind. This test has to come first, or 72 would fall through to 5476 and
    // 79 and 91 to 5483 and 5495.
    if (kind == 72 || kind == 79 || kind == 91) return SCALE_ENTRY;
    // The entries are not one even run: kind 71 gives 5473, 73 gives 5474 and 74 gives 5478, so
    // 5475 to 5477 belong to no kind. A kind added to KIND_TEXTS needs its place checked against
    // these steps.
    if (kind <= 71) return 5402 + kind;
    if (kind == 73) return 5474;
    return 5404 + kind;
}

// Only these texts go into the string table; the kind names stay in KIND_TEXTS and are reached
// through opKindText. The two freeze texts are structured: a title line, the message lines, then a
// last line of button captions, each ended by a tab. Changing the newlines or tabs changes that
// structure, not just the wording.
const platform::ui::StringEntry FIXED_STRINGS[] = {
    {STR_LAYER, "Layer"},
    {STR_OVERLAY, "Overlay"},
    {STR_BACKGROUND, "Background"},
    {STR_LENS, "Lens"},
    {STR_PAINT, "Paint"},
    {STR_SETUP, "Setup"},
    {STR_TEXT, "Text"},
    {STR_TEXTURE, "Texture"},
    {STR_FREEZE,
     "Operation List\nThis will Freeze Operation.\nRedraw will occur to set up unless you move the bar (curtain) to "
     "the bottom!\nOK\tCancel\t"},
    {STR_UNFREEZE,
     "Operation List\nThis will UnFreeze Operation.\nRedraw will occur to set up unless you move the bar (curtain) "
     "to the top!\nOK\tCancel\t"},
    {6040, "Delete"},
    {6044, "Flatten Operations"},
    {6045, "Curtain"},
    {6159, "Deletes selected operations, or deletes all operations when no selection is made."},
    {6160, "Consolidates all operations contained in a single lens into 1 editable operation."},
    {6161,
     "Allows selected operations to become invisible or visible for precise editing. Simple as an On/Off switch for "
     "every operation!"},
    {6162, "Show/Hide"},
    {6163, "Minimize/Maximize Lever"},
};

// ----- Drawing

const QColor INK(40, 40, 40);
const QColor GREY(150, 150, 150);
const QColor SLAB(70, 110, 170);
const QColor PAGE(250, 250, 250);
// YELLOW stands for graphics and FOLDER for lenses throughout drawIcon, including the lids of the
// two not-exportable bins, where the colour is the only difference between the icons.
const QColor YELLOW(245, 215, 70);
const QColor FOLDER(225, 180, 60);
const QColor DARK_FOLDER(120, 85, 20);
const QColor ARROW(200, 30, 30);

// A new pixmap has undefined contents, so it is cleared to transparent before anything is drawn.
// The shapes below use fixed pixel coordinates reaching 17 and do not scale with OP_ICON_SIZE.
QPixmap blankIcon() {
    QPixmap image(OP_ICON_SIZE, OP_ICON_SIZE);
    image.fill(Qt::transparent);
    return image;
}

// Draws a flat block from three faces: top, front and right side. An outlined drawRect reaches one
// pixel past its width and height, so the front covers x 1 to 10 and y 9 to 12 and meets the side
// face exactly at x = 10.
void slab(QPainter& p, const QColor& fill) {
    p.setPen(INK);
    p.setBrush(fill);
    p.drawPolygon(QPolygon({QPoint(1, 9), QPoint(7, 5), QPoint(16, 5), QPoint(10, 9)}));
    p.drawRect(1, 9, 9, 3);
    p.drawPolygon(QPolygon({QPoint(10, 9), QPoint(16, 5), QPoint(16, 8), QPoint(10, 12)}));
}

// The offsets move the whole sheet, so that two can be overlapped in one icon. With no offset it
// spans x 4 to 14 and y 2 to 15, and the two short lines at x = 11 and y = 5 form the folded
// corner.
void page(QPainter& p, const QColor& fill, int dx = 0, int dy = 0) {
    p.setPen(INK);
    p.setBrush(fill);
    p.drawPolygon(QPolygon({QPoint(4 + dx, 2 + dy), QPoint(11 + dx, 2 + dy), QPoint(14 + dx, 5 + dy),
                            QPoint(14 + dx, 15 + dy), QPoint(4 + dx, 15 + dy)}));
    p.drawLine(11 + dx, 2 + dy, 11 + dx, 5 + dy);
    p.drawLine(11 + dx, 5 + dy, 14 + dx, 5 + dy);
    p.drawLine(6 + dx, 8 + dy, 12 + dx, 8 + dy);
    p.drawLine(6 + dx, 11 + dy, 12 + dx, 11 + dy);
}

void folder(QPainter& p, const QColor& fill, bool open, int dx = 0, int dy = 0) {
    p.setPen(INK);
    p.setBrush(fill);
    p.drawPolygon(QPolygon({QPoint(1 + dx, 4 + dy), QPoint(6 + dx, 4 + dy), QPoint(7 + dx, 6 + dy),
                            QPoint(15 + dx, 6 + dy), QPoint(15 + dx, 14 + dy), QPoint(1 + dx, 14 + dy)}));
    // The front flap is painted over the back in a lighter shade and leans out to x = 17, two
    // pixels past the closed outline. A positive dx on an open folder therefore needs more room
    // than on a closed one.
    if (open) {
        p.setBrush(fill.lighter(130));
        p.drawPolygon(QPolygon({QPoint(3 + dx, 8 + dy), QPoint(17 + dx, 8 + dy), QPoint(15 + dx, 14 + dy),
                                QPoint(1 + dx, 14 + dy)}));
    }
}

// Repeats the back outline of folder() at zero offset without a fill, leaving the inside
// transparent. The two point lists have to be changed together to keep the shapes matching.
void outlinedFolder(QPainter& p) {
    p.setPen(GREY);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(6, 4), QPoint(7, 6), QPoint(15, 6), QPoint(15, 14), QPoint(1, 14)}));
}

// An arrow at the right edge pointing up or down.
void arrow(QPainter& p, bool up, const QColor& colour = ARROW) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (up)
        p.drawPolygon(QPolygon({QPoint(13, 0), QPoint(17, 5), QPoint(9, 5)}));
    else
        p.drawPolygon(QPolygon({QPoint(9, 12), QPoint(17, 12), QPoint(13, 17)}));
}

// The lid is drawn after the body and shares its top edge: the body starts at y = 5 and the lid's
// outline runs from y = 3 to 5.
void bin(QPainter& p, const QColor& lid) {
    p.setPen(INK);
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(4, 5, 10, 11);
    p.setBrush(lid);
    p.drawRect(3, 3, 12, 2);
    p.drawLine(7, 7, 7, 14);
    p.drawLine(10, 7, 10, 14);
}

void dot(QPainter& p, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRect(6, 6, 6, 6));
}

void cross(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 2));
    p.drawLine(4, 4, 13, 13);
    p.drawLine(13, 4, 4, 13);
}

// The index is the icon's place in the image list that drawOpIcons builds, so a case label decides
// both the picture and its position.
QPixmap drawIcon(int index) {
    QPixmap image = blankIcon();
    QPainter p(&image);
    switch (index) {
        case ICON_LAYER: slab(p, SLAB); break;
        // Selected variants keep the shape and change only the fill, here to a shade 40 percent
        // brighter, so a change to a base shape carries over to both.
        case ICON_LAYER_SEL: slab(p, SLAB.lighter(140)); break;
        case ICON_OP: page(p, PAGE); break;
        case ICON_OP_SEL: page(p, QColor(200, 220, 255)); break;
        case ICON_GRAPHIC: page(p, YELLOW); break;
        case ICON_GRAPHIC_SEL: page(p, YELLOW.lighter(120)); break;
        // An open folder means a lens without operations, a closed one a lens that has some; the
        // dimmed pair further down keeps the same distinction.
        case ICON_LENS_EMPTY: folder(p, FOLDER, true); break;
        case ICON_LENS_EMPTY_SEL: folder(p, FOLDER.lighter(120), true); break;
        case ICON_LENS: folder(p, FOLDER, false); break;
        case ICON_LENS_SEL: folder(p, FOLDER.lighter(120), false); break;
        case ICON_DROP_LAYER: slab(p, QColor(255, 240, 120)); break;
        // In the drop icons the arrow tells on which side of the target the dragged item would go;
        // the "into" variants have no arrow and differ by the folder itself.
        case ICON_DROP_LENS_UP: folder(p, FOLDER, false); arrow(p, true); break;
        case ICON_DROP_LENS_DOWN: folder(p, FOLDER, false); arrow(p, false); break;
        case ICON_DROP_INTO_LENS: folder(p, DARK_FOLDER, false); break;
        case ICON_DROP_OP_UP: page(p, PAGE); arrow(p, true); break;
        case ICON_DROP_OP_DOWN: page(p, PAGE); arrow(p, false); break;
        case ICON_DROP_GRAPHIC_UP: page(p, YELLOW); arrow(p, true); break;
        case ICON_DROP_GRAPHIC_DOWN: page(p, YELLOW); arrow(p, false); break;
        case ICON_LAYER_DIM: slab(p, QColor(190, 190, 190)); break;
        // Two pages at different offsets suggest a multiple drag. The second is painted over the
        // first, which stays visible at its left and top edges.
        case ICON_DRAG_GRAPHICS: page(p, YELLOW, -2, -1); page(p, YELLOW, 1, 1); break;
        case ICON_DRAG_LENSES: folder(p, FOLDER, false, -1, -2); folder(p, FOLDER, false, 1, 2); break;
        case ICON_LENS_DIM: folder(p, QColor(200, 200, 200), false); break;
        case ICON_OTHER_DIM: page(p, QColor(215, 215, 215)); break;
        case ICON_LENS_EMPTY_DIM: folder(p, QColor(200, 200, 200), true); break;
        // Dimmed targets also get a grey arrow instead of the default red one, so the whole icon
        // reads as dimmed.
        case ICON_DROP_DIM_LENS_DOWN: folder(p, QColor(200, 200, 200), false); arrow(p, false, GREY); break;
        case ICON_DROP_DIM_INTO_LENS: outlinedFolder(p); break;
        case ICON_DROP_DIM_LENS_UP: folder(p, QColor(200, 200, 200), false); arrow(p, true, GREY); break;
        case ICON_DROP_DIM_OTHER_UP: page(p, QColor(215, 215, 215)); arrow(p, true, GREY); break;
        case ICON_DROP_DIM_OTHER_DOWN: page(p, QColor(215, 215, 215)); arrow(p, false, GREY); break;
        case ICON_GRAPHIC_NOT_EXPORTABLE: bin(p, YELLOW); break;
        case ICON_LENS_NOT_EXPORTABLE: bin(p, FOLDER); break;
        // The last four places are counted from the end of the list, so raising OP_ICON_COUNT
        // moves them. If one of them met a named icon's index, the duplicate case label would stop
        // the build.
        case OP_ICON_COUNT - 4: dot(p, GREY); break;
        case OP_ICON_COUNT - 3: cross(p, GREY); break;
        case OP_ICON_COUNT - 2: dot(p, Qt::black); break;
        case OP_ICON_COUNT - 1: cross(p, QColor(220, 20, 20)); break;
        // Such an index gives a fully transparent icon rather than a null pixmap, which keeps the
        // later icons at their proper indices.
        default: break;  // unused places of the list
    }
    return image;
}

// Draws the face for one bitmap id on a transparent ground of 16 x 15 pixels. The thin dark pen
// set before the switch is shared by the cases; only the delete cross replaces it.
QPixmap drawButton(int id) {
    QPixmap image(16, 15);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(INK);
    switch (id) {
        case OP_LIST_BITMAP_DELETE:
            p.setPen(QPen(QColor(170, 20, 20), 2));
            p.drawLine(3, 3, 12, 12);
            p.drawLine(12, 3, 3, 12);
            break;
        case OP_LIST_BITMAP_FLATTEN:
            p.drawLine(2, 3, 14, 3);
            p.drawLine(2, 6, 14, 6);
            p.drawLine(8, 8, 8, 10);
            p.fillRect(2, 12, 12, 2, INK);
            break;
        case OP_LIST_BITMAP_SHOW_HIDE:
            p.setBrush(Qt::white);
            // The white eye has to be drawn before the dark pupil, which lies inside it and would
            // otherwise be covered.
            p.drawEllipse(QRect(1, 4, 13, 7));
            p.setBrush(INK);
            p.drawEllipse(QRect(6, 5, 4, 4));
            break;
        // The two lever faces are the same triangle turned over: this one points up, with its tip
        // at y = 4, the other down, with its tip at y = 10.
        case OP_LIST_BITMAP_LEVER_OPEN:
            p.setBrush(INK);
            p.drawPolygon(QPolygon({QPoint(3, 10), QPoint(12, 10), QPoint(7, 4)}));
            break;
        case OP_LIST_BITMAP_LEVER_SHUT:
            p.setBrush(INK);
            p.drawPolygon(QPolygon({QPoint(3, 4), QPoint(12, 4), QPoint(7, 10)}));
            break;
        case OP_LIST_BITMAP_SETUP:
            p.drawLine(2, 4, 14, 4);
            p.drawLine(2, 10, 14, 10);
            p.fillRect(9, 2, 3, 5, INK);
            p.fillRect(4, 8, 3, 5, INK);
            break;
        case OP_LIST_BITMAP_LAYERS:
            p.setBrush(Qt::white);
            p.drawRect(4, 2, 9, 6);
            // Drawn second with the same white fill, so it hides the overlapped corner of the
            // first sheet and appears in front.
            p.drawRect(2, 5, 9, 6);
            p.setBrush(INK);
            p.drawPolygon(QPolygon({QPoint(10, 12), QPoint(15, 12), QPoint(12, 14)}));
            break;
        case OP_LIST_BITMAP_TEXT:
            p.drawLine(3, 3, 12, 3);
            p.drawLine(7, 3, 7, 13);
            break;
        // Also catches an id that has no case, so a bitmap added to the registered range without
        // its own drawing shows this chequer. Dots sit 3 pixels apart where x + y is even: (1, 1)
        // gives a 2 x 2 dot at (5, 5), while (1, 0) gives none.
        default:  // texture: a chequer of dots
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    if ((x + y) % 2 == 0) p.fillRect(2 + 3 * x, 2 + 3 * y, 2, 2, INK);
            break;
    }
    return image;
}

}  // namespace

// Answers 0 for a kind without a name. The limit 109 is the last index of KIND_TEXTS and has to
// grow with it.
int opKindStringId(int kind, bool fill) {
    if (kind <= 0 || kind > 109 || kind == 48 || kind == 56) return 0;
    // Outside the fill form three kinds borrow another name: 6 answers 5507, "Dodge", and 7
    // answers 5508, "Burn", where the fill form gives 5408, "Brighten", and 5409, "Darken". Kind
    // 39 becomes "Paint", which is a fixed string and not a kind entry.
    if (!fill) {
        if (kind == 6) return entryOf(103);
        if (kind == 7) return entryOf(104);
        if (kind == 39) return STR_PAINT;
    }
    return entryOf(kind);
}

// The reverse of opKindStringId, searching the kinds for one that maps to the entry. For 5520 it
// stops at kind 72, which does no harm as 79 and 91 have the same text. An unknown entry, 0
// included, gives an empty string.
std::string opKindText(int entry) {
    // "Paint" is held in the string table, so this branch depends on registerOpListResources
    // having run; the kind names below do not.
    if (entry == STR_PAINT) return platform::ui::loadString(STR_PAINT).toStdString();
    for (int kind = 1; kind <= 109; ++kind)
        if (KIND_TEXTS[kind] && entryOf(kind) == entry) return KIND_TEXTS[kind];
    return {};
}

// Can be called repeatedly: the flag makes later calls return at once, so nothing is registered
// twice. It has no lock and relies on being used from one thread.
void registerOpListResources() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::vector<platform::ui::StringEntry> entries(std::begin(FIXED_STRINGS), std::end(FIXED_STRINGS));
    platform::ui::addStrings(entries.data(), static_cast<int>(entries.size()));
    using platform::ui::MenuItem;
    // Both menus have a single popup at the top level, and the commands are its children, so code
    // looking for a command has to go one level down.
    platform::ui::registerMenu(platform::ui::MenuResource{
        OP_LIST_MENU,
        {MenuItem::popup("Show/Hide", {MenuItem::command(CMD_HIDE_SELECTION, "Hide Selection"),
                                       MenuItem::command(CMD_SHOW_SELECTION, "Show Selection"), MenuItem::separator(),
                                       MenuItem::command(CMD_SHOW_ALL, "Show All"),
                                       MenuItem::command(CMD_HIDE_ALL, "Hide All")})}});
    platform::ui::registerMenu(platform::ui::MenuResource{
        LAYER_MENU,
        {MenuItem::popup("OpList1", {MenuItem::command(34771, "New Layer"), MenuItem::command(34772, "Delete Layer"),
                                     MenuItem::separator(), MenuItem::command(34780, "Background")})}});
    // Relies on the bitmap ids being consecutive from the delete to the layers bitmap. The id is
    // captured by value, so each drawing function keeps its own id after the loop moves on.
    for (int id = OP_LIST_BITMAP_DELETE; id <= OP_LIST_BITMAP_LAYERS; ++id)
        platform::ui::registerBitmap(id, [id] { return drawButton(id); });
}

// Positions and sizes are in dialog units, not pixels. The tree, the curtain header bar and the
// preview are not among the controls listed here.
const platform::ui::DialogTemplate& opListTemplate() {
    using platform::ui::ControlKind;
    using platform::ui::ControlTemplate;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls give the same object.
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d{OP_LIST_TEMPLATE, "Operation List", 132, 228, {}};
        const auto button = [&d](int id, int x, int y, int w, int h, std::uint32_t style = 0) {
            d.controls.push_back(ControlTemplate{id, ControlKind::PushButton, "", {x, y, w, h},
                                                 platform::ui::BitmapButton | platform::ui::NoTabStop | style});
        };
        // This button and the next are created hidden and overlap the place of the layer menu
        // button, which covers x 51 to 74. Showing them would need that button moved or hidden.
        button(ID_INVERT_SELECTION, 51, 3, 16, 16, platform::ui::Hidden);
        button(ID_MAGNET, 68, 3, 16, 16, platform::ui::Hidden);
        button(ID_DELETE, 3, 3, 18, 16);
        button(ID_FLATTEN, 28, 3, 18, 16);
        button(ID_LAYER_MENU, 51, 3, 23, 16);
        button(ID_SHOW_HIDE, 87, 3, 23, 16);
        button(ID_LEVER, 116, 3, 13, 16);
        // The steps between rows are uneven, 22 and then 23 units. With a frame height of 20 the
        // last row ends at 222, inside the template's 228.
        const int row_y[3] = {157, 179, 202};
        for (int r = 0; r < 3; ++r) {
            d.controls.push_back(
                ControlTemplate{ROW_FRAME_IDS[r], ControlKind::Frame, "", {2, row_y[r], 54, 20}, platform::ui::Hidden});
            button(ROW_BUTTON_IDS[r], 4, row_y[r] + 2, 16, 16, platform::ui::Hidden);
            // Unlike the row's frame and button, the label is not created hidden; it starts with
            // an empty text instead. NoWrap keeps a longer text on its single line of 9 units.
            d.controls.push_back(ControlTemplate{
                ROW_LABEL_IDS[r], ControlKind::Text, "", {22, row_y[r] + 6, 33, 9}, platform::ui::NoWrap});
        }
        return d;
    }();
    return t;
}

// A position in the result equals the icon index used by the tree, so blank icons are kept and not
// skipped.
std::vector<QPixmap> drawOpIcons() {
    std::vector<QPixmap> icons;
    icons.reserve(OP_ICON_COUNT);
    for (int i = 0; i < OP_ICON_COUNT; ++i) icons.push_back(drawIcon(i));
    return icons;
}

// A position in the result is the scheme bar number, so the order of the cases matters. Each bar
// fills rows 1 to 7 and leaves row 0 transparent.
std::vector<QPixmap> drawCurtainBars() {
    std::vector<QPixmap> bars;
    for (int scheme = 0; scheme < 4; ++scheme) {
        QPixmap bar(CURTAIN_BAR_WIDTH, CURTAIN_BAR_HEIGHT);
        bar.fill(Qt::transparent);
        QPainter p(&bar);
        switch (scheme) {
            case 0:  // grey, segmented
                p.fillRect(0, 1, CURTAIN_BAR_WIDTH, 7, QColor(128, 128, 128));
                // Light dividers at x = 6, 18, 30 and so on split the bar into segments 12 pixels
                // apart.
                for (int x = 6; x < CURTAIN_BAR_WIDTH; x += 12) p.fillRect(x, 1, 1, 7, QColor(200, 200, 200));
                break;
            case 1:  // pale orange, dotted
                p.fillRect(0, 1, CURTAIN_BAR_WIDTH, 7, QColor(240, 200, 140));
                // Single pixels on row 4, the middle of the filled rows 1 to 7, at x = 2, 6, 10
                // and onwards.
                for (int x = 2; x < CURTAIN_BAR_WIDTH; x += 4) p.fillRect(x, 4, 1, 1, QColor(150, 90, 30));
                break;
            case 2:  // plain grey-violet
                p.fillRect(0, 1, CURTAIN_BAR_WIDTH, 7, QColor(150, 140, 175));
                break;
            default:  // blue-green, striped
                p.fillRect(0, 1, CURTAIN_BAR_WIDTH, 7, QColor(60, 140, 140));
                // Stripes 3 pixels wide alternate with 3 pixels of the ground colour: x 0 to 2 is
                // striped, 3 to 5 is not.
                for (int x = 0; x < CURTAIN_BAR_WIDTH; x += 6) p.fillRect(x, 1, 3, 7, QColor(90, 170, 200));
                break;
        }
        bars.push_back(bar);
    }
    return bars;
}

// Position 0 holds the open lock and position 1 the closed one, so a closed flag can serve as the
// index.
std::vector<QPixmap> drawLocks() {
    std::vector<QPixmap> locks;
    for (int closed = 0; closed < 2; ++closed) {
        QPixmap lock(LOCK_SIZE, LOCK_SIZE);
        lock.fill(Qt::transparent);
        QPainter p(&lock);
        p.setPen(QPen(INK, 2));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so 180 * 16 draws the upper half of the
        // ellipse. The closed shackle ends at y = 6, the top of the body; the open one is shifted
        // 3 pixels right and 1 up.
        if (closed)
            p.drawArc(QRect(3, 1, 8, 10), 0, 180 * 16);
        else
            p.drawArc(QRect(6, 0, 8, 10), 0, 180 * 16);
        p.setPen(INK);
        p.setBrush(QColor(230, 190, 60));
        // The body comes after the shackle so that its fill covers the ends of the thick arc.
        p.drawRect(2, 6, 10, 7);
        locks.push_back(lock);
    }
    return locks;
}

}  // namespace app::lenses
