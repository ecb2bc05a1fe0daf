// Contrast map: the levels of the "Histogram" command. Every colour channel
// goes through a 256-entry table built from an input black and white point,
// a midtone and an output black and white point, once for all channels
// together (the master set) and once for each channel.
//
// CONTRAST_MAP_EFFECT (class id 125, body 4232, links 4), a point effect.
// Body (little-endian):
//   0    the effect word
//   4    float  the point effect's float (1.0 new; compared and copied only)
//   8    int32  the point effect's word (0 new)
//   12   int32  current channel: 0 the master set, 1 to 4 a colour channel
//   16   5 x 20 level sets 0 to 4 (set s at 16 + 20 s): input black, input
//               white, midtone, output black, output white (float32 each);
//               new: every set 0.0, 1.0, 1.0, 0.0, 1.0
//   116  4116   the histogram array image (histograms.h)
// CONTRAST_MAP_PARAMS is the record the dialog reads and writes: the body
// from offset 12 on.
//
// The parameter copy (_copyParams) takes the channel and the histograms as
// they are and each level set only when its five values lie in their ranges
// (bounds included): black and white points 0..1, midtone 0..11; a set out
// of range is skipped and the destination keeps its own.
//
// Tables (initEffect): the master table from set 0 (computeLevelsTable:
// constant tables for equal output points, a step for equal input points,
// else a straight line for a midtone within 0.01 of 1, or two segments with
// a knee at 1/12 (0.083333336) of the input range for a midtone above 1 and
// at 9/10 below); each channel table c = 1..4 the master table with set c's
// curve added (T_c[i] + g(i) - i, truncated after the sum), held to 0..255.
// Master entries may pass 255 (they are held only in the channel tables).
//
// Whole-area road (_updatePixels, the store's own pixels): alpha kept; a
// clear pixel (or a one-byte type) gets zero colours; otherwise each colour
// v becomes T_c[min(v x 255 / a, 255)] x a / 255 (integers). Vector road:
// pixels of alpha other than 0 have colours 1..4 replaced by T_c[v] of the
// stored (premultiplied) value.
//
// Key frames: the first copy's channel and histograms, and only that
// channel's set interpolated value by value. A stored channel outside 0..4
// is read as 0 there.
//
// CONTRAST_MAP_OP (class id 124, body 204, links 24, kind 29): an effect op
// owning the effect, the standard perform. view counts the histograms of
// the session's current picture: its frame when its region layer shows no
// region, the one region shown, or -37201 "Two regions in region layer." at
// "CONTRAST_MAP_OP::view( HISTOGRAM *histogram_ptr )" for two or more
// (nothing counted). Without a current picture nothing is counted and the
// stored histograms are handed out. The session's op is "ContrastMapOp".
#pragma once

#include <cstdint>

#include "engine/effects/framework/point_effect.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/ops/effect_op.h"

class GEOM_INTERP;

inline constexpr Status_Code CONTRAST_MAP_TWO_REGIONS = -37201;
inline constexpr const char* MSG_CONTRAST_MAP_TWO_REGIONS = "Two regions in region layer.";
inline constexpr const char* LOC_CONTRAST_MAP_VIEW = "CONTRAST_MAP_OP::view( HISTOGRAM *histogram_ptr )";

// One level set, in the order of the body.
struct CONTRAST_LEVELS {
    float black_in = 0.0f;
    float white_in = 1.0f;
    float midtone = 1.0f;
    float black_out = 0.0f;
    float white_out = 1.0f;
};

struct CONTRAST_MAP_PARAMS {
    std::int32_t channel = 0;
    CONTRAST_LEVELS sets[5];
    HISTOGRAM_ARRAY histograms;
};

class CONTRAST_MAP_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 125;
    static constexpr std::uint32_t BODY_SIZE = 4232;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t CHANNEL_OFFSET = 12;
    static constexpr std::size_t SETS_OFFSET = 16;
    static constexpr std::size_t HISTOGRAMS_OFFSET = 116;

    explicit CONTRAST_MAP_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // Channel 0 and every set the default; the histograms stay.
    virtual void setToDefault();
    void viewParams(CONTRAST_MAP_PARAMS* out) const;
    void setParams(const CONTRAST_MAP_PARAMS& in);
    // The validated copy of one record into another.
    static void _copyParams(const CONTRAST_MAP_PARAMS& from, CONTRAST_MAP_PARAMS& to) noexcept;
    // With recompute the stored histograms are counted again over interp
    // (the current picture's display store, current tiles); then their
    // address.
    void viewHistogram(const HISTOGRAM_ARRAY** out, GEOM_INTERP* interp, Boolean recompute);
    // The stored histograms as they are.
    HISTOGRAM_ARRAY viewStoredHistograms() const;

    // The master table of a set; the channel curve g of a set (constant
    // parts whole, sloped parts unrounded); both see the top.
    static void _computeLevelsTable(const CONTRAST_LEVELS& set, std::int32_t table[256]) noexcept;
    static void _addChannelLevels(const CONTRAST_LEVELS& set, std::int32_t table[256]) noexcept;
    const std::int32_t* viewChannelTable(int c) const noexcept { return tables_[c - 1]; }

    void initEffect(PIX_STORE* store, Otype type) override;
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    Boolean isEquivalent(const EFFECT* other) override;
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t, std::int32_t) override;

private:
    CONTRAST_MAP_PARAMS readBody() const;
    void writeBody(const CONTRAST_MAP_PARAMS& params);

    std::int32_t tables_[4][256] = {};
    // What viewHistogram last handed out.
    HISTOGRAM_ARRAY shown_;
};

class CONTRAST_MAP_OP : public EFFECT_OP_OF<CONTRAST_MAP_OP, CONTRAST_MAP_EFFECT> {
public:
    static constexpr Otype CLASS_ID = 124;
    static constexpr std::int16_t KIND = 29;
    static constexpr const char* NEW_LOCATION = "CONTRAST_MAP_OP::CONTRAST_MAP_OP( )";
    static constexpr const char* DUPLICATE_LOCATION = "CONTRAST_MAP_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )";

    explicit CONTRAST_MAP_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE))
        : EFFECT_OP_OF(ic) {}

    CONTRAST_MAP_EFFECT* viewContrastMapEffect() const noexcept;
    // See the top; *out := the effect's stored histograms (null without an
    // effect or after a failure).
    void view(const HISTOGRAM_ARRAY** out, Boolean recompute);
    void viewParams(GEOM_INTERP** interp, CONTRAST_MAP_PARAMS* out) const;
    void setParams(const CONTRAST_MAP_PARAMS& in);
};

// Registers the load constructors, the catalogue pair and "ContrastMapOp".
void registerContrastMapClasses();
