// The brushes that paint pixels taken from a source: the clone brush and the
// reveal brush. RASTER_OP does the pixel work: at a stroke's press it asks
// the brush for the source store, the offset between target and source and
// the box the stroke may run in, and lays each dab from (target position
// minus offset). They are also what the low-resolution clone and reveal ops
// become at full resolution.
//
// CLONE_OP (class id 55, body 260, links 36, kind 4): RASTER_OP's layout,
// no field of its own; the limit box at 204 holds what getLimitBBox gave.
// New, its default and user brush are (6, 0, 4). It answers from the
// session's clone source (brush_sources.h), copied at each press and in
// _acqData into state shared by every clone op (the source point, picture,
// window, the cross-hair, the last event point); _releaseData forgets the
// picture and window.
//  1. A press: nearCrossHair cleared. Without a source: the press is done,
//     the window's op no longer in progress, message 4042 and a silent
//     10000 at "CLONE_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )";
//     no stroke. Otherwise the source copied; nearCrossHair set when the
//     window is the source window and the truncated press lies within one
//     cross-hair width of the cross-hair's box; the stroke begins (GEOM_OP).
//  2. getOffset(p) = p - source (leading word 0): asked with the first
//     point, so every stroke starts copying at the source point, which
//     never moves. getSrcPixStore: the source picture's display store.
//     getLimitBBox(p): the largest box around p whose pixels all have a
//     source pixel inside the source image: margins left min(s.x, p.x), top
//     min(s.y, p.y), right min(Ws - s.x - 1, Wt - p.x - 1), bottom
//     min(Hs - s.y - 1, Ht - p.y - 1) (W, H the source and target display
//     stores' sizes), also written at 204.
//  3. A drag inside the limit box (inclusive) goes to the stroke and moves
//     the cross-hair to (point - offset); outside it is dropped. Motion,
//     multi-click and type 5 go to the stroke first, then move the
//     cross-hair when inside. The release ends the stroke, puts the
//     cross-hair back on the source point and clears nearCrossHair.
//  4. _perform with nearCrossHair: the cross-hair lifted off the source
//     picture's rubber-band layer (kind 1) around RASTER_OP's perform.
//  5. The alternate op (Alt-clicks) is the shared DEFINE_CLONE_SRC_OP;
//     becoming the tool shows the source's cross-hair, leaving it hides it;
//     a window closing forgets a source set in it.
//
// REVEAL_OP (class id 54, body 284, links 36, kind 8; 80 with a fill
// interpreter): RASTER_OP's body, then 260 uniformColor (byte, 0 new), 261
// the second flag (byte), 262-263 reserved, 264 sampleFrequency (int32
// percent; 100 new), 268 referenceBox (4 x int32, the limit box of the op
// this one was copied from; 0 new); the limit box of a new op is empty. It
// answers from the session's reveal definition (source_define_ops.h):
//  1. A press without a definition: 4031; in a window that is not the
//     target's: 4032 (both done, the op not in progress, a silent 10000 at
//     "REVEAL_OP::handleEvent( DOWN_EVENT& , BRED *, Boolean * )"). With
//     uniformColor the raster source samples one colour a dab (accumulator
//     1.001, the stroke's source-point frequency sampleFrequency); else it
//     copies the image.
//  2. getOffset: the definition's offset. getSrcPixStore: the source
//     picture's current pix store (4031 / 4032 at "REVEAL_OP::getSrcPixStore(
//     PIX_STORE ** )" as above). getLimitBBox: the target area the shifted
//     source covers, (max(S.top + o.y, T.top), max(S.left + o.x, T.left),
//     min(S.right + o.x, T.right), min(S.bottom + o.y, T.bottom)), also
//     written at 204 (4031 without a source picture).
//  3. _acqData also takes the session's foreground colour; the session's own
//     reveal tool recomputes its limit box before each perform. copyTo and
//     duplicate carry the three fields and set the copy's referenceBox to
//     this op's limit box; isEquivalent compares them (an empty reference box
//     matching an empty limit box).
//
// Failures: 1 "The process has run out of virtual memory" at
// "<OP>::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include "engine/model/ops/raster_op.h"
#include "engine/model/ops/source_define_ops.h"

inline constexpr std::int32_t STR_REVEAL_NO_SOURCE = STR_REVEAL_SOURCE_UNSET;

class CLONE_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 55;
    static constexpr std::uint32_t BODY_SIZE = RASTER_OP::BODY_SIZE;
    static constexpr std::uint32_t LINK_SIZE = RASTER_OP::LINK_SIZE;
    static constexpr std::int16_t NEW_BRUSH[3] = {6, 0, 4};

    CLONE_OP();
    explicit CLONE_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_CLONE; }
    BRED_OP* viewAlternateOp() override;
    void refreshRegionLayer() override;
    void releaseTool() override;
    void noteBredClosing(BRED* bred) override;
    // A copy of the same class on mgr; a new copy is recorded and owns its
    // copy of the raster.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;

    using RASTER_OP::handleEvent;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(ENTER_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;

    void _acqData() override;
    void _releaseData() override;
    void _perform() override;

    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    void getSrcPixStore(PIX_STORE** store) override;

    Boolean isNearCrossHair() const noexcept { return near_cross_hair_; }
    // The stroke is painted whole at its release, as its replay paints it.
    Boolean paintsFreehandStroke() const override { return TRUE; }

private:
    // The truncated position kept as the last event point; TRUE when it
    // lies inside the limit box.
    bool noteInside(const Q418_EVENT& event);
    // The cross-hair to (last point - offset).
    void followBrush();

    Boolean near_cross_hair_ = FALSE;
};

class REVEAL_OP : public RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 54;
    static constexpr std::uint32_t BODY_SIZE = 284;
    static constexpr std::uint32_t LINK_SIZE = RASTER_OP::LINK_SIZE;
    static constexpr std::size_t SAMPLE_SOURCE_OFFSET = 260;
    static constexpr std::size_t UNIFORM_COLOR_OFFSET = 260;
    static constexpr std::size_t SECOND_FLAG_OFFSET = 261;
    static constexpr std::size_t SAMPLE_FREQUENCY_OFFSET = 264;
    static constexpr std::size_t REFERENCE_BOX_OFFSET = 268;
    static constexpr std::int16_t NEW_BRUSH[3] = {6, 0, 4};

    REVEAL_OP();
    explicit REVEAL_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override;
    BRED_OP* viewAlternateOp() override;
    void refreshRegionLayer() override;
    void noteBredClosing(BRED* bred) override;
    std::int32_t viewSampleFrequency() const noexcept { return viewBodyInt32(SAMPLE_FREQUENCY_OFFSET); }
    void setSampleFrequency(std::int32_t percent) noexcept { setBodyInt32(SAMPLE_FREQUENCY_OFFSET, percent); }
    Boolean viewUniformColor() const noexcept { return viewBody()[UNIFORM_COLOR_OFFSET] ? TRUE : FALSE; }
    void setUniformColor(Boolean on) noexcept { viewBody()[UNIFORM_COLOR_OFFSET] = on ? 1 : 0; }
    Boolean viewSecondFlag() const noexcept { return viewBody()[SECOND_FLAG_OFFSET] ? TRUE : FALSE; }
    void setSecondFlag(Boolean on) noexcept { viewBody()[SECOND_FLAG_OFFSET] = on ? 1 : 0; }
    BBOX viewReferenceBox() const noexcept;
    void setReferenceBox(const BBOX& box) noexcept;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;

    using RASTER_OP::handleEvent;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;

    void _acqData() override;
    void _releaseData() override;
    void _perform() override;

    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    void getSrcPixStore(PIX_STORE** store) override;
    Boolean paintsFreehandStroke() const override { return TRUE; }
    // The op becomes a recorded copy on mgr holding a copy of the pixels,
    // with the opacity and duplicates of the colour, shape and brush (the
    // initialisation every remapped raster op gets).
    void remap(OP_RASTER_MGR* mgr, float opacity, PIX_STORE* pixels, COLOR* colour, GEOM_COMP* shape,
               GEOM_INTERP* brush);

private:
    // The three fields and the reference box into another reveal op.
    void copyFieldsTo(REVEAL_OP* other);
};

// Registers the load constructors of the clone and reveal ops.
void registerSourceBrushOpClasses();
