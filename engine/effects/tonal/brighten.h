// BRIGHTEN_EFFECT (class id 25, body 28, links 4): the one algorithm of the
// Brighten and Darken commands and of the dodge and burn brush. It shifts
// the colour values of every pixel up or down by a level; the operations
// (engine/effects/tonal/brighten_ops.h) translate the user's amount into it.
//
// Body (offsets in the body, little-endian):
//   0  4 bytes  the effect word
//   4  float32  the point effects' float (1.0 new; compared and copied only)
//   8  int32    the point effects' integer (0 new; compared and copied only)
//   12 int16    zone preset the brush pane shows: 1 highlight, 2 midtone,
//               3 shadow, any other value custom (1 new; never read here)
//   14 int16    shadow threshold (80 new)
//   16 int16    highlight threshold (180 new)
//   18 int16    level: 100 keeps the pixels, above brightens, below darkens
//               (120 new); an adaptive pass overwrites it pixel by pixel
//   20 int16    shadow zone level   } set by the operation that owns the
//   22 int16    midtone zone level  } effect (setZoneDefaults); 0 in an
//   24 int16    highlight zone level} effect nobody set them on
//   26 byte     adaptive flag (1 new)
//   27 byte     padding (0)
// A body stored by an older, shorter layout reads zeros where it ended. No
// setter clamps: levels outside 0..200 shift further and saturate per byte.
//
// The shift of one colour byte c of a pixel of alpha a by D (the level less
// 100), as shiftByte computes it:
//  1. u := trunc(255 c / a), the colour without the premultiplication
//     (c x -255.0 / a in double precision, truncated toward zero, negated);
//  2. v := trunc(float(a (u + D)) x 0.003921569f), premultiplied again with
//     the float nearest to 1/255;
//  3. the byte := 0 when v < 0, a when v > a, else v.
// A clear pixel (a = 0) gives 0 for every colour byte. Byte 0 (the alpha) is
// copied; a one-byte pixel (grey without alpha) has no colour byte and is
// copied. For the alpha-plus-CMYK type the shift goes the other way (inks
// are lowered to brighten): D := 100 - level.
//
// Non-adaptive passes use one D for the whole call; its bytes come from a
// table of every (a, c) pair built once for the D (BRIGHTEN_SHIFT_TABLE, the
// same bytes as shiftByte), kept by the effect while the D stays.
//
// Adaptive passes (the adaptive flag set: a brush stroke): each pixel takes
// the level of its tonal zone, by h, its largest colour byte (premultiplied;
// 0 for a one-byte pixel): the highlight level when h >= the highlight
// threshold, else the midtone level when h > the shadow threshold, else the
// shadow level. The previous pixel's level P (-1 at the start of every
// _updatePixels and _applyEffect call) smooths it: when P is not -1 and
// differs from the zone level L, the level is trunc((L + P) x 0.5); P := the
// level; for the CMYK type the level is then turned to 200 - level. D :=
// level - 100. After the call the stored level is the last pixel's (a pass
// of worker threads over an effect of an object file leaves the stored level
// alone: the file's tables are the engine thread's). Because P starts again
// at every call, adaptive results follow the calls' runs: the tiles of the
// whole-area road and the vectors of the vector road.
//
// The two roads:
//  - whole areas (_updatePixels on the store's raw pixels; the type is the
//    store's): the adaptive step when the flag is set, else the pass's D;
//  - pixel vectors (_applyEffect; the type is the work type): where a block
//    converter leads from the scan type to the work type, the run is
//    converted and every pixel takes the adaptive step whatever the flag;
//    otherwise each pixel alone gets every colour value + D (D := level -
//    100, negated for CMYK), clamped into 0..alpha, without removing the
//    premultiplication and without zones.
//
// Key frames (interpolateObjects): when the effect's entity is in both files
// and older in the first, both copies are read; adaptive: copies whose zone
// presets differ answer FALSE and change nothing, otherwise the thresholds
// and the zone levels become trunc(x1 + (x2 - x1) t + 0.5) (TRUE);
// non-adaptive: setLevel(trunc(x1 + (x2 - x1) t)) (TRUE).
//
// Failures: 1 "The process has run out of virtual memory" at
// "BRIGHTEN_EFFECT::duplicate( EFFECT **dup_effect_ptr_ptr )"; the point
// effects' own (engine/effects/framework/point_effect.h).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/effects/framework/point_effect.h"

// The bytes of every (alpha, colour) pair shifted by one D: entry a x 256 + c
// is BRIGHTEN_EFFECT::shiftByte(a, c, D).
class BRIGHTEN_SHIFT_TABLE {
public:
    // The table of D (made on first use; kept while D stays). FALSE when its
    // memory cannot be had (nothing reported: the caller shifts byte by
    // byte).
    bool prepare(std::int32_t d);
    // The 256 bytes of alpha a (prepare must have succeeded).
    const std::uint8_t* row(std::int32_t a) const noexcept { return bytes_.get() + (static_cast<std::size_t>(a) << 8); }
    bool isReadyFor(std::int32_t d) const noexcept { return bytes_ && d_ == d; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int32_t d_ = 0;
};

// The zones of the effect as the brush pane shows them.
struct BRIGHTEN_ZONES {
    std::int16_t preset = 0;
    std::int16_t shadow_threshold = 0;
    std::int16_t highlight_threshold = 0;
    std::int16_t shadow_level = 0;
    std::int16_t midtone_level = 0;
    std::int16_t highlight_level = 0;
};

class BRIGHTEN_EFFECT : public POINT_EFFECT {
public:
    static constexpr Otype CLASS_ID = 25;
    static constexpr std::uint32_t BODY_SIZE = 28;
    static constexpr std::uint32_t LINK_SIZE = 4;
    static constexpr std::size_t PRESET_OFFSET = 12;
    static constexpr std::size_t SHADOW_THRESHOLD_OFFSET = 14;
    static constexpr std::size_t HIGHLIGHT_THRESHOLD_OFFSET = 16;
    static constexpr std::size_t LEVEL_OFFSET = 18;
    static constexpr std::size_t SHADOW_LEVEL_OFFSET = 20;
    static constexpr std::size_t MIDTONE_LEVEL_OFFSET = 22;
    static constexpr std::size_t HIGHLIGHT_LEVEL_OFFSET = 24;
    static constexpr std::size_t ADAPTIVE_OFFSET = 26;
    // The kind codes of the two operations (setZoneDefaults).
    static constexpr std::int16_t BRIGHTEN_KIND = 6;
    static constexpr std::int16_t DARKEN_KIND = 7;

    // New (detached): the defaults of the table above, the previous level
    // -100. Loaded: the stored body.
    explicit BRIGHTEN_EFFECT(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));

    // level := value, adaptive flag := 0.
    void setLevel(std::int16_t value) noexcept;
    std::int16_t viewLevel() const noexcept { return viewBodyInt16(LEVEL_OFFSET); }
    void viewZones(BRIGHTEN_ZONES* zones) const noexcept;
    // One body field each, unclamped.
    void setShadowThreshold(std::int16_t value) noexcept { setBodyInt16(SHADOW_THRESHOLD_OFFSET, value); }
    void setHighlightThreshold(std::int16_t value) noexcept { setBodyInt16(HIGHLIGHT_THRESHOLD_OFFSET, value); }
    void setShadowLevel(std::int16_t value) noexcept { setBodyInt16(SHADOW_LEVEL_OFFSET, value); }
    void setMidtoneLevel(std::int16_t value) noexcept { setBodyInt16(MIDTONE_LEVEL_OFFSET, value); }
    void setHighlightLevel(std::int16_t value) noexcept { setBodyInt16(HIGHLIGHT_LEVEL_OFFSET, value); }
    void setZonePreset(std::int16_t value) noexcept { setBodyInt16(PRESET_OFFSET, value); }
    // An effect in no object file: every zone level := 120 for the brighten
    // kind (6), else 80. An effect of a file is left alone.
    void setZoneDefaults(std::int16_t kind) noexcept;
    Boolean isAdaptive() const noexcept { return viewBody()[ADAPTIVE_OFFSET] ? TRUE : FALSE; }
    // The adaptive _perform form's switch (the op has a shape).
    void setAdaptive(Boolean on) noexcept { viewBody()[ADAPTIVE_OFFSET] = on ? 1 : 0; }
    // The previous pixel's level (-100 after construction, -1 from the start
    // of each pass call).
    std::int16_t viewPreviousLevel() const noexcept { return previous_level_; }

    // The shift of one colour byte c of alpha a by d (see the top).
    static std::uint8_t shiftByte(std::int32_t a, std::int32_t c, std::int32_t d) noexcept;

    // EFFECT::initEffect and the point effects' work buffer; a non-adaptive
    // effect prepares the table of the pass's D for the store's type.
    void initEffect(PIX_STORE* store, Otype type) override;
    void releaseBuffers() override;
    // A new brighten effect with this one's parameters.
    void duplicate(EFFECT** copy) override;
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // TRUE for another brighten effect with the same shorts at 12 to 24,
    // adaptive flag and point-effect parameters.
    Boolean isEquivalent(const EFFECT* other) override;
    // Into another brighten effect: the point-effect copy, the seven shorts
    // and the adaptive flag; any other effect is left unchanged.
    void copyParametersTo(EFFECT* other) override;
    Boolean interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) override;
    void _applyEffect(PIX_VEC* scan, PIX_VEC* edit, std::int32_t count) override;
    void _updatePixels(std::uint8_t* src, std::uint8_t* dst, std::uint32_t row_bytes, BBOX box) override;

protected:
    void transformRun(std::uint8_t* pixels, std::int32_t count, std::int32_t x, std::int32_t y) override;

private:
    bool hasBody() const noexcept { return static_cast<const PERS_OBJECT*>(this)->viewBody() != nullptr; }
    // The adaptive step of one pixel of b bytes of the type: its D.
    std::int32_t adaptiveShift(const std::uint8_t* pixel, std::int32_t b, bool cmyk) noexcept;
    // count pixels of b bytes, src to dst (which may be the same pixels), each
    // by its adaptive D.
    void shiftAdaptive(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, std::int32_t b,
                       bool cmyk) noexcept;
    // The level the call ends with stored (see the top).
    void storeLastLevel() noexcept;

    // The pass's D of a type (the level less 100, turned round for CMYK).
    std::int32_t passShift(Otype type) const noexcept;

    std::int16_t previous_level_ = -100;
    // The body level while a pass call runs (written back at its end).
    std::int16_t running_level_ = 0;
    bool block_branch_ = true;
    BRIGHTEN_SHIFT_TABLE table_;
};

// Registers the load constructor of BRIGHTEN_EFFECT.
void registerBrightenEffectClass();
