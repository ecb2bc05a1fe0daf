// POINT_EFFECT: the base of the effects whose output pixel depends only on
// the input pixel at the same place (negative, brighten and darken, add
// noise, contrast, threshold, grayscale, posterize, the colour corrections,
// build up), and COLOR_EFFECT, the smaller base of the whole-area colour
// effects that run their own _perform (the histogram effect).
//
// POINT_EFFECT (abstract, class id 304, body 12, links 4) implements both
// protocols of the effect base once; a point effect writes only its two
// hooks and its parameters:
//  - the pixel-vector road (loadPixelData): for each row or pixel vector of
//    the list a scan cursor is attached to the current tile at the vector's
//    place, and _applyEffect computes the vector's pixels from it (columns
//    stop the batch with -22600 "No implementation for pixel columns", any
//    other kind with -22601 "Unknown Pix_Vec type"; a vector that does not
//    lie wholly inside the tile is passed over, as the roads never hand one);
//  - the whole-area road (_perform): the box to process, tile by tile over
//    the previous version of each tile (results written into the same store
//    never feed back), each tile's part read raw by _updatePixels into a
//    block of the store's type, converted into the work type when the two
//    differ, and written through writeResult (copy mode) over the part
//    multiplied out by the store's scale factor; a tile that misses the box
//    writes an empty box. Progress is reported once per tile, except in a
//    worker's run of a tile-parallel pass (performInto: the effect's copy
//    runs over one tile's part of the box, reads the pass's pinned view of
//    the previous pages and writes into the pass's sink; the pass reports
//    the progress). The walk itself stays on one thread: the parallel
//    passes cut the box into tiles around it.
//
// Body (offsets in the body, little-endian): 0 the effect word; 4 the first
// parameter (float32, 1.0 for a new effect); 8 the second (int32, 0 for a
// new effect). Each subclass gives them their meaning; a loaded effect keeps
// its stored values, and a body of an older, shorter layout reads zeros.
// Subclass bodies follow from offset 12.
//
// The 1500-byte work buffer (initEffect to releaseBuffers) holds one run of
// pixels of the work type. applyByRuns, the walker every _applyEffect here
// calls, converts the scan vector's pixels into it, transforms them in place
// (transformRun, the subclass's rule on pixels of the work type) and stores
// them into the edit vector; a vector longer than the buffer is done in runs
// of as many pixels as it holds, each run told its first pixel's place.
// Where no block converter leads from the scan type to the work type, each
// pixel goes alone: unpacked into channel values of the work type, packed
// into the black-pixel scratch of the effect base, transformed and stored.
// The edit vector takes the pixels as they are when it is of the work type
// (the picture composites it through its own mask afterwards), otherwise
// through the kernels' load (PIX_VEC::storePixelsFrom).
//
// COLOR_EFFECT (class id 288, body 4, links 4): a box to process (the first
// box of setAttributes), performsWholeArea TRUE, isEquivalent TRUE for any
// present effect, _perform the base's empty one; setToDefault reports -3
// "Invalid invocation of the method" at "COLOR_EFFECT::setToDefault(  )";
// colorEffectHook does nothing.
//
// Failures: 1 "The process has run out of virtual memory" at
// "POINT_EFFECT::initEffect( PIX_STORE *, Otype )" and "POINT_EFFECT::_perform(
// )"; the vector codes above at "POINT_EFFECT::loadPixelData( PIX_VEC_LIST
// *pix_vec_list_ptr )". The first failure stops the walk; what was written
// before stays written.
#pragma once

#include <cstdint>

#include "engine/model/effects/effect.h"

class PIX_VEC;

inline constexpr Status_Code POINT_EFFECT_COLUMNS = -22600;
inline constexpr const char* MSG_POINT_EFFECT_COLUMNS = "No implementation for pixel columns";
inline constexpr Status_Code POINT_EFFECT_BAD_VECTOR = -22601;
inline constexpr const char* MSG_POINT_EFFECT_BAD_VECTOR = "Unknown Pix_Vec type";

class POINT_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 304;
    static constexpr std::uint32_t BODY_SIZE = 12;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t FLOAT_OFFSET = 4;
    static constexpr std::size_t INT_OFFSET = 8;
    static constexpr std::int32_t WORK_BUFFER_BYTES = 1500;

    // New (detached): float 1.0 and integer 0; loaded: the stored body. The
    // box to process starts empty.
    explicit POINT_EFFECT(const ImplConstr& ic);
    ~POINT_EFFECT() override;

    // EFFECT::initEffect, then the pass type and the work buffer.
    void initEffect(PIX_STORE* store, Otype type) override;
    // Frees the work buffer.
    void releaseBuffers() override;
    // The pixel-vector road (see the top).
    void loadPixelData(PIX_VEC_LIST* list) override;
    // The first box is the box to process.
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // The two parameters compared (the float by value, the integer exactly)
    // with another present effect's, without a class test (every subclass
    // tests the class first).
    Boolean isEquivalent(const EFFECT* other) override;
    // The whole-area road (see the top).
    void _perform() override;
    // count result pixels from the scan vector into the edit vector.
    virtual void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) = 0;
    // The pixels of the store-pixel box from raw store pixels: (bottom - top
    // + 1) rows of (right - left + 1) pixels of the store's type read from
    // src (row_bytes apart), written packed to dst. Nothing here.
    virtual void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box);

    // The shared one-value accessors (no clamping).
    float viewFloat() const noexcept { return viewBodyFloat(FLOAT_OFFSET); }
    void setFloat(float value) noexcept { setBodyFloat(FLOAT_OFFSET, value); }
    std::int32_t viewInteger() const noexcept { return viewBodyInt32(INT_OFFSET); }
    void setInteger(std::int32_t value) noexcept { setBodyInt32(INT_OFFSET, value); }
    // The point-effect copy: the base's copy, then the two parameters into
    // another point effect (any other effect is left unchanged).
    void copyPointParametersTo(EFFECT* other);

    const BBOX& viewBox() const noexcept { return box_; }
    Otype viewPassType() const noexcept { return pass_type_; }
    const std::uint8_t* viewWorkBuffer() const noexcept { return work_buffer_; }

    // TRUE when a run of pixels converts from one type into the other in
    // one block (a type into itself always does).
    static Boolean convertsRun(Otype from, Otype to) noexcept;

protected:
    // The walker of _applyEffect (see the top).
    void applyByRuns(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count);
    // The subclass's rule on count pixels of the work type, in place; the
    // first lies at (x, y) of the picture, the next ones follow it.
    virtual void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y);
    // One tile of the whole-area road: its part of the box read raw, made
    // the work type in result (raw serves as the result when the types
    // agree) and written (an empty box when the tile misses the box).
    void performTile(TILE* tile, std::uint8_t* raw, std::uint8_t* result);

private:
    std::uint8_t* work_buffer_ = nullptr;
    BBOX box_;
    Otype pass_type_ = 0;
};

class COLOR_EFFECT : public EFFECT {
public:
    static constexpr Otype CLASS_ID = 288;
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    explicit COLOR_EFFECT(const ImplConstr& ic);
    ~COLOR_EFFECT() override;

    void initEffect(PIX_STORE* store, Otype type) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // The first box is the box to process.
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    // TRUE for any present effect.
    Boolean isEquivalent(const EFFECT* other) override { return other ? TRUE : FALSE; }
    // Resets the parameters: -3 here.
    virtual void setToDefault();
    // A hook of the colour effects (nothing here).
    virtual void colorEffectHook(void* first, void* second);

    const BBOX& viewBox() const noexcept { return box_; }

private:
    BBOX box_;
};
