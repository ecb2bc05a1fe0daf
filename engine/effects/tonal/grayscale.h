// Grayscale: the colour of the pixels taken away, their brightness and alpha
// kept.
//
// CONVERT_TO_GRAY_EFFECT (class id 139, body 12, links 4): a point effect
// (engine/effects/framework/point_effect.h) without parameters of its own;
// its body is the point effect's (0 the effect word, 4 the float, 1.0 for a
// new effect, 8 the word, 0), compared and copied only. Every pixel becomes
// the grey of alpha plus grey (type 13) written back into its own type, so
// a colour pixel comes out with equal colour channels.
//
// The grey of a pixel, by the engine's conversions:
//  - a run of ARGB pixels: g = (300 R + 590 G + 110 B) / 1000 (integers,
//    truncated), the alpha copied;
//  - a run of alpha plus CMYK: g = (1000 A - 300 C' - 590 M' - 110 Y') /
//    1000 with each ink counting the black on top of it (C' = min(C + K,
//    A)), the grey of ink everywhere in the engine; with K = 0 and A = 255
//    it is (255000 - 300 C - 590 M - 110 Y) / 1000;
//  - one pixel read as integers (a type without a run converter to grey):
//    the engine's reader into alpha plus grey; from ARGB that is 0.11 B +
//    0.59 G + 0.3 R in double precision, truncated, so a neutral grey can
//    come out one lower (23 gives 22).
//
// The pixel-vector road (_applyEffect) converts the stored (premultiplied)
// pixels directly: where a run converter leads from the scan vector's type
// to alpha plus grey, the run is converted and stored into the edit vector
// as grey pixels (converted into its type: ARGB (A, g, g, g)); otherwise
// each pixel is read as alpha and grey and packed into the work type.
//
// The whole-area road (_updatePixels), on the store's own pixels of ARGB,
// alpha plus CMYK or alpha plus grey: a pixel of alpha 0 stays 0; a pixel of
// alpha a between is un-premultiplied first, every colour byte c becoming
// trunc(c x 255 / a + 0.5) (held to 255), converted to grey g as an opaque
// pixel, written back into the store's type (ARGB (a, g, g, g); CMYK the
// inks of the grey (g, g, g) by the engine's black generation) and
// premultiplied again, every colour byte x becoming trunc(x x a x
// 0.003921569 + 0.5) (0.003921569 the float nearest 1/255); an opaque pixel
// is converted as it is. A grey keeps its value on this road. The other
// store types (no converter to grey) answer FALSE to performsWholeArea and
// take the vector road; a pass that reaches this road anyway (the
// picture's own type asked as 0) gets each pixel as the vector road's
// one-by-one branch gives it, never a cleared block.
//
// CONVERT_TO_GRAY_OP (class id 140, body 204, links 24, kind 32 "Gray
// Convert"): an effect op owning the effect, the standard perform through
// its shape; no parameters, no setters. The session's op of the Grayscale
// command is the getter "ConvertToGrayOp".
//
// Failures: 1 "The process has run out of virtual memory" at
// "CONVERT_TO_GRAY_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "CONVERT_TO_GRAY_OP::CONVERT_TO_GRAY_OP( )" and "CONVERT_TO_GRAY_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )"; the point effect's own.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class CONVERT_TO_GRAY_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 139;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // New (detached): float 1.0, word 0. Loaded: the stored body.
    explicit CONVERT_TO_GRAY_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // A new grayscale effect with this one's float and word.
    void duplicate(EFFECT** copy) override;
    // TRUE for the store types with a converter to grey (ARGB, alpha plus
    // CMYK, alpha plus grey) and for 0 (the picture's own type); FALSE for
    // the others, which take the vector road.
    Boolean performsWholeArea(Otype type) override;
    // TRUE for another grayscale effect with the same float and word.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another grayscale effect: the float and the word.
    void copyParametersTo(EFFECT* other) override;
    // Builds the constant tables of the whole-area road (once a process) on
    // the calling thread, then the point effect's preparation.
    void initEffect(PIX_STORE* store, Otype type) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

    // The whole-area road's arithmetic: a colour byte of alpha a (1..254)
    // un-premultiplied, and a grey made premultiplied again.
    static std::uint8_t unpremultiplied(std::int32_t c, std::int32_t a) noexcept;
    static std::uint8_t premultiplied(std::int32_t g, std::int32_t a) noexcept;
    // count pixels of a type, one by one through the engine's reader into
    // alpha plus grey and its packer from it, into pixels of `out` (the
    // branch of the types without a run converter to grey); nothing where
    // the engine has no reader or packer.
    static void greyOneByOne(Otype from, const std::uint8_t* pixels, std::int32_t count, Otype out,
                             std::uint8_t* result);
    // The grey of an opaque ARGB colour, (300 R + 590 G + 110 B) / 1000.
    static std::uint8_t greyOf(std::int32_t r, std::int32_t g, std::int32_t b) noexcept {
        // (30 R + 59 G + 11 B) / 100 by a multiply and a shift, exact for
        // sums up to 25500.
        return static_cast<std::uint8_t>((static_cast<std::uint32_t>(30 * r + 59 * g + 11 * b) * 5243u) >> 19);
    }

};

class CONVERT_TO_GRAY_OP : public EFFECT_OP_OF<CONVERT_TO_GRAY_OP, CONVERT_TO_GRAY_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 140;
    static constexpr std::int16_t KIND = 32;
    static constexpr const char* NEW_LOCATION = "CONVERT_TO_GRAY_OP::CONVERT_TO_GRAY_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "CONVERT_TO_GRAY_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit CONVERT_TO_GRAY_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Grayscale op.
void registerGrayscaleClasses();
