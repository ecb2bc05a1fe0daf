// The relief of the "Emboss" command: EMBOSS_EFFECT and its operation.
//
// EMBOSS_EFFECT (class id 90, body 36, links 4), a NEIGHBOR_EFFECT whose
// output colour is mid grey plus the difference of two source pixels lying
// on opposite sides of the output pixel along the light's direction, scaled
// by an intensity. Body (int32 each): 4 the size (always depth + 1), 8, 12,
// 16 a base red, green, blue (127 when new; stored, copied and compared but
// never read by the passes: the relief is always centred on grey 127), 20
// the light's angle in whole degrees (135), 24 the depth in pixels (2), 28
// the intensity in percent (100), 32 the style (0 plain, 1 grey, 2 colour;
// 0 when new). A loaded effect keeps what it stored; the size is set to
// depth + 1 in every case.
//
// Flags: the premultiplied-input flag cleared and the window taken raw on
// both roads (nothing un-premultiplied before or premultiplied after: the
// effect weighs the alpha itself); the size follows the store's scale, so
// the neighbourhood side k is (depth + 1) / scale factor rounded, at least 2.
//
// The samples (initEffect): theta := angle x pi / 180 (single precision);
// l := ceil(k |sin theta|), o := ceil(k |cos theta|), each at least 1;
// u := (k - l + 1) / 2, v := (k - o + 1) / 2. The forward sample (towards
// the light) and the backward one are opposite corners of the l x o box
// at row u, column v of the neighbourhood: sin theta > 0 puts the forward
// sample in its top row and the backward in its bottom one (else the other
// way round); cos theta > 0 puts the forward sample in its right column and
// the backward in its left one (else the other way round). 0 degrees is to
// the right, 90 up, 135 up and to the left.
//
// Each output pixel, m the source pixel under the hotspot, F and B the two
// samples of its neighbourhood, n the bytes of a pixel:
//  1. a := m's alpha; output byte 0 := a; f := a x 0.003921569 (single
//     precision);
//  2. colour byte i: value := base[i] + ((F[i] - B[i]) x intensity x 655 +
//     32750) >> 16 (arithmetic: negative differences round toward minus
//     infinity), held to 0 .. a; base[i] is 127 (alpha + CMYK: the inks of
//     RGB 127, 127, 127; the one-value types: 127 in their one byte);
//  3. style 1: the values made grey (RGB: 0.30 R + 0.59 G + 0.11 B
//     truncated into each of R, G, B; CMYK through the registry's grey and
//     back); style 2: the values' HSV value with m's hue and saturation
//     (RGB: rgba8ToHsva8 and hsva8ToRgba8; CMYK through RGB); types with one
//     colour byte are their own grey and colour;
//  4. output byte i := trunc(value x f).
// The pixel-vector road computes the same relief from its vector window
// (the alpha, then the colour values); pixels within the hotspot's reach of
// the store's edges keep their source there.
//
// EMBOSS_OP (class id 114, body 204, links 24, kind 25; one constructor
// flag, the standard _perform): viewParameters gives the interpreter link
// and the four parameters, setParameters sets them (the size := depth + 1;
// no range checks). scale with a factor off 1 by more than 0.001: intensity
// := trunc((x + y) x intensity x 0.5) held to 0 .. 1000; scaleBy doubles the
// depth (no clamp) while the session scales effects.
//
// Failures: 1 "The process has run out of virtual memory" at
// "EMBOSS_EFFECT::duplicate( )", "EMBOSS_OP::EMBOSS_OP()" and
// "EMBOSS_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )"; -3 "Invalid
// invocation of the method" at "EMBOSS_EFFECT::_perform( )" (the tile's
// results unwritten) or "EMBOSS_EFFECT::loadPixelData( PIX_VEC_LIST * )"
// when the registry lacks a conversion of the style (it has every one the
// work types need).
#pragma once

#include <cstdint>

#include "engine/effects/area/neighbor_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class EMBOSS_EFFECT : public NEIGHBOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 90;
    static constexpr std::uint32_t BODY_SIZE = 36;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t BASE_RED_OFFSET = 8;
    static constexpr std::size_t ANGLE_OFFSET = 20;
    static constexpr std::size_t DEPTH_OFFSET = 24;
    static constexpr std::size_t INTENSITY_OFFSET = 28;
    static constexpr std::size_t STYLE_OFFSET = 32;
    static constexpr std::int32_t NEW_BASE = 127;
    static constexpr std::int32_t NEW_ANGLE = 135;
    static constexpr std::int32_t NEW_DEPTH = 2;
    static constexpr std::int32_t NEW_INTENSITY = 100;
    enum STYLE : std::int32_t { STYLE_PLAIN = 0, STYLE_GREY = 1, STYLE_COLOUR = 2 };

    explicit EMBOSS_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The four words stored; the size := depth + 1. No range checks.
    void setParameters(long angle, long depth, long intensity, long style);
    void viewParameters(long* angle, long* depth, long* intensity, long* style) const;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;

    // ----- NEIGHBOR_EFFECT hooks: the whole tile at once, and one pixel of
    // the vector road.
    bool _filterTile(const std::uint8_t* window, std::uint8_t* out, std::int32_t rows, std::int32_t columns) override;
    void _windowResult() override;

    // What initEffect derived: the two samples' byte offsets from a
    // neighbourhood's top-left pixel in the window, their places in the
    // neighbourhood (column, row), and the base pixel.
    std::int32_t viewForwardOffset() const noexcept { return forward_offset_; }
    std::int32_t viewBackwardOffset() const noexcept { return backward_offset_; }
    LONG_POINT viewForwardSample() const noexcept { return forward_; }
    LONG_POINT viewBackwardSample() const noexcept { return backward_; }
    const std::uint8_t* viewBasePixel() const noexcept { return base_; }

private:
    std::int32_t word(std::size_t offset) const noexcept { return viewBody() ? viewBodyInt32(offset) : 0; }
    // Colour values 1 .. n - 1 of a pixel (values[0] its alpha) through the
    // style; FALSE when the conversion failed.
    bool styleValues(const std::uint8_t* source, std::int32_t* values);

    std::int32_t forward_offset_ = 0;
    std::int32_t backward_offset_ = 0;
    LONG_POINT forward_;
    LONG_POINT backward_;
    std::uint8_t base_[8] = {};
    std::int32_t style_ = 0;
    // The relief a difference d (-255 .. 255) gives: relief_[d + 255], held
    // to +-1024 (every value past it is held to 0 or the alpha alike).
    std::int32_t relief_[511] = {};
};

class EMBOSS_OP : public EFFECT_OP_OF<EMBOSS_OP, EMBOSS_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 114;
    static constexpr std::int16_t KIND = 25;
    static constexpr const char* NEW_LOCATION = "EMBOSS_OP::EMBOSS_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "EMBOSS_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit EMBOSS_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    EMBOSS_EFFECT* viewEmbossEffect() const noexcept { return dynamic_cast<EMBOSS_EFFECT*>(viewEffect()); }
    void viewParameters(GEOM_INTERP** brush, long* angle, long* depth, long* intensity, long* style) const;
    void setParameters(long angle, long depth, long intensity, long style);

protected:
    void scaleEffectForScaleBy() override;
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the effect, the operation, their catalogue pair and the
// session's "EmbossOp".
void registerEmbossClasses();
