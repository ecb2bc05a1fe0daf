// TRANSFORM_OP (class id 315): the base of the operations that change the
// geometry of the selected items by a gesture or a dialog (move, scale,
// rotate, flip, shear, perspective ...). It is never recorded in an op list
// (isRecordable stays FALSE); undo goes through the picture's checkpoints.
// It is persistent because a low-resolution raster op keeps the transform
// ops applied to it (replayRaster).
//
// Stored body (body offsets; the BRED_OP body first, 60 bytes):
//   44  1  own-outline flag: the outline of the last gesture was a copy of
//          the single selected shape, each shape turns about its centroid
//   45  3  padding
//   48 12  transform centre: 16-bit flag word, 2 bytes padding, x and y as
//          32-bit floats at 52 and 56
// Subclass bodies continue at 60. Links: BRED_OP's.
//
// Protocol:
//  1. The init step (_initTransformOp) gathers the shapes of the selection
//     into the shape list, makes the outline that stands for them (a copy of
//     the last shape, or a rectangle round all of them), shows it on the
//     picture's rubber-band layer under kind 1 and fixes the centre (unless
//     the session set it: the centre-set flag). It does nothing while the
//     outline is shown (the initialised flag).
//  2. While a gesture runs the subclass turns, scales ... the outline only.
//  3. The complete step (_noteTransformComplete) applies the subclass's
//     transform (__transformRegion, __transformLens) to the selected region
//     or to every selected lens and group member, under a progress display,
//     and has the picture re-render the changed area.
//  4. _removeOutline takes the outline (and a subclass's own rubber-band
//     shapes) off the layer. It also runs when the controller lets go of the
//     op's data (releaseData), so that every way out of a gesture, failures
//     included, leaves the rubber-band layer as it was before the press.
//  5. Any failure inside a step removes the outline and lets go of the
//     controller and the picture, so that the next press starts afresh.
//
// Failures: 1 "The process has run out of virtual memory" at
// "TRANSFORM_OP::TRANSFORM_OP( ImplConstr )" and "TRANSFORM_OP:_initTransformOp( )";
// -28000 "No current selection(s)." at the latter when nothing was gathered;
// 10000 (silent) at "TRANSFORM_OP::_noteTransformComplete( )" after the image-
// clip alert was cancelled and after the "Lens is too small" message; -3 from
// the base __transformLens, __transformRegion and replayRaster.
#pragma once

#include <cstdint>
#include <new>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/points.h"
#include "engine/model/ops/bred_op.h"

class GEOM_COMP;
class GRAPHIC;
class RASTER_OP;
class SHAPE_LIST;

inline constexpr Status_Code TRANSFORM_NO_SELECTION = -28000;
inline constexpr const char* MSG_TRANSFORM_NO_SELECTION = "No current selection(s).";
inline constexpr const char* LOC_TRANSFORM_CONSTRUCT = "TRANSFORM_OP::TRANSFORM_OP( ImplConstr )";
inline constexpr const char* LOC_TRANSFORM_INIT = "TRANSFORM_OP:_initTransformOp( )";
inline constexpr const char* LOC_TRANSFORM_COMPLETE = "TRANSFORM_OP::_noteTransformComplete( )";

// The question asked before lenses holding an image clip are transformed
// (Ok is Proceed), and the message of a lens that became too small.
inline constexpr std::int32_t STR_IMAGE_CLIP_ALERT = 3027;
inline constexpr const char* MSG_IMAGE_CLIP_ALERT = "Transformation\nLens Contains Image Clip.\nProceed\tCancel\t";
inline constexpr std::int32_t STR_LENS_TOO_SMALL = 4086;
inline constexpr const char* MSG_LENS_TOO_SMALL =
    "Lens\nLens is too small.\nLens should be at least 1 pixel wide and 1 pixel high.\nOK\t";

// Kind codes of the transform ops.
inline constexpr std::int16_t OP_KIND_FLIP = 61;
inline constexpr std::int16_t OP_KIND_MOVE = 65;
inline constexpr std::int16_t OP_KIND_ROTATE = 71;
inline constexpr std::int16_t OP_KIND_SCALE = 72;
inline constexpr std::int16_t OP_KIND_SHEAR = 74;
inline constexpr std::int16_t OP_KIND_PERSPECTIVE = 78;
inline constexpr std::int16_t OP_KIND_SCALE_HANDLE = 79;
inline constexpr std::int16_t OP_KIND_MASK_MOVE = 90;
inline constexpr std::int16_t OP_KIND_MOVE_SCALE_HANDLE = 91;
inline constexpr std::int16_t OP_KIND_SRC_MOVE = 99;
inline constexpr std::int16_t OP_KIND_LAYOUT = 101;

// The transform modes (their meaning is the subclass's).
inline constexpr std::int32_t TRANSFORM_MODE_DEFAULT = 403;

class TRANSFORM_OP : public BRED_OP {
public:
    static constexpr Otype CLASS_ID = 315;
    static constexpr std::uint32_t BODY_SIZE = 60;
    static constexpr std::uint32_t LINK_SIZE = 8;
    static constexpr std::size_t OWN_OUTLINE_OFFSET = 44;
    static constexpr std::size_t CENTRE_FLAG_OFFSET = 48;
    static constexpr std::size_t CENTRE_X_OFFSET = 52;
    static constexpr std::size_t CENTRE_Y_OFFSET = 56;

    // Deletes the shape list and removes the outline.
    ~TRANSFORM_OP() override;

    // The session forgets its transform centre.
    void releaseHook() override { releaseTransformCenter(); }
    void releaseTransformCenter();
    Boolean modifiesPicture() override { return TRUE; }
    // The outline goes with the controller's hold on the op (every end of a
    // gesture, failures included).
    void releaseData() override { _removeOutline(); }
    // The centre c scaled about the anchor a: c := c * s + a - s * a.
    void scale(float x_factor, float y_factor, const FLOAT_POINT& anchor) override;
    void scale(float x_factor, float y_factor, const LONG_POINT& anchor_point) override;
    using BRED_OP::handleEvent;

    // ----- The transform ops' own operations
    virtual Boolean isTransformOp() { return TRUE; }
    // -3 here; each subclass has the raster op transform itself.
    virtual void replayRaster(RASTER_OP* raster_op);
    virtual void _initTransformOp();
    virtual void _noteTransformComplete();
    // -3 here.
    virtual void __transformLens(LENS* lens);
    virtual void __transformRegion(REGION* region);
    virtual void _removeOutline();

    // Unites, for every selected enabled item, the two boxes the picture's
    // change bookkeeping gives for its rendered box (nothing while the
    // picture's updates are suspended).
    void _collectChangedArea(BBOX& changed, BBOX& affected);
    // The own-outline flag and the centre into another op's body.
    void _copyTransformBody(TRANSFORM_OP* copy) const;
    // The copy protocol of a transform op of class OP: a new copy gets
    // fill(copy) (the subclass's fields), then the transform body and the
    // object's own fields; out of memory: 1 at location.
    template <class OP, class FILL>
    void _duplicateTransform(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location, FILL fill);
    // With the pick-centre flag set: the point becomes the session's
    // transform centre (TRUE); else FALSE.
    Boolean _pickTransformCenter(const FLOAT_POINT* point);
    // 400 to 402 are kept, anything else gives 403.
    void setTransformMode(std::int32_t mode) noexcept;
    std::int32_t viewTransformMode() const noexcept { return transform_mode_; }
    // One op of a transformed lens is done: the progress display shows
    // trunc(count * 0.8) of the op total.
    static void _stepOpProgress();
    static std::int32_t viewOpTotal() noexcept { return op_total_; }
    static std::int32_t viewOpCountSoFar() noexcept { return op_count_; }

    // ----- Body fields
    Boolean isOwnOutline() const noexcept;
    void setOwnOutline(Boolean own) noexcept;
    FLOAT_POINT viewTransformCenter() const noexcept;
    void setTransformCenterPoint(const FLOAT_POINT& centre) noexcept;

    // ----- In-memory state
    // Set by the session with a centre of its own: the init step keeps it.
    Boolean isCenterSet() const noexcept { return centre_set_; }
    void setCenterSet(Boolean set) noexcept { centre_set_ = set; }
    // Set by the view while Alt is held: a press picks the centre.
    Boolean isPickCenter() const noexcept { return pick_centre_; }
    void setPickCenter(Boolean pick) noexcept { pick_centre_ = pick; }
    Boolean isFetchMode() const noexcept { return fetch_; }
    GEOM_COMP* viewOutline() const noexcept { return outline_; }
    Boolean isBoxOutline() const noexcept { return box_outline_; }
    Boolean isInitialised() const noexcept { return initialised_; }
    Boolean wasOutlineDashed() const noexcept { return outline_was_dashed_; }
    SHAPE_LIST* viewShapeList() const noexcept { return shape_list_; }

    // Binds the op to the controller and its picture, or lets go of both.
    void bind(BRED* bred) noexcept;
    void unbind() noexcept {
        controller_ = nullptr;
        picture_ = nullptr;
    }

protected:
    // Builds the BRED_OP part, the shape list and the layout 315/60/8.
    explicit TRANSFORM_OP(const ImplConstr& ic);
    // A FLOAT_POINT of the body: its leading word at offset, x and y as
    // 32-bit floats at offset + 4 and offset + 8 ((0, 0) without a body).
    FLOAT_POINT viewBodyPoint(std::size_t offset) const noexcept;
    void setBodyPoint(std::size_t offset, const FLOAT_POINT& p) noexcept;
    // The failure path of a step: outline removed, op unbound (the failure
    // stays on the status stack).
    void failStep();
    // The picture's rubber-band layer (fetched when not known yet).
    RBAND_REND_LAYER* rbandLayer() noexcept;
    // Shows the outline under kind 1 (its loops dropped, no transform
    // records) and sets the initialised flag.
    void showOutline();
    // Asks the alert of lenses holding an image clip: FALSE after Cancel
    // (10000 reported, outline removed, op unbound).
    Boolean proceedOverImageClips(SELECTION* selection);
    // Mode 1: the selection's region becomes the current region, is
    // transformed (__transformRegion) and redrawn by the region layer.
    void transformSelectionRegion(SELECTION* selection);
    // The transform of the selected lenses and group members; FALSE when
    // it stopped (failure or a lens too small).
    Boolean transformSelectedLenses(SELECTION* selection);

    Boolean fetch_ = FALSE;
    FLOAT_POINT start_;
    FLOAT_POINT previous_;
    FLOAT_POINT current_;
    Boolean box_outline_ = FALSE;
    Boolean outline_was_dashed_ = FALSE;
    GEOM_COMP* outline_ = nullptr;  // owned
    RBAND_REND_LAYER* rband_layer_ = nullptr;
    REGION_LAYER* region_layer_ = nullptr;
    SELECTION* selection_ = nullptr;
    SHAPE_LIST* shape_list_ = nullptr;  // owned; its shapes are not
    REGION* current_region_ = nullptr;
    Boolean centre_set_ = FALSE;
    Boolean pick_centre_ = FALSE;
    std::int32_t transform_mode_ = TRANSFORM_MODE_DEFAULT;
    Boolean initialised_ = FALSE;

private:
    static std::int32_t op_total_;
    static std::int32_t op_count_;
};

template <class OP, class FILL>
void TRANSFORM_OP::_duplicateTransform(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new, const char* location,
                                       FILL fill) {
    ENGINE_ROUTINE;
    if (out) *out = nullptr;
    if (is_new) *is_new = FALSE;
    Boolean made = FALSE;
    OP* copy = _duplicateWith<OP>(mgr, &made, location, [] {
        auto* op = new (std::nothrow) OP;
        if (op && statusFailed()) {
            delete op;
            op = nullptr;
        }
        return op;
    });
    if (!copy) return;
    if (made) {
        fill(copy);
        _copyTransformBody(copy);
        INT_OBJECT::_copyTo(copy);
    }
    if (out) *out = copy;
    if (is_new) *is_new = made;
}
