// RIPPLE_EFFECT (class id 137, body 28, links 4): displaces the area along
// a sine wave running in a direction; every pixel moves across that
// direction by the wave's height at its place along it.
//
// Body (little-endian, offsets in the body; 0 to 11 the factor effect's):
// 12 amplitude (float, picture pixels; 10.0 when new), 16 angle (float,
// degrees; 0.0), 20 spacing (float, the wavelength in picture pixels;
// 10.0), 24 wrap (byte: 1 wrap around, 0 repeat the edge pixels; 1), 25..27
// zero. A loaded body keeps its values.
//
// Quantities: s the source store's scale; theta = angle x (1/360) x 2 pi;
// c = cos theta, sn = sin theta and amplitude / s and 2 pi s / spacing in
// single precision; the wave height w(p) = (amplitude / s) sin(p 2 pi s /
// spacing). A stored spacing below 0.5 (or not a number) is used as 0.5.
//
// Two roads:
//  1. Whole area (_warpStore, through a fill without a shape of the op's
//     own): with (cx, cy) = (width / 2, height / 2) of the work store (floats),
//     P = x - cx, N = cy - y, R = N sn + P c in single precision, Q = N c -
//     P sn - w(R); the source (trunc(cx + R c - Q sn), trunc(cy - (R sn + Q
//     c))): w(R) sn to the right of and w(R) c below the destination. Edge
//     rule: below 0, wrap ((v mod n) + n) mod n, repeat 0; at or beyond n,
//     wrap v mod n, repeat n - 1.
//  2. Per tile (mapPixel, through a shape or a stroke): (cx, cy) the centre
//     of the area's box in store pixels (centreFromArea), dx = x - cx, dy =
//     cy - y, p = dx c + dy sn (single), q = dy c - dx sn + w(p); the source
//     (trunc(cx + p c - q sn), trunc(cy - (p sn + q c))), the opposite sense
//     to road 1. Edge rule against the source store's width and height:
//     below 0, wrap n + (v mod n), repeat 0; then at or beyond n, wrap v mod
//     n, repeat n - 1.
// A non-finite or out-of-range position leaves the pixel in place; a
// store less than one pixel wide or high is left as it is; so is every
// pixel at amplitude 0 (the rotation there and back in single precision
// would otherwise move some by one pixel).
//
// Margin: the amplitude truncated toward zero. isEquivalent: amplitude,
// angle and spacing equal as floats and equal factors (wrap is not
// compared).
#pragma once

#include <cstdint>

#include "engine/effects/warp/factor_effect.h"

class RIPPLE_EFFECT : public FACTOR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 137;
    static constexpr std::uint32_t BODY_SIZE = 28;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t AMPLITUDE_OFFSET = 12;
    static constexpr std::size_t ANGLE_OFFSET = 16;
    static constexpr std::size_t SPACING_OFFSET = 20;
    static constexpr std::size_t WRAP_OFFSET = 24;
    static constexpr float LEAST_SPACING = 0.5f;
    static constexpr const char* DUPLICATE_LOCATION = "RIPPLE_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";
    static constexpr const char* WARP_LOCATION = "RIPPLE_EFFECT::_warpStore( PIX_STORE* )";

    explicit RIPPLE_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // amplitude and angle as given, spacing + 0.5, wrap (0 or 1).
    void setParameters(float amplitude, float angle, float spacing, Boolean wrap);
    // The stored values (the spacing with its 0.5).
    void viewParameters(float* amplitude, float* angle, float* spacing, std::int32_t* wrap) const;

    void setInterp(GEOM_INTERP* interp) override;
    void viewMargin(std::int16_t* margin) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // The whole-area road runs as one pass over the work store.
    Boolean performsByTiles() override { return FALSE; }
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void mapPixel(std::int32_t x, std::int32_t y, std::int32_t* src_x, std::int32_t* src_y) override;
    void mapRow(std::int32_t x, std::int32_t y, std::int32_t count, std::int32_t* src_x, std::int32_t* src_y) override;
    // The part grown by the wave's reach, widened to the whole source along
    // an axis where the edge rule may wrap.
    void viewSourceBox(const BBOX& part, BBOX* box) override;
    void _warpStore(PIX_STORE* work) override;
    bool readsSourceStraight() const noexcept override { return true; }

    // The quantities of the top for a store of scale s.
    struct WAVE {
        float c = 1.0f, sn = 0.0f;
        float amplitude = 0.0f;  // amplitude / s
        float step = 0.0f;       // 2 pi s / spacing
        bool wrap = true;
        double height(double p) const noexcept;
    };
    WAVE viewWave(std::int32_t scale) const noexcept;

    // The whole-area road's source of (x, y) in a store of width x height
    // (FALSE: the pixel stays).
    static bool wholeAreaSource(const WAVE& wave, std::int32_t width, std::int32_t height, std::int32_t x,
                                std::int32_t y, std::int32_t* sx, std::int32_t* sy) noexcept;
};

void registerRippleEffectClass();
