// Tone Cast: colour components mapped through tone curves of up to 16
// points each: one master curve for every component, and one curve per
// component added to the master as a deviation from the identity. The
// curves are straight or smooth and become 256-level tables once per pass.
//
// TONE_CAST_PARAMS, the record the Tone Cast dialog exchanges with the
// operation, is byte for byte the effect's body from offset 12 (684 bytes,
// little-endian; offsets in the record):
//   0   int32    channel: the curve the dialog shows (0 master, 1..4 the
//                components); also the curve key frames blend
//   4 + 136 s    channel_curve[s], s = 0..4: channel_curve[0] the master curve, channel_curve[k] the
//                curve of colour component k (the k-th after the alpha)
// Each stored curve (136 bytes): byte 0 smooth (0 straight segments, any
// other value a smooth curve through the points), bytes 1..3 padding, 4
// num_pts (int32, 2..16), 8 x[16] and 72 y[16] (float32 levels 0..1, x
// rising strictly over the first num_pts). In memory a curve is the tone
// curve record of engine/geometry/curves/tone_curve.h (mode := the smooth
// byte); it is read and written field by field, never as a whole. New
// values: channel 0; every curve straight with the points (0, 0) and (1, 1),
// its other x and y 0.
//
// The record copy (setParams, viewParams, copyParametersTo): the channel;
// then each curve whose num_pts is 1..16, its smooth flag, num_pts and first
// num_pts points only; a curve with another count leaves the receiving
// curve as it was.
//
// TONE_CAST_EFFECT (class id 241, body 696, links 4): a point effect on both
// roads; body 4 and 8 the point effect's float and word. initEffect makes
// tables 1..4 (256 int32 levels each; table k for component k): each from
// the master curve (_setMapArray), then each component's curve added
// (_setChannelArray); the first failure stops it (the tables built before
// keep what they got; the next pass builds all four again). Rendering a
// curve: its points held to 0..1 first (NaN as 0; a stored point past 1
// would index past the tables), then VL_UTILITIES::handleToneCurve (-38002
// "src_chan.num_pts out of range", -38003 "x should be in increasing
// order", nothing written then) gives n points x[], y[].
//  Master: smooth with n = 256: map[i] := trunc(255 y[i]). Otherwise n must
//  be 2..255 (else -38001 "dst_cur.num_pts out of range"); per segment k
//  (x[k+1] must exceed x[k], else -38001 "Input value not correct") slope
//  := (y[k+1] - y[k]) / (x[k+1] - x[k]), s := trunc(255 x[k]), e :=
//  trunc(255 x[k+1]), Y := trunc(255 y[k]), map[i] := trunc((i - s) slope +
//  Y) for i = s..e (a shared level takes the later segment's value). Not
//  clamped.
//  Component: smooth with n = 256: map[i] += trunc(255 y[i]) - i.
//  Otherwise n must be 2..256 (else -38001 "Input value not correct"), per
//  segment as above map[i] := trunc((i - s) slope + Y - i + map[i]) (one
//  truncation of the whole sum). Every entry then held to 0..255.
// A pixel of alpha a (byte 0), colour byte v of component k (k = 1..):
//  - pixel-vector road: a = 0 leaves it; otherwise v := table_k[v], the
//    stored (premultiplied) byte looked up directly;
//  - whole-area road: alpha kept (also 0); for a > 0 u := min(v x 255 / a,
//    255) (a colour above its alpha held to 255), h := table_k[u], the byte
//    := h when a = 255, else h x a / 255, except that a level the table
//    keeps (h = u) keeps its byte (truncating twice would lose up to one
//    level, so that new parameters would darken the edges of a cut-out and
//    every further pass darken them again); for a = 0 the colours stay as
//    the cleared block has them.
// The two roads differ for partly transparent pixels, as the effect always
// did. A GRAY8 pixel (no alpha) passes unchanged.
//
// Key frames (interpolateObjects): only when the entity is in both files and
// was written later in the second. c := A's channel (a channel outside 0..4
// blends the master); this effect's channel := A's; only channel_curve[c] blends,
// smooth := A's. With fewer points in A than in B: num_pts := B's, x :=
// B.x[i], y := A'(x) + t (B.y[i] - A'(x)), A' A's rendered curve sampled by
// straight lines between its points (its last y beyond them); otherwise
// num_pts := A's, x := A.x[i], y := A.y[i] + t (B'(x) - A.y[i]). A curve
// that does not render leaves its failure and the effect unchanged (FALSE).
//
// TONE_CAST_OP (class id 246, body 204, links 24, kind 86): two-flag
// constructor, no-shape form, owning a TONE_CAST_EFFECT; setParams and
// viewParams as for End Points.
//
// Failures: -38001 at "TONE_CAST_EFFECT::_setMapArray( int *map_array,
// const ChannelSpec chan_spec)" or "TONE_CAST_EFFECT::_setChannelArray( int
// *map_array, const ChannelSpec chan_spec)"; 1 "The process has run out of
// virtual memory" at "TONE_CAST_EFFECT::duplicate( EFFECT **effect_ptr_ptr
// )", "TONE_CAST_OP::TONE_CAST_OP( )" and "TONE_CAST_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/geometry/curves/tone_curve.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

inline constexpr Status_Code TONE_CAST_TABLE_FAILED = -38001;
inline constexpr const char* MSG_TONE_CAST_NUM_PTS = "dst_cur.num_pts out of range";
inline constexpr const char* MSG_TONE_CAST_INPUT = "Input value not correct";

inline constexpr int TONE_CAST_CURVES = 5;

struct TONE_CAST_PARAMS {
    std::int32_t channel = 0;
    ToneCastChannelSpec channel_curve[TONE_CAST_CURVES];
};

class TONE_CAST_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 241;
    static constexpr std::uint32_t BODY_SIZE = 696;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t PARAMS_OFFSET = 12;
    static constexpr std::size_t PARAMS_BYTES = 684;
    static constexpr std::size_t SPEC_BYTES = 136;

    explicit TONE_CAST_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The record := the new values.
    void setToDefault();
    // The record copy into and out of the body.
    void setParams(const TONE_CAST_PARAMS* params);
    void viewParams(TONE_CAST_PARAMS* params) const;
    // The new values of a record.
    static TONE_CAST_PARAMS defaultParams() noexcept;

    // POINT_EFFECT::initEffect, then the four tables.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Table k (1..4) as the last initEffect left it (null otherwise).
    const std::int32_t* viewTable(int k) const noexcept;
    // The table building (see the top): the master curve into map, and a
    // component's curve added on top of it.
    static void _setMapArray(std::int32_t* map_array, const ToneCastChannelSpec& chan_spec);
    static void _setChannelArray(std::int32_t* map_array, const ToneCastChannelSpec& chan_spec);
    // A curve rendered with its points held to 0..1.
    static void renderCurve(const ToneCastChannelSpec& channel_curve, ToneCastCurve& curve);

    // count pixels of the work type mapped in place (the pixel-vector rule).
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;
    void duplicate(EFFECT** copy) override;
    // Another Tone Cast effect with equal point-effect parameters and
    // channel, and for each curve an equal smooth flag, count and all 16 x
    // and y (also those past the count).
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another Tone Cast effect: the record copy, then the point effect's
    // two parameters.
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override {
        applyToPixels(pixels, count);
    }

private:
    // tables_[0] is room that is never used.
    std::int32_t tables_[TONE_CAST_CURVES][256] = {};
    std::uint8_t levels_[TONE_CAST_CURVES - 1][256] = {};  // tables 1..4 as bytes
};

class TONE_CAST_OP : public EFFECT_OP_OF<TONE_CAST_OP, TONE_CAST_EFFECT, EFFECT_OP_FLAGS::TWO,
                                         EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 246;
    static constexpr std::int16_t KIND = 86;
    static constexpr const char* NEW_LOCATION = "TONE_CAST_OP::TONE_CAST_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "TONE_CAST_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit TONE_CAST_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    TONE_CAST_EFFECT* viewToneCastEffect() const noexcept;
    void setParams(const TONE_CAST_PARAMS* params);
    // The op's interpreter and the effect's record (through the record copy,
    // into what params holds).
    void viewParams(GEOM_INTERP** interp, TONE_CAST_PARAMS* params) const;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Tone Cast op ("ToneCastOp").
void registerToneCastClasses();
