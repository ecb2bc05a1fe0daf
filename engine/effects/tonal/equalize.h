// Equalize: the tones of an area spread evenly. The effect counts the colour
// components of the area it is applied to, turns the combined counts
// of all components into one cumulative table and maps every component of
// every pixel through it (no per-channel equalisation).
//
// EQUALIZE_EFFECT (class id 117, body 12, links 4): a point effect
// (engine/effects/framework/point_effect.h) on both roads, without
// parameters of its own (the point effect's float, 1.0 for a new effect, and
// word, 0, compared and copied). In memory: the counts (a HISTOGRAM_ARRAY of
// the area) and the table (histogram 0 of a second array: 256 entries 0 ..
// 254), made with the effect.
//
// setInterp (the picture calls it after initEffect, before any pixel): the
// counts are cleared and counted again over what the interpreter covers in
// what the pass reads, the pass's source store as last committed
// (HISTOGRAM_ARRAY's walk over tiles): a picture's own pass counts the
// picture as it stands, whichever picture is current, so a recorded
// Equalize replays its pixels after the file is read again; an op layer
// counts and maps its own pixels. The pass's source store and work type
// stay as initEffect set them, so an effect applied to an op layer writes
// that layer's pixels mapped. Then histogram 0 of the
// counts becomes the sum of the four, and the table its scaled cumulative:
// entry u = trunc(S_u / (T f)), S_u the components counted at levels 0..u,
// T all of them, f the single-precision value nearest 1/255: the brightest
// level counted maps to 254. An area with nothing counted gives the
// identity table (entry u = u). A failure of the count is left on the status
// stack and the table is not built again. A worker copy of a tile-parallel
// pass takes the table of the effect it was copied from and does not count.
//
// A pixel of alpha a: a = 0 is not changed (on the whole-area road not
// written: the block keeps what it held); otherwise every colour component
// v: u := v x 255 / a (held to 255), v := a x table[u] / 255, integers
// truncated; alpha kept. A one-byte grey pixel (no alpha) passes unchanged.
//
// EQUALIZE_OP (class id 126, body 204, links 24, kind 30 "Equalize"): an
// effect op owning the effect, two-flag constructor (the program-wide fill
// interpreter), the perform without a shape. The session's op of the
// Equalize command is the getter "EqualizeOp".
//
// Failures: 1 "The process has run out of virtual memory" at
// "EQUALIZE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "EQUALIZE_OP::EQUALIZE_OP( )" and "EQUALIZE_OP::duplicate( )"; those of the
// count (engine/effects/tonal/histograms.h).
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/ops/effect_op.h"

class EQUALIZE_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 117;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // New (detached): float 1.0, word 0, the identity table. Loaded: the
    // stored body.
    explicit EQUALIZE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // Counts and table for the interpreter's area (see the top).
    void setInterp(GEOM_INTERP* interp) override;
    // The table from counts of the area (the second half of setInterp).
    void buildTable(const HISTOGRAM_ARRAY& counts);
    const HISTOGRAM_ARRAY& viewCounts() const noexcept { return counts_; }
    const HISTOGRAM& viewTable() const noexcept { return table_.histogram(0); }

    Boolean performsWholeArea(Otype) override { return TRUE; }
    EFFECT* newWorkerCopy() override;
    // count pixels of the work type mapped in place.
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;
    void duplicate(EFFECT** copy) override;
    // TRUE for another equalize effect with the same float and word,
    // whatever areas they counted.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another equalize effect: the float and the word (not the counts,
    // not the table).
    void copyParametersTo(EFFECT* other) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;

private:
    HISTOGRAM_ARRAY counts_;
    HISTOGRAM_ARRAY table_;
    std::uint8_t levels_[256] = {};
    bool from_origin_ = false;
};

class EQUALIZE_OP : public EFFECT_OP_OF<EQUALIZE_OP, EQUALIZE_EFFECT, EFFECT_OP_FLAGS::TWO,
                                       EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 126;
    static constexpr std::int16_t KIND = 30;
    static constexpr const char* NEW_LOCATION = "EQUALIZE_OP::EQUALIZE_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "EQUALIZE_OP::duplicate( )";

    explicit EQUALIZE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Equalize op.
void registerEqualizeClasses();
