// The refresh operations of the lens editor and the effect dialog: the
// caller changes an object that is already in a picture in place, and the
// operation, performed through the controller, redraws once the union of the
// area the object covered when its target was set and the area it covers
// then. Neither changes the object itself.
//
// MODIFY_OP: one op of a lens or RTOP whose parameters changed. The old box
// is the box the op affects in its lens (the graphic's rendered box for an
// RTOP); at perform the graphic's boxes are recomputed and the new box taken
// the same way, except that a bucket fill (kind 55) of an RTOP redraws the
// picture's replay box and then tells the tool windows that the selection
// changed. A disabled
// graphic or op redraws nothing.
//
// MODIFY_SHADOW_OP: the shadow of a lens's region changed; the old and new
// shadow boxes are redrawn and the lens told that its region changed.
//
// Both are transient (class id 0, the base layout), kind 0, not recordable
// and do not modify the picture: a browse-only window does not refuse them
// and no undo checkpoint is taken. They stop at the first failure, leaving
// their members set.
#pragma once

#include "engine/foundation/core/bbox.h"
#include "engine/model/ops/bred_op.h"

class GRAPHIC;
class REGION_SHADOW;

inline constexpr std::int16_t OP_KIND_BUCKET_FILL = 55;

class MODIFY_OP : public BRED_OP {
public:
    MODIFY_OP();
    ~MODIFY_OP() override = default;
    Boolean modifiesPicture() override { return FALSE; }
    void setTarget(PICTURE* picture, GRAPHIC* graphic, BRED_OP* op);
    void performOn(BRED* bred) override;

    GRAPHIC* viewGraphic() const noexcept { return graphic_; }
    BRED_OP* viewOp() const noexcept { return op_; }
    const BBOX& viewOldBox() const noexcept { return old_box_; }

private:
    // The box the op covers now: in its lens, else the graphic's rendered
    // box (or, for a bucket fill, the picture's replay box when asked).
    void viewTargetBox(PICTURE* picture, Boolean bucket_as_replay, BBOX* out);

    GRAPHIC* graphic_ = nullptr;  // not owned
    BRED_OP* op_ = nullptr;       // not owned
    BBOX old_box_;
};

class MODIFY_SHADOW_OP : public BRED_OP {
public:
    MODIFY_SHADOW_OP();
    ~MODIFY_SHADOW_OP() override = default;
    Boolean modifiesPicture() override { return FALSE; }
    void setTarget(LENS* lens);
    void performOn(BRED* bred) override;

    LENS* viewLens() const noexcept { return lens_; }
    const BBOX& viewOldBox() const noexcept { return old_box_; }

private:
    LENS* lens_ = nullptr;        // not owned
    REGION* region_ = nullptr;    // not owned
    REGION_SHADOW* shadow_ = nullptr;  // not owned
    BBOX old_box_;
};

// The union of two boxes: the other one when one is empty.
BBOX unitedBox(const BBOX& a, const BBOX& b) noexcept;
