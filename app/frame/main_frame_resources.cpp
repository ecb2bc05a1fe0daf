// The main frame's resources: menus 6344 and 359, accelerator tables 6344
// and 359, the frame's strings.
#include <QKeyCombination>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/frame/main_frame.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::frame {

namespace {

using platform::ui::Accelerator;
using platform::ui::AcceleratorTable;
using platform::ui::MenuItem;
using platform::ui::MenuResource;

// Builds a command item from its id and text. The text is taken by value and moved on, so a
// literal and a string built in a loop go in the same way. An & marks the mnemonic letter, and
// what follows \t is the shortcut shown beside the item. The keys are bound in the accelerator
// tables below, which repeat the id: Group shows Ctrl+G here and has the entry Ctrl+G, 32890
// there, so text and table must change together.
MenuItem cmd(int id, std::string text, bool checked = false) { return MenuItem::command(id, std::move(text), checked); }
// A separator takes a position in its popup just as a command does, so adding or removing one
// shifts everything behind it. That matters where items are found by position.
MenuItem sep() { return MenuItem::separator(); }

// The Lens popup of the frame menu alone; the editor menu builds a longer one of its own. The ids
// here all occur in that one too, so a command keeps its number whichever menu it is chosen from.
MenuItem lensPopup() {
    // The title must stay exactly "&Lens", ampersand included. EnableMenusForSourceEdit compares
    // the menu bar's texts with its own strings "&Edit", "&Lens" and "&Help" and disables what
    // does not match, so a reworded title would be greyed out while a source image is edited.
    return MenuItem::popup("&Lens", {cmd(32890, "&Group\tCtrl+G"), cmd(32891, "&Ungroup\tCtrl+U"), sep(),
                                     cmd(33017, "Show Lens &Selection\tCtrl+H"), sep(),
                                     MenuItem::popup("&Transform", {cmd(33005, "&Move..."), cmd(33007, "&Scale..."),
                                                                    cmd(33008, "&Flip..."), cmd(33009, "&Rotate...")}),
                                     MenuItem::popup("&Arrange", {cmd(33012, "Bring to &Top"),
                                                                  cmd(33013, "Jump&Forward\tCtrl+ J"),
                                                                  cmd(33014, "Send B&ackward\tCtrl+ K"),
                                                                  cmd(33015, "Send to &Bottom")})});
}

// The menu of the editor entered from the movie maker's effects gallery.
MenuResource frameMenu() {
    MenuResource menu;
    // The accelerator table made by frameAccelerators carries this same id, which pairs the keys
    // with the menu.
    menu.id = MENU_FRAME;
    // Six popups, in the order of the menu bar. LockForLibraryPreview disables the bar's first six
    // menus by position, which covers this whole menu. The items passed true start out checked:
    // tool bar, status bar, Operation List and Keyframes. The doubled && in the exit command shows
    // as one literal ampersand instead of marking a mnemonic. Some ids carry other words here than
    // in the editor menu: 32925 is Clear here and Delete there, 32908 names the original effect
    // here and is plain Revert there.
    menu.popups = {
        MenuItem::popup("&File", {cmd(34778, "Save &As...\tAlt+S"), cmd(32908, "Re&vert to Original Effect"),
                                  cmd(33850, "&Global Source Images..."), sep(),
                                  cmd(CMD_EXIT_TO_GALLERY, "&Exit && Return to Effects Gallery\tCtrl+Q")}),
        MenuItem::popup("&Edit", {cmd(57643, "&Undo\tCtrl+Z"), sep(), cmd(57635, "Cu&t\tCtrl+X"),
                                  cmd(57634, "&Copy\tCtrl+C"), cmd(57637, "&Paste\tCtrl+V"),
                                  cmd(32925, "Cle&ar\tDel"), cmd(57642, "Select &All Lenses\tCtrl+A"),
                                  cmd(32927, "Ce&nter Selection"), cmd(32924, "&Duplicate\tCtrl+D"), sep(),
                                  cmd(33776, "&Find/Replace...\tCtrl+F")}),
        MenuItem::popup("&View", {cmd(32933, "Zoom &In\tCtrl++"), cmd(32934, "Zoom &Out\tCtrl+-"),
                                  cmd(33839, "&Actual Size\tCtrl+O"), sep(),
                                  cmd(CMD_TOOLBAR, "&ToolBar\tCtrl+T", true),
                                  cmd(CMD_STATUS_BAR, "&StatusBar\tCtrl+B", true)}),
        lensPopup(),
        MenuItem::popup("&Window", {cmd(33020, "Ope&ration List\tCtrl+1", true),
                                    cmd(33791, "&Keyframes\tCtrl+2", true), sep(),
                                    cmd(33028, "Show &Palettes\tCtrl+Tab")}),
        MenuItem::popup("&Help", {cmd(CMD_HELP_TOPICS, "&Help Topics"), sep(), cmd(57664, "&About Glimmora TW...")}),
    };
    return menu;
}

// The full editor menu. Its Window popup (position 5) holds the
// "&Documents" submenu at position 16, where the document list looks for it;
// the Edit popup holds Delete at position 5, where its update renames it.
MenuResource editorMenu() {
    // Filled before the popups are put together, because the Window popup takes the finished list
    // as its submenu.
    std::vector<MenuItem> documents;
    // Ten entries with consecutive ids, 33805 to 33814. The count cannot grow on its own: an
    // eleventh would get 33815, which is the Windows command below, and a twelfth 33816, which is
    // Web Saver in the Lens popup.
    for (int i = 0; i < 10; ++i) {
        std::string label(1, '&');  // appended: gcc 12 warns falsely on "&" + std::string
        // The digit lands right behind the ampersand and so becomes the mnemonic: for i = 3 the
        // label is "&3 Document" and the id 33808. Ten entries is also as many as single digits
        // can tell apart.
        label += std::to_string(i);
        label += " Document";
        documents.push_back(cmd(33805 + i, label));
    }
    // Follows the numbered entries directly, both in position (10) and in id.
    documents.push_back(cmd(33815, "&Windows..."));
    MenuResource menu;
    // The same id as the table of editorAccelerators.
    menu.id = MENU_EDITOR;
    // Seven popups, counted from 0: File, Edit, View, Effects, Lens, Window, Help. Positions
    // inside a popup count separators: in Window, the three separators ahead of Show Palettes are
    // what put it at 15 and Documents at 16; in Edit, Undo, a separator, Cut, Copy and Paste fill
    // 0 to 4 and leave 5 to Delete. New items are therefore best placed behind these. The titles
    // "&Edit", "&Lens" and "&Help" must keep their exact text, as in the frame menu. Locking the
    // first six menus for a library preview leaves Help, the seventh, enabled.
    menu.popups = {
        MenuItem::popup(
            "&File",
            {cmd(57600, "&New\tCtrl+N"), cmd(57601, "&Open...\tCtrl+O"), cmd(57602, "&Close\tCtrl+W"),
             cmd(CMD_SAVE, "&Save\tCtrl+S"), cmd(CMD_SAVE_AS, "Save &As..."), sep(),
             MenuItem::popup("&Image", {cmd(32909, "&Rotate..."), cmd(32910, "Re&size..."), cmd(32911, "Can&vas..."),
                                        cmd(32912, "&Crop")}),
             cmd(32908, "Re&vert"), sep(), cmd(32914, "&Batch..."),
             MenuItem::popup("Pre&ferences", {cmd(32915, "&General..."), cmd(32916, "&Measurements...")}), sep(),
             cmd(CMD_PAGE_SETUP, "Pa&ge Setup..."), cmd(CMD_PRINT_PREVIEW, "Print Pre&view"),
             cmd(CMD_PRINT, "&Print...\tCtrl+P"), sep(), cmd(57616, "Recent File"), sep(),
             cmd(32922, "E&xit\tAlt+X")}),
        MenuItem::popup("&Edit", {cmd(57643, "&Undo\tCtrl+Z"), sep(), cmd(57635, "Cu&t\tCtrl+X"),
                                  cmd(57634, "&Copy\tCtrl+C"), cmd(57637, "&Paste\tCtrl+V"),
                                  cmd(32925, "D&elete\tDel"), cmd(32924, "&Duplicate\tCtrl+D"), sep(),
                                  cmd(32926, "&Select None"), cmd(57642, "Select &All Lenses\tCtrl+A"),
                                  cmd(32927, "Ce&nter Selection"), sep(), cmd(33776, "&Find/Replace...\tCtrl+F"),
                                  sep(), cmd(32917, "&RGB Mode"), cmd(32919, "&Grayscale")}),
        MenuItem::popup("&View",
                        {cmd(32933, "Zoom &In\tCtrl++"), cmd(32934, "Zoom &Out\tCtrl+-"), cmd(33839, "&Actual Size"),
                         cmd(CMD_FULL_SCREEN, "&Full Screen\tCtrl+'Space'"), sep(),
                         cmd(CMD_TOOLBAR, "&ToolBar", true), cmd(CMD_STATUS_BAR, "&StatusBar", true),
                         cmd(33033, "Show &Ruler\tCtrl+R"), cmd(33032, "Show &Grid"), cmd(32930, "Show &Masking"),
                         cmd(32931, "Show Reveal &Layer"), sep(),
                         MenuItem::popup("&Color Channels",
                                         {cmd(32936, "&Normal"), cmd(32938, "Gr&ay"), cmd(32939, "&Red"),
                                          cmd(32940, "&Green"), cmd(32941, "&Blue"), cmd(32817, "&Hue"),
                                          cmd(32818, "&Saturation"), cmd(32819, "Br&ightness")}),
                         sep(), cmd(32935, "Get &Info...\tCtrl+I")}),
        MenuItem::popup(
            "Effec&ts",
            {MenuItem::popup("Plug-&ins", {cmd(0, "Empty")}),
             MenuItem::popup("Co&lor Correction",
                             {cmd(32966, "&Brighten..."), cmd(32967, "&Darken..."), cmd(32968, "C&ontrast..."),
                              cmd(32969, "Co&lor Change..."), cmd(32970, "E&qualize..."), cmd(32971, "&Posterize..."),
                              cmd(32972, "&Negative..."), cmd(32973, "&End Points..."), cmd(32974, "&Histogram..."),
                              cmd(32976, "&Tone Cast...")}),
             MenuItem::popup("S&mooth", {cmd(32977, "&Blur..."), cmd(32978, "&Despeckle..."),
                                         cmd(32979, "Di&ffuse..."), cmd(32980, "&Gaussian Blur...")}),
             MenuItem::popup("&Sharpen", {cmd(32981, "&Sharpen..."), cmd(32982, "&Find Edges..."),
                                          cmd(32983, "&Enhance Edges..."), cmd(32984, "&Trace Contours..."),
                                          cmd(32985, "&Unsharp Mask...")}),
             MenuItem::popup("S&pecial", {cmd(32952, "Add &Noise..."), cmd(32953, "&Average..."),
                                          cmd(32954, "&Crystallize..."), cmd(32955, "&Emboss..."),
                                          cmd(32956, "Photo &Grain..."), cmd(32957, "&Pointillize..."),
                                          cmd(32959, "Ma&ximum..."), cmd(32960, "Me&dian..."),
                                          cmd(32961, "M&inimum..."), cmd(32962, "&Mosaic..."),
                                          cmd(32963, "Motion &Blur...")}),
             MenuItem::popup("&Transform",
                             {cmd(32986, "Ripp&le..."), cmd(32987, "&Cylinder..."), cmd(32988, "Sph&ere..."),
                              cmd(32989, "&Twirl..."), cmd(32990, "S&hift..."), cmd(32991, "She&ar..."),
                              cmd(32992, "&Rotate..."), cmd(32993, "&Scale..."), cmd(32994, "&Perspective..."),
                              cmd(32995, "&Flip..."), cmd(32996, "Fetch &Image..."), cmd(33846, "&Wave"),
                              cmd(33847, "CWave")}),
             MenuItem::popup("&Convert to", {cmd(32997, "&Grayscale..."), cmd(32998, "&Threshold...")}),
             MenuItem::popup("&Video", {cmd(32999, "&De-interlace..."), cmd(33000, "Video &Color...")}),
             MenuItem::popup("&Fill", {cmd(32945, "&Color Fill..."), cmd(32946, "&Border Fill..."),
                                       cmd(33848, "&3D Bevel..."), cmd(33857, "3&D Column..."),
                                       cmd(32947, "&Pattern Fill..."), cmd(33845, "&Alt Source Fill..."),
                                       cmd(32948, "&Erase..."), cmd(32949, "Color &Spread..."),
                                       cmd(32950, "&Highlighted Texture..."), cmd(32951, "&Reveal...")}),
             sep(), cmd(32913, "Compu&te...")}),
        MenuItem::popup(
            "&Lens",
            {cmd(33001, "&Rasterize to Image Clip..."), cmd(33004, "&Duplicate Shape"), cmd(33011, "&Inverse"), sep(),
             MenuItem::popup("&Transform", {cmd(33005, "&Move..."), cmd(33006, "&Expand/Contract..."),
                                            cmd(33007, "&Scale..."), cmd(33008, "&Flip..."), cmd(33009, "&Rotate..."),
                                            cmd(33010, "S&kew...")}),
             MenuItem::popup("&Arrange", {cmd(33012, "Bring to &Top"), cmd(33013, "Jump &Forward\tCtrl+J"),
                                          cmd(33014, "Send B&ackward\tCtrl+K"), cmd(33015, "Send to &Bottom"), sep(),
                                          cmd(32890, "&Group\tCtrl+G"), cmd(32891, "&Ungroup\tCtrl+U")}),
             sep(), cmd(33771, "Re&member Position"), cmd(33016, "Return to &Position"), sep(),
             cmd(33017, "Show Lens &Selection\tCtrl+H"), cmd(33018, "Re&gister Stencil"), sep(),
             // What the Operation List's hidden buttons and its other
             // commands do for the lens or operation picked in it.
             cmd(CMD_INVERT_SELECTION, "In&vert Selection"), cmd(CMD_MAGNET, "Mag&net"), sep(),
             cmd(33856, "E&xportable"), cmd(33855, "N&ot exportable"),
             MenuItem::popup("Op&eration Mode", {cmd(34774, "&Suspend"), cmd(34775, "&Resume"), sep(),
                                                 cmd(34782, "&Fast Mode"), cmd(34781, "Rea&l Mode")}),
             sep(), cmd(33816, "&Web Saver")}),
        MenuItem::popup("&Window",
                        {cmd(33019, "&Tools\tCtrl+1"), cmd(33020, "Ope&ration List\tCtrl+2"),
                         cmd(33021, "&Colors\tCtrl+3"), cmd(33022, "&Brushes\tCtrl+4"),
                         cmd(33034, "&Options\tCtrl+7"), sep(), cmd(33023, "D&ensitometer\tCtrl+5"),
                         cmd(33025, "&Locator\tCtrl+6"), sep(), cmd(33791, "&Keyframes\tCtrl+8"),
                         cmd(33804, "&Animation Library\tCtrl+9"), cmd(33803, "Len&s Library\tCtrl+0"),
                         cmd(33026, "Te&xtures"), cmd(33801, "Patter&n"), sep(),
                         cmd(33028, "Show &Palettes\tCtrl+'Tab'"), MenuItem::popup("&Documents", documents), sep(),
                         cmd(33802, "Operation &Mask...")}),
        MenuItem::popup("&Help", {cmd(CMD_HELP_TOPICS, "&Help Topics"), sep(), cmd(57664, "&About Glimmora TW...")}),
    };
    return menu;
}

// The keys of table 6344. The plus and minus keys of the main block are the
// keys marked '=' and '-' (their unshifted letters); the numeric pad's carry
// the keypad modifier.
AcceleratorTable frameAccelerators() {
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    const auto shift = Qt::ShiftModifier;
    // Qt reports a key of the numeric pad with KeypadModifier set, so Ctrl with the pad's plus is
    // a different combination from Ctrl with the main block's plus and needs an entry of its own.
    const auto pad = Qt::ControlModifier | Qt::KeypadModifier;
    AcceleratorTable table;
    table.id = MENU_FRAME;
    // A combination occurs once in the table, so the order of entries decides nothing, while a
    // command may have several. Undo, Cut, Copy and Paste each have a letter and an older editing
    // key: 57643 answers to Ctrl+Z and Alt+Backspace, 57635 to Ctrl+X and Shift+Delete. The digits
    // differ from the editor's table: Ctrl+1 is the Operation List (33020) and Ctrl+2 Keyframes
    // (33791) here, whereas the editor has Tools on Ctrl+1, the Operation List on Ctrl+2 and
    // Keyframes on Ctrl+8.
    table.entries = {
        {QKeyCombination(ctrl, Qt::Key_1), 33020},        {QKeyCombination(ctrl, Qt::Key_2), 33791},
        {QKeyCombination(ctrl, Qt::Key_Equal), 32933},    {QKeyCombination(ctrl, Qt::Key_Minus), 32934},
        {QKeyCombination(ctrl, Qt::Key_A), 57642},        {QKeyCombination(ctrl, Qt::Key_C), 57634},
        {QKeyCombination(ctrl, Qt::Key_D), 32924},        {QKeyCombination(ctrl, Qt::Key_F), 33776},
        {QKeyCombination(ctrl, Qt::Key_G), 32890},        {QKeyCombination(ctrl, Qt::Key_H), 33017},
        {QKeyCombination(ctrl, Qt::Key_J), 33013},        {QKeyCombination(ctrl, Qt::Key_K), 33014},
        {QKeyCombination(ctrl, Qt::Key_O), 33839},        {QKeyCombination(ctrl, Qt::Key_Q), CMD_EXIT_TO_GALLERY},
        {QKeyCombination(alt, Qt::Key_S), 34778},         {QKeyCombination(ctrl, Qt::Key_T), CMD_TOOLBAR},
        {QKeyCombination(ctrl, Qt::Key_U), 32891},        {QKeyCombination(ctrl, Qt::Key_V), 57637},
        {QKeyCombination(pad, Qt::Key_Plus), 32933},      {QKeyCombination(alt, Qt::Key_Backspace), 57643},
        {QKeyCombination(shift, Qt::Key_Delete), 57635}, {QKeyCombination(ctrl, Qt::Key_F1), CMD_HELP},
        {QKeyCombination(ctrl, Qt::Key_Insert), 57634},   {QKeyCombination(shift, Qt::Key_Insert), 57637},
        {QKeyCombination(pad, Qt::Key_Minus), 32934},     {QKeyCombination(ctrl, Qt::Key_Tab), 33028},
        {QKeyCombination(ctrl, Qt::Key_X), 57635},        {QKeyCombination(ctrl, Qt::Key_Z), 57643},
    };
    return table;
}

// The keys of table 359: every shortcut its menu's texts show, and the
// classic editing keys of table 6344. Ctrl+O opens here (table 6344 gives it
// Actual Size); the plus key is taken both as '=' (unshifted) and '+'.
AcceleratorTable editorAccelerators() {
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    const auto shift = Qt::ShiftModifier;
    // Needed for the pad's plus and minus, as in the frame's table.
    const auto pad = Qt::ControlModifier | Qt::KeypadModifier;
    AcceleratorTable table;
    table.id = MENU_EDITOR;
    // Zoom In has three entries: Ctrl+=, Ctrl++ and the pad's plus. Ctrl++ without Shift arrives
    // from keyboard layouts where plus is an unshifted key. Delete is bound with NoModifier, which
    // keeps it apart from Shift+Delete, the second key for Cut. A new entry must use a combination
    // not yet in the list; Ctrl+T and Ctrl+Q, for instance, belong to the frame's table only.
    table.entries = {
        {QKeyCombination(ctrl, Qt::Key_N), 57600},          {QKeyCombination(ctrl, Qt::Key_O), 57601},
        {QKeyCombination(ctrl, Qt::Key_W), 57602},          {QKeyCombination(ctrl, Qt::Key_S), CMD_SAVE},
        {QKeyCombination(ctrl, Qt::Key_P), CMD_PRINT},      {QKeyCombination(alt, Qt::Key_X), 32922},
        {QKeyCombination(ctrl, Qt::Key_Z), 57643},          {QKeyCombination(ctrl, Qt::Key_X), 57635},
        {QKeyCombination(ctrl, Qt::Key_C), 57634},          {QKeyCombination(ctrl, Qt::Key_V), 57637},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Delete), 32925},
        {QKeyCombination(ctrl, Qt::Key_D), 32924},          {QKeyCombination(ctrl, Qt::Key_A), 57642},
        {QKeyCombination(ctrl, Qt::Key_F), 33776},          {QKeyCombination(ctrl, Qt::Key_Equal), 32933},
        {QKeyCombination(ctrl, Qt::Key_Plus), 32933},       {QKeyCombination(pad, Qt::Key_Plus), 32933},
        {QKeyCombination(ctrl, Qt::Key_Minus), 32934},      {QKeyCombination(pad, Qt::Key_Minus), 32934},
        {QKeyCombination(ctrl, Qt::Key_Space), CMD_FULL_SCREEN},
        {QKeyCombination(ctrl, Qt::Key_R), 33033},          {QKeyCombination(ctrl, Qt::Key_I), 32935},
        {QKeyCombination(ctrl, Qt::Key_J), 33013},          {QKeyCombination(ctrl, Qt::Key_K), 33014},
        {QKeyCombination(ctrl, Qt::Key_G), 32890},          {QKeyCombination(ctrl, Qt::Key_U), 32891},
        {QKeyCombination(ctrl, Qt::Key_H), 33017},          {QKeyCombination(ctrl, Qt::Key_1), 33019},
        {QKeyCombination(ctrl, Qt::Key_2), 33020},          {QKeyCombination(ctrl, Qt::Key_3), 33021},
        {QKeyCombination(ctrl, Qt::Key_4), 33022},          {QKeyCombination(ctrl, Qt::Key_5), 33023},
        {QKeyCombination(ctrl, Qt::Key_6), 33025},          {QKeyCombination(ctrl, Qt::Key_7), 33034},
        {QKeyCombination(ctrl, Qt::Key_8), 33791},          {QKeyCombination(ctrl, Qt::Key_9), 33804},
        {QKeyCombination(ctrl, Qt::Key_0), 33803},          {QKeyCombination(ctrl, Qt::Key_Tab), 33028},
        {QKeyCombination(alt, Qt::Key_Backspace), 57643},   {QKeyCombination(shift, Qt::Key_Delete), 57635},
        {QKeyCombination(ctrl, Qt::Key_Insert), 57634},     {QKeyCombination(shift, Qt::Key_Insert), 57637},
        {QKeyCombination(ctrl, Qt::Key_F1), CMD_HELP},
    };
    return table;
}

// The menu items' pictures, 16 x 16, drawn in dark grey on transparency.
QPixmap itemPicture(const std::function<void(QPainter&)>& draw) {
    // Makes one picture: it prepares the pixmap and the painter, then lets the given function do
    // the strokes, so the pictures share size, pen and smoothing. It needs a running
    // QGuiApplication, as any QPixmap does.
    QPixmap pixmap(16, 16);
    // A new pixmap's contents are undefined, so it is cleared first. This has to come before the
    // painter is opened, because Qt refuses to fill a pixmap that is being painted on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Smooths the slanted and curved strokes, and makes positions between pixels count, which the
    // half coordinates below rely on.
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a little over one pixel wide, which is why most straight edges below lie on half
    // coordinates, the centres of pixels. An edge at 2.5 covers 1.9 to 3.1: pixel 2 fully and a
    // tenth of each neighbour. At 2.0 it would cover 1.4 to 2.6 and blur into two pixels of equal
    // grey. No brush is set, so rectangles, ellipses and paths come out as outlines.
    painter.setPen(QPen(QColor(48, 48, 48), 1.2));
    draw(painter);
    return pixmap;
}

// Registers a maker function for each picture under its bitmap id; these ids are separate from the
// command ids in the menus. The lambdas capture nothing, so they stay valid after this function
// has returned.
void registerItemPictures() {
    using platform::ui::registerBitmap;
    registerBitmap(6441, [] {  // Save As: a disk
        return itemPicture([](QPainter& p) {
            // The two inner rectangles share edges with the body: the upper one starts at its top,
            // 2.5, and the lower one ends at its bottom, 9.5 + 4 = 13.5 = 2.5 + 11.
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            p.drawRect(QRectF(5.5, 2.5, 5, 4));
            p.drawRect(QRectF(4.5, 9.5, 7, 4));
        });
    });
    registerBitmap(6442, [] {  // Cut: scissors
        return itemPicture([](QPainter& p) {
            // Rings and blades mirror each other about x = 8, the middle of the picture: the left
            // ring ends at 6.5 and the right one begins at 9.5. The blades cross at about y = 6.4.
            // Moving one half means moving the other by the same amount.
            p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
            p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
            p.drawLine(QPointF(5.5, 10.5), QPointF(11, 1.5));
            p.drawLine(QPointF(10.5, 10.5), QPointF(5, 1.5));
        });
    });
    registerBitmap(6443, [] {  // Copy: two sheets
        return itemPicture([](QPainter& p) {
            p.drawRect(QRectF(2.5, 2.5, 7, 8));
            // The order matters: back sheet, white area, front sheet. The outlines have no
            // filling, so without the white the back sheet's right edge at x = 9.5 and its bottom
            // edge at y = 10.5 would show through the front sheet.
            p.fillRect(QRectF(6, 6, 8, 9), Qt::white);
            p.drawRect(QRectF(6.5, 5.5, 7, 8));
        });
    });
    registerBitmap(6444, [] {  // Paste: a clipboard
        return itemPicture([](QPainter& p) {
            p.drawRect(QRectF(3.5, 3.5, 9, 11));
            // The clip spans x from 6 to 10, centred on the board, and y from 1.5 to 4.5, so it
            // straddles the board's top edge at 3.5.
            p.drawRect(QRectF(6, 1.5, 4, 3));
        });
    });
    registerBitmap(6445, [] {  // Find: a magnifier
        return itemPicture([](QPainter& p) {
            p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
            // The handle starts on the rim: the circle has its centre at (6, 6) and a radius of
            // 3.5, so its point at 45 degrees lies at 6 + 3.5 * 0.707, about 8.5, on both axes.
            p.drawLine(QPointF(8.5, 8.5), QPointF(13.5, 13.5));
        });
    });
    registerBitmap(6450, [] {  // Clear: a cross
        return itemPicture([](QPainter& p) {
            // Both diagonals run between 3.5 and 12.5 and so cross at (8, 8), the centre of the
            // picture.
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        });
    });
    // Two ids get the same drawing. The lambda has no use for the id and does not capture it.
    for (const int id : {6456, 6457}) {
        registerBitmap(id, [] {  // Undo: a turning arrow
            return itemPicture([](QPainter& p) {
                QPainterPath path;
                // The path begins at the arrow's tip and runs backwards along the shaft: up and
                // over to (13, 9), then down and back to (7, 13). The control points on either
                // side of (13, 9) lie nearly on one line with it, which keeps the joint smooth.
                path.moveTo(4, 6);
                path.cubicTo(8, 2, 14, 4, 13, 9);
                path.cubicTo(12.5, 12, 9, 13, 7, 13);
                p.drawPath(path);
                // The head is two strokes of equal length, 3.5, from the tip: one straight up, one
                // to the right. They must start where the path starts, so a moved tip has to be
                // changed in all three places.
                p.drawLine(QPointF(4, 6), QPointF(4, 2.5));
                p.drawLine(QPointF(4, 6), QPointF(7.5, 6));
            });
        });
    }
}

// The array has static storage, so its entries outlive the call that registers them. In the
// full-screen message the line breaks and the closing tab are part of the stored text and have to
// survive a rewording.
constexpr platform::ui::StringEntry FRAME_STRINGS[] = {
    {STR_FRAME_TITLE, "Kandor: Glimmora TW (Advanced Editing)"},
    {STR_EDITOR_TITLE, "Kandor: Glimmora TW (Image Editor)"},
    {STR_FULL_SCREEN_MASK_EDIT, "Full Screen\n Full Screen can not be used in Lens Mask edit mode.\nOK\t"},
};

}  // namespace

// The one function here that is visible outside, and the only place where the builders above are
// called. Menus, keys, strings and pictures are looked up by id, so this has to run before the
// first of those lookups. The strings for editing a source image are not among these; the
// functions that need them add them themselves.
void registerFrameResources() {
    // The menus are built afresh for this call and handed over as temporaries, so a later change
    // to a menu on screen does not reach back into the builders.
    platform::ui::registerMenu(frameMenu());
    platform::ui::registerMenu(editorMenu());
    platform::ui::registerAccelerators(frameAccelerators());
    platform::ui::registerAccelerators(editorAccelerators());
    platform::ui::addStrings(FRAME_STRINGS);
    registerItemPictures();
}

}  // namespace app::frame
