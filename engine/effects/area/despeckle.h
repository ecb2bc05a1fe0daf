// Despeckle: flat areas smoothed, detail kept. A pixel whose colours differ
// little from the three pixels below it takes the mean of its 3 x 3
// neighbourhood; any other pixel is kept.
//
// DESPECKLE_EFFECT (class id 113, body 12, links 4): a NEIGHBOR_EFFECT in
// column mode. Body: 0 the effect word; 4 int32 the size (3); 8 int32 the
// threshold T (50). A new effect sets both; a loaded one keeps its stored
// values. The size does not follow the scale factor: the neighbourhood is
// 3 x 3 at every scale. The premultiplied-input flag stays set (the window is
// un-premultiplied first and the output premultiplied after, as the base
// does).
//
// The whole-area road, n bytes a pixel (byte 0 the alpha), m the middle
// pixel and b0, b1, b2 the three pixels of the row below it, left to right:
//  - d[i] := 3 |m[i] - b0[i]| + 2 |m[i] - b1[i]| + 3 |m[i] - b2[i]| for the
//    tested colour bytes: the first three (all three of ARGB, the one of a
//    one-value type, C, M and Y of alpha plus CMYK);
//  - when every tested d[i] is below T, every colour byte becomes the sum
//    of that byte over the nine pixels divided by 9 (truncated); otherwise
//    the pixel keeps m. The alpha is m's. The row above m takes part in the
//    mean only; clear pixels are not skipped.
// The column hooks (_startColumn, _addRow) keep per colour byte a ring of
// the last three rows' sums; the whole-tile walk (_filterTile) gives the
// same bytes a tile at once.
//
// The pixel-vector road (_windowResult): a clear middle pixel gives all
// zeros; otherwise m, and when for each of the first three colour bytes the
// unweighted sum over the eight neighbours of |m[i] - p[i]| (a missing byte
// counting 0) is below T, each colour byte the truncated mean of the nine.
// The result is not multiplied by the alpha.
//
// copyParametersTo copies the threshold, then the size: the copy of the
// operation, of duplicate and of a worker of a tile-parallel pass all carry
// the whole effect. copyWordAndSize is that copy between any two
// neighbourhood effects of this layout (the find-edges effect shares it).
// interpolateObjects: the threshold between the two files' copies
// (truncated); the size stays.
//
// DESPECKLE_OP (class id 112, body 204, links 24, kind 24, one constructor
// flag, standard perform): owns a DESPECKLE_EFFECT. viewParameters answers
// the interpreter link and the threshold; setThreshold sets it (any value).
// The copy into another operation of the same kind copies the effect's
// threshold and size, then the effect operation's own copy; copyOpTo is
// that copy, also used by the find-edges operation. scale and scaleBy are
// the base's (nothing of the effect follows the object's size).
//
// Failures: 1 "The process has run out of virtual memory" at
// "DESPECKLE_EFFECT::initEffect( PIX_STORE *, Otype )" (the rings freed),
// "DESPECKLE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "DESPECKLE_OP::DESPECKLE_OP()" and "DESPECKLE_OP::duplicate( OP_RASTER_MGR
// *, BRED_OP ** )".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/effects/area/neighbor_effect.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class DESPECKLE_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 113;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::size_t THRESHOLD_OFFSET = 8;
    static constexpr std::int32_t NEW_SIZE = 3;
    static constexpr std::int32_t NEW_THRESHOLD = 50;

    explicit DESPECKLE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~DESPECKLE_EFFECT() override;

    void setThreshold(long threshold) noexcept { setBodyInt32(THRESHOLD_OFFSET, static_cast<std::int32_t>(threshold)); }
    void viewThreshold(long* threshold) const noexcept {
        if (threshold) *threshold = viewThreshold();
    }
    std::int32_t viewThreshold() const noexcept { return viewBodyInt32(THRESHOLD_OFFSET); }

    // The word at body offset 8, then the size, from one neighbourhood
    // effect of a 12-byte body into another (nothing into a shorter body).
    static void copyWordAndSize(const NEIGHBOR_EFFECT* from, NEIGHBOR_EFFECT* to);

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;

    // ----- NEIGHBOR_EFFECT hooks
    void _windowResult() override;
    void _addRow(const std::uint8_t* row, std::uint8_t* out) override;
    void _startColumn(const std::uint8_t* window, std::uint8_t* out) override;
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;

private:
    // One ring slot per colour byte and row: rings_[(i - 1) * 3 + slot].
    std::unique_ptr<long[]> rings_;
    std::int16_t position_ = 0;
    NEIGHBOR_SCRATCH<std::int32_t> column_sums_;
};

class DESPECKLE_OP : public EFFECT_OP_OF<DESPECKLE_OP, DESPECKLE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 112;
    static constexpr std::int16_t KIND = 24;
    static constexpr const char* NEW_LOCATION = "DESPECKLE_OP::DESPECKLE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "DESPECKLE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit DESPECKLE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    DESPECKLE_EFFECT* viewDespeckleEffect() const noexcept;
    // The interpreter link and the effect's threshold (0 without an effect).
    void viewParameters(GEOM_INTERP** brush, long* threshold) const;
    void setThreshold(long threshold);
    // Into another operation of this kind: the effect's threshold and size,
    // then the effect operation's copy.
    void copyTo(BRED_OP* other) override;
    // The copy of one operation's effect word and size into another's,
    // then EFFECT_OP::_copyTo (also the find-edges operation's copy).
    static void copyOpTo(EFFECT_OP* from, EFFECT_OP* to);
};

// Registers both classes, their catalogue pair and the session's
// "DespeckleOp".
void registerDespeckleClasses();
