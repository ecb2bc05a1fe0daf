// GAUSSIAN_BLUR_EFFECT (class id 115, body 12, links 4) and its operation
// GAUSSIAN_BLUR_OP (class id 116, kind 26 "Gaussian Blur", body 204, links
// 24).
//
// The effect is a CONVOLUTION that blurs with a gaussian of a radius in
// picture pixels: it builds one symmetric weight row from the radius and
// runs the separable pass (every column filtered with the row, then every
// row of that result with the same row).
//
// Body: offset 4 the radius (float32; 1.0 for a new effect), offset 8 the
// kernel size (int32, 2 x kept weights - 1), written by every weight
// computation (initEffect); a loaded effect keeps what it stored.
//
// The weight row (updateWeights, at every initEffect), in single precision:
//  1. sigma := radius / s^0.8 (s the source store's scale factor);
//  2. n := trunc(3 sigma + 1 + 0.9999) candidates (the centre counted);
//  3. f := 1 / (sqrt(6.2831852) x sigma); w0 := f; wi := f x
//     exp(-(i / sigma)^2 / 2);
//  4. T := w0 + 2 x (w1 + ... + w(n-1));
//  5. wj := wj / T for j = 1, 2, ... up to the first whose divided weight is
//     below 1/1020 (0.0009803922), or up to n: m that j (weights 1 .. m - 1
//     kept); then w0 := w0 / T;
//  6. when weights were dropped (m < n) the kept ones are divided again by
//     their own total w0 + 2 x (w1 + ... + w(m-1));
//  7. kernel size := 2m - 1 (the body), neighbourhood (2m - 1) square with
//     its hotspot in the middle.
// A radius that is not a positive finite number keeps only the centre
// (m = 1, weight 1); sigma is held to 1000 before the candidates are made
// (from about 420 up the first side weight already falls below the cut, so
// every such radius gives m = 1 alike).
//
// The products (setupProducts): for each kept weight k (0 the centre) and
// each value v = 0 .. 255, round4(v, wk) = trunc(4 x v x wk + 0.5) in single
// precision: the product in quarter units. The side weights travel in
// groups of three 10-bit fields of one 32-bit word (G = (n + 2) / 3 + 1
// words a value, n = m - 1 side weights; the pipeline delay D = 3 (G - 1)),
// so every sum must stay below 1024: when u, the sum at v = 255 of the
// centre and twice every side product, reaches 1024, r := trunc((u - 1023 +
// 1) x 0.5) is taken from the side products of 255, farthest first (a
// product larger than what remains loses it and the taking stops; a smaller
// one becomes 0 and its value is taken), and every product so changed is
// made linear again: product(v) := trunc(v x product(255) x (1/255)) for v
// = 254 down to 1.
//
// The separable pass (_perform, own tile buffer set, kernel wider than 1):
// over the region of setAttributes (store pixels), every byte of a pixel
// alike (alpha too; nothing premultiplied or divided):
//   vertical   V(x, y) = (sum over k = -n .. n of round4(p(x, y + k), w|k|)) >> 2
//   horizontal B(x, y) = (sum over k = -n .. n of round4(V(x + k, y), w|k|)) >> 2
// where a row above or below the store is the store's first or last row and
// a column left or right of the store the first or last column (lines
// primed with their edge values). The quarter units rounded weight by
// weight make the sum of an opaque neighbourhood (all 255) 1016 .. 1023
// rather than 1020, which would leave an opaque picture a little
// translucent (alpha 253 after the two phases) while its file, whose
// stores keep no alpha, reads back opaque: in each phase an alpha (byte 0
// of a pixel of two bytes or more) equal to that opaque sum >> 2, the
// largest value a phase makes, is raised to 255. Opaque stays opaque;
// colours and every other alpha are the sums as written. The sums are those the 10-bit fields
// hold; the pass adds them in 32-bit integers, so the order of the work is
// free: the region is cut into blocks of rows, each block's source (grown
// by n rows and columns, inside the store) read from the previous version
// of the store's tiles through viewSourceStore (a worker's pinned view),
// and each block's result handed to writeResult (copy mode) as one buffer.
// A run over a box gives every pixel of the box the value a run over the
// whole store gives it: runs over the tiles of a box write the bytes of
// one run over the box.
// Each product of one weight is a line v -> (v x q + b) >> 20 in integers
// when such a q and b reproduce the 256 products exactly (found when the
// tables are made); the rows then run as plain multiply-adds over the
// bytes, otherwise through the tables.
//
// The vector road (the own-tile-buffer flag clear, or a whole-area effect
// sent down it): CONVOLUTION's road with the outer product of the weight
// row as its integer kernel, built at the first setTile or loadPixelData
// of the pass; a kernel wider or higher than the store's tiles leaves the
// super tile's -11904 / -11905.
//
// viewMargin: (kernel size + 1) / 2. isEquivalent: another effect of class
// id 115 with the same radius, then CONVOLUTION::isEquivalent.
// copyParametersTo: only into an effect of class id 115: the radius and the
// kernel size, then CONVOLUTION::_copyTo. duplicate: CONVOLUTION's (a plain
// CONVOLUTION without radius and without the separable pass).
// interpolateObjects: when both files hold the effect and the second's
// version is newer, radius := r1 + (r2 - r1) x t (TRUE).
//
// Failures: 1 "The process has run out of virtual memory" at
// "GAUSSIAN_BLUR_EFFECT::_updateArray1( )", "CONVOLUTION::_setupSpeedLuts(
// float*, long )" and "CONVOLUTION::_speedConvolution( )"; an error of a
// tile or write call ends the pass (the blocks written stay written).
//
// GAUSSIAN_BLUR_OP: one-Boolean constructor, the busy-step perform form; a
// new op makes a new effect (radius 1.0). setRadius writes the effect's
// radius; viewParameters answers the interpreter link and the radius.
// scaleBy: BRED_OP's, then, while the session scales effects, the radius
// doubled. scale (sx, sy): when either differs from 1 by more than 0.001,
// radius := (sx + sy) x radius x 0.5, held to 0.1 .. 250. copyTo: an op of
// kind 26 only. Out of memory: 1 at "GAUSSIAN_BLUR_OP::GAUSSIAN_BLUR_OP()"
// and "GAUSSIAN_BLUR_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/effects/area/convolution.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

// The rows of the separable pass (gaussian_blur_rows.cpp): n output bytes,
// out[i] = (sum over the taps t of product_t(lines[t][i])) >> 2.
//  gaussianLinearRow: product_t(v) = (v x q[t] + b[t]) >> GAUSSIAN_LINE_SHIFT;
//  gaussianTableRow:  product_t(v) = tables[t][v].
inline constexpr int GAUSSIAN_LINE_SHIFT = 20;
void gaussianLinearRow(const std::uint8_t* const* lines, const std::int32_t* q, const std::int32_t* b,
                       std::int32_t taps, std::uint8_t* out, std::size_t n) noexcept;
void gaussianTableRow(const std::uint8_t* const* lines, const std::int32_t* const* tables, std::int32_t taps,
                      std::uint8_t* out, std::size_t n) noexcept;
// A q and b with (v x q + b) >> GAUSSIAN_LINE_SHIFT == products[v] for every
// v = 0 .. 255 (FALSE: none was found).
bool gaussianLineOf(const std::int32_t* products, std::int32_t* q, std::int32_t* b) noexcept;

class GAUSSIAN_BLUR_EFFECT : public CONVOLUTION {
public:
    static constexpr Otype CLASS_ID = 115;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t RADIUS_OFFSET = 4;
    static constexpr std::size_t SIZE_OFFSET = 8;
    // The cut of the divided weights.
    static constexpr float WEIGHT_CUT = 0.0009803922f;

    explicit GAUSSIAN_BLUR_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~GAUSSIAN_BLUR_EFFECT() override;

    float viewRadius() const noexcept { return viewBodyFloat(RADIUS_OFFSET); }
    void setRadius(float radius) noexcept { setBodyFloat(RADIUS_OFFSET, radius); }
    std::int32_t viewKernelSize() const noexcept { return viewBodyInt32(SIZE_OFFSET); }

    // The weight row of the radius at the source store's scale factor (see
    // the header): the kept weights, the kernel size, the neighbourhood and
    // the products.
    void updateWeights(float radius);
    // The kept weights w0 .. w(m-1) of the last computation (m of them; 0
    // before the first).
    const float* viewWeights() const noexcept { return weights_.get(); }
    std::int32_t viewWeightCount() const noexcept { return weight_count_; }
    // n (side weights), G (words a value) and D (the pipeline delay).
    std::int32_t viewSideCount() const noexcept { return weight_count_ - 1; }
    std::int32_t viewGroupCount() const noexcept { return (viewSideCount() + 2) / 3 + 1; }
    std::int32_t viewPipelineDelay() const noexcept { return 3 * (viewGroupCount() - 1); }
    // round4(v, wk) after the overflow guard (0 for a k past the kept ones).
    std::int32_t viewProduct(std::int32_t k, std::int32_t v) const noexcept;
    // TRUE when every weight's products are a line (the rows multiply).
    bool isLinear() const noexcept { return linear_; }

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void viewMargin(std::int16_t* margin) override;
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;

protected:
    void performSeparable() override;
    void prepareIntegerKernel() override;
    // The radius and kernel size, then CONVOLUTION::_copyTo (no class test).
    void copyGaussianTo(GAUSSIAN_BLUR_EFFECT* other);
    // The pixels of a box (store pixels, inside the store) in the work type
    // from the previous version of the source store's tiles, rows closed up.
    void readPreviousPixels(const BBOX& box, std::uint8_t* buffer);

private:
    void setupProducts();
    // The alphas (byte 0 of a pixel of two bytes or more) of a row of
    // count pixels equal to the opaque value of a phase raised to 255.
    void raiseOpaqueAlphas(std::uint8_t* pixels, std::int32_t count) const noexcept;
    // One block of output rows [top, bottom] of columns [left, right].
    void blurBlock(const BBOX& block, const BBOX& store_box, std::uint8_t* source, std::uint8_t* line,
                   std::uint8_t* output);

    std::unique_ptr<float[]> weights_;
    std::int32_t weight_count_ = 0;
    // (n + 1) x 256 products, weight k's at k x 256.
    std::unique_ptr<std::int32_t[]> products_;
    // Per tap (k = -n .. n): the line of weight |k| and its table.
    std::unique_ptr<std::int32_t[]> tap_q_;
    std::unique_ptr<std::int32_t[]> tap_b_;
    std::unique_ptr<const std::int32_t*[]> tap_tables_;
    bool linear_ = false;
    std::int32_t top_ = 255;
};

class GAUSSIAN_BLUR_OP
    : public EFFECT_OP_OF<GAUSSIAN_BLUR_OP, GAUSSIAN_BLUR_EFFECT, EFFECT_OP_FLAGS::ONE, EFFECT_PERFORM_FORM::BUSY_STEP> {
public:
    static constexpr Otype CLASS_ID = 116;
    static constexpr std::int16_t KIND = 26;
    static constexpr float RADIUS_LOW = 0.1f;
    static constexpr float RADIUS_HIGH = 250.0f;
    static constexpr const char* NEW_LOCATION = "GAUSSIAN_BLUR_OP::GAUSSIAN_BLUR_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "GAUSSIAN_BLUR_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit GAUSSIAN_BLUR_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    GAUSSIAN_BLUR_EFFECT* viewGaussianEffect() const noexcept;
    // The interpreter link and the effect's radius (0 without an effect).
    void viewParameters(GEOM_INTERP** interp, float* radius) const;
    void setRadius(float radius);

protected:
    void scaleEffectForScaleBy() override;
    void scaleEffectBy(float x_factor, float y_factor) override;
};

// Registers the effect, the operation, their catalogue pair and the
// session's getter "GaussianBlurOp".
void registerGaussianBlurClasses();
