// Build up: paint laid over paint of a similar hue gets darker, as ink does
// where strokes overlap, instead of simply covering it.
//
// BUILD_UP_EFFECT (class id 170, body 12, links 4): a point effect
// (engine/effects/framework/point_effect.h) without an operation or a
// command of its own. The session makes one (no object file) when it starts
// and keeps it for the run; a paint operation whose build-up flag is set
// paints through it: the scan vector holds the paint being laid down, the
// edit vector the pixels already there, which receive the result. Both are
// compared in alpha plus HSV (type 14; the hue byte 255 is a full turn).
//
// Body: 0 the effect word; 4 the divisor K of the darkening (float32, 1020.0
// in a new effect; every initEffect writes 7650.0 there, so a stored K never
// counts); 8 the point-effect word (not read). No whole-area road: the
// effect runs only on the pixel-vector road.
//
// _applyEffect takes one of two branches:
//  1. Block branch, when run converters lead into alpha plus HSV from the
//     scan vector's type and from the work type (ARGB, alpha plus CMYK,
//     alpha plus grey). In runs of at most 1,500 bytes of HSV pixels, the
//     paint S and the pixels under it E (the edit vector read as the work
//     type) are converted to HSV; for each pixel:
//      - E's alpha 0: nothing is written (the store below gives 0);
//      - S's alpha 0: S takes E's hue, saturation and value as stored;
//      - otherwise both values are un-premultiplied (v x 255 / alpha,
//        integer division, held to 255); when the hue bytes differ by less
//        than 50 (no wrap-around) S.value -= trunc(E.value x S.value / K),
//        held to 0..255; then S takes E's hue, the larger saturation and the
//        smaller value.
//     S becomes an opaque pixel of the work type (ARGB by the HSV-to-ARGB
//     conversion, alpha plus CMYK by HSV to CMYK, alpha plus grey the grey
//     0.11 B + 0.59 G + 0.3 R of its RGB; other types keep their colour
//     bytes 0) in the output buffer (count x bytes per pixel of the work
//     type, kept between calls and grown when short), and the whole output
//     run is loaded into the edit vector through the kernels' alpha-
//     multiplying load, so the result takes the edit pixel's alpha and a
//     clear edit pixel stays clear.
//  2. Per-pixel branch, when a converter is missing and the scan vector is
//     of the work type: S and E read as alpha-plus-HSV integers as stored;
//     S takes E's hue and saturation; when S's own hue was within 2 of E's,
//     a saturated S (above the saturation threshold, 0) loses S.value x
//     (E.value / K) of its value, held to 0..S.alpha, else its saturation
//     grows by s0 x (E.saturation / K), held to 0..S.alpha; then the smaller
//     value and the larger saturation; packed into the work type with S's
//     alpha and loaded into the edit pixel.
//     A work type the engine cannot read as HSV or pack from it (the types
//     of one channel with alpha) is left as it is, rather than written
//     from values that were never read.
//  3. Otherwise nothing is done and nothing reported.
//
// Failures: 1 "The process has run out of virtual memory" when the output
// buffer cannot be grown, at the location LOC_APPLY (nothing stored for the
// call; the buffer size goes back to 0, so the next call allocates again),
// and at "BUILD_UP_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"

class BUILD_UP_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 170;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr float NEW_K = 1020.0f;
    static constexpr float PASS_K = 7650.0f;
    // Hue bytes closer than this darken in the block branch, closer than the
    // second in the per-pixel branch.
    static constexpr std::int32_t BLOCK_HUE_REACH = 50;
    static constexpr std::int32_t PIXEL_HUE_REACH = 2;
    static constexpr const char* LOC_APPLY =
        "BUILD_UP_EFFECT::_applyEffect( PIX_VEC *scan_pix_vec_ptr,\t\t\t\t\t PIX_VEC *edit_pix_vec_ptr,\t\t\t\t\t long "
        "pix_count )";
    static constexpr const char* LOC_DUPLICATE = "BUILD_UP_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )";

    // New (detached): K 1020.0, word 0. Loaded: the stored body.
    explicit BUILD_UP_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    // Frees the output buffer.
    ~BUILD_UP_EFFECT() override;

    // The point effect's preparation, then the saturation threshold 0, K
    // 7650.0 into the body and the output buffer freed.
    void initEffect(PIX_STORE* store, Otype type) override;
    // A new build-up effect with this one's K and word.
    void duplicate(EFFECT** copy) override;
    // TRUE only for another build-up effect with an equal K and word.
    Boolean isEquivalent(const EFFECT* other) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;

    float viewK() const noexcept { return viewFloat(); }
    std::int32_t viewOutputBufferSize() const noexcept { return output_size_; }

private:
    void applyBlocks(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count);
    void applyPixels(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count);
    void freeOutput() noexcept;

    std::uint8_t saturation_threshold_ = 0;
    std::uint8_t* output_ = nullptr;
    std::int32_t output_size_ = 0;
};

// Registers the load constructor of class id 170 (the session makes its
// build-up effect through it).
void registerBuildUpEffectClass();
