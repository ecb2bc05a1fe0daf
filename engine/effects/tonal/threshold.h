// Threshold: black and white by a grey level, with the histograms the
// Threshold dialog draws the threshold against.
//
// CONVERT_TO_BW_EFFECT (class id 87, body 4132, links 4), a point effect
// (engine/effects/framework/point_effect.h):
//   body 4     float  the point effects' float (1.0 new; copied, not used)
//   body 8     int32  the point effects' word (0 new; copied, not used)
//   body 12    int32  threshold on the 0..255 grey scale (125 new)
//   body 16    4116   the image of a HISTOGRAM_ARRAY (engine/effects/tonal/
//              histograms.h): histogram h counts colour channel h + 1
//
// Every pixel goes through alpha plus grey (a, g: g the grey premultiplied
// by a, by the engine's run converters: ARGB (300 R + 590 G + 110 B) /
// 1000, CMYK the grey of its inks) and comes back as white of its alpha
// (grey a) or black (grey 0), the alpha kept:
//  - the whole-area road and the vector road's converter branch compare the
//    un-premultiplied grey g x 255 / a (truncated) with the threshold T:
//    above it white, else black; a pixel of alpha 0 stays clear;
//  - the vector road's per-pixel branch (a scan type without a run
//    converter to alpha plus grey: a grey without alpha, the one-channel
//    types) compares the stored grey g itself; alpha 0 gives 0.
// The comparison is strict (a grey equal to T is black): 255 makes every
// pixel black, a T below 0 every pixel with alpha white.
// The whole-area road works on the store's own pixels of ARGB, alpha plus
// CMYK or alpha plus grey and writes (a, white or black) back into the
// store's type through the run converters: an ARGB pixel of alpha 128 and
// grey 64 becomes (128, 0, 0, 0), or (128, 128, 128, 128) when white. The
// other store types answer FALSE to performsWholeArea and take the vector
// road; a pass that reaches the whole-area road anyway (the picture's own
// type asked as 0) gets each of their pixels as the per-pixel branch gives
// it, never a cleared block.
//
// Counting: recountHistogram clears the stored histograms and counts, with
// HISTOGRAM_ARRAY::updateHistogramArr, the pixels the interpreter covers in
// the session's current picture's display store (current tiles), keeping
// that store and its type; addToHistogram adds the pixels under another
// interpreter's area from the same store without clearing. A pixel of
// alpha a adds 1 at level v x 255 / a of each colour channel v.
//
// CONVERT_TO_BW_OP (class id 86, body 204, links 24, kind 12): an effect op
// owning a CONVERT_TO_BW_EFFECT. updateHistogram(TRUE) recounts the
// histograms over the session's current picture: over its whole frame when
// its region layer shows no region, else over every shown region in the
// layer's order (a pixel in two regions counts twice); the shape set into
// the session's fill interpreter stays there. Without a current picture
// nothing happens. updateHistogram(FALSE) only hands out the stored
// histograms.
//
// Failures: 1 "The process has run out of virtual memory" at
// "CONVERT_TO_BW_OP::CONVERT_TO_BW_OP()", "CONVERT_TO_BW_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )" and "CONVERT_TO_BW_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )"; the interpreter's and the store's failures stay
// on the status stack, the counts as far as they got.
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;
class PIX_STORE;
class PIX_VEC;

inline constexpr int THRESHOLD_HISTOGRAMS = 4;
inline constexpr int THRESHOLD_LEVELS = 256;

class CONVERT_TO_BW_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 87;
    static constexpr std::uint32_t BODY_SIZE = 4132;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t THRESHOLD_OFFSET = 12;
    static constexpr std::size_t HISTOGRAMS_OFFSET = 16;
    static constexpr std::int32_t DEFAULT_THRESHOLD = 125;

    explicit CONVERT_TO_BW_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int32_t viewThreshold() const noexcept { return viewBodyInt32(THRESHOLD_OFFSET); }
    void setThreshold(std::int32_t threshold) noexcept { setBodyInt32(THRESHOLD_OFFSET, threshold); }
    // Count `level` of histogram h (0 outside 0..3 and 0..255).
    std::int32_t viewCount(int h, int level) const noexcept;
    // The stored histograms (read from the body).
    const HISTOGRAM_ARRAY* viewHistogram();
    void clearHistogram() noexcept;
    // The stored histograms counted again over the interpreter's area of
    // the current picture's display store (see the top); their address.
    const HISTOGRAM_ARRAY* recountHistogram(GEOM_INTERP* interp);
    // The area's counts added from the store the last recount took.
    const HISTOGRAM_ARRAY* addToHistogram(GEOM_INTERP* interp);

    // The rule of the whole-area road and the converter branch on count
    // alpha-plus-grey pixels, in place.
    void thresholdGreyRun(std::uint8_t* pixels, std::int32_t count) const noexcept;
    // TRUE for ARGB, alpha plus CMYK and alpha plus grey and for 0 (the
    // picture's own type); the other types take the vector road.
    Boolean performsWholeArea(Otype type) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;
    void duplicate(EFFECT** copy) override;
    // Another threshold effect with the same threshold (the histograms are
    // not compared).
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another threshold effect: the threshold, the histograms, the
    // float and the word.
    void copyParametersTo(EFFECT* other) override;
    // threshold := trunc(T1 + (T2 - T1) t) between the two versions; TRUE
    // when the later version is newer.
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;

private:
    // The smallest premultiplied grey of alpha a that turns white (256:
    // none), for the current threshold.
    void fillLimits() noexcept;

    HISTOGRAM_ARRAY histograms_;
    PIX_STORE* count_store_ = nullptr;
    Otype count_type_ = 0;
    std::int32_t limits_threshold_ = 0;
    bool limits_filled_ = false;
    std::uint16_t limits_[256] = {};
};

class CONVERT_TO_BW_OP : public EFFECT_OP_OF<CONVERT_TO_BW_OP, CONVERT_TO_BW_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 86;
    static constexpr std::int16_t KIND = 12;
    static constexpr const char* NEW_LOCATION = "CONVERT_TO_BW_OP::CONVERT_TO_BW_OP()";
    static constexpr const char* DUPLICATE_LOCATION = "CONVERT_TO_BW_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit CONVERT_TO_BW_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    CONVERT_TO_BW_EFFECT* viewBwEffect() const noexcept;
    void setThreshold(std::int32_t threshold) noexcept;
    // The op's interpreter and the threshold (125 without an effect).
    void viewThreshold(GEOM_INTERP** interp, std::int32_t* threshold) const noexcept;
    void clearHistogram() noexcept;
    // See above; the address afterwards handed out by viewHistogram.
    void updateHistogram(Boolean recompute);
    // The histograms updateHistogram last handed out (null before the first
    // call).
    const HISTOGRAM_ARRAY* viewHistogram() const noexcept { return histogram_; }

private:
    const HISTOGRAM_ARRAY* histogram_ = nullptr;
};

// Registers the load constructors of both classes and the session's
// Threshold op.
void registerThresholdClasses();
