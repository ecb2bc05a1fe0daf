// The low-resolution clip, clone and pattern ops (class ids 154, 155 and
// 156, body 276; links 52, 52 and 56): the LOW_RES_RASTER_OPs an offline
// picture records in place of CLIP_OP, the clone brush CLONE_OP and the
// pattern fill PATTERN_OP. Each performs at the offline resolution and
// builds, through its _remap forms, the full-resolution op that replaces it.
//
// LOW_RES_CLIP_OP (kind 5): takes its colour from the session as the clip
// op does and keeps the graphic list its perform borrowed, so that the
// recorded copy gets it; the next acquisition lets go of that list first. Its remaps give a CLIP_OP (class id 5) holding the
// stored pixels, or the full-resolution rendering over the area shape's box.
//
// LOW_RES_CLONE_OP (kind 4): the clone brush of an offline picture. Its
// state is the op's own: the last input point (truncated toward zero, with
// its flag word), the clone-source picture and second value taken at the
// acquisition (engine/model/session/brush_sources.h) and the cross-hair
// that marks the source. Input events:
//  - down: the window's picture is remembered and its graphic list
//    borrowed, then GEOM_OP's press;
//  - drag, multi-click and motion: GEOM_OP's handling, then, when the
//    point lies in the limit box (edges included), the cross-hair's centre
//    goes to the point minus the clone offset;
//  - up: GEOM_OP's release, then, inside the limit box, the cross-hair goes
//    back to the source point;
//  - key and exit: GEOM_OP's only.
// Its limit box is where a dab can be taken from the source and laid down
// without leaving the picture (see getLimitBBox). Its remaps give a
// CLONE_OP (class id 55): the stored pixels, or the full-resolution pixels
// under the brush's box of the area shape displaced by minus the offset.
//
// LOW_RES_PATTERN_OP (kind 38): link 13 the pattern store (the current
// pattern while a live op performs, borrowed; an owned copy in a recorded
// op). A recorded op replays its pixels without asking for a pattern. A live
// op paints the current pattern, reduced by the picture's reduction factor
// and tiled over the box of the selection's region (mode 1) or of the first
// selected lens's region (mode 2) (a text region is converted first, after
// message 4000), grown by half the region's soft edge (integer division: a
// soft edge of 3 grows by 1). The region's own shape is left as it is: the
// op paints through a pixel mask made from it. Its remap from a
// rendering fills a store of the area shape's box with the pattern store
// tiled over it and hands that to a new PATTERN_OP (class id 132) made
// through the class factory; the form from stored pixels is refused (-3).
//
// Failures: -3 "Invalid invocation of the method" from the clip op's stroke
// hooks and limit box; -44201 "Please define the source point in the same
// picture..." for a clone of an offline picture whose source is another
// picture; -44405 "Pattern for a border is not implemented yet", -44406
// "Please select a pattern first", -44401 "Invalid Selection mode." from the
// pattern perform; 1 "The process has run out of virtual memory" at the
// duplicate, _remap and perform locations.
#pragma once

#include <cstdint>

#include "engine/model/ops/low_res_raster_op.h"

class CROSS_HAIR;

// The message shown before a text lens is painted with a pattern.
inline constexpr std::int32_t STR_PATTERN_TEXT_CONVERSION = 4000;
inline constexpr const char* MSG_PATTERN_TEXT_CONVERSION =
    "Text\nThe lens will be converted.\nThe appearance of this lens will not change, but its text will no longer be "
    "editable after this operation.\nOK\t";
inline constexpr Status_Code LOW_RES_CLONE_OTHER_PICTURE = -44201;
inline constexpr const char* MSG_LOW_RES_CLONE_OTHER_PICTURE = "Please define the source point in the same picture...";
inline constexpr Status_Code LOW_RES_PATTERN_BORDER = -44405;
inline constexpr const char* MSG_LOW_RES_PATTERN_BORDER = "Pattern for a border is not implemented yet";
inline constexpr Status_Code LOW_RES_PATTERN_NONE = -44406;
inline constexpr const char* MSG_LOW_RES_PATTERN_NONE = "Please select a pattern first";
inline constexpr Status_Code LOW_RES_PATTERN_BAD_MODE = -44401;
inline constexpr const char* MSG_LOW_RES_PATTERN_BAD_MODE = "Invalid Selection mode.";

class LOW_RES_CLIP_OP : public LOW_RES_RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 154;

    LOW_RES_CLIP_OP();
    explicit LOW_RES_CLIP_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_CLIP; }
    // The raster manager becomes mgr, then RASTER_OP's scale about the
    // anchor; no replacement.
    void scaleAbout(PICTURE* picture, OP_RASTER_MGR* mgr, float x_factor, float y_factor, const LONG_POINT& anchor,
                    BRED_OP** replacement) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape) override;
    void noteConstructionEnd() override;
    void noteConstructionFailure() override;
    void _acqData() override;
    // Nothing: the borrowed graphic list stays for the recorded copy.
    void _releaseData() override {}
    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    // The display store of the op's picture (-3 without one).
    void getSrcPixStore(PIX_STORE** store) override;
    using LOW_RES_RASTER_OP::_remap;
    void _remap(PICTURE* picture, BRED_OP** out) override;
    void _remap(PICTURE* picture, PIX_STORE* rendered, BRED_OP** out) override;
};

class LOW_RES_CLONE_OP : public LOW_RES_RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 155;

    LOW_RES_CLONE_OP();
    explicit LOW_RES_CLONE_OP(const ImplConstr& ic);

    std::int16_t viewKind() const override { return OP_KIND_CLONE; }
    // The define-source op shared by every low-resolution clone op (made on
    // first use, destroyed at exit): the modifier clicks set the source.
    BRED_OP* viewAlternateOp() override;
    // The source's cross-hair shown on the source picture, then BRED_OP's
    // refresh.
    void refreshRegionLayer() override;
    // Another tool was chosen: the source's cross-hair hidden.
    void releaseTool() override { hideSourceMark(); }
    void hideSourceMark();
    // The window goes: a source set in it is forgotten, its mark taken off.
    void releaseSourceMark(BRED* window);
    void scaleAbout(PICTURE* picture, OP_RASTER_MGR* mgr, float x_factor, float y_factor, const LONG_POINT& anchor,
                    BRED_OP** replacement) override;
    // The recorded move, then the anchor moves by the truncated amounts and
    // the limit box is worked out again about it.
    void moveBy(float dx, float dy) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    using LOW_RES_RASTER_OP::handleEvent;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(DRAG_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MULTI_CLICK_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(MOTION_EVENT& event, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    // The clone source (point into the body, picture, second value) and
    // the cross-hair; then LOW_RES_RASTER_OP's.
    void _acqData() override;
    void _releaseData() override;
    // The picture's replay box is the limit box while the op performs.
    void _perform() override;
    // (p.x - source x, p.y - source y), flag 0, also kept as the offset.
    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    // The anchor p is kept; D is the box of the picture's display store
    // (the op's picture, else the session's current one); the box is
    // (p.y - min(p.y, src.y), p.x - min(p.x, src.x),
    //  p.x + min(w(D) - p.x - 1, w(D) - src.x - 1),
    //  p.y + min(h(D) - p.y - 1, h(D) - src.y - 1)) as (top, left, right,
    // bottom), also kept as the limit box.
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    void getSrcPixStore(PIX_STORE** store) override;
    using LOW_RES_RASTER_OP::_remap;
    void _remap(PICTURE* picture, BRED_OP** out) override;
    void _remap(PICTURE* picture, PIX_STORE* rendered, BRED_OP** out) override;

    LONG_POINT viewLastPoint() const noexcept { return last_point_; }
    PICTURE* viewSourcePicture() const noexcept { return source_picture_; }
    CROSS_HAIR* viewCrossHair() const noexcept { return cross_hair_; }

private:
    // Keeps the event's point (truncated) and flag word.
    void notePoint(const Q418_EVENT& event) noexcept;
    Boolean insideLimit() const noexcept;
    // The cross-hair follows the point while it is inside the limit box.
    void followPoint();

    LONG_POINT last_point_;
    PICTURE* source_picture_ = nullptr;  // not owned
    std::int32_t source_second_ = 0;
    CROSS_HAIR* cross_hair_ = nullptr;  // not owned
};

class LOW_RES_PATTERN_OP : public LOW_RES_RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 156;
    static constexpr std::uint32_t LINK_SIZE = 56;
    static constexpr int PATTERN_LINK = 13;

    LOW_RES_PATTERN_OP();
    explicit LOW_RES_PATTERN_OP(const ImplConstr& ic);
    ~LOW_RES_PATTERN_OP() override;

    std::int16_t viewKind() const override { return 38; }
    PIX_STORE* viewPatternStore() const noexcept;
    // A recorded op's own pattern store (the previous one freed).
    void setPatternStore(PIX_STORE* store) noexcept;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void _perform() override;
    using LOW_RES_RASTER_OP::_remap;
    void _remap(PICTURE* picture, PIX_STORE* rendered, BRED_OP** out) override;

private:
    // The live perform's steps from the pattern on; the temporary stores
    // are let go on every way out.
    void paintPattern(PICTURE* picture, PIX_STORE* pattern);
    void freePatternLink() noexcept;

    PIX_STORE* scratch_pattern_ = nullptr;  // owned while a perform runs
};

void registerLowResOpClasses();
