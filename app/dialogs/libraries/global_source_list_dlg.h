// CGlobalSourceListDlg: the modal "Global Source Image List" (template 6470),
// the session's ten source-image slots as thumbnails in a strip: a file
// attached to a slot, one replaced by a double click, slots emptied by
// dragging their thumbnails onto the bin.
//
//  1. Slots are the session's (SRC_PICTURE, index 0..9 here, number 1..10 in
//     the engine's filters): every attach, replace and removal changes them
//     at once. The dialog keeps the slots' names and tags as they were when
//     it was made (SnapshotSlots); Cancel puts back every slot that differs
//     from that record, OK compares against it and carries the changes into
//     the current picture (ApplySourceChanges).
//  2. Strip cell k shows slot k: a named slot its 128 x 128 preview fitted
//     to the cell and captioned with the last path component's part before
//     its first "." (empty without a "."; from 8 characters on its first 6
//     and "..."); an empty slot the 64 x 64 placeholder, white with 4 x 4
//     squares in the slot's colour where the row and column blocks are both
//     even or both odd, captioned "Default <number>".
//  3. Attach Image (1001) fills the current slot when it is empty, else the
//     first empty one; with none free message 4033. A double click replaces
//     the slot's file. Both ask through CVitrelApp::PromptForImageFile
//     ("Select"); a path of two characters or fewer is refused.
//  4. A thumbnail of this strip dropped on the bin (1249) empties its slot
//     when it holds a file and shows the placeholder; then it is selected.
//     Drops from other strips and drags within the strip move nothing.
//  5. The status line 2410 shows the file name and " ( w * h )" of the
//     named slot under the pointer; an empty slot, no cell or a move over
//     the dialog itself clears it.
//  6. The hidden checks 1195..1200 stand for the strip's six visible cells:
//     a click sets the slot's tag to 1 (checked) or 0; a scroll re-reads
//     them. A tag newly set to 1 counts as a change for OK.
//  7. ApplySourceChanges: the picture's users of the changed slots are
//     found (SEARCH_SRC_OP, the changed numbers as its filter); none: 'FRCc'
//     broadcast and nothing else. Otherwise their source boxes are refitted
//     to the slots' new sizes and the change carried through every
//     snapshot (an undo level begun first, so that one undo takes the
//     change back); outside keyframe mode also through the current
//     op-layer list, then the picture refreshed and 'FRCc' broadcast. In keyframe mode (KeyframeRoad, the main frame's by
//     default) the noted frame range's first frame is selected again.
//
// Engine failures are shown once and end the handler (the error rule of
// app/shell/message_services.h). GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/thumbnail_strip.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/dialog.h"

class PIX_STORE;
class QMouseEvent;

namespace app::controls {
class CDropBitmapStatic;
}

namespace app::dialogs::libraries {

// What ApplySourceChanges asks of the keyframe editor (the main frame's,
// whose keyframe mode is off until its Keyframe Edit dialog sets it).
class KeyframeRoad {
public:
    virtual ~KeyframeRoad() = default;
    // True while an animation is edited with the keyframe editor.
    virtual bool InKeyframeMode() = 0;
    // The editor's selected frame range (first, last; -1 when none).
    virtual void SelectedRange(int* first, int* last) = 0;
    // The main frame's active child window and its view shown, the
    // Operation List palette refreshed, frame selected in the editor.
    virtual void ShowFrame(int frame) = 0;
};

class CGlobalSourceListDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6470;
    static constexpr int SLOT_COUNT = 10;
    static constexpr int VISIBLE_CELLS = 6;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_FIRST_CHECK = 1195;
    static constexpr int ID_ATTACH = 1001;
    static constexpr int ID_BIN = 1249;
    static constexpr int ID_BIN_TEXT = 2105;
    static constexpr int ID_STATUS = 2410;
    static constexpr int IDB_BIN = 6395;
    static constexpr int IDB_BIN_TEMPLATE = 6251;
    static constexpr int PLACEHOLDER_SIDE = 64;
    static constexpr int STR_DEFAULT = 5013;
    static constexpr int STR_LOADING = 5192;
    static constexpr int MSG_NO_FREE_SLOT = 4033;
    static constexpr const char* SIZE_FORMAT = " ( %d * %d )";

    CGlobalSourceListDlg(int current_slot, QWidget* parent);
    ~CGlobalSourceListDlg() override;

    int DoModal() { return runModal(); }

    // The caption of a slot's thumbnail for its file path (protocol 2).
    static std::string CaptionOf(const std::string& path);
    // The keyframe editor ApplySourceChanges asks (null: the main frame's).
    static void SetKeyframeRoad(KeyframeRoad* road);

    // ----- Steps (public for the tests that drive them)
    void SnapshotSlots();
    void FillStrip();
    void ShowSlotThumbnail(const char* path, PIX_STORE* preview, int slot, bool replace);
    void ShowEmptySlot(int slot);
    bool ChooseImage(int slot);
    void OnAttachImage();
    void OnBinDrop(const platform::ui::ControlDragPayload& payload);
    void OnCheck(int id);
    void OnHover(int cell);
    void OnScrolled();
    // changes[slot]: the slot's number 1..10 when it counts as changed, else
    // -1 (protocol 1); true when any did.
    bool CollectChanges(std::int16_t changes[SLOT_COUNT], bool for_ok) const;
    void ApplySourceChanges(const std::int16_t changes[SLOT_COUNT]);

    app::controls::CThumbnailStrip& strip() { return strip_; }
    int currentSlot() const { return m_nCurrentSlot; }
    const std::string& hoverName() const { return m_strHoverName; }
    int checkState(int box) const { return m_checks[static_cast<std::size_t>(box)]; }

protected:
    bool initDialog() override;
    void ok() override;
    void cancel() override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct SavedSlot {
        std::string name;
        std::int16_t tag = -1;
    };
    // The name of slot index (empty for none) and its tag.
    static std::string slotName(int slot);
    void selectCurrent();
    void paintPlaceholder(int slot);
    void setStatus(const std::string& text);
    void dataToChecks();
    void checksToData();

    int m_nCurrentSlot = 0;
    std::array<SavedSlot, SLOT_COUNT> m_savedSlots{};
    std::array<int, VISIBLE_CELLS> m_checks{};
    app::controls::CThumbnailStrip strip_;
    std::unique_ptr<app::controls::CDropBitmapStatic> bin_;
    PIX_STORE* m_pPlaceholder = nullptr;
    std::string m_strHoverName;
};

}  // namespace app::dialogs::libraries
