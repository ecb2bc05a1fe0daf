// The Operation Mask dialog and its library panel.
#include "app/lenses/op_mask_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controls/color_swatches.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/spin_unit.h"
#include "app/controls/thumb_controls.h"
#include "app/controls/thumbnail_strip.h"
#include "app/dialogs/name_dlg.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_modify.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/folders.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

using platform::ui::ControlKind;
using D = COpMaskDlg;

// Holds the single dialog for the whole process. It is returned by reference so that open can fill
// it and the destructor and message 1178 can clear it; the static functions below find their
// dialog through it.
COpMaskDlg*& theDialog() {
    static COpMaskDlg* dialog = nullptr;
    return dialog;
}

// The first ten entries follow the order of the formulas: the constructor and OnFormulaChanged
// look a text up as STR_FIRST_FORMULA plus the formula's index, so a new formula must keep its
// number in step. 10020 is the progress title used by ShowMaskAsPicture.
constexpr platform::ui::StringEntry OP_MASK_STRINGS[] = {
    {1118, "(Source1 + Source2) * Scale%"},
    {1119, "(Source1 - Source2) * Scale%"},
    {1120, "Source1 * Amount% + Source2 * (100 - Amount%)"},
    {1121, "Source1 + Shift"},
    {1122, "(Source1 * Source2) / 255"},
    {1123, "Absolute(Source1 - Source2)"},
    {1124, "Source1 * Gray( Source3) + source2 * (1 - Gray(source3))"},
    {1125, "Lighter((Source1 , Source2)"},
    {1126, "Darker((Source1 , Source2)"},
    {1127, "Source1 * Amount% + Color * (1 - Amount%)"},
    {10020, "Calculating Mask..."},
};

// The two pages' controls (the channel page, the compute page).
constexpr int CHANNEL_IDS[] = {2145, 1128, 1129, 1130, 1131, 2138, 2139, 2140, 2141, 2142,
                               2146, 2147, 2148, 2149, 2150};
// SelectPage shifts these lists sideways as blocks. A control added to one of the pages has to be
// listed too, or it stays in place when the page changes. An id without a control does no harm,
// since moveGroup skips it.
constexpr int COMPUTE_IDS[] = {1345, 1346, 1134, 1137, 1252, 2143, 1288, 1167, 1204, 1166, 1168, 1170,
                               1198, 2144, 2151, 2152, 2153, 2154, 2155, 2156, 2157, 2158, 2159, 2160, 2161, 2162};
// Serves both as the dialog's width and as the distance a page is parked to the right. The
// template and SelectPage have to use the same value, or a page would not come back to its place.
constexpr int WIDTH_UNITS = 260;
// The picture on button 1252: two source squares feeding a result square.
constexpr int COMPUTE_BITMAP = 6330;

// The outlines are one pixel wider than the given size: the result square starts at x = 30 with
// width 9 and so ends at x = 39, the last column of the 40 pixel bitmap. Any further shift to the
// right would cut it off.
QPixmap drawComputeBitmap() {
    QPixmap pixmap(40, 16);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(1, 3, 9, 9);
    painter.setBrush(QColor(128, 128, 128));
    painter.drawRect(13, 3, 9, 9);
    painter.drawLine(24, 7, 29, 7);
    painter.drawLine(27, 5, 29, 7);
    painter.drawLine(27, 9, 29, 7);
    painter.setBrush(QColor(64, 64, 64));
    painter.drawRect(30, 3, 9, 9);
    return pixmap;
}
constexpr int HEIGHT_UNITS = 330;

// Built at the first call and shared by later ones. Controls with id -1 are plain captions which
// no code looks up; the others are found again by their id, so an id changed here must change in
// the page lists and handlers as well.
const platform::ui::DialogTemplate& maskTemplate() {
    using platform::ui::Sunken;
    // A channel control at w + 8 = 268 units lies outside the 260 unit dialog and is out of sight
    // until SelectPage moves it left to 8. The compute page is laid out at its visible place.
    const int w = WIDTH_UNITS;  // the channel page starts a dialog's width to the right
    static const platform::ui::DialogTemplate t{
        D::TEMPLATE_ID,
        "Operation Mask",
        WIDTH_UNITS,
        HEIGHT_UNITS,
        {
            {D::ID_TAB, ControlKind::Frame, "Tab1", {4, 2, 252, 14}, 0},
            // The channel page.
            {2145, ControlKind::Text, "Combine Colors", {w + 8, 20, 100, 8}, 0},
            {2138, ControlKind::Text, "", {w + 8, 20, 1, 1}, platform::ui::Hidden},
            {1128, ControlKind::Frame, "", {w + 8, 32, 50, 40}, Sunken},
            {1129, ControlKind::Frame, "", {w + 70, 32, 50, 40}, Sunken},
            {1130, ControlKind::Frame, "", {w + 132, 32, 50, 40}, Sunken},
            {1131, ControlKind::Frame, "", {w + 194, 32, 50, 40}, Sunken},
            {2139, ControlKind::Text, "Red", {w + 8, 74, 50, 8}, platform::ui::AlignCenter},
            {2140, ControlKind::Text, "Green", {w + 70, 74, 50, 8}, platform::ui::AlignCenter},
            {2141, ControlKind::Text, "Blue", {w + 132, 74, 50, 8}, platform::ui::AlignCenter},
            {2142, ControlKind::Text, "Black", {w + 194, 74, 50, 8}, platform::ui::AlignCenter},
            // The compute page.
            {2155, ControlKind::Text, "Source1", {8, 20, 50, 8}, platform::ui::AlignCenter},
            {2162, ControlKind::Text, "Source2", {70, 20, 50, 8}, platform::ui::AlignCenter},
            {2156, ControlKind::Text, "Source3", {132, 20, 50, 8}, platform::ui::AlignCenter},
            {1345, ControlKind::Frame, "", {8, 30, 50, 40}, Sunken},
            {1346, ControlKind::Frame, "", {70, 30, 50, 40}, Sunken},
            {1134, ControlKind::Frame, "", {132, 30, 50, 40}, Sunken},
            {2157, ControlKind::Text, "Compute:", {190, 20, 60, 8}, 0},
            {2143, ControlKind::ComboBox, "", {190, 30, 64, 120}, 0},
            {2144, ControlKind::Text, "", {8, 74, 246, 8}, platform::ui::NoWrap},
            {2158, ControlKind::Text, "Scale", {8, 88, 26, 8}, 0},
            {1288, ControlKind::Edit, "", {34, 86, 24, 12}, 0},
            {1166, ControlKind::Text, "", {58, 86, 9, 12}, 0},
            {2159, ControlKind::Text, "Shift", {74, 88, 24, 8}, 0},
            {1167, ControlKind::Edit, "", {98, 86, 24, 12}, 0},
            {1168, ControlKind::Text, "", {122, 86, 9, 12}, 0},
            {2160, ControlKind::Text, "Amount", {138, 88, 30, 8}, 0},
            {1204, ControlKind::Edit, "", {168, 86, 24, 12}, 0},
            {1170, ControlKind::Text, "", {192, 86, 9, 12}, 0},
            {2161, ControlKind::Text, "Color:", {206, 88, 24, 8}, 0},
            {1198, ControlKind::Frame, "", {230, 86, 20, 12}, Sunken},
            {1252, ControlKind::PushButton, "", {206, 102, 48, 12}, platform::ui::BitmapButton},
            // The result row and its drop targets.
            {-1, ControlKind::Text, "Result", {8, 108, 50, 8}, platform::ui::AlignCenter},
            {-1, ControlKind::Text, "Show", {64, 108, 40, 8}, platform::ui::AlignCenter},
            {-1, ControlKind::Text, "Paste", {108, 108, 40, 8}, platform::ui::AlignCenter},
            {-1, ControlKind::Text, "Add", {152, 108, 40, 8}, platform::ui::AlignCenter},
            {D::ID_RESULT, ControlKind::Frame, "", {8, 118, 50, 36}, Sunken},
            {2163, ControlKind::Frame, "Show", {64, 118, 40, 36}, Sunken},
            {1000, ControlKind::Frame, "Paste", {108, 118, 40, 36}, Sunken},
            {1249, ControlKind::Frame, "Add", {152, 118, 40, 36}, Sunken},
            {D::ID_MASK_TOGGLE, ControlKind::PushButton, "&Mask", {198, 118, 56, 11}, 0},
            {D::ID_SECOND_TOGGLE, ControlKind::PushButton, "&Brush", {198, 131, 56, 11}, 0},
            {D::ID_MORE, ControlKind::PushButton, "&Library", {198, 144, 56, 11}, 0},
            // The library panel.
            {-1, ControlKind::Text, "Operation Mask Library:", {8, 164, 100, 8}, 0},
            {D::ID_LIBRARY, ControlKind::ComboBox, "", {8, 174, 120, 100}, 0},
            {1245, ControlKind::PushButton, "&Remove", {132, 174, 40, 13}, 0},
            {1253, ControlKind::PushButton, "&Add", {176, 174, 40, 13}, 0},
            {D::ID_PANEL_TOGGLE, ControlKind::PushButton, "&Compute", {220, 174, 34, 13}, 0},
            {D::ID_STRIP, ControlKind::Frame, "", {8, 192, 246, 70}, Sunken},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Close", {204, 312, 50, 14}, 0},
        },
    };
    return t;
}

// Joined to data_dir without a separator between them, so data_dir has to end with one.
constexpr const char* MASK_LIBRARY_FOLDER = "Mask Library/";

// Gives the fallback when the widget is no line edit, or its text is empty or not a whole number.
// The value is not limited here: "5000" comes back as 5000 and the caller clamps it.
int intOfEdit(const QWidget* widget, int fallback) {
    auto* edit = dynamic_cast<const QLineEdit*>(widget);
    bool ok = false;
    const int value = edit ? edit->text().toInt(&ok) : 0;
    return ok ? value : fallback;
}

}  // namespace

// The columns are shift, scale, amount, source2 and source3. The row is the formula's index in the
// combo. OnFormulaChanged enables and shows controls by it, and Compute takes from it which
// sources must be filled. The colour of formula 9 has no column; that formula is tested by its
// number.
const std::array<COpMaskDlg::FormulaFields, COpMaskDlg::FORMULAS> COpMaskDlg::FORMULA_FIELDS = {{
    {false, true, false, true, false},    // 0 (Source1 + Source2) * Scale%
    {false, true, false, true, false},    // 1 (Source1 - Source2) * Scale%
    {false, false, true, true, false},    // 2 blend by Amount
    {true, false, false, false, false},   // 3 Source1 + Shift
    {false, false, false, true, false},   // 4 multiply
    {false, false, false, true, false},   // 5 difference
    {false, false, false, true, true},    // 6 composite through Source3
    {false, false, false, true, false},   // 7 lighter
    {false, false, false, true, false},   // 8 darker
    {false, false, true, false, false},   // 9 Source1 and the colour by Amount
}};

// ----- The panel

COpMaskLibPanel::COpMaskLibPanel(COpMaskDlg* dialog) : dialog_(dialog) {}

// The listener role is given up only while this panel still holds it, so a panel that registered
// later keeps its place. The library is then closed, and a failure of that close is cleared on the
// spot instead of being left in the status for whatever runs next.
COpMaskLibPanel::~COpMaskLibPanel() {
    if (listening_ && theSession && theSession->viewChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK) == this)
        theSession->setChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK, nullptr);
    if (library_ && library_->isOpen()) {
        library_->close(FALSE);
        if (statusFailed()) clearError();
    }
}

// Empty without a session or a data directory; directory() takes that as a reason to return null.
std::string COpMaskLibPanel::folder() {
    if (!theSession || theSession->data_dir.empty()) return {};
    return theSession->data_dir + MASK_LIBRARY_FOLDER;
}

// Created at the first call that finds a folder, together with the folder on disk, and kept from
// then on. A null result is not remembered, so a call made before the session exists does not
// spoil later ones.
TEXTURE_LIB_DIRECTORY* COpMaskLibPanel::directory() {
    if (directory_) return directory_.get();
    const std::string path = folder();
    if (path.empty()) return nullptr;
    platform::makeDirectories(path, nullptr);
    const VL_PATH folder_path(path.c_str());
    directory_ = std::make_unique<TEXTURE_LIB_DIRECTORY>(&folder_path);
    return directory_.get();
}

std::string COpMaskLibPanel::libraryName() const { return app::dialogs::libraries::textureLibraryName(library_); }

// Brings the combo in line with the libraries on disk and then settles which one is open: the
// present one if it is still listed, else the first in the list, else none. Also used for change
// notices, so it must cope with an open library that has disappeared.
void COpMaskLibPanel::FillLibraries() {
    auto* combo = dialog_ ? dialog_->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY) : nullptr;
    if (!combo) return;
    const std::string keep = libraryName();
    std::vector<std::string> names;
    app::dialogs::libraries::forEachTextureLibrary(directory(), [&](TEXTURE_LIBRARY* library) {
        names.push_back(app::dialogs::libraries::textureLibraryName(library));
        return true;
    });
    const bool kept = !keep.empty() && std::find(names.begin(), names.end(), keep) != names.end();
    {
        // Refilling and selecting are not choices of the user; with the signals blocked they do
        // not start an OpenLibrary of their own while the list is half built.
        const QSignalBlocker quiet(combo);
        // The counts are compared first, which keeps the index into names within range in the
        // loop. The combo is rebuilt only if a name or the order differs.
        bool same = combo->count() == static_cast<int>(names.size());
        for (int i = 0; same && i < combo->count(); ++i)
            same = combo->itemText(i).toStdString() == names[static_cast<std::size_t>(i)];
        if (!same) {
            combo->clear();
            for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
        }
        const int at = kept ? combo->findText(QString::fromStdString(keep)) : 0;
        combo->setCurrentIndex(at < 0 ? 0 : at);
    }
    // The open library is still there, so neither it nor the strip is touched. NoteChange relies
    // on this and compares the members itself.
    if (kept) return;
    if (!names.empty()) {
        // OpenLibrary also closes the library that was open before, so nothing is closed here.
        OpenLibrary(names.front());
        return;
    }
    // The open library's file went with the rest.
    if (library_ && library_->isOpen()) {
        library_->close(FALSE);
        // The pointer is dropped before the failure check, so that a command ended by that check
        // does not leave the panel pointing at the closed library.
        library_ = nullptr;
        endCommandIfEngineFailed();
    }
    library_ = nullptr;
    ShowLibrary();
}

// Finds the library by its name; the walk stops when the callback returns false. An unknown name
// changes nothing. Asking for the library that is already open neither closes nor reopens it, but
// does fill the strip again.
void COpMaskLibPanel::OpenLibrary(const std::string& name) {
    TEXTURE_LIBRARY* wanted = nullptr;
    app::dialogs::libraries::forEachTextureLibrary(directory(), [&](TEXTURE_LIBRARY* library) {
        if (app::dialogs::libraries::textureLibraryName(library) != name) return true;
        wanted = library;
        return false;
    });
    if (!wanted) return;
    // The previous library is closed before the new one takes its place in library_, since this
    // pointer is the panel's only record of which library it has to close.
    if (library_ && library_ != wanted && library_->isOpen()) {
        library_->close(FALSE);
        endCommandIfEngineFailed();
    }
    library_ = wanted;
    if (!library_->isOpen()) library_->open(FALSE);
    endCommandIfEngineFailed();
    ShowLibrary();
}

// Rebuilds the strip from the open library; without a library the strip stays empty. The cells are
// added in the order of members(), and shown_ records that order for the comparison in NoteChange.
void COpMaskLibPanel::ShowLibrary() {
    app::controls::CThumbnailStrip* strip = dialog_ ? dialog_->strip() : nullptr;
    if (!strip) return;
    strip->RemoveAll();
    // Cleared at the start and filled at the very end. If a picture fails on the way, shown_ stays
    // empty, and the next change notice for a library with members sees a difference and fills the
    // strip again.
    shown_.clear();
    if (!library_) return;
    std::vector<TEXTURE*> textures = members();
    endCommandIfEngineFailed();
    for (TEXTURE* texture : textures) strip->AddPicture(texture->viewPixStore(), texture->viewName(), 0, -1, true, 0);
    endCommandIfEngineFailed();
    shown_ = std::move(textures);
}

// Gives the textures in list order and passes over members of another type. On failure the result
// is empty and the status is left standing, so callers check it with endCommandIfEngineFailed.
std::vector<TEXTURE*> COpMaskLibPanel::members() const {
    std::vector<TEXTURE*> textures;
    PERS_LINKED_LIST* list = nullptr;
    if (library_) library_->viewElements(&list);
    if (!list || statusFailed()) return textures;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found)) {
        if (auto* texture = dynamic_cast<TEXTURE*>(member)) textures.push_back(texture);
    }
    return textures;
}

// Walks the list from its start for each call, so the position holds only as long as the list is
// unchanged. A negative index, one past the end, or a member that is no texture gives null.
TEXTURE* COpMaskLibPanel::memberAt(int index) const {
    if (!library_ || index < 0) return nullptr;
    PERS_LINKED_LIST* list = nullptr;
    library_->viewElements(&list);
    if (!list) return nullptr;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    int at = 0;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found), ++at)
        if (at == index) return dynamic_cast<TEXTURE*>(member);
    return nullptr;
}

// Copies the clip's pixels into the open library under a free name and adds a cell for them to the
// strip. Does nothing without a library or without pixels. The clip stays the caller's.
void COpMaskLibPanel::AddMask(IMAGE_CLIP* clip) {
    ENGINE_ROUTINE;
    PIX_STORE* store = clip ? clip->viewPixStore() : nullptr;
    if (!library_ || !store) return;
    std::string name;
    // Takes the lowest free number: with "Mask 1" and "Mask 3" present the new one becomes "Mask
    // 2". The name is looked up in the library itself, so gaps left by removed masks are filled.
    for (int n = 1;; ++n) {
        name = "Mask " + std::to_string(n);
        TEXTURE* same = nullptr;
        library_->findTexture(name.c_str(), &same);
        endCommandIfEngineFailed();
        if (!same) break;
    }
    store->open(TRUE);
    endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    TEXTURE* texture = nullptr;
    library_->addTexture(store, box, name.c_str(), &texture);
    if (!statusFailed()) library_->commit();
    // The outcome is noted before the close, because the store has to be closed after a failed add
    // too, and the close can set a status of its own. When the add went well, a failure of the
    // close goes on to the check below.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed && statusFailed()) clearError();
    endCommandIfEngineFailed();
    // The cell and the entry in shown_ are added together. When the library lists the new mask
    // last, the next change notice finds both lists equal and leaves the strip alone.
    if (texture && dialog_ && dialog_->strip()) {
        dialog_->strip()->AddPicture(texture->viewPixStore(), texture->viewName(), 0, -1, true, 0);
        shown_.push_back(texture);
    }
}

// Reads the current picture as colour, turns it into a grey and alpha clip over the same box and
// hands that clip to the caller. Null means there is no picture, no store or an empty box.
std::unique_ptr<IMAGE_CLIP> COpMaskLibPanel::PictureClip() {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    PIX_STORE* store = picture ? picture->viewCurrentStore() : nullptr;
    if (!store) return nullptr;
    // The picture's grey, (30 R + 59 G + 11 B) / 100 as formula 9 reads a
    // colour, opaque.
    store->open(TRUE);
    endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    // One factor is widened before the multiplication, so the product of a large picture is not
    // formed in int. An empty box counts as zero pixels and skips the read.
    const std::size_t count = box.isEmpty() ? 0 : static_cast<std::size_t>(box.viewWidth()) * box.viewHeight();
    std::vector<std::uint8_t> argb(count * 4);
    if (count) store->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(argb.data()), TRUE);
    const bool read_failed = statusFailed();
    if (read_failed) openLevel();
    store->close(TRUE);
    if (read_failed && statusFailed()) clearError();
    endCommandIfEngineFailed();
    if (!count) return nullptr;
    std::vector<std::uint8_t> pixels(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The buffer holds A, R, G, B for each pixel, so colour starts at p[1]. For 200, 100, 50
        // the sum is 6000 + 5900 + 550 = 12450, which gives grey 124, rounded down. White gives
        // 25500 / 100 = 255, so the result fits a byte.
        const std::uint8_t* p = &argb[4 * i];
        pixels[2 * i] = 255;
        pixels[2 * i + 1] = static_cast<std::uint8_t>((30 * p[1] + 59 * p[2] + 11 * p[3]) / 100);
    }
    OP_RASTER_MGR* mgr = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&mgr);
    auto clip = std::make_unique<IMAGE_CLIP>();
    // The box names its last row and column as inside, while the clip is created from outer edges.
    // Adding almost one to right and bottom makes the clip cover those last pixels too.
    clip->create(static_cast<float>(box.top), static_cast<float>(box.left), static_cast<float>(box.right) + 0.9999999f,
                 static_cast<float>(box.bottom) + 0.9999999f, GRAYA8, mgr);
    PIX_STORE* target = statusFailed() ? nullptr : clip->viewPixStore();
    if (target) {
        target->open(FALSE);
        if (!statusFailed()) target->putPixelBuffer(GRAYA8, box, reinterpret_cast<char*>(pixels.data()), FALSE);
        // The pixels are committed only if they were written without failure, and the store is
        // closed on both roads. The failure is noted first because the close can change the
        // status.
        if (!statusFailed()) target->commit();
        const bool failed = statusFailed();
        if (failed) openLevel();
        target->close(FALSE);
        if (failed && statusFailed()) clearError();
    }
    endCommandIfEngineFailed();
    return clip;
}

// Deletes the selected run of cells from the library, writes the library once and fills the strip
// anew. Without a selection nothing is written.
void COpMaskLibPanel::RemoveSelected() {
    app::controls::CThumbnailStrip* strip = dialog_ ? dialog_->strip() : nullptr;
    int first = -1, last = -1;
    if (!strip || !library_ || !strip->GetSelectedRange(&first, &last) || first < 0) return;
    // The textures are collected before the first is removed. Removing shifts the positions
    // memberAt counts by: with cells 1 to 3 selected, taking out 1 at once would turn the old 2
    // into the new 1, and it would be missed.
    std::vector<TEXTURE*> going;
    for (int i = first; i <= last; ++i)
        if (TEXTURE* texture = memberAt(i)) going.push_back(texture);
    for (TEXTURE* texture : going) {
        library_->removeTexture(texture);
        endCommandIfEngineFailed();
    }
    library_->commit();
    endCommandIfEngineFailed();
    ShowLibrary();
}

// Copies the first mask of the selection into the result slot. The copy is a clip of its own, so
// removing the mask from the library later does not empty the slot.
void COpMaskLibPanel::TakeSelected() {
    TEXTURE* texture = viewCurrentMask(nullptr);
    PIX_STORE* store = texture ? texture->viewPixStore() : nullptr;
    if (!store || !dialog_) return;
    OP_RASTER_MGR* mgr = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&mgr);
    store->open(TRUE);
    endCommandIfEngineFailed();
    auto clip = std::make_unique<IMAGE_CLIP>();
    clip->createFromStore(store, mgr, 0, -1);
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed && statusFailed()) clearError();
    endCommandIfEngineFailed();
    // The failure check comes before release: until then the clip belongs to this function and is
    // freed if the command ends there. setSlotClip takes it over.
    dialog_->setSlotClip(0, clip.release());
}

// FillLibraries has already filled the strip if it went over to another library. Only when the
// same one is still open are its members compared with shown_, by pointer and order, so an
// unrelated change does not rebuild the strip and lose the selection.
void COpMaskLibPanel::NoteChange() {
    const TEXTURE_LIBRARY* before = library_;
    FillLibraries();
    if (library_ == before && library_) {
        const std::vector<TEXTURE*> now = members();
        endCommandIfEngineFailed();
        if (now != shown_) ShowLibrary();
    }
}

// Registers once. Without a session nothing is marked, so a later call can still register. The
// flag tells the destructor that there is a role to give back.
void COpMaskLibPanel::Listen() {
    if (listening_ || !theSession) return;
    theSession->setChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK, this);
    listening_ = true;
}

void COpMaskLibPanel::noteChange(CHANGE_CODE) {
    // Shown here: a broadcast goes on to its caller untouched.
    platform::ui::runAbsorbingUserException([this] { NoteChange(); });
}

// Asks for a name, creates the library and makes it the open one. A cancelled name dialog changes
// nothing, and a failed creation is checked before the name gets into the combo.
void COpMaskLibPanel::NewLibrary() {
    const int kind = m_nMode == 0 ? 0 : m_nMode == 1 ? 2 : 255;
    CNameDlg name(kind, nullptr, dialog_);
    if (name.DoModal() != platform::ui::ID_OK) return;
    auto* combo = dialog_ ? dialog_->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY) : nullptr;
    TEXTURE_LIB_DIRECTORY* dir = directory();
    if (!combo || !dir) return;
    TEXTURE_LIBRARY* made = nullptr;
    dir->createTextureLib(name.name().c_str(), &made);
    endCommandIfEngineFailed();
    const QString text = QString::fromStdString(name.name());
    {
        // With the signals blocked, selecting the new entry does not open the library, which is
        // why OpenLibrary is called explicitly afterwards.
        const QSignalBlocker quiet(combo);
        combo->addItem(text);
        combo->setCurrentIndex(combo->findText(text));
    }
    OpenLibrary(name.name());
}

// The current mask is the first one of the selected run. The index is set to -1 at the start, so
// it is valid for the caller on every early return and changes only when a texture was found.
TEXTURE* COpMaskLibPanel::viewCurrentMask(int* index) {
    if (index) *index = -1;
    app::controls::CThumbnailStrip* strip = dialog_ ? dialog_->strip() : nullptr;
    int first = -1, last = -1;
    if (!strip || !library_ || !strip->GetSelectedRange(&first, &last) || first < 0) return nullptr;
    TEXTURE* texture = memberAt(first);
    if (texture && index) *index = first;
    return texture;
}

// Makes a picture from the clip and opens it in a window of its own. The clip is only read and
// stays with its owner.
void COpMaskLibPanel::ShowMaskAsPicture(IMAGE_CLIP* clip) {
    if (!clip || !theSession) return;
    // The display closes on every road, a shown failure included.
    struct DisplayScope {
        DisplayScope() {
            const char* title = platform::ui::findString(10020);
            theSession->beginProgressDisplay(1, title ? title : "");
        }
        ~DisplayScope() {
            if (theSession) theSession->endProgressDisplay();
        }
        DisplayScope(const DisplayScope&) = delete;
        DisplayScope& operator=(const DisplayScope&) = delete;
    } display;
    theSession->progressBegin();
    theSession->progressReport(1.0f);
    PICTURE* picture = nullptr;
    clip->makePicture(&picture);
    // Ends the step before the failure check, so that progressBegin has its counterpart even if
    // making the picture failed and the command ends at the check.
    theSession->progressEnd();
    endCommandIfEngineFailed();
    // Reached with a picture only if it was made; without one there is nothing to open and the
    // failure has been dealt with above.
    if (picture) theSession->openNewBred(picture);
    endCommandIfEngineFailed();
}

// Puts the clip into the current picture as a new lens. The pixels are copied out first, then a
// rectangle and its region are made, then the lens, and last a clip operation holding the pixels.
// Until the operation is in the lens each failure has to undo exactly what exists by then.
void COpMaskLibPanel::PasteMask(IMAGE_CLIP* clip) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    PIX_STORE* store = clip ? clip->viewPixStore() : nullptr;
    if (!picture || !store) return;
    // The clip's pixels, A, R, G, B.
    store->open(TRUE);
    endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    const int w = box.viewWidth(), h = box.viewHeight();
    // A negative width or height counts as zero, so an empty box gives an empty buffer and ends
    // the paste below instead of asking for a huge allocation.
    std::vector<char> pixels(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0) * 4);
    if (!pixels.empty()) store->copyToPixelBuffer(RGBA8, box, pixels.data(), TRUE);
    const bool read_failed = statusFailed();
    if (read_failed) openLevel();
    store->close(TRUE);
    if (read_failed && statusFailed()) clearError();
    endCommandIfEngineFailed();
    if (pixels.empty()) return;
    if (theSession) theSession->progressReport(0.5f);
    // A rectangle of the clip's size centred in the visible area.
    BBOX visible;
    BRED* bred = nullptr;
    if (theSession) theSession->viewCurrentBred(&bred);
    if (bred) bred->viewVisibleBBox(visible);
    // Without a window, or with nothing visible in it, the whole picture serves as the area to
    // centre in.
    if (visible.isEmpty()) picture->viewBBox(&visible);
    const int vw = visible.viewWidth(), vh = visible.viewHeight();
    // For a visible area starting at 100 and 400 wide, a clip 100 wide gets left = 100 + 300 / 2 =
    // 250. A clip as wide as the area or wider starts at its left edge, so its beginning stays in
    // view. The same goes for the height.
    const int left = w < vw ? visible.left + (vw - w) / 2 : visible.left;
    const int top = h < vh ? visible.top + (vh - h) / 2 : visible.top;
    RECTANGLE* rectangle = RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(left + 1, top + 1));
    if (!rectangle) {
        endCommandIfEngineFailed();
        return;
    }
    // The far corner stays a sixteenth of a pixel short of the next pixel. With left = 250 and w =
    // 100 it lies at 349.9375, so the last column is 349, the same as in the box given to
    // setPixelBuffer below.
    rectangle->setCorners(FLOAT_POINT(static_cast<float>(left), static_cast<float>(top)),
                          FLOAT_POINT(static_cast<float>(left + w) - 0.0625f, static_cast<float>(top + h) - 0.0625f));
    REGION* region = statusFailed() ? nullptr : REGION::create(rectangle, "COpMaskLibPanel::PasteMask");
    if (!region) {
        // The region was not made, so nothing else refers to the rectangle and it is freed by
        // hand.
        delete rectangle;
        endCommandIfEngineFailed();
        return;
    }
    LENS* lens = nullptr;
    picture->addLens(region, &lens);
    // No lens took the region over, so region and rectangle are both still ours and are deleted
    // here. The region goes first because it was built from the rectangle.
    if (statusFailed() || !lens) {
        openLevel();
        delete region;
        delete rectangle;
        clearError();
        openLevel();
        endCommandIfEngineFailed();
        return;
    }
    if (theSession) theSession->progressReport(0.6f);
    // The clip operation holding the pixels.
    auto op = std::make_unique<CLIP_OP>();
    op->setLinksOwned(TRUE);
    OP_RASTER_MGR* mgr = nullptr;
    picture->viewOpRasterMgr(&mgr);
    FILL_INTERP interp;
    // The box is given as top, left, right and bottom with the last pixel inside. It must describe
    // exactly w by h pixels, since the buffer was sized as w * h * 4 bytes.
    op->setPixelBuffer(mgr, pixels.data(), BBOX(top, left, left + w - 1, top + h - 1), RGBA8, 1.0f, rectangle,
                       &interp, 0, 0);
    if (!statusFailed() && theSession) op->setColor(theSession->viewForegroundColor());
    if (!statusFailed()) lens->viewOpList()->addAtEnd(op.get());
    // The lens is already in the picture by now. It is taken out of the picture first and then
    // deleted with its region, so the picture does not keep a pointer to a deleted lens. The
    // operation is freed by its unique_ptr.
    if (statusFailed()) {
        openLevel();
        picture->removeLens(lens);
        clearError();
        deleteLensWithRegion(lens);
        openLevel();
        endCommandIfEngineFailed();
        return;
    }
    // Given up only after the list has accepted the operation; releasing it earlier would leak it
    // on the failure road above.
    op.release();
    if (theSession) theSession->progressReport(0.95f);
    // The order matters: the lens's cached results and boxes are renewed first, the rendered box
    // is then read from them, noteGraphicChange works out the areas to repaint from that box, and
    // updateArea repaints those.
    lens->invalidateOps();
    lens->updateBoxes(picture);
    BBOX rendered, first, second;
    lens->viewRenderedBox(picture, &rendered);
    picture->noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), rendered, &first, &second, FALSE);
    picture->updateArea(&first, &second);
    endCommandIfEngineFailed();
    // Selected last, when the lens is complete and painted, so that the user can move the pasted
    // mask at once.
    picture->selectGraphic(lens, TRUE);
    endCommandIfEngineFailed();
    if (theSession) theSession->progressReport(1.0f);
}

void COpMaskLibPanel::ReleaseStore(PIX_STORE* store) { delete store; }

// ----- The dialog

COpMaskDlg::COpMaskDlg(QWidget* parent)
    : platform::ui::Dialog(maskTemplate(), parent), panel_(std::make_unique<COpMaskLibPanel>(this)) {
    // The strings must be registered before the combo is filled below, because its entries are
    // looked up in the string table.
    platform::ui::addStrings(OP_MASK_STRINGS);
    // Registered only if no bitmap answers to the number yet, so opening the dialog again does not
    // register it twice.
    if (platform::ui::loadBitmap(COMPUTE_BITMAP).isNull()) platform::ui::registerBitmap(COMPUTE_BITMAP, drawComputeBitmap);
    CVLEdit::installStrings();
    if (auto* combo = controlAs<QComboBox>(ID_FORMULA)) {
        for (int i = 0; i < FORMULAS; ++i) {
            const char* text = platform::ui::findString(STR_FIRST_FORMULA + i);
            combo->addItem(QString::fromUtf8(text ? text : ""));
        }
    }
    // These four keep an on or off state which other code reads later: OnMore for the panel's
    // height and GetMaskForOperation for the mask and the second button. An ordinary push button
    // would report unchecked each time.
    for (int id : {ID_MASK_TOGGLE, ID_SECOND_TOGGLE, ID_MORE, ID_PANEL_TOGGLE}) {
        if (QPushButton* button = toggle(id)) button->setCheckable(true);
    }
}

// The test matters after message 1178: that clears the pointer and deletes later, so a new dialog
// may already be registered when this one goes, and it must not be forgotten.
COpMaskDlg::~COpMaskDlg() {
    if (theDialog() == this) theDialog() = nullptr;
}

COpMaskDlg* COpMaskDlg::instance() { return theDialog(); }

// A second call brings the existing dialog to the front; its parent argument is then ignored.
COpMaskDlg* COpMaskDlg::open(QWidget* parent) {
    if (!theDialog()) theDialog() = new COpMaskDlg(parent);
    theDialog()->showModeless();
    theDialog()->raise();
    return theDialog();
}

QPushButton* COpMaskDlg::toggle(int id) const { return controlAs<QPushButton>(id); }

// Builds what the template cannot describe: the tab bar, spin buttons, thumbnails, drop targets
// and swatch. It then connects the handlers, fills the library list and shows the first page. The
// tab bar doubles as the mark that this has been done, so a repeated call changes nothing.
bool COpMaskDlg::initDialog() {
    if (tab_) return true;
    // The tab bar in the template's place.
    if (QWidget* place = control(ID_TAB)) {
        tab_ = new QTabBar(this);
        tab_->setGeometry(place->geometry());
        tab_->addTab(QStringLiteral("Combine Colors"));
        tab_->addTab(QStringLiteral("Compute"));
        place->hide();
        // The placeholder gives up its id before the tab bar takes it, so a lookup of ID_TAB finds
        // the bar and not the hidden frame.
        platform::ui::setControlId(place, 0);
        platform::ui::setControlId(tab_, ID_TAB);
        tab_->show();
        // Connected after the tabs were added. A QTabBar reports a change of current tab when it
        // gets its first one, and SelectPage must not run before the controls exist.
        QObject::connect(tab_, &QTabBar::currentChanged, this, [this](int index) { SelectPage(index); });
    }
    // Scale 50..1000 % (100), Shift 0..255 (0), Amount 0..100 % (50).
    struct Field {
        int edit, spin, low, high, start;
    };
    // The range limits the arrows. Text can still be typed into the edits, so Compute clamps the
    // three values again; both places have to agree on the limits.
    for (const Field& f : {Field{ID_SCALE, ID_SCALE_SPIN, 50, 1000, 100}, Field{ID_SHIFT, ID_SHIFT_SPIN, 0, 255, 0},
                           Field{ID_AMOUNT, ID_AMOUNT_SPIN, 0, 100, 50}}) {
        auto* spin = new CNotifySpinButton(this);
        if (!spin->Create(static_cast<unsigned>(f.spin), this)) continue;
        spin->SetBuddy(controlAs<QLineEdit>(f.edit));
        spin->SetRange(f.low, f.high);
        spin->SetPos(f.start);
    }
    strip_ = std::make_unique<app::controls::CThumbnailStrip>();
    strip_->Attach(ID_STRIP, this, 4, 0, true, false, true, false, 0);
    // The slots' thumbnails (drag sources and targets) and the three drop
    // targets; a drop tells the dialog through the control notice.
    static constexpr int SLOT_IDS[8] = {ID_RESULT, 1128, 1129, 1130, 1131, ID_SOURCE_1, ID_SOURCE_2, ID_SOURCE_3};
    // The position in thumbs_ is the slot number, so SLOT_IDS has to keep the order of slotOf. The
    // result at 0 gets false for the last argument, and DropOnSlot refuses it as a target as well.
    for (std::size_t i = 0; i < thumbs_.size(); ++i) {
        thumbs_[i] = std::make_unique<app::controls::CPictureThumbStatic>();
        thumbs_[i]->Attach(SLOT_IDS[i], this, true, i != 0);
    }
    // The targets keep their own painting (their names) until a drag is over.
    static constexpr int TARGET_IDS[3] = {2163, 1000, 1249};
    // dropTarget finds a target by its position in this list, so both have to keep the same order.
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        auto target = std::make_unique<app::controls::CDropBitmapStatic>();
        target->Create(TARGET_IDS[i], this, true);
        targets_[i] = std::move(target);
    }
    // Menu 6340 on the library combo and the strip: New Operation Mask
    // Library (command 33800).
    for (int id : {ID_LIBRARY, ID_STRIP}) {
        QWidget* widget = control(id);
        if (!widget) continue;
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(widget, &QWidget::customContextMenuRequested, this, [this, widget](const QPoint& at) {
            QMenu menu(this);
            QAction* made = menu.addAction(QStringLiteral("New Operation Mask &Library"));
            // exec returns null when the menu is dismissed, which is not equal to the action, so a
            // library is made only if the entry was chosen.
            if (menu.exec(widget->mapToGlobal(at)) == made)
                platform::ui::runAbsorbingUserException([this] { panel_->NewLibrary(); });
        });
    }
    // The second value is a pointer to the notice. The two ids are copied out of it before the
    // drop is handled, and a failure inside the handler ends here instead of passing through the
    // message call.
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice) {
            const int target = notice->targetId, source = notice->payload.controlId;
            platform::ui::runAbsorbingUserException([&] { DropOnSlot(target, source); });
        }
        return std::intptr_t{0};
    });
    swatch_ = std::make_unique<CColorSwatch>();
    if (swatch_->Attach(this, ID_SWATCH, false, false)) {
        // Presses on the swatch are caught by eventFilter, which opens the colour choice. setColor
        // then hands over the colour held so far, which a call before this point could store but
        // not show.
        swatch_->installEventFilter(this);
        setColor(color_);
    }
    if (auto* combo = controlAs<QComboBox>(ID_FORMULA)) {
        // Selected before the connection is made, so it does not run the handler; SelectPage at
        // the end calls OnFormulaChanged once everything is in place.
        combo->setCurrentIndex(formula_);
        QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnFormulaChanged(); });
    }
    onCommand(ID_MORE, [this] { OnMore(); });
    onCommand(ID_PANEL_TOGGLE, [this] { Compute(); });
    onCommand(1245, [] { FrameMessage(MSG_FIRST, 0, 0); });
    // Sent without a clip, which leaves the choice to message 1174: the shown result, or else the
    // current picture.
    onCommand(1253, [] { FrameMessage(MSG_FIRST + 1, 0, 0); });
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY, [this] {
        if (auto* combo = controlAs<QComboBox>(ID_LIBRARY)) panel_->OpenLibrary(combo->currentText().toStdString());
    });
    onMessage(app::controls::STRIP_SELECTED, [](std::intptr_t first, std::intptr_t last) {
        return FrameMessage(MSG_FIRST + 2, first, last);
    });
    // A slot dragged onto the strip is added to the library. The answer is 0 if the source is no
    // slot or the slot is empty, and stays 0 if the adding fails, since it is set only from the
    // message's result.
    onMessage(app::controls::STRIP_DROPPED, [this](std::intptr_t first, std::intptr_t) {
        const auto* payload = reinterpret_cast<const platform::ui::ControlDragPayload*>(first);
        const int slot = payload ? slotOf(payload->controlId) : -1;
        if (slot < 0) return std::intptr_t{0};
        IMAGE_CLIP* clip = slot == 0 ? shownResult() : slotClip(slot);
        if (!clip) return std::intptr_t{0};
        std::intptr_t answer = 0;
        platform::ui::runAbsorbingUserException(
            [&] { answer = FrameMessage(MSG_FIRST + 1, reinterpret_cast<std::intptr_t>(clip), 0); });
        return answer;
    });
    // A failure to read the libraries is absorbed, so the dialog still opens for combining and
    // computing. Listening starts after this first fill, so changes noticed later are compared
    // with a list that exists.
    platform::ui::runAbsorbingUserException([this] { panel_->FillLibraries(); });
    panel_->Listen();
    SelectPage(0);
    return true;
}

void COpMaskDlg::closeEvent(QCloseEvent* event) {
    platform::ui::Dialog::closeEvent(event);
}

// A press on the swatch is swallowed even when the swatch is disabled, so it does not reach the
// control's own handling. Other events go on to the base class.
bool COpMaskDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && swatch_ && watched == swatch_.get()) {
        if (swatch_->isEnabled()) {
            platform::ui::runAbsorbingUserException([this] {
                // A null result means no colour was picked, and the old one stays.
                if (COLOR* picked = swatch_->PickColor(nullptr, nullptr)) setColor(picked->viewRGBValue());
            });
        }
        return true;
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

// Red is in the lowest byte and blue in the third; the top byte is dropped. 0x336699 is red 153,
// green 102 and blue 51, which become 0.6, 0.4 and 0.2. The value is stored even without a swatch,
// so Compute can use it.
void COpMaskDlg::setColor(std::uint32_t rgb) {
    color_ = rgb & 0xFFFFFFu;
    if (!swatch_) return;
    RGB_COLOR colour;
    colour.setRGB(static_cast<float>(color_ & 0xFF) / 255.0f, static_cast<float>((color_ >> 8) & 0xFF) / 255.0f,
                  static_cast<float>((color_ >> 16) & 0xFF) / 255.0f);
    swatch_->SetColor(&colour);
}

// Uses the weights of PictureClip on a colour with red in the low byte. 0x336699 gives 4590 + 6018
// + 561 = 11169, so grey 111. The weights add up to 100, which keeps the result within 0 to 255.
int COpMaskDlg::greyOf(std::uint32_t rgb) {
    const int r = static_cast<int>(rgb & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
              b = static_cast<int>((rgb >> 16) & 0xFF);
    return (30 * r + 59 * g + 11 * b) / 100;
}

// Moves relative to the present place, so each move must later be undone by one of the same size;
// calling it twice in the same direction would carry the controls away.
void COpMaskDlg::moveGroup(const int* ids, std::size_t count, int dx) {
    for (std::size_t i = 0; i < count; ++i) {
        if (QWidget* widget = control(ids[i])) widget->move(widget->x() + dx, widget->y());
    }
}

// Both pages exist at once and are swapped by moving one in and the other out to the right. page_
// tells what is in place; asking for the page already shown moves nothing but still refreshes the
// labels and the formula's controls.
void COpMaskDlg::SelectPage(int page) {
    const int dx = platform::ui::unitsToPixelsX(WIDTH_UNITS);
    // With page_ at -1 the controls stand as the template put them: the channel page outside, the
    // compute page inside. The first call therefore needs the same moves as a change from page 1.
    // Page 1 is accepted only from page 0, which is why initDialog asks for page 0 first.
    if (page == 0 && page_ != 0) {
        moveGroup(CHANNEL_IDS, std::size(CHANNEL_IDS), -dx);
        if (page_ == 1 || page_ == -1) moveGroup(COMPUTE_IDS, std::size(COMPUTE_IDS), dx);
        page_ = 0;
    } else if (page == 1 && page_ == 0) {
        moveGroup(CHANNEL_IDS, std::size(CHANNEL_IDS), dx);
        moveGroup(COMPUTE_IDS, std::size(COMPUTE_IDS), -dx);
        page_ = 1;
    }
    // Needed when the page is set by code and not by a click. The blocked signal keeps
    // setCurrentIndex from calling SelectPage again.
    if (tab_ && tab_->currentIndex() != page_) {
        const QSignalBlocker quiet(tab_);
        tab_->setCurrentIndex(page_);
    }
    SetColorModel(model_);
    if (QPushButton* button = controlAs<QPushButton>(1252)) {
        const QPixmap picture = platform::ui::loadBitmap(COMPUTE_BITMAP);
        button->setText(QString());
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
    }
    OnFormulaChanged();
}

// Model 12 labels the channels cyan, magenta, yellow and black; another value is stored as 1 and
// labels them red, green and blue. The fourth thumbnail and its label are visible only for 12. The
// label and channel ids have to be consecutive, since they are reached by adding to the first.
void COpMaskDlg::SetColorModel(int model) {
    model_ = model == 12 ? 12 : 1;
    const bool cmyk = model_ == 12;
    const char* names[4] = {cmyk ? "Cyan" : "Red", cmyk ? "Magenta" : "Green", cmyk ? "Yellow" : "Blue", "Black"};
    for (int i = 0; i < 4; ++i) {
        if (auto* label = controlAs<QLabel>(ID_CHANNEL_LABEL_1 + i)) label->setText(QString::fromUtf8(names[i]));
    }
    for (int id : {ID_CHANNEL_1 + 3, ID_CHANNEL_LABEL_1 + 3}) {
        if (QWidget* widget = control(id)) widget->setVisible(cmyk);
    }
}

// Matches the controls to the selected formula. Unused numbers are disabled but stay in view,
// while unused sources and the colour are hidden. Formula 3 thus leaves Shift as the only active
// number and shows only Source1.
void COpMaskDlg::OnFormulaChanged() {
    // A combo without a selection reports -1, which becomes formula 0, so the table lookup below
    // stays in range.
    if (auto* combo = controlAs<QComboBox>(ID_FORMULA)) formula_ = std::clamp(combo->currentIndex(), 0, FORMULAS - 1);
    const char* text = platform::ui::findString(STR_FIRST_FORMULA + formula_);
    if (auto* label = controlAs<QLabel>(ID_FORMULA_TEXT)) label->setText(QString::fromUtf8(text ? text : ""));
    const FormulaFields& f = FORMULA_FIELDS[static_cast<std::size_t>(formula_)];
    const auto enable = [this](int id, bool on) {
        if (QWidget* widget = control(id)) widget->setEnabled(on);
    };
    enable(ID_SHIFT, f.shift);
    enable(ID_SHIFT_SPIN, f.shift);
    enable(ID_SCALE, f.scale);
    enable(ID_SCALE_SPIN, f.scale);
    enable(ID_AMOUNT, f.amount);
    enable(ID_AMOUNT_SPIN, f.amount);
    for (int id : {ID_SOURCE_2, ID_SOURCE2_LABEL}) {
        if (QWidget* widget = control(id)) widget->setVisible(f.source2);
    }
    for (int id : {ID_SOURCE_3, ID_SOURCE3_LABEL}) {
        if (QWidget* widget = control(id)) widget->setVisible(f.source3);
    }
    for (int id : {ID_SWATCH, 2161}) {
        if (QWidget* widget = control(id)) widget->setVisible(formula_ == 9);
    }
}

// The library panel is the lower part of the dialog and is hidden by making the window shorter.
// Pressed, the button takes MORE_PIXELS off the height; released, it gives them back, so the two
// states alternate without drift.
void COpMaskDlg::OnMore() {
    QPushButton* more = toggle(ID_MORE);
    const bool down = more && more->isChecked();
    QRect box = geometry();
    box.setHeight(box.height() + (down ? -MORE_PIXELS : MORE_PIXELS));
    // The limits left by the last setFixedSize would hold the window at its old height, so they
    // are lifted before the new geometry is set and fixed again after it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(box);
    setFixedSize(box.size());
}

// Slot 0 is the result, 1 to 4 are the channels and 5 to 7 the sources. The numbering must match
// the order of SLOT_IDS; -1 means the control is no slot.
int COpMaskDlg::slotOf(int control_id) {
    switch (control_id) {
        case ID_RESULT: return 0;
        case 1128: return 1;
        case 1129: return 2;
        case 1130: return 3;
        case 1131: return 4;
        case ID_SOURCE_1: return 5;
        case ID_SOURCE_2: return 6;
        case ID_SOURCE_3: return 7;
        default: return -1;
    }
}

IMAGE_CLIP* COpMaskDlg::slotClip(int slot) const {
    return slot >= 0 && slot < 8 ? slots_[static_cast<std::size_t>(slot)].get() : nullptr;
}

// Takes ownership of the clip and frees the one it replaces; null empties the slot. A slot outside
// 0 to 7 is refused, and the clip then remains the caller's.
void COpMaskDlg::setSlotClip(int slot, IMAGE_CLIP* clip) {
    if (slot < 0 || slot >= 8) return;
    slots_[static_cast<std::size_t>(slot)].reset(clip);
    // The clip just put into slot 0 is to be seen, so it takes precedence over a combination of
    // channels made earlier.
    if (slot == 0) result_combined_ = false;
    showSlot(slot);
}

app::controls::CPictureThumbStatic* COpMaskDlg::thumb(int slot) const {
    return slot >= 0 && slot < 8 ? thumbs_[static_cast<std::size_t>(slot)].get() : nullptr;
}

// An unknown id is turned into 3, one past the last target, which the size test then answers with
// null.
app::controls::CPictureThumbStatic* COpMaskDlg::dropTarget(int id) const {
    const std::size_t at = id == 2163 ? 0 : id == 1000 ? 1 : id == 1249 ? 2 : 3;
    return at < targets_.size() ? targets_[at].get() : nullptr;
}

// The result has two sources: the combined channels in result_ and the clip in slot 0. The flag
// decides which one is shown, dragged, pasted and stored. The pointer is borrowed and ends with
// the next change of either.
IMAGE_CLIP* COpMaskDlg::shownResult() const {
    return result_combined_ && result_ ? result_.get() : slots_[0].get();
}

// Repaints the slot's thumbnail from its clip, and clears it if there is none. The store is held
// open just for SetPicture.
void COpMaskDlg::showSlot(int slot) {
    app::controls::CPictureThumbStatic* control = thumb(slot);
    if (!control) return;
    IMAGE_CLIP* clip = slot == 0 ? shownResult() : slotClip(slot);
    PIX_STORE* store = clip ? clip->viewPixStore() : nullptr;
    if (!store) {
        control->ClearPicture();
        return;
    }
    store->open(TRUE);
    endCommandIfEngineFailed();
    control->SetPicture(store, "", slot);
    store->close(TRUE);
    endCommandIfEngineFailed();
}

// Sorts a drop by its source and target: a library mask goes into the result, a slot dropped on
// Show, Paste or Add starts that action, and a slot dropped on another slot is copied there and
// the channels are combined anew.
void COpMaskDlg::DropOnSlot(int target_id, int source_id) {
    if (source_id == ID_STRIP) {
        // The selected mask into the result slot, then shown or pasted when
        // dropped on Show or Paste.
        FrameMessage(MSG_FIRST + 3, 0, 0);
        // Message 1176 has just put the selected mask into slot 0, so shownResult is that mask. If
        // no mask was selected it may be an older result, or null, in which case nothing is shown
        // or pasted.
        if ((target_id == 2163 || target_id == 1000) && shownResult())
            FrameMessage(target_id == 2163 ? MSG_FIRST + 6 : MSG_FIRST + 7,
                         reinterpret_cast<std::intptr_t>(shownResult()), 0);
        return;
    }
    if (target_id == 2163 || target_id == 1000 || target_id == 1249) {
        const int slot = slotOf(source_id);
        if (slot < 0) return;
        panel_->m_nCurrentSlot = slot;
        if (target_id == 1249) {
            // Message 1177 carries no clip; it reads the slot from here and resets it.
            waiting_slot_ = slot;
            FrameMessage(MSG_FIRST + 4, 0, 0);
        } else {
            FrameMessage(target_id == 2163 ? MSG_FIRST + 6 : MSG_FIRST + 7,
                         reinterpret_cast<std::intptr_t>(slot == 0 ? shownResult() : slotClip(slot)), 0);
        }
        return;
    }
    const int target = slotOf(target_id);
    // The result is not a target for slots, as it is made by combining, computing or taking a
    // library mask.
    if (target < 1) return;
    // A source that is no slot counts as the result slot.
    const int from = slotOf(source_id) >= 0 ? slotOf(source_id) : 0;
    IMAGE_CLIP* source = from == 0 ? shownResult() : slotClip(from);
    if (!source) return;
    OP_RASTER_MGR* mgr = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&mgr);
    auto clip = std::make_unique<IMAGE_CLIP>();
    // Channel slots 1 to 4 pass their own number; the source slots 5 to 7 are not channels and
    // pass 1. The new clip is a copy, so source and target can be changed separately afterwards.
    clip->createFromObject(source, mgr, copy_mode_, target <= 4 ? target : 1);
    endCommandIfEngineFailed();
    setSlotClip(target, clip.release());
    CombineChannels();
}

// Builds the combination from nothing each time, so no trace of a replaced channel remains. With
// slots 1 to 3 empty, result_ stays null and the display falls back to the clip in slot 0.
void COpMaskDlg::CombineChannels() {
    result_.reset();
    result_combined_ = false;
    for (int channel = 1; channel <= 3; ++channel) {
        if (!slotClip(channel)) continue;
        AddChannel(channel);
    }
    result_combined_ = result_ != nullptr;
    showSlot(0);
}

// Writes one slot's grey into one colour plane of the combination. The first channel creates the
// combination with its own box; later ones are written into that same clip.
void COpMaskDlg::AddChannel(int channel) {
    ENGINE_ROUTINE;
    IMAGE_CLIP* clip = slotClip(channel);
    PIX_STORE* store = clip ? clip->viewPixStore() : nullptr;
    if (!store) return;
    store->open(TRUE);
    endCommandIfEngineFailed();
    BBOX box;
    store->viewBBox(&box);
    // Remembers whether this call created result_. If it then fails, the new clip is dropped; a
    // clip that already carries earlier channels is kept.
    bool made = false;
    if (!result_) {
        OP_RASTER_MGR* mgr = nullptr;
        if (theSession) theSession->viewScratchRasterMgr(&mgr);
        result_ = std::make_unique<IMAGE_CLIP>();
        result_->create(static_cast<float>(box.top), static_cast<float>(box.left),
                        static_cast<float>(box.right) + 0.9999999f, static_cast<float>(box.bottom) + 0.9999999f, RGBA8,
                        mgr);
        made = true;
    }
    PIX_STORE* target = statusFailed() ? nullptr : result_->viewPixStore();
    if (target) {
        target->open(FALSE);
        LONG_POINT at(0, 0);
        // Colour buffers here are ordered A, R, G, B, so channel numbers 1, 2 and 3 are red, green
        // and blue and can be passed on unchanged.
        if (!statusFailed()) target->copyFrom(store, box, at, 1.0f, 1, channel, 1);
        if (!statusFailed()) target->commit();
        const bool failed = statusFailed();
        if (failed) openLevel();
        target->close(FALSE);
        if (failed && statusFailed()) clearError();
    }
    // Tested again because the target's part may have failed after the source was opened. The
    // source is closed on either road before the command can end.
    const bool failed = statusFailed();
    if (failed) openLevel();
    store->close(TRUE);
    if (failed && statusFailed()) clearError();
    if (failed && made) result_.reset();
    endCommandIfEngineFailed();
}

// The combo lists the formulas in another order than the pixel routines number their modes:
// formula 2, the blend by Amount, is mode 5, and formulas 3, 4 and 5 are modes 2, 3 and 4. A
// number out of range gives mode 0.
int COpMaskDlg::modeOfFormula(int formula) {
    static constexpr int MODES[FORMULAS] = {0, 1, 5, 2, 3, 4, 6, 7, 8, 9};
    return formula >= 0 && formula < FORMULAS ? MODES[formula] : 0;
}

// Reads the needed sources into grey and alpha planes, runs the formula's routine over each pixel
// and puts the outcome into the result slot.
void COpMaskDlg::Compute() {
    ENGINE_ROUTINE;
    const FormulaFields& fields = FORMULA_FIELDS[static_cast<std::size_t>(formula_)];
    // A source the formula does not use is ignored even if its slot is filled. If one that it
    // needs is missing, the result is left as it was.
    IMAGE_CLIP* sources[3] = {slotClip(5), fields.source2 ? slotClip(6) : nullptr, fields.source3 ? slotClip(7) : nullptr};
    if (!sources[0] || (fields.source2 && !sources[1]) || (fields.source3 && !sources[2])) return;
    // The sources' grey and alpha bytes over the first one's box.
    BBOX box;
    std::vector<std::uint8_t> planes[3];
    // The first source must come first, since it sets the box that the others are read over. The
    // planes so have equal sizes, and one index addresses the same pixel in each of them.
    for (int k = 0; k < 3; ++k) {
        PIX_STORE* store = sources[k] ? sources[k]->viewPixStore() : nullptr;
        if (!store) continue;
        store->open(TRUE);
        endCommandIfEngineFailed();
        if (k == 0) store->viewBBox(&box);
        // Two bytes for each pixel, alpha and then grey, starting at zero.
        planes[k].assign(static_cast<std::size_t>(box.viewWidth()) * static_cast<std::size_t>(box.viewHeight()) * 2, 0);
        if (!planes[k].empty()) store->copyToPixelBuffer(GRAYA8, box, reinterpret_cast<char*>(planes[k].data()), TRUE);
        const bool failed = statusFailed();
        if (failed) openLevel();
        store->close(TRUE);
        if (failed && statusFailed()) clearError();
        endCommandIfEngineFailed();
    }
    if (planes[0].empty()) return;
    // An empty or unreadable field counts as the start value of its spin button. A typed 5000
    // becomes 1000, and 10 becomes 50, so the division below cannot meet a zero.
    const int scale = std::clamp(intOfEdit(control(ID_SCALE), 100), 50, 1000);
    const int shift = std::clamp(intOfEdit(control(ID_SHIFT), 0), 0, 255);
    const int amount = std::clamp(intOfEdit(control(ID_AMOUNT), 50), 0, 100);
    MODIFY_PARAMETERS parameters;
    switch (formula_) {
        case 0:
        // Scale is passed on as its reciprocal: 200 % becomes 0.5, 50 % becomes 2 and 100 % stays
        // 1.
        case 1: parameters.first = 100.0f / static_cast<float>(scale); break;
        case 3: parameters.offset = shift; break;
        case 2:
        // Takes the percentage to the range of a byte: 0 stays 0, 50 becomes 127.5 and 100 becomes
        // 255.
        case 9: parameters.first = static_cast<float>(amount) * 2.55f; break;
        default: break;
    }
    // The colour is given in the same layout as a pixel, opaque alpha and then its grey, so the
    // routine can read it like one.
    const std::uint8_t colour[2] = {255, static_cast<std::uint8_t>(greyOf(color_))};
    const ModifyRoutine routine = modifyRoutineOf(GRAYA8, modeOfFormula(formula_));
    if (!routine) return;
    std::vector<std::uint8_t> out(planes[0].size());
    // Steps by one pixel of two bytes. The alpha is set to opaque before the routine runs, and a
    // source the formula does not use is passed as null.
    for (std::size_t i = 0; i < out.size(); i += 2) {
        out[i] = 255;
        routine(planes[0].data() + i, planes[1].empty() ? nullptr : planes[1].data() + i,
                planes[2].empty() ? nullptr : planes[2].data() + i, out.data() + i,
                reinterpret_cast<std::intptr_t>(colour), &parameters);
    }
    OP_RASTER_MGR* mgr = nullptr;
    if (theSession) theSession->viewScratchRasterMgr(&mgr);
    auto result = std::make_unique<IMAGE_CLIP>();
    result->create(static_cast<float>(box.top), static_cast<float>(box.left), static_cast<float>(box.right) + 0.9999999f,
                   static_cast<float>(box.bottom) + 0.9999999f, GRAYA8, mgr);
    PIX_STORE* target = statusFailed() ? nullptr : result->viewPixStore();
    if (target) {
        target->open(FALSE);
        if (!statusFailed()) target->putPixelBuffer(GRAYA8, box, reinterpret_cast<char*>(out.data()), FALSE);
        if (!statusFailed()) target->commit();
        const bool failed = statusFailed();
        if (failed) openLevel();
        target->close(FALSE);
        if (failed && statusFailed()) clearError();
    }
    endCommandIfEngineFailed();
    // Handed over after the failure check, so a failed computation leaves the old result standing.
    // Setting slot 0 also puts the computed mask before combined channels.
    setSlotClip(0, result.release());
}

// Can be called when no dialog is open; it then does nothing.
void COpMaskDlg::ResetPickButtons() {
    COpMaskDlg* dialog = instance();
    if (!dialog) return;
    for (int id : {ID_MASK_TOGGLE, ID_SECOND_TOGGLE}) {
        if (QPushButton* button = dialog->toggle(id)) button->setChecked(false);
    }
}

// Gives the mask an operation should use while the Mask button is down, and null otherwise. Both
// outputs are set at the start, so they are defined on every return. With the button down but no
// mask selected the result is null too, although second may be true.
TEXTURE* COpMaskDlg::GetMaskForOperation(TEXTURE** mask, bool* second) {
    if (mask) *mask = nullptr;
    if (second) *second = false;
    COpMaskDlg* dialog = instance();
    QPushButton* button = dialog ? dialog->toggle(ID_MASK_TOGGLE) : nullptr;
    if (!button || !button->isEnabled() || !button->isChecked()) return nullptr;
    TEXTURE* current = dialog->panel().viewCurrentMask(nullptr);
    if (second) {
        QPushButton* other = dialog->toggle(ID_SECOND_TOGGLE);
        *second = other && other->isChecked();
    }
    if (mask) *mask = current;
    return current;
}

// The single entry for the dialog's commands, reached from its own handlers and from callers that
// know only the number. It answers 1 for a handled number, and 0 for an unknown one or when no
// dialog is open. Clips are passed as pointers in first and remain their owners'.
std::intptr_t COpMaskDlg::FrameMessage(int number, std::intptr_t first, std::intptr_t) {
    COpMaskDlg* dialog = instance();
    if (!dialog) return 0;
    switch (number) {
        case MSG_FIRST + 5:  // 1178: the dialog and its panel go
            // The pointer is cleared at once while the deletion waits for the event loop. The
            // message may come from one of the dialog's own handlers, which must be able to
            // return, and an open in between makes a new dialog.
            theDialog() = nullptr;
            dialog->deleteLater();
            return 1;
        case MSG_FIRST + 6:  // 1179
            dialog->panel().ShowMaskAsPicture(reinterpret_cast<IMAGE_CLIP*>(first));
            return 1;
        case MSG_FIRST + 7:  // 1180
            dialog->panel().PasteMask(reinterpret_cast<IMAGE_CLIP*>(first));
            return 1;
        case MSG_FIRST:  // 1173
            dialog->panel().RemoveSelected();
            return 1;
        case MSG_FIRST + 1: {  // 1174: the given clip (else the result slot's, else the picture) into the library
            if (first || dialog->shownResult()) {
                dialog->panel().AddMask(first ? reinterpret_cast<IMAGE_CLIP*>(first) : dialog->shownResult());
            } else if (std::unique_ptr<IMAGE_CLIP> picture = dialog->panel().PictureClip()) {
                dialog->panel().AddMask(picture.get());
            }
        }
            // Goes on to the waiting slot. As a rule none is waiting here, so nothing is added a
            // second time.
            [[fallthrough]];
        case MSG_FIRST + 4:  // 1177: the waiting slot handed to the panel
            if (dialog->waiting_slot_ >= 0)
                dialog->panel().AddMask(dialog->waiting_slot_ == 0 ? dialog->shownResult()
                                                                   : dialog->slotClip(dialog->waiting_slot_));
            // Reset after use, so that the next Add does not store the same slot again.
            dialog->waiting_slot_ = -1;
            return 1;
        case MSG_FIRST + 2:  // 1175: strip selection
        case MSG_FIRST + 3:  // 1176: a strip cell dropped
            dialog->panel().TakeSelected();
            return 1;
        default:
            return 0;
    }
}

void COpMaskDlg::NewMaskLibrary() {
    if (COpMaskDlg* dialog = instance()) dialog->panel().NewLibrary();
}

}  // namespace app::lenses
