// Video color: bright, saturated colours of the yellow to cyan range tamed
// for video. Every pixel is taken into hue, saturation and value; for hues
// from 21 to 200 degrees the value is lowered by an amount that grows with a
// hue weight and a saturation weight; the pixel is rebuilt from hue,
// saturation and value.
//
// VIDEO_COLOR_EFFECT (class id 210, body 12, links 4): a point effect
// (engine/effects/framework/point_effect.h) on the pixel-vector road only,
// without parameters of its own; its body is the point effect's (0 the
// effect word, 4 the float, 1.0 for a new effect, 8 the word, 0), compared
// and copied only.
//
// Limiting one colour (R, G, B bytes as stored, premultiplied pixels
// included):
//  1. h, s, v := the engine's integer RGB to HSV conversion (hue in whole
//     degrees 0..359, saturation (max - min) x 100 / max and value max x 100
//     / 255 in whole percent, every division truncated);
//  2. s := 1 when it is 0;
//  3. for 21 <= h <= 200: q := HUE_WEIGHTS[h - 21] x SATURATION_WEIGHTS[s -
//     1] / 10000, v := (10000 - q) x v / 10000 (integers, truncated); other
//     hues keep v;
//  4. R, G, B := the engine's integer HSV to RGB conversion of (h, s, v).
// Every pixel goes through the conversion, so values come back quantised to
// whole percent of value and a grey comes back with saturation 1 (white
// gives (255, 252, 252)). The alpha is never touched.
//
// The road: runs of the work type (the point effects' walker; an ARGB scan
// into an ARGB edit vector is limited in the edit vector directly); a work
// type of ARGB is limited, any other is left as converted.
//
// VIDEO_COLOR_OP (class id 209, body 204, links 24, kind 51 "Video Color"):
// an effect op owning the effect, the standard perform through its shape; no
// setters. The session's op of the Video Color command is the getter
// "VideoColorOp".
//
// Failures: 1 "The process has run out of virtual memory" at
// "VIDEO_COLOR_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "VIDEO_COLOR_OP::VIDEO_COLOR_OP( )" and "VIDEO_COLOR_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )"; the point effect's own.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class VIDEO_COLOR_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 210;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    // The weights of hues 21 to 200 degrees and of saturations 1 to 100
    // percent.
    static const std::int32_t HUE_WEIGHTS[180];
    static const std::int32_t SATURATION_WEIGHTS[100];

    // New (detached): float 1.0, word 0. Loaded: the stored body.
    explicit VIDEO_COLOR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // count ARGB pixels limited in place (the alphas kept).
    static void limitPixels(std::uint8_t* pixels, std::int32_t count) noexcept;

    // A new video colour effect with this one's float and word.
    void duplicate(EFFECT** copy) override;
    // TRUE for another video colour effect with the same float and word.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another video colour effect: the float and the word.
    void copyParametersTo(EFFECT* other) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;
};

class VIDEO_COLOR_OP : public EFFECT_OP_OF<VIDEO_COLOR_OP, VIDEO_COLOR_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 209;
    static constexpr std::int16_t KIND = 51;
    static constexpr const char* NEW_LOCATION = "VIDEO_COLOR_OP::VIDEO_COLOR_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "VIDEO_COLOR_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit VIDEO_COLOR_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Video Color op.
void registerVideoColorClasses();
