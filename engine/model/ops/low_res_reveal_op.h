// LOW_RES_REVEAL_OP (class id 157, body 280, links 56, kind 8): the reveal
// brush recorded on a picture worked on at low resolution. Revealing paints
// another picture, the reveal source, through the brush, displaced by the
// offset of the reveal definition (engine/model/session/brush_sources.h).
// At full resolution the op becomes a REVEAL_OP (class id 54) that carries
// the source pixels itself.
//
// Body: LOW_RES_RASTER_OP's, whose offset (260) is the reveal offset, then
// 276 and 277 the two reveal option flags (the tool's; kept and copied),
// 278 unused. Link 13: a PERSD_ARRAY (class id 48) of one-byte elements
// holding the reveal source picture's path, NUL-terminated, so that the
// conversion can open that picture again. An array of any other form (a
// file that kept a 24-byte path record there) reads as no source.
//
// State: the reveal definition is the op's own copy, taken from the
// session's at each press and acquisition and let go of (its pictures and
// value) at the release.
//
// Input: a press on a picture that is not the reveal target reports -44603
// and starts no stroke; otherwise, when the low byte of the offset's flag
// word is set, the raster source paints through the brush (brush mode) and
// the stroke shape takes the 16-bit value given through hookWithValue as
// its subsample factor (a value below 1, never given, is not handed); then
// GEOM_OP's press. The release is GEOM_OP's, the brush mode then cleared.
//
// Failures: -44603 "Please select the reveal picture first" at the press and
// getSrcPixStore; -44604 "The reveal source picture cannot be found" from
// the conversion when the op keeps no path or no open picture has it; 1 "The
// process has run out of virtual memory" at the duplicate and _remap
// locations.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/ops/low_res_raster_op.h"
#include "engine/model/session/brush_sources.h"

class PERSD_ARRAY;

inline constexpr Status_Code LOW_RES_REVEAL_NOT_TARGET = -44603;
inline constexpr const char* MSG_LOW_RES_REVEAL_NOT_TARGET = "Please select the reveal picture first";
inline constexpr Status_Code LOW_RES_REVEAL_NO_SOURCE = -44604;
inline constexpr const char* MSG_LOW_RES_REVEAL_NO_SOURCE = "The reveal source picture cannot be found";

class LOW_RES_REVEAL_OP : public LOW_RES_RASTER_OP {
public:
    static constexpr Otype CLASS_ID = 157;
    static constexpr std::uint32_t BODY_SIZE = 280;
    static constexpr std::uint32_t LINK_SIZE = 56;
    static constexpr std::size_t FIRST_OPTION_OFFSET = 276;
    static constexpr std::size_t SECOND_OPTION_OFFSET = 277;
    static constexpr int SOURCE_PATH_LINK = 13;

    LOW_RES_REVEAL_OP();
    explicit LOW_RES_REVEAL_OP(const ImplConstr& ic);
    ~LOW_RES_REVEAL_OP() override;

    std::int16_t viewKind() const override { return OP_KIND_REVEAL; }
    // The reveal-definition op shared by every low-resolution reveal op
    // (made on first use, destroyed at exit): the modifier clicks define the
    // source and target.
    BRED_OP* viewAlternateOp() override;
    // BRED_OP's refresh run on that op (which is not recorded: nothing).
    void refreshRegionLayer() override;
    void releaseTool() override {}
    // The source picture's path the op keeps (empty: none).
    std::string viewSourcePath() const;
    // Link 13 := a new array holding the path (none for an empty path).
    void setSourcePath(const std::string& path);
    const BRUSH_SOURCES::REVEAL_DEFINITION& viewReveal() const noexcept { return reveal_; }
    std::int16_t viewShapeValue() const noexcept { return shape_value_; }

    using LOW_RES_RASTER_OP::handleEvent;
    void handleEvent(DOWN_EVENT& event, BRED* bred, Boolean* is_op_completed) override;
    void handleEvent(UP_EVENT& event, Boolean* is_op_completed) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void _acqData() override;
    void _releaseData() override;
    // The controller's picture, when it is the reveal target, lets its reveal
    // overlay go of its source.
    void hookWithArgument(void* bred) override;
    // Set and clear the two option flags.
    void hookA() override { viewBody()[FIRST_OPTION_OFFSET] = 1; }
    void hookB() override { viewBody()[FIRST_OPTION_OFFSET] = 0; }
    void hookC() override { viewBody()[SECOND_OPTION_OFFSET] = 1; }
    void hookD() override { viewBody()[SECOND_OPTION_OFFSET] = 0; }
    void hookWithValue(std::int32_t value) override { shape_value_ = static_cast<std::int16_t>(value); }
    // The reveal offset, also kept as the op's offset.
    void getOffset(const LONG_POINT& point, LONG_POINT& offset) override;
    // Where the displaced source and the target overlap: with S the source
    // picture's display box, T the op's picture's and (x, y) the offset,
    // (max(T.top, S.top + y), max(T.left, S.left + x), min(T.right,
    // S.right + x), min(T.bottom, S.bottom + y)).
    void getLimitBBox(const LONG_POINT& point, BBOX& box) override;
    // The source picture's display store while the op's picture is the
    // reveal target; -44603 otherwise.
    void getSrcPixStore(PIX_STORE** store) override;
    using LOW_RES_RASTER_OP::_remap;
    void _remap(PICTURE* picture, BRED_OP** out) override;
    // The source picture opened by the kept path (the full picture of an
    // offline path when it is open), and its pixels under the brush's box
    // of the area shape, displaced by minus the offset, into a new REVEAL_OP.
    void _remap(PICTURE* picture, PIX_STORE* rendered, BRED_OP** out) override;

private:
    void takeRevealDefinition() noexcept;
    PERSD_ARRAY* viewPathArray() const noexcept;
    // A new REVEAL_OP holding the pixels; null with the failure reported.
    BRED_OP* newRevealOp(PIX_STORE* pixels, const char* location);

    BRUSH_SOURCES::REVEAL_DEFINITION reveal_;
    std::int16_t shape_value_ = 0;
};

void registerLowResRevealOpClass();
