// The engine's clipboards and the base of the ops that fill and empty them.
//
// The object clipboard is the SESSION's own SELECTION (SESSION::viewSelection;
// no picture's): copy and cut fill it with copies of the selected region,
// lenses, groups or RTOPs of a picture, and paste puts copies of what it holds
// into a picture. Its mode tells what it holds (1 a region, 2 one lens, 3 one
// group, 4 several lenses and groups, 5 RTOPs, 0 nothing). It owns the copies;
// they belong to no picture. Its graphic list holds every copied lens and
// group member in the stacking order of the graphics they were copied from,
// its lens list the copies of the selected lenses, its group list new groups
// of the copied members of the selected groups, its RTOP list the copied
// RTOPs; in region mode it holds one copied region.
//
// OP_CLIPBOARD (one per session, made on first request, deleted with the
// session): copies of ops taken from the op list of one lens by the
// lens-editor copy and cut, in a transient op list (class id 10, no file)
// that owns them, with the top-left corner of that lens's box as origin. A
// copy or cut of objects empties it, so that at most one of the two engine
// clipboards has content after an object copy.
//
// TRANSFER_OP: the transient base (class id 0, BRED_OP's body and links,
// never stored) of COPY_OP, CUT_OP and PASTE_OP. It carries the points and
// modes of a transfer and the steps the three share. The stacking order: in
// the current op layer the graphic list holds every graphic in drawing order
// (the front first, drawn at the bottom); the lens list the lenses in the
// same relative order.
//  - insertion mode (default 1): where a placed graphic enters the current
//    layer: 0 at the front, 1 at the end, 2 before the anchor, 3 after it;
//    other values: not inserted. Modes 2 and 3 without an anchor append.
//  - mask mode (default 2): 0 each pasted graphic gets a paste mask with its
//    sense flag set, 1 with it clear, 2 none.
//  - target and source points: a placed graphic moves by target - source.
//  - the rubber-band and region layers of the picture while a paste runs.
// Every step stops at the first error a call leaves on the status stack and
// keeps what it changed so far.
//
// Failures: 1 "The process has run out of virtual memory" at
// "OP_CLIPBOARD::OP_CLIPBOARD( )" (the list stays null) and at the steps'
// own locations when a sorting buffer cannot be made.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class GROUP;
class OP_RASTER_MGR;
class PERS_LINKED_LIST;
class PICTURE;
class RBAND_REND_LAYER;
class REGION_LAYER;
class SELECTION;

inline constexpr const char* LOC_OP_CLIPBOARD_CONSTRUCTOR = "OP_CLIPBOARD::OP_CLIPBOARD( )";

class OP_CLIPBOARD {
public:
    // The empty op list, the origin cleared.
    OP_CLIPBOARD();
    // Deletes the list with the ops in it.
    ~OP_CLIPBOARD();
    OP_CLIPBOARD(const OP_CLIPBOARD&) = delete;
    OP_CLIPBOARD& operator=(const OP_CLIPBOARD&) = delete;

    void viewOpList(BRED_OP_LIST** out) const noexcept { *out = list_; }
    // Takes every op out of the list and deletes it.
    void clear();
    // The corner of the box of the lens the ops were taken from.
    LONG_POINT origin;

private:
    BRED_OP_LIST* list_ = nullptr;  // owned, with its ops
};

class TRANSFER_OP : public BRED_OP {
public:
    static constexpr std::int32_t INSERT_FRONT = 0;
    static constexpr std::int32_t INSERT_END = 1;
    static constexpr std::int32_t INSERT_BEFORE_ANCHOR = 2;
    static constexpr std::int32_t INSERT_AFTER_ANCHOR = 3;
    static constexpr std::int32_t MASK_SENSE_SET = 0;
    static constexpr std::int32_t MASK_SENSE_CLEAR = 1;
    static constexpr std::int32_t MASK_NONE = 2;

    TRANSFER_OP();
    ~TRANSFER_OP() override = default;
    Boolean modifiesPicture() override { return FALSE; }

    std::int32_t insertion_mode = INSERT_END;
    std::int32_t mask_mode = MASK_NONE;
    LONG_POINT target_point;
    LONG_POINT source_point;
    RBAND_REND_LAYER* rband_layer = nullptr;
    REGION_LAYER* region_layer = nullptr;

    // ----- The shared steps (public for the ops' tests)

    // Moves the graphic by target - source (ops, then shape, then the
    // region's attachments), shows its outline (and a mask's) on the
    // rubber-band layer and its region on the region layer, inserts it into
    // the picture by how, and unites its rendered box into both boxes unless
    // it is disabled.
    void _placeGraphic(GRAPHIC* graphic, GRAPHIC* anchor, std::int32_t how, BBOX& box1, BBOX& box2);
    // The anchor of the picture's selection: its first lens (mode 2), the
    // first or, for insertion mode 3, the last member of its first group
    // (mode 3); null otherwise.
    void _findAnchor(SELECTION* picture_selection, GRAPHIC** anchor);
    // Inserts the copy before the first entry whose recorded position is
    // greater, else at the end, and records the position on it; equal
    // positions keep their arrival order.
    static void _insertByOrder(GRAPHIC* duplicate, std::int32_t position, PERS_LINKED_LIST* list);
    // Moves every entry of the list into the selection, in list order.
    static void _addLensesToSelection(PERS_LINKED_LIST* list, SELECTION* selection);
    static void _addRtopsToSelection(PERS_LINKED_LIST* list, SELECTION* selection);
    // Appends the group's members to into's member list in the picture's
    // stacking order.
    static void _collectMembersByOrder(GROUP* into, GROUP* group, PICTURE* picture);
    // A copy of the graphic on the manager, owned by the caller (null with
    // the failure reported).
    static GRAPHIC* _copyOf(GRAPHIC* graphic, OP_RASTER_MGR* mgr);
    // The selected graphics of the picture in stacking order: the selected
    // lenses and RTOPs and the members of the selected groups.
    static std::vector<GRAPHIC*> _selectedInOrder(PICTURE* picture, SELECTION* selection);
    // Frees a copy no picture or clipboard took, with its region and shape.
    static void _deleteLooseCopy(GRAPHIC* copy);
    // Selects the copies in into as the originals are selected in from:
    // each of from's lenses by its copy, each of from's groups as a new
    // group of its members' copies (copies[i] is the copy of originals[i]).
    // A new group joins the picture's group list when a picture is given; a
    // group without members is dropped.
    static void _selectCopies(SELECTION* from, const std::vector<GRAPHIC*>& originals,
                              const std::vector<GRAPHIC*>& copies, SELECTION* into, PICTURE* picture);
    // Scales what the clipboard holds up by the reduction factor of the
    // full picture, about (0, 0).
    static void _scaleToFullPicture(SELECTION* clipboard, PICTURE* full_picture);
};
