// End Points: black and white points. For each colour component an input
// range (its own black and white point) is stretched linearly onto one
// output range shared by every component; levels below the input range
// take the output's low level, levels above it the output's high level.
//
// END_POINTS_PARAMS, the record the End Points dialog exchanges with the
// operation, is byte for byte the effect's body from offset 12 (44 bytes,
// little-endian; offsets in the record):
//   0   float32  output low, a fraction 0..1 (0.0 new)
//   4   float32  output high (1.0 new)
//   8   byte     the end point the dialog's picker sets: 0 black point, 1
//                white point (1 new); the effect does not read it
//   9   3 bytes  padding (kept, compared)
//   12 + 8k float32 input low of component k, k = 0..3 (0.0 new)
//   16 + 8k float32 input high of component k (1.0 new)
// Component k is the k-th colour component after the alpha (red, green,
// blue of an RGBA8 pixel; cyan, magenta, yellow, black of CMYKA8; the value
// of the two-byte types).
//
// END_POINTS_EFFECT (class id 240, body 56, links 4): a point effect
// (engine/effects/framework/point_effect.h) on both roads; body 4 and 8 are
// the point effect's float and word (1.0 and 0 new; compared and copied).
// initEffect builds table k (256 levels) for k = 0..3 from input range k and
// the output range, every fraction first held to 0..1 (NaN as 0):
//  1. E := trunc(in_lo x 255), F := trunc(in_hi x 255) (as floats), L :=
//     trunc(out_lo x 255), H := trunc(out_hi x 255);
//  2. out_lo = out_hi: every entry L;
//  3. else E = F: entries below E take L, entries from E on H;
//  4. else slope := trunc((out_hi - out_lo) x 255) / (F - E) (float);
//     entries 0..E take L, the next ones up to F trunc(L + (i - E) slope),
//     the rest H. (in_lo above in_hi: L up to E, H after; a falling output
//     range a falling ramp.)
// A pixel of alpha a (byte 0) maps each colour byte v of component k:
// a = 0 leaves the pixel (the whole-area road leaves its block cleared);
// a = 255 gives table_k[v]; otherwise a x table_k[min(v x 255 / a, 255)] /
// 255 (the level looked up un-premultiplied, premultiplied again; a colour
// above its alpha is held to level 255). A GRAY8 pixel (no alpha) passes
// unchanged. The same on the pixel-vector road (in the work type) and on the
// whole-area road (raw pixels of the store's type).
//
// Key frames (interpolateObjects): when the effect's entity is in both files
// and was written later in the second, every float of the record becomes A
// + (B - A) t, the picker flag and padding A's; TRUE. Otherwise FALSE, the
// effect unchanged (a failed object lookup left on the status stack).
//
// END_POINTS_OP (class id 245, body 204, links 24, kind 85): an effect op
// with the two-flag constructor (the program-wide fill interpreter) and the
// no-shape form, owning an END_POINTS_EFFECT. setParams hands the record to
// the effect; viewParams gives the op's interpreter and the effect's record.
//
// Failures: 1 "The process has run out of virtual memory" at
// "END_POINTS_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "END_POINTS_OP::END_POINTS_OP( )" and "END_POINTS_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

struct END_POINTS_PARAMS {
    struct RANGE {
        float low = 0.0f;
        float high = 1.0f;
    };
    float output_low = 0.0f;
    float output_high = 1.0f;
    std::uint8_t picker = 1;
    std::uint8_t padding[3] = {};
    RANGE input[4];
};

class END_POINTS_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 240;
    static constexpr std::uint32_t BODY_SIZE = 56;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t PARAMS_OFFSET = 12;
    static constexpr std::size_t PARAMS_BYTES = 44;
    static constexpr int COMPONENTS = 4;

    // New (detached): the point effect's defaults and setToDefault. Loaded:
    // the stored body.
    explicit END_POINTS_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The record := the new values.
    void setToDefault();
    // The 44 bytes in and out of the body, field by field.
    void setParams(const END_POINTS_PARAMS* params);
    void viewParams(END_POINTS_PARAMS* params) const;

    // POINT_EFFECT::initEffect, then the four tables.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Table k of the last initEffect (k = 0..3; null otherwise).
    const std::int32_t* viewTable(int k) const noexcept;
    // Table k for an output range and an input range, as initEffect builds
    // it (the fractions held to 0..1).
    static void buildTable(float out_lo, float out_hi, float in_lo, float in_hi, std::int32_t* table);

    // count pixels of the work type mapped in place.
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;
    void duplicate(EFFECT** copy) override;
    // Another End Points effect whose 44 record bytes are equal as eleven
    // 32-bit words (bit for bit, padding included) and whose point-effect
    // parameters are equal.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another End Points effect: the record, then the point effect's
    // two parameters; any other effect is left.
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override {
        applyToPixels(pixels, count);
    }

private:
    std::int32_t tables_[COMPONENTS][256] = {};
    std::uint8_t levels_[COMPONENTS][256] = {};  // the tables' low bytes
};

class END_POINTS_OP : public EFFECT_OP_OF<END_POINTS_OP, END_POINTS_EFFECT, EFFECT_OP_FLAGS::TWO,
                                          EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 245;
    static constexpr std::int16_t KIND = 85;
    static constexpr const char* NEW_LOCATION = "END_POINTS_OP::END_POINTS_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "END_POINTS_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit END_POINTS_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    END_POINTS_EFFECT* viewEndPointsEffect() const noexcept;
    // The record into the effect (nothing without one).
    void setParams(const END_POINTS_PARAMS* params);
    // The op's interpreter and the effect's record (the new values without
    // an effect).
    void viewParams(GEOM_INTERP** interp, END_POINTS_PARAMS* params) const;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's End Points op ("EndPointsOp").
void registerEndPointsClasses();
