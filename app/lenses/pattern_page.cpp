/*
 * Runs a dialog page that keeps pattern libraries and turns their patterns into lenses. The
 * constructor registers strings and pictures and binds the controls, initDialog attaches the strip
 * and the drop targets, and each show refills the combo box and reopens a library through the
 * browser. Control events pass through a wrapper that absorbs UserException, so a failed step ends
 * its own command and not the event loop. The page's indexes, library name and pattern count
 * mirror what the browser has current, and must be renewed whenever a handler changes the library
 * or its patterns.
 */
#include "app/lenses/pattern_page.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <memory>

#include "app/dialogs/name_dlg.h"
#include "app/lenses/lens_mask.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/model/session/session.h"
#include "engine/model/session/tool_manager.h"
#include "engine/paint/define_pattern_op.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr const char* NO_IMAGE_TEXT = "Error\nImage must be open before you can insert a pattern.\nOK\t";
constexpr const char* NO_LIBRARY_TEXT =
    "Error\nPlease enter a new library name by clicking on the diskette icon first.\nOK\t";
// String 4604 as the program shows it (its verb spelt in two parts here).
constexpr const char* NO_NAME_TEXT = "Error\nPlease spe" "cify a name.\nOK\t";
constexpr int NEW_PATTERN_LIBRARY = 3;  // the Name dialog's kind
constexpr int IMAGE_CLIP_PROGRESS = 1;
constexpr const char* IMAGE_CLIP_TITLE = "Image Clip";

// The pictures of the targets: the remover and the four tile methods.
constexpr int REMOVE_BITMAP = 6251;
// The tile pictures take four consecutive numbers, this one plus the method 0 to 3, so method 3 is
// 6404. The methods run in the order normal, vertical, horizontal, both.
constexpr int FIRST_TILE_BITMAP = 6401;
constexpr int NEW_LIBRARY_BITMAP = 6252;

// OnDrop uses this to tell a tile target from other drop targets; only membership counts there,
// not order.
constexpr int TILE_IDS[4] = {CPatternPage::ID_TILE_NORMAL, CPatternPage::ID_TILE_VERTICAL,
                             CPatternPage::ID_TILE_HORIZONTAL, CPatternPage::ID_TILE_BOTH};

// Numbers 6150 to 6158 are the tooltips that tooltipOf maps to controls. The message entries share
// their text constants with showText, so the table and the shown messages cannot drift apart.
const platform::ui::StringEntry PAGE_STRINGS[] = {
    {6150, "Create Pattern"},
    {6151, "Fill Pattern"},
    {6152, "Normal Tiles"},
    {6153, "Vertical Flip Tiles"},
    {6154, "Horizontal Flip Tiles"},
    {6155, "Vertical and Horizontal Flip Tiles"},
    {6156, "Pattern Library List"},
    {6157, "New Pattern Library"},
    {6158, "Remove Pattern"},
    {CPatternPage::MSG_NO_NAME, NO_NAME_TEXT},
    {CPatternPage::MSG_NO_IMAGE, NO_IMAGE_TEXT},
    {CPatternPage::MSG_NO_LIBRARY, NO_LIBRARY_TEXT},
};

const DialogTemplate& patternPageTemplate() {
    using platform::ui::BitmapButton;
    // Static because the base class constructor receives it by reference before any member of the
    // page exists. The icon controls and the new-library button have empty texts here; their
    // pictures come later, in initDialog and the constructor. Labels that no handler addresses
    // carry the id -1.
    static const DialogTemplate t{
        CPatternPage::TEMPLATE_ID,
        "Pattern",
        236,
        136,
        {
            {CPatternPage::ID_DEFINE, ControlKind::PushButton, "&Define", {7, 6, 44, 14}, 0},
            {CPatternPage::ID_FILL, ControlKind::PushButton, "&Fill", {55, 6, 44, 14}, 0},
            {CPatternPage::ID_REMOVE, ControlKind::Icon, "", {206, 4, 22, 18}, 0},
            {-1, ControlKind::Text, "Pattern &Library:", {7, 27, 60, 8}, 0},
            {CPatternPage::ID_LIBRARY, ControlKind::ComboBox, "", {70, 25, 132, 60}, 0},
            {CPatternPage::ID_NEW_LIBRARY, ControlKind::PushButton, "", {206, 24, 22, 14}, BitmapButton},
            {CPatternPage::ID_STRIP, ControlKind::Frame, "", {7, 42, 221, 56}, 0},
            {-1, ControlKind::GroupBox, "&Tile Method:", {7, 100, 221, 32}, 0},
            {CPatternPage::ID_TILE_NORMAL, ControlKind::Icon, "", {14, 110, 44, 18}, 0},
            {CPatternPage::ID_TILE_VERTICAL, ControlKind::Icon, "", {67, 110, 44, 18}, 0},
            {CPatternPage::ID_TILE_HORIZONTAL, ControlKind::Icon, "", {120, 110, 44, 18}, 0},
            {CPatternPage::ID_TILE_BOTH, ControlKind::Icon, "", {173, 110, 44, 18}, 0},
        },
    };
    return t;
}

// Small drawn pictures: a tile and its mirror images (an "F" shows the
// direction), a waste bin, a diskette.
QPixmap drawTiles(int method) {
    QPixmap pixmap(32, 24);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // Methods 2 and 3 double the columns, 1 and 3 the rows. Method 1 is thus one column of two
    // tiles, and method 3 a block of two by two.
    const int columns = (method == 2 || method == 3) ? 2 : 1, rows = (method == 1 || method == 3) ? 2 : 1;
    const int w = 14, h = 10;
    // Centres the block of 14 by 10 tiles in the picture: a single tile starts at (9, 7), the two
    // by two block at (2, 2).
    const int x0 = (32 - columns * w) / 2, y0 = (24 - rows * h) / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x = x0 + c * w, y = y0 + r * h;
            painter.drawRect(x, y, w - 1, h - 1);
            // In the second column the letter is mirrored: its stem moves to the right side and
            // its arms point left. With method 3, x is 16 there, so the stem stands at 25 and the
            // upper arm ends at 21.
            const int stem = c ? x + w - 5 : x + 4;
            const int arm = c ? -4 : 4;
            // In the second row top and bottom change places, which turns the letter upside down.
            // With method 3, y is 12 there, so top is 19 and bottom 14, and the long arm lies at
            // the lower end.
            const int top = r ? y + h - 3 : y + 2, mid = y + h / 2, bottom = r ? y + 2 : y + h - 3;
            painter.drawLine(stem, top, stem, bottom);
            painter.drawLine(stem, top, stem + arm, top);
            // The middle arm is one pixel shorter than the upper one in either direction, so the
            // letter still reads as an F when mirrored.
            painter.drawLine(stem, mid, stem + arm - (arm > 0 ? 1 : -1), mid);
        }
    return pixmap;
}

QPixmap drawBin() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawLine(3, 3, 12, 3);
    painter.drawRect(4, 4, 7, 10);
    for (int x = 6; x <= 9; x += 3) painter.drawLine(x, 6, x, 12);
    return pixmap;
}

QPixmap drawDiskette() {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(192, 192, 192));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(64, 64, 160));
    painter.drawRect(2, 2, 11, 11);
    painter.setBrush(Qt::white);
    // Drawn after the body so that the white label covers part of it.
    painter.drawRect(4, 2, 7, 4);
    return pixmap;
}

void registerPageBitmaps() {
    // The remover's picture stands for all six: they are registered together, so a later page
    // finds it and registers nothing again.
    if (!platform::ui::loadBitmap(REMOVE_BITMAP).isNull()) return;
    platform::ui::registerBitmap(REMOVE_BITMAP, drawBin);
    platform::ui::registerBitmap(NEW_LIBRARY_BITMAP, drawDiskette);
    // method is captured by value because the drawing function is kept beyond this loop.
    for (int method = 0; method < 4; ++method)
        platform::ui::registerBitmap(FIRST_TILE_BITMAP + method, [method] { return drawTiles(method); });
}

void showText(const char* text) {
    // Without a session or its message service the text is dropped silently.
    if (theSession && theSession->viewMessageService()) theSession->viewMessageService()->showMessage(text);
}

}  // namespace

int CPatternPage::tooltipOf(int id) {
    switch (id) {
        case ID_DEFINE: return 6150;
        case ID_FILL: return 6151;
        case ID_TILE_NORMAL: return 6152;
        case ID_TILE_VERTICAL: return 6153;
        case ID_TILE_HORIZONTAL: return 6154;
        case ID_TILE_BOTH: return 6155;
        case ID_LIBRARY: return 6156;
        case ID_NEW_LIBRARY: return 6157;
        case ID_REMOVE: return 6158;
        default: return 0;
    }
}

CPatternPage::CPatternPage(QWidget* parent) : platform::ui::Dialog(patternPageTemplate(), parent) {
    platform::ui::addStrings(PAGE_STRINGS);
    registerPageBitmaps();
    // Must come before any browser call that fills or empties the strip. The strip itself is
    // attached to its control only in initDialog.
    browser_.SetStrip(&strip_);
    // Wraps a member handler so that a UserException thrown in it stops there and does not travel
    // out through the event dispatch.
    const auto guarded = [this](void (CPatternPage::*handler)()) {
        return [this, handler] { platform::ui::runAbsorbingUserException([this, handler] { (this->*handler)(); }); };
    };
    onCommand(ID_DEFINE, guarded(&CPatternPage::OnDefine));
    onCommand(ID_NEW_LIBRARY, guarded(&CPatternPage::OnNewLibrary));
    onCommand(ID_FILL, [this] {
        // fill_ is tested at the click, not here, so the owner may set the command after
        // construction; until then the button does nothing.
        if (fill_) platform::ui::runAbsorbingUserException([this] { fill_(); });
    });
    onNotify(platform::ui::Notification::SelectionChanged, ID_LIBRARY, guarded(&CPatternPage::OnSelectLibrary));
    onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        platform::ui::runAbsorbingUserException([this, first] { OnSelectPattern(static_cast<int>(first)); });
        return std::intptr_t{0};
    });
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice && notice->code == platform::ui::THUMB_DROP_CODE) {
            // The notice arrives as a pointer inside the message parameter; its values are copied
            // out before the handler runs.
            const int target = notice->targetId, source = notice->payload.controlId, index = notice->payload.first;
            platform::ui::runAbsorbingUserException([&] { OnDrop(target, source, index, true); });
        }
        return std::intptr_t{0};
    });
    for (int id : {ID_DEFINE, ID_FILL, ID_LIBRARY, ID_NEW_LIBRARY, ID_REMOVE, ID_TILE_NORMAL, ID_TILE_VERTICAL,
                   ID_TILE_HORIZONTAL, ID_TILE_BOTH}) {
        if (QWidget* widget = control(id)) widget->setToolTip(platform::ui::loadString(tooltipOf(id)));
    }
    if (auto* button = controlAs<QPushButton>(ID_NEW_LIBRARY)) {
        const QPixmap picture = platform::ui::loadBitmap(NEW_LIBRARY_BITMAP);
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
    }
}

CPatternPage::~CPatternPage() {
    // The browser's own destructor closes nothing, so the library is closed here, while the strip
    // that CloseLibrary empties still exists. The wrapper matters: an exception leaving a
    // destructor would terminate the program.
    platform::ui::runAbsorbingUserException([this] { browser_.CloseLibrary(); });
}

bool CPatternPage::initDialog() {
    if (!strip_.Attach(ID_STRIP, this, 4, 0, false, false, true, false, 0)) return false;
    // The targets take the strip's items; each shows its picture.
    const int ids[5] = {ID_REMOVE, ID_TILE_NORMAL, ID_TILE_VERTICAL, ID_TILE_HORIZONTAL, ID_TILE_BOTH};
    const int bitmaps[5] = {REMOVE_BITMAP, FIRST_TILE_BITMAP, FIRST_TILE_BITMAP + 1, FIRST_TILE_BITMAP + 2,
                            FIRST_TILE_BITMAP + 3};
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        // A target object made by an earlier call is used again and only created anew on its
        // control.
        if (!targets_[i]) targets_[i] = std::make_unique<controls::CDropBitmapStatic>();
        targets_[i]->Create(ids[i], this, true);
        targets_[i]->SetBitmap(bitmaps[i]);
        if (auto* label = controlAs<QLabel>(ids[i])) {
            label->setAlignment(Qt::AlignCenter);
            label->setPixmap(platform::ui::loadBitmap(bitmaps[i]));
        }
    }
    return true;
}

void CPatternPage::showEvent(QShowEvent* event) {
    platform::ui::Dialog::showEvent(event);
    platform::ui::runAbsorbingUserException([this] {
        // Runs before first_show_ is cleared: if it throws, the rest is skipped and the next show
        // still counts as the first.
        UpdateButtons();
        if (first_show_) {
            first_show_ = false;
            if (browser_.CountElements() == 0) {
                selected_library_ = -1;
            } else {
                selected_library_ = 0;
                selected_pattern_ = 0;
            }
        }
        auto* combo = controlAs<QComboBox>(ID_LIBRARY);
        if (!combo) return;
        // Filling the box and setting its index would otherwise run OnSelectLibrary, which goes
        // back to pattern 0 and loses the kept selection.
        const QSignalBlocker quiet(combo);
        browser_.FillLibraryCombo(combo, true);
        if (combo->count() <= 0) return;
        // The library is kept by its position in the box. Position 4 with only three entries left
        // falls back to 0, as does -1 from a first show that found no elements.
        if (selected_library_ < 0 || selected_library_ >= combo->count()) selected_library_ = 0;
        library_name_ = combo->itemText(selected_library_).toStdString();
        pattern_count_ = browser_.SelectLibrary(library_name_.c_str(), selected_pattern_);
        // A count of 0 means an empty library or a name not found; either way no pattern is
        // selected.
        if (pattern_count_ <= 0) selected_pattern_ = -1;
        combo->setCurrentIndex(selected_library_);
    });
}

void CPatternPage::selectNamed(const std::string& name) {
    library_name_ = name;
    // SelectLibrary may throw; the new name is then already stored, while count and pattern keep
    // their former values.
    pattern_count_ = browser_.SelectLibrary(name.c_str(), 0);
    selected_pattern_ = pattern_count_ > 0 ? 0 : -1;
}

bool CPatternPage::hasActiveView() const {
    // A query set by the owner decides alone; the session's picture is asked only when there is
    // none.
    if (active_view_) return active_view_();
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    return picture != nullptr;
}

void CPatternPage::enableTargets(bool enabled) {
    for (int id : {ID_FILL, ID_TILE_NORMAL, ID_TILE_VERTICAL, ID_TILE_HORIZONTAL, ID_TILE_BOTH})
        if (QWidget* widget = control(id)) widget->setEnabled(enabled);
    // Starts at 1 to leave out the remover, so patterns can be taken out of a library even with no
    // picture open. Greying a tile's widget and refusing drops on it are separate switches, and
    // both are set.
    for (std::size_t i = 1; i < targets_.size(); ++i)
        if (targets_[i]) targets_[i]->setDropEnabled(enabled);
}

void CPatternPage::UpdateButtons() { enableTargets(hasActiveView() && browser_.HasPatterns()); }

void CPatternPage::OnDefine() {
    DEFINE_PATTERN_OP op;
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    // The picture is checked before the library, so with neither present only the picture message
    // appears.
    if (!picture) return showText(NO_IMAGE_TEXT);
    if (selected_library_ < 0 || library_name_.empty() || !browser_.GetCurrentLibrary())
        return showText(NO_LIBRARY_TEXT);
    endCommandIfEngineFailed();
    theSession->performOnCurrentBred(&op);
    endCommandIfEngineFailed();
    // The operation can end without a failure and without a pattern; then nothing is added and no
    // message is shown.
    if (!op.viewDefined()) return;
    PIX_STORE* pattern = nullptr;
    theSession->viewSrcPixStore(&pattern);
    if (!pattern) return;
    browser_.AddPattern(pattern, " ");
    // The strip shows the library's thumbnails again, the new one last.
    pattern_count_ = browser_.SelectLibrary(library_name_.c_str(), 0);
    if (pattern_count_ > 0) {
        strip_.SelectAll(false);
        strip_.SelectItem(pattern_count_ - 1);
        strip_.ScrollTo(pattern_count_ - 1);
        selected_pattern_ = pattern_count_ - 1;
    }
    ++added_items_;
    // The folder is not walked with HasPatterns as in UpdateButtons, since a pattern has just been
    // added; only the view is still in question.
    enableTargets(hasActiveView());
}

void CPatternPage::OnNewLibrary() {
    std::string name = test_name_;
    if (name.empty()) {
        CNameDlg dialog(NEW_PATTERN_LIBRARY, nullptr, this);
        if (dialog.DoModal() != platform::ui::ID_OK) return;
        name = dialog.name();
    }
    // Also catches an empty name confirmed in the dialog. The empty test must come first, before
    // the first character is read.
    if (name.empty() || name[0] == ' ') return showText(NO_NAME_TEXT);
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo) return;
    // Setting the index below would otherwise run OnSelectLibrary at once, for a library that
    // NewLibrary has not made yet.
    const QSignalBlocker quiet(combo);
    // The match is of the whole name and its case: "Bricks" does not find "bricks" or "Bricks 2".
    const int found = combo->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else {
        combo->addItem(QString::fromStdString(name));
        combo->setCurrentIndex(combo->count() - 1);
        browser_.NewLibrary(name.c_str());
        selected_pattern_ = -1;
    }
    selected_library_ = combo->currentIndex();
    // NewLibrary leaves the library closed; this opens it and sets name, count and pattern alike
    // for a found and a new name.
    selectNamed(name);
}

void CPatternPage::OnSelectLibrary() {
    auto* combo = controlAs<QComboBox>(ID_LIBRARY);
    if (!combo || combo->currentIndex() < 0) return;
    selected_library_ = combo->currentIndex();
    selectNamed(combo->currentText().toStdString());
}

void CPatternPage::OnSelectPattern(int index) {
    PIX_STORE* thumbnail = nullptr;
    // The thumbnail serves only as a test that the position exists: past the end nothing is
    // written, the pointer stays null and the former selection holds.
    browser_.FetchPattern(index, &thumbnail, nullptr, 0, 1);
    if (thumbnail) selected_pattern_ = index;
}

void CPatternPage::OnDrop(int target, int source, int index, bool dropped) {
    // Drags that are still under way and items from other controls are ignored.
    if (!dropped || source != ID_STRIP) return;
    if (target == ID_REMOVE) return RemovePattern(index);
    for (int id : TILE_IDS)
        if (id == target) return PlaceAsLens(target, index);
}

void CPatternPage::RemovePattern(int index) {
    browser_.RemovePattern(index);
    // Reached only when the browser did not throw, so a failed removal leaves the count as it was.
    --pattern_count_;
    if (pattern_count_ > 0) return;
    pattern_count_ = 0;
    selected_pattern_ = -1;
    // Walked only once this library is empty, since until then it holds a pattern itself. Another
    // library may still have one, and then the tile pictures stay as they are.
    if (!browser_.HasPatterns()) enableTargets(false);
}

void CPatternPage::PlaceAsLens(int target, int index) {
    if (!theSession) return;
    theSession->beginProgressDisplay(IMAGE_CLIP_PROGRESS, IMAGE_CLIP_TITLE);
    // Whatever ends the command: the stores opened here closed, the tiled
    // one deleted, the display ended; a failure stays to be shown.
    struct Ending {
        PIX_STORE* pattern = nullptr;
        PIX_STORE* tiled = nullptr;
        bool tiled_open = false;
        ~Ending() {
            ENGINE_ROUTINE;
            const bool failed = statusFailed();
            // With a failure pending the clean-up gets a level of its own; an error raised there
            // is cleared at the end, so the first failure is the one reported.
            if (failed) openLevel();
            // Kept apart from tiled because a tiled store that failed to open must still be
            // deleted, but not closed. Closing comes before deleting.
            if (tiled_open) tiled->close(TRUE);
            if (tiled) theSession->deleteScratchStore(tiled);
            if (pattern) pattern->close(TRUE);
            theSession->progressEnd();
            theSession->endProgressDisplay();
            if (failed && statusFailed()) clearError();
        }
    } ending;
    theSession->progressBegin();
    theSession->progressReport(0.3f);
    endCommandIfEngineFailed();
    PIX_STORE* pattern = nullptr;
    browser_.FetchPattern(index, &pattern, nullptr, 0, 0);
    // A position past the end writes no store; the command ends quietly and the progress display
    // is still closed by ending.
    if (!pattern) return;
    {
        ENGINE_ROUTINE;
        pattern->open(TRUE);
        // Recorded only after the open succeeded, so the destructor never closes a store that was
        // not opened.
        if (!statusFailed()) ending.pattern = pattern;
        if (!statusFailed()) {
            // The normal method makes no tiled store; the clip is then built from the pattern's
            // own store.
            switch (target) {
                case ID_TILE_VERTICAL: ending.tiled = VL_UTILITIES::repeatImageVertically(pattern); break;
                case ID_TILE_HORIZONTAL: ending.tiled = VL_UTILITIES::repeatImageHorizontally(pattern); break;
                case ID_TILE_BOTH: ending.tiled = VL_UTILITIES::repeatImage2x2(pattern); break;
                default: break;
            }
        }
        if (!statusFailed() && ending.tiled) {
            ending.tiled->open(TRUE);
            ending.tiled_open = !statusFailed();
        }
    }
    // Stands outside the block so that the engine routine's scope is left before an exception can
    // be thrown.
    endCommandIfEngineFailed();
    OP_RASTER_MGR* mgr = nullptr;
    theSession->viewScratchRasterMgr(&mgr);
    auto clip = std::make_unique<IMAGE_CLIP>();
    clip->createFromStore(ending.tiled ? ending.tiled : pattern, mgr, 0, -1);
    endCommandIfEngineFailed();
    theSession->progressReport(target == ID_TILE_NORMAL ? 0.5f : 0.7f);
    endCommandIfEngineFailed();
    // Ownership stays with this function: the clip is deleted when it returns.
    CLensMask::_createLens(clip.get());
    endCommandIfEngineFailed();
    theSession->progressReport(1.0f);
    endCommandIfEngineFailed();
    // The owner's selector is preferred because it also marks the tool in the palette; the tool
    // manager only serves when none is set.
    if (tool_selector_) {
        tool_selector_(SELECTION_TOOL);
    } else if (TOOL_MANAGER* tools = theSession->viewToolManager()) {
        tools->selectTool(SELECTION_TOOL);
    }
    endCommandIfEngineFailed();
}

}  // namespace app::lenses
