/*
 * Lets the user fill, empty and tick the session's source image slots, shown as a strip of
 * thumbnails with checkboxes beside it. Each edit goes straight into the engine's slots through
 * SRC_PICTURE; the names and tags saved by the constructor are the measure of what changed. On
 * cancel the saved values are written back, while ok hands the changed slots to
 * ApplySourceChanges, which carries them into the current picture under a new undo level. Item
 * indices in the strip equal slot numbers, and checkbox k belongs to slot firstVisible() + k, so a
 * scroll must be followed by OnScrolled.
 */
#include "app/dialogs/libraries/global_source_list_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "app/application/vitrel_app.h"
#include "app/controls/thumb_controls.h"
#include "app/frame/main_frame.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/snapshot.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/model/picture/src_picture.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/text/search_src_op.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::dialogs::libraries {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using Dlg = CGlobalSourceListDlg;

constexpr platform::ui::StringEntry GLOBAL_SOURCE_STRINGS[] = {
    {Dlg::STR_DEFAULT, "Default"},
    {Dlg::STR_LOADING, "Loading source images..."},
    {Dlg::MSG_NO_FREE_SLOT,
     "Source Image\nThere are no default source image to be alterated in the source image list.\nOK\t"},
};

// The two labels are wider than the template's (159 and 192 units): the
// dialog font runs wider than the one the template was laid out for.
const DialogTemplate& globalSourceTemplate() {
    using platform::ui::Hidden;
    static const DialogTemplate t = [] {
        DialogTemplate d{Dlg::TEMPLATE_ID, "Global Source Image List", 342, 117, {}};
        d.controls.push_back(
            {-1, ControlKind::Text, "Double-click a thumbnail to set the Source Image.", {8, 3, 278, 8}, 0});
        d.controls.push_back({Dlg::ID_STRIP, ControlKind::Frame, "", {7, 14, 278, 72}, platform::ui::Sunken});
        for (int k = 0; k < Dlg::VISIBLE_CELLS; ++k)
            d.controls.push_back({Dlg::ID_FIRST_CHECK + k, ControlKind::CheckBox, "", {285, 22 + 12 * k, 8, 8}, Hidden});
        d.controls.push_back({Dlg::ID_ATTACH, ControlKind::PushButton, "&Attach Image", {290, 37, 50, 14}, 0});
        d.controls.push_back(
            {platform::ui::ID_OK, ControlKind::PushButton, "&Done", {290, 54, 50, 14}, platform::ui::Default});
        d.controls.push_back({platform::ui::ID_CANCEL, ControlKind::PushButton, "&Cancel", {290, 71, 50, 14}, 0});
        d.controls.push_back({Dlg::ID_BIN, ControlKind::Icon, "", {8, 88, 13, 13}, 0});
        d.controls.push_back({Dlg::ID_BIN_TEXT, ControlKind::Text,
                              "Drag and Drop a thumbnail into the Recycle Bin to remove it.", {24, 89, 262, 8}, 0});
        d.controls.push_back({Dlg::ID_STATUS, ControlKind::Text, "", {8, 103, 307, 8}, platform::ui::NoWrap});
        return d;
    }();
    return t;
}

// Bitmaps 6251 and 6395: a small bin on white.
QPixmap binBitmap() {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(192, 192, 192));
    painter.drawRect(5, 6, 10, 12);
    painter.drawRect(3, 3, 14, 3);
    painter.drawRect(8, 1, 4, 2);
    for (int x : {8, 10, 12}) painter.drawLine(x, 9, x, 16);
    return pixmap;
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// cast to unsigned char is needed since std::tolower is undefined for most negative values, which
// bytes above 127 can give.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One of the names empty and the other not, or both set and different
// ignoring case.
bool nameChanged(const std::string& saved, const std::string& now) {
    // Two empty names count as unchanged. An empty name becoming "/a/b.tif" is a change,
    // "/a/B.tif" becoming "/a/b.tif" is not.
    if (saved.empty() != now.empty()) return true;
    return !saved.empty() && !sameIgnoringCase(saved, now);
}

// Qt stacks override cursors, so each set needs exactly one restore; the destructor gives it also
// when an exception leaves the scope, and the deleted copies prevent a second one.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The main frame's keyframe editor (its mode off until the Keyframe Edit
// dialog sets it).
class MainFrameKeyframeRoad : public KeyframeRoad {
public:
    bool InKeyframeMode() override {
        app::frame::CMainFrame* frame = mainFrame();
        return frame && frame->IsInKeyframeMode();
    }
    void SelectedRange(int* first, int* last) override {
        *first = -1;
        *last = -1;
        if (app::frame::CMainFrame* frame = mainFrame()) frame->KeyframeSelectedRange(first, last);
    }
    void ShowFrame(int frame_index) override {
        if (app::frame::CMainFrame* frame = mainFrame()) frame->ShowKeyframe(frame_index);
    }

private:
    static app::frame::CMainFrame* mainFrame() {
        auto* app = app::application::theApp();
        return app ? app->mainFrame() : nullptr;
    }
};

// Not owned: whoever sets it must keep the object alive until another road or null is set. Null
// means the main frame's road.
KeyframeRoad* the_keyframe_road = nullptr;

KeyframeRoad& keyframeRoad() {
    static MainFrameKeyframeRoad main_frame_road;
    return the_keyframe_road ? *the_keyframe_road : main_frame_road;
}

}  // namespace

void CGlobalSourceListDlg::SetKeyframeRoad(KeyframeRoad* road) { the_keyframe_road = road; }

// The stem ends at the first dot, so "a.b.tif" gives "a", and a name without a dot gives an empty
// caption. Stems of eight characters or more are cut to six: "/p/mountain.tif" gives "mounta...",
// while "flowers.tif" stays "flowers".
std::string CGlobalSourceListDlg::CaptionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.find('.');
    if (dot == std::string::npos) return std::string();
    std::string stem = last.substr(0, dot);
    if (stem.size() >= 8) stem = stem.substr(0, 6) + "...";
    return stem;
}

CGlobalSourceListDlg::CGlobalSourceListDlg(int current_slot, QWidget* parent)
    : platform::ui::Dialog(globalSourceTemplate(), parent), m_nCurrentSlot(current_slot) {
    platform::ui::addStrings(GLOBAL_SOURCE_STRINGS);
    platform::ui::registerBitmap(IDB_BIN, binBitmap);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not clear the status line when the pointer leaves the strip.
    setMouseTracking(true);
    // Taken before a handler can change a slot, since ok and cancel compare against it.
    SnapshotSlots();
    onCommand(ID_ATTACH, [this] { OnAttachImage(); });
    for (int k = 0; k < VISIBLE_CELLS; ++k) onCommand(ID_FIRST_CHECK + k, [this, k] { OnCheck(ID_FIRST_CHECK + k); });
    onMessage(app::controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
        if (first >= 0 && first != m_nCurrentSlot) m_nCurrentSlot = static_cast<int>(first);
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_DOUBLE, [this](std::intptr_t first, std::intptr_t) {
        if (first < 0 || first >= SLOT_COUNT) return std::intptr_t{0};
        platform::ui::runAbsorbingUserException([&] {
            if (ChooseImage(static_cast<int>(first))) strip_.SelectItem(m_nCurrentSlot);
        });
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_SCROLLED, [this](std::intptr_t, std::intptr_t) {
        OnScrolled();
        return std::intptr_t{0};
    });
    onMessage(app::controls::STRIP_HOVER, [this](std::intptr_t cell, std::intptr_t) {
        OnHover(static_cast<int>(cell));
        return std::intptr_t{0};
    });
    onMessage(platform::ui::CONTROL_NOTIFY_MESSAGE, [this](std::intptr_t, std::intptr_t second) {
        const auto* notice = reinterpret_cast<const platform::ui::ControlDropNotice*>(second);
        if (notice && notice->targetId == ID_BIN && notice->code == platform::ui::THUMB_DROP_CODE)
            platform::ui::runAbsorbingUserException([&] { OnBinDrop(notice->payload); });
        return std::intptr_t{0};
    });
}

CGlobalSourceListDlg::~CGlobalSourceListDlg() {
    if (m_pPlaceholder && theSession) {
        ENGINE_ROUTINE;
        theSession->releaseTmpStore(&m_pPlaceholder);
        // A failure met here is left on the stack for the next check.
    }
}

std::string CGlobalSourceListDlg::slotName(int slot) {
    char* name = nullptr;
    SRC_PICTURE::viewSlotInfo(static_cast<std::int16_t>(slot), &name, nullptr, nullptr, nullptr);
    return name ? std::string(name) : std::string();
}

void CGlobalSourceListDlg::SnapshotSlots() {
    ENGINE_ROUTINE;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        SRC_PICTURE* source = theSession ? theSession->viewSrcSlot(static_cast<std::int16_t>(slot)) : nullptr;
        endCommandIfEngineFailed();
        if (!source) continue;
        // The tag is saved for unnamed slots too, since cancel compares it for each slot. m_checks
        // takes only named slots among the first VISIBLE_CELLS, where box k and slot k coincide
        // before any scrolling.
        m_savedSlots[static_cast<std::size_t>(slot)].tag = source->viewTag();
        const char* name = source->viewName();
        if (name && *name) {
            m_savedSlots[static_cast<std::size_t>(slot)].name = name;
            if (slot < VISIBLE_CELLS) m_checks[static_cast<std::size_t>(slot)] = source->viewTag();
        }
    }
}

void CGlobalSourceListDlg::dataToChecks() {
    for (int k = 0; k < VISIBLE_CELLS; ++k)
        if (auto* box = controlAs<QAbstractButton>(ID_FIRST_CHECK + k)) box->setChecked(m_checks[k] == 1);
}

void CGlobalSourceListDlg::checksToData() {
    for (int k = 0; k < VISIBLE_CELLS; ++k)
        if (auto* box = controlAs<QAbstractButton>(ID_FIRST_CHECK + k)) m_checks[k] = box->isChecked() ? 1 : 0;
}

bool CGlobalSourceListDlg::initDialog() {
    dataToChecks();
    if (!strip_.Attach(ID_STRIP, this, VISIBLE_CELLS, 0, true, false, true, false, 0, 0, 0, true, true)) return false;
    bin_ = std::make_unique<app::controls::CDropBitmapStatic>();
    if (!bin_->Create(ID_BIN, this, true)) return false;
    bin_->SetBitmap(IDB_BIN);
    if (auto* label = controlAs<QLabel>(ID_BIN)) label->setPixmap(platform::ui::loadBitmap(IDB_BIN));
    // The || true lets the dialog open even when filling the strip failed; that failure has been
    // shown by then.
    return platform::ui::runAbsorbingUserException([this] { FillStrip(); }) || true;
}

void CGlobalSourceListDlg::FillStrip() {
    if (strip_.widget()) strip_.RemoveAll();
    ENGINE_ROUTINE;
    theSession->beginProgressDisplay(0, platform::ui::findString(STR_LOADING));
    theSession->progressBegin();
    // A local object ends the progress display, in the reverse order of its start, also when
    // endCommandIfEngineFailed leaves the loop by an exception.
    struct Close {
        ~Close() {
            theSession->progressEnd();
            theSession->endProgressDisplay();
        }
    } close;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        char* name = nullptr;
        PIX_STORE* preview = nullptr;
        SRC_PICTURE::viewSlotPreview(static_cast<std::int16_t>(slot), &name, &preview, TRUE);
        endCommandIfEngineFailed();
        theSession->progressReportCount(slot, SLOT_COUNT);
        if (preview) ShowSlotThumbnail(name, preview, slot, false);
        else ShowEmptySlot(slot);
        strip_.DeselectItem(slot);
    }
    selectCurrent();
}

void CGlobalSourceListDlg::selectCurrent() {
    strip_.SelectItem(m_nCurrentSlot);
    const int first = strip_.firstVisible();
    // The first cell is limited so that the last page stays full: if 4 cells were visible and
    // there were 10 items, slot 8 would give min(8, 6) = 6 and cells 6 to 9 would show. The max
    // covers a strip with fewer items than cells.
    if (m_nCurrentSlot < first || m_nCurrentSlot >= first + VISIBLE_CELLS) {
        strip_.SetFirstVisible(std::max(0, std::min(m_nCurrentSlot, strip_.GetCount() - VISIBLE_CELLS)));
        OnScrolled();
    }
}

void CGlobalSourceListDlg::ShowSlotThumbnail(const char* path, PIX_STORE* preview, int slot, bool replace) {
    const std::string caption = CaptionOf(path ? path : "");
    // A replacement takes out the old item first and puts the new one at the same index. During
    // the fill -1 is passed instead, with the slots coming in ascending order.
    if (replace) {
        strip_.RemoveItem(slot);
        strip_.AddPicture(preview, caption.c_str(), slot, slot, true, 0);
    } else {
        strip_.AddPicture(preview, caption.c_str(), slot, -1, true, 0);
    }
}

void CGlobalSourceListDlg::paintPlaceholder(int slot) {
    ENGINE_ROUTINE;
    // The colour is asked for by a number one above the slot index. It is unpacked from the lowest
    // byte up: 0x00C08040 gives 0x40, 0x80, 0xC0.
    const std::uint32_t colour = SRC_PICTURE::viewSlotColor(static_cast<std::int16_t>(slot + 1));
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour >> 16)};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(PLACEHOLDER_SIDE) * PLACEHOLDER_SIDE * 4, 255);
    for (int r = 0; r < PLACEHOLDER_SIDE; ++r)
        for (int c = 0; c < PLACEHOLDER_SIDE; ++c) {
            // Squares of 4 x 4 pixels alternate: at r = 0, c = 0 both quotients are 0 and the
            // pixel is coloured; at r = 0, c = 4 they are 0 and 1 and it stays white; at r = 4, c
            // = 4 it is coloured again. Byte 0 of a pixel keeps its 255 either way.
            if ((r / 4) % 2 != (c / 4) % 2) continue;
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(r) * PLACEHOLDER_SIDE + c) * 4];
            p[1] = rgb[0];
            p[2] = rgb[1];
            p[3] = rgb[2];
        }
    BBOX box;
    m_pPlaceholder->viewBBox(&box);
    m_pPlaceholder->writeBuffer(reinterpret_cast<char*>(pixels.data()), box, PIX_STORE::WRITE_WHOLE);
}

void CGlobalSourceListDlg::ShowEmptySlot(int slot) {
    ENGINE_ROUTINE;
    // One store serves all empty slots: it is made at the first need, repainted in the slot's
    // colour before each use and released by the destructor.
    if (!m_pPlaceholder) {
        SCRATCH_MANAGER* scratch = nullptr;
        theSession->viewScratchManager(&scratch);
        endCommandIfEngineFailed();
        if (!scratch) return;
        scratch->viewTmpStore(&m_pPlaceholder, FALSE);
        endCommandIfEngineFailed();
        m_pPlaceholder->createBlank(PLACEHOLDER_SIDE, PLACEHOLDER_SIDE, RGBA8, 0, 0, 0);
        // The status is tested by hand because endCommandIfEngineFailed would leave at once and
        // skip the release; the throw at the end still ends the caller's work.
        if (statusFailed()) {
            // The failure shown, then the half-made store released.
            platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
            theSession->releaseTmpStore(&m_pPlaceholder);
            endCommandIfEngineFailed();
            throw platform::ui::UserException{};
        }
    }
    paintPlaceholder(slot);
    endCommandIfEngineFailed();
    // Slots are counted from 0 but shown from 1: slot 2 reads "Default 3".
    const std::string caption = platform::ui::loadString(STR_DEFAULT).toStdString() + " " + std::to_string(slot + 1);
    // While the strip is being filled there is no item at this index yet; after a drop on the bin
    // there is, and it must go first or the slot would show twice.
    if (strip_.GetItem(slot)) strip_.RemoveItem(slot);
    strip_.AddPicture(m_pPlaceholder, caption.c_str(), slot, slot, true, 0);
}

bool CGlobalSourceListDlg::ChooseImage(int slot) {
    auto* app = app::application::theApp();
    std::string path = slotName(slot);
    // The prompt is handed the slot's present path. A cancelled prompt or a path of at most two
    // characters leaves the slot untouched.
    if (!app || !app->PromptForImageFile("Select", &path)) return false;
    if (path.size() <= 2) return false;
    WaitCursor wait;
    bool done = false;
    platform::ui::runAbsorbingUserException([&] {
        ENGINE_ROUTINE;
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot), path.c_str(), 0.0, 0.0, 0, 0, 0.0);
        endCommandIfEngineFailed();
        char* name = nullptr;
        PIX_STORE* preview = nullptr;
        SRC_PICTURE::viewSlotPreview(static_cast<std::int16_t>(slot), &name, &preview, TRUE);
        endCommandIfEngineFailed();
        if (preview) ShowSlotThumbnail(path.c_str(), preview, slot, true);
        // Reached only when the engine took the file and the preview came without a failure, so
        // callers may rely on m_nCurrentSlot after a true answer.
        m_nCurrentSlot = slot;
        done = true;
    });
    return done;
}

void CGlobalSourceListDlg::OnAttachImage() {
    int slot = -1;
    // A free current slot is used first, otherwise the lowest free one, so an image already there
    // is not overwritten. With slots 0 to 2 filled and 2 current, slot 3 is taken if it is free.
    if (slotName(m_nCurrentSlot).empty()) {
        slot = m_nCurrentSlot;
    } else {
        for (int s = 0; s < SLOT_COUNT && slot < 0; ++s)
            if (slotName(s).empty()) slot = s;
    }
    if (slot < 0) {
        if (const char* text = platform::ui::findString(MSG_NO_FREE_SLOT))
            theSession->viewMessageService()->showMessage(text);
        return;
    }
    strip_.DeselectItem(m_nCurrentSlot);
    if (ChooseImage(slot)) selectCurrent();
}

void CGlobalSourceListDlg::OnBinDrop(const platform::ui::ControlDragPayload& payload) {
    if (payload.controlId != ID_STRIP || payload.handle == 0) return;
    const int first = payload.first, last = payload.second;
    if (first < 0 || last < first) return;
    // The upper end is cut to the last slot, and slots already free are skipped. Each one is
    // emptied by a null path and its thumbnail replaced at once, so a failure halfway leaves strip
    // and slots in step for those done.
    for (int index = std::min(last, SLOT_COUNT - 1); index >= first; --index) {
        if (slotName(index).empty()) continue;
        ENGINE_ROUTINE;
        SRC_PICTURE::setSlot(static_cast<std::int16_t>(index), nullptr, 0.0, 0.0, 0, 0, 0.0);
        endCommandIfEngineFailed();
        ShowEmptySlot(index);
    }
    strip_.SelectItem(first);
    m_nCurrentSlot = first;
}

void CGlobalSourceListDlg::OnCheck(int id) {
    // All boxes are read, then the one slot is written: with first visible cell 4, box 1 sets slot
    // 5. The tag goes into the engine at once, and cancel takes it back.
    checksToData();
    const int k = id - ID_FIRST_CHECK;
    const int slot = strip_.firstVisible() + k;
    if (k < 0 || k >= VISIBLE_CELLS || slot >= SLOT_COUNT) return;
    SRC_PICTURE::setSlotTag(static_cast<std::int16_t>(slot), m_checks[static_cast<std::size_t>(k)] == 1 ? 1 : 0);
}

void CGlobalSourceListDlg::OnScrolled() {
    for (int k = 0; k < VISIBLE_CELLS; ++k) {
        auto* box = controlAs<QAbstractButton>(ID_FIRST_CHECK + k);
        if (!box) continue;
        const int slot = strip_.firstVisible() + k;
        box->setEnabled(slot < SLOT_COUNT);
        // The tags come from the engine, not from m_checks, which may still belong to the cells
        // seen before; OnCheck reads the boxes anew before it uses m_checks.
        if (slot < SLOT_COUNT) box->setChecked(SRC_PICTURE::viewSlotTag(static_cast<std::int16_t>(slot)) == 1);
    }
}

void CGlobalSourceListDlg::setStatus(const std::string& text) {
    if (auto* label = controlAs<QLabel>(ID_STATUS)) label->setText(QString::fromStdString(text));
}

void CGlobalSourceListDlg::OnHover(int cell) {
    const int slot = strip_.firstVisible() + cell;
    if (cell >= 0 && cell < VISIBLE_CELLS && slot < strip_.GetCount() && slot < SLOT_COUNT) {
        const std::string name = slotName(slot);
        if (!name.empty()) {
            // The text is already showing; moves inside one thumbnail stop here.
            if (sameIgnoringCase(name, m_strHoverName)) return;
            m_strHoverName = name;
            SRC_PICTURE* source = theSession->viewSrcSlot(static_cast<std::int16_t>(slot));
            char size[64];
            std::snprintf(size, sizeof size, SIZE_FORMAT, source ? source->viewWidth() : 0,
                          source ? source->viewHeight() : 0);
            setStatus(name + size);
            return;
        }
    }
    m_strHoverName.clear();
    setStatus(std::string());
}

void CGlobalSourceListDlg::mouseMoveEvent(QMouseEvent* event) {
    // The remembered name must go with the text: otherwise a return to the same thumbnail would
    // stop at OnHover's comparison and the line would stay blank.
    m_strHoverName.clear();
    setStatus(std::string());
    platform::ui::Dialog::mouseMoveEvent(event);
}

bool CGlobalSourceListDlg::CollectChanges(std::int16_t changes[SLOT_COUNT], bool for_ok) const {
    bool any = false;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        const SavedSlot& saved = m_savedSlots[static_cast<std::size_t>(slot)];
        const std::int16_t tag = static_cast<std::int16_t>(SRC_PICTURE::viewSlotTag(static_cast<std::int16_t>(slot)));
        const bool renamed = nameChanged(saved.name, slotName(slot));
        // For OK a slot counts when it was newly ticked or renamed; for Cancel a tag change in
        // either direction counts as well. Slot 3 going from tag 1 to 0 gives -1 for OK and 4 for
        // Cancel, as entries hold the slot number plus one.
        const bool changed = for_ok ? ((saved.tag != 1 && tag == 1) || renamed) : (tag != saved.tag || renamed);
        changes[slot] = changed ? static_cast<std::int16_t>(slot + 1) : std::int16_t{-1};
        any = any || changed;
    }
    return any;
}

void CGlobalSourceListDlg::ok() {
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    std::int16_t changes[SLOT_COUNT];
    if (picture && CollectChanges(changes, true)) {
        WaitCursor wait;
        // A failure, already shown, keeps the dialog open so the user can try again or cancel.
        // Without a picture or a change the dialog just closes, and the edits stay in the slots.
        if (!platform::ui::runAbsorbingUserException([&] { ApplySourceChanges(changes); })) return;
    }
    platform::ui::Dialog::ok();
}

void CGlobalSourceListDlg::cancel() {
    std::int16_t changes[SLOT_COUNT];
    if (CollectChanges(changes, false)) {
        platform::ui::runAbsorbingUserException([&] {
            for (int slot = 0; slot < SLOT_COUNT; ++slot) {
                if (changes[slot] < 0) continue;
                const SavedSlot& saved = m_savedSlots[static_cast<std::size_t>(slot)];
                ENGINE_ROUTINE;
                // A slot can be listed for its tag alone, so the image is set again only when the
                // name differs. The tag is written after it, so that the saved value is the last
                // one.
                if (nameChanged(saved.name, slotName(slot))) {
                    SRC_PICTURE::setSlot(static_cast<std::int16_t>(slot), saved.name.empty() ? nullptr : saved.name.c_str(),
                                         0.0, 0.0, 0, 0, 0.0);
                    endCommandIfEngineFailed();
                }
                SRC_PICTURE::setSlotTag(static_cast<std::int16_t>(slot), saved.tag);
            }
        });
    }
    platform::ui::Dialog::cancel();
}

void CGlobalSourceListDlg::ApplySourceChanges(const std::int16_t changes[SLOT_COUNT]) {
    ENGINE_ROUTINE;
    PICTURE* picture = nullptr;
    theSession->viewCurrentPicture(&picture);
    if (!picture) return;
    SEARCH_SRC_OP search;
    PERS_OBJECT* snapshots = nullptr;
    picture->viewSnapshotList(&snapshots);
    endCommandIfEngineFailed();
    if (auto* list = dynamic_cast<PERS_LINKED_LIST*>(snapshots); list && list->viewCount() > 1) {
        picture->viewSelection()->clear(TRUE);
        endCommandIfEngineFailed();
    }
    SOURCE_INFO_LIST* users = nullptr;
    search.getSrcInfoFromPicture(picture, changes, &users);
    // Owned before the status check, so the list is freed when the check leaves by an exception.
    std::unique_ptr<SOURCE_INFO_LIST> owned(users);
    endCommandIfEngineFailed();
    // The search found no use of the changed slots in the picture: a refresh is broadcast, but no
    // undo level is begun.
    if (!users || users->viewCount() == 0) {
        theSession->broadcastChange(CHANGE_FORCE_REFRESH);
        return;
    }
    KeyframeRoad& road = keyframeRoad();
    const bool keyframes = road.InKeyframeMode();
    int first = -1, last = -1;
    std::string version;
    if (keyframes) {
        road.SelectedRange(&first, &last);
        SNAPSHOT* current = nullptr;
        picture->viewCurrentSnapshot(&current);
        endCommandIfEngineFailed();
        // "Current" is the working version's record, the store's "Open
        // Version".
        if (current && current->viewName() != "Open Version" && current->viewName() != SNAPSHOT_CURRENT_NAME)
            version = std::string(current->viewName());
    }
    // The new undo level begins before the change: an undo takes back what
    // follows the level's start.
    picture->beginUndoLevel();
    endCommandIfEngineFailed();
    search.fitSrcBoxes(users, FALSE);
    endCommandIfEngineFailed();
    Boolean applied = FALSE;
    search.applySrcInfoOnAllSnapshots(users, &applied);
    endCommandIfEngineFailed();
    bool changed = applied != FALSE;
    // Three cases: in keyframe mode on a named version the first selected frame is shown again;
    // outside the mode the current layers are changed as well; in the mode on the working version
    // neither is done, and changed depends on applied alone.
    if (!version.empty()) {
        road.ShowFrame(first);
    } else if (!keyframes) {
        PERS_OBJECT* layers = nullptr;
        picture->viewCurrentOpLayerList(&layers);
        endCommandIfEngineFailed();
        search.applySrcInfoOnOpLayerList(dynamic_cast<OP_LAYER_LIST*>(layers), picture->hasOverlayLayer(), users,
                                         TRUE);
        endCommandIfEngineFailed();
        changed = true;
    }
    if (changed) {
        theSession->refreshPicture(picture);
        endCommandIfEngineFailed();
        theSession->broadcastChange(CHANGE_FORCE_REFRESH);
        endCommandIfEngineFailed();
    }
}

}  // namespace app::dialogs::libraries
