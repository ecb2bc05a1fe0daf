// Color Change: each channel of every pixel changed by a percentage in a
// colour model the user picks (red, green and blue; hue, saturation and
// value, where the first amount turns the hue by whole degrees; alpha plus
// CMYK; alpha plus grey).
//
// COLOR_BRUSH_EFFECT (class id 214, body 28, links 4): a point effect. Body
// (little-endian): 0..11 the point effect's (the float 1.0 and the word 0,
// copied and compared only); 12 int16 the colour model, a pixel type code
// (1 ARGB, 12 alpha plus CMYK, 13 alpha plus grey, 14 HSV); 14 int16 the
// mode word (the dialog writes 1, nothing reads it); 16, 18, 20, 22 int16
// the amounts of channels 1 to 4; 24..27 one byte each, the channels'
// enable flags. A new effect: model 1, mode 1, amounts 50, 0, 0, 0, flags
// 1, 0, 0, 0 (channel 1 times 1.5). Channel k of the model is byte k of its
// pixel (after the alpha).
//
// The factors (initEffect, float32): channel 1 of model 14 turns by its
// amount in degrees when enabled (else 0: no turn); every other channel's
// factor is 1 + amount x 0.01 when enabled, else 1.
//
// One pixel of the model changed (a its alpha):
//  - the hue of model 14 (0..255 for 0..360 degrees), when the turn f is
//    not 0: d := h x 359 / 255 + trunc(f); d - 360 when d > 360, d + 360
//    when d < 0 (once each); h := d x 255 / 360 (integer divisions; the
//    byte keeps the low 8 bits);
//  - every other channel up to the model's last byte: c := trunc(c x
//    factor), held to 0 .. a (the channels are premultiplied).
//
// The pixel-vector road (_applyEffect): where a run converter leads from
// the scan vector's type to the model, runs of at most the 1500-byte work
// buffer are converted into it, every pixel changed, model 14 turned back
// into ARGB keeping the alpha, and stored into the edit vector as ARGB (14)
// or as the model's type (a grey without alpha goes as an opaque alpha plus
// grey, and comes back as the grey of the result). Otherwise each pixel is read as channel values of
// the model, changed and packed into the work type (a type the engine reads
// nothing of in the model is stored as it is).
//
// The whole-area road (_updatePixels), row by row in parts of a buffer:
// the store's pixels converted into the model, each pixel of alpha other
// than 0 changed (a clear pixel keeps its converted values), model 14
// turned back into ARGB keeping the alpha, and the row written back in the
// store's type. performsWholeArea answers TRUE only for a store type with a
// converter into the model and one back (and for 0, the picture's own
// type): any other type takes the vector road; a pass that reaches this
// road anyway gets each pixel as the vector road's one-by-one branch gives
// it, never a cleared block.
//
// interpolateObjects: between the two files' copies, the model and flags
// from the first (each flag the first's or the second's), each amount
// trunc(a1 + (a2 - a1) x t + 0.5); the mode word is left.
//
// COLOR_BRUSH_OP (class id 213, body 204, links 24, kind 53, one
// constructor flag, standard perform): owns the effect; its setters and
// viewParams forward to it (viewParams answering the interpreter link
// first).
//
// Failures: 1 "The process has run out of virtual memory" at
// "COLOR_BRUSH_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "COLOR_BRUSH_OP::COLOR_BRUSH_OP()" and "COLOR_BRUSH_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )"; the point effect's own.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// The parameters of the effect as viewParams answers them.
struct COLOR_BRUSH_PARAMS {
    std::int16_t model = 1;
    std::int16_t mode = 1;
    std::int16_t amounts[4] = {50, 0, 0, 0};
    Boolean enabled[4] = {TRUE, FALSE, FALSE, FALSE};
};

class COLOR_BRUSH_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 214;
    static constexpr std::uint32_t BODY_SIZE = 28;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t MODEL_OFFSET = 12;
    static constexpr std::size_t MODE_OFFSET = 14;
    static constexpr std::size_t AMOUNT_OFFSET = 16;
    static constexpr std::size_t ENABLED_OFFSET = 24;
    static constexpr std::int16_t MODEL_HSV = 14;

    explicit COLOR_BRUSH_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    void setColorModel(std::int16_t model) noexcept { setBodyInt16(MODEL_OFFSET, model); }
    void setMode(std::int16_t mode) noexcept { setBodyInt16(MODE_OFFSET, mode); }
    // Channel k (1..4): its amount and enable flag (any other k: nothing).
    void setChannel(int k, std::int16_t amount, Boolean enabled) noexcept;
    void setChannel1(std::int16_t amount, Boolean enabled) noexcept { setChannel(1, amount, enabled); }
    void setChannel2(std::int16_t amount, Boolean enabled) noexcept { setChannel(2, amount, enabled); }
    void setChannel3(std::int16_t amount, Boolean enabled) noexcept { setChannel(3, amount, enabled); }
    void setChannel4(std::int16_t amount, Boolean enabled) noexcept { setChannel(4, amount, enabled); }
    COLOR_BRUSH_PARAMS viewParams() const noexcept;
    std::int16_t viewColorModel() const noexcept { return viewBodyInt16(MODEL_OFFSET); }
    // The factors of the last initEffect.
    const float* viewFactors() const noexcept { return factors_; }

    // The factors of the parameters (as initEffect computes them).
    static void factorsOf(const COLOR_BRUSH_PARAMS& p, float factors[4]) noexcept;
    // One pixel of the model (alpha first) changed in place.
    static void changePixel(std::int32_t model, const float factors[4], std::uint8_t* pixel) noexcept;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype type) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

private:
    // count pixels of `from` changed one by one through channel values of
    // the model into pixels of `to` (each as it is where the engine reads
    // or packs nothing).
    void changeOneByOne(Otype from, const std::uint8_t* pixels, std::int32_t count, Otype to,
                        std::uint8_t* result) const;
    // The whole-area road's fast row of ARGB in model 1 (per-channel tables).
    void changeArgbRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) const;

    float factors_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t model_ = 1;
    // trunc(c x factor) held to 0..255, per channel of model 1.
    std::uint8_t tables_[3][256] = {};
};

class COLOR_BRUSH_OP : public EFFECT_OP_OF<COLOR_BRUSH_OP, COLOR_BRUSH_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 213;
    static constexpr std::int16_t KIND = 53;
    static constexpr const char* NEW_LOCATION = "COLOR_BRUSH_OP::COLOR_BRUSH_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "COLOR_BRUSH_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit COLOR_BRUSH_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    COLOR_BRUSH_EFFECT* viewColorBrushEffect() const noexcept;
    void setColorModel(std::int16_t model);
    void setMode(std::int16_t mode);
    void setChannel1(std::int16_t amount, Boolean enabled);
    void setChannel2(std::int16_t amount, Boolean enabled);
    void setChannel3(std::int16_t amount, Boolean enabled);
    void setChannel4(std::int16_t amount, Boolean enabled);
    // The interpreter link and the effect's parameters (a new effect's
    // without an effect).
    void viewParams(GEOM_INTERP** interp, COLOR_BRUSH_PARAMS* params) const;
};

// Registers both classes, their catalogue pair and the session's
// "ColorBrushOp".
void registerColorChangeClasses();
