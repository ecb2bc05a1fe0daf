// LENS (class id 57) and GROUP (class id 59): the graphics a user works with.
//
// A lens is a region of the picture with its own op list, replayed over what
// lies beneath it. Stored body: GRAPHIC's 92 bytes, then at 92 the lens byte
// (0 at creation, copied by duplicate) and 3 reserved bytes; links as
// GRAPHIC's, link 2 (the region) always set for a lens made by the picture.
// The lens does not own its region: whoever made the region deletes it.
//
// A group gathers lenses, free-standing op holders and other groups so that
// they are selected, moved and copied together. It has no region and an op
// list that stays empty; link 6 is its member list (GRAPHIC_LIST, owned; the
// members are not). A member's group is its parent (link 1).
//
// Duplication: inside a duplication pass (an ENTITY_TABLE exists) a lens or
// group already copied in the pass is answered again (is_new FALSE) and its
// copy belongs to the pass; a group's members must be copied before the group.
// Outside a pass the copies are the caller's: a lens copy comes with a region
// copy and its shape, which the caller deletes with it; a copy that fails is
// deleted with every copy it made, region copies and nested groups included.
//
// Failures: 1 "The process has run out of virtual memory" at
// "LENS::duplicate( OP_RASTER_MGR *, GRAPHIC ** )", "GROUP::GROUP( )",
// "GROUP::GROUP( GROUP* group_ptr )" and "GROUP::duplicate(  )".
#pragma once

#include <cstdint>

#include "engine/foundation/core/bbox.h"
#include "engine/model/graphics/graphic.h"

class GEOM_COMP;
class GRAPHIC_LIST;
class REGION;
class REGION_SHADOW;

class LENS : public GRAPHIC {
public:
    static constexpr Otype CLASS_ID = 57;
    static constexpr std::uint32_t BODY_SIZE = 96;
    static constexpr std::uint32_t LINK_SIZE = 24;
    static constexpr std::size_t LENS_BYTE_OFFSET = 92;

    // A new lens over a region (not owned); the region's shape is drawn with
    // a solid outline.
    LENS(REGION* region, const ImplConstr& ic);
    // The loading constructor.
    explicit LENS(const ImplConstr& ic);
    // A new lens in no file without a region (bind gives it one).
    LENS();
    // A new lens over a region whose outline is shape (null: the region's).
    LENS(REGION* region, GEOM_COMP* shape);

    Boolean isLens() const override { return TRUE; }
    void resetTransformCenters() override;
    void viewShape(GEOM_COMP** out) override { *out = viewShape(); }
    void duplicate(OP_RASTER_MGR* mgr, GRAPHIC** out, Boolean* is_new) override;
    void moveBy(const FLOAT_POINT& delta) override;
    void viewOutlineBBox(BBOX* out) override { viewBBox(*out); }

    // The lens's outline: the shape given to bind, else its region's shape.
    GEOM_COMP* viewShape() const noexcept;
    // Gives the lens its region (not owned) and the shape of its outline
    // (null: the region's own).
    void bind(REGION* region, GEOM_COMP* shape) noexcept;

    // Copies the lens byte, then GRAPHIC's content (ops, boxes, flags, name).
    void _copyTo(OP_RASTER_MGR* mgr, LENS* dst);

    // The boxes of the outline's shape (empty without one).
    void viewBBox(BBOX& box);
    void viewBBox(BBOX* box) { viewBBox(*box); }
    void viewFloatBBox(FLOAT_BBOX* box);
    // The region's own float box, and the same truncated towards zero.
    void viewRegionFloatBBox(FLOAT_BBOX* box) const;
    void viewRegionBBox(BBOX* box) const { *box = viewRegionBox(); }
    void viewShadowOp(REGION_SHADOW** out) const;
    // The shape of the region's lens mask, switched to a dashed outline; null
    // when the region has no lens mask (or the lens no region).
    void viewMaskShape(GEOM_COMP** out);
    // After the lens moved its region: the region's lens mask follows by the
    // same displacement (nothing without one).
    void moveMaskBy(const FLOAT_POINT& delta);
    // The geometry kind of the outline's shape (0 without one).
    std::int16_t viewShapeKind() const;

    using GRAPHIC::noteRegionChanged;
    // When region is this lens's, its boxes are no longer valid.
    void noteRegionChanged(REGION* region) noexcept;
    // Every op (disabled or not) drops its prepared pixels.
    void invalidateOps();

    std::uint8_t viewLensByte() const noexcept { return isValid() ? viewBody()[LENS_BYTE_OFFSET] : 0; }
    void setLensByte(std::uint8_t value) noexcept {
        if (isValid()) viewBody()[LENS_BYTE_OFFSET] = value;
    }
    // The copy made by the most recent duplicate (not owned).
    LENS* viewLastDuplicate() const noexcept { return last_duplicate_; }

    // ----- The op walks of a lens (graphic_transforms.cpp). Each visits every
    // op, disabled ones included; before each op the session's progress
    // display names it and is asked again, so that a cancel there stops the
    // walk with 10000; the boxes are stale at the end. moveBy (above) moves
    // the region, then the ops.

    void moveOpsBy(const FLOAT_POINT& d) override;
    // The region's lens mask first (with the picture's raster manager).
    void scaleOps(PICTURE* picture, float x_factor, float y_factor, const FLOAT_POINT& anchor) override;
    // Every op sheared; the lens mask is not.
    void shearOps(float x_factor, float y_factor, const FLOAT_POINT& anchor);
    // The lens mask turned by angle, then every op by -angle (ops turn the
    // other way), progress (may be null) stepped after each.
    void rotateOps(PICTURE* picture, float angle, const FLOAT_POINT& anchor, TRANSFORM_PROGRESS* progress = nullptr);
    // Every op flipped at -angle; the lens mask is not.
    void flipOps(float angle, const FLOAT_POINT& anchor);
    void perspectiveOps(const float matrix[3][3]);
    // The masks of the selected brush ops whose attenuator is a mask (kind
    // 2) moved by d, each value truncated ((2.7, -1.2) moves by (2, -1));
    // the other ops keep theirs.
    void moveSelectedMasksBy(const FLOAT_POINT& d);

    std::int32_t invalidations = 0;

private:
    void finishConstruction();

    LENS* last_duplicate_ = nullptr;
    GEOM_COMP* shape_ = nullptr;  // the outline when it is not the region's
};

class GROUP : public GRAPHIC {
public:
    static constexpr Otype CLASS_ID = 59;
    static constexpr std::uint32_t BODY_SIZE = 92;
    static constexpr std::uint32_t LINK_SIZE = 28;
    static constexpr int MEMBERS_LINK = 6;

    // A new group (an empty member list) or a loaded one.
    explicit GROUP(const ImplConstr& ic);
    // A new group that is the counterpart of group (and group its).
    GROUP(GROUP* group, const ImplConstr& ic);
    // Empties the member list (the members stay) and deletes it.
    ~GROUP() override;
    // A new group in no file; null with 1 reported.
    static GROUP* create();

    Boolean isGroup() const override { return TRUE; }
    void spreadDamageAfter(PICTURE* picture, BBOX& damage, GRAPHIC* from_member, BRED_OP* after_op) override;
    void spreadDamageBack(PICTURE* picture, BBOX& damage) override;
    void viewRenderedBox(PICTURE* picture, BBOX* out) override;

    // The copy of the group (see the header's protocol); outside a pass a
    // group without members gives null.
    void duplicate(OP_RASTER_MGR* mgr, GROUP** out, Boolean* is_new);
    using GRAPHIC::duplicate;

    GRAPHIC_LIST* viewMemberList() const noexcept;
    // Save and restore the member list's cursor, and walk it (an operation
    // layer keeps its graphics in the same link and walks them alike).
    void pushMemberCursor();
    void popMemberCursor();
    void viewFirstMember(GRAPHIC** member, Boolean* is_found);
    void viewNextMember(GRAPHIC** member, Boolean* is_found);
    // The members in order (the list's cursor is saved and restored).
    std::vector<GRAPHIC*> viewMembers();
    // Appends member and makes the group its parent.
    void addMember(GRAPHIC* member);
    void contains(GRAPHIC* member, Boolean* is_found);
    void viewFloatBBox(FLOAT_BBOX* out);
    void viewLensExtent(BBOX* out);
    void setMembersSelected(Boolean selected);
    Boolean hasLayerFlagMember();

    // The counterpart while it lives (a reference that outlasts its deletion).
    GROUP* viewCounterpart() const noexcept { return static_cast<GROUP*>(counterpart_.get()); }
    void setCounterpart(GROUP* counterpart) noexcept { counterpart_ = INT_OBJECT_REF(counterpart); }

private:
    void makeMemberList(const char* location);

    INT_OBJECT_REF counterpart_;
};

// ----- A lens taken out of its picture for good: deleted with its region
// and the region's shape (the caller no longer holds any of the three).
void deleteLensWithRegion(LENS* lens);
// ----- end of the lens deletion
