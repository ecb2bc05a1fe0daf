// Find Edges: every pixel replaced by the inverted strength of the gradient
// around it, colour byte by colour byte: flat areas become white, edges
// dark.
//
// GRADIENT_EFFECT (class id 251, body 12, links 4): a NEIGHBOR_EFFECT in
// whole-tile mode. Body: 0 the effect word; 4 int32 the size; 8 int32 a
// second word, stored, copied and compared only. The constructor sets the
// size to 3 and the word to 50 every time it runs, and clears the
// size-follows-scale flag: the neighbourhood is 3 x 3 at every scale. The
// premultiplied-input flag stays set.
//
// With P(r, c) the pixel in row r and column c of the 3 x 3 neighbourhood
// (row 0 on top) and, per colour byte i, Gx = right column - left column,
// Gy = bottom row - top row (three pixels each), G = |Gx| + |Gy|:
//  - the whole-area road (_processTile, on the un-premultiplied window):
//    byte 0 := the middle pixel's alpha a; each colour byte := 255 - G, or
//    G on an alpha-plus-CMYK store, held to 0 .. a; the base then
//    premultiplies the output by its alpha (so a flat area of alpha 128
//    gives 128, then 64);
//  - the pixel-vector road (_windowResult): a clear middle pixel gives
//    zeros; otherwise the alpha a and each colour 255 - G held to 0 .. a,
//    on every store type, not multiplied by the alpha.
// A neighbourhood other than 3 x 3 (a size set by hand) keeps the source
// pixels. A grey store without alpha has no colour byte: it is kept.
// copyParametersTo and interpolateObjects are the neighbourhood base's
// (the size); duplicate copies the word and the size.
//
// EDGE_OP (class id 120, body 208, links 24, kind 27, one constructor flag,
// standard perform): the 204 bytes of the effect operation, then int32 the
// edge type at 204 (1 for a new operation), owning a GRADIENT_EFFECT. The
// edge-type constructor makes the effect (and sets the type 1) only for
// edge type 1; for any other it makes none. Both constructors register the
// class layout. duplicate makes the copy with this operation's edge type,
// then copies the effect's word and size; the copy into another operation
// of kind 27 is the despeckle operation's (DESPECKLE_OP::copyOpTo). An
// operation without an effect performs nothing and reports nothing.
//
// EDGE_EFFECT (class id 149, body 4, links 4): a CONVOLUTION with the fixed
// 3 x 3 kernel -2 1 -2 / 1 4 1 / -2 1 -2 (hotspot (1, 1), weights summing
// to 0), made only by the class factory from files and by its own
// duplicate. Its alpha-filter flag is cleared: the alpha passes through
// from the source. The whole-area road sums the integer weights per colour
// byte, held to 0 .. 255 and then to the pixel's alpha (a grey without
// alpha filtered as its colour); the vector road is the convolution's.
//
// Failures: 1 "The process has run out of virtual memory" at
// "GRADIENT_EFFECT::duplicate( EFFECT **effect_ptr_ptr )",
// "EDGE_OP::EDGE_OP()", "EDGE_OP::EDGE_OP( int edge_type )",
// "EDGE_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )" and
// "EDGE_EFFECT::duplicate( EFFECT **effect_ptr_ptr )"; the base's own.
#pragma once

#include <cstdint>

#include "engine/effects/area/convolution.h"
#include "engine/effects/area/neighbor_effect.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/model/ops/effect_op.h"

class GRADIENT_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 251;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::size_t WORD_OFFSET = 8;
    static constexpr std::int32_t FIXED_SIZE = 3;
    static constexpr std::int32_t FIXED_WORD = 50;

    explicit GRADIENT_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int32_t viewWord() const noexcept { return viewBodyInt32(WORD_OFFSET); }
    void setWord(std::int32_t word) noexcept { setBodyInt32(WORD_OFFSET, word); }

    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void _windowResult() override;
    void _processTile(const std::uint8_t* window, std::uint8_t* out, const BBOX& out_box) override;

private:
    // Per window byte of one output row: the three rows' sum and the bottom
    // row minus the top.
    NEIGHBOR_SCRATCH<std::int16_t> sums_;
    NEIGHBOR_SCRATCH<std::int16_t> differences_;
    NEIGHBOR_SCRATCH<std::uint8_t> values_;
};

class EDGE_OP : public EFFECT_OP {
public:
    static constexpr Otype CLASS_ID = 120;
    static constexpr std::int16_t KIND = 27;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::size_t EDGE_TYPE_OFFSET = 204;

    explicit EDGE_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    EDGE_OP(long edge_type, const ImplConstr& ic);
    ~EDGE_OP() override;

    std::int32_t viewEdgeType() const noexcept { return viewBodyInt32(EDGE_TYPE_OFFSET); }
    GRADIENT_EFFECT* viewGradientEffect() const noexcept;

    std::int16_t viewKind() const override { return KIND; }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    void copyTo(BRED_OP* other) override;
    Boolean isEquivalent(const BRED_OP* other) override;
    // The effect applied through the shape; nothing without an effect.
    void _perform() override;

private:
    void makeOwnEffect(long edge_type, const char* location);
};

class EDGE_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 149;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // The kernel, row-major.
    static constexpr float WEIGHTS[9] = {-2.0f, 1.0f, -2.0f, 1.0f, 4.0f, 1.0f, -2.0f, 1.0f, -2.0f};

    explicit EDGE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;

protected:
    void prepareIntegerKernel() override;

private:
    void setKernels();
};

// Registers the three classes, the catalogue pair of the operation and its
// gradient, and the session's "EdgeOp".
void registerFindEdgesClasses();
