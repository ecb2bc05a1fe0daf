// USM_EFFECT (class id 242, body 24, links 4) and its operation USM_OP
// (class id 247, kind 87 "Unsharp Mask", body 204, links 24): the unsharp
// mask sharpens by adding to every pixel a scaled copy of its difference
// from a gaussian-blurred version of itself, differences below a threshold
// left out.
//
// USM_EFFECT is a GAUSSIAN_BLUR_EFFECT (gaussian_blur.h): its whole-area
// pass makes the blurred pixels block by block exactly as the gaussian
// blur's, and its writeResult combines each block with the unblurred
// pixels of the same box before handing it on.
//
// Body: offset 4 the gaussian radius (the radius the blur uses), 8 the
// kernel size, then the parameter record USM_PARAMS: 12 the threshold
// (float32, levels 0 .. 255), 16 the sharpness (float32, percent 1 ..
// 1024), 20 the radius (float32, pixels 0.1 .. 250). A new effect holds
// 25, 100 and 1.5, and blurs with its own radius 1.5 (setToDefault writes
// offset 4 too); setParams writes the radius at 20 and at 4 (no range
// check); a loaded effect keeps what it stored.
//
// The correction table (initEffect, before the gaussian's preparation), 511
// entries for the differences d = -255 .. 255:
//  k := sharpness x 0.01 (single precision);
//  m := k x 10^(threshold x c), c the single-precision -1/255, the power in
//       double precision, the product in extended precision;
//  entry(i) := trunc(m x i + 0.5) when i x k > threshold (extended
//       precision), else 0, for i = 0 .. 255; entry(-i) := -entry(i).
//
// The combination (writeResult, a block of blurred pixels of the work type
// over a box): the unblurred pixels of the box are read from the previous
// version of the source store (a worker's pinned view); for each pixel,
// byte by byte in order (alpha first), o the unblurred byte and b the
// blurred one: v := o + entry(o - b); the byte := 0 when v <= 0, else the
// smaller of v and the block's byte 0 (for the alpha the blurred alpha, for
// the colours the alpha just made); then the block goes on to
// EFFECT::writeResult. A work type of one byte (grey without alpha) has no
// alpha to hold it: its value is held to 255. Only the whole-area pass
// sharpens; the vector road is the gaussian's.
//
// copyParametersTo: only into an effect of class id 242: the three values
// when 0 <= threshold <= 255, 1 <= sharpness <= 1024 and 0.1 <= radius <=
// 250 (the target's stay otherwise), then in either case the gaussian
// radius and kernel size and CONVOLUTION::_copyTo. A worker's copy of a
// pass takes the three values whatever they are (so that the pass's
// pixels do not depend on the thread count). isEquivalent: another
// effect of class id 242 with the three values equal bit for bit.
// interpolateObjects: when both files hold the effect and the second's
// version is newer, each value := v1 + (v2 - v1) x t (extended precision),
// then setParams (TRUE). duplicate: a new USM_EFFECT given the parameters;
// out of memory, 1 at "USM_EFFECT::duplicate( EFFECT **effect_ptr_ptr )".
// A failed read of the unblurred pixels ends writeResult with its error
// before anything is written.
//
// USM_OP: the two-flag constructor, the no-shape perform form; a new op
// makes a new USM_EFFECT (its defaults). setParams forwards to the effect;
// viewParams answers the interpreter link and the effect's values. scale
// (sx, sy): when either differs from 1 by more than 0.001, radius := (sx +
// sy) x radius x 0.5 in single precision, raised to 0.1 when not at least
// 0.1, cut to 250 above it, written back with setParams. scaleBy leaves the
// radius. copyTo: an op of kind 87 only. Out of memory: 1 at
// "USM_OP::USM_OP( )" and "USM_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/effects/area/gaussian_blur.h"

struct USM_PARAMS {
    float threshold = 25.0f;
    float sharpness = 100.0f;
    float radius = 1.5f;
};

class USM_EFFECT : public GAUSSIAN_BLUR_EFFECT {
public:
    static constexpr Otype CLASS_ID = 242;
    static constexpr std::uint32_t BODY_SIZE = 24;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t THRESHOLD_OFFSET = 12;
    static constexpr std::size_t SHARPNESS_OFFSET = 16;
    static constexpr std::size_t USM_RADIUS_OFFSET = 20;

    explicit USM_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~USM_EFFECT() override;

    // threshold 25, sharpness 100, radius 1.5 (and the gaussian radius 1.5).
    virtual void setToDefault();
    void setParams(const USM_PARAMS* params);
    void viewParams(USM_PARAMS* params) const;

    // The correction of a difference d = -255 .. 255 (after initEffect).
    std::int32_t viewCorrection(std::int32_t d) const noexcept { return table_[static_cast<std::size_t>(d + 255)]; }
    // The table of the parameters (as initEffect builds it).
    static void buildCorrections(float threshold, float sharpness, std::int32_t table[511]) noexcept;

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void writeResult(char* buffer, const BBOX& box, int mode) override;
    EFFECT* newWorkerCopy() override;

private:
    std::array<std::int32_t, 511> table_{};
    std::unique_ptr<std::uint8_t[]> unblurred_;
    std::size_t unblurred_bytes_ = 0;
};

class USM_OP : public EFFECT_OP_OF<USM_OP, USM_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 247;
    static constexpr std::int16_t KIND = 87;
    static constexpr float RADIUS_LOW = 0.1f;
    static constexpr float RADIUS_HIGH = 250.0f;
    static constexpr const char* NEW_LOCATION = "USM_OP::USM_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "USM_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit USM_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    USM_EFFECT* viewUsmEffect() const noexcept;
    void setParams(const USM_PARAMS* params);
    // The interpreter link and the effect's values (the defaults without an
    // effect).
    void viewParams(GEOM_INTERP** interp, USM_PARAMS* params) const;

protected:
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the effect, the operation, their catalogue pair and the
// session's getter "UsmOp".
void registerUnsharpMaskClasses();
