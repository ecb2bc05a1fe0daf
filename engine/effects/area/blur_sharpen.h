// The blur and sharpen effects: fixed convolutions (CONVOLUTION,
// convolution.h) of the "Blur" and "Sharpen" commands, and their 5 x 5
// variants, which only stored objects make.
//
//  - BLUR_3X3_EFFECT (class id 147, body 8, no link) and SHARP_3X3_EFFECT
//    (class id 151, body 8, no link): body offset 4 the mode (int32; 1 for a
//    new effect, a loaded one keeps what it stored): 1 the light variant,
//    any other value the strong one. Hotspot (1, 1).
//  - BLUR_5X5_EFFECT (class id 148) and SHARP_5X5_EFFECT (class id 152),
//    body 4, no link, no parameter. Hotspot (2, 2).
// SHARP_3X3_EFFECT and SHARP_5X5_EFFECT clear the border-filter flag.
//
// Kernels (row-major; every one sums to 1):
//   blur 3 x 3 mode 1        corners 0,     edges 0.125, centre 0.5
//   blur 3 x 3 other         corners 0.08,  edges 0.13,  centre 0.16
//   sharpen 3 x 3 mode 1     corners 0,     edges -0.25, centre 2.0
//   sharpen 3 x 3 other      corners -0.25, edges -0.25, centre 3.0
//   blur 5 x 5               outer ring 0.025, inner ring 0.05, centre 0.2
//   sharpen 5 x 5            outer ring -0.05, inner ring -0.1, centre 2.6
//
// The 3 x 3 whole-area passes (own tile buffer) compute in integers, every
// byte of a pixel alike (alpha filtered like a colour), with t, l, r, b the
// edge neighbours, c the centre and the sums of corners and edges:
//   blur mode 1:   out = (c x (2^d - 4) + t + l + r + b) >> d, d =
//                  trunc(log2(scale factor) + 3) (3 at full resolution:
//                  (4c + t + l + r + b) >> 3; the neighbours weigh less at
//                  lower resolutions);
//   blur other:    out = (A[corners] + C[c] + B[edges]) >> 20, with
//                  k = ln(scale factor) + 1, f = 0.08 / k, e = 0.13 / k in
//                  single precision, A[i] = trunc(i x f x 2^20), B[i] =
//                  trunc(i x e x 2^20) (i to 1020), C[v] = v x (2^20 -
//                  4 A[1] - 4 B[1]);
//   sharpen mode 1: v = 2c - ((t + l + r + b) >> 2);
//   sharpen other:  v = 3c - (sum of the eight neighbours >> 2);
//                  out = 0 below 1, 255 above 254, else v.
// convolvePixel gives one pixel's value of convolveTile. Their pixel-vector
// passes use CONVOLUTION's road with the mode's kernel (the scale factor
// not applied), set again at every pass (also when a pass sent down the
// vector road prepared for whole areas).
//
// The 5 x 5 effects work on both roads: the float kernel is set at
// construction and again in every initEffect, the integer kernel at
// construction and kept across passes (releaseBuffers keeps it). Their
// whole-area pass gives each pixel convolvePixel's value: each colour the
// float sum (extended precision) truncated into 0..255 and held to the
// pixel's alpha, the alpha (channel 0) the source pixel's under the
// hotspot; a one-byte pixel (grey without alpha) is filtered as its colour.
// Their kernels are rings of three weights that are exact integers over a
// power of two (ringWeightsOf): the tile is computed row by row from the
// ring sums in integers (ringRow), the same values without the per-pixel
// loop.
//
// isEquivalent: an effect of the same class (the 3 x 3 ones with the same
// mode), then CONVOLUTION::isEquivalent. copyParametersTo: only into an
// effect of the same class: the mode (3 x 3), then CONVOLUTION::_copyTo.
// duplicate: a new effect of the class with this one's parameters; out of
// memory, 1 at "<CLASS>::duplicate( EFFECT **effect_ptr_ptr )". The 3 x 3
// initEffect reports 1 at "BLUR_3X3_EFFECT::initEffect( PIX_STORE *, Otype )"
// when its tables cannot be made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/effects/area/convolution.h"

// The three weights of a 5 x 5 ring kernel (centre, inner ring, outer ring)
// in integers: each float weight w is W / 2^(shift + 16) exactly, W a 32-bit
// integer kept as high x 2^16 + low (low 0 .. 65535).
struct RING_WEIGHTS {
    std::int32_t high[3] = {};
    std::int32_t low[3] = {};
    int shift = 0;
};
class BLUR_3X3_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 147;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t MODE_OFFSET = 4;

    explicit BLUR_3X3_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~BLUR_3X3_EFFECT() override;

    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    void setMode(std::int32_t mode) noexcept { setBodyInt32(MODE_OFFSET, mode); }
    // The kernel of a mode (nine weights, row-major).
    static void viewKernelOf(std::int32_t mode, float weights[9]) noexcept;

    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;

    // The pass's integers: the shift d (mode 1), and the tables A (256
    // entries in mode 1, else 1024), B (1024) and C (256); null before a
    // whole-area initEffect.
    std::int32_t viewShift() const noexcept { return shift_; }
    const std::int32_t* viewTableA() const noexcept { return table_a_.get(); }
    const std::int32_t* viewTableB() const noexcept { return table_b_.get(); }
    const std::int32_t* viewTableC() const noexcept { return table_c_.get(); }
    // The nine tap offsets, bytes from a neighbourhood's top-left byte.
    const std::ptrdiff_t* viewTaps() const noexcept { return taps_; }

protected:
    void prepareIntegerKernel() override;

private:
    void freeTables() noexcept;
    // One row of n bytes through the pass's rule.
    void convolveRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n) const;

    std::int32_t shift_ = 0;
    float edge_factor_ = 0.0f;    // e
    float corner_factor_ = 0.0f;  // f
    std::int32_t centre_factor_ = 0;
    std::unique_ptr<std::int32_t[]> table_a_;
    std::unique_ptr<std::int32_t[]> table_b_;
    std::unique_ptr<std::int32_t[]> table_c_;
    std::ptrdiff_t taps_[9] = {};
};

class SHARP_3X3_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 151;
    static constexpr std::uint32_t BODY_SIZE = 8;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t MODE_OFFSET = 4;

    explicit SHARP_3X3_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~SHARP_3X3_EFFECT() override;

    std::int32_t viewMode() const noexcept { return viewBodyInt32(MODE_OFFSET); }
    void setMode(std::int32_t mode) noexcept { setBodyInt32(MODE_OFFSET, mode); }
    static void viewKernelOf(std::int32_t mode, float weights[9]) noexcept;

    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    void convolvePixel(const std::uint8_t* window, std::uint8_t* pixel) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;
    const std::ptrdiff_t* viewTaps() const noexcept { return taps_; }

protected:
    void prepareIntegerKernel() override;

private:
    void convolveRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n) const;

    std::ptrdiff_t taps_[9] = {};
};

// The 5 x 5 effects' shared rules.
class CONVOLUTION_5X5 : public CONVOLUTION {
public:
    // The kernel: centre, inner ring, outer ring.
    CONVOLUTION_5X5(const ImplConstr& ic, float centre, float inner, float outer);
    void viewKernel(float weights[25]) const noexcept;

    void initEffect(PIX_STORE* store, Otype type) override;
    Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box) override;

protected:
    // The float and integer kernels of the class (the integer one kept).
    void setKernels();

private:
    float centre_, inner_, outer_;
    bool exact_rings_ = false;
    RING_WEIGHTS ring_weights_;
};

class BLUR_5X5_EFFECT : public CONVOLUTION_5X5 {
public:
    static constexpr Otype CLASS_ID = 148;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit BLUR_5X5_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
};

class SHARP_5X5_EFFECT : public CONVOLUTION_5X5 {
public:
    static constexpr Otype CLASS_ID = 152;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit SHARP_5X5_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    void duplicate(EFFECT** copy) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
};

// The rows of the 3 x 3 whole-area passes (blur_sharpen_rows.cpp): n
// output bytes, byte i from the neighbourhood whose top-left byte is
// window[i], with b bytes a pixel and s bytes a window row.
//   blurLightRows: (c x centre + t + l + r + b) >> shift;
//   blurStrongRows: (trunc(corners x f x 2^20) + c x centre +
//                    trunc(edges x e x 2^20)) >> 20 (the float products in
//                    single precision, as the tables A and B hold them);
//   sharpenRows: clamp(factor x c - (neighbours >> 2), 0, 255), the four
//                edge neighbours when corners is FALSE, all eight otherwise.
void blurLightRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                  std::int32_t centre, std::int32_t shift) noexcept;
void blurStrongRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                   float corner_factor, std::int32_t centre, float edge_factor) noexcept;
void sharpenRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
                bool corners) noexcept;
// The integers of the weights; FALSE when some weight has no such 32-bit W
// (a weight too fine beside a large one): the kernel is then computed as
// convolvePixel computes it. Sums of up to 16 bytes times the highs and the
// lows fit 32 bits.
bool ringWeightsOf(float centre, float inner, float outer, RING_WEIGHTS* weights) noexcept;
// The ring kernel over n bytes (window[i] the top-left byte of byte i's
// neighbourhood): trunc(centre x c + inner x (the 8 around it) + outer x
// (the 16 around those)) from the exact sum in integers, 0 for a negative
// sum, 255 above 255: the value convolvePixel forms in extended precision.
void ringRow(const std::uint8_t* window, std::uint8_t* out, std::size_t n, std::ptrdiff_t b, std::ptrdiff_t s,
             const RING_WEIGHTS& weights) noexcept;

// Registers the load constructors of CONVOLUTION and the four effects.
void registerBlurSharpenClasses();
