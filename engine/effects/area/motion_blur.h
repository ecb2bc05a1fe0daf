// Motion Blur: the picture smeared along a direction. A one-dimensional
// weight pattern of the blur's length is laid along a line at the angle into
// a two-dimensional kernel, which the whole-area pass of CONVOLUTION
// (convolution.h) applies with one product table per non-zero element.
//
// MOTION_BLUR_EFFECT (class id 123, body 12, links 4), a CONVOLUTION:
//   body 4   int32  angle in degrees (0 new): 0 and 180 horizontal, 90 and
//                   270 vertical
//   body 8   uint8  distance, the blur length in picture pixels (11 new)
//   body 9   uint8  pattern: 0 ramp or tent (see centred), 1 uniform (0 new);
//                   any other value is taken as 1
//   body 10  uint8  centred: the output pixel in the middle of the streak,
//                   else at its end (1 new)
//   body 11  uint8  reserved
//
// A pass (initEffect):
//  1. n := distance / the store's scale factor (integer division).
//  2. The pattern of n values: pattern 0 centred a tent 1.5, 3.5, 5.5, ...
//     while the odd numbers 1, 3, 5, ... do not pass n, the first n / 2
//     mirrored into the last n / 2 places; pattern 0 not centred a ramp n,
//     n - 1, ..., 1; otherwise all 1.
//  3. The kernel (makeKernel), for the angle taken modulo 360 into 0 .. 359:
//     0 or 180: n x 1; 90 or 270: 1 x n; others width |ceil(n c)| + 1 and
//     height |ceil(n s)| + 1 (c = |cos a|, s = |sin a|, a the angle in
//     radians, single precision). 0 and 270 take the pattern reversed, 90
//     and 180 as it is; hotspot centred (n / 2 along the axis), else 0:
//     (n - 1, 0), 180: (0, 0), 90: (0, 0), 270: (0, n - 1). Other angles:
//     value j spread bilinearly around (j c, j s) from the top-left corner,
//     then turned into the angle's quadrant: 1 .. 89 rows reversed, hotspot
//     (w - 1, 0); 91 .. 179 as drawn, (0, 0); 181 .. 269 columns reversed,
//     (0, h - 1); 271 .. 359 both, (w - 1, h - 1); centred (w / 2, h / 2).
//     Every element is then divided by the sum of all (single precision).
//     A pattern of no value (n = 0) gives a 1 x 1 kernel of weight 0.
//  4. One product table per non-zero element in row-major order, sized to
//     those elements: entry v = trunc(v x weight x 65536) (the product
//     exact in double precision), with the element's window offset.
// The whole-area pass (convolveTile): every byte of the pixel (alpha
// included) := (the sum over the tables of table[window byte at the
// element's offset]) >> 16; no table: nothing written. The truncated
// products of a neighbourhood of 255 sum a little below 255 x 65536 (254
// at the defaults), so an alpha whose sum is that opaque sum is written as
// 255: an opaque picture stays opaque (colours as the rule gives them). The tables are held
// as each weight's exact 16.16 integer m >> shift, so a row of bytes sums
// in integers (motionBlurRow), the very values of the tables.
// The vector pass uses the kernel as CONVOLUTION's integer kernel (each
// weight trunc(w x 65536 + 0.5)); without a non-zero weight it has no
// kernel and every pixel keeps its source.
//
// MOTION_BLUR_OP (class id 96, body 204, links 24, kind 14): two-flag
// constructor, no shape. scaleBy (while the session scales effects):
// distance := the low 8 bits of distance x 2 (200 gives 144). scale with a
// factor off 1 by more than 0.001: distance := trunc((x + y) x distance x
// 0.5), low 8 bits, 1 for 0.
//
// Failures: 1 "The process has run out of virtual memory" at
// "MOTION_BLUR_EFFECT::duplicate(
// EFFECT **effect_ptr_ptr )", "MOTION_BLUR_OP::MOTION_BLUR_OP()" and
// "MOTION_BLUR_OP::duplicate( OP_RASTER_MGR *, \t\tBRED_OP ** )".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effects/area/convolution.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// One non-zero element of a motion-blur kernel: its 16.16 weight m >>
// shift (m x 2^-shift is weight x 65536 exactly) and its byte offset in the
// window from an output pixel's neighbourhood origin.
struct MOTION_BLUR_TAP {
    std::uint32_t m = 0;
    std::uint32_t shift = 0;
    std::ptrdiff_t offset = 0;
};

// The kernel of a pattern (row-major, width x height, hotspot).
struct MOTION_BLUR_KERNEL {
    std::int32_t width = 0;
    std::int32_t height = 0;
    LONG_POINT hotspot;
    std::vector<float> weights;
};

class MOTION_BLUR_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 123;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t ANGLE_OFFSET = 4;
    static constexpr std::size_t DISTANCE_OFFSET = 8;
    static constexpr std::size_t PATTERN_OFFSET = 9;
    static constexpr std::size_t CENTRED_OFFSET = 10;

    explicit MOTION_BLUR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~MOTION_BLUR_EFFECT() override;

    // The four fields (the distance and the two flags as 8-bit values).
    void setParameters(long distance, long angle, Boolean pattern, Boolean centred) noexcept;
    void viewParameters(long* distance, long* angle, Boolean* pattern, Boolean* centred) const noexcept;
    std::int32_t viewAngle() const noexcept { return viewBodyInt32(ANGLE_OFFSET); }
    std::uint8_t viewDistance() const noexcept { return viewBody()[DISTANCE_OFFSET]; }
    std::uint8_t viewPattern() const noexcept { return viewBody()[PATTERN_OFFSET]; }
    std::uint8_t viewCentred() const noexcept { return viewBody()[CENTRED_OFFSET]; }
    void setDistance(std::uint8_t distance) noexcept { viewBody()[DISTANCE_OFFSET] = distance; }

    // The pattern of n values and the kernel for an angle (the rules above).
    static std::vector<float> makePattern(std::int32_t n, std::uint8_t pattern, bool centred);
    static MOTION_BLUR_KERNEL makeKernel(const std::vector<float>& pattern, std::int32_t angle, bool centred);

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    // The reach of the pass's kernel; before a pass, of the kernel at full
    // resolution.
    void viewMargin(std::int16_t* margin) override;
    void duplicate(EFFECT** copy) override;
    // Another motion blur with the same four fields (then CONVOLUTION's).
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another motion blur: the four fields, then CONVOLUTION::_copyTo.
    void copyParametersTo(EFFECT* other) override;
    // Between two stored versions, the second newer: distance and angle
    // trunc(v1 + (v2 - v1) t), pattern and centred trunc(v1 + (v2 - v1) t +
    // 0.5) (TRUE).
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;

    // The pass's kernel and tables (after initEffect).
    const MOTION_BLUR_KERNEL& viewKernel() const noexcept { return kernel_; }
    const std::vector<MOTION_BLUR_TAP>& viewTaps() const noexcept { return taps_; }
    // Entry v of tap k's product table.
    std::int32_t viewProduct(std::size_t k, std::int32_t v) const noexcept;

protected:
    void prepareIntegerKernel() override;

private:
    // The pass's kernel from the parameters and the store's scale.
    void buildKernel();

    MOTION_BLUR_KERNEL kernel_;
    std::vector<MOTION_BLUR_TAP> taps_;
    std::vector<std::uint32_t> sums_;  // a row's sums, the whole-area pass
    // The sum of an opaque neighbourhood (every tap's product of 255), and
    // the alpha bytes of a row (non-zero at channel 0 of each pixel; empty
    // for a store without alpha).
    std::uint32_t opaque_ = 0;
    std::vector<std::uint8_t> alpha_lanes_;
};

class MOTION_BLUR_OP
    : public EFFECT_OP_OF<MOTION_BLUR_OP, MOTION_BLUR_EFFECT, EFFECT_OP_FLAGS::TWO, EFFECT_PERFORM_FORM::NO_SHAPE> {
public:
    static constexpr Otype CLASS_ID = 96;
    static constexpr std::int16_t KIND = 14;
    static constexpr const char* NEW_LOCATION = "MOTION_BLUR_OP::MOTION_BLUR_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "MOTION_BLUR_OP::duplicate( OP_RASTER_MGR *, \t\tBRED_OP ** )";

    explicit MOTION_BLUR_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    MOTION_BLUR_EFFECT* viewMotionBlurEffect() const noexcept { return dynamic_cast<MOTION_BLUR_EFFECT*>(viewEffect()); }
    void setParameters(long distance, long angle, Boolean pattern, Boolean centred);
    // The interpreter link, then the effect's fields (0s without one).
    void viewParameters(GEOM_INTERP** interp, long* distance, long* angle, Boolean* pattern, Boolean* centred) const;

protected:
    void scaleEffectForScaleBy() override;
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// The whole-area rows: n output bytes, byte j := min(255, (sum over the
// taps of (window[j + offset] x m) >> shift) >> 16), sums a scratch of n;
// with alpha_lanes (n bytes, non-zero at the alpha bytes), an alpha byte
// whose sum is opaque (the sum of every tap's product of 255) := 255.
void motionBlurRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, const MOTION_BLUR_TAP* taps,
                   std::size_t count, std::uint32_t* sums, std::uint32_t opaque = 0,
                   const std::uint8_t* alpha_lanes = nullptr) noexcept;

// Registers the load constructors of both classes, their catalogue pair and
// the session's "MotionBlurOp".
void registerMotionBlurClasses();
