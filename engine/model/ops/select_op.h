// SELECT_OP (kind 73): the operation of the selection tool (tool codes 171
// and 1171) and of the select-all, deselect and select-object commands.
//
// Interactive use: a GEOM_OP whose working shape is the operation's own
// rubber-band RECTANGLE. GEOM_OP routes the press, the drags and the release
// to it; the rectangle follows the pointer from the press (a still click
// covers one pixel) and its integer box at the release decides the gesture:
//  1. A drag when the box is not empty and right - left >= 4 or bottom - top
//     >= 4; otherwise a click (3 x 3 is a click, 4 x 0 a drag).
//  2. Pick kind TRUE picks lenses and groups: the current operation layer's
//     lens list is searched from the top (its end) down to the first entry
//     carrying the layer flag (an operation layer's entry: nothing below it
//     can be picked). A lens is hit when its region's float box, truncated,
//     meets the rectangle's box. A click with topmost-only picking (the
//     default) takes the topmost hit alone. A hit lens of a group stands for
//     its group (once).
//  3. Pick kind FALSE picks RTOPs the same way from the graphic list (lenses
//     skipped), by their rendered boxes; further hits of a click without
//     topmost-only picking go into the second selection.
//  4. Every hit toggles: a lens whose selected word is set is deselected,
//     else selected; a group by its first member's word. An object that ends
//     up in the main selection is taken out of the second one.
//  5. Modifiers come from the press's two codes: either code 18 inverts the
//     pick kind for the gesture; a press without Shift (16) or Alt (first
//     code -1) with the replace flag set (the default) clears the selection
//     first, as does a lens gesture over selected RTOPs or a region and an
//     RTOP gesture over anything but RTOPs.
//  6. Selecting a lens registers its outline (and a shown mask's outline)
//     with the rubber-band layer under kind 1 without drawing it, shows its
//     region on the region layer and adds it to the main selection; a group
//     does this for every member lens. Deselecting undoes each step.
//  7. After every gesture (completed or failed) the rectangle is off the
//     rubber-band layer and nothing of the gesture is left drawn; the hit
//     lists are emptied at the next gesture.
//
// Direct use (performOn, through SESSION::performOnCurrentBred or
// PICTURE::selectGraphic), by the selection mode: 2 adds the given graphic,
// group, group list or else graphic list; 3 removes them (they go into the
// second selection); 4 selects every group with members none of which
// carries the layer flag, then every lens of the current layer that belongs
// to no group and does not carry it; 5 (the default) clears the selection.
// The given objects are forgotten after each perform.
//
// Failures: every step stops at the first failed call with the error on the
// status stack; the selection keeps what was already added or removed. A
// rectangle that could not be made leaves the operation without one (1 at
// "SELECT_OP::SELECT_OP( )"); a gesture then reports -3.
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class GRAPHIC_LIST;
class GROUP;
class GROUP_LIST;
class LENS_LIST;
class RECTANGLE;
class RTOP;
class RTOP_LIST;

inline constexpr std::int16_t OP_KIND_SELECT = 73;
inline constexpr std::int16_t OP_KIND_KNOT_EDIT = 64;

// Selection modes of a direct perform.
inline constexpr std::int32_t SELECT_MODE_ADD = 2;
inline constexpr std::int32_t SELECT_MODE_REMOVE = 3;
inline constexpr std::int32_t SELECT_MODE_ALL = 4;
inline constexpr std::int32_t SELECT_MODE_CLEAR = 5;

// The smallest box side (right - left or bottom - top) of a drag.
inline constexpr std::int32_t SELECT_DRAG_SIZE = 4;
// The rectangle's template spans this many pixels right of and below the
// press.
inline constexpr std::int32_t SELECT_TEMPLATE_SIZE = 5;

class SELECT_OP : public GEOM_OP {
public:
    // Replace flag 1, mode 5, pick kind TRUE (lenses and groups), topmost
    // only, no given objects, an empty rectangle box; makes the rectangle
    // and the three hit lists.
    SELECT_OP();
    ~SELECT_OP() override;
    SELECT_OP(const SELECT_OP&) = delete;
    SELECT_OP& operator=(const SELECT_OP&) = delete;

    // The tool manager's instance (null with the failure reported when it
    // could not be made).
    static SELECT_OP* viewInstance();

    std::int16_t viewKind() const override { return OP_KIND_SELECT; }

    void setSelectMode(std::int32_t mode) noexcept { select_mode_ = mode; }
    std::int32_t viewSelectMode() const noexcept { return select_mode_; }
    // The objects of the next direct perform (borrowed).
    void setGivenGraphic(GRAPHIC* graphic) noexcept { given_graphic_ = graphic; }
    void setGivenGroup(GROUP* group) noexcept { given_group_ = group; }
    void setGivenGraphicList(GRAPHIC_LIST* list) noexcept { given_graphics_ = list; }
    void setGivenGroupList(GROUP_LIST* list) noexcept { given_groups_ = list; }
    void setReplace(Boolean replace) noexcept { replace_ = replace; }
    void setTopmostOnly(Boolean topmost_only) noexcept { topmost_only_ = topmost_only; }
    Boolean isTopmostOnly() const noexcept { return topmost_only_; }
    // TRUE: lenses and groups; FALSE: RTOPs.
    void setPickKind(Boolean lenses) noexcept { pick_lenses_ = lenses; }
    Boolean viewPickKind() const noexcept { return pick_lenses_; }
    // The rubber-band rectangle (owned; null when it could not be made) and
    // the box of the last finished one.
    RECTANGLE* viewRectangle() const noexcept { return rectangle_; }
    const BBOX& viewRectangleBox() const noexcept { return rectangle_box_; }
    // The hits of the last gesture.
    LENS_LIST* viewLensHits() const noexcept { return lens_hits_; }
    GROUP_LIST* viewGroupHits() const noexcept { return group_hits_; }
    RTOP_LIST* viewRtopHits() const noexcept { return rtop_hits_; }

    // Performs the operation by its selection mode on the window's picture.
    void performOn(BRED* bred) override;

    // The press inverts the pick kind for the gesture when either code is
    // 18, then goes through GEOM_OP's routing; the release restores the pick
    // kind after it.
    using GEOM_OP::handleEvent;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, BRED* bred, Boolean* is_op_completed) override;

    // The first press of a gesture: borrows the picture's parts, clears the
    // selection when the rules above say so, places the rectangle over the
    // press and puts it on the rubber-band layer; answers the rectangle.
    GEOM_COMP* noteConstructionStart();
    // The rectangle is finished: its box is taken, the hits toggled.
    void noteConstructionEnd() override;
    // After a failed event: the rectangle leaves the rubber-band layer and
    // ends its construction; the borrowed parts are forgotten.
    void noteConstructionFailure() override;

protected:
    void noteConstructionBegin(const LONG_POINT&, GEOM_COMP** shape_ptr) override { *shape_ptr = noteConstructionStart(); }

private:
    // Borrows the picture's selections, layers and lists (FALSE when the
    // picture lacks its lists).
    bool borrowPictureParts(PICTURE* picture) noexcept;
    void forgetPictureParts() noexcept;
    void pickLenses(bool every_hit);
    void pickRtops(bool is_drag, bool every_hit);
    void toggleLens(LENS* lens);
    void toggleGroup(GROUP* group);
    void toggleRtop(RTOP* rtop);
    // Select and deselect one object (nothing when it is already in, or
    // already out of, the main selection).
    void selectLens(LENS* lens);
    void deselectLens(LENS* lens);
    void selectGroup(GROUP* group);
    void deselectGroup(GROUP* group);
    void selectRtop(RTOP* rtop);
    void deselectRtop(RTOP* rtop);
    // A lens's outlines and region shown or taken away (no selection change).
    void showLens(LENS* lens);
    void hideLens(LENS* lens);
    // Takes an object that is in the main selection out of the second one.
    void takeOutOfSecond(GRAPHIC* graphic);
    // The direct modes.
    void addGiven();
    void removeGiven();
    void selectAll();
    void addGraphic(GRAPHIC* graphic);
    void removeGraphic(GRAPHIC* graphic);
    void addGroup(GROUP* group);
    void removeGroup(GROUP* group);
    // The end of every gesture and perform: outlines shown, region layer
    // flushed, the session told.
    void finishChange();

    Boolean replace_ = TRUE;
    Boolean saved_pick_lenses_ = TRUE;
    std::int32_t select_mode_ = SELECT_MODE_CLEAR;
    Boolean pick_lenses_ = TRUE;
    Boolean topmost_only_ = TRUE;

    GRAPHIC* given_graphic_ = nullptr;
    GROUP* given_group_ = nullptr;
    GRAPHIC_LIST* given_graphics_ = nullptr;
    GROUP_LIST* given_groups_ = nullptr;

    PICTURE* picture_parts_of_ = nullptr;
    RBAND_REND_LAYER* rband_layer_ = nullptr;
    REGION_LAYER* region_layer_ = nullptr;
    SELECTION* main_ = nullptr;
    SELECTION* second_ = nullptr;
    LENS_LIST* layer_lenses_ = nullptr;
    GRAPHIC_LIST* layer_graphics_ = nullptr;

    RECTANGLE* rectangle_ = nullptr;  // owned
    BBOX rectangle_box_;
    LONG_POINT down_point_;
    FLOAT_POINT pending_press_;
    LENS_LIST* lens_hits_ = nullptr;   // owned
    RTOP_LIST* rtop_hits_ = nullptr;   // owned
    GROUP_LIST* group_hits_ = nullptr;  // owned
};
