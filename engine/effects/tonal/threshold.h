// Threshold: black and white by a grey level, with the histograms the
// Threshold dialog draws the threshold against.
//
// CONVERT_TO_BW_EFFECT (class id 87, body 4132, links 4):
//   body 4     float  the point effects' float (1.0 new; compared, copied)
//   body 8     int32  the point effects' word (0 new; copied)
//   body 12    int32  threshold on the 0..255 grey scale (125 new)
//   body 16    4      the histogram array's word (not interpreted)
//   body 20    4 x 1028: four histograms, each a word (not interpreted) and
//              256 int32 counts; histogram h counts colour channel h + 1
// A pixel of alpha a and premultiplied grey g (the luminance of its colour)
// becomes white of alpha a (grey a) when g x 255 / a (truncated) is above
// the threshold, black (grey 0) otherwise; the alpha is kept and a clear
// pixel stays clear. The grey goes back into the pixel's type: every colour
// byte of an RGBA8 pixel, the K byte of a CMYKA8 pixel (ink a - grey, no C,
// M, Y), the value of a two-byte type; a GRAY8 pixel counts as opaque. The
// effect is a point effect (engine/effects/framework/point_effect.h) on the
// pixel-vector road only.
//
// Counting: every pixel of the store whose alpha is not 0 adds, for each
// colour channel j of its type (j = 1 .. bytes - 1, at most 4), one to count
// v x 255 / a (truncated) of histogram j - 1; a store of a type without
// alpha (GRAY8) counts nothing. The pixels are those the interpreter covers for its
// shape (each once per counted shape), read from the store in its own type.
//
// CONVERT_TO_BW_OP (class id 86, body 204, links 24, kind 12): an effect op
// owning a CONVERT_TO_BW_EFFECT. updateHistogram(TRUE) recounts the
// histograms over the session's current picture (its display store): over
// its whole frame when its region layer shows no region, else over every
// shown region in the layer's order (a pixel in two regions counts twice);
// the shape set into the session's fill interpreter stays there. Without a
// current picture nothing happens. updateHistogram(FALSE) only hands out
// the stored histograms.
//
// Failures: 1 "The process has run out of virtual memory" at
// "CONVERT_TO_BW_OP::CONVERT_TO_BW_OP()", "CONVERT_TO_BW_OP::duplicate(
// OP_RASTER_MGR *, BRED_OP ** )" and "CONVERT_TO_BW_EFFECT::duplicate( EFFECT
// **dup_effect_ptr_ptr )"; the interpreter's and the store's failures stay
// on the status stack, the counts as far as they got.
#pragma once

#include <cstdint>

#include "engine/effects/tonal/tonal_effects.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;
class PIX_STORE;

inline constexpr int THRESHOLD_HISTOGRAMS = 4;
inline constexpr int THRESHOLD_LEVELS = 256;

class CONVERT_TO_BW_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 87;
    static constexpr std::uint32_t BODY_SIZE = 4132;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t THRESHOLD_OFFSET = 12;
    static constexpr std::size_t HISTOGRAMS_OFFSET = 16;
    static constexpr std::size_t HISTOGRAM_BYTES = 4 + 4 * THRESHOLD_LEVELS;
    static constexpr std::int32_t DEFAULT_THRESHOLD = 125;

    explicit CONVERT_TO_BW_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    std::int32_t viewThreshold() const noexcept { return viewBodyInt32(THRESHOLD_OFFSET); }
    void setThreshold(std::int32_t threshold) noexcept { setBodyInt32(THRESHOLD_OFFSET, threshold); }
    // Count `level` of histogram h (0 outside 0..3 and 0..255).
    std::int32_t viewCount(int h, int level) const noexcept;
    void clearHistogram() noexcept;
    // The stored histograms cleared and counted again over the area the
    // interpreter covers for its shape in the store.
    void recountHistogram(GEOM_INTERP* interp, PIX_STORE* store);
    // The area's counts added to the stored ones.
    void addToHistogram(GEOM_INTERP* interp, PIX_STORE* store);

    // count pixels of the work type made black or white in place.
    void applyToPixels(std::uint8_t* pixels, std::int32_t count);
    // The vector road (the effect has no whole-area road).
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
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

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override {
        applyToPixels(pixels, count);
    }

private:
    void addCount(int h, int level) noexcept;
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
    // See above; the effect afterwards handed out by viewHistogram.
    void updateHistogram(Boolean recompute);
    // The effect whose histograms updateHistogram last handed out (null
    // before the first call).
    const CONVERT_TO_BW_EFFECT* viewHistogram() const noexcept { return histogram_; }

private:
    const CONVERT_TO_BW_EFFECT* histogram_ = nullptr;
};

// Registers the load constructors of both classes and the session's
// Threshold op.
void registerThresholdClasses();
