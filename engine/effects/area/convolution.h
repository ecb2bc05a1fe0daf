// CONVOLUTION (class id 24, body 4, links 4): the area effect whose output
// pixel is a weighted sum of the source pixels under a rectangular kernel
// placed with its hotspot on the output pixel. The base of the blur and
// sharpen effects (blur_sharpen.h) and of the later convolutions; a plain
// CONVOLUTION is what the gaussian blur's duplicate makes. Nothing of the
// kernel is stored: each subclass sets it again from its own parameters.
//
// Kernels are correlations (never mirrored): weight (row r, column c)
// multiplies the source pixel r - hotspot y rows and c - hotspot x columns
// from the output pixel. Channel 0 of the work pixel is the alpha (the grey
// of a one-byte pixel); colours are premultiplied by it.
//
// Two kernels:
//  - the float kernel (own-tile-buffer flag set when setKernel runs): the
//    weights as given, read by convolvePixel. Kept until replaced.
//  - the integer kernel (flag clear): the weights in 16.16 fixed point,
//    each trunc(w x 65536 + 0.5); when the weights (summed in single
//    precision) pass 1.001 each weight of the caller's array is first
//    divided by the sum, in place. A sum of 1.001 or less (0 and negative
//    sums too) is taken as it is. The vector road needs it; releaseBuffers
//    frees it unless the subclass keeps it (keepIntegerKernel).
//
// The pixel-vector road (loadPixelData): for each vector (a single pixel, a
// row or a column of the current tile) the super tile hands the
// neighbourhood of its first pixel, then one incoming line a pixel; every
// channel sum is the sum of the products (value x integer weight, read from
// a product table of (maximum value + 1) entries a kernel element). Per
// pixel: alpha (channel 0) := 0 for a negative sum, else min(sum >> 16,
// maximum value) (with the alpha-filter flag clear: the source alpha under
// the hotspot); every colour := 0 for a negative sum, else min(sum >> 16,
// output alpha). With the border-filter flag clear a pixel within hotspot x
// columns of the store's left or right edge, or hotspot y rows of its top or
// bottom, takes the source pixel under the hotspot instead. Pixels outside
// the store read as zeros (the super tile's rule). The result is packed in
// the work type and stored into the vector: as it is into a vector of the
// work type (the picture composites it through its mask afterwards), through
// PIX_VEC::storePixelFrom into another. A convolution without an integer
// kernel gives every pixel its source pixel (the picture stays as it was).
// A pass whose initEffect ran with the own-tile-buffer flag set (a whole-area
// effect sent down the vector road) builds the vector state (the integer
// kernel the subclass gives through prepareIntegerKernel, the super tile and
// the tables) at its first setTile or loadPixelData: no page is read then.
//
// The whole-area road (_perform), tile by tile over the region's grid:
//  a. a tile whose window misses the store's box is skipped;
//  b. output box := the tile's part of the region (its top-left the
//     tile's): only pixels of the box given are computed and written, so
//     that a run over the whole box and runs over its parts write the same
//     pixels;
//  c. the window (the tile's input: tile grown by the matrix) is read from
//     the previous version of the source store where the output box's
//     neighbourhoods reach (through viewSourceStore: a worker of a
//     tile-parallel pass reads its pinned view, where the neighbours' pixels
//     are real);
//  d. where the window passes the STORE's edges: rows above repeat the
//     store's first row, rows below (as far as the output box needs) its
//     last row, then on every row columns left and right repeat the store's
//     first and last column (corners take the corner pixel);
//  e. premultiplied-input flag set: every window pixel whose alpha a is
//     neither 0 nor 255 has each colour c := trunc(c x (255 / a) + 0.5)
//     (single precision, held to 255);
//  f. convolveTile(window, output buffer, output box): rows of the output at
//     the tile stride, output pixel (r, c)'s neighbourhood starting at window
//     row r, column c; TRUE when the output holds a result (FALSE here: a
//     plain convolution writes nothing);
//  g. produced: with the premultiplied flag every output pixel whose alpha a
//     is not 255 has each colour c := min(a, trunc(c x (a x (1/255)) +
//     0.5)); then writeResult(output rows closed up, the output box in
//     picture pixels, copy).
// Progress goes to the session per tile, except in a worker's run
// (performInto: the pass reports it on the engine thread).
//
// isEquivalent: TRUE when this effect has no integer kernel; FALSE against
// an effect without one; else the matrix-count integer weights compared.
//
// Failures: 1 "The process has run out of virtual memory" at the method's
// location ("CONVOLUTION::setKernel( )", "CONVOLUTION::__initConvolutionSetup(
// )", "CONVOLUTION::___computeLUT( )", "CONVOLUTION::duplicate( EFFECT
// **dup_effect_ptr_ptr )", "CONVOLUTION::_copyTo( CONVOLUTION
// *convolution_ptr )"); -12002 "hotspot_x is out of range." /
// "hotspot_y is out of range." at "CONVOLUTION::setKernel( )" (nothing
// changes); the super tile's -11900 for a vector kind it does not know (the
// batch stops). A failure of a store or write call stops the whole-area pass
// (the tiles written stay written).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/effects/area/area_effect.h"
#include "engine/foundation/core/long_array.h"

inline constexpr Status_Code CONVOLUTION_BAD_HOTSPOT = -12002;

class CONVOLUTION : public AREA_EFFECT {
public:
    static constexpr Otype CLASS_ID = 24;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit CONVOLUTION(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~CONVOLUTION() override;

    // The kernel of width x height weights (row-major) with its hotspot, as
    // the header says; the caller sets the same geometry with
    // setNeighborhood.
    void setKernel(std::int32_t width, std::int32_t height, const LONG_POINT& hotspot, float* weights);
    // The integer weights (null when there is no integer kernel).
    void viewKernelValues(std::int32_t** values);
    const LONG_ARRAY* viewIntegerKernel() const noexcept { return integer_kernel_.get(); }
    // The float weights (null when there is none) and their count.
    const float* viewFloatKernel() const noexcept { return float_kernel_.get(); }
    std::int32_t viewFloatKernelCount() const noexcept { return float_count_; }
    // The neighbourhood, then a copy of the integer kernel (when this
    // effect has one) into the other; the float kernel is not copied.
    void _copyTo(CONVOLUTION* other);

    // ----- EFFECT slots
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    void setTile(TILE* tile) override;
    void loadPixelData(PIX_VEC_LIST* list) override;
    // A new plain CONVOLUTION with the neighbourhood and integer kernel.
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean isEquivalent(const EFFECT* other) override;
    // _copyTo into another convolution (any other effect is left).
    void copyParametersTo(EFFECT* other) override;
    void _perform() override;

    // ----- Added here
    // One output pixel from the float kernel: for channels 1 .. bytes per
    // pixel - 1 (channel 0 is left), the sum in extended precision of window
    // value x weight (a kernel row down is a window stride down); 0 for a
    // negative sum, 255 above 255, else truncated.
    virtual void convolvePixel(const std::uint8_t* window, std::uint8_t* pixel);
    // One tile of the whole-area road (see f.); FALSE here.
    virtual Boolean convolveTile(std::uint8_t* window, std::uint8_t* output, const BBOX& output_box);

    // The clipped attribute box of the last setAttributes, in store pixels.
    const BBOX& viewConvolutionBox() const noexcept { return convolution_box_; }
    bool isVectorStateReady() const noexcept { return vector_ready_; }

protected:
    // The integer kernel of a vector pass whose initEffect did not set it
    // (nothing here: a kernel set before stays; the 3 x 3 effects set their
    // mode's).
    virtual void prepareIntegerKernel() {}
    // The integer kernel from the weights (the flag-clear rule of
    // setKernel), whatever the flag.
    void setIntegerKernel(std::int32_t width, std::int32_t height, float* weights);
    // The float kernel := a copy of count weights.
    void setFloatKernel(const float* weights, std::int32_t count);
    // Set: releaseBuffers keeps the integer kernel (the 5 x 5 effects).
    void keepIntegerKernel(bool keep) noexcept { keep_integer_kernel_ = keep; }
    // The separable pass of the gaussian blur (the flag and its hook; the
    // hook does nothing here).
    void setSeparable(bool separable) noexcept { separable_ = separable; }
    bool isSeparable() const noexcept { return separable_; }
    virtual void performSeparable() {}
    // Builds the vector state when it is missing (see the header).
    void ensureVectorState();
    // The vector state counts as missing: the next setTile or loadPixelData
    // builds it again (a subclass whose initEffect changed the matrix).
    void dropVectorState() noexcept { vector_ready_ = false; }

private:
    void initConvolutionSetup();
    void computeLookUpTable();
    void freeVectorTables() noexcept;
    // One vector of the list through the neighbourhood walk.
    void convolveVector(PIX_VEC* vector, const BBOX& store_box);
    // The border replication of the window (step d.).
    void replicateBorders(std::uint8_t* window, const BBOX& store_box, const BBOX& output_box) const;

    bool separable_ = false;
    bool keep_integer_kernel_ = false;
    bool vector_ready_ = false;
    BBOX convolution_box_;
    std::unique_ptr<LONG_ARRAY> integer_kernel_;
    std::unique_ptr<float[]> float_kernel_;
    std::int32_t float_count_ = 0;
    // The vector road's tables: the neighbourhood values (a ring of lines),
    // the channel sums, the incoming line and the product table.
    std::unique_ptr<std::int32_t[]> values_;
    std::unique_ptr<std::int32_t[]> sums_;
    std::unique_ptr<std::int32_t[]> line_;
    std::unique_ptr<std::int32_t[]> products_;
    std::int32_t product_rows_ = 0;
};

// Registers the load constructor of CONVOLUTION.
void registerConvolutionClass();
