// The effects of the "Enhance Edges" command and its operation.
//
// QD_EDGE_EFFECT (class id 167, body 36, links 4), a NEIGHBOR_EFFECT of a
// fixed 3 x 3 neighbourhood (the size does not follow the store's scale)
// working on each colour channel alone. Body (int32 each, the values of a
// new effect in brackets): 4 the size (3), 8 edge_fill (0), 12 base_fill
// (0), 16 method (3), 20 threshold (10), 24 min_step (8), 28 max_step (60),
// 32 strength (6). The border filter is cleared (on the vector road pixels
// one pixel from the store's edges keep their source); the premultiplied-
// input flag stays set (both roads see colours with the alpha taken off).
//
// NW, N, NE / W, C, E / SW, S, SE name the neighbourhood, C the centre.
//
// The whole-area road (a weighted Laplacian): for a pixel whose alpha is not
// 0, each colour channel k: D_k := centre[C] - (N + W + E + S) - (diag[NW] +
// diag[NE] + diag[SW] + diag[SE]) kept in single precision, with the
// single-precision tables diag[v] = v / sqrt 2 and centre[v] = v x (4 + 4 /
// sqrt 2); when the sum of |D_k| passes 500.0 every colour channel becomes
// C_k + trunc(D_k / ((255 - C_k + 1) x 0.1f)) held to 0 .. the pixel's alpha;
// otherwise the pixel stays. One byte a pixel (no colour channel): nothing
// changes.
//
// The vector road, by method (threshold below 1 taken as 1 when a pass
// starts, as a copy does):
//  - 1 and 2 (compass): alpha kept; per colour channel the strongest of four
//    compass gradients g (direction 0 first; a later one replaces it only
//    when strictly stronger), A, B, C' its positive trio and D, E, F the
//    opposite one; |g| < threshold keeps the base. Method 1 steps when
//    (A - D) has g's sign, (B - E)(A - D) >= 0 and (C' - F)(B - E)(A - D)
//    has g's sign: u := strength (A - D)(B - E)(C' - F) / g^2; method 2
//    steps unless ((A - D) + (C' - F))(B - E) < 0: u := strength ((A - D) +
//    (C' - F))(B - E) / (6 g). With t := 3 C - (D + E + F) and h := g >> 1,
//    a step of at least min_step (at most max_step) goes up or down as the
//    centre lies on g's side; then each colour times the alpha / 255.
//  - 3 (two-axis): every channel, alpha included; the horizontal term from
//    L := (NW + W + SW) - (NE + E + SE) and the vertical one from T := (NW +
//    N + NE) - (SW + S + SE), each added only when above the threshold; a
//    step of at least min_step (at most max_step) down where 8 C is below
//    the sum of the eight neighbours, else up, held to 0 .. 255; then each
//    colour times the new alpha / 255.
//  - other methods: the pixel keeps its source.
// The base value of a channel: C's (base_fill 0 or anything but 1, 2, 3),
// 127, 0 or 255 (base_fill 1, 2, 3). When edge_fill is not 0 and a step was
// taken, every colour channel becomes 127 (edge_fill 1), 255 (3) or 0.
//
// ENHANCE_EDGE_EFFECT (class id 150, body 4, links 4): a 3 x 3 convolution
// with the kernel -1 -1 -1 / -1 9 -1 / -1 -1 -1, hotspot (1, 1), on both
// roads (an object file's class; no operation makes it). Its whole-area
// road: each colour 9 C minus the eight neighbours (un-premultiplied
// window), 0 below 0, 255 above 255, held to the alpha, the alpha the
// source's; one byte a pixel is filtered as its colour.
//
// ENHANCE_EDGE_OP (class id 141, body 204, links 24, kind 36; one
// constructor flag, the standard _perform): a new one makes a
// QD_EDGE_EFFECT; a loaded one runs whatever effect its link holds (an
// older file's ENHANCE_EDGE_EFFECT), and its duplicate carries a duplicate
// of that effect.
//
// Failures: 1 "The process has run out of virtual memory" at
// "QD_EDGE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "ENHANCE_EDGE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "ENHANCE_EDGE_OP::ENHANCE_EDGE_OP()" and
// "ENHANCE_EDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/area/convolution.h"
#include "engine/effects/area/neighbor_effect.h"
#include "engine/model/ops/effect_op.h"

class QD_EDGE_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 167;
    static constexpr std::uint32_t BODY_SIZE = 36;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t EDGE_FILL_OFFSET = 8;
    static constexpr std::size_t BASE_FILL_OFFSET = 12;
    static constexpr std::size_t METHOD_OFFSET = 16;
    static constexpr std::size_t THRESHOLD_OFFSET = 20;
    static constexpr std::size_t MIN_STEP_OFFSET = 24;
    static constexpr std::size_t MAX_STEP_OFFSET = 28;
    static constexpr std::size_t STRENGTH_OFFSET = 32;

    struct PARAMS {
        std::int32_t edge_fill = 0;
        std::int32_t base_fill = 0;
        std::int32_t method = 3;
        std::int32_t threshold = 10;
        std::int32_t min_step = 8;
        std::int32_t max_step = 60;
        std::int32_t strength = 6;
    };

    explicit QD_EDGE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The stored parameters (nothing in the program changes them; loading,
    // copying and duplicating do, and tests).
    PARAMS viewParams() const noexcept;
    void setParams(const PARAMS& p) noexcept;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;

    // ----- NEIGHBOR_EFFECT hooks
    void _windowResult() override;
    void _addRow(const std::uint8_t* row, std::uint8_t* out) override;
    void _startColumn(const std::uint8_t* window, std::uint8_t* out) override { _startColumnAtLastRow(window, out); }
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;

    // The tables of the pass (null before the first initEffect).
    const float* viewDiagonalTable() const noexcept { return diagonal_; }
    const float* viewCentreTable() const noexcept { return centre_; }
    // The parameters the pass runs with (the threshold from 1).
    const PARAMS& viewPassParams() const noexcept { return pass_; }

private:
    std::int32_t word(std::size_t offset) const noexcept { return viewBody() ? viewBodyInt32(offset) : 0; }
    void compassResult(const std::int32_t* hood[9], long* acc, std::int32_t channels, std::int32_t* edges) const;
    void twoAxisResult(const std::int32_t* hood[9], long* acc, std::int32_t channels, std::int32_t* edges) const;
    std::int32_t baseOf(std::int32_t c) const noexcept;

    PARAMS pass_;
    float diagonal_[256] = {};
    float centre_[256] = {};
    bool tables_ = false;
};

class ENHANCE_EDGE_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 150;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit ENHANCE_EDGE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;

private:
    void setKernels();
};

class ENHANCE_EDGE_OP : public EFFECT_OP_OF<ENHANCE_EDGE_OP, QD_EDGE_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 141;
    static constexpr std::int16_t KIND = 36;
    static constexpr const char* NEW_LOCATION = "ENHANCE_EDGE_OP::ENHANCE_EDGE_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "ENHANCE_EDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit ENHANCE_EDGE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    // The common duplicate; a copy of an operation whose effect is not the
    // one a new operation makes (an older file's) carries a duplicate of
    // that effect instead.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
};

// Registers the three classes, the catalogue pair and the session's
// "EnhanceEdgeOp".
void registerEnhanceEdgeClasses();
