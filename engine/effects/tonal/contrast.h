// Contrast: every colour channel pushed away from (or drawn towards) half
// of the pixel's own alpha, so that a premultiplied colour never leaves
// 0..alpha.
//
// CONTRAST_EFFECT (class id 118, body 12, links 4): a point effect
// (engine/effects/framework/point_effect.h) on both roads. Body: 0 the
// effect word; 4 the amount (float32, the point effect's float; meaningful
// from -1.0 to 1.0, 0.0 for a new effect: pixels unchanged); 8 the point
// effect's word (0 new; compared and copied, not used).
//
// The factor f of an amount A: A >= 1 gives 128; 0 <= A < 1 gives 128 /
// (128 - 127 A); -1 < A < 0 gives (128 - 127 (-A)) / 128; A <= -1 gives
// 1/128 (so amounts outside -1..1 act as the nearer end); a stored NaN acts
// as 0 (factor 1). Per pixel of n bytes, byte 0 the alpha a: the alpha is
// kept; u := a / 2 (whole); each colour byte c becomes u + (c - u) f
// truncated toward zero, held to 0..a. A clear pixel's colours become 0; a
// one-byte pixel (grey without alpha) passes unchanged. The whole-area road
// (raw pixels of the store's type) computes with the factor in double
// precision, the pixel-vector road (the work type) rounds the factor to a
// float first and computes in float, as the effect always did. Both take an
// opaque pixel's byte from a table made once per pass (the same arithmetic).
//
// Key frames (interpolateObjects): when the entity is in both files and was
// written later in the second, the amount becomes A1 + (A2 - A1) t; TRUE.
// Otherwise FALSE and nothing changes.
//
// CONTRAST_OP (class id 119, body 204, links 24, kind 23): an effect op with
// the one-flag constructor and the standard form, owning a CONTRAST_EFFECT.
// viewContrast gives the op's interpreter and the amount (what the Contrast
// dialog shows as trunc(amount x 100)); setContrast stores an amount as
// given (the dialog passes its whole percentage x 0.01).
//
// Failures: 1 "The process has run out of virtual memory" at
// "CONTRAST_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )",
// "CONTRAST_OP::CONTRAST_OP()" and "CONTRAST_OP::duplicate( OP_RASTER_MGR *,
// BRED_OP ** )".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

class CONTRAST_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 118;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;

    // New (detached): amount 0.0, word 0. Loaded: the stored body.
    explicit CONTRAST_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // The amount as stored (no clamping).
    void viewContrast(float* amount) const noexcept;
    void setContrast(float amount) noexcept { setFloat(amount); }
    // The factor of an amount (double precision; see the top).
    static double factorOf(float amount) noexcept;
    // The byte of a colour c under alpha a at factor f, on the whole-area
    // road (double) and on the pixel-vector road (float).
    static std::uint8_t blockLevel(int c, int a, double f) noexcept;
    static std::uint8_t vectorLevel(int c, int a, float f) noexcept;

    // POINT_EFFECT::initEffect, then the factor and the opaque tables.
    void initEffect(PIX_STORE* store, Otype type) override;
    // count pixels of the work type in place (the pixel-vector rule).
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;
    void duplicate(EFFECT** copy) override;
    // Another contrast effect with an equal amount and word.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another contrast effect: the amount and the word.
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override {
        applyToPixels(pixels, count);
    }

private:
    double factor_ = 1.0;
    float vector_factor_ = 1.0f;
    std::uint8_t opaque_block_[256] = {};
    std::uint8_t opaque_vector_[256] = {};
};

class CONTRAST_OP : public EFFECT_OP_OF<CONTRAST_OP, CONTRAST_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 119;
    static constexpr std::int16_t KIND = 23;
    static constexpr const char* NEW_LOCATION = "CONTRAST_OP::CONTRAST_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "CONTRAST_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit CONTRAST_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    CONTRAST_EFFECT* viewContrastEffect() const noexcept;
    // The op's interpreter and the amount (0.0 without an effect).
    void viewContrast(GEOM_INTERP** interp, float* amount) const noexcept;
    // The amount into the effect (nothing without one).
    void setContrast(float amount) noexcept;
};

// Registers the load constructors of both classes, their catalogue pair and
// the session's Contrast op ("ContrastOp").
void registerContrastClasses();
